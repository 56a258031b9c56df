#include "app/uDicaDemo.h"

#include "platform/TIniFile.h"

QString DicaLoginDemo(const QString &IniFileName)
{
    const TIniFile ini(IniFileName);
    const QString demo = QStringLiteral("Demo");
    const QString erp = QStringLiteral("BRUNDELIX");
    const QString port = ini.ReadString(demo, QStringLiteral("Port"), QString());
    const QString database = ini.ReadString(demo, QStringLiteral("Database"), QString());
    // The same test as the demo set-up's: the demo's own server on loopback, its database.
    const bool isDemo =
        !port.isEmpty() && !database.isEmpty() &&
        ini.ReadString(erp, QStringLiteral("HOST"), QString()) == QLatin1String("127.0.0.1") &&
        ini.ReadString(erp, QStringLiteral("PORT"), QString()) == port &&
        ini.ReadString(erp, QStringLiteral("DATABASE"), QString()) == database;
    return isDemo ? ini.ReadString(demo, QStringLiteral("LoginHint"), QString()) : QString();
}

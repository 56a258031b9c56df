#include "app/uDicaDemo.h"

#include "app/uErpIni.h"

QString DicaLoginDemo(const QString &IniFileName)
{
    const TErpIni ini(IniFileName);
    const QString port = ini.LeGravado(TChaveErp::DemoPort);
    const QString database = ini.LeGravado(TChaveErp::DemoDatabase);
    // The same test as the demo set-up's, on the keys as written: the demo's own server on
    // loopback, its database.
    const bool isDemo = !port.isEmpty() && !database.isEmpty() &&
                        ini.LeGravado(TChaveErp::Host) == QLatin1String("127.0.0.1") &&
                        ini.LeGravado(TChaveErp::Port) == port &&
                        ini.LeGravado(TChaveErp::Database) == database;
    return isDemo ? ini.LeGravado(TChaveErp::DemoLoginHint) : QString();
}

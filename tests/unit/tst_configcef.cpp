// ConfZUduvuz.ini handling of the browser runtime configuration: first and second start, the
// switches that reach Chromium, the last-update bookkeeping and the path checks.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Section names as the configuration writes them. The "log severity" row below uses "[path
// defines]" in lower case, so section lookup has to ignore case.
const QString Comp = QStringLiteral("Zuduvuz Comp");
const QString Paths = QStringLiteral("Path Defines");

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// contents after a start that has succeeded and left an ini behind.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so the content is on disk before a TCEFConfig reads
// it. A failed open marks the running test as failed but returns from this helper alone.
void writeIni(const QString &folder, const QByteArray &content)
{
    QFile f(folder + QStringLiteral("/ConfZUduvuz.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

// The slots run one after another in a single process. Each test has its own temporary folder and
// so its own ini file, but the Chromium flags variable belongs to the process and keeps its value
// from one test to the next.
class TestConfigCEF : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesEveryKey()
    {
        // An empty folder is what makes this a first start. The folder is declared before the
        // config so that it outlives it, and SetAppFolder comes before StartMainProcess because
        // the ini is looked up there.
        QTemporaryDir dir;
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        // The second taken off leaves room for an update time kept in whole seconds: a start at
        // 10:00:00.700 may be recorded as 10:00:00, which is still later than 09:59:59.700.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(config.StartMainProcess());
        QVERIFY(config.IniChanged());

        TIniFile ini(dir.path() + QStringLiteral("/ConfZUduvuz.ini"));
        // The key doubles as the failure message, so a missing entry is named in the test output.
        for (const char *key : {"FrameWork", "Binary", "Locales", "Cache", "Data User", "Log File",
                                "Log Console", "GPU", "Log Severity", "Log Console Active"})
            QVERIFY2(ini.ValueExists(Paths, QString::fromUtf8(key)), key);
        QCOMPARE(ini.ReadString(Paths, QStringLiteral("GPU"), {}), QStringLiteral("1"));
        QCOMPARE(ini.ReadString(Paths, QStringLiteral("Log Severity"), {}), QStringLiteral("0"));
        QCOMPARE(ini.ReadString(Paths, QStringLiteral("Log Console Active"), {}), QStringLiteral("0"));
        QCOMPARE(ini.ReadString(Paths, QStringLiteral("Log Console"), {}),
                 config.AppFolder() + QStringLiteral("LogZuduvuz/"));
        // This version is pinned as text and has to be changed here along with the program, while
        // the two runtime versions below are compared with what TCEFConfig reports.
        QCOMPARE(ini.ReadString(Comp, QStringLiteral("ZUduvuz Versão"), {}), QStringLiteral("4.0.2.0"));
        QCOMPARE(ini.ReadString(Comp, QStringLiteral("CEF4 Versão"), {}), TCEFConfig::RuntimeVersion());
        QCOMPARE(ini.ReadString(Comp, QStringLiteral("CHROME Versão"), {}), TCEFConfig::ChromiumVersion());
        QVERIFY(!ini.ReadString(Comp, QStringLiteral("Dlls"), {}).isEmpty());
        QVERIFY(ini.ValueExists(Comp, QStringLiteral("Caminho JS")));
        QVERIFY(ini.ValueExists(Comp, QStringLiteral("JSURL")));
        QVERIFY(ini.ValueExists(Comp, QStringLiteral("WebClientUrl")));
        QCOMPARE(ini.ReadString(QStringLiteral("Informacao"), QStringLiteral("Valor True"), {}),
                 QStringLiteral("1"));
        QCOMPARE(ini.ReadString(QStringLiteral("Informacao"), QStringLiteral("Valor False"), {}),
                 QStringLiteral("0"));
        QVERIFY(!ini.ReadString(QStringLiteral("Informacao"), QStringLiteral("Aplicativo vinculado"), {})
                     .isEmpty());

        // The changed file counts as a fresh script: the next download waits 50 minutes.
        QVERIFY(config.PathJsUpdate >= before);
        QVERIFY(!config.PathJsOverdue());
        // With a two-digit year QDateTime may choose another century, so the dates are not
        // compared. QTime::toString() without a format stops at seconds, which also drops the
        // milliseconds that the ini text cannot hold.
        const QDateTime stored =
            QDateTime::fromString(ini.ReadString(Comp, QStringLiteral("Ultima interação"), {}),
                                  QStringLiteral("dd/MM/yy HH:mm:ss"));
        QCOMPARE(stored.time().toString(), config.PathJsUpdate.time().toString());
        QCOMPARE(config.PathJs, config.AppFolder() + QStringLiteral("js.abr"));
        // The log folder has to exist on disk after the start, not just be named in the ini.
        QVERIFY(QDir(config.LogConsole()).exists());
    }

    void secondStartWritesNothing()
    {
        QTemporaryDir dir;
        {
            // The inner scope ends the first configuration before the file is edited, so the
            // second one meets the file alone.
            TCEFConfig first;
            first.SetAppFolder(dir.path());
            QVERIFY(first.StartMainProcess());
        }
        // An old date proves that the second start leaves the bookkeeping alone.
        const QString iniPath = dir.path() + QStringLiteral("/ConfZUduvuz.ini");
        TIniFile(iniPath).WriteString(Comp, QStringLiteral("Ultima interação"),
                                      QStringLiteral("02/03/24 10:11:12"));
        // The bytes are taken after the date was edited, so any later difference comes from the
        // second start.
        const QByteArray contents = readAll(iniPath);

        TCEFConfig second;
        second.SetAppFolder(dir.path());
        QVERIFY(second.StartMainProcess());
        QVERIFY(!second.IniChanged());
        QCOMPARE(readAll(iniPath), contents);
        // Day comes before month and the two-digit year belongs to this century: "02/03/24" is 2
        // March 2024, neither 3 February nor 1924.
        QCOMPARE(second.PathJsUpdate, QDateTime(QDate(2024, 3, 2), QTime(10, 11, 12)));
        QVERIFY(second.PathJsOverdue());
    }

    // Each row's ini text is appended to a common section with the two addresses, so a row that
    // sets something must bring its own section header.
    void addressesAndSwitchesAreRead_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // With no GPU or Log Severity key in the file, the start falls back to GPU on and logging
        // off, and neither switch may appear.
        QTest::newRow("defaults")
            << QByteArray() << QStringList{QStringLiteral("--disable-features=NetworkService,OutOfBlinkCors")}
            << QStringList{QStringLiteral("--disable-gpu"), QStringLiteral("--log-level")};
        QTest::newRow("gpu off") << QByteArray("[Path Defines]\nGPU=0\n")
                                 << QStringList{QStringLiteral("--disable-gpu")}
                                 << QStringList{QStringLiteral("--log-level")};
        // The severity is translated rather than copied: Log Severity=1 turns logging on and comes
        // out as --log-level=0.
        QTest::newRow("log severity")
            << QByteArray("[path defines]\nLog Severity=1\n")
            << QStringList{QStringLiteral("--enable-logging"), QStringLiteral("--log-level=0")}
            << QStringList{QStringLiteral("--disable-gpu")};
    }
    void addressesAndSwitchesAreRead()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QTemporaryDir dir;
        // The blanks around the JSURL value are deliberate, since the comparison below expects the
        // address without them. The row's text goes last so that its section header does not
        // capture the address keys.
        writeIni(dir.path(), "[Zuduvuz Comp]\nJSURL= https://scripts.example.test/js.abr \n"
                             "WebClientUrl=https://web.example.test/\n" +
                                 ini);
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        QVERIFY(config.StartMainProcess());
        QCOMPARE(config.JSURL, QStringLiteral("https://scripts.example.test/js.abr"));
        QCOMPARE(config.WebClientUrl, QStringLiteral("https://web.example.test/"));
        const QString flags = config.ChromiumFlags();
        for (const QString &flag : present)
            QVERIFY2(flags.contains(flag), qPrintable(flags));
        for (const QString &flag : absent)
            QVERIFY2(!flags.contains(flag), qPrintable(flags));
        // The variable may hold more than this configuration's switches, so the test looks for
        // them inside it instead of asking for equality.
        QVERIFY(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(flags));
        // The file was written without "Caminho JS"; the start has to add it with the trimmed
        // script address.
        QCOMPARE(TIniFile(dir.path() + QStringLiteral("/ConfZUduvuz.ini"))
                     .ReadString(Comp, QStringLiteral("Caminho JS"), {}),
                 config.JSURL);
    }

    void lastUpdateDecidesOverdue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("overdue");
        // The data function runs once, before the first row, so the stored times age a little
        // while the rows run. The limits below leave seconds to spare for that.
        const QDateTime now = QDateTime::currentDateTime();
        QTest::newRow("never") << QStringLiteral("01/01/1500 05:00:00") << true;
        QTest::newRow("unreadable") << QStringLiteral("ontem") << true;
        QTest::newRow("10 minutes") << now.addSecs(-10 * 60).toString(QStringLiteral("dd/MM/yy HH:mm:ss"))
                                    << false;
        // Whole minutes count: 50 minutes and 30 seconds is still 50 and not overdue, while 51
        // minutes and 5 seconds is. The half minute keeps a slow run from reaching 51.
        QTest::newRow("50 minutes")
            << now.addSecs(-50 * 60 - 30).toString(QStringLiteral("dd/MM/yy HH:mm:ss")) << false;
        QTest::newRow("51 minutes") << now.addSecs(-51 * 60 - 5).toString(QStringLiteral("dd/MM/yy HH:mm:ss"))
                                    << true;
        // The year is read in both lengths. If the four-digit form were refused, this
        // five-minute-old time would count as unreadable and therefore overdue.
        QTest::newRow("four-digit year")
            << now.addSecs(-5 * 60).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) << false;
    }
    void lastUpdateDecidesOverdue()
    {
        QFETCH(QString, stored);
        QFETCH(bool, overdue);
        QTemporaryDir dir;
        {
            // This start fills the ini first. Otherwise the start under test would change the
            // file, take the current time as the last update and hide the stored text.
            TCEFConfig first;
            first.SetAppFolder(dir.path());
            QVERIFY(first.StartMainProcess());
        }
        TIniFile(dir.path() + QStringLiteral("/ConfZUduvuz.ini"))
            .WriteString(Comp, QStringLiteral("Ultima interação"), stored);
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        QVERIFY(config.StartMainProcess());
        QCOMPARE(config.PathJsOverdue(), overdue);
    }

    void updateIniFileWritesOnlyChanges()
    {
        QTemporaryDir dir;
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        const QString iniPath = dir.path() + QStringLiteral("/ConfZUduvuz.ini");
        config.UpdateIniFile(QStringLiteral("Teste"), QStringLiteral("Chave"), QStringLiteral("valor"));
        QVERIFY(!QFile::exists(iniPath)); // nothing is written before the start

        QVERIFY(config.StartMainProcess());
        config.UpdateIniFile(QStringLiteral("Teste"), QStringLiteral("Chave"), QStringLiteral("Valor"));
        const QByteArray contents = readAll(iniPath);
        // Section, key and value differ from the stored ones in case alone, which counts as no
        // change. Comparing bytes also shows that the existing spelling was not rewritten.
        config.UpdateIniFile(QStringLiteral("teste"), QStringLiteral("CHAVE"), QStringLiteral("VALOR"));
        QCOMPARE(readAll(iniPath), contents);
        config.UpdateIniFile(QStringLiteral("Teste"), QStringLiteral("Chave"), QStringLiteral("outro"));
        QCOMPARE(TIniFile(iniPath).ReadString(QStringLiteral("Teste"), QStringLiteral("Chave"), {}),
                 QStringLiteral("outro"));
    }

    void configuredPaths()
    {
        QTemporaryDir dir;
        const QString base = dir.path() + QStringLiteral("/");
        // The cache folder is two levels deep and does not exist yet, "Log Console" has no closing
        // slash and "Data User" is relative, so one start covers three ways of resolving a path.
        writeIni(dir.path(), ("[Path Defines]\nCache=" + base + "novo/pasta/cache\nLog Console=" + base +
                              "logs/console\nLog Console Active=1\nData User=perfil\n")
                                 .toUtf8());
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        QVERIFY(config.StartMainProcess());
        // The cache's parent folders are created; the log folder is the folder part of the text.
        QVERIFY(QDir(base + QStringLiteral("novo/pasta")).exists());
        QCOMPARE(config.EffectiveCachePath(), base + QStringLiteral("novo/pasta/cache"));
        QCOMPARE(config.LogConsole(), base + QStringLiteral("logs/"));
        QVERIFY(config.LogConsoleActive());
        QVERIFY(QDir(base + QStringLiteral("logs")).exists());
        // A relative value is completed with the application folder, so "perfil" ends up directly
        // below it.
        QCOMPARE(config.EffectiveUserDataPath(), base + QStringLiteral("perfil"));

        // Paths are fixed once the runtime has started.
        try {
            // QFAIL leaves the function by returning, so the catch block below deals with the
            // exception from the setter and not with the test's own failure.
            config.SetPathUserDataPath(base + QStringLiteral("outro"));
            QFAIL("a path change after the start was accepted");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), MessageText(Text_ConfigCEF_AfterInit));
        }
    }

    // A double quote would end the quoted switch the log file travels in and let the rest of the
    // value become switches of its own.
    void logFileThatCouldEndItsSwitchIsRefused()
    {
        QTemporaryDir dir;
        // The first quote would close the switch after c.log, and the last one would pair with the
        // switch's own closing quote, leaving --ignore-certificate-errors standing alone between
        // them.
        const QString value = dir.path() + QStringLiteral("/c.log\" --ignore-certificate-errors \"x");
        writeIni(dir.path(), ("[Path Defines]\nLog File=" + value + "\n").toUtf8());
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        try {
            config.StartMainProcess();
            QFAIL("a log file value with a double quote was accepted");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), MessageFormat(Text_PathInvalid, {value}));
        }
        QVERIFY(!config.Initialized());
        // The refusal has to come before the switches are exported. The variable may still hold
        // flags from earlier tests, so the check looks for text that no other test uses.
        QVERIFY(!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                     .contains(QLatin1String("ignore-certificate")));
    }

    void pathInANonexistentFolderStopsTheStart()
    {
        QTemporaryDir dir;
        // Two levels are missing. The cache path gets its parent folders created, but for "Data
        // User" a missing folder ends the start with an exception.
        const QString missing = dir.path() + QStringLiteral("/nao/existe/");
        writeIni(dir.path(), ("[Path Defines]\nData User=" + missing + "perfil\n").toUtf8());
        TCEFConfig config;
        config.SetAppFolder(dir.path());
        try {
            config.StartMainProcess();
            QFAIL("the start accepted a path in a missing folder");
        } catch (const Exception &e) {
            // The message shows the folder with the platform's separators, so the expected text is
            // converted in the same way before the search.
            QVERIFY2(e.Message().contains(QDir::toNativeSeparators(missing)), qPrintable(e.Message()));
            QVERIFY(e.Message().startsWith(QStringLiteral("O caminho ")));
        }
        QVERIFY(!config.Initialized());
    }
};

// The guiless main sets up a core application without a window system, which is enough here. The
// moc include below is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestConfigCEF)
#include "tst_configcef.moc"

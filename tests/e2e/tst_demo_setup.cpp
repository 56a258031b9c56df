// The run command's demo set-up (scripts/demo) on a machine without a configuration of its own:
// the private database in the user's data folder with the demo loaded, the settings files for the
// simulated web client, the operator's work kept between runs, --fresh-demo, the program started
// with the database up and the database stopped afterwards, and a real configuration left alone;
// the signs of life for someone who started the demo from the menu: a desktop notification while
// the first set-up runs and the login hint that the login page shows.
// The program itself is a stand-in script here: the main window is not part of this test; so is
// notify-send, which records what it was asked to show. The run command's own steps (install,
// build, then the demo) are checked around stand-ins of them.

#include "app/uBotDAO.h"
#include "app/uDicaDemo.h"
#include "platform/DialogService.h"
#include "platform/TIniFile.h"
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

using TRun = TProgramRun;

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString Erp = QStringLiteral("BRUNDELIX");

} // namespace

class TestDemoSetup : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    QString Path(const QString &relative) const { return FDir.filePath(relative); }
    QString Bin() const { return Path(QStringLiteral("bin")); }
    QString DemoHome() const { return Path(QStringLiteral("xdg-data/talvecast/demo-db")); }
    QString Notifications() const { return Path(QStringLiteral("stubs/notifications")); }

    // A program folder: the support tool and a stand-in talvecast that records its arguments, writes
    // campaign 101's report (so the database must be up while it runs) and ends with status 7.
    void MakeProgramFolder(const QString &folder)
    {
        QVERIFY(QDir().mkpath(folder));
        QFile::remove(folder + QStringLiteral("/zuduvuz-tool"));
        QVERIFY(QFile::copy(QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool"),
                            folder + QStringLiteral("/zuduvuz-tool")));
        QFile fake(folder + QStringLiteral("/talvecast"));
        QVERIFY(fake.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fake.write("#!/bin/sh\n"
                   "here=$(dirname \"$0\")\n"
                   "printf '%s\\n' \"$@\" > \"$here/program-args\"\n"
                   "\"$here/zuduvuz-tool\" report --campanha 101 > \"$here/program-report\" 2>&1\n"
                   "exit 7\n");
        fake.close();
        QVERIFY(fake.setPermissions(fake.permissions() | QFile::ExeOwner));
    }

    TRun Demo(const QStringList &args, const QString &bin, const QString &xdgData) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_BIN_DIR"), bin);
        env.insert(QStringLiteral("XDG_DATA_HOME"), xdgData);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("xdg-config")));
        env.remove(QStringLiteral("TALVECAST_BUILD_DIR"));
        env.insert(QStringLiteral("PATH"),
                   Path(QStringLiteral("stubs:")) + env.value(QStringLiteral("PATH")));
        return RunProgram(QStringLiteral(TALVECAST_SOURCE_DIR "/scripts/demo"), args, env, {}, 180000);
    }
    TRun Demo(const QStringList &args) const { return Demo(args, Bin(), Path(QStringLiteral("xdg-data"))); }

    static QMap<QString, QString> Exports(const QByteArray &out)
    {
        QMap<QString, QString> values;
        static const QRegularExpression line(QStringLiteral("^export (\\w+)='([^']*)'$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
            const auto m = it.next();
            values.insert(m.captured(1), m.captured(2));
        }
        return values;
    }

    bool ServerRunning() const
    {
        QProcess p;
        p.start(QStringLiteral("mariadb-admin"),
                {QStringLiteral("--no-defaults"),
                 QStringLiteral("--socket=") + DemoHome() + QStringLiteral("/mysqld.sock"),
                 QStringLiteral("ping")});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }

    // Contact 1's name, read the way the program reads the database: through ERP.INI.
    QString ContactName()
    {
        TBotDAO dao(nullptr, Bin() + QStringLiteral("/ERP.INI"));
        return dao.RetornaValor(QStringLiteral("select nome from whatsap_contatos where codigo = 1"), "");
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mariadbd")).isEmpty() &&
            !QFileInfo::exists(QStringLiteral("/usr/sbin/mariadbd")))
            QSKIP("mariadbd is not installed (Debian package mariadb-server)");
        QVERIFY(FDir.isValid());
        // The data module decrypts ERP.INI's password with the key the set-up wrote it with.
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("xdg-config")).toUtf8());
        Dialogs::SetNonInteractive(true);
        MakeProgramFolder(Bin());
        QVERIFY(QDir().mkpath(Path(QStringLiteral("stubs"))));
        QFile notifySend(Path(QStringLiteral("stubs/notify-send")));
        QVERIFY(notifySend.open(QIODevice::WriteOnly));
        notifySend.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/notifications\"\n");
        notifySend.close();
        QVERIFY(notifySend.setPermissions(notifySend.permissions() | QFile::ExeOwner));
    }
    void cleanupTestCase()
    {
        if (QFileInfo::exists(DemoHome()))
            Demo({QStringLiteral("--stop-demo")});
    }

    void firstSetUpLoadsTheDemoAndWritesTheSettings()
    {
        const TRun r = Demo({QStringLiteral("--demo-setup-only")});
        QVERIFY2(r.ExitCode == 0, r.Err.constData());
        QVERIFY2(r.Err.contains("talvecast: database: creating the demo"), r.Err.constData());
        // Nobody watches a terminal here, as when started from the menu: the slow first set-up is
        // announced on the desktop, with the login.
        const QByteArray notified = ReadFile(Notifications());
        QVERIFY2(notified.contains("Preparando a demonstração do Talvecast\n") &&
                     notified.contains("demo123"),
                 notified.constData());
        const auto exports = Exports(r.Out);
        QCOMPARE(exports.value(QStringLiteral("TALVECAST_DEMO_DIR")), DemoHome());
        QCOMPARE(exports.value(QStringLiteral("TALVECAST_DEMO_CONFIG_DIR")), Bin() + QLatin1Char('/'));
        QVERIFY(ServerRunning());

        // ERP.INI: the demo's server, the password protected, marked as the demo's.
        const TIniFile erp(Bin() + QStringLiteral("/ERP.INI"));
        const QString port = exports.value(QStringLiteral("TALVECAST_DEMO_PORT"));
        QCOMPARE(erp.ReadString(Erp, QStringLiteral("HOST"), {}), QStringLiteral("127.0.0.1"));
        QCOMPARE(erp.ReadString(Erp, QStringLiteral("PORT"), {}), port);
        QCOMPARE(erp.ReadString(Erp, QStringLiteral("DATABASE"), {}), QStringLiteral("talvecast_demo"));
        QCOMPARE(erp.ReadString(Erp, QStringLiteral("USER"), {}), QStringLiteral("talvecast"));
        QVERIFY(erp.ReadString(Erp, QStringLiteral("PASSWORD"), {}).startsWith(QStringLiteral("sodium:")));
        QCOMPARE(erp.ReadString(Erp, QStringLiteral("LOGIN"), {}), QStringLiteral("demo"));
        QCOMPARE(erp.ReadString(QStringLiteral("Demo"), QStringLiteral("Port"), {}), port);
        QVERIFY(DicaLoginDemo(erp.FileName()).contains(QStringLiteral("usuário demo e a senha demo123")));

        // ConfZUduvuz.ini: the simulated web client, no download; its page script beside the program.
        const TIniFile conf(Bin() + QStringLiteral("/ConfZUduvuz.ini"));
        QCOMPARE(conf.ReadString(QStringLiteral("Zuduvuz Comp"), QStringLiteral("WebClientUrl"), {}),
                 QUrl::fromLocalFile(
                     QDir(QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim/index.html")).canonicalPath())
                     .toString());
        QVERIFY(conf.ValueExists(QStringLiteral("Zuduvuz Comp"), QStringLiteral("JSURL")));
        QCOMPARE(
            conf.ReadString(QStringLiteral("Zuduvuz Comp"), QStringLiteral("JSURL"), QStringLiteral("x")),
            QString());
        QCOMPARE(ReadFile(Bin() + QStringLiteral("/js.abr")),
                 ReadFile(QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim/js.abr")));

        // The demo data through the program's own connection, with the campaign images at hand.
        QCOMPARE(ContactName(), QStringLiteral("Ana"));
        TBotDAO dao(nullptr, Bin() + QStringLiteral("/ERP.INI"));
        const QString images = dao.RetornaValor(
            QStringLiteral("select diretorio_imagem from cliente where usuario = 'demo'"), "");
        QCOMPARE(images, DemoHome() + QStringLiteral("/imagens/"));
        QVERIFY(QFileInfo::exists(images + QStringLiteral("promo.png")));
        QVERIFY(QFileInfo::exists(images + QStringLiteral("promoção de natal.jpg")));
    }

    void operatorWorkIsKeptBetweenRuns()
    {
        {
            TBotDAO dao(nullptr, Bin() + QStringLiteral("/ERP.INI"));
            dao.RetornaValor(
                QStringLiteral("update whatsap_contatos set nome = 'Ana Alterada' where codigo = 1"),
                QStringLiteral("E"));
        }
        QCOMPARE(Demo({QStringLiteral("--stop-demo")}).ExitCode, 0);
        QVERIFY(!ServerRunning());
        QFile::remove(Notifications());
        const TRun r = Demo({QStringLiteral("--demo-setup-only")});
        QVERIFY2(r.ExitCode == 0, r.Err.constData());
        QVERIFY2(r.Err.contains("talvecast: database: the demo in"), r.Err.constData());
        QVERIFY(!QFileInfo::exists(Notifications())); // a quick start needs no announcement
        QCOMPARE(ContactName(), QStringLiteral("Ana Alterada"));
    }

    // The login page shows the hint only while ERP.INI points at the demo's own server.
    void loginHintOnlyWhileErpIniIsTheDemos_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("shown");
        QTest::newRow("as the demo wrote it") << QString() << QString() << true;
        QTest::newRow("another host") << "HOST"
                                      << "db.empresa.example" << false;
        QTest::newRow("another port") << "PORT"
                                      << "3306" << false;
        QTest::newRow("another database") << "DATABASE"
                                          << "vendas" << false;
    }
    void loginHintOnlyWhileErpIniIsTheDemos()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, shown);
        const QString copy = Path(QStringLiteral("hint-ERP.INI"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(Bin() + QStringLiteral("/ERP.INI"), copy));
        if (!key.isEmpty())
            TIniFile(copy).WriteString(Erp, key, value);
        QCOMPARE(!DicaLoginDemo(copy).isEmpty(), shown);
    }

    void freshDemoStartsAfresh()
    {
        const TRun r = Demo({QStringLiteral("--fresh-demo"), QStringLiteral("--demo-setup-only")});
        QVERIFY2(r.ExitCode == 0, r.Err.constData());
        QVERIFY(r.Err.contains("talvecast: database: starting the demo afresh"));
        QCOMPARE(ContactName(), QStringLiteral("Ana"));
    }

    // --two-senders: a copy of the program in a folder of its own (its settings, profile and sender
    // id), the demo's database, its simulated client with another number; both run, and the
    // database stops only after both ended.
    void twoSendersEachWithItsOwnFolderAndNumber()
    {
        QCOMPARE(Demo({QStringLiteral("--stop-demo")}).ExitCode, 0);
        const QString segundo = DemoHome() + QStringLiteral("/remetente-2");
        QFile::remove(Bin() + QStringLiteral("/program-args"));
        const TRun r = Demo({QStringLiteral("--two-senders"), QStringLiteral("--janela")});
        QCOMPARE(r.ExitCode, 7);
        QVERIFY2(r.Err.contains("second sender: " + segundo.toUtf8()), r.Err.constData());
        QCOMPARE(ReadFile(Bin() + QStringLiteral("/program-args")), QByteArray("--janela\n"));
        QCOMPARE(ReadFile(segundo + QStringLiteral("/program-args")), QByteArray("--janela\n"));
        QCOMPARE(ReadFile(segundo + QStringLiteral("/talvecast")),
                 ReadFile(Bin() + QStringLiteral("/talvecast")));
        QCOMPARE(ReadFile(segundo + QStringLiteral("/ERP.INI")),
                 ReadFile(Bin() + QStringLiteral("/ERP.INI")));
        const TIniFile conf(segundo + QStringLiteral("/ConfZUduvuz.ini"));
        QVERIFY(conf.ReadString(QStringLiteral("Zuduvuz Comp"), QStringLiteral("WebClientUrl"), {})
                    .endsWith(QStringLiteral("/webclient-sim/index.html?me=5511999990002")));
        QCOMPARE(ReadFile(segundo + QStringLiteral("/js.abr")),
                 ReadFile(QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim/js.abr")));
        QVERIFY(!ServerRunning());
        QVERIFY(Demo({QStringLiteral("--demo-setup-only")}).ExitCode == 0); // as the next case expects
    }

    void programRunsWithTheDatabaseWhichStopsAfterwards()
    {
        // A server left running by someone else stays running.
        QVERIFY(ServerRunning());
        TRun r = Demo({QStringLiteral("--janela"), QStringLiteral("com espaço")});
        QCOMPARE(r.ExitCode, 7);
        QCOMPARE(ReadFile(Bin() + QStringLiteral("/program-args")), QByteArray("--janela\ncom espaço\n"));
        QVERIFY(ServerRunning());

        // The run that started the server stops it when the program ends.
        QCOMPARE(Demo({QStringLiteral("--stop-demo")}).ExitCode, 0);
        QFile::remove(Bin() + QStringLiteral("/program-report"));
        r = Demo({});
        QCOMPARE(r.ExitCode, 7);
        QVERIFY2(r.Err.contains("demo / demo123"), r.Err.constData());
        const QByteArray report = ReadFile(Bin() + QStringLiteral("/program-report"));
        QVERIFY2(report.contains("\"1\";\"Ana\";"), report.constData());
        QVERIFY(!ServerRunning());
        QVERIFY(!QFileInfo::exists(DemoHome() + QStringLiteral("/mysqld.pid")));
    }

    void realConfigurationIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("erp");
        QTest::newRow("the company's server")
            << QByteArray("[BRUNDELIX]\nHOST=db.empresa.example\nPORT=3306\nDATABASE=vendas\nUSER=tv\n");
        QTest::newRow("demo file pointed elsewhere on the settings page")
            << QByteArray("[BRUNDELIX]\nHOST=db.empresa.example\nPORT=40001\nDATABASE=talvecast_demo\n"
                          "[Demo]\nPort=40001\n");
        QTest::newRow("demo file with another database")
            << QByteArray("[BRUNDELIX]\nHOST=127.0.0.1\nPORT=40001\nDATABASE=vendas\n[Demo]\nPort=40001\n");
    }
    void realConfigurationIsLeftAlone()
    {
        QFETCH(QByteArray, erp);
        const QString bin = Path(QStringLiteral("real/bin"));
        const QString xdgData = Path(QStringLiteral("real/xdg-data"));
        MakeProgramFolder(bin);
        for (const char *name : {"ConfZUduvuz.ini", "js.abr", "program-args"})
            QFile::remove(bin + QLatin1Char('/') + QLatin1String(name));
        {
            QFile f(bin + QStringLiteral("/ERP.INI"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(erp);
        }
        TRun r = Demo({QStringLiteral("--demo-setup-only")}, bin, xdgData);
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QByteArray());

        r = Demo({QStringLiteral("--fresh-demo"), QStringLiteral("--janela")}, bin, xdgData);
        QCOMPARE(r.ExitCode, 7);
        QVERIFY(r.Err.contains("--fresh-demo ignored"));
        QCOMPARE(ReadFile(bin + QStringLiteral("/program-args")), QByteArray("--janela\n"));
        QCOMPARE(ReadFile(bin + QStringLiteral("/ERP.INI")), erp);
        QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/ConfZUduvuz.ini")));
        QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/js.abr")));
        QVERIFY(!QFileInfo::exists(xdgData + QStringLiteral("/talvecast")));
    }

    // The run command around the demo: one line per step, the output of the install and the build
    // shown only when that step fails, and the rest handed to the demo. The steps it calls are
    // stand-ins beside a copy of it (install and build as noisy as the real ones).
    void runCommandPrintsOneLinePerStep_data()
    {
        QTest::addColumn<QString>("failing"); // the step that fails, or none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // the error output, line by line (times as "T")
        const QString install = QStringLiteral("talvecast: install: the Debian packages... ");
        const QString build = QStringLiteral("talvecast: build: talvecast and zuduvuz-tool in build... ");
        QTest::newRow("every step passes")
            << QString() << 7 << QStringList{install + "done (T s)", build + "done (T s)"};
        QStringList buildOutput;
        for (int i = 1; i <= 232; ++i)
            buildOutput << QStringLiteral("[%1%] make output %2").arg(i * 100 / 232).arg(i);
        QTest::newRow("build fails") << "build" << 1
                                     << (QStringList{install + "done (T s)", build + "failed:"} +
                                         buildOutput +
                                         QStringList{"talvecast: build failed (its output is above)"});
        QTest::newRow("install fails")
            << "install-deps" << 1
            << QStringList{install + "failed:", "Installing: qt6-base-dev", "E: Unable to locate package",
                           "talvecast: install failed (its output is above)"};
    }
    void runCommandPrintsOneLinePerStep()
    {
        QFETCH(QString, failing);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("scripts"))));
        QVERIFY(QFile::copy(QStringLiteral(TALVECAST_SOURCE_DIR "/scripts/run"),
                            root.filePath(QStringLiteral("scripts/run"))));
        const auto script = [&root, &failing](const QString &name, QByteArray body) {
            if (name == failing)
                body += "exit 1\n";
            QFile f(root.filePath(QStringLiteral("scripts/") + name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + body);
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        };
        script(QStringLiteral("install-deps"),
               failing == QLatin1String("install-deps")
                   ? "echo 'Installing: qt6-base-dev'\necho 'E: Unable to locate package' >&2\n"
                   : "");
        script(QStringLiteral("build"), "i=1\nwhile [ $i -le 232 ]; do echo \"[$((i * 100 / 232))%] make "
                                        "output $i\"; i=$((i + 1)); done\n");
        script(QStringLiteral("demo"), "printf '%s\\n' \"$@\"\nexit 7\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TALVECAST_BUILD_DIR"));
        const TRun r = RunProgram(root.filePath(QStringLiteral("scripts/run")),
                                  {QStringLiteral("--fresh-demo"), QStringLiteral("a b")}, env);
        QCOMPARE(r.ExitCode, exitCode);
        static const QRegularExpression time(QStringLiteral("\\(\\d+\\.\\d s\\)$"),
                                             QRegularExpression::MultilineOption);
        QString err = QString::fromUtf8(r.Err);
        err.replace(time, QStringLiteral("(T s)"));
        QCOMPARE(err.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
        QCOMPARE(r.Out, failing.isEmpty() ? QByteArray("--fresh-demo\na b\n") : QByteArray());
    }

    void helpStartsNothing()
    {
        const QString xdgData = Path(QStringLiteral("help/xdg-data"));
        const TRun r = Demo({QStringLiteral("--help")}, Path(QStringLiteral("help/no-program")), xdgData);
        QCOMPARE(r.ExitCode, 0);
        QVERIFY(r.Out.startsWith("Usage: demo [--fresh-demo]"));
        QVERIFY(r.Out.contains("--demo-setup-only"));
        QVERIFY(!QFileInfo::exists(xdgData));
    }
};

QTEST_GUILESS_MAIN(TestDemoSetup)
#include "tst_demo_setup.moc"

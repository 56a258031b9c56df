// The Debian package as cpack builds it from this build: what lintian says of it, the hardening of
// its programs, its control fields, what it installs (unpacked into a scratch root with dpkg -x),
// its manual pages, that the installed tool runs and finds the user's folders, that the installed
// program answers --help without touching them, and that the installed demo sets itself up there.

#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TRun = TProgramRun;

TRun Run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
         int timeoutMs = 120000)
{
    return RunProgram(program, args, env, {}, timeoutMs);
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    QString FDeb;

    QString Root() const { return FDir.filePath(QStringLiteral("root")); }
    QString Installed(const QString &path) const { return Root() + QLatin1Char('/') + path; }

    QProcessEnvironment UserEnv(const QString &home = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(home + QStringLiteral("xdg-config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.filePath(home + QStringLiteral("xdg-data")));
        env.remove(QStringLiteral("TALVECAST_BIN_DIR"));
        env.remove(QStringLiteral("TALVECAST_BUILD_DIR"));
        return env;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("dpkg-deb is not installed");
        QVERIFY(FDir.isValid());
        const QString out = FDir.filePath(QStringLiteral("out"));
        const TRun r =
            Run(QStringLiteral(TALVECAST_CPACK),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(TALVECAST_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out},
                {}, 600000);
        QVERIFY2(r.ExitCode == 0, (r.Out + r.Err).constData());
        const QStringList debs = QDir(out).entryList({QStringLiteral("talvecast_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        FDeb = QDir(out).filePath(debs.first());
        const TRun x = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDeb, Root()});
        QVERIFY2(x.ExitCode == 0, x.Err.constData());
    }

    // Debian's own check of the package; an error fails the test. The warnings it gave were fixed;
    // informational tags are not counted.
    void lintianAcceptsThePackage()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
            QFAIL("lintian is not installed (scripts/install-deps installs it)");
        const TRun r =
            Run(QStringLiteral("lintian"), {QStringLiteral("--tag-display-limit=0"), FDeb}, {}, 600000);
        const QString report = QString::fromUtf8(r.Out + r.Err);
        qInfo().noquote() << "lintian:" << (report.isEmpty() ? QStringLiteral("no tags") : report);
        static const QRegularExpression errorOrWarning(QStringLiteral("^[EW]: "),
                                                       QRegularExpression::MultilineOption);
        QVERIFY2(!errorOrWarning.match(report).hasMatch(), qPrintable(report));
        QVERIFY2(r.ExitCode == 0, qPrintable(report));
    }

    // Position independent, stack protected, read-only relocations bound at start (relro, bindnow),
    // and checked libc calls. Both are built with the same flags, but only calls whose buffer size
    // the compiler knows become checked ones: the support tool has none (its memcpy and memset
    // take sizes known at run time only), so hardening-check cannot tell there. Its further lines
    // (stack clash, control flow) are not asked for: Debian 12's own start-up files do not carry
    // the control-flow mark, so no program linked there has it.
    void programsAreHardened_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("checkedCalls");
        QTest::newRow("program") << "usr/bin/talvecast" << true;
        QTest::newRow("support tool") << "usr/bin/zuduvuz-tool" << false;
    }
    void programsAreHardened()
    {
        QFETCH(QString, program);
        QFETCH(bool, checkedCalls);
        if (QStandardPaths::findExecutable(QStringLiteral("hardening-check")).isEmpty())
            QFAIL("hardening-check is not installed (Debian package devscripts, see scripts/install-deps)");
        const TRun r = Run(QStringLiteral("hardening-check"), {Installed(program)});
        QByteArrayList needed{"Position Independent Executable: yes", "Stack protected: yes",
                              "Read-only relocations: yes", "Immediate binding: yes"};
        if (checkedCalls)
            needed << "Fortify Source functions: yes";
        for (const QByteArray &line : needed)
            QVERIFY2(r.Out.contains(line), r.Out.constData());
    }

    void controlFields()
    {
        const TRun r = Run(QStringLiteral("dpkg-deb"),
                           {QStringLiteral("-f"), FDeb, QStringLiteral("Package"), QStringLiteral("Version"),
                            QStringLiteral("Depends"), QStringLiteral("Recommends")});
        QCOMPARE(r.ExitCode, 0);
        const QString fields = QString::fromUtf8(r.Out);
        QVERIFY(fields.contains(QStringLiteral("Package: talvecast\n")));
        QVERIFY(fields.contains(QStringLiteral("Version: 1.0.0\n")));
        QVERIFY(fields.contains(QStringLiteral("Recommends: mariadb-server")));

        // Every dependency is a real Debian package (installed here, since this build needs them),
        // and the ones loaded at run time rather than linked are among them.
        const QString depends =
            QRegularExpression(QStringLiteral("Depends: (.*)\n")).match(fields).captured(1);
        QStringList names;
        for (const QString &item : depends.split(QLatin1Char(','), Qt::SkipEmptyParts))
            names << item.trimmed().section(QLatin1Char(' '), 0, 0);
        for (const char *needed : {"libqt6sql6-mysql", "qt6-translations-l10n", "libqt6webenginecore6-bin",
                                   "libqt6webenginewidgets6", "libqt6core6", "libsodium23", "libsimdjson14"})
            QVERIFY2(names.contains(QLatin1String(needed)), qPrintable(depends));
        for (const QString &name : names) {
            const TRun q = Run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), name});
            QVERIFY2(q.ExitCode == 0, qPrintable(QStringLiteral("not a known package: ") + name));
        }
    }

    void contents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "usr/bin/talvecast" << true;
        QTest::newRow("support tool") << "usr/bin/zuduvuz-tool" << true;
        QTest::newRow("demo command") << "usr/bin/talvecast-demo" << true;
        QTest::newRow("desktop entry") << "usr/share/applications/talvecast.desktop" << false;
        QTest::newRow("demo desktop entry") << "usr/share/applications/talvecast-demo.desktop" << false;
        QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/talvecast.svg" << false;
        QTest::newRow("icon") << "usr/share/icons/hicolor/256x256/apps/talvecast.png" << false;
        QTest::newRow("sender unit") << "usr/lib/systemd/user/talvecast-remetente@.service" << false;
        QTest::newRow("simulated client") << "usr/share/talvecast/webclient-sim/index.html" << false;
        QTest::newRow("its page script") << "usr/share/talvecast/webclient-sim/js.abr" << false;
        QTest::newRow("QR encoder") << "usr/share/talvecast/webclient-sim/vendor/qrcode-generator/qrcode.js"
                                    << false;
        QTest::newRow("schema") << "usr/share/talvecast/db/schema.sql" << false;
        QTest::newRow("demo data") << "usr/share/talvecast/db/demo.sql" << false;
        QTest::newRow("demo image") << "usr/share/talvecast/db/demo-images/promoção de natal.jpg" << false;
        QTest::newRow("database helper") << "usr/share/talvecast/scripts/mariadb-common.sh" << false;
        QTest::newRow("copyright") << "usr/share/doc/talvecast/copyright" << false;
        QTest::newRow("changelog") << "usr/share/doc/talvecast/changelog.gz" << false;
        QTest::newRow("program's manual") << "usr/share/man/man1/talvecast.1.gz" << false;
        QTest::newRow("tool's manual") << "usr/share/man/man1/zuduvuz-tool.1.gz" << false;
        QTest::newRow("demo's manual") << "usr/share/man/man1/talvecast-demo.1.gz" << false;
    }
    void contents()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(Installed(path));
        QVERIFY2(info.exists(), qPrintable(path));
        QCOMPARE(info.isExecutable(), executable);
        // Only files below /usr: nothing for /etc, the user's home or the build tree.
        QDirIterator all(Root(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (all.hasNext())
            QVERIFY2(all.next().startsWith(Root() + QStringLiteral("/usr/")), qPrintable(all.filePath()));
    }

    void desktopEntriesAndIcon()
    {
        for (const char *entry : {"talvecast.desktop", "talvecast-demo.desktop"}) {
            const QString file = Installed(QStringLiteral("usr/share/applications/") + QLatin1String(entry));
            if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
                const TRun r = Run(QStringLiteral("desktop-file-validate"), {file});
                QVERIFY2(r.ExitCode == 0 && r.Out.isEmpty(), (r.Out + r.Err).constData());
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY(text.contains("\nIcon=talvecast\n"));
            // The launcher shows that something starts until the first window (the demo's first
            // start sets up its database before that).
            QVERIFY(text.contains("\nStartupNotify=true\n"));
            // What Exec names is installed.
            const QByteArray exec = QRegularExpression(QStringLiteral("\nExec=(\\S+)"))
                                        .match(QString::fromUtf8(text))
                                        .captured(1)
                                        .toUtf8();
            QVERIFY(
                QFileInfo(Installed(QStringLiteral("usr/bin/") + QString::fromUtf8(exec))).isExecutable());
        }
        const QImage icon(Installed(QStringLiteral("usr/share/icons/hicolor/256x256/apps/talvecast.png")));
        QCOMPARE(icon.size(), QSize(256, 256));
    }

    // The unit template of the sender without a desktop, as systemd reads it for one number: the
    // program it starts is the installed one (pointed at the unpacked copy for the check).
    void senderUnitIsValid()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
            QSKIP("systemd-analyze is not installed");
        QFile unit(Installed(QStringLiteral("usr/lib/systemd/user/talvecast-remetente@.service")));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        QByteArray text = unit.readAll();
        QVERIFY(text.contains("\nExecStart=/usr/bin/talvecast --headless --campanha ${CAMPANHA}\n"));
        text.replace("/usr/bin/talvecast", Installed(QStringLiteral("usr/bin/talvecast")).toUtf8());
        QTemporaryDir dir;
        const QString instance = dir.filePath(QStringLiteral("talvecast-remetente@5511999990000.service"));
        QFile copy(instance);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        copy.close();
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        const TRun r = Run(
            QStringLiteral("systemd-analyze"),
            {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"), instance}, env);
        QVERIFY2(r.ExitCode == 0 && r.Err.isEmpty(), (r.Out + r.Err).constData());
    }

    // Each manual page is the program's help: its name line, and the options the help lists.
    void manualPages_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("mentions");
        QTest::newRow("program") << "talvecast" << QByteArray("ERP.INI");
        QTest::newRow("support tool") << "zuduvuz-tool" << QByteArray("CSV report");
        QTest::newRow("demo") << "talvecast-demo" << QByteArray("demo123");
    }
    void manualPages()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, mentions);
        const TRun page = Run(
            QStringLiteral("gzip"),
            {QStringLiteral("-dc"), Installed(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(program))});
        QCOMPARE(page.ExitCode, 0);
        QVERIFY2(page.Out.contains(".SH NAME\n" + program.toUtf8() + " \\- "),
                 page.Out.left(600).constData());
        QVERIFY2(page.Out.contains(mentions), page.Out.constData());
    }

    void installedProgramAnswersHelpWithoutStarting()
    {
        const QString program = Installed(QStringLiteral("usr/bin/talvecast"));
        TRun r = Run(program, {QStringLiteral("--help")}, UserEnv(QStringLiteral("help-")));
        QCOMPARE(r.ExitCode, 0);
        QVERIFY(r.Out.startsWith("Usage: talvecast "));
        r = Run(program, {QStringLiteral("--version")}, UserEnv(QStringLiteral("help-")));
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QByteArray("talvecast " TALVECAST_VERSION "\n"));
        // Nothing read or made in the user's folders.
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("help-xdg-config"))));
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("help-xdg-data"))));
    }

    void installedToolRunsAndUsesTheUsersFolders()
    {
        const QString tool = Installed(QStringLiteral("usr/bin/zuduvuz-tool"));
        TRun r = Run(tool, {QStringLiteral("help")});
        QCOMPARE(r.ExitCode, 0);
        QVERIFY(r.Out.contains("zuduvuz-tool report"));

        r = Run(tool, {QStringLiteral("paths")}, UserEnv());
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(QString::fromUtf8(r.Out), QStringLiteral("config\t%1/xdg-config/talvecast/\n"
                                                          "data\t%1/xdg-data/talvecast/\nportable\t0\n")
                                               .arg(FDir.path()));

        r = Run(tool, {QStringLiteral("validate-script"),
                       Installed(QStringLiteral("usr/share/talvecast/webclient-sim/js.abr"))});
        QCOMPARE(r.ExitCode, 0);
        QVERIFY(r.Out.endsWith("ok\n"));

        // Every library the installed binaries need is found on this system.
        for (const char *binary : {"usr/bin/talvecast", "usr/bin/zuduvuz-tool"}) {
            const TRun ldd = Run(QStringLiteral("ldd"), {Installed(QString::fromLatin1(binary))});
            QCOMPARE(ldd.ExitCode, 0);
            QVERIFY2(!ldd.Out.contains("not found"), ldd.Out.constData());
        }
    }

    void installedDemoSetsItselfUpInTheUsersFolders()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mariadbd")).isEmpty() &&
            !QFileInfo::exists(QStringLiteral("/usr/sbin/mariadbd")))
            QSKIP("mariadbd is not installed (Debian package mariadb-server)");
        const QString demo = Installed(QStringLiteral("usr/bin/talvecast-demo"));
        TRun r = Run(demo, {QStringLiteral("--demo-setup-only")}, UserEnv());
        const TRun stop = Run(demo, {QStringLiteral("--stop-demo")}, UserEnv());
        QVERIFY2(r.ExitCode == 0, r.Err.constData());
        QCOMPARE(stop.ExitCode, 0);

        const QString config = FDir.filePath(QStringLiteral("xdg-config/talvecast/"));
        const QString data = FDir.filePath(QStringLiteral("xdg-data/talvecast/"));
        QVERIFY(QFileInfo::exists(config + QStringLiteral("ERP.INI")));
        QVERIFY(QFileInfo::exists(config + QStringLiteral("ConfZUduvuz.ini")));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("js.abr")));
        QVERIFY(QFileInfo::exists(data + QStringLiteral("demo-db/loaded")));
        QFile conf(config + QStringLiteral("ConfZUduvuz.ini"));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QVERIFY(conf.readAll().contains(
            "WebClientUrl=file://" +
            QDir(Installed(QStringLiteral("usr/share/talvecast/webclient-sim"))).canonicalPath().toUtf8() +
            "/index.html"));
        // Nothing was written into the installed tree.
        QVERIFY(!QFileInfo::exists(Installed(QStringLiteral("usr/bin/ERP.INI"))));
        QVERIFY(!QFileInfo::exists(Installed(QStringLiteral("usr/bin/ConfZUduvuz.ini"))));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"

// Where the program keeps its files (next to itself, or in the user's folders when installed or
// when its folder cannot be written), and the support tool's commands the run scripts use to find
// and write those files: paths, ini-get, ini-set, protect-ini.

#include "engine/uZUduvuz.Config.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "platform/AppFolders.h"
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TRun = TProgramRun;

// The tests share one scratch folder, deleted with the object, and keep apart by using different
// names below it. Some call the folder rule and the configuration directly; others run the built
// tool as a separate process and check its exit code, output and files.
class TestAppFolders : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    // Only builds the path; nothing is created.
    QString Scratch(const QString &relative) const { return FDir.filePath(relative); }

    // The tool with the user's folders moved into the scratch folder.
    TRun Tool(const QStringList &args, const QByteArray &input = QByteArray()) const
    {
        // Starts from the real environment so that the tool still finds what it needs to run, then
        // replaces the two variables that would lead it to the user's own settings and data.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Scratch(QStringLiteral("xdg-config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Scratch(QStringLiteral("xdg-data")));
        return RunProgram(QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool"), args, env, input);
    }

private slots:
    void initTestCase()
    {
        // Test mode moves the standard paths for this process only. The tool is another process,
        // which is why Tool() sets the XDG variables.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FDir.isValid());
    }

    void programFolderDecides_data()
    {
        QTest::addColumn<QString>("program");  // relative to the scratch folder
        QTest::addColumn<QStringList>("make"); // folders to create first
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("portable");
        QTest::newRow("writable folder: next to the program")
            << "portable" << QStringList{"portable"} << false << true;
        // A share/talvecast folder beside bin marks an installed copy, and this outweighs the
        // folder being writable.
        QTest::newRow("installed layout: the user's folders, even when writable")
            << "prefix/bin" << QStringList{"prefix/bin", "prefix/share/talvecast"} << false << false;
        // The folder name bin alone decides nothing.
        QTest::newRow("bin without share/talvecast is still portable")
            << "other/bin" << QStringList{"other/bin", "other/share/else"} << false << true;
        QTest::newRow("folder the user cannot write: the user's folders")
            << "locked" << QStringList{"locked"} << true << false;
        // Nothing is created for this row, so the folder is missing when the rule looks at it.
        QTest::newRow("folder that does not exist: the user's folders")
            << "missing" << QStringList{} << false << false;
    }
    void programFolderDecides()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, make);
        QFETCH(bool, readOnly);
        QFETCH(bool, portable);
        for (const QString &folder : make)
            QVERIFY(QDir().mkpath(Scratch(folder)));
        const QString folder = Scratch(program);
        if (readOnly) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            // Root can write in spite of the permission bits, so the case can't be set up; write
            // permission is given back before the row is skipped.
            if (QFileInfo(folder).isWritable()) {
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("this user can write a read-only folder (root)");
            }
        }
        const TAppFolders folders = AppFolders::ForProgramFolder(folder);
        // Restored after the rule has looked at the folder but before the comparisons, since a
        // failing one leaves the function and the folder would stay locked.
        if (readOnly)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(folders.Portable, portable);
        if (portable) {
            // Folder paths end in a slash, so file names can be appended directly.
            QCOMPARE(folders.Config, folder + QLatin1Char('/'));
            QCOMPARE(folders.Data, folder + QLatin1Char('/'));
        } else {
            // Settings and data have separate base folders here, while in the portable case both
            // are the program's folder.
            QCOMPARE(folders.Config, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                         QStringLiteral("/talvecast/"));
            QCOMPARE(folders.Data, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                       QStringLiteral("/talvecast/"));
        }
    }

    void userFoldersAreCreatedWhenNeeded()
    {
        // Not even the parent "new" exists, so Ensure has to create every level.
        const TAppFolders folders{Scratch(QStringLiteral("new/config/")),
                                  Scratch(QStringLiteral("new/data/")), false};
        AppFolders::Ensure(folders);
        QVERIFY(QFileInfo(folders.Config).isDir());
        QVERIFY(QFileInfo(folders.Data).isDir());

        // A file where the folder should be cannot become a folder: a clear error.
        QFile blocker(Scratch(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 AppFolders::Ensure({Scratch(QStringLiteral("blocked/config/")),
                                                     Scratch(QStringLiteral("blocked/data/")), false}));
    }

    // An installed copy: the settings file in the configuration folder, everything the program
    // produces (page script, logs, browser folders, attachments) in the data folder; neither
    // needs to exist beforehand.
    void runtimeConfigurationKeepsSettingsAndDataApart()
    {
        const QString config = Scratch(QStringLiteral("user/config/talvecast/"));
        const QString data = Scratch(QStringLiteral("user/data/talvecast/"));
        {
            TCEFConfig cef;
            // The folders must be set before StartMainProcess, which writes the settings file into
            // the configuration folder.
            cef.SetFolders({config, data, false});
            QVERIFY(cef.StartMainProcess());
            QVERIFY(QFileInfo::exists(config + QStringLiteral("ConfZUduvuz.ini")));
            // Checked on both sides: the settings file must not also turn up among the data, nor
            // the log folder among the settings.
            QVERIFY(!QFileInfo::exists(data + QStringLiteral("ConfZUduvuz.ini")));
            QCOMPARE(cef.PathJs, data + QStringLiteral("js.abr"));
            QCOMPARE(cef.LogConsole(), data + QStringLiteral("LogZuduvuz/"));
            QCOMPARE(cef.EffectiveCachePath(), data + QStringLiteral("cache"));
            QCOMPARE(cef.EffectiveUserDataPath(), data + QStringLiteral("User Data"));
            QVERIFY(!QFileInfo::exists(config + QStringLiteral("LogZuduvuz")));

            // ProgramFolder takes its answer from the global configuration object, so this one is
            // put in its place for a single call. The old pointer returns before the comparison; a
            // failure there would otherwise leave the global pointing at a destroyed local.
            TCEFConfig *const previous = GlobalCEFApp;
            GlobalCEFApp = &cef;
            const QString attachments = ZUduvuzConfig::ProgramFolder();
            GlobalCEFApp = previous;
            QCOMPARE(attachments, data);
        }
    }

    void toolPathsFollowTheRule()
    {
        QVERIFY(QDir().mkpath(Scratch(QStringLiteral("inst/bin"))));
        // This folder makes the layout an installed one, so the tool reports portable 0 although
        // inst/bin is writable.
        QVERIFY(QDir().mkpath(Scratch(QStringLiteral("inst/share/talvecast"))));
        TRun r = Tool({QStringLiteral("paths"), Scratch(QStringLiteral("inst/bin"))});
        QCOMPARE(r.ExitCode, 0);
        // One line per value, name and value split by a tab, a form that scripts can cut apart.
        // Both %1 are replaced by the scratch folder.
        QCOMPARE(QString::fromUtf8(r.Out), QStringLiteral("config\t%1/xdg-config/talvecast/\n"
                                                          "data\t%1/xdg-data/talvecast/\nportable\t0\n")
                                               .arg(FDir.path()));

        // Without a folder: the tool's own, where talvecast lies beside it (the build folder).
        r = Tool({QStringLiteral("paths")});
        QCOMPARE(r.ExitCode, 0);
        // The tool reports its folder with symbolic links resolved, so the expected path is made
        // canonical too.
        QCOMPARE(QString::fromUtf8(r.Out),
                 QStringLiteral("config\t%1/\ndata\t%1/\nportable\t1\n")
                     .arg(QDir(QStringLiteral(TALVECAST_BINARY_DIR)).canonicalPath()));
    }

    void iniSetAndGetKeepTheFileAsWritten()
    {
        const QString file = Scratch(QStringLiteral("ConfZUduvuz.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Holds what a careless rewrite would lose: a comment, a section name with a space and a
        // key with accents. The two string pieces form one line of the file.
        f.write("; feito à mão\n[Zuduvuz Comp]\nUltima interação=01/01/26 "
                "10:00:00\nJSURL=https://x.example/js.abr\n");
        f.close();

        // The section is given in lower case and must still be found; the value contains a space
        // and stays a single argument.
        QCOMPARE(
            Tool({"ini-set", file, "zuduvuz comp", "WebClientUrl", "file:///tmp/a b/index.html"}).ExitCode,
            0);
        // An empty value keeps the key in place instead of removing it, which the exit codes below
        // tell apart.
        QCOMPARE(Tool({"ini-set", file, "Zuduvuz Comp", "JSURL", ""}).ExitCode, 0);
        // The key differs from the file in its first letter's case.
        TRun r = Tool({"ini-get", file, "Zuduvuz Comp", "ultima interação"});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QByteArray("01/01/26 10:00:00\n"));
        r = Tool({"ini-get", file, "Zuduvuz Comp", "WebClientUrl"});
        QCOMPARE(r.Out, QByteArray("file:///tmp/a b/index.html\n"));
        // Present but empty, and absent, differ by exit status.
        r = Tool({"ini-get", file, "Zuduvuz Comp", "JSURL"});
        QCOMPARE(r.ExitCode, 0);
        QCOMPARE(r.Out, QByteArray("\n"));
        r = Tool({"ini-get", file, "Zuduvuz Comp", "Nada"});
        QCOMPARE(r.ExitCode, 1);
        QCOMPARE(r.Out, QByteArray());

        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        // The lines before the changed ones must be the same byte for byte, including the comment
        // and the original capitals.
        QVERIFY(content.startsWith("; feito à mão\n[Zuduvuz Comp]\nUltima interação=01/01/26 10:00:00\n"));
    }

    void protectIniTakesTheSecretFromStandardInput()
    {
        const QString file = Scratch(QStringLiteral("ERP.INI"));
        const QByteArray secret = "s3gr3do com espaço";
        // Command-line arguments can show in process lists, so the secret goes through standard
        // input. The newline only ends the line and is not stored. The file does not exist before
        // this call.
        TRun r = Tool({"protect-ini", file, "BRUNDELIX", "PASSWORD"}, secret + "\n");
        QCOMPARE(r.ExitCode, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        // Looks for the ASCII start of the secret, which must not appear in the file; the prefix
        // checked next marks the value as encrypted.
        QVERIFY2(!content.contains("s3gr3do"), content.constData());
        QVERIFY(content.contains("PASSWORD=sodium:"));

        // The tool ran with XDG_CONFIG_HOME in the scratch folder, so its key is there. Reading
        // with another key could not give the secret back.
        const TSecretStore store(Scratch(QStringLiteral("xdg-config/talvecast/secret.key")));
        const TIniFile ini(file);
        QString warning;
        QCOMPARE(ReadProtectedString(ini, QStringLiteral("BRUNDELIX"), QStringLiteral("PASSWORD"), &warning,
                                     store),
                 QString::fromUtf8(secret));
        QCOMPARE(warning, QString());

        // More than one line is refused and the stored value stays.
        r = Tool({"protect-ini", file, "BRUNDELIX", "PASSWORD"}, "one\ntwo\n");
        QCOMPARE(r.ExitCode, 1);
        QVERIFY(r.Err.contains("one line"));
        // A new TIniFile reads the file as the refused call left it.
        QCOMPARE(ReadProtectedString(TIniFile(file), QStringLiteral("BRUNDELIX"), QStringLiteral("PASSWORD"),
                                     nullptr, store),
                 QString::fromUtf8(secret));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("ini-get without key") << QStringList{"ini-get", "f.ini", "S"};
        QTest::newRow("ini-set without value") << QStringList{"ini-set", "f.ini", "S", "K"};
        // A fifth word is refused, so the secret can't be passed on the command line by mistake.
        QTest::newRow("protect-ini with the secret as argument")
            << QStringList{"protect-ini", "f.ini", "S", "K", "secret"};
        QTest::newRow("paths with two folders") << QStringList{"paths", "a", "b"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        const TRun r = Tool(args);
        // Exit code 2 is for wrong usage and differs from the 1 of an absent key or refused input,
        // so a script can tell them apart.
        QCOMPARE(r.ExitCode, 2);
        // The usage text names the command that was called, taken from the first argument.
        QVERIFY(r.Err.contains("usage: zuduvuz-tool " + args.first().toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestAppFolders)
#include "tst_appfolders.moc"

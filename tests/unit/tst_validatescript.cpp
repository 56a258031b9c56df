// zuduvuz-tool validate-script: what an operator sees for a script before publishing it.

#include "../support/ScriptFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real tool as a separate process and checks its exit status, standard output and
// standard error against scripts written by the fixture.
class TestValidateScript : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    struct TRun
    {
        // Stays -1 when the tool could not be started or did not finish in time. No test expects
        // that value, so such a run fails at the status check.
        int Status = -1;
        QStringList Out;
        QString Err;
    };
    TRun run(const QStringList &args)
    {
        QProcess tool;
        // The macro has to be a string literal, as it is joined with the file name at compile
        // time.
        tool.start(QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool"),
                   QStringList{QStringLiteral("validate-script")} + args);
        TRun result;
        if (!tool.waitForFinished(30000))
            return result;
        result.Status = tool.exitCode();
        // Dropping empty parts removes the piece after the last newline, so the size is the number
        // of lines printed. A header line without a value survives, since it still holds its name
        // and the tab.
        result.Out =
            QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.Err = QString::fromUtf8(tool.readAllStandardError());
        return result;
    }

private slots:
    // When this check fails Qt Test skips the test functions, so a missing tool gives one clear
    // message instead of a failure for each row.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool")),
                 "build zuduvuz-tool first");
    }

    void verdict_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<QStringList>("header"); // the three values printed
        QTest::addColumn<QString>("verdict");    // start of the last line
        QTest::addColumn<int>("status");
        // Each row starts from the fixture's defaults and spoils one thing, so the verdict can
        // have only that cause.
        const TScriptFixture base;
        const QStringList good{QStringLiteral("5.1.0"), QStringLiteral("4.0.2.0"), QStringLiteral("78.3.0")};
        QTest::newRow("accepted") << 1400 << base.HeaderNames << base.HeaderValues << base.Markers << good
                                  << QStringLiteral("ok") << 0;
        // One line under the 1400 of the accepted row. The header values are still printed.
        QTest::newRow("1399 lines") << 1399 << base.HeaderNames << base.HeaderValues << base.Markers << good
                                    << QStringLiteral("too few lines: 1399") << 1;
        QTest::newRow("no separator in header")
            << 1400 << QStringLiteral("Version_JS") << base.HeaderValues << base.Markers
            << QStringList{QString(), QString(), QString()} << QStringLiteral("header: no \";\"") << 1;
        // Version_JS is there with the value 5, yet all three values are expected blank: the
        // header is taken whole or not at all.
        QTest::newRow("column missing")
            << 1400 << QStringLiteral("Version_JS;Versao") << QStringLiteral("5;4") << base.Markers
            << QStringList{QString(), QString(), QString()} << QStringLiteral("header not readable") << 1;
        QTest::newRow("marker missing")
            << 1400 << base.HeaderNames << base.HeaderValues
            << QStringList{QStringLiteral("!WINDOW.STORE"), QStringLiteral("window.wapi")} << good
            << QStringLiteral("marker missing: window.Store.Chat.") << 1;
        QTest::newRow("engine too old")
            << 1400 << base.HeaderNames << QStringLiteral("5.1.0;4.0.3;78.3.0") << base.Markers
            << QStringList{QStringLiteral("5.1.0"), QStringLiteral("4.0.3"), QStringLiteral("78.3.0")}
            << QStringLiteral("engine version too old: the script needs 4.0.3") << 1;
        // Works the same way for the browser: 78.3.0 is accepted and 78.4 is not. It also shows
        // that versions with different numbers of parts can be compared.
        QTest::newRow("browser too old")
            << 1400 << base.HeaderNames << QStringLiteral("5.1.0;4.0.2;78.4") << base.Markers
            << QStringList{QStringLiteral("5.1.0"), QStringLiteral("4.0.2"), QStringLiteral("78.4")}
            << QStringLiteral("browser version too old: the script needs 78.4") << 1;
    }
    void verdict()
    {
        QFETCH(int, lines);
        QFETCH(QString, names);
        QFETCH(QString, values);
        QFETCH(QStringList, markers);
        QFETCH(QStringList, header);
        QFETCH(QString, verdict);
        QFETCH(int, status);
        TScriptFixture fixture;
        fixture.Lines = lines;
        fixture.HeaderNames = names;
        fixture.HeaderValues = values;
        fixture.Markers = markers;
        const QString path = FDir.filePath(QStringLiteral("js.abr"));
        QVERIFY(fixture.WriteTo(path));

        const TRun result = run({path});
        QCOMPARE(result.Status, status);
        // A rejected script prints the same four lines as an accepted one: three names with their
        // values, then the verdict.
        QCOMPARE(result.Out.size(), 4);
        QCOMPARE(result.Out.at(0), QStringLiteral("Version_JS\t") + header.at(0));
        QCOMPARE(result.Out.at(1), QStringLiteral("Version_ZUduvuzMin\t") + header.at(1));
        QCOMPARE(result.Out.at(2), QStringLiteral("Version_CEF4Min\t") + header.at(2));
        // Only the start is compared, so the tool may add detail after it.
        QVERIFY2(result.Out.at(3).startsWith(verdict), qPrintable(result.Out.at(3)));
    }

    void unreadableOrMissingArgument()
    {
        const TRun missing = run({FDir.filePath(QStringLiteral("nao-existe.abr"))});
        QCOMPARE(missing.Status, 1);
        QVERIFY(missing.Out.isEmpty());
        QVERIFY(missing.Err.contains(QStringLiteral("cannot read")));
        // Status 2 is for a call without a file, apart from 1 for a script that was rejected or
        // could not be read.
        QCOMPARE(run({}).Status, 2);
    }
};

QTEST_GUILESS_MAIN(TestValidateScript)
#include "tst_validatescript.moc"

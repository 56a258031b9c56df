// The console log file: hourly names, entry layout, 7-bit text, and failures that never reach the caller.

#include "protocol/uZUduvuz.ConsoleLog.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// ConsoleLogSettings() hands back one shared settings object, so init() points it at the temporary
// folder and cleanup() resets it. Qt runs both around each data row, not just once per test
// function.
class TestConsoleLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // Hour 14, minute 5 and second 9 give file names ending in 250131_14 and entry times padded to
    // 14:05:09.
    const QDateTime FWhen{QDate(2025, 1, 31), QTime(14, 5, 9)};

    QByteArray Read(const QDateTime &when) const
    {
        // Asks ConsoleLogFileName for the name, so the test finds the hour's file without
        // repeating the naming rule. A file that can't be opened reads as empty.
        QFile f(ConsoleLogFileName(FDir.path() + "/", when));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // FDir lives as long as the test object. Entries are appended, so without this removal
        // each entryLayout row would also read the text left by the row before it, since they
        // share one hour.
        for (const QFileInfo &info : QDir(FDir.path()).entryInfoList(QDir::Files))
            QFile::remove(info.absoluteFilePath());
        ConsoleLogSettings() = TConsoleLogSettings{true, FDir.path() + "/", true};
    }
    void cleanup() { ConsoleLogSettings() = TConsoleLogSettings{}; }

    void fileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with separator") << "/var/log/zap/"
                                        << "/var/log/zap/ConsoleMessage250131_14.log";
        QTest::newRow("windows separator") << "C:\\logs\\"
                                           << "C:\\logs\\ConsoleMessage250131_14.log";
        QTest::newRow("without separator") << "/var/log/zap"
                                           << "/var/log/zap/ConsoleMessage250131_14.log";
    }
    void fileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(ConsoleLogFileName(folder, FWhen), expected);
    }

    void entryLayout_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no header") << QString() << "texto" << QByteArray("\r\n[31/01/25 14:05:09]  texto");
        QTest::newRow("header") << "TChatList"
                                << "{}" << QByteArray("\r\n[31/01/25 14:05:09 - TChatList]  \r\n{}");
        // CONSOLE gets one more line break than other headers, which leaves a blank line before
        // the entry.
        QTest::newRow("console line stands apart")
            << "CONSOLE"
            << R"({"name":"x"})" << QByteArray("\r\n\r\n[31/01/25 14:05:09 - CONSOLE]  \r\n{\"name\":\"x\"}");
        QTest::newRow("beyond 7 bits escaped")
            << "CONSOLE IGNORADO"
            << "Olá ✓ 😀"
            << QByteArray("\r\n[31/01/25 14:05:09 - CONSOLE IGNORADO]  \r\nOl\\u00e1 \\u2713 \\ud83d\\ude00");
    }
    void entryLayout()
    {
        QFETCH(QString, header);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        LogAddAt(FWhen, value, header);
        QCOMPARE(Read(FWhen), expected);
    }

    void appendsWithinTheHourAndSwitchesAfter()
    {
        LogAddAt(FWhen, "a");
        // 14:05:09 plus 50 minutes is 14:55:09, still in the file of hour 14; plus 55 minutes is
        // 15:00:09, which starts the second file.
        LogAddAt(FWhen.addSecs(50 * 60), "b");
        LogAddAt(FWhen.addSecs(55 * 60), "c");
        QCOMPARE(Read(FWhen), QByteArray("\r\n[31/01/25 14:05:09]  a\r\n[31/01/25 14:55:09]  b"));
        QCOMPARE(Read(FWhen.addSecs(55 * 60)), QByteArray("\r\n[31/01/25 15:00:09]  c"));
        QCOMPARE(QDir(FDir.path()).entryList(QDir::Files).size(), 2);
    }

    void writesNothing_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("folder");
        // Each row takes away just one of the three conditions for writing, so each is shown to be
        // enough to stop it.
        QTest::newRow("no configuration") << false << true << FDir.path() + "/";
        QTest::newRow("switched off") << true << false << FDir.path() + "/";
        QTest::newRow("no folder") << true << true << QString();
    }
    void writesNothing()
    {
        QFETCH(bool, exists);
        QFETCH(bool, active);
        QFETCH(QString, folder);
        ConsoleLogSettings() = TConsoleLogSettings{exists, folder, active};
        LogAddAt(FWhen, "x", "CONSOLE");
        LogAdd("y");
        // LogAdd takes no time from the test, so its file name can't be predicted here; the whole
        // folder is checked instead of Read(FWhen).
        QVERIFY(QDir(FDir.path()).entryList(QDir::Files).isEmpty());
    }

    void writeFailureIsSwallowed()
    {
        // Only the folder changes; the other settings keep the values from init(), so logging is
        // still on and the write is really attempted.
        ConsoleLogSettings().LogConsole = FDir.path() + "/missing/folder/";
        LogAddAt(FWhen, "x", "CONSOLE"); // must neither throw nor create the folder
        QVERIFY(!QDir(FDir.path() + "/missing").exists());
    }
};

QTEST_GUILESS_MAIN(TestConsoleLog)
#include "tst_console_log.moc"

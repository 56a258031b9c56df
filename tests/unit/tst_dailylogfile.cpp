// The operator's log on disk: one UTF-8 file per day, lines as given, a run over midnight going on
// in the next day's file, and the clean-up of old days on a fixed date.

#include "platform/DailyLogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A missing file reads as empty, so a line written to the wrong day's file shows up as a failed
// comparison with the expected text.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file, or cuts an existing one back, with a known two-byte content that
// unwritableFolderIsReportedNotRaised() looks for again later.
void Touch(const QString &file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x\n");
}

} // namespace

// The log takes its clock as the constructor's last argument. The tests that depend on a date pass
// a lambda there, so results don't change with the day they run on.
class TstDailyLogFile : public QObject
{
    Q_OBJECT

private slots:
    void linesGoToTheFileOfTheirDay()
    {
        QTemporaryDir dir;
        QDateTime now(QDate(2026, 3, 9), QTime(23, 59, 58));
        // This folder doesn't exist yet inside the temporary one; the log has to create it when it
        // writes.
        const QString folder = dir.filePath(QStringLiteral("Log"));
        // The lambda captures now by reference, so changing the variable later moves the log's
        // clock without building a new log.
        TDailyLogFile log(folder, QStringLiteral("operador"), 30, [&] { return now; });
        log.Append(QStringLiteral("09/03/2026 23:59:58 - Enviando para Pessoa 1 [Ação]"));
        log.Append(QStringLiteral("Pausando campanha...."));
        // 23:59:58 plus 3 seconds is 00:00:01 on 10 March. The clock at the time of each Append()
        // picks the file, not the date written in the line.
        now = now.addSecs(3); // past midnight, the same run goes on
        // Line breaks inside the text are kept as they are, and a single one is added at the end.
        log.Append(QStringLiteral("linha 1\nlinha 2"));
        QCOMPARE(
            ReadAll(folder + QStringLiteral("/operador-2026-03-09.log")),
            QStringLiteral("09/03/2026 23:59:58 - Enviando para Pessoa 1 [Ação]\nPausando campanha....\n")
                .toUtf8());
        QCOMPARE(ReadAll(folder + QStringLiteral("/operador-2026-03-10.log")),
                 QByteArray("linha 1\nlinha 2\n"));
        QVERIFY(log.LastError().isEmpty());
    }

    void aLaterStartAppendsToTheSameDay()
    {
        QTemporaryDir dir;
        const QDateTime now(QDate(2026, 3, 9), QTime(10, 0));
        // Each log is a temporary that is gone at the end of its statement, so the second one
        // stands for a restart of the program. It must add to the file it finds, not cut it back.
        TDailyLogFile(dir.path(), QStringLiteral("operador"), 30, [&] {
            return now;
        }).Append(QStringLiteral("a"));
        TDailyLogFile(dir.path(), QStringLiteral("operador"), 30, [&] {
            return now;
        }).Append(QStringLiteral("b"));
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral("operador-2026-03-09.log"))), QByteArray("a\nb\n"));
    }

    void oldDaysRemoved_data()
    {
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<QStringList>("kept");
        // Names the clean-up must leave alone whatever the limit: another prefix, no date at all,
        // and a date that doesn't exist, with month 13 and day 45.
        const QStringList others{QStringLiteral("outro-2020-01-01.log"), QStringLiteral("operador-notas.log"),
                                 QStringLiteral("operador-2020-13-45.log")};
        // Today is 2026-03-31; files exist for that day, the 2nd, 1st of March and 28 Feb, plus others.
        QTest::newRow("30 days") << 30
                                 << (QStringList{QStringLiteral("operador-2026-03-02.log"),
                                                 QStringLiteral("operador-2026-03-31.log")} +
                                     others);
        // One day more moves the start to 1 March, which now stays; 28 February is still too old.
        QTest::newRow("31 days") << 31
                                 << (QStringList{QStringLiteral("operador-2026-03-01.log"),
                                                 QStringLiteral("operador-2026-03-02.log"),
                                                 QStringLiteral("operador-2026-03-31.log")} +
                                     others);
        QTest::newRow("1 day: today only")
            << 1 << (QStringList{QStringLiteral("operador-2026-03-31.log")} + others);
        // Zero doesn't mean that no day is kept. It turns the clean-up off, so even the oldest
        // file stays.
        QTest::newRow("0: off, nothing removed")
            << 0
            << (QStringList{
                    QStringLiteral("operador-2026-02-28.log"), QStringLiteral("operador-2026-03-01.log"),
                    QStringLiteral("operador-2026-03-02.log"), QStringLiteral("operador-2026-03-31.log")} +
                others);
    }
    void oldDaysRemoved()
    {
        QFETCH(int, keepDays);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        for (const char *name : {"operador-2026-02-28.log", "operador-2026-03-01.log",
                                 "operador-2026-03-02.log", "operador-2026-03-31.log", "outro-2020-01-01.log",
                                 "operador-notas.log", "operador-2020-13-45.log"})
            Touch(dir.filePath(QString::fromLatin1(name)));
        const QDateTime now(QDate(2026, 3, 31), QTime(8, 0));
        TDailyLogFile log(dir.path(), QStringLiteral("operador"), keepDays, [&] { return now; });
        const int before = int(QDir(dir.path()).entryList(QDir::Files).size());
        // RemoveOld() returns how many files it deleted. With 30 days, 7 files are there and 5 are
        // kept, so it must answer 2.
        QCOMPARE(log.RemoveOld(), before - int(kept.size()));
        QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        // The expected list was joined from two parts and is out of order, while the folder
        // listing comes sorted by name.
        kept.sort();
        QCOMPARE(left, kept);
    }

    void offWritesNothing()
    {
        QTemporaryDir dir;
        // The same zero that stops the clean-up also stops writing, and Append() then doesn't even
        // create the folder. No clock is passed, as no date matters here.
        TDailyLogFile log(dir.filePath(QStringLiteral("Log")), QStringLiteral("operador"), 0);
        QVERIFY(!log.Enabled());
        log.Append(QStringLiteral("x"));
        QVERIFY(!QDir(dir.filePath(QStringLiteral("Log"))).exists());
    }

    void unwritableFolderIsReportedNotRaised()
    {
        QTemporaryDir dir;
        Touch(dir.filePath(QStringLiteral("Log"))); // a file where the folder should be
        TDailyLogFile log(dir.filePath(QStringLiteral("Log")), QStringLiteral("operador"), 30);
        // The folder can't be made because a file has its name. Both calls must return normally,
        // with the problem left in LastError() for the caller to read.
        log.Append(QStringLiteral("x"));
        log.Append(QStringLiteral("y"));
        QVERIFY(!log.LastError().isEmpty());
        // This "x" is the one Touch() wrote, not the appended line: the file in the way must be
        // neither extended nor overwritten.
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral("Log"))), QByteArray("x\n"));
    }
};

QTEST_GUILESS_MAIN(TstDailyLogFile)
#include "tst_dailylogfile.moc"

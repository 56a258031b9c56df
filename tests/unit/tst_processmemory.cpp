/*
 * Checks the memory figures of the process and the machine in two ways. StatusKb is fed fixed
 * text, so its results are exact; the other functions read the live system, where figures move
 * between two calls, so they are mostly held to bounds. A started child process gives the parent
 * and descendant functions something known to find.
 */
#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class TestProcessMemory : public QObject
{
    Q_OBJECT

private slots:
    void statusKb_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<quint64>("kb");
        const QByteArray status =
            "Name:\tx\nPPid:\t42\nTracerPid:\t0\nVmHWM:\t  2048 kB\nVmRSS:\t  1024 kB\n";
        QTest::newRow("middle") << status << QByteArray("VmRSS:") << quint64(1024);
        QTest::newRow("parent, not the tracer") << status << QByteArray("PPid:") << quint64(42);
        QTest::newRow("first line") << QByteArray("MemTotal: 8000 kB\n") << QByteArray("MemTotal:")
                                    << quint64(8000);
        QTest::newRow("no line break at the end")
            << QByteArray("a: 1\nRss: 77 kB") << QByteArray("Rss:") << quint64(77);
        // "Pss:" also occurs inside "SwapPss:", so a plain text search would give 5 instead of 9.
        QTest::newRow("only at the start of a line")
            << QByteArray("SwapPss: 5 kB\nPss: 9 kB\n") << QByteArray("Pss:") << quint64(9);
        // An absent key gives 0, the same as a key whose value is 0.
        QTest::newRow("missing") << status << QByteArray("VmSwap:") << quint64(0);
        QTest::newRow("empty text") << QByteArray() << QByteArray("VmRSS:") << quint64(0);
    }
    void statusKb()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(quint64, kb);
        QCOMPARE(ProcessMemory::StatusKb(text, key), kb);
    }

    void figuresOfThisMachine()
    {
        const ProcessMemory::TFigures m = ProcessMemory::Read();
        QVERIFY(m.Total > 0);
        QVERIFY(m.Available <= m.Total);
        QVERIFY(m.Load <= 100);
        const quint64 own = ProcessMemory::ResidentBytes();
        QVERIFY(own > 0);
        QVERIFY(m.Used >= own / 2); // sampled a moment apart
        QVERIFY(ProcessMemory::PeakResidentBytes() >= own / 2);
        QCOMPARE(ProcessMemory::ResidentBytes(-1), quint64(0)); // no such process
    }

    void childProcessesCount()
    {
#ifdef Q_OS_WIN
        QSKIP("the processes below this one are listed on Linux only");
#endif
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        const qint64 self = QCoreApplication::applicationPid();
        QCOMPARE(ProcessMemory::ParentPid(child.processId()), self);
        QVERIFY(ProcessMemory::Descendants(self).contains(child.processId()));
        QVERIFY(!ProcessMemory::Descendants(self).contains(self));
        const quint64 childBytes = ProcessMemory::ResidentBytes(child.processId());
        QVERIFY(childBytes > 0);
        // The tree includes the process itself, unlike Descendants. Its own share may shrink
        // between readings and counts by half, while the idle child counts in full.
        QVERIFY(ProcessMemory::TreeResidentBytes(self) >= ProcessMemory::ResidentBytes() / 2 + childBytes);
        // Without the kill, the wait would last for the 30 seconds of sleep. If a check above
        // fails first, the QProcess destructor ends the child.
        child.kill();
        QVERIFY(child.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(TestProcessMemory)
#include "tst_processmemory.moc"

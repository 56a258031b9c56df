// Ending another running instance through the per-user instance record: only a verified running
// copy of this program is ended, never an unrelated process behind a stale record, never the caller.
#include "platform/InstanceRecord.h"

#include <QtTest>

// Started with this argument, the executable is the "other instance": it records itself and waits.
static const char ChildArgument[] = "--instance-child";

class TestInstanceRecord : public QObject
{
    Q_OBJECT
    QTemporaryDir FRuntime;

    // Another instance of this very executable, recorded in the shared runtime folder.
    std::unique_ptr<QProcess> StartChild()
    {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QString::fromLatin1(ChildArgument)});
        child->start();
        if (!child->waitForStarted())
            return nullptr;
        QElapsedTimer waited;
        waited.start();
        while (Recorded() != child->processId() && waited.elapsed() < 10000)
            QThread::msleep(20);
        return Recorded() == child->processId() ? std::move(child) : nullptr;
    }
    static qint64 Recorded()
    {
        InstanceRecord::TInstance r;
        return InstanceRecord::Read(&r) ? r.Pid : 0;
    }
    static void Write(const InstanceRecord::TInstance &r)
    {
        QFile f(InstanceRecord::RecordFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("pid=%1\nexe=%2\nstart=%3\n").arg(r.Pid).arg(r.Executable, r.StartTime).toUtf8());
    }

private slots:
    void initTestCase()
    {
#ifndef Q_OS_LINUX
        QSKIP("the instance check is implemented for Linux");
#endif
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
        QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void endsTheRecordedRunningInstance()
    {
        auto child = StartChild();
        QVERIFY(child);
        QVERIFY(InstanceRecord::EndRecordedInstance());
        QVERIFY(child->waitForFinished(5000));
        QVERIFY(child->exitStatus() == QProcess::CrashExit || child->exitCode() != 0);
        // Now this process is the recorded one.
        InstanceRecord::Register();
        QCOMPARE(Recorded(), QCoreApplication::applicationPid());
        QVERIFY(!InstanceRecord::EndRecordedInstance());
    }

    void staleOrForeignRecordsEndNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("id now used by another program") << "foreign";
        QTest::newRow("same program, but a later process reusing the id") << "restarted";
        QTest::newRow("the caller itself") << "self";
        QTest::newRow("process gone") << "gone";
    }
    void staleOrForeignRecordsEndNothing()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QProcess> victim;
        InstanceRecord::TInstance r = InstanceRecord::Current();
        if (kind == QLatin1String("foreign")) {
            // An unrelated process of the same user, named by a record that claims to be us.
            victim = std::make_unique<QProcess>();
            victim->start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(victim->waitForStarted());
            r.Pid = victim->processId();
        } else if (kind == QLatin1String("restarted")) {
            victim = StartChild();
            QVERIFY(victim);
            InstanceRecord::Read(&r);
            r.StartTime = QString::number(r.StartTime.toLongLong() - 100);
        } else if (kind == QLatin1String("gone")) {
            QProcess done;
            done.start(QStringLiteral("true"));
            QVERIFY(done.waitForFinished());
            r.Pid = done.processId() > 0 ? done.processId() : 999999;
        }
        Write(r);
        QVERIFY(!InstanceRecord::EndRecordedInstance(500));
        if (victim) {
            QVERIFY(!victim->waitForFinished(300));
            QCOMPARE(victim->state(), QProcess::Running);
            victim->kill();
            victim->waitForFinished();
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], ChildArgument) == 0) {
        InstanceRecord::Register();
        QThread::sleep(30);
        return 0;
    }
    TestInstanceRecord test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_instancerecord.moc"

// Runs on a real TApplication (offscreen); nothing modal is opened: the dialog service only
// records. Each test class gets its own application, since terminating one cannot be undone.

#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TApplication.h"
#include "platform/Waits.h"
#include "platform/WorkerHandBack.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// Registered with Qt so that the number cannot clash with another custom event type in the
// process.
const QEvent::Type ThrowEvent = QEvent::Type(QEvent::registerEventType());

// Throws one exception for each kind the handler has to tell apart. Any other name throws a plain
// int, which no handler for an exception class can catch.
void ThrowKind(const QString &kind)
{
    if (kind == QLatin1String("Exception"))
        throw Exception(QStringLiteral("Falha no disparo: conexão perdida"));
    if (kind == QLatin1String("std::exception"))
        throw std::runtime_error("arquivo não encontrado");
    if (kind == QLatin1String("EAbort"))
        throw EAbort();
    throw 42;
}

// Gives an exception a way out of event delivery: the event is handled on the thread the object
// lives in, so the same class serves the UI thread and a worker.
class TThrowingObject : public QObject
{
public:
    std::function<void()> OnEvent;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == ThrowEvent && OnEvent)
            OnEvent();
    }
};

// The same for input: the exception leaves from inside a widget's key handler.
class TThrowingWidget : public QWidget
{
public:
    std::function<void()> OnKey;

protected:
    void keyPressEvent(QKeyEvent *) override { OnKey(); }
};

// Returns the texts of the error dialogs in the order shown. A wrong caption is added as an extra
// entry, so comparing the list with the expected texts checks the caption as well.
QStringList ErrorsShown()
{
    QStringList texts;
    for (const TShownDialog &dialog : Dialogs::Shown()) {
        if (dialog.Kind == QLatin1String("error")) {
            texts << dialog.Text;
            if (dialog.Caption != QLatin1String("Talvecast"))
                texts << QStringLiteral("wrong caption: ") + dialog.Caption;
        }
    }
    return texts;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The record is shared by the whole process, so each row starts with it empty and with no
        // dialog waiting for a user.
        Dialogs::SetNonInteractive(true);
        Dialogs::ClearShown();
    }

    void applicationObject()
    {
        QVERIFY(Application());
        QCOMPARE(Application(), qobject_cast<TApplication *>(qApp));
        QVERIFY(!Application()->Terminated());
        QVERIFY(!ApplicationTerminating());
    }

    // Covers four ways for a handler to be called, and four kinds of exception. The EAbort rows
    // expect an empty list: that exception ends the handler without telling the user.
    void exceptionInHandlerIsShownAndLoopGoesOn_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("shown");
        const QStringList failure{"Falha no disparo: conexão perdida"};
        QTest::newRow("Exception in a timer slot") << "timer"
                                                   << "Exception" << failure;
        QTest::newRow("std::exception in a posted event")
            << "posted"
            << "std::exception" << QStringList{"arquivo não encontrado"};
        QTest::newRow("unknown exception in a queued call") << "queued"
                                                            << "int" << QStringList{"Erro desconhecido"};
        QTest::newRow("Exception in a key press") << "key"
                                                  << "Exception" << failure;
        QTest::newRow("EAbort in a timer slot is silent") << "timer"
                                                          << "EAbort" << QStringList();
        QTest::newRow("EAbort in a key press is silent") << "key"
                                                         << "EAbort" << QStringList();
    }
    void exceptionInHandlerIsShownAndLoopGoesOn()
    {
        QFETCH(QString, source);
        QFETCH(QString, kind);
        QFETCH(QStringList, shown);
        int thrown = 0;
        // Counts before throwing, so the silent EAbort rows still prove that the handler ran.
        const auto thrower = [&] {
            ++thrown;
            ThrowKind(kind);
        };
        TThrowingObject object;
        object.OnEvent = thrower;
        TThrowingWidget widget;
        widget.OnKey = thrower;

        if (source == QLatin1String("timer"))
            QTimer::singleShot(0, &object, thrower);
        else if (source == QLatin1String("posted"))
            QCoreApplication::postEvent(&object, new QEvent(ThrowEvent));
        else if (source == QLatin1String("queued"))
            QMetaObject::invokeMethod(&object, thrower, Qt::QueuedConnection);
        else
            QTest::keyClick(&widget, Qt::Key_A);
        // Later events still run, in the same loop.
        bool after = false;
        // Due well after the thrower and well before the 60 ms wait ends, so it can only be missed
        // if the loop stopped at the exception.
        QTimer::singleShot(20, &object, [&] { after = true; });
        WaitProcessingEvents(60);

        QCOMPARE(thrown, 1);
        QVERIFY(after);
        QCOMPARE(ErrorsShown(), shown);
    }

    void exceptionOnAnotherThreadIsShownOnTheUiThread()
    {
        QThread thread;
        TThrowingObject object;
        int handled = 0;
        // The first event throws and the second only counts, so a count of 2 shows that the
        // worker's loop survived the exception.
        object.OnEvent = [&] {
            if (++handled == 1)
                ThrowKind(QStringLiteral("Exception"));
        };
        // Moved before the events are posted, so both are delivered on the worker thread.
        object.moveToThread(&thread);
        thread.start();
        QCoreApplication::postEvent(&object, new QEvent(ThrowEvent));
        QCoreApplication::postEvent(&object, new QEvent(ThrowEvent));
        // Trying repeatedly keeps this thread's events running, which the report needs to get here
        // from the worker.
        QTRY_COMPARE(ErrorsShown(), QStringList{"Falha no disparo: conexão perdida"});
        QTRY_COMPARE(handled, 2); // the thread's loop went on as well
        // The thread must have ended before the locals go: destroying a QThread that still runs
        // aborts the program.
        thread.quit();
        thread.wait();
    }

    // The exception comes 10 ms into a wait of 80 ms. The true result and the elapsed time show
    // that the wait was not cut short by it.
    void exceptionInsideANestedWaitIsShownAndTheWaitGoesOn()
    {
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(10, [] { ThrowKind(QStringLiteral("Exception")); });
        QVERIFY(WaitProcessingEvents(80));
        QVERIFY(clock.elapsed() >= 80);
        QCOMPARE(ErrorsShown().size(), 1);
    }
};

// Terminating is for good, so this runs on an application of its own.
class TestTerminate : public QObject
{
    Q_OBJECT

    void endLoopWhileWaiting(const std::function<void()> &end)
    {
        // The starting values are the opposite of what is expected after the wait, so the checks
        // also fail if the waiting code never ran.
        bool waitResult = true;
        qint64 waited = -1;
        bool handBackRan = false;
        // Runs inside exec(), so the wait is nested in the main loop and the end has to get
        // through both.
        QTimer::singleShot(0, [&] {
            // A hand-back still asleep when the application ends must never run.
            WorkerHandBack::Start(200, [&] { handBackRan = true; });
            QElapsedTimer clock;
            clock.start();
            waitResult = WaitProcessingEvents(20000);
            waited = clock.elapsed();
        });
        // Comes while the wait is running and while the hand-back still sleeps: 50 ms against
        // 20000 and 200.
        QTimer::singleShot(50, end);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!waitResult);
        QVERIFY2(waited >= 0 && waited < 20000, "the wait must end with the application");
        QVERIFY(Application()->Terminated());
        QVERIFY(ApplicationTerminating());
        // A wait begun after the end must be refused too, not run for its full time.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!WaitProcessingEvents(20000));
        QVERIFY(clock.elapsed() < 20000);
        // Sleeps past the 200 ms of the hand-back, then delivers anything it may have queued. The
        // flag it would set is a local, so this must happen before the function returns.
        QThread::msleep(300);
        QCoreApplication::processEvents();
        QVERIFY(!handBackRan);
        QCOMPARE(WorkerHandBack::Running(), 0);
    }

private slots:
    void terminateEndsWaitsAndLoop()
    {
        endLoopWhileWaiting([] { Application()->Terminate(); });
    }
};

// Ends the application through Qt's own quit() instead of Terminate(), which must leave the same
// state behind.
class TestQuit : public QObject
{
    Q_OBJECT
private slots:
    void quitCountsAsTerminating()
    {
        QElapsedTimer clock;
        qint64 waited = -1;
        // Read straight after the nested wait, inside the loop, and not after exec() has returned:
        // that is the moment at which waiting code decides whether to go on.
        bool terminatedAfterWait = false;
        QTimer::singleShot(0, [&] {
            clock.start();
            WaitProcessingEvents(20000);
            waited = clock.elapsed();
            terminatedAfterWait = Application()->Terminated();
        });
        QTimer::singleShot(50, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        QVERIFY(waited >= 0 && waited < 20000);
        // Code that runs on after the wait must see that the program is ending.
        QVERIFY(terminatedAfterWait);
    }
};

int main(int argc, char *argv[])
{
    int status = 0;
    // Builds and destroys one application for each test class, so the terminated state of one
    // cannot reach the next. The results are joined with OR, so a failure in an earlier class is
    // kept.
    const auto run = [&](QObject &test) {
        TApplication app(argc, argv);
        TApplication::setApplicationName(QStringLiteral("Talvecast"));
        status |= QTest::qExec(&test, argc, argv);
    };
    TestApplication application;
    run(application);
    TestTerminate terminate;
    run(terminate);
    TestQuit quit;
    run(quit);
    return status;
}

#include "tst_application.moc"

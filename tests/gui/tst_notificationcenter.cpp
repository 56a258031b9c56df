// Desktop notifications over a real session bus of the test's own: what a notification service
// receives, and that the program goes on with one log line for the operator when nothing can show it.

#include "platform/TNotificationCenter.h"
#include "tests/support/NotificationListener.h"

#include <QProcess>
#include <QtTest>

using Desktop::TNotification;
using Desktop::TNotificationCenter;

// Each test puts a listener in the place of the desktop's notification service, or leaves it out,
// and presents through a fresh center. What the listener receives shows the outgoing side; the log
// lines and the pending count show what the center makes of the answer.
class TstNotificationCenter : public QObject
{
    Q_OBJECT

private slots:
    void fieldsArrive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QVariantMap>("hints");
        // Sound is stated only in the negative: a silent notification carries this hint, and one
        // with sound carries no hint at all, as the last row expects.
        const QVariantMap quiet{{QStringLiteral("suppress-sound"), true}};
        QTest::newRow("dispatch, no sound") << "QUORVANT WHATSAP DISPARO WHATSAP"
                                            << "<< DISPARO WHATSAP DISPARO WHATSAP >>"
                                            << "Campanha 12 finalizada" << false << quiet;
        // The body must arrive exactly as given: line break, quotes, markup characters and a
        // character outside the 16-bit range.
        QTest::newRow("accents, quotes, lines")
            << "QUORVANT WHATSAP EXCLUSAO DISPARO WHATSAP"
            << "<< DISPARO WHATSAP EXCLUSAO DISPARO WHATSAP >>"
            << "Exclusão concluída: 3 conversas\n\"ok\" & <b>não</b> 😀" << false << quiet;
        QTest::newRow("empty body") << "N"
                                    << "T"
                                    << "" << false << quiet;
        QTest::newRow("with sound: no hint") << "N"
                                             << "T"
                                             << "B" << true << QVariantMap();
    }

    void fieldsArrive()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, sound);
        QFETCH(QVariantMap, hints);
        // Listening before anything is presented, so the service name already has an owner when
        // the call goes out.
        TNotificationListener listener;
        QVERIFY2(listener.Registered(), qPrintable(listener.Error()));
        TNotificationCenter center;
        QStringList log;
        center.OnLog = [&log](const QString &line) { log << line; };

        center.PresentNotification(TNotification{name, title, body, sound});
        // The call travels over the bus and is handled in the event loop, so its arrival has to be
        // waited for.
        QTRY_COMPARE(listener.Received.size(), 1);
        const TReceivedNotification &n = listener.Received[0];
        QCOMPARE(n.AppName, name);
        QCOMPARE(n.Summary, title);
        QCOMPARE(n.Body, body);
        QCOMPARE(n.Hints, hints);
        // In the notification protocol 0 means that nothing earlier is replaced, and a timeout of
        // -1 below leaves the duration to the service.
        QCOMPARE(n.ReplacesId, 0u);
        QCOMPARE(n.AppIcon, QString());
        QCOMPARE(n.Actions, QStringList());
        QCOMPARE(n.ExpireTimeout, -1);
        // The count drops only once the answer is back, so the log is checked after that; before
        // it, an empty log would prove nothing.
        QTRY_COMPARE(center.Pending(), 0);
        QCOMPARE(log, QStringList());
    }

    // Several in a row all arrive, in order.
    void severalInOrder()
    {
        TNotificationListener listener;
        QVERIFY2(listener.Registered(), qPrintable(listener.Error()));
        TNotificationCenter center;
        for (int i = 0; i < 5; ++i)
            center.PresentNotification(TNotification{"N", QString::number(i), "B"});
        // Waits for all five first, so that the loop below can compare by index: the summaries are
        // the numbers 0 to 4 in the order sent.
        QTRY_COMPARE(listener.Received.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(listener.Received[i].Summary, QString::number(i));
    }

    // The bus is there but nothing answers for notifications, or the service refuses: the call has
    // returned before any answer, and the failure comes as one log line in the operator's words
    // with the notification's own text; the bus's error goes only to the warning.
    void serviceFails_data()
    {
        // Without a listener the bus itself answers that the service is unknown; with one, the
        // listener answers with the error named in the row.
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no service")
            << false << "org.freedesktop.DBus.Error.ServiceUnknown"
            << "Disparos efetuados com sucesso!"
            << "Notificação não exibida (a área de trabalho não tem um serviço de notificações em "
               "execução): << DISPARO WHATSAP >> – Disparos efetuados com sucesso!";
        QTest::newRow("error reply") << true << "org.freedesktop.DBus.Error.Failed"
                                     << "Apagando disparos ....."
                                     << "Notificação não exibida (o serviço de notificações da área de "
                                        "trabalho recusou a notificação): << DISPARO WHATSAP >> – "
                                        "Apagando disparos .....";
        // The error a missing reply would give is sent as an ordinary answer, so the row needs no
        // real timeout. Its empty body also shows that the line then ends with the title, without
        // a dash.
        QTest::newRow("no answer in time")
            << true << "org.freedesktop.DBus.Error.NoReply"
            << ""
            << "Notificação não exibida (o serviço de notificações da área de trabalho não "
               "respondeu): << DISPARO WHATSAP >>";
    }

    void serviceFails()
    {
        QFETCH(bool, listening);
        QFETCH(QString, error);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // Stays null in the row without a service, so nothing owns the notification name on the
        // bus.
        std::unique_ptr<TNotificationListener> listener;
        if (listening) {
            listener = std::make_unique<TNotificationListener>();
            QVERIFY2(listener->Registered(), qPrintable(listener->Error()));
            // Set before the call, so that the first notification already gets this error.
            listener->ReplyError = error;
        }
        TNotificationCenter center;
        QStringList log;
        center.OnLog = [&log](const QString &line) { log << line; };
        // Must be announced before the call, and the test fails if the warning never comes. The
        // text is escaped because it holds parentheses and dots; the warning must have the
        // operator's line first and the bus's error name after it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(expected) + ".*" +
                                                              QRegularExpression::escape(error)));

        center.PresentNotification(TNotification{"N", "<< DISPARO WHATSAP >>", body});
        // No events have run since the call, so one answer is pending and nothing is logged: the
        // call did not wait for the service.
        QCOMPARE(center.Pending(), 1);
        QCOMPARE(log, QStringList());
        QTRY_COMPARE(log.size(), 1);
        // The whole line is compared, so the bus's error name cannot have slipped into what the
        // operator reads.
        QCOMPARE(log[0], expected);
        QCOMPARE(center.Pending(), 0);
    }

    // The center goes away with answers still on their way: nothing is called on it afterwards.
    void releasedWhilePending()
    {
        TNotificationListener listener;
        QVERIFY2(listener.Registered(), qPrintable(listener.Error()));
        listener.ReplyError = QStringLiteral("org.freedesktop.DBus.Error.Failed");
        // Declared outside the block, so the callback would still have a valid flag to set if it
        // were called after the center is gone.
        bool logged = false;
        {
            TNotificationCenter center;
            center.OnLog = [&logged](const QString &) { logged = true; };
            center.PresentNotification(TNotification{"N", "T", "B"});
            // Confirms that the answer is still open when the block ends; otherwise the test would
            // not cover the release.
            QCOMPARE(center.Pending(), 1);
        }
        // The listener handles the call only now, after the center has been destroyed, and answers
        // it with the error.
        QTRY_COMPARE(listener.Received.size(), 1);
        // Let the error answer come back to where the center was.
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        // Delivers whatever the blocking round trip above has brought in, so a late callback would
        // run before the flag is checked.
        QCoreApplication::processEvents();
        QVERIFY(!logged);
    }

    // No session bus at all: run in a copy of this test whose bus address leads nowhere.
    void noBusAtAll()
    {
        // The same test plays two parts: with the variable set this is the copy, which does the
        // real check; otherwise it starts that copy and judges its output.
        if (qEnvironmentVariableIsSet(NoPrivateBusVariable)) {
            TNotificationCenter center;
            QStringList log;
            center.OnLog = [&log](const QString &line) { log << line; };
            // Announced before the call, because the warning is given while the call runs.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("barramento D-Bus")));
            center.PresentNotification(TNotification{"N", "Título", "Campanha 12 finalizada"});
            // Told before the call returned: there is nothing to wait for.
            QCOMPARE(log, QStringList{QStringLiteral("Notificação não exibida (não há barramento D-Bus da "
                                                     "sessão da área de trabalho): Título – Campanha 12 "
                                                     "finalizada")});
            // The call never went out, so no answer may be counted as open.
            QCOMPARE(center.Pending(), 0);
            return;
        }
        // A separate process is needed because Qt keeps one shared session bus connection for each
        // process; the bad address has to be in place before it is first used.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(NoPrivateBusVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/talvecast-no-bus"));
        env.remove(QStringLiteral("DISPLAY")); // no X11 autolaunch of a bus either
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The argument makes the copy run only this test function, so it does not repeat the
        // others without a bus.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noBusAtAll")});
        // The copy ends by itself after one test; the limit keeps a hanging one from blocking the
        // run.
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        // Exit code 0 alone is not enough, since a skipped test gives it too; the line shows that
        // the check ran and passed in the copy.
        QVERIFY2(output.contains(QStringLiteral("PASS   : TstNotificationCenter::noBusAtAll")),
                 qPrintable(output));
    }
};

TALVECAST_TEST_MAIN_ON_PRIVATE_BUS(QCoreApplication, TstNotificationCenter)

#include "tst_notificationcenter.moc"

// The engine without a browser: settings rules, the status machine, notification dispatch and the
// checks and hand-over of the outgoing commands, driven through a recording page host.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "platform/WorkerHandBack.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.QrCode.h"
#include "tests/support/ScriptFixture.h"
#include "tests/support/TestConsoleHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Runs an engine against a page host that only records calls, so both directions can be compared
// as lists. Notify() plays the page host towards the engine, whose handlers write to FEvents and
// FErrors; what the engine asks of the page ends in the host's Calls. There is one page host per
// process, reached through ZUduvuzConsole(), so every test has to leave none behind. Outgoing
// commands pass through workers and arrive later, which is why tests wait before they compare
// Calls. The metatype declarations let the enums serve as columns of test tables.
Q_DECLARE_METATYPE(TTypeHeader)
Q_DECLARE_METATYPE(TStatusType)
Q_DECLARE_METATYPE(TFormQrCodeType)

class TstEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir FAppDir;
    // Held by pointer so that a test can end the engine in the middle and watch what its
    // destructor does.
    std::unique_ptr<ZUduvuz> FEngine;
    QPointer<TTestConsoleHost> FHost;
    QStringList FEvents;
    // Each entry is the error text, a # and the detail passed with it, so one string comparison
    // covers both.
    QStringList FErrors;

    // Every event of the engine writes one entry, so a test can compare order and arguments.
    void Wire(ZUduvuz &e, QStringList &log)
    {
        // The status is read while the handler runs, not taken from an argument. The log therefore
        // shows what an application would see at that moment, including changes made by nested
        // notices.
        e.OnGetStatus = [&log, &e](QObject *) { log << QStringLiteral("status:%1").arg(int(e.Status())); };
        e.OnConnected = [&log](QObject *) { log << QStringLiteral("connected"); };
        e.OnDisconnected = [&log](QObject *) { log << QStringLiteral("disconnected"); };
        e.OnDisconnectedBrute = [&log](QObject *) { log << QStringLiteral("brute"); };
        e.OnAfterInitialize = [&log](QObject *) { log << QStringLiteral("afterInitialize"); };
        // A null record and a record without a code are both logged as empty; the engine uses such
        // a call to clear a QR code on display.
        e.OnGetQrCode = [&log](QObject *, const TResultQRCodeClass *q) {
            log << QStringLiteral("qrcode:%1").arg(q && !q->AQrCode().isEmpty() ? "payload" : "empty");
        };
        e.OnGetMyNumber = [&log, &e](QObject *) { log << QStringLiteral("myNumber:") + e.MyNumber(); };
        e.OnGetIsDelivered = [&log, &e](QObject *) { log << QStringLiteral("delivered:") + e.IsDelivered(); };
        e.OnGetBatteryLevel = [&log](QObject *) { log << QStringLiteral("battery"); };
        // Errors go to FErrors whichever engine was wired, unlike the other events, which go to
        // the log that was passed in.
        e.OnErroAndWarning = [this](QObject *, const QString &err, const QString &info) {
            FErrors << err + QLatin1Char('#') + info;
        };
    }

    TTestConsoleHost *StartHost(ZUduvuz &e)
    {
        // Starting the QR code display is what creates the page host. The cast holds because the
        // installed factory builds TTestConsoleHost objects. The result is null when the start was
        // refused, and the caller does not own it: cleanup() deletes what is left.
        e.FormQrCodeStart(false);
        auto *host = static_cast<TTestConsoleHost *>(ZUduvuzConsole());
        return host;
    }

    void Notify(TTypeHeader t, const QString &v = QString(), const TJsonRecord *r = nullptr)
    {
        // Goes straight to the engine's entry point and not through the host's Notify function, so
        // it also works when no page host exists.
        FEngine->Int_OnNotificationCenter(t, v, r);
    }

private slots:
    void initTestCase() { QVERIFY(StartEngineWithTestHost(FAppDir)); }

    void init()
    {
        FEvents.clear();
        FErrors.clear();
        Dialogs::ClearShown();
        // A new engine for every test, since the status, the settings and the send counters live
        // in it. Tests can therefore count on a start in Server_Disconnected and on tokens that
        // begin at 1.
        FEngine = std::make_unique<ZUduvuz>();
        Wire(*FEngine, FEvents);
    }

    void cleanup()
    {
        // The order matters. Workers end first so that none hands a command to an object being
        // freed. The engine goes before the host because its destructor still calls the host it
        // owns, as destroyLeavesSharedHostConnected shows.
        WorkerHandBack::ShutDown();
        FEngine.reset();
        if (TZUduvuzConsole *host = ZUduvuzConsole())
            delete host->ConsoleObject();
        // Deleting the host also clears the process-wide pointer. If it stayed set, the next test
        // would pick up a dead host and not build its own.
        QVERIFY(!ZUduvuzConsole());
    }

    void newEngine()
    {
        ZUduvuz &e = *FEngine;
        QCOMPARE(e.Status(), Server_Disconnected);
        QVERIFY(!e.Authenticated());
        // -1 means that no battery level has been reported yet.
        QCOMPARE(e.BatteryLevel(), -1);
        QCOMPARE(e.Version(), QStringLiteral("4.0.2.0"));
        QCOMPARE(e.FormQrCodeType(), Ft_Http);
        QCOMPARE(e.LanguageInject(), TL_Portugues_BR);
        QCOMPARE(e.Config()->AutoDelay(), 1000);
        QCOMPARE(e.Config()->Zoom(), qint16(-1));
        QCOMPARE(e.Config()->LowBatteryIs(), qint16(30));
        QCOMPARE(e.Config()->SecondsMonitor(), 3);
        QVERIFY(e.Config()->ReceiveAttachmentAuto());
        QVERIFY(!e.DestroyTimer()->isActive());
        // The timer has its interval from the start but runs only after a close, so a new engine
        // must not have it active.
        QCOMPARE(e.DestroyTimer()->interval(), 4000);

        // The attachment folder lies next to the program and both keys are in the runtime INI.
        const QString folder = QDir(FAppDir.path()).filePath(QStringLiteral("ZUduvuzAnexos"));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QDir::fromNativeSeparators(e.Config()->ReceiveAttachmentPath()), folder + QLatin1Char('/'));
        // The INI keeps only the parent folder, while the setting itself returns the full path
        // with ZUduvuzAnexos and a slash at the end. True is stored as -1 and false as 0.
        TIniFile ini(GlobalCEFApp->IniFIle()->FileName());
        QCOMPARE(ini.ReadString("Path Defines", "Auto Receiver attached", ""), QStringLiteral("-1"));
        QCOMPARE(QDir::cleanPath(ini.ReadString("Path Defines", "Auto Receiver attached Path", "")),
                 QDir::cleanPath(FAppDir.path()));
    }

    void missingRuntimeConfiguration()
    {
        TCEFConfig *saved = GlobalCEFApp;
        // The runtime configuration is a global pointer. Taking it away makes the constructor of
        // the local engine throw.
        GlobalCEFApp = nullptr;
        QString message;
        try {
            ZUduvuz e;
        } catch (const Exception &ex) {
            message = ex.Message();
        }
        // Put back before the comparison: a failed QCOMPARE leaves the function at once, and the
        // tests after it would then run without a configuration.
        GlobalCEFApp = saved;
        QCOMPARE(message, QStringLiteral("\r\n") + MessageText(Text_Inject_GlobalCEFAppMissing));
    }

    void zoom_data()
    {
        QTest::addColumn<QList<int>>("assigned");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("hostCalls");
        // Zoom is stored as a value from -5 to 0. A positive 3 becomes -3, and anything lower than
        // -5 ends as -5.
        QTest::newRow("positive is negated") << QList<int>{3} << -3 << QStringList{"SetZoom(-3)"};
        QTest::newRow("below -5 is cut") << QList<int>{-9} << -5 << QStringList{"SetZoom(-5)"};
        QTest::newRow("same value again: nothing") << QList<int>{-3, -3} << -3 << QStringList{"SetZoom(-3)"};
        // A new engine starts at -1, so assigning -1 changes nothing and the page host is not
        // called.
        QTest::newRow("current value: nothing") << QList<int>{-1} << -1 << QStringList{};
        QTest::newRow("zero") << QList<int>{0} << 0 << QStringList{"SetZoom(0)"};
    }

    void zoom()
    {
        QFETCH(QList<int>, assigned);
        QFETCH(int, stored);
        QFETCH(QStringList, hostCalls);
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(host);
        // Drops the calls made by the start, so the list holds only what the assignments cause.
        host->Calls.clear();
        for (int v : assigned)
            FEngine->Config()->SetZoom(qint16(v));
        QCOMPARE(int(FEngine->Config()->Zoom()), stored);
        QCOMPARE(host->Calls, hostCalls);
    }

    void zoomWithoutHost()
    {
        // Without a page host the value is converted and stored all the same; there is just nobody
        // to tell.
        FEngine->Config()->SetZoom(2);
        QCOMPARE(FEngine->Config()->Zoom(), qint16(-2));
    }

    void numericSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("raises");
        // The three settings treat a bad value differently. The battery limit accepts 5 to 90,
        // both included, and raises outside that range, keeping its old 30. The two times raise
        // nothing and end at 3 when given less.
        QTest::newRow("LowBatteryIs 4") << "LowBatteryIs" << 4 << 30 << true;
        QTest::newRow("LowBatteryIs 91") << "LowBatteryIs" << 91 << 30 << true;
        QTest::newRow("LowBatteryIs 5") << "LowBatteryIs" << 5 << 5 << false;
        QTest::newRow("LowBatteryIs 90") << "LowBatteryIs" << 90 << 90 << false;
        QTest::newRow("ControlSendTimeSec 1") << "ControlSendTimeSec" << 1 << 3 << false;
        QTest::newRow("ControlSendTimeSec 3") << "ControlSendTimeSec" << 3 << 3 << false;
        QTest::newRow("ControlSendTimeSec 20") << "ControlSendTimeSec" << 20 << 20 << false;
        QTest::newRow("SecondsMonitor 0") << "SecondsMonitor" << 0 << 3 << false;
        QTest::newRow("SecondsMonitor -4") << "SecondsMonitor" << -4 << 3 << false;
        QTest::newRow("SecondsMonitor 10") << "SecondsMonitor" << 10 << 10 << false;
    }

    void numericSettings()
    {
        QFETCH(QString, setting);
        QFETCH(int, value);
        QFETCH(int, stored);
        QFETCH(bool, raises);
        ZUduvuzConfig &c = *FEngine->Config();
        QString message;
        try {
            if (setting == "LowBatteryIs")
                c.SetLowBatteryIs(qint16(value));
            else if (setting == "ControlSendTimeSec")
                c.SetControlSendTimeSec(qint16(value));
            else
                c.SetSecondsMonitor(value);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, raises ? QStringLiteral("O valor deve estar entre 5 e 90") : QString());
        // Read after the exception was caught, which shows that a refused value leaves the old one
        // in place.
        const int now = setting == "LowBatteryIs"         ? c.LowBatteryIs()
                        : setting == "ControlSendTimeSec" ? c.ControlSendTimeSec()
                                                          : c.SecondsMonitor();
        QCOMPARE(now, stored);
    }

    void attachmentPath()
    {
        QTemporaryDir parent;
        // Neither folder of this path exists yet, and the names hold a space and a non-ASCII
        // letter. Setting the path has to create the whole chain, with the attachment folder at
        // its end.
        const QString target = parent.filePath(QStringLiteral("a b/ç"));
        FEngine->Config()->SetReceiveAttachmentPath(target);
        QVERIFY(QFileInfo(target + QStringLiteral("/ZUduvuzAnexos")).isDir());
        QCOMPARE(QDir::fromNativeSeparators(FEngine->Config()->ReceiveAttachmentPath()),
                 target + QStringLiteral("/ZUduvuzAnexos/"));
        // A fresh TIniFile reads the values back, so the setting must have reached the file by the
        // time the setter returns.
        TIniFile ini(GlobalCEFApp->IniFIle()->FileName());
        QCOMPARE(ini.ReadString("Path Defines", "Auto Receiver attached Path", ""), target);

        // A parent that is a file cannot hold the folder: the error names the folder, nothing changes.
        QFile blocker(parent.filePath(QStringLiteral("file")));
        // An ordinary file now has the name that the next call uses as a folder, so no folder can
        // be created below it.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString before = FEngine->Config()->ReceiveAttachmentPath();
        QString message;
        try {
            FEngine->Config()->SetReceiveAttachmentPath(blocker.fileName());
        } catch (const Exception &e) {
            message = e.Message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("Erro ao criar diretório em ")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("ZUduvuzAnexos")));
        QCOMPARE(FEngine->Config()->ReceiveAttachmentPath(), before);

        FEngine->Config()->SetReceiveAttachmentAuto(false);
        QCOMPARE(TIniFile(GlobalCEFApp->IniFIle()->FileName())
                     .ReadString("Path Defines", "Auto Receiver attached", ""),
                 QStringLiteral("0"));
    }

    void statusTexts_data()
    {
        QTest::addColumn<TStatusType>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << Inject_Initialized << "Conectado com sucesso ao Servidor de serviço";
        QTest::newRow("1") << Inject_Initializing << "Inicializando Servidor de serviço";
        QTest::newRow("2") << Inject_Destroying << "Destruindo e fechando Zuduvuz";
        QTest::newRow("3") << Inject_Destroy << "ZUduvuz finalizado";
        QTest::newRow("4") << Server_Disconnected << "Não Conectado ao Servidor de serviço e ZUduvuz";
        // The blank at the end belongs to the text and is compared too.
        QTest::newRow("5") << Server_Disconnecting << "Desconectado do Servidor de serviço e ZUduvuz ";
        QTest::newRow("6") << Server_Connected << "Servidor de serviço Conectado";
        QTest::newRow("7") << Server_ConnectedDown << "Sessão finalizada via Celular";
        QTest::newRow("8") << Server_Connecting << "Aguarde, Conectando ao Servidor de serviço";
        QTest::newRow("9") << Server_ConnectingNoPhone << "Erro ao conectar, Telefone desligado";
        QTest::newRow("10") << Server_ConnectingReaderCode << "Aguardando leitura QR Code";
        QTest::newRow("11") << Server_TimeOut << "Erro ao conectar (TimeOut)";
    }

    void statusTexts()
    {
        QFETCH(TStatusType, status);
        QFETCH(QString, text);
        QCOMPARE(StatusToStr(status), text);
    }

    void statusMachine_data()
    {
        QTest::addColumn<QList<TTypeHeader>>("kinds");
        QTest::addColumn<TStatusType>("status");
        QTest::addColumn<QStringList>("events");
        const QString st = QStringLiteral("status:%1");
        // The special event comes before the status event of the same step: connected first, then
        // the status. Connecting has no event of its own and raises only the status.
        QTest::newRow("normal path") << QList<TTypeHeader>{Th_Connecting, Th_Connected, Th_Initialized}
                                     << Inject_Initialized
                                     << QStringList{st.arg(Server_Connecting), "connected",
                                                    st.arg(Server_Connected), "afterInitialize",
                                                    st.arg(Inject_Initialized)};
        // The second notice finds the status already set and raises nothing, so an application
        // hears of a connection once.
        QTest::newRow("connected twice") << QList<TTypeHeader>{Th_Connected, Th_Connected} << Server_Connected
                                         << QStringList{"connected", st.arg(Server_Connected)};
        // A disconnect that arrives in the initialized state does not change the status. The
        // status event is raised again with the old value and the QR code is cleared, but
        // OnDisconnected stays silent.
        QTest::newRow("disconnected while initialized")
            << QList<TTypeHeader>{Th_Initialized, Th_Disconnected} << Inject_Initialized
            << QStringList{"afterInitialize", st.arg(Inject_Initialized), st.arg(Inject_Initialized),
                           "qrcode:empty"};
        // From Server_Connected the same notice does take effect: OnDisconnected comes first, then
        // the new status, then the cleared QR code.
        QTest::newRow("disconnected while connected")
            << QList<TTypeHeader>{Th_Connected, Th_Disconnected} << Server_Disconnected
            << QStringList{"connected", st.arg(Server_Connected), "disconnected", st.arg(Server_Disconnected),
                           "qrcode:empty"};
        // Both kinds lead to the same status, so the second one adds no event.
        QTest::newRow("desktop QR") << QList<TTypeHeader>{Th_ConnectingFt_Desktop, Th_ConnectingFt_HTTP}
                                    << Server_ConnectingReaderCode
                                    << QStringList{st.arg(Server_ConnectingReaderCode)};
        QTest::newRow("QR form reply") << QList<TTypeHeader>{Th_GetQrCodeForm} << Server_ConnectingReaderCode
                                       << QStringList{st.arg(Server_ConnectingReaderCode)};
        QTest::newRow("close path") << QList<TTypeHeader>{Th_Disconnecting, Th_Destroying, Th_Destroy}
                                    << Inject_Destroy
                                    << QStringList{st.arg(Server_Disconnecting), st.arg(Inject_Destroying),
                                                   st.arg(Inject_Destroy)};
        QTest::newRow("no phone, then abort")
            << QList<TTypeHeader>{Th_ConnectingNoPhone, Th_Abort} << Server_Disconnected
            << QStringList{st.arg(Server_ConnectingNoPhone), st.arg(Server_Disconnected)};
        // These kinds carry no status. With no handler set for them here, they must leave both the
        // status and the log untouched.
        QTest::newRow("kinds without effect")
            << QList<TTypeHeader>{Th_None,       Th_GetAllContacts, Th_GetQrCodeWEB,   Th_OnChangeConnect,
                                  Th_GetReserv2, Th_GetReserv7,     Th_NewSyncContact, Th_GetGroupInviteLink,
                                  Th_AlterConfig}
            << Server_Disconnected << QStringList{};
    }

    void statusMachine()
    {
        QFETCH(QList<TTypeHeader>, kinds);
        QFETCH(TStatusType, status);
        QFETCH(QStringList, events);
        for (TTypeHeader k : kinds)
            Notify(k);
        QCOMPARE(FEvents, events);
        QCOMPARE(FEngine->Status(), status);
        // Only Inject_Initialized counts as authenticated; Server_Connected, one step earlier,
        // does not.
        QCOMPARE(FEngine->Authenticated(), status == Inject_Initialized);
    }

    void disconnectedWhileConnectedStopsHost()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        Notify(Th_Connected);
        Notify(Th_Disconnected);
        // With a page host present, the disconnect also reaches the browser side: the QR code
        // timer stops and the connection is closed. The status table cannot show this, as it runs
        // without a host.
        QVERIFY(host->Calls.contains("StopQrCodeTimer()"));
        QVERIFY(host->Calls.contains("DisConnect()"));
    }

    void auth()
    {
        Notify(Th_Connected);
        // A connected server is not enough for Auth. With false it answers by its return value,
        // with true it raises an exception when not initialized.
        QVERIFY(!FEngine->Auth(false));
        QString message;
        try {
            FEngine->Auth(true);
        } catch (const Exception &e) {
            message = e.Message();
        }
        // The text is the one for Server_Disconnected although the status is Server_Connected
        // here: the message says that the session is not usable, not which state it is in.
        QCOMPARE(message, QStringLiteral("Não Conectado ao Servidor de serviço e ZUduvuz"));
        Notify(Th_Initialized);
        QVERIFY(FEngine->Auth(false));
        QVERIFY(FEngine->Auth(true));
        QCOMPARE(FEngine->StatusToStr(), QStringLiteral("Conectado com sucesso ao Servidor de serviço"));
    }

    void battery_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("25 is low") << "25" << true << 25 << QStringList{"low"};
        // The limit belongs to the low range: with the default of 30, a level of 30 is low. A low
        // level raises only OnLowBattery and not OnGetBatteryLevel as well.
        QTest::newRow("30 is low") << "30" << true << 30 << QStringList{"low"};
        QTest::newRow("80") << "80" << true << 80 << QStringList{"battery"};
        // Without a low battery handler no battery event is raised at all, not even
        // OnGetBatteryLevel for the 80 of the next row. The level is still stored and can be read.
        QTest::newRow("no low handler") << "25" << false << 25 << QStringList{};
        QTest::newRow("no low handler, high") << "80" << false << 80 << QStringList{};
        // Text that is no number is stored as -1, which is below the limit and therefore reported
        // as low.
        QTest::newRow("not a number is low") << "abc" << true << -1 << QStringList{"low"};
    }

    void battery()
    {
        QFETCH(QString, value);
        QFETCH(bool, handler);
        QFETCH(int, level);
        QFETCH(QStringList, events);
        if (handler)
            FEngine->SetOnLowBattery([this](QObject *) { FEvents << QStringLiteral("low"); });
        Notify(Th_GetBatteryLevel, value);
        QCOMPARE(FEngine->BatteryLevel(), level);
        QCOMPARE(FEvents, events);
    }

    void lowBatteryFlagFollowsHandler()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(!host->MonitorLowBattry);
        // The page host has its own flag for battery monitoring. Setting a handler switches it on
        // and clearing the handler switches it off, so the flag has to follow each change while a
        // host exists.
        FEngine->SetOnLowBattery([](QObject *) {});
        QVERIFY(host->MonitorLowBattry);
        FEngine->SetOnLowBattery(nullptr);
        QVERIFY(!host->MonitorLowBattry);
    }

    void ownNumberAndDelivery()
    {
        Notify(Th_GetMyNumber, QStringLiteral("5511990000001"));
        Notify(Th_getIsDelivered, QStringLiteral("551190000001"));
        // The number is formatted for display: 55 becomes the country part, 11 the area and
        // 990000001 becomes 9.9000-0001. The first event already shows this text, so the value is
        // stored before the event is raised.
        QCOMPARE(FEngine->MyNumber(), QStringLiteral("+55 (11) 9.9000-0001"));
        QCOMPARE(FEvents.first(), QStringLiteral("myNumber:+55 (11) 9.9000-0001"));
        QVERIFY(FEvents.last().startsWith(QStringLiteral("delivered:+55 (11) ")));
    }

    void recordRequired_data()
    {
        QTest::addColumn<TTypeHeader>("kind");
        // These kinds are worth nothing without their record, so a null record raises an exception
        // where other kinds would pass it on.
        QTest::newRow("all chats") << Th_GetAllChats;
        QTest::newRow("unread") << Th_GetUnreadMessages;
        QTest::newRow("unread from me") << Th_getUnreadMessagesFromMe;
        QTest::newRow("chat messages") << Th_GetChatMessages;
    }

    void recordRequired()
    {
        QFETCH(TTypeHeader, kind);
        int raised = 0;
        // All four handlers share one counter. After the real record it must be exactly 1, which
        // shows that one notice reaches one handler and no other.
        FEngine->OnGetChatList = [&](const TChatList *) { ++raised; };
        FEngine->OnGetUnReadMessages = [&](const TChatList *) { ++raised; };
        FEngine->OnGetUnReadMessagesFromMe = [&](const TChatList *) { ++raised; };
        FEngine->OnGetChatMessages = [&](const TChatList *) { ++raised; };
        QString message;
        try {
            Notify(kind);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Erro Desconhecido in Int_OnNotificationCenter"));
        QCOMPARE(raised, 0);

        TChatList chats(QStringLiteral(R"({"result":[{"id":"5511990000001@c.us","messages":[]}]})"));
        Notify(kind, QString(), &chats);
        QCOMPARE(raised, 1);
    }

    void recordsReachEvents()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(host);
        QStringList got;
        FEngine->OnNewGetNumber = [&](const TReturnCheckNumber *r) {
            got << QStringLiteral("new:") + r->id();
        };
        // This event is unpacked: the handler gets the number and the result as plain values and
        // the engine as sender, while OnNewGetNumber gets the whole record.
        FEngine->OnGetCheckIsValidNumber = [&](QObject *s, const QString &n, bool v) {
            QCOMPARE(s, FEngine.get());
            got << QStringLiteral("valid:%1:%2").arg(n).arg(v);
        };
        FEngine->OnIsConnected = [&](QObject *, bool c) { got << QStringLiteral("connected:%1").arg(c); };
        FEngine->OnGetMe = [&](const TGetMeClass *me) { got << QStringLiteral("me:%1").arg(me != nullptr); };

        TReturnCheckNumber check(QStringLiteral(R"({"result":{"id":"5511990000001@c.us","valid":true}})"));
        Notify(Th_NewCheckIsValidNumber, QString(), &check);
        TResponseCheckIsValidNumber valid(QStringLiteral(R"({"result":true,"number":"5511990000001@c.us"})"));
        Notify(Th_GetCheckIsValidNumber, QString(), &valid);
        TResponseCheckIsConnected connected(QStringLiteral(R"({"result":true})"));
        Notify(Th_GetCheckIsConnected, QString(), &connected);
        Notify(Th_GetMe, QString(), nullptr); // passed on as it is, also when absent
        QCOMPARE(got,
                 (QStringList{"new:" + check.id(), "valid:5511990000001@c.us:1", "connected:1", "me:0"}));

        // Without a page host the host-bound answers are dropped.
        delete host;
        got.clear();
        Notify(Th_GetCheckIsValidNumber, QString(), &valid);
        Notify(Th_GetCheckIsConnected, QString(), &connected);
        QVERIFY(got.isEmpty());
    }

    // A record of another kind's class is an error, never an event with no record.
    void recordOfAnotherKindRaises()
    {
        int raised = 0;
        FEngine->OnGetMe = [&](const TGetMeClass *) { ++raised; };
        FEngine->OnGetChatList = [&](const TChatList *) { ++raised; };
        TChatList chats(QStringLiteral(R"({"result":[]})"));
        QString message;
        try {
            // The kind asks for TGetMeClass but the record is a TChatList. Passing on a failed
            // cast would look like the allowed null record, so the engine has to tell the two
            // cases apart.
            Notify(Th_GetMe, QString(), &chats);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QVERIFY2(message.contains(QLatin1String("Th_GetMe")) && message.contains(QLatin1String("TChatList")),
                 qPrintable(message));
        QCOMPARE(raised, 0);
        // The very same record under its proper kind is delivered, so the refusal came from the
        // pairing and not from the record.
        Notify(Th_GetAllChats, QString(), &chats);
        QCOMPARE(raised, 1);
    }

    void initializingLeadsToInitialized()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        // Like the real host: releasing the contacts guard reports Th_Initialized.
        host->OnCall = [host](const QString &routine) {
            if (routine == QLatin1String("ReleaseConnection"))
                host->Notify(Th_Initialized, QString(), nullptr);
        };
        host->Calls.clear();
        FEvents.clear();
        // The engine answers by asking for its own number and then releasing the connection. The
        // release reports Th_Initialized at once, inside the handling of this notice.
        host->Notify(Th_Initializing, QString(), nullptr);
        QCOMPARE(host->Calls, (QStringList{"GetMyNumber()", "ReleaseConnection()"}));
        const QString st = QStringLiteral("status:%1").arg(Inject_Initialized);
        // The nested notice raises afterInitialize and the first status entry. The outer one then
        // raises its own status event, which already reads Inject_Initialized, so the same entry
        // appears twice and Inject_Initializing is not seen.
        QCOMPARE(FEvents, (QStringList{"afterInitialize", st, st}));
        QCOMPARE(FEngine->Status(), Inject_Initialized);
    }

    void qrStyle()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        host->Calls.clear();
        FEvents.clear();
        Notify(Th_Connecting);
        FEngine->SetQrCodeStyle(Ft_Http); // same style: nothing
        FEngine->SetQrCodeStyle(Ft_Desktop);
        QCOMPARE(FEngine->FormQrCodeType(), Ft_Desktop);
        // The change of style sets the status back to Server_Disconnected without a status event:
        // the log holds only the earlier connecting entry and the cleared QR code. Code that
        // relies on OnGetStatus alone would miss this step.
        QCOMPARE(FEngine->Status(), Server_Disconnected);
        QCOMPARE(host->Calls, QStringList{"StopWebBrowser()"});
        QCOMPARE(FEvents, (QStringList{QStringLiteral("status:%1").arg(Server_Connecting), "qrcode:empty"}));

        Notify(Th_Initialized);
        QString message;
        try {
            // Once initialized, the style cannot change under the running session. The call raises
            // and the old style stays.
            FEngine->SetQrCodeStyle(Ft_None);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, MessageText(Text_Inject_AfterInit));
        QCOMPARE(FEngine->FormQrCodeType(), Ft_Desktop);

        // During a close the style stays, so the close is not hidden behind Server_Disconnected.
        Notify(Th_Disconnecting);
        message.clear();
        try {
            FEngine->SetQrCodeStyle(Ft_None);
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, MessageText(Text_Inject_ClosingApplication));
        QCOMPARE(FEngine->Status(), Server_Disconnecting);
    }

    void qrStartRefusals()
    {
        // An engine that is closing refuses a new start. The refusal comes as a dialog and not as
        // an exception, so the test reads the recorded dialogs.
        Notify(Th_Disconnecting);
        FEngine->FormQrCodeStart(true);
        QVERIFY(!ZUduvuzConsole());
        QCOMPARE(Dialogs::Shown().size(), 1);
        QCOMPARE(Dialogs::Shown().first().Text, MessageText(Text_Inject_PreviousSessionClosing));

        // A script that is not ready: no page host, and the script message.
        Dialogs::ClearShown();
        // The first engine is still in its closing state and would refuse for that reason, so a
        // new one is needed to reach the check of the script.
        FEngine.reset();
        QFile::remove(GlobalCEFApp->PathJs);
        FEngine = std::make_unique<ZUduvuz>();
        FEngine->FormQrCodeStart(true);
        // The script is written back before the results are checked, because a failing check
        // leaves the function and the tests after it need the script to start a host.
        QVERIFY(TScriptFixture().WriteTo(GlobalCEFApp->PathJs));
        QVERIFY(!ZUduvuzConsole());
        QCOMPARE(Dialogs::Shown().size(), 1);
        QCOMPARE(Dialogs::Shown().first().Text, MessageText(Text_Console_ScriptNotLoaded));
    }

    void qrStartCreatesAndWiresHost()
    {
        FEngine->SetQrCodeStyle(Ft_Desktop);
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(host);
        QCOMPARE(host->Owner, FEngine.get());
        // The first argument follows the style: 0 for the desktop QR code here, 1 for the web
        // style in loadedStartsOnlyWithAutoStart. The second says whether the view is shown.
        // Connect has to come first.
        QCOMPARE(host->Calls, (QStringList{"Connect()", "StartQrCode(0|false)"}));
        QVERIFY(FEngine->ConsolePronto());

        // A second start while connecting shows the view whatever is asked.
        Notify(Th_Connecting);
        host->Calls.clear();
        FEngine->FormQrCodeStart(false);
        // The existing host is used again: there is no second Connect, and the view flag is true
        // although false was passed.
        QCOMPARE(host->Calls, QStringList{"StartQrCode(0|true)"});
        FEngine->FormQrCodeStop();
        // In the desktop style a stop ends only the QR code and leaves the host alive. In the web
        // style it closes the host, as stopInWebModeCloses shows.
        QCOMPARE(host->Calls.last(), QStringLiteral("StopQrCode(0)"));
    }

    void destroyLeavesSharedHostConnected_data()
    {
        QTest::addColumn<TFormQrCodeType>("mode");
        QTest::addColumn<QStringList>("ownerCalls");
        QTest::newRow("web") << Ft_Http << QStringList{"StopQrCodeTimer()"};
        QTest::newRow("desktop") << Ft_Desktop << QStringList{"StopQrCodeTimer()", "StopQrCode(0)"};
    }

    void destroyLeavesSharedHostConnected()
    {
        // Neither engine's end may disconnect the browser that the other engine still uses.
        QFETCH(TFormQrCodeType, mode);
        QFETCH(QStringList, ownerCalls);
        FEngine->SetQrCodeStyle(mode);
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(host);
        // This engine comes after the host was built and is therefore not its owner.
        auto second = std::make_unique<ZUduvuz>();
        host->Calls.clear();
        second.reset();
        // The end of an engine that does not own the host must not make a single call to it.
        QCOMPARE(host->Calls, QStringList());
        QCOMPARE(host->Owner, FEngine.get());
        FEngine.reset();
        // The owner's end stops its pairing display but sends no DisConnect, since other engines
        // may still work through the host.
        QCOMPARE(host->Calls, ownerCalls);
        // Both links back to the engine must be cleared, or the host's next notice would go to a
        // freed object.
        QVERIFY(!host->Owner);
        QVERIFY(!host->Notify);
    }

    void loadedStartsOnlyWithAutoStart()
    {
        // Loaded() may run for every engine, but without AutoStart it must not build a page host.
        FEngine->Loaded();
        QVERIFY(!ZUduvuzConsole());
        FEngine->Config()->SetAutoStart(true);
        FEngine->Loaded();
        auto *host = static_cast<TTestConsoleHost *>(ZUduvuzConsole());
        QVERIFY(host);
        QCOMPARE(host->Calls, (QStringList{"Connect()", "StartQrCode(1|false)"}));
    }

    void qrShowing_data()
    {
        QTest::addColumn<TFormQrCodeType>("mode");
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("raises");
        // The style decides which window is meant: the QR window for the desktop style and the
        // page itself for the web style. With Ft_None there is no QR code to show, so the page
        // opens only once the session is initialized.
        QTest::newRow("desktop: QR window") << Ft_Desktop << false << "ShowQrCodeForm(0)" << false;
        QTest::newRow("http: page host") << Ft_Http << false << "ShowConsole()" << false;
        QTest::newRow("none, initialized: page host") << Ft_None << true << "ShowConsole()" << false;
        QTest::newRow("none, not initialized: nothing") << Ft_None << false << "" << false;
    }

    void qrShowing()
    {
        QFETCH(TFormQrCodeType, mode);
        QFETCH(bool, initialized);
        QFETCH(QString, shown);
        FEngine->SetQrCodeStyle(mode);
        QVERIFY(!FEngine->FormQrCodeShowing()); // no page host yet
        QString message;
        try {
            FEngine->SetFormQrCodeShowing(true);
        } catch (const Exception &e) {
            message = e.Message();
        }
        // Asking to show something before a host exists raises an exception, except with Ft_None,
        // where the call does nothing.
        QCOMPARE(message, mode == Ft_None ? QString() : QStringLiteral("Erro Desconhecido"));

        TTestConsoleHost *host = StartHost(*FEngine);
        if (initialized)
            Notify(Th_Initialized);
        host->Calls.clear();
        // The two flags are given opposite values so that the getter shows which one it reads:
        // only the desktop style takes the flag of the QR window.
        host->QrShowing = true;
        host->Showing = false;
        FEngine->SetFormQrCodeShowing(true);
        // Joined into one string, so an empty text means no call and one name means exactly one
        // call.
        QCOMPARE(host->Calls.join(QString()), shown);
        QCOMPARE(FEngine->FormQrCodeShowing(), mode == Ft_Desktop);
    }

    void commands_data()
    {
        // Each row names a command, its arguments, the calls expected at the page host in order,
        // and the expected errors. A refused command has an error and no calls, which proves that
        // the checks come before anything is handed over.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("errors");
        // The full chat id that the commands make of the short number 1190000001: 55 in front and
        // @c.us behind.
        const QString n = QStringLiteral("551190000001@c.us");
        const QString invalid = QStringLiteral("Número inválido");
        const QString empty = QStringLiteral("Não existe nenhum conteúdo a ser enviado na mensagem");
        // A send first marks the chat as read, then sends. Quotes and accents reach the page host
        // unchanged.
        QTest::newRow("Send") << "Send" << QStringList{"1190000001", "Olá \"mundo\"", ""}
                              << QStringList{"ReadMessages(" + n + ")", "Send(" + n + "|Olá \"mundo\")"}
                              << QStringList{};
        // Any text in the last argument, here 1 and further down x, makes the command read the
        // chat again and then delete it after the send.
        QTest::newRow("Send with step") << "Send" << QStringList{"1190000001", "oi", "1"}
                                        << QStringList{"ReadMessages(" + n + ")", "Send(" + n + "|oi)",
                                                       "ReadMessages(" + n + ")", "DeleteMessages(" + n + ")"}
                                        << QStringList{};
        // A number that already has its country code but no @c.us is not completed. It is refused
        // as invalid, and the error names it as it was given.
        QTest::newRow("Send without suffix") << "Send" << QStringList{"551190000001", "oi", ""}
                                             << QStringList{} << QStringList{invalid + "#551190000001"};
        QTest::newRow("Send blank text") << "Send" << QStringList{"1190000001", "   ", ""} << QStringList{}
                                         << QStringList{empty + "#" + n};
        // The detail after the # depends on the check that failed: the chat id for a blank text,
        // but the blank value itself for a blank link.
        QTest::newRow("SendLinkPreview blank link")
            << "SendLinkPreview" << QStringList{"1190000001", " ", "see"} << QStringList{}
            << QStringList{empty + "# "};
        QTest::newRow("SendLocation")
            << "SendLocation" << QStringList{"1190000001", "-23.5", "-46.6", "Casa", "Rua A"}
            << QStringList{"ReadMessages(" + n + ")", "SendLocation(" + n + "|-23.5|-46.6|Casa|Rua A)"}
            << QStringList{};
        // For a location the detail is latitude and longitude joined together: -23.5 and an empty
        // text give -23.5, while a blank and -46.6 give the blank followed by -46.6.
        QTest::newRow("SendLocation without lng")
            << "SendLocation" << QStringList{"1190000001", "-23.5", "", "", ""} << QStringList{}
            << QStringList{empty + "#-23.5"};
        // The chat is not marked as read here, and the contact's name does not reach the page
        // host; only the two numbers do.
        QTest::newRow("SendContact") << "SendContact" << QStringList{"1190000001", "5511999990000", "Ana"}
                                     << QStringList{"SendContact(" + n + "|5511999990000)"} << QStringList{};
        QTest::newRow("SendContact blank contact") << "SendContact" << QStringList{"1190000001", "  ", "Ana"}
                                                   << QStringList{} << QStringList{empty + "#  "};
        QTest::newRow("SendButtons") << "SendButtons" << QStringList{"1190000001", "T", "[{}]", "F", "x"}
                                     << QStringList{"ReadMessages(" + n + ")",
                                                    "SendButtons(" + n + "|T|[{}]|F)",
                                                    "ReadMessages(" + n + ")", "DeleteMessages(" + n + ")"}
                                     << QStringList{};
        QTest::newRow("SendButtonList blank button")
            << "SendButtonList" << QStringList{"1190000001", "a", "b", " ", "[]", ""} << QStringList{}
            << QStringList{empty + "#" + n};
        // A group id passes through unchanged, and a poll is sent without reading the chat first.
        QTest::newRow("sendPool") << "sendPool" << QStringList{"120363000000000000@g.us", "Q?", "[\"a\"]"}
                                  << QStringList{"SendPool(120363000000000000@g.us|Q?|[\"a\"])"}
                                  << QStringList{};
        QTest::newRow("CheckIsValidNumber") << "CheckIsValidNumber" << QStringList{"1190000001"}
                                            << QStringList{"CheckIsValidNumber(" + n + ")"} << QStringList{};
        QTest::newRow("NewCheckIsValidNumber")
            << "NewCheckIsValidNumber" << QStringList{"1190000001"}
            << QStringList{"NewCheckIsValidNumber(" + n + ")"} << QStringList{};
        QTest::newRow("createGroup") << "createGroup" << QStringList{"Grupo", "1190000001"}
                                     << QStringList{"CreateGroup(Grupo|" + n + ")"} << QStringList{};
        QTest::newRow("GroupAddParticipant")
            << "GroupAddParticipant" << QStringList{"g@g.us", "1190000001"}
            << QStringList{"GroupAddParticipant(g@g.us|" + n + ")"} << QStringList{};
        QTest::newRow("GroupDelete blank")
            << "GroupDelete" << QStringList{" "} << QStringList{} << QStringList{empty + "# "};
        QTest::newRow("GroupRemoveInviteLink")
            << "GroupRemoveInviteLink" << QStringList{"g@g.us"}
            << QStringList{"revokeGroupInviteLink(g@g.us)"} << QStringList{};
        // One command, two questions to the page: the members first, then the administrators.
        QTest::newRow("listGroupContacts")
            << "listGroupContacts" << QStringList{"g@g.us"}
            << QStringList{"listGroupContacts(g@g.us)", "listGroupAdmins(g@g.us)"} << QStringList{};
        // This command hands its argument on as it is, without the 55 and the @c.us that the
        // sending commands add.
        QTest::newRow("ReadMessages not adjusted")
            << "ReadMessages" << QStringList{"1190000001"} << QStringList{"ReadMessages(1190000001)"}
            << QStringList{};
        QTest::newRow("CleanALLChat") << "CleanALLChat" << QStringList{"1190000001"}
                                      << QStringList{"CleanChat(" + n + ")"} << QStringList{};
        QTest::newRow("GetAllContacts")
            << "GetAllContacts" << QStringList{} << QStringList{"GetAllContacts()"} << QStringList{};
        QTest::newRow("GetChatMessages") << "GetChatMessages" << QStringList{"1190000001"}
                                         << QStringList{"GetChatMessages(" + n + ")"} << QStringList{};
        QTest::newRow("GetChatMessages without suffix")
            << "GetChatMessages" << QStringList{"551190000001"} << QStringList{}
            << QStringList{invalid + "#551190000001"};
        QTest::newRow("Logtout") << "Logtout" << QStringList{} << QStringList{"Logout()"} << QStringList{};
        // Every other public command: its checks, in their order, and what reaches the page host.
        QTest::newRow("SendBase64") << "SendBase64" << QStringList{"QUJD", "1190000001", "a.png", "oi"}
                                    << QStringList{"ReadMessages(" + n + ")",
                                                   "SendBase64(" + n + "|a.png|oi|QUJD)"}
                                    << QStringList{};
        // The data comes before the number in the arguments but behind it in the call to the page
        // host. A blank value is reported under the chat id.
        QTest::newRow("SendBase64 blank data")
            << "SendBase64" << QStringList{" ", "1190000001", "a.png", "oi"} << QStringList{}
            << QStringList{empty + "#" + n};
        QTest::newRow("SendLinkPreview")
            << "SendLinkPreview" << QStringList{"1190000001", "https://x.example/v", "see"}
            << QStringList{"ReadMessages(" + n + ")", "SendLinkPreview(" + n + "|https://x.example/v|see)"}
            << QStringList{};
        // Both the text and the link are blank. The detail is the chat id and not the link, so the
        // text is the one checked first.
        QTest::newRow("SendLinkPreview blank text before blank link")
            << "SendLinkPreview" << QStringList{"1190000001", " ", ""} << QStringList{}
            << QStringList{empty + "#" + n};
        QTest::newRow("SendLocation without lat")
            << "SendLocation" << QStringList{"1190000001", " ", "-46.6", "", ""} << QStringList{}
            << QStringList{empty + "# -46.6"};
        QTest::newRow("SendButtons blank title")
            << "SendButtons" << QStringList{"1190000001", " ", "[{}]", "F", ""} << QStringList{}
            << QStringList{empty + "#" + n};
        QTest::newRow("SendButtonList")
            << "SendButtonList" << QStringList{"1190000001", "a", "b", "c", "[]", ""}
            << QStringList{"ReadMessages(" + n + ")", "SendButtonList(" + n + "|a|b|c|[])"} << QStringList{};
        QTest::newRow("SendButtonList blank first title")
            << "SendButtonList" << QStringList{"1190000001", "", "b", "c", "[]", ""} << QStringList{}
            << QStringList{empty + "#" + n};
        QTest::newRow("sendPool blank title")
            << "sendPool" << QStringList{"120363000000000000@g.us", " ", "[]"} << QStringList{}
            << QStringList{empty + "# "};
        // The name is blank, yet the error names the participant's chat id.
        QTest::newRow("createGroup blank name") << "createGroup" << QStringList{" ", "1190000001"}
                                                << QStringList{} << QStringList{empty + "#" + n};
        QTest::newRow("GroupAddParticipant without suffix")
            << "GroupAddParticipant" << QStringList{"g@g.us", "551190000001"} << QStringList{}
            << QStringList{invalid + "#551190000001"};
        QTest::newRow("GroupRemoveParticipant")
            << "GroupRemoveParticipant" << QStringList{"g@g.us", "1190000001"}
            << QStringList{"GroupRemoveParticipant(g@g.us|" + n + ")"} << QStringList{};
        QTest::newRow("GroupPromoteParticipant")
            << "GroupPromoteParticipant" << QStringList{"g@g.us", "1190000001"}
            << QStringList{"GroupPromoteParticipant(g@g.us|" + n + ")"} << QStringList{};
        QTest::newRow("GroupDemoteParticipant")
            << "GroupDemoteParticipant" << QStringList{"g@g.us", "1190000001"}
            << QStringList{"GroupDemoteParticipant(g@g.us|" + n + ")"} << QStringList{};
        QTest::newRow("GroupLeave") << "GroupLeave" << QStringList{"g@g.us"}
                                    << QStringList{"GroupLeave(g@g.us)"} << QStringList{};
        QTest::newRow("GroupJoinViaLink")
            << "GroupJoinViaLink" << QStringList{"https://chat.example/AbC"}
            << QStringList{"GroupJoinViaLink(https://chat.example/AbC)"} << QStringList{};
        QTest::newRow("GetGroupInviteLink") << "GetGroupInviteLink" << QStringList{"g@g.us"}
                                            << QStringList{"getGroupInviteLink(g@g.us)"} << QStringList{};
        QTest::newRow("GetGroupInviteLink blank")
            << "GetGroupInviteLink" << QStringList{""} << QStringList{} << QStringList{empty + "#"};
        QTest::newRow("ReadMessages deleting")
            << "ReadMessages deleting" << QStringList{"1190000001"}
            << QStringList{"ReadMessages(1190000001)", "DeleteMessages(1190000001)"} << QStringList{};
        QTest::newRow("deleteConversation not adjusted")
            << "deleteConversation" << QStringList{"1190000001"}
            << QStringList{"ReadMessages(1190000001)", "DeleteMessages(1190000001)"} << QStringList{};
        QTest::newRow("CleanALLChat without suffix")
            << "CleanALLChat" << QStringList{"551190000001"} << QStringList{}
            << QStringList{invalid + "#551190000001"};
        QTest::newRow("GetStatusContact") << "GetStatusContact" << QStringList{"1190000001"}
                                          << QStringList{"getStatus(" + n + ")"} << QStringList{};
        // Here a blank goes through to the page host without an error, unlike the group commands
        // above.
        QTest::newRow("getProfilePicThumb not checked")
            << "getProfilePicThumb" << QStringList{" "} << QStringList{"GetProfilePicThumbURL( )"}
            << QStringList{};
        QTest::newRow("SetProfileName")
            << "SetProfileName" << QStringList{"Ana"} << QStringList{"setNewName(Ana)"} << QStringList{};
        QTest::newRow("SetStatus not checked")
            << "SetStatus" << QStringList{""} << QStringList{"setNewStatus()"} << QStringList{};
        // For these commands the routine recorded by the page host has the same name as the row,
        // so name and expected call come from one list. The names are those of the host's
        // routines, not always of the engine's methods: GetBatteryLevel is reached by
        // GetBatteryStatus.
        for (const char *plain :
             {"CheckDelivered", "CheckIsConnected", "GetBatteryLevel", "GetUnreadMessages", "GetAllGroups",
              "GetAllChats", "fGetMe", "consoleClear"})
            QTest::newRow(plain) << plain << QStringList{} << QStringList{QLatin1String(plain) + "()"}
                                 << QStringList{};
    }

    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, errors);
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(host);
        // A short pause keeps the run quick while the commands still wait before they are handed
        // over; the default is 1000 ms.
        FEngine->Config()->SetAutoDelay(50);
        host->Calls.clear();
        // The caller's variables may change at once: the command works on its own copies.
        QStringList a = args;
        ZUduvuz &e = *FEngine;
        // Maps the command column to a call. The lambdas read their arguments by position, so a
        // row must bring as many as its command uses. They refer to local variables and must run
        // before this function ends.
        const QHash<QString, std::function<void()>> run{
            {"Send", [&] { e.Send(a[0], a[1], a[2]); }},
            {"SendLinkPreview", [&] { e.SendLinkPreview(a[0], a[1], a[2]); }},
            {"SendLocation", [&] { e.SendLocation(a[0], a[1], a[2], a[3], a[4]); }},
            {"SendContact", [&] { e.SendContact(a[0], a[1], a[2]); }},
            {"SendButtons", [&] { e.SendButtons(a[0], a[1], a[2], a[3], a[4]); }},
            {"SendButtonList", [&] { e.SendButtonList(a[0], a[1], a[2], a[3], a[4], a[5]); }},
            {"sendPool", [&] { e.sendPool(a[0], a[1], a[2]); }},
            {"CheckIsValidNumber", [&] { e.CheckIsValidNumber(a[0]); }},
            {"NewCheckIsValidNumber", [&] { e.NewCheckIsValidNumber(a[0]); }},
            {"createGroup", [&] { e.createGroup(a[0], a[1]); }},
            {"GroupAddParticipant", [&] { e.GroupAddParticipant(a[0], a[1]); }},
            {"GroupDelete", [&] { e.GroupDelete(a[0]); }},
            {"GroupRemoveInviteLink", [&] { e.GroupRemoveInviteLink(a[0]); }},
            {"listGroupContacts", [&] { e.listGroupContacts(a[0]); }},
            {"ReadMessages", [&] { e.ReadMessages(a[0]); }},
            {"CleanALLChat", [&] { e.CleanALLChat(a[0]); }},
            {"GetAllContacts", [&] { e.GetAllContacts(); }},
            {"GetChatMessages", [&] { e.GetChatMessages(a[0]); }},
            {"Logtout", [&] { e.Logtout(); }},
            {"SendBase64", [&] { e.SendBase64(a[0], a[1], a[2], a[3]); }},
            {"GroupRemoveParticipant", [&] { e.GroupRemoveParticipant(a[0], a[1]); }},
            {"GroupPromoteParticipant", [&] { e.GroupPromoteParticipant(a[0], a[1]); }},
            {"GroupDemoteParticipant", [&] { e.GroupDemoteParticipant(a[0], a[1]); }},
            {"GroupLeave", [&] { e.GroupLeave(a[0]); }},
            {"GroupJoinViaLink", [&] { e.GroupJoinViaLink(a[0]); }},
            {"GetGroupInviteLink", [&] { e.GetGroupInviteLink(a[0]); }},
            {"ReadMessages deleting",
             [&] {
                 e.Config()->SetAutoDelete(true);
                 // Deleting is switched off again right after the call returns, yet the page host
                 // still gets DeleteMessages. The command therefore decides at the time of the
                 // call and not when its turn comes.
                 e.ReadMessages(a[0]);
                 e.Config()->SetAutoDelete(false);
             }},
            {"deleteConversation", [&] { e.deleteConversation(a[0]); }},
            {"GetStatusContact", [&] { e.GetStatusContact(a[0]); }},
            {"getProfilePicThumb", [&] { e.getProfilePicThumb(a[0]); }},
            {"SetProfileName", [&] { e.SetProfileName(a[0]); }},
            {"SetStatus", [&] { e.SetStatus(a[0]); }},
            {"CheckDelivered", [&] { QCOMPARE(e.CheckDelivered(), QString()); }},
            {"CheckIsConnected", [&] { e.CheckIsConnected(); }},
            {"GetBatteryLevel", [&] { e.GetBatteryStatus(); }},
            {"GetUnreadMessages", [&] { QCOMPARE(e.GetUnReadMessages(), QString()); }},
            {"GetAllGroups", [&] { e.GetAllGroups(); }},
            {"GetAllChats", [&] { e.GetAllChats(); }},
            {"fGetMe", [&] { e.GetMe(); }},
            {"consoleClear", [&] { e.ConsoleClear(); }},
        };
        // A name without an entry would give an empty function, and calling that throws, so a
        // wrong row is caught here with a clear failure.
        QVERIFY(run.contains(command));
        run[command]();
        for (QString &s : a)
            s = QStringLiteral("changed");
        // Compared before any waiting: the checks run inside the command itself, so its errors are
        // there when it returns.
        QCOMPARE(FErrors, errors);
        // The accepted calls arrive only once the workers have handed them over. Waiting until
        // none is running also shows that no call beyond the expected ones follows.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerHandBack::Running(), 0, 5000);
        QCOMPARE(host->Calls, calls);
    }

    // Without a pause the commands reach the page host in the order given, however the workers
    // that hand them over are scheduled.
    void commandsWithoutPauseKeepTheirOrder()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QVERIFY(host);
        // With no pause all workers are ready at about the same time, which is the hardest case
        // for the order.
        FEngine->Config()->SetAutoDelay(0);
        host->Calls.clear();
        QStringList expected;
        for (int i = 0; i < 300; ++i) {
            const QString text = QString::number(i);
            FEngine->Send(QStringLiteral("5511988880001@c.us"), text);
            // Each send makes two calls that must stay together, so 300 sends give 600 entries.
            // One swapped pair anywhere fails the comparison.
            expected << QStringLiteral("ReadMessages(5511988880001@c.us)")
                     << QStringLiteral("Send(5511988880001@c.us|%1)").arg(text);
        }
        QTRY_COMPARE_WITH_TIMEOUT(WorkerHandBack::Running(), 0, 20000);
        QCOMPARE(host->Calls, expected);
    }

    void commandErrors()
    {
        // Too short: raised out of the command itself.
        TTestConsoleHost *host = StartHost(*FEngine);
        host->Calls.clear();
        QString message;
        try {
            // A number that is too short raises an exception. One that is long enough but lacks
            // its suffix is reported through OnErroAndWarning, so a caller has to be ready for
            // both ways.
            FEngine->Send(QStringLiteral("123"), QStringLiteral("oi"));
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Número inválido"));

        // Without a page host every command silently does nothing.
        delete host;
        FEngine->Send(QStringLiteral("123"), QStringLiteral(""));
        FEngine->SendFile(QStringLiteral("1190000001"), QStringLiteral("/nonexistent"));
        FEngine->GroupDelete(QString());
        QVERIFY(FErrors.isEmpty());
        QCOMPARE(FEngine->CheckDelivered(), QString());
        QCOMPARE(FEngine->GetUnReadMessages(), QString());
        QCOMPARE(FEngine->GetChat(0), nullptr);
    }

    void mediaType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("prefix");
        // Only the name counts, and its extension is compared without regard to case. None of
        // these files exists.
        QTest::newRow("png upper") << "foto.PNG"
                                   << "data:image/png;base64,";
        QTest::newRow("jpeg") << "a/b.jpeg"
                              << "data:image/jpeg;base64,";
        QTest::newRow("pdf") << "doc.pdf"
                             << "data:application/pdf;base64,";
        // An extension that is not known as image, video or audio falls under application, with
        // the extension as the second part. That also holds for tiff and mp4.
        QTest::newRow("tiff is not an image") << "x.tiff"
                                              << "data:application/tiff;base64,";
        QTest::newRow("mpeg") << "clip.mpeg"
                              << "data:video/mpeg;base64,";
        QTest::newRow("mp4") << "v.mp4"
                             << "data:application/mp4;base64,";
        QTest::newRow("mp3") << "s.mp3"
                             << "data:audio/mp3;base64,";
        QTest::newRow("ogg") << "s.ogg"
                             << "data:audio/ogg;base64,";
        QTest::newRow("avi") << "v.avi"
                             << "data:video/avi;base64,";
        // Part of a longer extension is enough to be taken for an image, as jp and mp show. The
        // rows pin this so that a change to the matching is noticed.
        QTest::newRow("fragment jp") << "x.jp"
                                     << "data:image/jp;base64,";
        QTest::newRow("fragment mp") << "x.mp"
                                     << "data:image/mp;base64,";
        // Without an extension the second part of the type stays empty, but the prefix keeps its
        // form.
        QTest::newRow("no extension") << "README"
                                      << "data:application/;base64,";
    }

    void mediaType()
    {
        QFETCH(QString, file);
        QFETCH(QString, prefix);
        QCOMPARE(StrExtFile_Base64Type(file), prefix);
    }

    // The send ledger: what was accepted, what still waits, what was withdrawn, and what was dropped
    // because the session it was accepted in ended before its turn.
    void sendLedger()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        Notify(Th_Initialized);
        QCOMPARE(FEngine->Status(), Inject_Initialized);
        // The pause is long enough for the checks below to find the sends still waiting.
        FEngine->Config()->SetAutoDelay(400);
        const QString a = QStringLiteral("551190000001@c.us"), b = QStringLiteral("551190000002@c.us");
        host->Calls.clear();

        // Withdrawn sends never reach the page host.
        FEngine->Send(a, QStringLiteral("um"));
        FEngine->Send(b, QStringLiteral("dois"));
        // This counter only grows. Withdrawing both sends does not lower it, so it reads 4 at the
        // end: um, dois, tres and quatro.
        QCOMPARE(FEngine->AcceptedSends(), quint64(2));
        QCOMPARE(FEngine->PendingSends(), QStringList({a, b}));
        QCOMPARE(FEngine->CancelPendingSends(), QStringList({a, b}));
        QVERIFY(FEngine->PendingSends().isEmpty());
        // Longer than the 400 ms pause, so a withdrawn send that still had a worker behind it
        // would show up by now.
        QTest::qWait(600);
        QVERIFY2(!host->Calls.join(' ').contains(QStringLiteral("Send(")), qPrintable(host->Calls.join(' ')));
        QVERIFY(FEngine->TakeDroppedSends().isEmpty());

        // A send whose session ends before its turn is dropped, even when a new session is up.
        FEngine->Send(a, QStringLiteral("tres"));
        // The session ends and a new one starts while the send waits. The status is the same as
        // before, so the send must be tied to its session and not to the status at its turn.
        Notify(Th_Disconnecting);
        Notify(Th_Initialized);
        QTRY_VERIFY(FEngine->PendingSends().isEmpty());
        // Taking the list also empties it, so each dropped send is reported once.
        QCOMPARE(FEngine->TakeDroppedSends(), QStringList{a});
        QVERIFY(FEngine->TakeDroppedSends().isEmpty());
        QVERIFY(!host->Calls.join(' ').contains(QStringLiteral("Send(")));

        // In the same session it goes, and a refused call is not counted.
        FEngine->Send(b, QStringLiteral("quatro"));
        // Refused as invalid, so it neither counts as accepted nor waits for a turn.
        FEngine->Send(QStringLiteral("5511900000003"),
                      QStringLiteral("cinco")); // a full number without "@c.us"
        QCOMPARE(FEngine->AcceptedSends(), quint64(4));
        QTRY_VERIFY(FEngine->PendingSends().isEmpty());
        QVERIFY(host->Calls.contains(QStringLiteral("Send(%1|quatro)").arg(b)));
        QVERIFY(FEngine->TakeDroppedSends().isEmpty());
    }

    // Each accepted send ends exactly once, under its own token, also when two go to one chat id:
    // handed when the page host ran its command, else dropped with the reason.
    void sendOutcome_data()
    {
        // Names the event that befalls the second send. The other two columns give the reason it
        // must be dropped with and the error text the engine must raise.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("reason"); // empty: handed
        QTest::addColumn<QString>("error");  // raised for the send, with its token
        QTest::newRow("the page host runs it") << "run" << QString() << QString();
        QTest::newRow("the session ends before its turn")
            << "session" << MessageText(Text_Send_DroppedSessionEnded) << QString();
        QTest::newRow("no page host at its turn")
            << "nohost" << MessageText(Text_Send_DroppedNoPage) << QString();
        QTest::newRow("the page host refuses its command") << "refuse"
                                                           << "recusado" << QString();
        QTest::newRow("the page host lets it go unrun")
            << "release" << MessageText(Text_Send_DroppedByPageHost) << QString();
        QTest::newRow("its file does not reach the page")
            << "transfer" << MessageText(Text_Send_DroppedTransfer) << "SendFile: falhou";
    }

    void sendOutcome()
    {
        QFETCH(QString, way);
        QFETCH(QString, reason);
        QFETCH(QString, error);
        TTestConsoleHost *host = StartHost(*FEngine);
        Notify(Th_Initialized);
        FEngine->Config()->SetAutoDelay(0);
        // The token of the failed send can be read only while the error handler runs; afterwards
        // it is 0 again. The handler set by Wire() is replaced here so that the token is recorded
        // along with the text.
        QList<quint64> errorTokens;
        FEngine->OnErroAndWarning = [&](QObject *, const QString &err, const QString &info) {
            FErrors << err + QLatin1Char('#') + info;
            errorTokens << FEngine->ErrorSendToken();
        };
        const QString n = QStringLiteral("551190000001@c.us");

        // A first send to the same chat goes through untouched. The second must then be told apart
        // by its token, since the chat id is equal for both.
        FEngine->Send(n, QStringLiteral("primeiro"));
        // Tokens are handed out in counting order, so the number of accepted sends is also the
        // token of the latest one.
        const quint64 first = FEngine->AcceptedSends();
        QTRY_VERIFY(FEngine->PendingSendTokens().isEmpty());
        QCOMPARE(FEngine->TakeHandedSendTokens(), QList<quint64>{first});

        // Set only after the first send has gone. The exception hits the Send routine alone;
        // marking the chat as read before it still works.
        if (way == QLatin1String("refuse"))
            host->OnCall = [](const QString &routine) {
                if (routine == QLatin1String("Send"))
                    throw Exception(QStringLiteral("recusado"));
            };
        // The host now keeps the sends it receives and reports no result, which leaves the outcome
        // to the steps below.
        host->HoldSends = way == QLatin1String("release") || way == QLatin1String("transfer");
        FEngine->Send(n, QStringLiteral("segundo"));
        const quint64 second = FEngine->AcceptedSends();
        QCOMPARE(second, first + 1);
        QCOMPARE(FEngine->PendingSendTokens(), QList<quint64>{second});
        // The second send is still pending at this point, so ending the session or deleting the
        // host comes before its turn.
        if (way == QLatin1String("session")) {
            Notify(Th_Disconnecting);
            Notify(Th_Initialized);
        } else if (way == QLatin1String("nohost")) {
            delete host;
        }
        // A send stops being pending when its turn has come, even if the host holds it and its
        // outcome is still open.
        QTRY_VERIFY(FEngine->PendingSendTokens().isEmpty());
        // Letting go of the held sends without a word must itself count as an outcome, or the
        // engine would lose track of them. In the other case the host names the reason and an
        // error text.
        if (way == QLatin1String("release"))
            host->HeldSends.clear();
        else if (way == QLatin1String("transfer"))
            host->HeldSends.takeFirst()->Dropped(MessageText(Text_Send_DroppedTransfer), error);

        // Every accepted send has to be in exactly one of these two lists.
        const QList<quint64> handed = FEngine->TakeHandedSendTokens();
        const QList<TDroppedSend> dropped = FEngine->TakeDroppedSendTokens();
        if (reason.isEmpty()) {
            QCOMPARE(handed, QList<quint64>{second});
            QVERIFY(dropped.isEmpty());
        } else {
            QVERIFY(handed.isEmpty());
            QCOMPARE(dropped.size(), 1);
            QCOMPARE(dropped[0].Token, second);
            QCOMPARE(dropped[0].ChatId, n);
            QCOMPARE(dropped[0].Reason, reason);
            // By chat id as well, unless its error names the chat already.
            QCOMPARE(FEngine->TakeDroppedSends(), error.isEmpty() ? QStringList{n} : QStringList{});
        }
        if (error.isEmpty()) {
            QVERIFY(FErrors.isEmpty());
        } else {
            // The detail of the error is the chat id, which is why the list by chat id does not
            // name this chat a second time.
            QCOMPARE(FErrors, QStringList{error + QLatin1Char('#') + n});
            QCOMPARE(errorTokens, QList<quint64>{second});
            QCOMPARE(FEngine->ErrorSendToken(), quint64(0));
        }
        // Told once: nothing is left for a second take.
        QVERIFY(FEngine->TakeHandedSendTokens().isEmpty());
        QVERIFY(FEngine->TakeDroppedSendTokens().isEmpty());
    }

    // Withdrawn sends answer their tokens and end nowhere else; a refused call accepts nothing.
    void cancelledSendTokens()
    {
        StartHost(*FEngine);
        Notify(Th_Initialized);
        FEngine->Config()->SetAutoDelay(400);
        FEngine->Send(QStringLiteral("551190000001@c.us"), QStringLiteral("um"));
        // Blank text is refused and uses up no token, so the next accepted send gets 2 and not 3.
        FEngine->Send(QStringLiteral("551190000001@c.us"), QStringLiteral("   "));
        FEngine->Send(QStringLiteral("551190000002@c.us"), QStringLiteral("dois"));
        QCOMPARE(FEngine->AcceptedSends(), quint64(2));
        QCOMPARE(FEngine->CancelPendingSendTokens(), (QList<quint64>{1, 2}));
        // Waits past the pause to make sure that the withdrawn sends end neither as handed nor as
        // dropped later on.
        QTest::qWait(600);
        QVERIFY(FEngine->TakeHandedSendTokens().isEmpty());
        QVERIFY(FEngine->TakeDroppedSendTokens().isEmpty());
    }

    void sendFile()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        FEngine->Config()->SetAutoDelay(0);
        const QString n = QStringLiteral("551190000001@c.us");
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("nada.png"));
        const QString emptyFile = dir.filePath(QStringLiteral("vazio.pdf"));
        const QString photo = dir.filePath(QStringLiteral("foto.PNG"));
        // Creates a file of length zero, which must be refused just like one that does not exist.
        QFile(emptyFile).open(QIODevice::WriteOnly);
        QByteArray bytes(60000, '\0'); // more than one read piece
        // The pattern repeats only after 256 bytes, so a piece that is lost, doubled or out of
        // place changes the encoded text.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        {
            QFile f(photo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        host->Calls.clear();
        // Three calls that must fail: a number without its suffix, a file that does not exist and
        // an empty file. The errors are there at once, and nothing reaches the page host.
        FEngine->SendFile(QStringLiteral("551190000001"), photo);
        FEngine->SendFile(QStringLiteral("1190000001"), missing);
        FEngine->SendFile(QStringLiteral("1190000001"), emptyFile);
        QCOMPARE(FErrors, (QStringList{"SendFile: Número inválido#551190000001",
                                       "SendFile: " + MessageFormat(Text_PathInvalid, {missing}) + "#" + n,
                                       "SendFile: " + MessageFormat(Text_Inject_FileError, {n}) + "#" + n}));
        QCOMPARE(host->Calls, QStringList{});

        FEngine->SendFile(QStringLiteral("1190000001"), photo, QStringLiteral("legenda"));
        QTRY_COMPARE_WITH_TIMEOUT(host->Calls.size(), 2, 5000);
        QCOMPARE(host->Calls[0], "ReadMessages(" + n + ")");
        // Cuts off the 11 characters of the routine name with its bracket and the closing bracket
        // at the end. Base64 has no vertical bar, so splitting gives exactly the four arguments.
        const QStringList parts = host->Calls[1].mid(11, host->Calls[1].size() - 12).split('|');
        QCOMPARE(parts.size(), 4);
        const QString b64 = QString::fromLatin1(bytes.toBase64());
        QStringList lines;
        // The data is broken into lines of 76 characters with CR LF between them and none at the
        // end. The 60000 bytes give 80000 characters, so there are 1052 full lines and a last one
        // of 48.
        for (int i = 0; i < b64.size(); i += 76)
            lines << b64.mid(i, 76);
        QCOMPARE(parts.mid(0, 3), (QStringList{n, photo, "legenda"}));
        QCOMPARE(parts[3], "data:image/png;base64," + lines.join("\r\n"));
    }

    void getChat()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QCOMPARE(FEngine->GetChat(0), nullptr);
        TChatList chats(QStringLiteral(R"({"result":[{"id":"a@c.us"},{"id":"b@c.us"}]})"));
        // The host only points to this local list.
        host->FChatList = &chats;
        QVERIFY(FEngine->GetChat(1));
        QCOMPARE(FEngine->GetChat(1), chats.result()[1].get());
        // The list has two entries, so 2 is the first index past its end. That and a negative
        // index give null, not an exception.
        QCOMPARE(FEngine->GetChat(2), nullptr);
        QCOMPARE(FEngine->GetChat(-1), nullptr);
        QCOMPARE(FEngine->GetContact(0), nullptr);
        // Taken back before the local list is destroyed, because the host lives on until
        // cleanup().
        host->FChatList = nullptr;
    }

    void phoneEndsTheSession_data()
    {
        QTest::addColumn<TTypeHeader>("kind");
        QTest::addColumn<QStringList>("events");
        // A forced end raises only its own event, while an end on the phone shows as a status.
        // Both must lead to the same close.
        QTest::newRow("forced") << Th_ForceDisconnect << QStringList{"brute"};
        QTest::newRow("ended on the phone")
            << Th_ConnectedDown << QStringList{QStringLiteral("status:%1").arg(Server_ConnectedDown)};
    }

    // The close starts once the host's handler has returned, never under it.
    void phoneEndsTheSession()
    {
        QFETCH(TTypeHeader, kind);
        QFETCH(QStringList, events);
        TTestConsoleHost *host = StartHost(*FEngine);
        QPointer<QObject> alive(host);
        // Answers the close request 20 ms later and then frees itself. With the host as context of
        // the timer, the function is not run if the host is gone by then.
        host->OnCall = [host](const QString &routine) {
            if (routine == QLatin1String("RequestCloseInject"))
                QTimer::singleShot(20, host, [host] {
                    // A copy, so the function being run stays alive even if the engine clears the
                    // host's own one during the call.
                    auto notify = host->Notify;
                    notify(Th_Destroy, QString(), nullptr);
                    host->deleteLater();
                });
        };
        host->Calls.clear();
        FEvents.clear();
        host->Notify(kind, QString(), nullptr);
        QCOMPARE(FEvents, events);
        // When the handler returns, the close has not yet been requested. Asking from inside it
        // could free the host while its own code is still running.
        QVERIFY(host->Calls.isEmpty());
        QVERIFY(alive);
        QTRY_COMPARE(FEngine->Status(), Inject_Destroy);
        QTRY_VERIFY(!alive);
        QVERIFY(FEngine->Destruido());
    }

    void disconnectWithoutHost()
    {
        FEngine->Disconnect();
        QVERIFY(FEngine->Destruido());
        // Without a host there is nothing to wait for, so the engine counts as ended at once and
        // starts the destroy timer.
        QVERIFY(FEngine->DestroyTimer()->isActive());
        FEngine->DestroyTimer()->stop();
        // The timer was stopped by hand, so it would be active again if the second call repeated
        // the work.
        FEngine->Disconnect(); // the second call does nothing
        QVERIFY(!FEngine->DestroyTimer()->isActive());

        ZUduvuz other;
        // This engine believes that a close is already under way, and Disconnect raises an
        // exception where it would otherwise start another.
        other.Int_OnNotificationCenter(Th_Disconnecting, QString(), nullptr);
        QString message;
        try {
            other.Disconnect();
        } catch (const Exception &e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Aguarde... Finalizando aplicação"));
    }

    void disconnectWaitsForHost()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QPointer<QObject> alive(host);
        // The host answers the close request later, like the real one, and frees itself.
        host->OnCall = [host](const QString &routine) {
            if (routine != QLatin1String("RequestCloseInject"))
                return;
            // Reports the whole close in the order of a real one, from disconnecting to destroyed,
            // and only then frees itself.
            QTimer::singleShot(50, host, [host] {
                auto notify = host->Notify;
                notify(Th_Disconnecting, QString(), nullptr);
                notify(Th_Disconnected, QString(), nullptr);
                notify(Th_Destroying, QString(), nullptr);
                notify(Th_Destroy, QString(), nullptr);
                host->deleteLater();
            });
        };
        FEvents.clear();
        FEngine->Disconnect();
        // No waiting is needed here: Disconnect keeps the event loop running until the host has
        // reported its end. The host's timer above therefore fires inside that call.
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        QTRY_VERIFY(!alive);
        QVERIFY(!ZUduvuzConsole());
        QVERIFY(FEngine->DestroyTimer()->isActive());
        QVERIFY(FEvents.contains(QStringLiteral("status:%1").arg(Inject_Destroy)));
        // The destroy timer finds nothing to clear and does not touch the freed host.
        FEngine->OnDestroyConsole(FEngine.get());
        QVERIFY(!FEngine->DestroyTimer()->isActive());

        // A new host may be started after the close, and Disconnect works again.
        FEngine->FormQrCodeStart(false);
        QVERIFY(ZUduvuzConsole());
        QVERIFY(!FEngine->Destruido());
    }

    // A host that never reports its end is freed, and the engine ends where a new start works.
    void disconnectFallbackThenGivesUp()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QPointer<QObject> alive(host);
        // Both waits are shortened for the test. After the first the engine carries out the
        // closing steps itself, after the second it gives up on the host.
        FEngine->DisconnectFallbackMs = 100;
        FEngine->DisconnectGiveUpMs = 1500;
        QStringList calls;
        host->OnCall = [&calls](const QString &routine) { calls << routine; };
        Notify(Th_Disconnecting);
        Notify(Th_Destroying);
        // Disconnect raises while the status says that a close is under way, so the abort brings
        // it back to Server_Disconnected first.
        Notify(Th_Abort); // a status from which Disconnect may start
        QElapsedTimer t;
        t.start();
        FEngine->Disconnect();
        QVERIFY(t.elapsed() >= 1500);
        QVERIFY(t.elapsed() < 10000);
        // Only the first call is the polite request. The other three are the steps the engine
        // takes by itself once the first wait is over.
        QCOMPARE(calls,
                 (QStringList{"RequestCloseInject", "StartSentinel", "StopDragDrop", "BrowserDestroyMsg"}));
        QVERIFY(!ZUduvuzConsole());
        // The host reported nothing, so the engine has set this status on its own.
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        QVERIFY(FEngine->DestroyTimer()->isActive());
        QTRY_VERIFY(!alive);
        FEngine->FormQrCodeStart(false);
        QVERIFY(ZUduvuzConsole());
        QVERIFY(ZUduvuzConsole()->ConsoleObject() != nullptr);
    }

    void twoEnginesShareOneHost()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        // Declared before the second engine so that it is destroyed after it: the handlers keep a
        // reference to this list.
        QStringList otherEvents;
        ZUduvuz second;
        Wire(second, otherEvents);
        second.Config()->SetAutoDelay(0);
        host->Calls.clear();
        second.FormQrCodeStart(false); // the host exists: no new one, and the owner's page is left alone
        second.SetQrCodeStyle(Ft_Desktop);
        QCOMPARE(host->Calls, QStringList());
        otherEvents.clear(); // its own cleared QR code
        QCOMPARE(ZUduvuzConsole(), static_cast<TZUduvuzConsole *>(host));
        QCOMPARE(host->Owner, FEngine.get());
        // The host's notices go to the engine that started it. The second one stays
        // unauthenticated and hears no events.
        host->Notify(Th_Connected, QString(), nullptr);
        host->Notify(Th_Initialized, QString(), nullptr);
        QVERIFY(FEngine->Auth(false));
        QVERIFY(!second.Auth(false));
        QVERIFY(otherEvents.isEmpty());
        // The pairing calls of the engine that did not start the host leave it alone.
        host->Calls.clear();
        second.SetQrCodeStyle(Ft_Http);
        second.FormQrCodeStop();
        second.FormQrCodeReloader();
        second.SetFormQrCodeShowing(true);
        QCOMPARE(host->Calls, QStringList());
        QVERIFY(FEngine->Auth(false));
        // Only pairing is reserved to the owner. Ordinary commands of the second engine still go
        // through the shared host.
        second.Send(QStringLiteral("1190000001"), QStringLiteral("do segundo"));
        QTRY_COMPARE_WITH_TIMEOUT(host->Calls.size(), 2, 5000);
        QCOMPARE(host->Calls[1], QStringLiteral("Send(551190000001@c.us|do segundo)"));
    }

    // One page host per process: a start that comes while the first still builds the host (here
    // from inside the browser's creation, which waits with events running) is refused with a
    // message and builds nothing.
    void secondStartWhileTheFirstBuildsTheHost()
    {
        int hosts = 0;
        // The factory serves the whole process. This one counts the hosts and makes the Connect
        // call start the engine a second time.
        SetZUduvuzConsoleFactory([&] {
            ++hosts;
            auto *host = new TTestConsoleHost;
            host->OnCall = [this](const QString &routine) {
                if (routine == QLatin1String("Connect"))
                    FEngine->FormQrCodeStart(true);
            };
            return host;
        });
        FEngine->FormQrCodeStart(false);
        // The usual factory is put back before the checks. The other one refers to local variables
        // and must not outlive this function, even when a check fails.
        SetZUduvuzConsoleFactory([] { return new TTestConsoleHost; });
        QCOMPARE(hosts, 1);
        QVERIFY(ZUduvuzConsole());
        QCOMPARE(Dialogs::Shown().size(), 1);
        QCOMPARE(Dialogs::Shown().first().Text, MessageText(Text_Inject_StartInProgress));
        auto *host = static_cast<TTestConsoleHost *>(ZUduvuzConsole());
        // One Connect and one StartQrCode: the refused start has left no trace on the host that
        // was being built.
        QCOMPARE(host->Calls, (QStringList{"Connect()", "StartQrCode(1|false)"}));
    }

    // A browser that does not start leaves no host behind: the reason is shown and the next start
    // builds a new host.
    void failedBrowserStartFreesTheHost()
    {
        QPointer<QObject> first;
        SetZUduvuzConsoleFactory([&] {
            auto *host = new TTestConsoleHost;
            first = host;
            // The exception leaves Connect while the start is still running. The engine has to
            // catch it, show its text and undo the half-built start.
            host->OnCall = [](const QString &routine) {
                if (routine == QLatin1String("Connect"))
                    throw Exception(MessageText(Text_Console_NoWebClientUrl));
            };
            return host;
        });
        FEngine->FormQrCodeStart(true);
        SetZUduvuzConsoleFactory([] { return new TTestConsoleHost; });
        // The process-wide pointer is cleared at once, while the object itself may go a little
        // later through the event loop, hence the wait further down.
        QVERIFY(!ZUduvuzConsole());
        QCOMPARE(FEngine->Status(), Server_Disconnected);
        QCOMPARE(Dialogs::Shown().size(), 1);
        QCOMPARE(Dialogs::Shown().first().Text, MessageText(Text_Console_NoWebClientUrl));
        QTRY_VERIFY(!first);
        FEngine->FormQrCodeStart(false);
        QVERIFY(ZUduvuzConsole());
    }

    // In the web mode the stop closes the host the way Disconnect does: no browserless host stays.
    void stopInWebModeCloses()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        QPointer<QObject> alive(host);
        // Recorded here: the host is gone by the time the stop returns.
        QStringList calls;
        // This host goes away without reporting Th_Destroy, and the engine must still end in
        // Inject_Destroy.
        host->OnCall = [host, &calls](const QString &routine) {
            calls << routine;
            if (routine == QLatin1String("RequestCloseInject"))
                QTimer::singleShot(20, host, [host] { host->deleteLater(); });
        };
        FEngine->FormQrCodeStop();
        QCOMPARE(calls.value(0), QStringLiteral("RequestCloseInject"));
        // Checked without waiting: the stop returns only after the host is gone.
        QVERIFY(!alive);
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        FEngine->FormQrCodeStart(false);
        QVERIFY(ZUduvuzConsole());
    }

    // The host announces its end once it is gone (as the real one does, from the event loop): an
    // application that starts again right then gets a new host, the closing Disconnect neither
    // waits on it nor touches it, and a late end of the old host moves nothing.
    void restartOnInjectDestroy()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        host->OnCall = [host](const QString &routine) {
            if (routine != QLatin1String("RequestCloseInject"))
                return;
            QTimer::singleShot(20, host, [host] {
                // The copy has to outlive the host, since the last notice is sent after the
                // delete. The second timer has no context object, so the deletion does not cancel
                // it.
                auto notify = host->Notify;
                notify(Th_Destroying, QString(), nullptr);
                delete host;
                QTimer::singleShot(0, [notify] { notify(Th_Destroy, QString(), nullptr); });
            });
        };
        TTestConsoleHost *second = nullptr;
        FEngine->OnGetStatus = [&](QObject *) {
            // The test for an empty second host keeps the restart to a single time, as the status
            // event can come more than once.
            if (FEngine->Status() == Inject_Destroy && !second) {
                FEngine->FormQrCodeStart(false);
                second = static_cast<TTestConsoleHost *>(ZUduvuzConsole());
            }
        };
        QElapsedTimer took;
        took.start();
        FEngine->Disconnect();
        // The engine has a live host again when Disconnect looks. Waiting for that one would last
        // until the fallback, so a short time shows that it waited only for the old host.
        QVERIFY(took.elapsed() < FEngine->DisconnectFallbackMs);
        QVERIFY(second);
        QCOMPARE(ZUduvuzConsole(), static_cast<TZUduvuzConsole *>(second));
        QCOMPARE(second->Calls, (QStringList{"Connect()", "StartQrCode(1|false)"}));
        QVERIFY(!FEngine->Destruido());
        second->Notify(Th_Connecting, QString(), nullptr);
        // The new host's notices move the status as usual, which shows that the engine is wired to
        // it and no longer bound to the ended session.
        QCOMPARE(FEngine->Status(), Server_Connecting);
        // The destroy timer of the old close leaves the new host alone.
        FEngine->OnDestroyConsole(FEngine.get());
        QCOMPARE(ZUduvuzConsole(), static_cast<TZUduvuzConsole *>(second));
    }

    void sleepingWorkersAtEnd()
    {
        TTestConsoleHost *host = StartHost(*FEngine);
        // Long enough that all five workers are still asleep when the engine and the host are
        // freed.
        FEngine->Config()->SetAutoDelay(3000);
        QPointer<QObject> alive(host);
        host->Calls.clear();
        for (int i = 0; i < 5; ++i)
            FEngine->Send(QStringLiteral("1190000001"), QStringLiteral("tarde"));
        // The engine and the host go away while the workers sleep: their hand-backs find no host.
        FEngine.reset();
        delete host;
        QVERIFY(!ZUduvuzConsole());
        // Must end the sleeping workers and return with none running, although nobody is left to
        // take their commands.
        WorkerHandBack::ShutDown();
        QCOMPARE(WorkerHandBack::Running(), 0);
        FEngine = std::make_unique<ZUduvuz>();
    }
};

QTEST_GUILESS_MAIN(TstEngine)
#include "tst_engine.moc"

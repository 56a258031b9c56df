#pragma once
// A seeded random walk over the engine's pairing and session calls and the simulated phone, for the
// engine's state tests and its soak benchmark. After every step it checks what must hold in any
// order of calls: at most one page host, no host once the status says Inject_Destroy, a ready
// status only with the script in the page, no status held where nothing leads on, and no call
// failing other than with one of its refusals. Finish() then takes the operator's way back from
// wherever the walk ended: close, start, pair, send, close, and no browser process left.
//
// Needs the engine's process set up with StartSimulatedClientRun and Dialogs non-interactive.

#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TCEFSentinel.h"
#include "platform/TChromium.h"
#include "platform/Waits.h"
#include "tests/support/ConsolePageEval.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <functional>

namespace EngineWalk {

inline QVariant Eval(const QString &PCode, int PTimeoutMs = 10000)
{
    return EvalInConsolePage(PCode, PTimeoutMs);
}

inline QString Phase()
{
    return Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString();
}

inline bool WaitFor(const std::function<bool()> &PCondition, int PMs)
{
    QElapsedTimer t;
    t.start();
    while (!PCondition()) {
        if (t.elapsed() > PMs)
            return false;
        SleepNoFreeze(20);
    }
    return true;
}

// Page host windows alive in the process, whether or not one is the process's host.
inline int PageHosts()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<TFrmConsole *>(w))
            ++n;
    return n;
}

// The texts with which a call may refuse; anything else raised is a fault.
inline bool KnownRefusal(const QString &PMessage)
{
    for (TMessageId id : {Text_Inject_AfterInit, Text_Inject_ClosingApplication, Text_UnknownError,
                          Text_Console_NoQrCodeHandler, Text_Console_NotConnected})
        if (PMessage == MessageText(id))
            return true;
    return false;
}

// Watches the process while a flow runs: the most page hosts seen at once and every render
// process any of them used.
class TWatch : public QObject
{
public:
    int MaxHosts = 0;
    QSet<qint64> Pids;
    TStatusType LastStatus = Server_Disconnected;
    QElapsedTimer SinceStatus;
    ZUduvuz *Engine = nullptr;

    explicit TWatch(ZUduvuz *PEngine) : Engine(PEngine)
    {
        SinceStatus.start();
        LastStatus = Engine->Status();
        connect(&FTimer, &QTimer::timeout, this, [this] { Sample(); });
        FTimer.start(25);
    }

    void Sample()
    {
        MaxHosts = qMax(MaxHosts, PageHosts());
        if (FrmConsole && FrmConsole->Chromium1)
            for (qint64 pid : FrmConsole->Chromium1->RenderProcessPids())
                Pids.insert(pid);
        if (Engine && Engine->Status() != LastStatus) {
            LastStatus = Engine->Status();
            SinceStatus.restart();
        }
    }

    bool ProcessesGone(int PMs) const
    {
        return WaitFor(
            [this] {
                for (qint64 pid : Pids)
                    if (TCEFSentinel::ProcessRunning(pid))
                        return false;
                return true;
            },
            PMs);
    }

private:
    QTimer FTimer;
};

// The calls to `fn` in the page since its log was last cleared.
inline int PageCalls(const QString &PFn, const QString &PArg)
{
    const QString text = Eval(QStringLiteral("JSON.stringify(SimHooks.calls())")).toString();
    int n = 0;
    for (const QJsonValue &c : QJsonDocument::fromJson(text.toUtf8()).array())
        if (c.toObject().value("fn").toString() == PFn &&
            (PArg.isEmpty() || c.toObject().value("args").toArray().contains(PArg)))
            ++n;
    return n;
}

// Sends a text and waits for it in the page.
inline bool SendReachesPage(ZUduvuz &PEngine, const QString &PText)
{
    PEngine.Send(QStringLiteral("11988880001"), PText);
    return WaitFor([&] { return PageCalls(QStringLiteral("sendMessageToID"), PText) > 0; }, 15000);
}

class TWalk
{
public:
    TWalk(ZUduvuz &PEngine, quint32 PSeed) : E(PEngine), Seed(PSeed), FRng(PSeed), FWatch(&PEngine) {}

    ZUduvuz &E;
    const quint32 Seed;
    QStringList Steps;
    QString Failure;
    // How long a status that only a page event leads on from may hold before it counts as stuck.
    int StuckMs = 20000;

    QString Report() const
    {
        QString text = QStringLiteral("seed %1: %2\nsteps:\n").arg(Seed).arg(Failure);
        for (int i = 0; i < Steps.size(); ++i)
            text += QStringLiteral("  %1. %2\n").arg(i + 1).arg(Steps.at(i));
        return text;
    }

    bool Run(int PSteps)
    {
        for (int i = 0; i < PSteps; ++i)
            if (!Step() || !Check())
                return false;
        return true;
    }

    // One random call or phone action.
    bool Step()
    {
        const int pick = int(FRng.bounded(100));
        QString name;
        try {
            if (pick < 16) {
                const bool view = FRng.bounded(2) == 0;
                name = QStringLiteral("FormQrCodeStart(%1)").arg(view);
                Steps << name;
                E.FormQrCodeStart(view);
            } else if (pick < 30) {
                name = QStringLiteral("phone pairs");
                Steps << name;
                if (FrmConsole && Phase() == QLatin1String("qr"))
                    Eval(QStringLiteral("SimHooks.pair()"));
                else
                    Steps.last() += QStringLiteral(" (no code shown)");
            } else if (pick < 38) {
                const bool yes = FRng.bounded(3) != 0;
                name = QStringLiteral("close the QR window, answer %1").arg(yes ? "Yes" : "No");
                Steps << name;
                if (FrmConsole && FrmConsole->FrmQRCode && FrmConsole->FrmQRCode->isVisible()) {
                    Dialogs::QueueAnswer(yes ? mrYes : mrNo);
                    FrmConsole->FrmQRCode->close();
                } else {
                    Steps.last() += QStringLiteral(" (not shown)");
                }
            } else if (pick < 46) {
                static const TFormQrCodeType styles[] = {Ft_Http, Ft_Desktop, Ft_None};
                const TFormQrCodeType style = styles[FRng.bounded(3)];
                name = QStringLiteral("SetQrCodeStyle(%1)").arg(int(style));
                Steps << name;
                E.SetQrCodeStyle(style);
            } else if (pick < 52) {
                Steps << QStringLiteral("FormQrCodeStop");
                E.FormQrCodeStop();
            } else if (pick < 57) {
                Steps << QStringLiteral("FormQrCodeReloader");
                E.FormQrCodeReloader();
            } else if (pick < 62) {
                Steps << QStringLiteral("SetFormQrCodeShowing(true)");
                E.SetFormQrCodeShowing(true);
            } else if (pick < 68) {
                Steps << QStringLiteral("phone logs out");
                if (FrmConsole && Phase() == QLatin1String("ready"))
                    Eval(QStringLiteral("SimHooks.logoutFromPhone()"));
                else
                    Steps.last() += QStringLiteral(" (not logged in)");
            } else if (pick < 76) {
                Steps << QStringLiteral("Disconnect");
                // Without a host there is nothing to close and the status stays as it is.
                const bool hadHost = ZUduvuzConsole() != nullptr;
                E.Disconnect();
                if ((hadHost && E.Status() != Inject_Destroy) || ZUduvuzConsole())
                    return Fail(QStringLiteral("Disconnect ended at status %1 with %2 host")
                                    .arg(int(E.Status()))
                                    .arg(ZUduvuzConsole() ? "a" : "no"));
            } else if (pick < 80) {
                Steps << QStringLiteral("ShutDown(true) answered No");
                Dialogs::QueueAnswer(mrNo);
                try {
                    E.ShutDown(true);
                    return Fail(QStringLiteral("ShutDown answered No went on"));
                } catch (const EAbort &) {
                }
            } else if (pick < 88) {
                const QString text = QStringLiteral("walk %1").arg(Steps.size() + 1);
                Steps << QStringLiteral("Send(%1)").arg(text);
                const bool ready = E.Authenticated();
                E.Send(QStringLiteral("11988880001"), text);
                if (ready &&
                    !WaitFor([&] { return !E.Authenticated() || PageCalls("sendMessageToID", text) > 0; },
                             15000))
                    return Fail(QStringLiteral("a Send while ready never reached the page"));
            } else {
                const int ms = 300 + int(FRng.bounded(2000));
                Steps << QStringLiteral("wait %1 ms").arg(ms);
                SleepNoFreeze(ms);
            }
        } catch (const EAbort &) {
            return Fail(QStringLiteral("unexpected silent abort"));
        } catch (const Exception &e) {
            if (!KnownRefusal(e.Message()))
                return Fail(QStringLiteral("raised: ") + e.Message());
            Steps.last() += QStringLiteral(" (refused: %1)").arg(e.Message());
        }
        SleepNoFreeze(150);
        return true;
    }

    bool Check()
    {
        FWatch.Sample();
        if (FWatch.MaxHosts > 1)
            return Fail(QStringLiteral("%1 page hosts at once").arg(FWatch.MaxHosts));
        if (E.Status() == Inject_Destroy && ZUduvuzConsole())
            return Fail(QStringLiteral("a page host outlives Inject_Destroy"));
        if (E.Status() == Server_Disconnecting || E.Status() == Inject_Destroying)
            return Fail(QStringLiteral("a closing status outside a close: %1").arg(int(E.Status())));
        if (E.Authenticated()) {
            // A reload or a logout on the phone may be under way: the status must follow quickly.
            const bool scriptThere = WaitFor(
                [&] {
                    return !E.Authenticated() ||
                           (FrmConsole && Eval(QStringLiteral("typeof window.WAPI")).toString() == "object");
                },
                5000);
            if (!scriptThere)
                return Fail(QStringLiteral("ready without the script in the page"));
        }
        if (E.Status() == Server_Connected && FWatch.SinceStatus.elapsed() > StuckMs)
            return Fail(
                QStringLiteral("held at Server_Connected for %1 ms").arg(FWatch.SinceStatus.elapsed()));
        return true;
    }

    // The operator's way back from wherever the walk ended.
    bool Finish()
    {
        Steps << QStringLiteral("-- recovery: Disconnect, start, pair, send, Disconnect");
        try {
            const bool hadHost = ZUduvuzConsole() != nullptr;
            E.Disconnect();
            if ((hadHost && E.Status() != Inject_Destroy) || ZUduvuzConsole())
                return Fail(QStringLiteral("the first Disconnect of the recovery did not end the session"));
            if (E.FormQrCodeType() != Ft_Http)
                E.SetQrCodeStyle(Ft_Http);
            E.FormQrCodeStart(true);
            if (!WaitFor([&] { return E.Authenticated() || Phase() == QLatin1String("qr"); }, 30000))
                return Fail(
                    QStringLiteral("after a new start the page shows neither a code nor the session"));
            if (!E.Authenticated())
                Eval(QStringLiteral("SimHooks.pair()"));
            if (!WaitFor([&] { return E.Authenticated(); }, 30000))
                return Fail(QStringLiteral("pairing after a new start never reached Inject_Initialized"));
            if (!SendReachesPage(E, QStringLiteral("after the walk")))
                return Fail(QStringLiteral("a Send after the recovery never reached the page"));
            // The profile is left logged out, as the walk found it.
            Eval(QStringLiteral("localStorage.removeItem('websim.session'); true"));
            E.Disconnect();
        } catch (const std::exception &e) {
            return Fail(QStringLiteral("the recovery raised: ") + QString::fromUtf8(e.what()));
        }
        FWatch.Sample();
        if (FWatch.MaxHosts > 1)
            return Fail(QStringLiteral("%1 page hosts at once").arg(FWatch.MaxHosts));
        if (E.Status() != Inject_Destroy || ZUduvuzConsole() || PageHosts() > 0)
            return Fail(QStringLiteral("the final Disconnect left a page host"));
        if (!FWatch.ProcessesGone(15000))
            return Fail(QStringLiteral("browser processes left after the final Disconnect"));
        return true;
    }

private:
    QRandomGenerator FRng;
    TWatch FWatch;

    bool Fail(const QString &PText)
    {
        Failure = PText;
        return false;
    }
};

} // namespace EngineWalk

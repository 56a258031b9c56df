#pragma once
// What the runs and the service control need of the main window: its log, its progress bar, its
// status labels and desktop notifications. The window implements it; the logic behind the window
// (service control, dispatch, validation) only talks to this, so tests can drive it without clicks.

#include <QString>

class TPainelPrincipal
{
public:
    virtual ~TPainelPrincipal() = default;

    // The log: one line per event, appended at the end.
    virtual void LogAdd(const QString &linha) = 0;
    virtual int LogCount() const = 0;
    virtual void LogClear() = 0;

    virtual void ProgressSetMax(int maximo) = 0;
    virtual void ProgressSetPos(int posicao) = 0;
    virtual int ProgressPos() const = 0;

    virtual void SetStatus(const QString &texto) = 0; // lblStatus
    // What a run waits for, shown until it changes; empty clears it.
    virtual void SetSituacao(const QString &texto) = 0;
    // The sending governor's line for the number in use: today's count against the cap, the next
    // send's time and why it waits; empty clears it.
    virtual void SetGovernador(const QString &texto) = 0;
    virtual void SetNumeroCampanha(int campanha) = 0;     // numero_campanha
    virtual void ShowDeveloperControls(bool visivel) = 0; // developer test controls

    // One desktop notification; never waits for the operator.
    virtual void Aviso(const QString &msg, const QString &tipo) = 0;
    // The login and settings window, modal.
    virtual void MostraConfiguracao() = 0;

    // The senders of the running campaign, how many each sent and which are alive (TextoRemetentes);
    // empty clears it.
    virtual void MostraRemetentes(const QString & /*texto*/) {}

    // Lets pending window events run once.
    virtual void ProcessMessages() = 0;
};

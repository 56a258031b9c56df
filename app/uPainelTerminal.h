#pragma once
// The main window's panel for a sender without a window: every log line, the status, what a run
// waits for, the progress and the notifications are printed to a stream (standard output), one
// line each, and the log lines are also written to the operator's log file when one is given.

#include "app/uPainelPrincipal.h"

#include <cstdio>
#include <memory>

class TDailyLogFile;

class TPainelTerminal : public TPainelPrincipal
{
public:
    explicit TPainelTerminal(std::FILE *saida = stdout, std::unique_ptr<TDailyLogFile> arquivoLog = nullptr);
    ~TPainelTerminal() override;

    // The operator's log file, or null.
    TDailyLogFile *ArquivoLog() const { return FArquivoLog.get(); }

    void LogAdd(const QString &linha) override;
    int LogCount() const override { return FLinhas; }
    void LogClear() override { FLinhas = 0; }
    // The progress is printed as "Progresso: N/M" when the position changes.
    void ProgressSetMax(int maximo) override;
    void ProgressSetPos(int posicao) override;
    int ProgressPos() const override { return FPosicao; }
    void SetStatus(const QString &texto) override;
    void SetSituacao(const QString &texto) override;
    // Printed when it changes.
    void SetGovernador(const QString &texto) override;
    void SetNumeroCampanha(int campanha) override;
    void ShowDeveloperControls(bool) override {}
    void Aviso(const QString &msg, const QString &tipo) override;
    // There is no settings window: the settings come from ERP.INI alone.
    void MostraConfiguracao() override {}
    // Printed when it changes.
    void MostraRemetentes(const QString &texto) override;
    void ProcessMessages() override;

    // A line as it is, without the log file (the QR code's text).
    void Imprime(const QString &texto);

private:
    std::FILE *FSaida;
    std::unique_ptr<TDailyLogFile> FArquivoLog;
    int FLinhas = 0;
    int FMaximo = 0;
    int FPosicao = 0;
    QString FStatus;
    QString FSituacao;
    QString FRemetentes;
    QString FGovernador;
};

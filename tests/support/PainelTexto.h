#pragma once
// The main window's services without a window: log lines, notifications and what a run waits for
// go to standard output (and are kept), for the programs and tests that drive the service directly.

#include "app/uPainelPrincipal.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

class TPainelTexto : public TPainelPrincipal
{
public:
    QStringList Linhas; // every line logged, also after LogClear
    bool Ecoa = true;

    void LogAdd(const QString &linha) override
    {
        Linhas << linha;
        if (Ecoa) {
            std::printf("%s\n", qPrintable(linha));
            std::fflush(stdout);
        }
        ++FLinhas;
    }
    int LogCount() const override { return FLinhas; }
    void LogClear() override { FLinhas = 0; }
    void ProgressSetMax(int) override {}
    void ProgressSetPos(int posicao) override { FPos = posicao; }
    int ProgressPos() const override { return FPos; }
    void SetStatus(const QString &) override {}
    void SetSituacao(const QString &texto) override
    {
        if (!texto.isEmpty())
            LogAdd(QStringLiteral("SITUACAO ") + texto);
    }
    void SetGovernador(const QString &texto) override
    {
        if (texto == Governador)
            return;
        Governador = texto;
        if (!texto.isEmpty())
            LogAdd(QStringLiteral("GOVERNADOR ") + texto);
    }
    QString Governador;
    void SetNumeroCampanha(int) override {}
    void ShowDeveloperControls(bool) override {}
    void Aviso(const QString &msg, const QString &tipo) override
    {
        LogAdd(QStringLiteral("AVISO ") + tipo + QStringLiteral(": ") + msg);
    }
    void MostraConfiguracao() override {}
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    bool Contem(const QString &texto) const
    {
        for (const QString &l : Linhas)
            if (l.contains(texto))
                return true;
        return false;
    }

private:
    int FLinhas = 0;
    int FPos = 0;
};

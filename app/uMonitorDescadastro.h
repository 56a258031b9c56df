#pragma once
// Watches the campaign engine's incoming messages for opt-out words, also while a dispatch runs:
// the page's monitor reports unread chats every few seconds, and each chat whose person answered
// with one of the customer's words is recorded as opted out, gets the confirmation once and is
// marked read. Other messages are left unread for the operator, as they always were.

#include "app/uDescadastro.h"
#include "app/uRegistroDescadastro.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class TBotDAO;
class TChatClass;
class TChatList;
class TDiarioEnvios;
class ZUduvuz;

class TMonitorDescadastro
{
public:
    TMonitorDescadastro(ZUduvuz &Inject, TBotDAO &Dao, TDiarioEnvios &Diario,
                        std::function<void(const QString &)> Log);

    // The customer's settings are read again after this long (and at once after RecarregaConfig).
    int ValidadeConfigMs = 30000;

    // The engine's unread chats.
    void RecebeNaoLidas(const TChatList *Chats);
    // The settings were changed on the settings window.
    void RecarregaConfig() { FConfigCliente = -1; }

    // Confirmations the engine accepted and still holds (it hands each to the page after its random
    // pause). The close waits for them: withdrawn there, they would never be sent, and never again.
    int ConfirmacoesNoEngine();
    void AguardaConfirmacoes(int esperaMs);

private:
    ZUduvuz &FInject;
    TBotDAO &FDao;
    TDiarioEnvios &FDiario;
    TRegistroDescadastro FRegistro;
    std::function<void(const QString &)> FLog;
    TConfigDescadastro FConfig;
    int FConfigCliente = -1;
    QElapsedTimer FConfigLida;
    QSet<QString> FTratadas;      // message keys already recorded by this program
    QSet<QString> FAvisadas;      // message keys whose failure was logged already
    QList<quint64> FConfirmacoes; // tokens of the confirmations handed to the engine
    bool FEmCurso = false;

    const TConfigDescadastro &Config(int cliente);
    void TrataConversa(const TChatClass &chat, const QStringList &palavras);
    void Confirma(qint64 codigo, const QString &chatId);
    void Linha(const QString &texto);
};

// The text as the page should show it: every line break a CR LF pair, which the page host hands to
// the page as a plain line break.
QString TextoConfirmacaoParaEnvio(const QString &texto);

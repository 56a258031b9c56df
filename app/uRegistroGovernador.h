#pragma once
// What the sending governor keeps in the campaign database, in tables of the program's own beside
// the send journal: the customer's settings (talvecast_governador, one row per cliente.codigo; no
// row: off), the automatic pauses of a sending number (talvecast_pausas, one row per pause, lifted
// by the operator), and the counts of a number's sends read from the journal.
//
// The pause is kept in the database so that a sender started again by a service manager, or
// another program with the same number, does not resume by itself: only an operator's start of the
// dispatch from the window lifts it, and the lift is recorded.

#include "app/uGovernador.h"

#include <QDateTime>
#include <QString>

class TBotDAO;

class TRegistroGovernador
{
public:
    explicit TRegistroGovernador(TBotDAO &Dao) : FDao(Dao) {}

    static constexpr int VersaoConfiguracao = 1;
    static constexpr int VersaoPausas = 1;

    // Creates or upgrades the governor's tables and the journal's index by sending number. Called
    // from the journal's set-up (TDiarioEnvios::Prepara), which reports a missing right.
    static void Prepara(TBotDAO &Dao);

    // The customer's settings; the governor off when there is no row (*existe false).
    TConfigGovernador Le(int cliente, bool *existe = nullptr);
    // Validated first against the customer's pacing; false with *erro and nothing written when a
    // value is refused.
    bool Grava(int cliente, const TConfigGovernador &config, const TRitmoDisparo &ritmo, QString *erro);

    // The number's sends that may have left (about to be handed to the page, handed, confirmed), as
    // of `agora`: today's, those of the last 60 minutes, and the day of its first.
    TContagemEnvios Conta(const QString &remetente, const QDateTime &agora);

    // The number's pause in force: its reason, or empty when there is none.
    QString PausaAtiva(const QString &remetente, QDateTime *desde = nullptr);
    void GravaPausa(const QString &remetente, int cliente, const QString &motivo, const QDateTime &quando);
    // Lifts the number's pause; false when there was none.
    bool LiberaPausa(const QString &remetente, const QDateTime &quando);

private:
    TBotDAO &FDao;
};

// The states of the journal that count as a send that may have left the program. Listed one by
// one: a state added to the journal later does not count until it is named here.
extern const char *const EstadosQueContam;

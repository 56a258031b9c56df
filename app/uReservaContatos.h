#pragma once
// Several senders on one campaign: each takes the next pending assignment for itself with a short
// transaction (SELECT ... FOR UPDATE SKIP LOCKED on talvecast_fila, whose primary key is the send
// order, so the statement locks the one row it takes) and records the reservation in the send
// journal (state "reservado") with a lease. The reservation becomes the attempt when the sender
// hands the message over; one never handed returns to the pool when its lease ends. An attempt
// handed to a page stays with its sender, which settles it from its own page.
//
// A contact who already heard from a number in the campaign is left to that number while its
// sender is alive. A pause asked in any window is a flag here that every sender reads before each
// reservation.

#include "app/uDiarioEnvios.h"

#include <QString>

class TBotDAO;

// One reserved assignment, with what its message needs.
struct TReserva
{
    qint64 Codigo = 0; // the journal row ("reservado")
    int Disparo = 0;
    int Contato = 0;
    QString Nome;
    QString Telefone;
    QString IdWhatsap;
};

// What keeps a campaign open besides this sender's own work.
struct TSituacaoCampanha
{
    int Livres = 0;           // pending and free to reserve now (sticky ones of a live sender too)
    int ReservadosOutros = 0; // reserved by another sender, lease running
    int EmCursoVivos = 0;     // handed to the page of a live sender, not settled yet
    int Incertos = 0;         // handed to the page of a sender that is not alive
};

class TReservaContatos
{
public:
    explicit TReservaContatos(TBotDAO &Dao) : FDao(Dao) {}

    // How long a reservation holds an assignment that was never handed over.
    int PrazoSegundos = 60;
    // A reservation is turned into an attempt only while at least this much of its lease is left,
    // so that a reservation seen as expired by another sender can no longer become an attempt.
    static constexpr int FolgaSegundos = 10;

    // Whether this server can share a campaign: its version and a trial of the reservation's
    // locking read. False with *motivo set (the program then works alone).
    bool Disponivel(QString *motivo);

    // Queues the campaign's pending assignments that are not queued yet.
    void Enfileira(int campanha);
    // Reserves the next pending assignment for sender `remetenteId` with page number `numero`;
    // false when none is free now.
    bool Reserva(int campanha, const QString &remetenteId, const QString &numero, TReserva *r);
    // Turns this sender's reservation `t.Codigo` into the attempt t (Entregando) before the message
    // may leave; false when the lease ran out (the assignment may be another sender's now).
    bool Abre(TTentativa &t);
    // The queue of a closed campaign is emptied (what it still held can no longer be sent).
    void EsvaziaFila(int campanha);
    // The sender's reservations that were never handed over (it ended or was killed) are withdrawn.
    int LiberaProprias(const QString &remetenteId);

    TSituacaoCampanha Situacao(int campanha, const QString &remetenteId);

    // The pause flag of the campaign (talvecast_campanhas).
    bool Pausada(int campanha);
    void Pausa(int campanha, const QString &quem);
    void Retoma(int campanha);

    // The statement of a reservation's locking read, for the plan check.
    static QString SqlCandidato(bool umaAtribuicao);

private:
    TBotDAO &FDao;
};

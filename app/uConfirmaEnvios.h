#pragma once
// Follows each recorded send from the engine to the chat and settles its journal row:
// - the engine withdrew or dropped it before it reached the page: withdrawn, the contact is pending
//   again (nothing left the program);
// - the page host ran the page's send command: handed to the page;
// - the message is in the chat, acknowledged by the service: confirmed, and only now is the
//   assignment marked sent ("S");
// - it is in the chat with an error acknowledgement, or still missing from the chat well after the
//   page had it (the service refused it; the page has no answer for that): not sent, with the reason.
// What the page holds is read from the chat itself (the page's list of a chat's messages), matched
// by the hash of the text, so a send left open by a killed program or a lost session is settled the
// same way at the next start: the message is in the chat or it is not.
//
// A page script that does not answer the chat listing cannot confirm anything: then a send handed
// to the page counts as sent (as before the journal existed) and the log says so once, and sends
// left open by an earlier run stay uncertain for the operator to decide.

#include "app/uDiarioEnvios.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

// One of the account's own messages as its chat shows it.
struct TMensagemConversa
{
    QString Id;
    QString Texto;
    QString Legenda;
    qint64 T = 0; // seconds since the epoch
    int Ack = 0;  // -1 error, 0 waiting in the page, 1 with the service, 2 delivered, 3 read
};

// What the chat says of one attempt.
enum class TDecisaoEnvio { Confirmar, NaoEnviado, Retirar, Aguardar };
struct TAcertoEnvio
{
    TDecisaoEnvio Decisao = TDecisaoEnvio::Aguardar;
    QString MensagemId; // the message that settles it (Confirmar, NaoEnviado with an error)
    int Ack = INT_MIN;
    QString Motivo;
};

// The settling rule. `mensagens`: the chat's own messages, oldest first; `usadas`: messages that
// already settled another attempt. `anterior`: the attempt was left open by a program or session
// that ended (its message is in the chat by now or never will be); otherwise `msDesdeEntrega` is the
// time since the page host ran its send, and a message still missing after `prazoMs` was refused.
// A message older than the attempt (an earlier campaign's same text) never counts.
TAcertoEnvio AcertaTentativa(const TTentativa &t, bool anterior, qint64 msDesdeEntrega, int prazoMs,
                             const QList<TMensagemConversa> &mensagens, const QSet<QString> &usadas);

class TChatList;
class TEsperaBanco;
class ZUduvuz;

class TConfirmaEnvios : public QObject
{
    Q_OBJECT
public:
    TConfirmaEnvios(ZUduvuz &Inject, TDiarioEnvios &Diario, TEsperaBanco &Espera,
                    std::function<void(const QString &)> Log, QObject *parent = nullptr);
    ~TConfirmaEnvios() override;

    // How long after the hand-over a message may still be missing from its chat (the page may be
    // waiting for a number lookup or a file); later it counts as refused by the service.
    int PrazoConfirmacaoMs = 30000;
    // How long the first chat listing of a session may go unanswered before the page script is
    // taken for one that cannot list a chat.
    int PrazoListagemMs = 20000;
    // Between two listings of one chat.
    int IntervaloConsultaMs = 1000;
    // Chats asked in one listing (one listing at a time), and how long it may go unanswered.
    int ConversasPorListagem = 20;
    int RespostaListagemMs = 5000;
    // A send handed to the page and not confirmed this long is recorded as handed.
    int EntregueSemConfirmacaoMs = 2000;

    // Told of each send settled as confirmed or as not sent (after its row was written): the
    // sending governor counts the service's refusals in a row.
    std::function<void(const TTentativa &, TEstadoTentativa, const QString &)> OnAcerto;

    // A send the engine accepted with `token` (its AcceptedSends() right after the call).
    void Acompanha(const TTentativa &t, quint64 token);

    // Settles the attempts of the campaign (0: all) left open by an earlier run or session of this
    // sender (TDiarioEnvios::EmAberto), from the page's chats; waits at most esperaMs. Answers how
    // many stay uncertain. Another sender's attempts are never in this page's chats.
    int AcertaAbertos(int campanha, int esperaMs);

    // Waits until every followed send is settled, at most esperaMs, or until `desiste` answers
    // true. Answers how many are still open.
    int Aguarda(int esperaMs, const std::function<bool()> &desiste = {});

    // Withdraws from the engine every followed send that has not reached the page host; their rows
    // are withdrawn (the contacts pending again).
    int RetiraDoEngine(const QString &motivo);

    // Forgets the followed sends without settling them: what they became is settled from the chats
    // at the next start (the session or the program ends).
    void Esquece();

    // The engine's answer to a chat listing.
    void RecebeConversa(const TChatList *Chats);

    int Acompanhando() const { return int(FAcompanhados.size()); }
    // True once the page answered a chat listing in this session.
    bool PaginaLista() const { return FPaginaLista; }
    // The session of the page changed (a new pairing or a reload): listings start again.
    void NovaSessao();

private:
    struct TAcompanhado
    {
        TTentativa T;
        quint64 Token = 0; // 0: left open by an earlier run; not followed in the engine
        bool NaPagina = false;
        bool EntregueGravado = false;
        QElapsedTimer DesdeEntrega;
    };
    ZUduvuz &FInject;
    TDiarioEnvios &FDiario;
    TEsperaBanco &FEspera;
    std::function<void(const QString &)> FLog;
    QList<TAcompanhado> FAcompanhados;
    QHash<QString, qint64> FConsultado; // chat id -> when it was last asked (ms of FRelogio)
    QHash<QString, qint64> FEmCurso;    // listings asked and not answered yet
    QSet<QString> FMensagensUsadas;     // message ids that confirmed an attempt
    QElapsedTimer FRelogio;
    qint64 FPrimeiraConsulta = -1;
    bool FPaginaLista = false;
    bool FSemListagemDito = false;
    bool FSemListagem = false;
    bool FNoPasso = false;
    QTimer FTimer;

    void Passo();
    void LeEngine();
    void Consulta();
    void GravaEntregues();
    void Settle(qsizetype i, TEstadoTentativa estado, const QString &motivo, int ack);
    bool Grava(const QString &oque, const std::function<void()> &grava);
    void Linha(const QString &texto);
};

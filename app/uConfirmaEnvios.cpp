#include "app/uConfirmaEnvios.h"

#include "app/funcoes.h"
#include "app/uEsperaBanco.h"
#include "engine/uZUduvuz.h"
#include "platform/ApplicationState.h"
#include "platform/Waits.h"
#include "protocol/uZUduvuz.Classes.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

// Also the slice Aguarda sleeps between two looks at the list, so a wait overshoots its limit by
// about one slice.
constexpr int PassoMs = 100;
// A message's time comes from the page in whole seconds, and two clocks may differ a little.
constexpr qint64 FolgaSegundos = 5;

} // namespace

// The first message that fits decides, and without one the age of the attempt does. An answer left
// at its default means Aguardar.
TAcertoEnvio AcertaTentativa(const TTentativa &t, bool anterior, qint64 msDesdeEntrega, int prazoMs,
                             const QList<TMensagemConversa> &mensagens, const QSet<QString> &usadas)
{
    TAcertoEnvio r;
    // Milliseconds are dropped before the allowance is taken off: an attempt created at 1000.9 s
    // accepts messages from second 995 on and skips one from 994.
    const qint64 desde = t.Criado.toSecsSinceEpoch() - FolgaSegundos;
    for (const TMensagemConversa &m : mensagens) {
        // Skipping used messages makes two sends of the same text to one chat need two messages;
        // otherwise one message would confirm both.
        if (m.T < desde || usadas.contains(m.Id))
            continue;
        // The text may come back as the body or as the caption, so a match on either is enough.
        if (HashTexto(m.Texto) != t.TextoHash && HashTexto(m.Legenda) != t.TextoHash)
            continue;
        // An acknowledgement of 0 enters neither branch and returns Aguardar at once. The time
        // limit below is therefore not applied to a message that is already in the chat, however
        // long it waits there.
        if (m.Ack < 0) {
            r.Decisao = TDecisaoEnvio::NaoEnviado;
            r.MensagemId = m.Id;
            r.Ack = m.Ack;
            r.Motivo = QStringLiteral("o WhatsApp recusou a mensagem (erro de envio na conversa).");
        } else if (m.Ack >= 1) {
            r.Decisao = TDecisaoEnvio::Confirmar;
            r.MensagemId = m.Id;
            r.Ack = m.Ack;
        }
        // Still on the clock in the page: asked again later.
        return r;
    }
    // Tested before the time limit, because an attempt from an earlier run has no hand-over clock
    // and its caller passes 0 ms. Retirar puts the contact back to pending, while NaoEnviado
    // leaves a failure for the operator.
    if (anterior) {
        r.Decisao = TDecisaoEnvio::Retirar;
        r.Motivo = QStringLiteral("o programa ou a sessão terminou antes de a mensagem chegar ao WhatsApp.");
    } else if (msDesdeEntrega > prazoMs) {
        // The limit itself still waits: with 30000 ms, a message missing at 30000 is asked for
        // again and at 30001 it is given up, with "30 s" in the reason.
        r.Decisao = TDecisaoEnvio::NaoEnviado;
        r.Motivo =
            QStringLiteral("a mensagem não apareceu na conversa %1 s depois de entregue à página: o WhatsApp "
                           "não a aceitou.")
                .arg(prazoMs / 1000);
    }
    return r;
}

TConfirmaEnvios::TConfirmaEnvios(ZUduvuz &Inject, TDiarioEnvios &Diario, TEsperaBanco &Espera,
                                 std::function<void(const QString &)> Log, QObject *parent)
    : QObject(parent), FInject(Inject), FDiario(Diario), FEspera(Espera), FLog(std::move(Log))
{
    // This clock is not restarted by NovaSessao; the times in FConsultado, FEmCurso and
    // FPrimeiraConsulta are all readings of it. The timer stays stopped until there is something
    // to follow.
    FRelogio.start();
    FTimer.setInterval(PassoMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Passo(); });
}

TConfirmaEnvios::~TConfirmaEnvios() = default;

void TConfirmaEnvios::Linha(const QString &texto)
{
    if (FLog)
        FLog(Agora() + QStringLiteral(" - ") + texto);
}

// Answers whether the work was done; callers write their log line only on true, so the log does
// not report an end that the journal lacks.
bool TConfirmaEnvios::Grava(const QString &oque, const std::function<void()> &grava)
{
    // A write that cannot be made before the program ends is settled from the chat at the next
    // start, since the row stays open.
    return FEspera.Grava(oque, grava, [] { return ApplicationTerminating(); });
}

// The token must not be 0, or the send would be taken for one left by an earlier run. The attempt
// needs its Codigo from TDiarioEnvios::Abre, since the later writes find the row by it.
void TConfirmaEnvios::Acompanha(const TTentativa &t, quint64 token)
{
    TAcompanhado a;
    a.T = t;
    a.Token = token;
    FAcompanhados.append(a);
    if (!FTimer.isActive())
        FTimer.start();
}

// The followed sends and the used message ids survive, as they belong to the chats and not to the
// page's session. FSemListagemDito is kept too, so the notice about a page without listing is
// logged once per object.
void TConfirmaEnvios::NovaSessao()
{
    FConsultado.clear();
    FEmCurso.clear();
    FPrimeiraConsulta = -1;
    FPaginaLista = false;
    FSemListagem = false;
}

// Nothing is written: the rows keep an open state, which is what EmAberto looks for.
void TConfirmaEnvios::Esquece()
{
    FAcompanhados.clear();
    FTimer.stop();
}

void TConfirmaEnvios::Settle(qsizetype i, TEstadoTentativa estado, const QString &motivo, int ack)
{
    const TTentativa t = FAcompanhados.at(i).T;
    // Taken out first: a write that waits for the database lets this run again.
    FAcompanhados.removeAt(i);
    const QString quem =
        t.Nome.isEmpty() ? t.ChatId : t.Nome + QStringLiteral(" (") + t.ChatId + QLatin1Char(')');
    switch (estado) {
    case TEstadoTentativa::Confirmado:
        if (Grava(QStringLiteral("o envio a %1").arg(quem), [&] { FDiario.ConfirmaEnvio(t.Codigo, ack); }) &&
            OnAcerto)
            OnAcerto(t, estado, motivo);
        break;
    case TEstadoTentativa::NaoEnviado:
        if (Grava(QStringLiteral("a falha do envio a %1").arg(quem),
                  [&] { FDiario.NaoEnviado(t.Codigo, motivo, ack); })) {
            Linha(QStringLiteral("Não enviado a %1: %2 O contato fica com falha na campanha: veja "
                                 "\"Pendências da campanha\".")
                      .arg(quem, motivo));
            if (OnAcerto)
                OnAcerto(t, estado, motivo);
        }
        break;
    case TEstadoTentativa::Retirado:
        if (Grava(QStringLiteral("a retirada do envio a %1").arg(quem),
                  [&] { FDiario.Retirado(t.Codigo, motivo); }))
            Linha(QStringLiteral("Não enviado a %1: %2 O contato voltou a pendente.").arg(quem, motivo));
        break;
    default:
        break;
    }
}

void TConfirmaEnvios::LeEngine()
{
    // Tokens that match no followed entry are passed over.
    const QList<quint64> entregues = FInject.TakeHandedSendTokens();
    for (quint64 token : entregues) {
        for (qsizetype i = 0; i < FAcompanhados.size(); ++i) {
            TAcompanhado &a = FAcompanhados[i];
            if (a.Token != token)
                continue;
            a.NaPagina = true;
            // The confirmation limit, the 200 ms pause and the late hand-over record all count
            // from this moment, when the token is read, not from the page's own clock.
            a.DesdeEntrega.start();
            break;
        }
    }
    const auto descartados = FInject.TakeDroppedSendTokens();
    for (const auto &d : descartados) {
        for (qsizetype i = 0; i < FAcompanhados.size(); ++i) {
            if (FAcompanhados.at(i).Token != d.Token)
                continue;
            Settle(i, TEstadoTentativa::Retirado,
                   d.Reason.isEmpty() ? QStringLiteral("a mensagem não chegou ao WhatsApp.") : d.Reason,
                   INT_MIN);
            // A token belongs to one entry, and after Settle the indexes are no longer those the
            // loop started with.
            break;
        }
    }
}

void TConfirmaEnvios::GravaEntregues()
{
    // Most sends are confirmed within a moment of the hand-over; the journal says "handed to the
    // page" only for the ones that are not (both states are settled alike after a crash).
    for (TAcompanhado &a : FAcompanhados) {
        if (!a.NaPagina || a.EntregueGravado || a.DesdeEntrega.elapsed() < EntregueSemConfirmacaoMs)
            continue;
        // Set before the write and left set if it fails, so the hand-over is tried once. A row
        // that misses it stays "entregando", which counts as open just the same.
        a.EntregueGravado = true;
        const qint64 codigo = a.T.Codigo;
        Grava(QStringLiteral("a entrega do envio à página"), [&] { FDiario.Entregue(codigo); });
    }
}

void TConfirmaEnvios::Consulta()
{
    const qint64 agora = FRelogio.elapsed();
    // If the first listing was asked at 5000 ms and the limit is 20000, the page is given up from
    // 25001 on. The flag then holds until NovaSessao.
    if (!FPaginaLista && FPrimeiraConsulta >= 0 && agora - FPrimeiraConsulta > PrazoListagemMs)
        FSemListagem = true;
    if (FSemListagem) {
        if (!FSemListagemDito) {
            FSemListagemDito = true;
            Linha(QStringLiteral("O script da página não respondeu à listagem das mensagens de uma conversa "
                                 "(getChatMessages): os envios são dados como feitos quando entregues à "
                                 "página, sem a confirmação do WhatsApp."));
        }
        // Runs from the end so that a removal does not shift the entries still to be visited.
        // Attempts with token 0 are left alone: nothing shows that they reached the page, and
        // AcertaAbertos reports them as uncertain.
        for (qsizetype i = FAcompanhados.size() - 1; i >= 0; --i)
            if (FAcompanhados.at(i).NaPagina)
                Settle(i, TEstadoTentativa::Confirmado, QString(), INT_MIN);
        return;
    }
    // A listing is a page command like the sends, and each answer costs the page host a pause: the
    // chats due are asked together, in one listing at a time, so that they never hold the sends
    // back. A listing that gets no answer is given up after a while.
    for (auto it = FEmCurso.begin(); it != FEmCurso.end();)
        it = agora - it.value() > RespostaListagemMs ? FEmCurso.erase(it) : std::next(it);
    // The answer clears chats one by one, so a partial answer holds back the next listing until
    // the remaining chats arrive or expire.
    if (!FEmCurso.isEmpty())
        return;
    QStringList chats;
    for (const TAcompanhado &a : std::as_const(FAcompanhados)) {
        if (chats.size() >= ConversasPorListagem)
            break;
        // Sends still in the engine cannot be in the chat yet. FEmCurso was empty before this
        // loop, so the second test catches a chat already added by another attempt and spends one
        // place on it.
        if (!(a.NaPagina || a.Token == 0) || FEmCurso.contains(a.T.ChatId))
            continue;
        // The page needs a moment to take the message into the chat.
        if (a.NaPagina && a.DesdeEntrega.elapsed() < 200)
            continue;
        // A chat asked at 10000 ms is due again from 11000 with the default interval.
        const auto ultima = FConsultado.constFind(a.T.ChatId);
        if (ultima != FConsultado.cend() && agora - ultima.value() < IntervaloConsultaMs)
            continue;
        FEmCurso.insert(a.T.ChatId, agora);
        FConsultado.insert(a.T.ChatId, agora);
        chats.append(a.T.ChatId);
    }
    if (chats.isEmpty())
        return;
    // Counted from the first real request, so a session that had nothing to ask is not taken for a
    // page that cannot answer.
    if (FPrimeiraConsulta < 0)
        FPrimeiraConsulta = agora;
    if (chats.size() == 1)
        FInject.GetChatMessages(chats.first());
    else
        FInject.GetChatsMessages(chats);
}

void TConfirmaEnvios::Passo()
{
    // A write that waits for the database runs the event loop, and with it this timer.
    if (FNoPasso)
        return;
    // The guard below clears the flag on every way out, an exception included; left set, it would
    // stop all later passes.
    FNoPasso = true;
    const auto fim = qScopeGuard([this] { FNoPasso = false; });
    // Hand-overs are read first because the two following steps look at NaPagina. Both this and
    // GravaEntregues also run without an authenticated session, so drops are still settled while
    // the page is logged out.
    LeEngine();
    GravaEntregues();
    if (FInject.Authenticated())
        Consulta();
    if (FAcompanhados.isEmpty())
        FTimer.stop();
}

void TConfirmaEnvios::RecebeConversa(const TChatList *Chats)
{
    if (!Chats)
        return;
    // Even an empty listing proves that the page can answer.
    FPaginaLista = true;
    for (const auto &chat : Chats->result()) {
        if (!chat)
            continue;
        const QString id = chat->id();
        FEmCurso.remove(id);
        QList<TMensagemConversa> mensagens;
        // A contact who sends the same text back must not confirm our send, so only the account's
        // own messages are kept.
        for (const auto &m : chat->messages())
            if (m && m->fromMe())
                mensagens.append({m->id(), m->body(), m->Caption(), qint64(m->t()), int(m->ack())});
        // Oldest first, as AcertaTentativa expects: of two equal texts, the attempt followed first
        // takes the older message. Messages of the same second keep the page's order.
        std::stable_sort(mensagens.begin(), mensagens.end(),
                         [](const TMensagemConversa &a, const TMensagemConversa &b) { return a.T < b.T; });
        for (qsizetype i = 0; i < FAcompanhados.size();) {
            const TAcompanhado &a = FAcompanhados.at(i);
            // The index advances only for entries that stay; Settle brings the next entry to the
            // same place.
            if (a.T.ChatId != id || !(a.NaPagina || a.Token == 0)) {
                ++i;
                continue;
            }
            const TAcertoEnvio acerto =
                AcertaTentativa(a.T, a.Token == 0, a.NaPagina ? a.DesdeEntrega.elapsed() : 0,
                                PrazoConfirmacaoMs, mensagens, FMensagensUsadas);
            // Reserved before Settle, whose write may let another listing in, and that one could
            // otherwise use the same message for a second attempt.
            if (!acerto.MensagemId.isEmpty())
                FMensagensUsadas.insert(acerto.MensagemId);
            switch (acerto.Decisao) {
            case TDecisaoEnvio::Confirmar:
                Settle(i, TEstadoTentativa::Confirmado, QString(), acerto.Ack);
                break;
            case TDecisaoEnvio::NaoEnviado:
                Settle(i, TEstadoTentativa::NaoEnviado, acerto.Motivo, acerto.Ack);
                break;
            case TDecisaoEnvio::Retirar:
                Settle(i, TEstadoTentativa::Retirado, acerto.Motivo, INT_MIN);
                break;
            case TDecisaoEnvio::Aguardar:
                ++i;
                break;
            }
        }
    }
}

int TConfirmaEnvios::AcertaAbertos(int campanha, int esperaMs)
{
    QList<TTentativa> abertos;
    if (!Grava(QStringLiteral("a leitura dos envios em aberto"),
               [&] { abertos = FDiario.EmAberto(campanha, FInject.MyNumber()); }))
        return 0;
    int novos = 0;
    for (const TTentativa &t : std::as_const(abertos)) {
        bool seguido = false;
        for (const TAcompanhado &a : std::as_const(FAcompanhados))
            seguido = seguido || a.T.Codigo == t.Codigo;
        if (seguido)
            continue;
        TAcompanhado a;
        a.T = t;
        FAcompanhados.append(a);
        ++novos;
    }
    if (novos == 0)
        return 0;
    Linha(QStringLiteral("Conferindo na conversa %1 envio(s) que ficaram sem confirmação…").arg(novos));
    if (!FTimer.isActive())
        FTimer.start();
    Aguarda(esperaMs, [this] {
        for (const TAcompanhado &a : std::as_const(FAcompanhados))
            if (a.Token == 0)
                return FSemListagem;
        return true;
    });
    int incertos = 0;
    for (qsizetype i = FAcompanhados.size() - 1; i >= 0; --i) {
        if (FAcompanhados.at(i).Token == 0) {
            FAcompanhados.removeAt(i);
            ++incertos;
        }
    }
    if (incertos > 0)
        Linha(QStringLiteral("%1 envio(s) continuam incertos (a página não mostrou a conversa): não serão "
                             "repetidos sozinhos; veja \"Pendências da campanha\".")
                  .arg(incertos));
    return incertos;
}

// The count covers all followed sends, not only those present at the start. With esperaMs 0 it
// answers at once.
int TConfirmaEnvios::Aguarda(int esperaMs, const std::function<bool()> &desiste)
{
    QElapsedTimer relogio;
    relogio.start();
    while (!FAcompanhados.isEmpty() && relogio.elapsed() < esperaMs && !ApplicationTerminating()) {
        if (desiste && desiste())
            break;
        // A pass stops the timer when the list is empty, and a send may have been added since.
        if (!FTimer.isActive())
            FTimer.start();
        // The timer and the page's answers need the event loop; a plain sleep here would leave
        // nothing to settle the sends.
        WaitProcessingEvents(PassoMs);
    }
    return int(FAcompanhados.size());
}

int TConfirmaEnvios::RetiraDoEngine(const QString &motivo)
{
    // Brings NaPagina up to date first, so that a send the page already has is not withdrawn and
    // then sent a second time.
    LeEngine();
    const QList<quint64> retirados = FInject.CancelPendingSendTokens();
    int n = 0;
    for (quint64 token : retirados) {
        for (qsizetype i = 0; i < FAcompanhados.size(); ++i) {
            if (FAcompanhados.at(i).Token == token && !FAcompanhados.at(i).NaPagina) {
                Settle(i, TEstadoTentativa::Retirado, motivo, INT_MIN);
                // Sends that LeEngine has just settled as dropped are not part of this count.
                ++n;
                break;
            }
        }
    }
    return n;
}

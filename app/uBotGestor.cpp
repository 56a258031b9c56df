#include "app/uBotGestor.h"

#include "engine/uZUduvuz.h"
#include "protocol/uZUduvuz.Classes.h"

#include <QTimer>

TBotManager::TBotManager(QObject *AOwner) : QObject(AOwner) {}

TBotManager::~TBotManager()
{
    OnInteracao = nullptr;
    // Listed conversations and those already removed but not yet released; each one's handlers
    // point at this manager, so none may outlive it.
    const QList<TBotConversa *> all = findChildren<TBotConversa *>(QString(), Qt::FindDirectChildrenOnly);
    for (TBotConversa *c : all) {
        c->OnSituacaoAlterada = nullptr;
        c->OnRespostaRecebida = nullptr;
    }
    qDeleteAll(all);
}

void TBotManager::AdministrarChatList(ZUduvuz *AInject, const TChatList *AChats)
{
    if (!AChats)
        return;
    for (const std::unique_ptr<TChatClass> &chat : AChats->result()) {
        if (!chat || chat->isGroup())
            continue;
        if (AInject)
            AInject->ReadMessages(chat->id());
        if (chat->messages().empty())
            continue;
        const TMessagesClass *message = chat->messages().front().get();
        if (!message || !message->sender())
            continue;
        if (!message->sender()->fromMe())
            ProcessarResposta(*message);
    }
}

void TBotManager::ProcessarResposta(const TMessagesClass &AMessagem)
{
    if (!AMessagem.sender())
        return;
    TBotConversa *conversa = BuscarConversa(AMessagem.sender()->id());
    if (!conversa)
        conversa = NovaConversa(AMessagem);
    if (AMessagem.t() == conversa->IDMensagem())
        return;
    conversa->SetIDMensagem(AMessagem.t());
    conversa->SetResposta(AMessagem.body());
    if (AMessagem.lat() != 0 && AMessagem.lng() != 0) {
        conversa->SetLat(AMessagem.lat());
        conversa->SetLng(AMessagem.lng());
    }
    conversa->ReiniciarTimer();
    ProcessarInteracao(conversa);
}

TBotConversa *TBotManager::BuscarConversa(const QString &AID) const
{
    for (TBotConversa *c : FConversas) {
        if (c->ID() == AID)
            return c;
    }
    return nullptr;
}

TBotConversa *TBotManager::NovaConversa(const TMessagesClass &AMessage)
{
    const bool temVaga = FConversas.size() < FSimultaneos;
    auto *conversa = new TBotConversa(this);
    const bool adm = !FSenhaADM.isEmpty() && AMessage.body() == FSenhaADM;
    conversa->SetTipoUsuario(adm ? tpAdm : tpCliente);
    conversa->SetTempoInatividade(FTempoInatividade);
    if (const TSenderClass *sender = AMessage.sender().get()) {
        const QString id = sender->id();
        const int at = id.indexOf(QLatin1Char('@'));
        conversa->SetID(id);
        conversa->SetTelefone(at >= 0 ? id.left(at) : QString());
        conversa->SetNome(sender->pushname().isEmpty() ? sender->formattedName() : sender->pushname());
    }
    conversa->OnSituacaoAlterada = [this](TBotConversa *c) { ConversaSituacaoAlterada(c); };
    conversa->OnRespostaRecebida = [this](TBotConversa *c) { ProcessarInteracao(c); };
    // An application that deletes a conversation itself must not leave it in the list.
    connect(conversa, &QObject::destroyed, this, [this, conversa] { FConversas.removeOne(conversa); });
    FConversas.append(conversa);
    conversa->SetSituacao(temVaga || adm ? saNova : saEmEspera);
    // Counted from the start: a first message that is never taken over (one without a time, which
    // matches the new conversation's IDMensagem 0) must not hold a place in service for ever.
    conversa->ReiniciarTimer();
    return conversa;
}

TBotConversa *TBotManager::BuscarConversaEmEspera() const
{
    for (TBotConversa *c : FConversas) {
        if (c->Situacao() == saEmEspera)
            return c;
    }
    return nullptr;
}

TBotConversa *TBotManager::AtenderProximoEmEspera()
{
    TBotConversa *conversa = BuscarConversaEmEspera();
    if (!conversa)
        return nullptr;
    conversa->SetSituacao(saNova);
    conversa->ReiniciarTimer();
    ProcessarInteracao(conversa);
    return conversa;
}

void TBotManager::ProcessarInteracao(TBotConversa *Conversa)
{
    if (OnInteracao)
        OnInteracao(Conversa);
}

void TBotManager::ConversaSituacaoAlterada(TBotConversa *Conversa)
{
    if (Conversa->Situacao() != saInativa && Conversa->Situacao() != saFinalizada)
        return;
    // One that was already removed has been reported and must not free a second place.
    if (!FConversas.contains(Conversa))
        return;
    ProcessarInteracao(Conversa);
    // A handler that ended it another way has already removed it and served the queue.
    if (RemoverConversa(Conversa))
        AtenderProximoEmEspera();
}

bool TBotManager::RemoverConversa(TBotConversa *Conversa)
{
    if (!FConversas.removeOne(Conversa))
        return false;
    Conversa->FRemovida = true;
    Conversa->FTimer->stop();
    // This may run inside the conversation's own timer tick or state setter, which go on using it
    // after this returns; it is released once control is back in the event loop.
    Conversa->deleteLater();
    return true;
}

QString LinhasGestorInteracao(const TBotConversa &Conversa, const QDateTime &Agora)
{
    return Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(" - ") + Conversa.Nome() +
           QLatin1Char('(') + Conversa.Telefone() + QStringLiteral(") ") + QLatin1Char('\r') +
           SituacaoConversaNome(Conversa.Situacao()) + QLatin1Char('\n') + QStringLiteral("---------------");
}

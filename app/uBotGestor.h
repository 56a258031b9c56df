#pragma once
// The chat session manager: turns the unread chats that a messaging engine reports into
// conversations, one per person, with a limit of simultaneous conversations, a waiting queue, an
// administrator recognised by a pass code, and an inactivity time-out. Every step is reported
// through OnInteracao; what to answer is the application's business.
//
// Conversations are owned by the manager. One that ends (saInativa or saFinalizada) is reported,
// taken out of the list at once and released when control is back in the event loop, so that an
// end reached from inside its own timer tick or from inside an OnInteracao handler never leaves
// the caller holding a freed object. Keep a QPointer to a conversation held past an event.

#include "app/uBotConversa.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class TChatList;
class TMessagesClass;
class ZUduvuz;

class TBotManager : public QObject
{
    Q_OBJECT
public:
    explicit TBotManager(QObject *AOwner = nullptr);
    // Releases every conversation without raising any event.
    ~TBotManager() override;

    // Administrator pass code. Empty (the default) matches no message.
    QString SenhaADM() const { return FSenhaADM; }
    void SetSenhaADM(const QString &Value) { FSenhaADM = Value; }
    // How many conversations (queued ones included) the list may hold before new clients wait.
    int Simultaneos() const { return FSimultaneos; }
    void SetSimultaneos(int Value) { FSimultaneos = Value; }
    // Inactivity time, in milliseconds, given to each new conversation.
    int TempoInatividade() const { return FTempoInatividade; }
    void SetTempoInatividade(int Value) { FTempoInatividade = Value; }

    // Raised for every conversation event. Not set: the bookkeeping happens all the same.
    TNotifyConversa OnInteracao;

    // The conversations, in creation order.
    const QList<TBotConversa *> &Conversas() const { return FConversas; }

    // The entry point for an engine's unread chats. Group chats are skipped (and not marked read);
    // every other chat is marked read through AInject (when given) and its first message, when it
    // has a sender and was not sent by the own account, is taken over.
    void AdministrarChatList(ZUduvuz *AInject, const TChatList *AChats);
    // Takes one message over into its person's conversation, opening one when there is none. A
    // message whose time (t) equals the conversation's IDMensagem was already taken over. A message
    // without a sender record is ignored.
    void ProcessarResposta(const TMessagesClass &AMessagem);
    // The first conversation whose ID equals AID exactly (letter case included), or null.
    TBotConversa *BuscarConversa(const QString &AID) const;
    // Creates, lists and returns a conversation for the message's sender: saNova while the list
    // holds fewer than Simultaneos conversations or for an administrator, else saEmEspera. A
    // conversation that starts in service starts its countdown at once.
    TBotConversa *NovaConversa(const TMessagesClass &AMessage);
    // The first queued conversation in list order, or null.
    TBotConversa *BuscarConversaEmEspera() const;
    // Serves the first queued conversation (saNova, fresh countdown, reported); returns it or null.
    TBotConversa *AtenderProximoEmEspera();
    // Raises OnInteracao when it is set.
    void ProcessarInteracao(TBotConversa *Conversa);
    // Every conversation's state change: an ended one is reported, removed and the queue served.
    void ConversaSituacaoAlterada(TBotConversa *Conversa);

private:
    QString FSenhaADM;
    int FSimultaneos = 20;
    int FTempoInatividade = 300000;
    QList<TBotConversa *> FConversas;

    // False when it was no longer listed.
    bool RemoverConversa(TBotConversa *Conversa);
};

// The main window's log entry for a conversation event: "DD/MM/YYYY HH:NN:SS - Nome(Telefone) ",
// a carriage return and the state's name (e.g. "saNova"), then the separate line "---------------".
// The two lines are joined by "\n"; append the result to the log as one piece.
QString LinhasGestorInteracao(const TBotConversa &Conversa, const QDateTime &Agora);

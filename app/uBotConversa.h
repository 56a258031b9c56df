#pragma once
// One chat session with a person writing to the account: who it is, where it stands, the last
// message taken over and an inactivity countdown. The manager (uBotGestor) creates, owns and ends
// conversations; the fields that it leaves alone are slots for an application's own dialogue.

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class TBotConversa;

// Who is on the other side.
enum TTipoUsuario { tpCliente, tpAdm };

// Where a conversation stands. saEmAtendimento and saFinalizada are set only by an application.
enum TSituacaoConversa {
    saIndefinido,    // a conversation object that was just created
    saNova,          // in service, not yet taken up by the application
    saEmAtendimento, // in service and being handled
    saEmEspera,      // queued: the limit of simultaneous conversations was reached
    saInativa,       // ended by inactivity
    saFinalizada     // ended by the application
};

// The member's own name ("saNova"), as the log shows it.
QString SituacaoConversaNome(TSituacaoConversa Value);

using TNotifyConversa = std::function<void(TBotConversa *Conversa)>;

// A read-write property: Name() reads, SetName() writes.
#define BOT_CONVERSA_PROPERTY(Type, Name)                                                                    \
public:                                                                                                      \
    const Type &Name() const                                                                                 \
    {                                                                                                        \
        return F##Name;                                                                                      \
    }                                                                                                        \
    void Set##Name(const Type &Value)                                                                        \
    {                                                                                                        \
        F##Name = Value;                                                                                     \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type F##Name{};

class TBotConversa : public QObject
{
    Q_OBJECT
public:
    // The inactivity timer is created disabled.
    explicit TBotConversa(QObject *AOwner = nullptr);
    ~TBotConversa() override;

    BOT_CONVERSA_PROPERTY(TTipoUsuario, TipoUsuario)

public:
    TSituacaoConversa Situacao() const { return FSituacao; }
    // A value equal to the current one changes nothing. Otherwise the countdown runs exactly when
    // the new state is saEmAtendimento, and OnSituacaoAlterada is raised.
    void SetSituacao(TSituacaoConversa Value);

    BOT_CONVERSA_PROPERTY(QString, ID)             // the sender's chat id, the conversation's key
    BOT_CONVERSA_PROPERTY(QString, Telefone)       // the chat id before its first "@"
    BOT_CONVERSA_PROPERTY(long double, IDMensagem) // time (t) of the last message taken over
    BOT_CONVERSA_PROPERTY(QString, Nome)
    BOT_CONVERSA_PROPERTY(int, Ponto)
    BOT_CONVERSA_PROPERTY(QString, Complemento)
    BOT_CONVERSA_PROPERTY(bool, Vendedor)
    BOT_CONVERSA_PROPERTY(int, Etapa)        // dialogue step, for an application
    BOT_CONVERSA_PROPERTY(QString, Pergunta) // last question, for an application
    BOT_CONVERSA_PROPERTY(QString, Resposta) // text of the last message taken over
    BOT_CONVERSA_PROPERTY(double, Lat)
    BOT_CONVERSA_PROPERTY(double, Lng)

public:
    // Milliseconds without a message before the conversation ends: never less (the countdown is
    // measured, not only timed), at most a moment more.
    int TempoInatividade() const { return FTempoInatividade; }
    void SetTempoInatividade(int Value);

    TNotifyConversa OnSituacaoAlterada;
    // Installed by the manager for an application's use; the conversation never raises it.
    TNotifyConversa OnRespostaRecebida;

    // Application slots, not created here: an application that uses them creates them.
    std::unique_ptr<QStringList> Listaendereco_aux;
    std::unique_ptr<QStringList> Items;

    BOT_CONVERSA_PROPERTY(int, IDPedido)
    BOT_CONVERSA_PROPERTY(QString, EnderecoCliente)
    BOT_CONVERSA_PROPERTY(QString, Rua)
    BOT_CONVERSA_PROPERTY(QString, Numero)
    BOT_CONVERSA_PROPERTY(QString, Bairro)
    BOT_CONVERSA_PROPERTY(QString, Tipo)
    BOT_CONVERSA_PROPERTY(QString, FormaPGT)
    BOT_CONVERSA_PROPERTY(int, IDInc)
    BOT_CONVERSA_PROPERTY(qint64, MaiorValor) // currency: ten-thousandths (4 fixed decimals)
    BOT_CONVERSA_PROPERTY(int, Usuario)
    BOT_CONVERSA_PROPERTY(QDate, DataPedido)

public:
    // In saNova and saEmAtendimento: a fresh countdown of TempoInatividade. Otherwise nothing.
    void ReiniciarTimer();
    // The timer's tick: the conversation has been idle for TempoInatividade and becomes saInativa.
    void TimerTick();
    // Whether the countdown runs.
    bool TimerAtivo() const;

private:
    friend class TBotManager;
    TSituacaoConversa FSituacao = saIndefinido;
    int FTempoInatividade = 0;
    QTimer *FTimer = nullptr; // single shot, re-armed until the whole time has passed
    QElapsedTimer FOcioso;    // since the countdown started
    // Taken out of its manager's list and waiting to be released: its countdown never runs again.
    bool FRemovida = false;

    void IniciarContagem();
    // The timer's end: TimerTick once TempoInatividade has passed, else a wait for the rest.
    void Expirou();
};

#undef BOT_CONVERSA_PROPERTY

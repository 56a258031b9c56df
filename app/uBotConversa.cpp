#include "app/uBotConversa.h"

#include <QTimer>

QString SituacaoConversaNome(TSituacaoConversa Value)
{
    switch (Value) {
    case saIndefinido:
        return QStringLiteral("saIndefinido");
    case saNova:
        return QStringLiteral("saNova");
    case saEmAtendimento:
        return QStringLiteral("saEmAtendimento");
    case saEmEspera:
        return QStringLiteral("saEmEspera");
    case saInativa:
        return QStringLiteral("saInativa");
    case saFinalizada:
        return QStringLiteral("saFinalizada");
    }
    return QString();
}

TBotConversa::TBotConversa(QObject *AOwner) : QObject(AOwner), FTimer(new QTimer(this))
{
    // A coarse timer may fire up to 5 % early (15 s of the default 5 minutes); a precise one may
    // still be a little early, so each tick checks the time idle and waits out the rest.
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TBotConversa::Expirou);
}

TBotConversa::~TBotConversa() = default;

void TBotConversa::SetSituacao(TSituacaoConversa Value)
{
    if (Value == FSituacao)
        return;
    FSituacao = Value;
    // Enabling a running countdown leaves it running: taking a conversation up is not a message.
    if (Value == saEmAtendimento && !FRemovida) {
        if (!FTimer->isActive())
            IniciarContagem();
    } else {
        FTimer->stop();
    }
    if (OnSituacaoAlterada)
        OnSituacaoAlterada(this);
}

void TBotConversa::SetTempoInatividade(int Value)
{
    FTempoInatividade = Value;
    // A running countdown starts again with the new time.
    if (FTimer->isActive())
        IniciarContagem();
}

void TBotConversa::ReiniciarTimer()
{
    if (FRemovida || (FSituacao != saNova && FSituacao != saEmAtendimento))
        return;
    IniciarContagem();
}

void TBotConversa::IniciarContagem()
{
    FOcioso.start();
    FTimer->start(qMax(FTempoInatividade, 0));
}

void TBotConversa::Expirou()
{
    const qint64 falta = qint64(FTempoInatividade) - FOcioso.elapsed();
    if (falta > 0) {
        FTimer->start(int(falta));
        return;
    }
    TimerTick();
}

void TBotConversa::TimerTick()
{
    SetSituacao(saInativa);
}

bool TBotConversa::TimerAtivo() const
{
    return FTimer->isActive();
}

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
    FTimer->setInterval(FTempoInatividade);
    connect(FTimer, &QTimer::timeout, this, &TBotConversa::TimerTick);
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
            FTimer->start();
    } else {
        FTimer->stop();
    }
    if (OnSituacaoAlterada)
        OnSituacaoAlterada(this);
}

void TBotConversa::SetTempoInatividade(int Value)
{
    FTempoInatividade = Value;
    FTimer->setInterval(qMax(Value, 0));
}

void TBotConversa::ReiniciarTimer()
{
    if (FRemovida || (FSituacao != saNova && FSituacao != saEmAtendimento))
        return;
    FTimer->stop();
    FTimer->start();
}

void TBotConversa::TimerTick()
{
    SetSituacao(saInativa);
}

bool TBotConversa::TimerAtivo() const
{
    return FTimer->isActive();
}

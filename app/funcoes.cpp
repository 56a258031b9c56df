#include "app/funcoes.h"

#include "platform/Waits.h"

QString VersaoExe()
{
    return QStringLiteral(TALVECAST_VERSION);
}

QString SoNumero(const QString &texto)
{
    QString digitos;
    digitos.reserve(texto.size());
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos.append(c);
    return digitos;
}

void Delay(quint32 ms)
{
    WaitProcessingEvents(qint64(ms));
}

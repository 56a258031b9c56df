#include "app/uPainelTerminal.h"

#include "platform/DailyLogFile.h"

#include <QCoreApplication>

TPainelTerminal::TPainelTerminal(std::FILE *saida, std::unique_ptr<TDailyLogFile> arquivoLog)
    : FSaida(saida), FArquivoLog(std::move(arquivoLog))
{}

TPainelTerminal::~TPainelTerminal() = default;

void TPainelTerminal::Imprime(const QString &texto)
{
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), FSaida);
    if (!texto.endsWith(QLatin1Char('\n')))
        std::fputc('\n', FSaida);
    // A service manager reads the output through a pipe: each line goes at once.
    std::fflush(FSaida);
}

void TPainelTerminal::LogAdd(const QString &linha)
{
    ++FLinhas;
    Imprime(linha);
    if (FArquivoLog)
        FArquivoLog->Append(linha);
}

void TPainelTerminal::ProgressSetMax(int maximo)
{
    FMaximo = maximo;
}

void TPainelTerminal::ProgressSetPos(int posicao)
{
    if (posicao == FPosicao)
        return;
    // Only the position triggers a line: a new maximum shows with the next move, and a first
    // position of 0 equals the initial value and prints nothing.
    FPosicao = posicao;
    Imprime(QStringLiteral("Progresso: %1/%2").arg(posicao).arg(FMaximo));
}

void TPainelTerminal::SetStatus(const QString &texto)
{
    if (texto == FStatus)
        return;
    FStatus = texto;
    LogAdd(QStringLiteral("Status: ") + texto);
}

void TPainelTerminal::SetSituacao(const QString &texto)
{
    if (texto == FSituacao)
        return;
    // The empty text is remembered although it is not logged, so the same wait is logged again
    // after a clear.
    FSituacao = texto;
    if (!texto.isEmpty())
        LogAdd(QStringLiteral("Situação: ") + texto);
}

void TPainelTerminal::MostraRemetentes(const QString &texto)
{
    if (texto == FRemetentes)
        return;
    FRemetentes = texto;
    if (!texto.isEmpty())
        Imprime(texto);
}

void TPainelTerminal::SetGovernador(const QString &texto)
{
    if (texto == FGovernador)
        return;
    FGovernador = texto;
    if (!texto.isEmpty())
        Imprime(QStringLiteral("Proteção do número: ") + texto);
}

void TPainelTerminal::SetNumeroCampanha(int campanha)
{
    if (campanha > 0)
        Imprime(QStringLiteral("Campanha: %1").arg(campanha));
}

void TPainelTerminal::Aviso(const QString &msg, const QString &tipo)
{
    LogAdd(QStringLiteral("Aviso (%1): %2").arg(tipo, msg));
}

void TPainelTerminal::ProcessMessages()
{
    QCoreApplication::processEvents();
}

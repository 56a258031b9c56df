/*
 * Reconciles assignments already marked sent with what the engine still holds, and puts back to
 * pending those whose message did not get through. Registra adds an entry to FEnvios, and
 * Acompanha later takes it out, either as dropped and reverted or as handed over. Handed-over
 * files move to FArquivosEntregues, where ReverteFalhaDeArquivo can still find them.
 * AguardaEReverte ends the wait and reverts the rest.
 */
#include "app/uEnviosEmCurso.h"

#include "app/uBotDAO.h"
#include "engine/uZUduvuz.h"
#include "platform/ApplicationState.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>

namespace {
// A file pushed out of the list by newer ones can no longer be reverted when its transfer fails.
constexpr int ArquivosLembrados = 50;
}

TEnviosEmCurso::TEnviosEmCurso(ZUduvuz &Inject, TBotDAO &Dao, std::function<void(const QString &)> Log)
    : FInject(Inject), FDao(Dao), FLog(std::move(Log))
{}

void TEnviosEmCurso::Registra(const QString &id, int disparo, int contato, const QString &nome, bool arquivo)
{
    // Runs before the append: drops are matched by id from the newest entry, so an earlier drop
    // for the same id would otherwise revert this new assignment.
    Acompanha();
    FEnvios.append({id, disparo, contato, nome, arquivo});
}

void TEnviosEmCurso::Acompanha()
{
    // Drops are handled before the pending count below, which would take their absence from the
    // engine as a delivery.
    for (const QString &id : FInject.TakeDroppedSends()) {
        for (qsizetype i = FEnvios.size() - 1; i >= 0; --i) {
            if (FEnvios.at(i).Id == id) {
                const TEnvio envio = FEnvios.takeAt(i);
                Reverte(envio, QStringLiteral("a sessão foi encerrada antes do envio"));
                break;
            }
        }
    }
    // Sends to one id are alike: as many of the newest stay as the engine still holds.
    QHash<QString, int> esperando;
    for (const QString &id : FInject.PendingSends())
        ++esperando[id];
    // With two entries for one id and one send pending, the newer entry uses up the count and
    // stays, and the older one counts as handed over. Going backwards keeps takeAt from shifting
    // entries not yet visited.
    for (qsizetype i = FEnvios.size() - 1; i >= 0; --i) {
        int &n = esperando[FEnvios.at(i).Id];
        if (n > 0) {
            --n;
            continue;
        }
        const TEnvio entregue = FEnvios.takeAt(i);
        if (entregue.Arquivo) {
            FArquivosEntregues.append(entregue);
            if (FArquivosEntregues.size() > ArquivosLembrados)
                FArquivosEntregues.removeFirst();
        }
    }
}

int TEnviosEmCurso::AguardaEReverte(int esperaMs)
{
    QElapsedTimer relogio;
    relogio.start();
    Acompanha();
    while (!FEnvios.isEmpty() && relogio.elapsed() < esperaMs && !ApplicationTerminating()) {
        WaitProcessingEvents(50);
        Acompanha();
    }
    // What is still waiting is withdrawn from the engine, so it can never be sent after it went
    // back to pending (and be sent twice by the next run).
    if (!FEnvios.isEmpty())
        FInject.CancelPendingSends();
    const int revertidos = int(FEnvios.size());
    // The member list is emptied before the writes, so code reached from the log callback cannot
    // revert the same entry again.
    const QList<TEnvio> restantes = std::exchange(FEnvios, {});
    for (const TEnvio &envio : restantes)
        Reverte(envio, QStringLiteral("a mensagem não chegou ao WhatsApp a tempo"));
    return revertidos;
}

bool TEnviosEmCurso::ReverteFalhaDeArquivo(const QString &id)
{
    Acompanha();
    for (qsizetype i = FArquivosEntregues.size() - 1; i >= 0; --i) {
        if (FArquivosEntregues.at(i).Id == id) {
            const TEnvio envio = FArquivosEntregues.takeAt(i);
            Reverte(envio, QStringLiteral("a imagem não chegou ao WhatsApp"));
            return true;
        }
    }
    return false;
}

void TEnviosEmCurso::Reverte(const TEnvio &envio, const QString &porque)
{
    const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    try {
        // The condition on "S" leaves an assignment alone if its state has changed since. A failed
        // update is only logged, so the loop in AguardaEReverte goes on with the other entries.
        FDao.RetornaValor(
            QStringLiteral("update whatsap_disparo_contatos set enviado = \"N\", data = null, hora = "
                           "null where disparo = ") +
                QString::number(envio.Disparo) + QStringLiteral(" and contato = ") +
                QString::number(envio.Contato) + QStringLiteral(" and enviado = \"S\""),
            QStringLiteral("E"));
        FLog(agora + QStringLiteral(" - Não enviado a ") + envio.Nome + QStringLiteral(" (") + envio.Id +
             QStringLiteral("): ") + porque + QStringLiteral(". O contato voltou a pendente."));
    } catch (const Exception &e) {
        FLog(agora + QStringLiteral(" - Não enviado a ") + envio.Nome + QStringLiteral(" (") + envio.Id +
             QStringLiteral("): ") + porque + QStringLiteral(", e não foi possível voltá-lo a pendente: ") +
             e.Message());
    }
}

#include "app/uEsperaBanco.h"

#include "app/funcoes.h"
#include "platform/TDbConnection.h"
#include "platform/Waits.h"

#include <QDateTime>
#include <QElapsedTimer>

TEsperaBanco::TEsperaBanco(TLinha Log, TLinha Situacao) : FLog(std::move(Log)), FSituacao(std::move(Situacao))
{}

// The write is tried before desiste is asked, so even a run already pausing gets one attempt.
bool TEsperaBanco::Grava(const QString &oque, const std::function<void()> &grava,
                         const std::function<bool()> &desiste)
{
    int pausa = PrimeiraPausaMs;
    bool falhou = false;
    QElapsedTimer desde;
    for (;;) {
        try {
            grava();
            if (falhou) {
                FAguardando = false;
                FLog(Agora() + QStringLiteral(" - Banco de dados de volta após %1 s: %2 gravado.")
                                   .arg(desde.elapsed() / 1000)
                                   .arg(oque));
                if (FSituacao)
                    FSituacao(QString());
            }
            return true;
        } catch (const EDatabaseError &e) {
            if (!falhou) {
                falhou = true;
                FAguardando = true;
                desde.start();
                FLog(Agora() +
                     QStringLiteral(" - O banco de dados não aceitou a gravação (%1): %2 Nada mais é "
                                    "enviado até que ela seja gravada; tentando de novo.")
                         .arg(oque, e.Message()));
                if (FSituacao)
                    FSituacao(QStringLiteral("Aguardando o banco de dados para gravar %1…").arg(oque));
            }
        }
        if (desiste && desiste()) {
            FAguardando = false;
            if (FSituacao)
                FSituacao(QString());
            return false;
        }
        // Waits in short steps so that a pause or a close is seen at once.
        QElapsedTimer espera;
        espera.start();
        // When desiste ends this wait, the loop still makes one last try before answering false.
        while (espera.elapsed() < pausa && !(desiste && desiste()))
            WaitProcessingEvents(qMin<qint64>(100, pausa - espera.elapsed()));
        // With the default limits the pauses are 1, 2, 4 and 8 seconds, then 15 each time, since
        // 16 is cut to the maximum.
        pausa = qMin(pausa * 2, MaiorPausaMs);
    }
}

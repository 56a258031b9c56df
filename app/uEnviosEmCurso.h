#pragma once
// Assignments marked sent ("S") whose message the engine accepted but may not have handed to the
// page yet: it waits a random pause first, and a file goes in pieces. Until the page has it, a
// closed program or a lost session would lose it while the database says it was sent. This keeps
// those assignments, waits for the engine (bounded) and sets back to "N" whatever did not reach
// the page, so the next run sends it.

#include <QList>
#include <QString>

#include <functional>

class TBotDAO;
class ZUduvuz;

class TEnviosEmCurso
{
public:
    TEnviosEmCurso(ZUduvuz &Inject, TBotDAO &Dao, std::function<void(const QString &)> Log);

    // An assignment just marked "S" for a send to `id` that the engine accepted.
    void Registra(const QString &id, int disparo, int contato, const QString &nome, bool arquivo);

    // Waits until every accepted send has reached the page host, at most `esperaMs`, then withdraws
    // from the engine what still waits and sets back to "N" (with a log line each) the assignments
    // whose send did not reach the page host. Answers how many.
    int AguardaEReverte(int esperaMs);

    // A file that reached the page host but did not reach the page (its transfer failed): the
    // latest assignment sent to `id` goes back to "N". False when none is known.
    bool ReverteFalhaDeArquivo(const QString &id);

    int Registrados() const { return int(FEnvios.size()); }

private:
    struct TEnvio
    {
        QString Id;
        int Disparo;
        int Contato;
        QString Nome;
        bool Arquivo;
    };
    ZUduvuz &FInject;
    TBotDAO &FDao;
    std::function<void(const QString &)> FLog;
    QList<TEnvio> FEnvios;            // oldest first; only the ones that may still be on their way
    QList<TEnvio> FArquivosEntregues; // the latest files handed to the page host, for a late failure

    void Acompanha(); // reverts dropped sends and forgets the ones that reached the page host
    void Reverte(const TEnvio &envio, const QString &porque);
};

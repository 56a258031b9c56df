#pragma once
// Writes that must not be lost: a send is recorded before it may leave, and its outcome once the
// page has it. When the database refuses such a write (a lock held by another program past the
// lock wait time-out, a deadlock, a dropped link, the server restarting, the statement time
// limit), the write is tried again: the journal's statements may be repeated. Meanwhile the run
// waits, says once in the log what it waits for and shows it, and sends nothing it could not record.

#include <QString>

#include <functional>

class TEsperaBanco
{
public:
    using TLinha = std::function<void(const QString &)>;
    TEsperaBanco(TLinha Log, TLinha Situacao);

    // Pauses between two tries, growing up to the last one.
    int PrimeiraPausaMs = 1000;
    int MaiorPausaMs = 15000;

    // Runs `grava` until it succeeds and answers true. While it fails with a database error, waits
    // (keeping the window alive) and tries again; answers false, without having written, once
    // `desiste` answers true (a pause, the program closing). Other errors are raised as they are.
    bool Grava(const QString &oque, const std::function<void()> &grava, const std::function<bool()> &desiste);

    // True while a write waits for the database.
    bool Aguardando() const { return FAguardando; }

private:
    TLinha FLog;
    TLinha FSituacao;
    bool FAguardando = false;
};

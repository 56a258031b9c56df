#pragma once
// The senders of a campaign database: every running program is one, known by an id of its own
// (kept beside its ERP.INI, so the same settings folder is the same sender after a restart), the
// number its page is paired with and a heartbeat it refreshes while it runs
// (talvecast_remetentes). Several senders share a campaign through reservations
// (TReservaContatos); the window and the sender without a window show who works the campaign.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TBotDAO;

// Whether the server that reports `versao` (select version()) can share a campaign between
// senders: MariaDB 10.6 or later, which has SELECT ... FOR UPDATE SKIP LOCKED. MySQL has it since
// 8.0.1, but the reservation's statements are only known to behave on MariaDB, so a MySQL server
// works with one sender. False with *motivo set otherwise.
bool ServidorAceitaVariosRemetentes(const QString &versao, QString *motivo);

// One sender as the campaign sees it.
struct TRemetenteCampanha
{
    QString Id;
    QString Numero;
    QString Maquina;
    bool Vivo = false;    // heartbeat within TRemetentes::VidaSegundos
    bool Proprio = false; // this program
    int Enviados = 0;     // confirmed attempts of the campaign
    int Incertos = 0;     // handed to its page and not confirmed yet
};

// "Remetentes: 5511... (12 enviados, ativo), ..." for the window and the terminal; empty list: "".
QString TextoRemetentes(const QList<TRemetenteCampanha> &remetentes);

class TRemetentes : public QObject
{
    Q_OBJECT
public:
    // A sender is alive while its heartbeat is younger than this.
    static constexpr int VidaSegundos = 20;

    // The id is read from `arquivoId`, or made and written there on first use.
    TRemetentes(TBotDAO &Dao, QString arquivoId, QObject *parent = nullptr);

    // The id file beside the settings file `iniFileName`.
    static QString ArquivoIdPadrao(const QString &iniFileName);

    // The sender's id; raises Exception when the file can be neither read nor written.
    QString Id();

    // Heartbeats every BatidaMs while a run works on `campanha` with the page number `numero`.
    void Inicia(int campanha, const QString &numero);
    void Para();
    // One heartbeat now (also what the timer does). A refused write is left for the next one.
    bool Bate();
    int BatidaMs = 5000;
    // Called after each heartbeat (the window shows the senders again).
    std::function<void()> AposBatida;

    // The senders that worked on the campaign or beat for it, with what each sent.
    QList<TRemetenteCampanha> DaCampanha(int campanha);

private:
    TBotDAO &FDao;
    QString FArquivoId;
    QString FId;
    int FCampanha = 0;
    QString FNumero;
    QTimer FTimer;
};

#pragma once
// The send journal: one row per attempt to send a campaign message to a contact, in a table of the
// program's own in the campaign database (talvecast_envios). The row is written before the message
// may reach the page and follows it from there: about to be handed to the page, handed to the page,
// confirmed by the page, not sent (with the reason) or withdrawn (it never reached the page and
// the contact is pending again). whatsap_disparo_contatos.enviado, which the business's other
// software reads, follows the journal: "S" only once the page confirmed the message.
//
// The program creates and upgrades its own tables at start (talvecast_esquema holds the version);
// the business's tables keep their shape. Every statement here may be repeated: an attempt is
// inserted under a key of its own, and a change of state names its row.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <climits>

class TBotDAO;

enum class TEstadoTentativa {
    Entregando, // committed, about to be handed to the engine and the page
    NaPagina,   // the page host ran the page's send command
    Confirmado, // the message is in the chat, acknowledged by the service
    NaoEnviado, // it is not in the chat, or the service refused it; the reason says why
    Retirado,   // it never reached the page; the contact is pending again
    Reservado,  // taken by a sender for a while (talvecast_envios.prazo); nothing was handed yet
};
QString NomeEstado(TEstadoTentativa estado);
TEstadoTentativa EstadoDoNome(const QString &nome);
// The state as the operator reads it (the panel, the report).
QString TextoEstado(TEstadoTentativa estado);

struct TTentativa
{
    qint64 Codigo = 0;
    QString Chave; // unique key of the attempt, chosen before the insert
    int Campanha = 0;
    int Disparo = 0;  // the assignment's message row (whatsap_disparo_contatos.disparo)
    int Contato = 0;  // whatsap_contatos.codigo
    int Mensagem = 0; // the message row actually sent (the rows are used in rotation)
    QString ChatId;
    QString Remetente;   // the sending number (the page's own number)
    QString RemetenteId; // the sending program (talvecast_remetentes.id); empty before senders existed
    QString TextoHash;
    TEstadoTentativa Estado = TEstadoTentativa::Entregando;
    QDateTime Criado;
    QDateTime Entregue;
    QString Motivo;
    int Ack = 0;
    bool TemAck = false;
    // Read with the campaign's pending list only.
    QString Nome;
    QString Telefone;
};

// The hash of a message text as the journal keeps it: the page receives CR LF as a line break and
// drops line breaks and blanks at the end, so those do not count.
QString HashTexto(const QString &texto);

namespace DiarioSql {
// "select 1 from talvecast_envios ..." for an assignment (alias of whatsap_disparo_contatos) whose
// last attempt keeps it from being sent by a run: still open, confirmed, or not sent and not
// released by the operator.
QString TentativaQueSegura(const QString &atribuicao);
} // namespace DiarioSql

// One table of the program's own: the statements that bring it from each version to the next
// (Passos[0] makes version 1). PreparaTabela runs those after the version its row in
// talvecast_esquema names, and refuses a table of a newer program's version.
struct TTabelaPropria
{
    const char *Nome;
    QList<const char *> Passos;
};
void PreparaTabela(TBotDAO &Dao, const TTabelaPropria &tabela);

class TDiarioEnvios
{
public:
    explicit TDiarioEnvios(TBotDAO &Dao) : FDao(Dao) {}

    static constexpr int VersaoEsquema = 3;

    // The program that writes here (talvecast_remetentes.id): its attempts carry it, and only its
    // own open attempts are settled from its page. Empty: the attempts of every sender.
    QString RemetenteId;

    // Creates or upgrades the program's tables (the journal and the senders' tables beside it);
    // raises Exception with a message for the operator when the database user lacks the right.
    // Done once per data module.
    void Prepara();
    // Whether the journal's table exists (a report may be read by a user who cannot create it).
    bool TabelaExiste();

    // Inserts the attempt as Entregando and fills t.Codigo (and t.Chave, t.Criado when empty).
    void Abre(TTentativa &t);
    void Entregue(qint64 codigo);
    void Confirmado(qint64 codigo, int ack);
    // Confirmed, and its assignment marked sent ("S" with the date and time), in one statement.
    void ConfirmaEnvio(qint64 codigo, int ack);
    void NaoEnviado(qint64 codigo, const QString &motivo, int ack = INT_MIN);
    void Retirado(qint64 codigo, const QString &motivo);
    // Records an attempt that failed before anything was handed over (no image, a refused
    // number): inserted directly as not sent.
    void FalhaAntesDoEnvio(TTentativa &t, const QString &motivo);

    // The operator asks for failed (or uncertain) assignments to be sent again by the next run.
    int Libera(int campanha, const QList<QPair<int, int>> &atribuicoes);
    // Attempts left open (Entregando, NaPagina), oldest first; campanha 0: of every campaign. With
    // RemetenteId set, only this sender's own (and those written before senders had an id by the
    // number `numero` or by an unknown number): another page cannot tell what became of the rest.
    QList<TTentativa> EmAberto(int campanha = 0, const QString &numero = QString());
    // The campaign's assignments still "N" whose last attempt keeps them from a run: not sent,
    // or open (uncertain). With the contact's name and phone.
    QList<TTentativa> Pendencias(int campanha);
    // The last attempt of every assignment of the campaign, keyed by (disparo, contato).
    QList<TTentativa> UltimasTentativas(int campanha);

private:
    TBotDAO &FDao;
    void Muda(qint64 codigo, TEstadoTentativa estado, const QString &colunaHora, const QString &motivo,
              int ack);
    QList<TTentativa> Le(const QString &nome, const QStringList &sql, const QVariantMap &params);
};

#include "app/uEstadoCampanha.h"

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uRegistroDescadastro.h"
#include "platform/TQuery.h"

namespace {

const QString LetraS = QStringLiteral("S");
const QString LetraN = QStringLiteral("N");
const QString LetraC = QStringLiteral("C");

} // namespace

// The return after the switch covers a value outside the enumeration, which is treated as pending.
QString LetraEnvio(TEnvioContato estado)
{
    switch (estado) {
    case TEnvioContato::Pendente:
        return LetraN;
    case TEnvioContato::Enviado:
        return LetraS;
    case TEnvioContato::Cancelado:
        return LetraC;
    }
    return LetraN;
}

// Spaces and letter case are ignored, so " e " reads as Encerrada. Empty or unknown text becomes
// Outra.
TStatusCampanha StatusDaLetra(const QString &letra)
{
    const QString l = letra.trimmed().toUpper();
    if (l == QLatin1String("A"))
        return TStatusCampanha::Nova;
    if (l == QLatin1String("U"))
        return TStatusCampanha::Retomavel;
    if (l == QLatin1String("P"))
        return TStatusCampanha::Pausada;
    if (l == QLatin1String("E"))
        return TStatusCampanha::Encerrada;
    return TStatusCampanha::Outra;
}

// Outra has no letter and gives an empty string, so an unknown letter does not survive a round
// trip through StatusDaLetra.
QString LetraStatus(TStatusCampanha status)
{
    switch (status) {
    case TStatusCampanha::Nova:
        return QStringLiteral("A");
    case TStatusCampanha::Retomavel:
        return QStringLiteral("U");
    case TStatusCampanha::Pausada:
        return QStringLiteral("P");
    case TStatusCampanha::Encerrada:
        return QStringLiteral("E");
    case TStatusCampanha::Outra:
        break;
    }
    return QString();
}

// Outra is not refused, and that includes a campaign for which Status finds no row.
bool CampanhaRecusada(TStatusCampanha status)
{
    return status == TStatusCampanha::Encerrada || status == TStatusCampanha::Pausada;
}

// The comparison is exact, unlike StatusDaLetra: a lower-case "s" is returned unchanged, as is any
// other letter.
QString SimNaoDaLetra(const QString &letra)
{
    if (letra == LetraS)
        return QStringLiteral("Sim");
    if (letra == LetraN)
        return QStringLiteral("Não");
    return letra;
}

QString EnvioDaLetra(const QString &letra)
{
    if (letra == LetraC)
        return QStringLiteral("Cancelado (sem WhatsApp)");
    return SimNaoDaLetra(letra);
}

// The filter is a position in the array and is clamped to it: -1 acts as 0 and gives an empty
// string, 2 gives "U", and 7 acts as 3 and gives "E".
QString LetraFiltroCampanhas(int filtro)
{
    static const TStatusCampanha filtros[] = {TStatusCampanha::Outra, TStatusCampanha::Nova,
                                              TStatusCampanha::Retomavel, TStatusCampanha::Encerrada};
    return LetraStatus(filtros[qBound(0, filtro, 3)]);
}

namespace {

// The campaign's assignments still to be sent (pending, reserved, uncertain or failed), opted-out
// contacts left out: "from ... where ...".
QString AtribuicoesPendentes()
{
    return QStringLiteral("from whatsap_disparo d join whatsap_disparo_contatos dc on dc.disparo = d.codigo "
                          "join whatsap_contatos c on c.codigo = dc.contato where d.campanha = :campanha and "
                          "c.whatsapp = 'S' and c.ativo = 'S' and dc.enviado = 'N' and not ") +
           EstadoSql::ContatoDescadastrado();
}

} // namespace

namespace EstadoSql {

QString ContatoDescadastrado()
{
    return DescadastroSql::ContatoDescadastrado(QStringLiteral("c"), QStringLiteral("d.empresa"));
}

QStringList PendentesDaCampanha()
{
    return {QStringLiteral("from whatsap_disparo d"),
            QStringLiteral("left outer join whatsap_disparo_contatos dc on dc.disparo = d.codigo"),
            QStringLiteral("left outer join whatsap_contatos c on c.codigo = dc.contato"),
            QStringLiteral("where d.campanha = :campanha"),
            QStringLiteral("and c.whatsapp = 'S' and c.ativo = 'S' and dc.enviado = 'N'"),
            // An assignment whose last attempt is still open, or failed and not released by the
            // operator, is not sent again by a run. A one-value subquery looks the assignment up
            // (talvecast_envios_atribuicao); as "not exists" the server may fill a "not in" from a
            // scan of the whole journal, every campaign's, at each reservation.
            QStringLiteral("and (") + DiarioSql::TentativaQueSegura(QStringLiteral("dc")) +
                QStringLiteral(" limit 1) is null"),
            QStringLiteral("and not ") + ContatoDescadastrado()};
}

QStringList DisparoClientes()
{
    return QStringList{
               QStringLiteral("select dc.disparo, dc.contato, c.codigo, c.nome, c.id_whatsap, c.telefone")} +
           PendentesDaCampanha() + QStringList{QStringLiteral("order by d.codigo, dc.contato")};
}

// coalesce makes a null id count as an empty one. The id "0" is not empty, so contacts marked by
// MarcaSemConta stay out. A contact assigned in two dispatches of the campaign is returned twice.
QStringList Validar()
{
    return {QStringLiteral("select dc.disparo, c.codigo, c.telefone, c.nome, c.id_whatsap"),
            QStringLiteral("from"),
            QStringLiteral("whatsap_disparo d"),
            QStringLiteral("left outer join whatsap_disparo_contatos dc on dc.disparo = d.codigo"),
            QStringLiteral("left outer join whatsap_contatos c on c.codigo = dc.contato"),
            QStringLiteral("where d.campanha = :campanha"),
            QStringLiteral("and c.validado = 'N'"),
            QStringLiteral("and c.ativo = 'S'"),
            QStringLiteral("and coalesce(c.id_whatsap,'') = ''"),
            QStringLiteral("order by d.codigo, c.codigo")};
}

// A contact that loses its "S" in whatsapp or ativo after the send drops out of this list,
// although Enviados still counts its assignment.
QStringList ApagaConversa()
{
    return {QStringLiteral("select c.codigo, c.nome, c.id_whatsap, c.telefone, dc.`enviado`"),
            QStringLiteral("from whatsap_disparo d"),
            QStringLiteral("left outer join whatsap_disparo_contatos dc on dc.disparo = d.codigo"),
            QStringLiteral("left outer join whatsap_contatos c on c.codigo = dc.contato"),
            QStringLiteral("where d.campanha = :campanha"),
            QStringLiteral("and c.whatsapp = 'S' and c.ativo = 'S' and dc.enviado = 'S'")};
}

QStringList ApagaConversaDoRemetente()
{
    return ApagaConversa() + QStringList{QStringLiteral(
                                 "and exists (select 1 from talvecast_envios e where e.disparo = dc.disparo "
                                 "and e.contato = dc.contato and e.estado = 'confirmado' and "
                                 "e.remetente_id = :rid)")};
}

} // namespace EstadoSql

// Date and time come from the database server's clock. The former state is not checked, so
// repeating the call is accepted but renews both.
void TEstadoCampanha::MarcaEnviado(int disparo, int contato)
{
    FDao.Executa(
        QStringLiteral("qmarca_enviado"),
        QStringLiteral("update whatsap_disparo_contatos set enviado = \"S\",  data = current_date(), "
                       "hora = current_time()  where disparo = :disparo and contato = :contato"),
        {{QStringLiteral("disparo"), disparo}, {QStringLiteral("contato"), contato}});
}

// "C" takes the assignment out of both DisparoClientes and Pendentes, so it no longer holds the
// campaign open. The contact itself is unchanged.
void TEstadoCampanha::CancelaAtribuicao(int disparo, int contato)
{
    FDao.Executa(
        QStringLiteral("qcancela_atribuicao"),
        QStringLiteral("update whatsap_disparo_contatos set enviado = \"C\"  where disparo = :disparo "
                       "and contato = :contato"),
        {{QStringLiteral("disparo"), disparo}, {QStringLiteral("contato"), contato}});
}

// Leaves whatsapp and validado as they are, yet a stored id is enough to take the contact out of
// Validar.
void TEstadoCampanha::GravaIdContato(int contato, const QString &id)
{
    FDao.Executa(QStringLiteral("qgrava_id"),
                 QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = :contato"),
                 {{QStringLiteral("id"), id}, {QStringLiteral("contato"), contato}});
}

// One statement sets all three columns, so a contact is not left marked as checked without its id.
void TEstadoCampanha::MarcaValido(int contato, const QString &id)
{
    FDao.Executa(
        QStringLiteral("qmarca_valido"),
        QStringLiteral("update whatsap_contatos set whatsapp = \"S\", validado = \"S\", id_whatsap = :id "
                       "where codigo = :contato"),
        {{QStringLiteral("id"), id}, {QStringLiteral("contato"), contato}});
}

// Changes the contact only. Its assignments keep their "N" until CancelaAtribuicao is called,
// though whatsapp "N" already hides them from DisparoClientes and Pendentes.
void TEstadoCampanha::MarcaSemConta(int contato)
{
    FDao.Executa(
        QStringLiteral("qmarca_sem_conta"),
        QStringLiteral("update whatsap_contatos set id_whatsap = \"0\", whatsapp = \"N\", validado = \"S\"  "
                       "where codigo = :contato"),
        {{QStringLiteral("contato"), contato}});
}

// validado stays as it was; it is ativo "N" that keeps the contact out of Validar.
void TEstadoCampanha::MarcaSemTelefone(int contato)
{
    FDao.Executa(
        QStringLiteral("qmarca_sem_telefone"),
        QStringLiteral("update whatsap_contatos set whatsapp = \"N\", ativo = \"N\" where codigo = :contato"),
        {{QStringLiteral("contato"), contato}});
}

// Unlike MarcaSemConta, this keeps the stored id. The id must not be empty, since that would match
// every contact whose id_whatsap is empty.
void TEstadoCampanha::MarcaSemContaPorId(const QString &id)
{
    FDao.Executa(QStringLiteral("qmarca_sem_conta_id"),
                 QStringLiteral(
                     "update whatsap_contatos set whatsapp = \"N\", validado = \"S\" where id_whatsap = :id"),
                 {{QStringLiteral("id"), id}});
}

bool TEstadoCampanha::EncerraSeConcluida(int campanha)
{
    // The opt-outs live in the program's own tables.
    TDiarioEnvios(FDao).Prepara();
    // One statement decides: of several senders finding the campaign done at once, only the one
    // whose update changed the rows notifies and cleans up. Done is what Pendentes counts as none.
    return FDao.Executa(
               QStringLiteral("qencerra_concluida"),
               QStringLiteral("update whatsap_disparo set status = \"E\" where campanha = :campanha and "
                              "coalesce(status, '') <> \"E\" and not exists (select 1 ") +
                   AtribuicoesPendentes() + QLatin1Char(')'),
               {{QStringLiteral("campanha"), campanha}}) > 0;
}

// Without coalesce, a null status compared with "E" would give null and the row would never be
// closed. All open dispatch rows of the campaign close together; a second call changes no row and
// answers false.
bool TEstadoCampanha::EncerraCampanha(int campanha)
{
    return FDao.Executa(
               QStringLiteral("qencerra_campanha"),
               QStringLiteral("update whatsap_disparo set status = \"E\" where campanha = :campanha and "
                              "coalesce(status, '') <> \"E\""),
               {{QStringLiteral("campanha"), campanha}}) > 0;
}

// When a campaign has several dispatch rows, the one with the highest codigo decides.
TStatusCampanha TEstadoCampanha::Status(int campanha)
{
    TQuery q(&FDao.con, QStringLiteral("qstatus_campanha"));
    q.SQL = QStringList{QStringLiteral("select status from whatsap_disparo where campanha = :campanha "
                                       "order by codigo desc limit 1")};
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    return q.IsEmpty() ? TStatusCampanha::Outra : StatusDaLetra(q.Field(0).AsString());
}

int TEstadoCampanha::Pendentes(int campanha)
{
    // The opt-outs live in the program's own tables.
    TDiarioEnvios(FDao).Prepara();
    TQuery q(&FDao.con, QStringLiteral("qpendentes"));
    q.SQL = QStringList{QStringLiteral("select count(*) ") + AtribuicoesPendentes()};
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    return q.Field(0).AsInteger();
}

// The contact's own state is not looked at, so a message already sent still counts after its
// contact is deactivated.
int TEstadoCampanha::Enviados(int campanha)
{
    TQuery q(&FDao.con, QStringLiteral("qenviados"));
    q.SQL =
        QStringList{QStringLiteral("select count(*) from whatsap_disparo d join whatsap_disparo_contatos dc "
                                   "on dc.disparo = d.codigo where d.campanha = :campanha and dc.enviado = "
                                   "'S'")};
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    return q.Field(0).AsInteger();
}

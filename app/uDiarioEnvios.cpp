#include "app/uDiarioEnvios.h"

#include "app/uBotDAO.h"
#include "app/uEstadoCampanha.h"
#include "app/uRegistroDescadastro.h"
#include "app/uRegistroGovernador.h"
#include "platform/Exceptions.h"
#include "platform/TQuery.h"

#include <QCryptographicHash>
#include <QUuid>

namespace {

struct TNomeEstado
{
    TEstadoTentativa Estado;
    const char *Nome;  // as stored
    const char *Texto; // as the operator reads it
};
const TNomeEstado NomesEstado[] = {
    {TEstadoTentativa::Entregando, "entregando", "Incerto: sendo entregue à página"},
    {TEstadoTentativa::NaPagina, "na_pagina", "Incerto: entregue à página, sem confirmação"},
    {TEstadoTentativa::Confirmado, "confirmado", "Enviado"},
    {TEstadoTentativa::NaoEnviado, "nao_enviado", "Não enviado"},
    {TEstadoTentativa::Retirado, "retirado", "Retirado (volta a pendente)"},
    {TEstadoTentativa::Reservado, "reservado", "Reservado por um remetente"},
};

// Statements of the schema, in order; each may run again.
const char *const CriaEsquema = "create table if not exists talvecast_esquema ("
                                " tabela varchar(64) not null primary key,"
                                " versao int not null,"
                                " atualizado datetime not null"
                                ") engine=InnoDB default charset=utf8mb4";

// The unique key on chave is what lets Abre repeat its insert without a second row. The index on
// disparo, contato and codigo serves the searches for the attempts of one assignment and the
// latest among them. chave holds a UUID without braces (36 characters) and texto_hash a SHA-256 in
// hex (64). liberado stays null until the operator releases the attempt.
const char *const CriaEnviosV1 = "create table if not exists talvecast_envios ("
                                 " codigo bigint not null auto_increment primary key,"
                                 " chave char(36) not null,"
                                 " campanha int not null,"
                                 " disparo int not null,"
                                 " contato int not null,"
                                 " mensagem int null,"
                                 " chat_id varchar(64) not null,"
                                 " remetente varchar(32) not null default '',"
                                 " texto_hash char(64) not null,"
                                 " estado varchar(12) not null,"
                                 " criado datetime(3) not null,"
                                 " entregue datetime(3) null,"
                                 " confirmado datetime(3) null,"
                                 " atualizado datetime(3) not null,"
                                 " motivo varchar(500) null,"
                                 " ack int null,"
                                 " liberado datetime(3) null,"
                                 " unique key talvecast_envios_chave (chave),"
                                 " key talvecast_envios_atribuicao (disparo, contato, codigo),"
                                 " key talvecast_envios_campanha (campanha, estado),"
                                 " key talvecast_envios_estado (estado)"
                                 ") engine=InnoDB default charset=utf8mb4";

// Version 2: a sender may reserve an assignment for a while (state "reservado" until prazo), and
// every attempt names the program that wrote it.
const char *const EnviosV2 = "alter table talvecast_envios"
                             " add column if not exists prazo datetime(3) null,"
                             " add column if not exists remetente_id char(36) null,"
                             " add key if not exists talvecast_envios_remetente_id (remetente_id, estado)";

// Version 3: the attempts to one contact in a campaign, read by every reservation (is the contact
// another live sender's?); by (campanha, estado) that read walked the whole campaign's attempts.
const char *const EnviosV3 =
    "alter table talvecast_envios add key if not exists talvecast_envios_contato (contato, campanha)";

// The senders of the campaign database: one row per program, its number and its heartbeat.
const char *const CriaRemetentesV1 = "create table if not exists talvecast_remetentes ("
                                     " id char(36) not null primary key,"
                                     " numero varchar(32) not null default '',"
                                     " maquina varchar(64) not null default '',"
                                     " campanha int not null default 0,"
                                     " inicio datetime(3) not null,"
                                     " batida datetime(3) not null,"
                                     " key talvecast_remetentes_campanha (campanha, batida)"
                                     ") engine=InnoDB default charset=utf8mb4";

// The assignments of a campaign not reserved yet, in the order they are sent; its primary key is the
// order a reservation reads, so that it locks the row it takes and no other.
const char *const CriaFilaV1 = "create table if not exists talvecast_fila ("
                               " campanha int not null,"
                               " disparo int not null,"
                               " contato int not null,"
                               " primary key (campanha, disparo, contato)"
                               ") engine=InnoDB default charset=utf8mb4";

// What every sender of a campaign reads before each reservation: a pause asked in any window.
const char *const CriaCampanhasV1 = "create table if not exists talvecast_campanhas ("
                                    " campanha int not null primary key,"
                                    " pausada datetime(3) null,"
                                    " pausada_por varchar(64) null"
                                    ") engine=InnoDB default charset=utf8mb4";

// Judges by the error text, where either the wording or the number is enough; Prepara uses it to
// choose a message the operator can act on.
bool SemPermissao(const QString &erro)
{
    // 1142: command denied on a table; 1044: access denied to the database.
    return erro.contains(QLatin1String("command denied"), Qt::CaseInsensitive) ||
           erro.contains(QLatin1String("Access denied"), Qt::CaseInsensitive) ||
           erro.contains(QLatin1String("1142")) || erro.contains(QLatin1String("1044"));
}

} // namespace

// A state missing from the table gives a null string.
QString NomeEstado(TEstadoTentativa estado)
{
    for (const auto &n : NomesEstado)
        if (n.Estado == estado)
            return QString::fromLatin1(n.Nome);
    return QString();
}

// The comparison is exact, including case. An empty name, as Le gives for a missing column, also
// ends in the uncertain state.
TEstadoTentativa EstadoDoNome(const QString &nome)
{
    for (const auto &n : NomesEstado)
        if (nome == QLatin1String(n.Nome))
            return n.Estado;
    return TEstadoTentativa::NaPagina; // unknown: treated as uncertain, never sent again by itself
}

// Read as UTF-8 because these texts have accents, unlike the stored names.
QString TextoEstado(TEstadoTentativa estado)
{
    for (const auto &n : NomesEstado)
        if (n.Estado == estado)
            return QString::fromUtf8(n.Texto);
    return QString();
}

// Makes the fingerprint by which a sent text is found again in its chat, so both sides must come
// through here. Carriage returns and white space at the end do not count: "Oi\r\n" and "Oi" give
// the same hash, while " Oi" gives another. A change to this rule would leave open rows with
// hashes that no longer match their messages.
QString HashTexto(const QString &texto)
{
    QString t = texto;
    t.remove(QLatin1Char('\r'));
    // Line feeds are white space too, so blank lines at the end go as well; those inside the text
    // stay.
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return QString::fromLatin1(QCryptographicHash::hash(t.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString DiarioSql::TentativaQueSegura(const QString &atribuicao)
{
    return QStringLiteral("select 1 from talvecast_envios e where e.disparo = %1.disparo and e.contato = "
                          "%1.contato and (e.estado in ('entregando', 'na_pagina', 'confirmado') or "
                          "(e.estado = 'nao_enviado' and e.liberado is null) or (e.estado = 'reservado' "
                          "and e.prazo > now(3)))")
        .arg(atribuicao);
}

void PreparaTabela(TBotDAO &dao, const TTabelaPropria &tabela)
{
    const QString nome = QString::fromLatin1(tabela.Nome);
    const int conhecida = int(tabela.Passos.size());
    TQuery q(&dao.con, QStringLiteral("qdiario_versao"));
    q.SQL = QStringList{QStringLiteral("select versao from talvecast_esquema where tabela = :tabela")};
    q.ParamByName(QStringLiteral("tabela")).SetAsString(nome);
    q.Open();
    const int versao = q.IsEmpty() ? 0 : q.Field(0).AsInteger();
    q.Close();
    if (versao > conhecida)
        throw Exception(QStringLiteral("A tabela %1 do banco de dados é de uma versão mais nova do "
                                       "Talvecast (%2; esta versão conhece até a %3). Atualize o programa.")
                            .arg(nome)
                            .arg(versao)
                            .arg(conhecida));
    for (int v = versao; v < conhecida; ++v) {
        dao.Executa(QStringLiteral("qdiario_cria"), QString::fromLatin1(tabela.Passos.at(v)));
        dao.Executa(QStringLiteral("qdiario_versao_grava"),
                    QStringLiteral("insert into talvecast_esquema (tabela, versao, atualizado) values "
                                   "(:tabela, :versao, now()) on duplicate key update versao = :versao, "
                                   "atualizado = now()"),
                    {{QStringLiteral("tabela"), nome}, {QStringLiteral("versao"), v + 1}});
    }
}

void TDiarioEnvios::Prepara()
{
    if (FDao.diario_preparado)
        return;
    try {
        FDao.Executa(QStringLiteral("qdiario_esquema"), QString::fromLatin1(CriaEsquema));
        static const TTabelaPropria tabelas[] = {
            {"talvecast_envios", {CriaEnviosV1, EnviosV2, EnviosV3}},
            {"talvecast_remetentes", {CriaRemetentesV1}},
            {"talvecast_fila", {CriaFilaV1}},
            {"talvecast_campanhas", {CriaCampanhasV1}},
        };
        static_assert(VersaoEsquema == 3, "talvecast_envios has three steps");
        for (const TTabelaPropria &t : tabelas)
            PreparaTabela(FDao, t);
        // The other tables of the program's own, each with its version row.
        TRegistroGovernador::Prepara(FDao);
        TRegistroDescadastro(FDao).PreparaTabelas();
    } catch (const Exception &e) {
        if (SemPermissao(e.Message()))
            throw Exception(
                QStringLiteral("O usuário do banco de dados (USER no ERP.INI) não tem permissão para "
                               "criar ou ler as tabelas do Talvecast (talvecast_envios, onde cada envio é "
                               "registrado, e as outras: talvecast_remetentes, talvecast_fila, "
                               "talvecast_campanhas, talvecast_governador, talvecast_pausas, "
                               "talvecast_descadastros, talvecast_descadastro_config). Peça ao "
                               "administrador do banco os direitos CREATE, ALTER, INDEX, SELECT, INSERT, "
                               "UPDATE e DELETE nesse banco. Nada foi enviado. (%1)")
                    .arg(e.Message()));
        throw;
    }
    FDao.diario_preparado = true;
}

// Lets a caller find out whether there is a journal to read without creating one. The question
// goes to information_schema for the connection's current database, so a missing table is a normal
// answer and not an error.
bool TDiarioEnvios::TabelaExiste()
{
    if (FDao.diario_preparado)
        return true;
    TQuery q(&FDao.con, QStringLiteral("qdiario_existe"));
    q.SQL = QStringList{QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                                       "database() and table_name = 'talvecast_envios'")};
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

void TDiarioEnvios::Abre(TTentativa &t)
{
    if (t.Chave.isEmpty())
        t.Chave = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!t.Criado.isValid())
        t.Criado = QDateTime::currentDateTime();
    t.Estado = TEstadoTentativa::Entregando;
    // Written again after a link cut in the middle, the same key finds the same row, and the
    // statement answers that row's number either way.
    qint64 codigo = 0;
    FDao.Executa(
        QStringLiteral("qdiario_abre"),
        QStringLiteral(
            "insert into talvecast_envios (chave, campanha, disparo, contato, mensagem, chat_id, "
            "remetente, remetente_id, texto_hash, estado, criado, atualizado, motivo) values (:chave, "
            ":campanha, :disparo, :contato, :mensagem, :chat, :remetente, :remetente_id, :hash, "
            ":estado, :criado, :criado, :motivo) on duplicate key update codigo = "
            "last_insert_id(codigo)"),
        {{QStringLiteral("chave"), t.Chave},
         {QStringLiteral("campanha"), t.Campanha},
         {QStringLiteral("disparo"), t.Disparo},
         {QStringLiteral("contato"), t.Contato},
         {QStringLiteral("mensagem"), t.Mensagem},
         {QStringLiteral("chat"), t.ChatId},
         // Never null: a page whose number is not known yet leaves it empty.
         {QStringLiteral("remetente"), t.Remetente.isNull() ? QString(QLatin1String("")) : t.Remetente},
         {QStringLiteral("remetente_id"),
          t.RemetenteId.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t.RemetenteId)},
         {QStringLiteral("hash"), t.TextoHash},
         {QStringLiteral("estado"), NomeEstado(t.Estado)},
         {QStringLiteral("criado"), t.Criado},
         {QStringLiteral("motivo"),
          t.Motivo.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t.Motivo.left(500))}},
        &codigo);
    if (codigo <= 0)
        throw Exception(QStringLiteral("O registro do envio não foi gravado no banco de dados."));
    t.Codigo = codigo;
}

// Records a failure found before anything went to the engine. The row is opened and then ended,
// since Abre can only write "entregando"; should the second write fail, it stays uncertain. Either
// way the contact is held back until it is released.
void TDiarioEnvios::FalhaAntesDoEnvio(TTentativa &t, const QString &motivo)
{
    t.Motivo = motivo;
    Abre(t);
    NaoEnviado(t.Codigo, motivo);
    t.Estado = TEstadoTentativa::NaoEnviado;
}

// Changes the state of one open row and writes only the columns it was given a value for. A row
// that has already ended matches nothing, and that is not reported as an error. colunaHora is
// placed in the SQL as a column name, so it must be one of the table's own.
void TDiarioEnvios::Muda(qint64 codigo, TEstadoTentativa estado, const QString &colunaHora,
                         const QString &motivo, int ack)
{
    QString sql = QStringLiteral("update talvecast_envios set estado = :estado, atualizado = now(3)");
    QVariantMap params{{QStringLiteral("estado"), NomeEstado(estado)}, {QStringLiteral("codigo"), codigo}};
    // The first time is kept: if entregue is already filled, coalesce writes the same value back.
    if (!colunaHora.isEmpty())
        sql += QStringLiteral(", %1 = coalesce(%1, now(3))").arg(colunaHora);
    // An empty reason leaves the stored one as it is. The cut at 500 is the width of the column.
    if (!motivo.isEmpty()) {
        sql += QStringLiteral(", motivo = :motivo");
        params.insert(QStringLiteral("motivo"), motivo.left(500));
    }
    // INT_MIN stands for no acknowledgement because -1 and 0 are real ones that have to be stored.
    if (ack != INT_MIN) {
        sql += QStringLiteral(", ack = :ack");
        params.insert(QStringLiteral("ack"), ack);
    }
    // A settled attempt keeps its end: a late answer cannot reopen it.
    sql += QStringLiteral(" where codigo = :codigo and estado in ('entregando', 'na_pagina')");
    // Added to the condition above, this lets the hand-over follow only "entregando", so a second
    // report does not change the row again.
    if (estado == TEstadoTentativa::NaPagina)
        sql += QStringLiteral(" and estado = 'entregando'");
    FDao.Executa(QStringLiteral("qdiario_muda"), sql, params);
}

void TDiarioEnvios::Entregue(qint64 codigo)
{
    Muda(codigo, TEstadoTentativa::NaPagina, QStringLiteral("entregue"), QString(), INT_MIN);
}

// Changes the journal alone; the assignment in whatsap_disparo_contatos keeps its mark, unlike
// with ConfirmaEnvio.
void TDiarioEnvios::Confirmado(qint64 codigo, int ack)
{
    Muda(codigo, TEstadoTentativa::Confirmado, QStringLiteral("confirmado"), QString(), ack);
}

// The left join lets the attempt be confirmed even when its assignment row is gone; then only the
// journal changes. The condition on estado covers both tables: for an attempt already withdrawn,
// the assignment is not marked as sent either. An unknown ack is passed as null, and coalesce then
// keeps the stored one.
void TDiarioEnvios::ConfirmaEnvio(qint64 codigo, int ack)
{
    // One statement, so that the journal and the business's table never disagree on it.
    FDao.Executa(
        QStringLiteral("qdiario_confirma_envio"),
        QStringLiteral("update talvecast_envios e left join whatsap_disparo_contatos dc on dc.disparo = "
                       "e.disparo and dc.contato = e.contato set dc.enviado = :enviado, dc.data = "
                       "current_date(), dc.hora = current_time(), e.estado = :estado, e.confirmado = "
                       "coalesce(e.confirmado, now(3)), e.atualizado = now(3), e.ack = coalesce(:ack, "
                       "e.ack) where e.codigo = :codigo and e.estado in ('entregando', 'na_pagina')"),
        {{QStringLiteral("enviado"), LetraEnvio(TEnvioContato::Enviado)},
         {QStringLiteral("estado"), NomeEstado(TEstadoTentativa::Confirmado)},
         {QStringLiteral("ack"), ack == INT_MIN ? QVariant(QMetaType(QMetaType::Int)) : QVariant(ack)},
         {QStringLiteral("codigo"), codigo}});
}

// Ends the attempt as failed. It goes on holding the contact until Libera fills liberado, so the
// contact is not tried again by itself.
void TDiarioEnvios::NaoEnviado(qint64 codigo, const QString &motivo, int ack)
{
    Muda(codigo, TEstadoTentativa::NaoEnviado, QString(), motivo, ack);
}

// Ends the attempt without holding the contact, which may be chosen again at once. Use it only
// when the message is known not to have left.
void TDiarioEnvios::Retirado(qint64 codigo, const QString &motivo)
{
    Muda(codigo, TEstadoTentativa::Retirado, QString(), motivo, INT_MIN);
}

// Releases the given pairs of disparo and contato so that they can be sent again. Uncertain
// attempts become "retirado"; a failed one keeps its state, and the filled liberado lifts its
// hold. Confirmed attempts are not matched, so a message known to be sent cannot be released. A
// pair released before matches nothing and adds 0.
int TDiarioEnvios::Libera(int campanha, const QList<QPair<int, int>> &atribuicoes)
{
    int liberadas = 0;
    for (const auto &[disparo, contato] : atribuicoes) {
        TQuery q(&FDao.con, QStringLiteral("qdiario_libera"));
        q.SQL = QStringList{QStringLiteral(
            "update talvecast_envios set liberado = now(3), atualizado = now(3), estado = case when estado "
            "in "
            "('entregando', 'na_pagina') then 'retirado' else estado end, motivo = case when estado in "
            "('entregando', 'na_pagina') then 'liberado pelo operador sem confirmação' else motivo end "
            "where campanha = :campanha and disparo = :disparo and contato = :contato and liberado is null "
            "and estado in ('entregando', 'na_pagina', 'nao_enviado')")};
        q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
        q.ParamByName(QStringLiteral("disparo")).SetAsInteger(disparo);
        q.ParamByName(QStringLiteral("contato")).SetAsInteger(contato);
        // Counts pairs, not rows: a pair with two unreleased failures changes two rows and adds 1.
        liberadas += q.ExecSQL() > 0 ? 1 : 0;
    }
    return liberadas;
}

QList<TTentativa> TDiarioEnvios::Le(const QString &nome, const QStringList &sql, const QVariantMap &params)
{
    TQuery q(&FDao.con, nome);
    q.SQL = sql;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    QList<TTentativa> lista;
    auto texto = [&q](const char *campo) {
        TField *f = q.FindField(QLatin1String(campo));
        return f ? f->AsString() : QString();
    };
    for (q.First(); !q.Eof(); q.Next()) {
        TTentativa t;
        t.Codigo = q.FieldByName(QStringLiteral("codigo")).AsLargeInt();
        t.Chave = texto("chave");
        t.Campanha = q.FieldByName(QStringLiteral("campanha")).AsInteger();
        t.Disparo = q.FieldByName(QStringLiteral("disparo")).AsInteger();
        t.Contato = q.FieldByName(QStringLiteral("contato")).AsInteger();
        t.Mensagem = q.FieldByName(QStringLiteral("mensagem")).AsInteger();
        t.ChatId = texto("chat_id");
        t.Remetente = texto("remetente");
        t.RemetenteId = texto("remetente_id");
        t.TextoHash = texto("texto_hash");
        t.Estado = EstadoDoNome(texto("estado"));
        t.Criado = q.FieldByName(QStringLiteral("criado")).Value().toDateTime();
        t.Entregue = q.FieldByName(QStringLiteral("entregue")).Value().toDateTime();
        t.Motivo = texto("motivo");
        const QVariant ack = q.FieldByName(QStringLiteral("ack")).Value();
        t.TemAck = !ack.isNull();
        t.Ack = ack.toInt();
        t.Nome = texto("nome");
        t.Telefone = texto("telefone");
        lista << t;
    }
    return lista;
}

QList<TTentativa> TDiarioEnvios::EmAberto(int campanha, const QString &numero)
{
    return Le(QStringLiteral("qdiario_abertos"),
              {QStringLiteral("select e.* from talvecast_envios e"),
               QStringLiteral("where e.estado in ('entregando', 'na_pagina')"),
               QStringLiteral("and (:campanha = 0 or e.campanha = :campanha)"),
               QStringLiteral("and (:rid = '' or e.remetente_id = :rid or (coalesce(e.remetente_id, '') = "
                              "'' and e.remetente in (:numero, '')))"),
               QStringLiteral("order by e.codigo")},
              {{QStringLiteral("campanha"), campanha},
               {QStringLiteral("rid"), RemetenteId.isNull() ? QString(QLatin1String("")) : RemetenteId},
               {QStringLiteral("numero"), numero.isNull() ? QString(QLatin1String("")) : numero}});
}

// The last attempt of each assignment of campaign :campanha, as "e".
static QString UltimaTentativaDeCada(const QString &colunas)
{
    // Numbers grow with each insert, so the highest codigo is the latest attempt: with 7 and 12
    // for one contact, only 12 comes out. The text ends after the join, so that callers can add
    // further joins, conditions and an order.
    return QStringLiteral(
               "select %1 from talvecast_envios e join (select disparo, contato, max(codigo) as "
               "ultimo from talvecast_envios where campanha = :campanha group by disparo, contato) u "
               "on u.ultimo = e.codigo")
        .arg(colunas);
}

// All states are included, confirmed and withdrawn ones too; an assignment without an attempt does
// not appear.
QList<TTentativa> TDiarioEnvios::UltimasTentativas(int campanha)
{
    return Le(QStringLiteral("qdiario_ultimas"),
              {UltimaTentativaDeCada(QStringLiteral("e.*")), QStringLiteral("order by e.codigo")},
              {{QStringLiteral("campanha"), campanha}});
}

// Lists what waits for the operator's decision: the latest attempt is uncertain or an unreleased
// failure, and the assignment is still marked 'N'. An attempt whose assignment was deleted falls
// out through the inner join, while a deleted contact only leaves the name and telephone empty. A
// withdrawn attempt is left out because its contact is pending again without help.
QList<TTentativa> TDiarioEnvios::Pendencias(int campanha)
{
    return Le(QStringLiteral("qdiario_pendencias"),
              {UltimaTentativaDeCada(QStringLiteral("e.*, c.nome, c.telefone")),
               QStringLiteral("join whatsap_disparo_contatos dc on dc.disparo = e.disparo and dc.contato = "
                              "e.contato"),
               QStringLiteral("left join whatsap_contatos c on c.codigo = e.contato"),
               QStringLiteral("where dc.enviado = 'N' and (e.estado in ('entregando', 'na_pagina') or "
                              "(e.estado = 'nao_enviado' and e.liberado is null))"),
               QStringLiteral("order by c.nome, e.codigo")},
              {{QStringLiteral("campanha"), campanha}});
}

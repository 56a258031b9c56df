#include "app/uRegistroDescadastro.h"

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "platform/Exceptions.h"
#include "platform/TQuery.h"
#include "protocol/uZUduvuz.ChatId.h"
#include "protocol/uZUduvuz.Diversos.h"

namespace {

struct TNomeConfirmacao
{
    TConfirmacaoDescadastro Estado;
    const char *Nome;  // as stored
    const char *Texto; // as the operator reads it
};
const TNomeConfirmacao NomesConfirmacao[] = {
    {TConfirmacaoDescadastro::Pendente, "pendente", "Aguardando envio"},
    {TConfirmacaoDescadastro::Enviando, "enviando", "Sendo enviada"},
    {TConfirmacaoDescadastro::Enviada, "enviada", "Enviada"},
    {TConfirmacaoDescadastro::Falhou, "falhou", "Não enviada"},
};

// The open row of a number is unique per customer (aberto is 1 while the opt-out holds, null once
// opted in), and so is each message: two programs that see the same message record it once.
const char *const CriaDescadastrosV1 =
    "create table if not exists talvecast_descadastros ("
    " codigo bigint not null auto_increment primary key,"
    " cliente int not null,"
    " numero varchar(32) not null,"
    " chave varchar(32) not null,"
    " chat_id varchar(64) not null,"
    " nome varchar(100) null,"
    " mensagem varchar(1000) not null,"
    " mensagem_chave varchar(190) not null,"
    " recebido datetime(3) not null,"
    " confirmacao varchar(12) not null,"
    " confirmacao_em datetime(3) null,"
    " confirmacao_motivo varchar(500) null,"
    " reativado datetime(3) null,"
    " reativado_por varchar(200) null,"
    " aberto tinyint as (if(reativado is null, 1, null)) stored,"
    " unique key talvecast_descadastros_aberto (cliente, chave, aberto),"
    " unique key talvecast_descadastros_mensagem (cliente, mensagem_chave),"
    " key talvecast_descadastros_chave (cliente, chave, reativado)"
    ") engine=InnoDB default charset=utf8mb4";

const char *const CriaConfigV1 = "create table if not exists talvecast_descadastro_config ("
                                 " cliente int not null primary key,"
                                 " palavras varchar(1000) not null,"
                                 " confirmacao varchar(1000) not null,"
                                 " atualizado datetime(3) not null,"
                                 " atualizado_por varchar(200) null"
                                 ") engine=InnoDB default charset=utf8mb4";

QString Digitos(const QString &expressao)
{
    return QStringLiteral("regexp_replace(%1, '[^0-9]', '')").arg(expressao);
}

QVariant TextoOuNulo(const QString &texto, int max)
{
    return texto.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(texto.left(max));
}

} // namespace

QString DescadastroSql::ChaveDosDigitos(const QString &digitos)
{
    // ChatIdMatchKey: 13 digits, 55, an area code and a 9 lose that 9.
    return QStringLiteral("case when %1 regexp '^55[0-9]{2}9[0-9]{8}$' then concat(left(%1, 4), "
                          "substring(%1, 6)) else %1 end")
        .arg(digitos);
}

QString DescadastroSql::ChaveDoIdWhatsap(const QString &contato)
{
    // IdDoServico: only an id the service gave ("...@c.us"); "0" and empty are no id.
    return QStringLiteral("case when trim(%1.id_whatsap) like '%@c.us' and length(trim(%1.id_whatsap)) > 5 "
                          "then %2 end")
        .arg(contato,
             ChaveDosDigitos(Digitos(QStringLiteral("substring_index(%1.id_whatsap, '@', 1)").arg(contato))));
}

QString DescadastroSql::ChaveDoTelefone(const QString &contato)
{
    // DispatchChatId: the phone's digits without a 9 in third place, after 55.
    const QString d = Digitos(QStringLiteral("%1.telefone").arg(contato));
    const QString semNove =
        QStringLiteral("case when substring(%1, 3, 1) = '9' then concat(left(%1, 2), substring(%1, 4)) else "
                       "%1 end")
            .arg(d);
    return ChaveDosDigitos(QStringLiteral("concat('55', %1)").arg(semNove));
}

QString DescadastroSql::DescadastroDaChave(const QString &chave, const QString &cliente,
                                           const QString &colunas)
{
    return QStringLiteral("select %1 from talvecast_descadastros o where o.cliente = %2 and o.chave = %3 and "
                          "o.reativado is null")
        .arg(colunas, cliente, chave);
}

QString DescadastroSql::ContatoDescadastrado(const QString &contato, const QString &cliente)
{
    const QString um = QStringLiteral("1");
    return QStringLiteral("(exists (%1) or exists (%2))")
        .arg(DescadastroDaChave(ChaveDoIdWhatsap(contato), cliente, um),
             DescadastroDaChave(ChaveDoTelefone(contato), cliente, um));
}

QString DescadastroSql::QuandoDescadastrado(const QString &contato, const QString &cliente)
{
    const QString quando = QStringLiteral("o.recebido");
    return QStringLiteral("coalesce((%1), (%2))")
        .arg(DescadastroDaChave(ChaveDoIdWhatsap(contato), cliente, quando),
             DescadastroDaChave(ChaveDoTelefone(contato), cliente, quando));
}

QString NomeConfirmacaoDescadastro(TConfirmacaoDescadastro c)
{
    for (const auto &n : NomesConfirmacao)
        if (n.Estado == c)
            return QString::fromLatin1(n.Nome);
    return QString();
}

TConfirmacaoDescadastro ConfirmacaoDescadastroDoNome(const QString &nome)
{
    for (const auto &n : NomesConfirmacao)
        if (nome == QLatin1String(n.Nome))
            return n.Estado;
    return TConfirmacaoDescadastro::Enviando; // unknown: never sent again by itself
}

QString TextoConfirmacaoDescadastro(TConfirmacaoDescadastro c)
{
    for (const auto &n : NomesConfirmacao)
        if (n.Estado == c)
            return QString::fromUtf8(n.Texto);
    return QString();
}

void TRegistroDescadastro::PreparaTabelas()
{
    static_assert(VersaoTabelas == 1, "each opt-out table has one step");
    PreparaTabela(FDao, {"talvecast_descadastros", {CriaDescadastrosV1}});
    PreparaTabela(FDao, {"talvecast_descadastro_config", {CriaConfigV1}});
}

bool TRegistroDescadastro::TabelaExiste()
{
    if (FDao.diario_preparado)
        return true;
    TQuery q(&FDao.con, QStringLiteral("qdescadastro_existe"));
    q.SQL = QStringList{QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                                       "database() and table_name = 'talvecast_descadastros'")};
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

qint64 TRegistroDescadastro::Registra(int cliente, const QString &chatId, const QString &nome,
                                      const QString &mensagem, const QString &mensagemChave)
{
    const QString numero = TrazApenasNumeros(chatId.section(QLatin1Char('@'), 0, 0));
    const QString chave = ChatIdMatchKey(chatId);
    if (chave.isEmpty())
        throw Exception(QStringLiteral("O descadastro de \"%1\" não foi gravado: a conversa não tem número.")
                            .arg(chatId));
    qint64 codigo = 0;
    // Either unique key may find the row: the same message again, or a number already opted out.
    FDao.Executa(
        QStringLiteral("qdescadastro_registra"),
        QStringLiteral("insert into talvecast_descadastros (cliente, numero, chave, chat_id, nome, "
                       "mensagem, mensagem_chave, recebido, confirmacao) values (:cliente, :numero, "
                       ":chave, :chat, :nome, :mensagem, :mensagem_chave, now(3), :confirmacao) on "
                       "duplicate key update codigo = last_insert_id(codigo)"),
        {{QStringLiteral("cliente"), cliente},
         {QStringLiteral("numero"), numero.left(32)},
         {QStringLiteral("chave"), chave.left(32)},
         {QStringLiteral("chat"), chatId.left(64)},
         {QStringLiteral("nome"), TextoOuNulo(nome, 100)},
         {QStringLiteral("mensagem"), mensagem.left(1000)},
         {QStringLiteral("mensagem_chave"), mensagemChave.left(190)},
         {QStringLiteral("confirmacao"), NomeConfirmacaoDescadastro(TConfirmacaoDescadastro::Pendente)}},
        &codigo);
    if (codigo <= 0)
        throw Exception(QStringLiteral("O descadastro de %1 não foi gravado no banco de dados.").arg(numero));
    return codigo;
}

bool TRegistroDescadastro::ReservaConfirmacao(qint64 codigo)
{
    // Only a row still open: a number opted in before its confirmation left gets none.
    return FDao.Executa(
               QStringLiteral("qdescadastro_reserva"),
               QStringLiteral("update talvecast_descadastros set confirmacao = :enviando where codigo = "
                              ":codigo and confirmacao = :pendente and reativado is null"),
               {{QStringLiteral("enviando"), NomeConfirmacaoDescadastro(TConfirmacaoDescadastro::Enviando)},
                {QStringLiteral("pendente"), NomeConfirmacaoDescadastro(TConfirmacaoDescadastro::Pendente)},
                {QStringLiteral("codigo"), codigo}}) > 0;
}

void TRegistroDescadastro::ConfirmacaoEnviada(qint64 codigo)
{
    FDao.Executa(QStringLiteral("qdescadastro_enviada"),
                 QStringLiteral("update talvecast_descadastros set confirmacao = :estado, confirmacao_em = "
                                "now(3) where codigo = :codigo"),
                 {{QStringLiteral("estado"), NomeConfirmacaoDescadastro(TConfirmacaoDescadastro::Enviada)},
                  {QStringLiteral("codigo"), codigo}});
}

void TRegistroDescadastro::ConfirmacaoFalhou(qint64 codigo, const QString &motivo)
{
    FDao.Executa(QStringLiteral("qdescadastro_falhou"),
                 QStringLiteral("update talvecast_descadastros set confirmacao = :estado, confirmacao_em = "
                                "now(3), confirmacao_motivo = :motivo where codigo = :codigo"),
                 {{QStringLiteral("estado"), NomeConfirmacaoDescadastro(TConfirmacaoDescadastro::Falhou)},
                  {QStringLiteral("motivo"), motivo.left(500)},
                  {QStringLiteral("codigo"), codigo}});
}

bool TRegistroDescadastro::NumeroDescadastrado(int cliente, const QString &chatId)
{
    const QString chave = ChatIdMatchKey(chatId);
    if (chave.isEmpty())
        return false;
    TQuery q(&FDao.con, QStringLiteral("qdescadastro_numero"));
    q.SQL = QStringList{QStringLiteral("select count(*) from talvecast_descadastros where cliente = :cliente "
                                       "and chave = :chave and reativado is null")};
    q.ParamByName(QStringLiteral("cliente")).SetAsInteger(cliente);
    q.ParamByName(QStringLiteral("chave")).SetAsString(chave);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

bool TRegistroDescadastro::AtribuicaoDescadastrada(int disparo, int contato)
{
    TQuery q(&FDao.con, QStringLiteral("qdescadastro_atribuicao"));
    q.SQL =
        QStringList{QStringLiteral("select count(*) from whatsap_disparo d join whatsap_contatos c on "
                                   "c.codigo = :contato where d.codigo = :disparo and ") +
                    DescadastroSql::ContatoDescadastrado(QStringLiteral("c"), QStringLiteral("d.empresa"))};
    q.ParamByName(QStringLiteral("disparo")).SetAsInteger(disparo);
    q.ParamByName(QStringLiteral("contato")).SetAsInteger(contato);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

QList<TDescadastro> TRegistroDescadastro::LeLinhas(const QString &nome, const QString &filtro,
                                                   const QVariantMap &params)
{
    TQuery q(&FDao.con, nome);
    q.SQL = QStringList{QStringLiteral("select codigo, cliente, numero, chat_id, nome, mensagem, recebido, "
                                       "confirmacao, confirmacao_em, confirmacao_motivo, reativado, "
                                       "reativado_por from talvecast_descadastros where ") +
                        filtro + QStringLiteral(" order by recebido desc, codigo desc")};
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.ParamByName(it.key()).SetValue(it.value());
    q.Open();
    QList<TDescadastro> lista;
    for (q.First(); !q.Eof(); q.Next()) {
        auto texto = [&q](const char *campo) { return q.FieldByName(QLatin1String(campo)).AsString(); };
        auto hora = [&q](const char *campo) {
            return q.FieldByName(QLatin1String(campo)).Value().toDateTime();
        };
        TDescadastro d;
        d.Codigo = q.FieldByName(QStringLiteral("codigo")).AsLargeInt();
        d.Cliente = q.FieldByName(QStringLiteral("cliente")).AsInteger();
        d.Numero = texto("numero");
        d.ChatId = texto("chat_id");
        d.Nome = texto("nome");
        d.Mensagem = texto("mensagem");
        d.Recebido = hora("recebido");
        d.Confirmacao = ConfirmacaoDescadastroDoNome(texto("confirmacao"));
        d.ConfirmacaoEm = hora("confirmacao_em");
        d.ConfirmacaoMotivo = texto("confirmacao_motivo");
        d.Reativado = hora("reativado");
        d.ReativadoPor = texto("reativado_por");
        lista << d;
    }
    return lista;
}

QList<TDescadastro> TRegistroDescadastro::Lista(int cliente)
{
    return LeLinhas(QStringLiteral("qdescadastro_lista"), QStringLiteral("cliente = :cliente"),
                    {{QStringLiteral("cliente"), cliente}});
}

TDescadastro TRegistroDescadastro::Le(qint64 codigo)
{
    const QList<TDescadastro> l =
        LeLinhas(QStringLiteral("qdescadastro_le"), QStringLiteral("codigo = :codigo"),
                 {{QStringLiteral("codigo"), codigo}});
    return l.isEmpty() ? TDescadastro() : l.first();
}

bool TRegistroDescadastro::Reativa(qint64 codigo, int cliente, const QString &operador)
{
    return FDao.Executa(
               QStringLiteral("qdescadastro_reativa"),
               QStringLiteral("update talvecast_descadastros set reativado = now(3), reativado_por = "
                              ":por where codigo = :codigo and cliente = :cliente and reativado is "
                              "null"),
               {{QStringLiteral("por"), operador.left(200)},
                {QStringLiteral("codigo"), codigo},
                {QStringLiteral("cliente"), cliente}}) > 0;
}

TConfigDescadastro TRegistroDescadastro::LeConfig(int cliente)
{
    TQuery q(&FDao.con, QStringLiteral("qdescadastro_config"));
    q.SQL = QStringList{QStringLiteral(
        "select palavras, confirmacao from talvecast_descadastro_config where cliente = :cliente")};
    q.ParamByName(QStringLiteral("cliente")).SetAsInteger(cliente);
    q.Open();
    if (q.IsEmpty())
        return ConfigDescadastroPadrao();
    TConfigDescadastro c;
    c.Palavras = LePalavrasDescadastro(q.FieldByName(QStringLiteral("palavras")).AsString());
    c.Confirmacao = q.FieldByName(QStringLiteral("confirmacao")).AsString();
    // A row that cannot be used (edited by hand) does not switch the opt-out off.
    QString erro;
    if (!ValidaConfigDescadastro(c, &erro)) {
        const TConfigDescadastro padrao = ConfigDescadastroPadrao();
        if (c.Palavras.isEmpty())
            c.Palavras = padrao.Palavras;
        if (c.Confirmacao.trimmed().isEmpty())
            c.Confirmacao = padrao.Confirmacao;
    }
    return c;
}

void TRegistroDescadastro::GravaConfig(int cliente, const TConfigDescadastro &config, const QString &operador)
{
    QString erro;
    if (!ValidaConfigDescadastro(config, &erro))
        throw Exception(erro);
    FDao.Executa(
        QStringLiteral("qdescadastro_grava_config"),
        QStringLiteral("insert into talvecast_descadastro_config (cliente, palavras, confirmacao, "
                       "atualizado, atualizado_por) values (:cliente, :palavras, :confirmacao, now(3), "
                       ":por) on duplicate key update palavras = values(palavras), confirmacao = "
                       "values(confirmacao), atualizado = values(atualizado), atualizado_por = "
                       "values(atualizado_por)"),
        {{QStringLiteral("cliente"), cliente},
         {QStringLiteral("palavras"), TextoPalavrasDescadastro(config.Palavras)},
         {QStringLiteral("confirmacao"), config.Confirmacao.trimmed()},
         {QStringLiteral("por"), operador.left(200)}});
}

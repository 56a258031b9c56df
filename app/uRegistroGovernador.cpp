#include "app/uRegistroGovernador.h"

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "platform/Exceptions.h"
#include "platform/TQuery.h"

const char *const EstadosQueContam = "'entregando', 'na_pagina', 'confirmado'";

namespace {

const char *const CriaGovernadorV1 = "create table if not exists talvecast_governador ("
                                     " cliente int not null primary key,"
                                     " ligado char(1) not null default 'N',"
                                     " limite_diario int not null,"
                                     " limite_hora int not null,"
                                     " aquecimento varchar(400) not null default '',"
                                     " variacao_segundos int not null,"
                                     " silencio_inicio time null,"
                                     " silencio_fim time null,"
                                     " recusas_seguidas int not null,"
                                     " atualizado datetime not null"
                                     ") engine=InnoDB default charset=utf8mb4";

const char *const CriaPausasV1 = "create table if not exists talvecast_pausas ("
                                 " codigo bigint not null auto_increment primary key,"
                                 " remetente varchar(32) not null,"
                                 " cliente int not null,"
                                 " pausado datetime(3) not null,"
                                 " motivo varchar(500) not null,"
                                 " liberado datetime(3) null,"
                                 " key talvecast_pausas_remetente (remetente, liberado)"
                                 ") engine=InnoDB default charset=utf8mb4";

QVariant HoraOuNulo(const QTime &t)
{
    return t.isValid() ? QVariant(t) : QVariant(QMetaType(QMetaType::QTime));
}

} // namespace

void TRegistroGovernador::Prepara(TBotDAO &Dao)
{
    static_assert(VersaoConfiguracao == 1 && VersaoPausas == 1, "each governor table has one step");
    PreparaTabela(Dao, {"talvecast_governador", {CriaGovernadorV1}});
    PreparaTabela(Dao, {"talvecast_pausas", {CriaPausasV1}});
    // The counts by sending number read the journal by number and time; the index is the
    // governor's, checked each time, since the journal's table may be older than it. Several senders
    // may start at once: the one that comes second finds it made.
    TQuery q(&Dao.con, QStringLiteral("qgovernador_indice"));
    q.SQL = QStringList{QStringLiteral(
        "select count(*) from information_schema.statistics where table_schema = database() and table_name "
        "= 'talvecast_envios' and index_name = 'talvecast_envios_remetente'")};
    q.Open();
    if (q.Field(0).AsInteger() == 0)
        Dao.Executa(
            QStringLiteral("qgovernador_indice_cria"),
            QStringLiteral(
                "create index if not exists talvecast_envios_remetente on talvecast_envios (remetente, "
                "criado)"));
}

TConfigGovernador TRegistroGovernador::Le(int cliente, bool *existe)
{
    TQuery q(&FDao.con, QStringLiteral("qgovernador_le"));
    q.SQL = QStringList{QStringLiteral("select * from talvecast_governador where cliente = :cliente")};
    q.ParamByName(QStringLiteral("cliente")).SetAsInteger(cliente);
    q.Open();
    TConfigGovernador c;
    if (existe)
        *existe = !q.IsEmpty();
    if (q.IsEmpty())
        return c;
    c.Ligado = q.FieldByName(QStringLiteral("ligado")).AsString() == QLatin1String("S");
    c.LimiteDiario = q.FieldByName(QStringLiteral("limite_diario")).AsInteger();
    c.LimiteHora = q.FieldByName(QStringLiteral("limite_hora")).AsInteger();
    c.VariacaoSegundos = q.FieldByName(QStringLiteral("variacao_segundos")).AsInteger();
    c.RecusasSeguidas = q.FieldByName(QStringLiteral("recusas_seguidas")).AsInteger();
    TField &inicio = q.FieldByName(QStringLiteral("silencio_inicio"));
    TField &fim = q.FieldByName(QStringLiteral("silencio_fim"));
    c.SilencioInicio = inicio.IsNull() ? QTime() : inicio.AsTime();
    c.SilencioFim = fim.IsNull() ? QTime() : fim.AsTime();
    QString erro;
    // A table written by hand with a bad warm-up is read as none; the settings window says why
    // when the operator saves again.
    if (!LeAquecimento(q.FieldByName(QStringLiteral("aquecimento")).AsString(), &c.Aquecimento, &erro))
        c.Aquecimento.clear();
    return c;
}

bool TRegistroGovernador::Grava(int cliente, const TConfigGovernador &c, const TRitmoDisparo &ritmo,
                                QString *erro)
{
    if (cliente <= 0) {
        *erro = QStringLiteral("Entre na empresa (página \"Login\") para gravar a proteção do número.");
        return false;
    }
    if (!ValidaGovernador(c, ritmo, erro))
        return false;
    FDao.Executa(
        QStringLiteral("qgovernador_grava"),
        QStringLiteral("insert into talvecast_governador (cliente, ligado, limite_diario, limite_hora, "
                       "aquecimento, variacao_segundos, silencio_inicio, silencio_fim, recusas_seguidas, "
                       "atualizado) values (:cliente, :ligado, :diario, :hora, :aquecimento, :variacao, "
                       ":inicio, :fim, :recusas, now()) on duplicate key update ligado = values(ligado), "
                       "limite_diario = values(limite_diario), limite_hora = values(limite_hora), "
                       "aquecimento = values(aquecimento), variacao_segundos = values(variacao_segundos), "
                       "silencio_inicio = values(silencio_inicio), silencio_fim = values(silencio_fim), "
                       "recusas_seguidas = values(recusas_seguidas), atualizado = now()"),
        {{QStringLiteral("cliente"), cliente},
         {QStringLiteral("ligado"), c.Ligado ? QStringLiteral("S") : QStringLiteral("N")},
         {QStringLiteral("diario"), c.LimiteDiario},
         {QStringLiteral("hora"), c.LimiteHora},
         // An empty warm-up is an empty text, never null.
         {QStringLiteral("aquecimento"), QString(QStringLiteral("") + TextoAquecimento(c.Aquecimento))},
         {QStringLiteral("variacao"), c.VariacaoSegundos},
         {QStringLiteral("inicio"), HoraOuNulo(c.SilencioInicio)},
         {QStringLiteral("fim"), HoraOuNulo(c.SilencioFim)},
         {QStringLiteral("recusas"), c.RecusasSeguidas}});
    return true;
}

TContagemEnvios TRegistroGovernador::Conta(const QString &remetente, const QDateTime &agora)
{
    TContagemEnvios c;
    const QString estados = QString::fromLatin1(EstadosQueContam);
    const QString numero = remetente.isNull() ? QString(QLatin1String("")) : remetente;
    {
        TQuery q(&FDao.con, QStringLiteral("qgovernador_hoje"));
        q.SQL =
            QStringList{QStringLiteral("select count(*) from talvecast_envios where remetente = "
                                       ":remetente and criado >= :desde and criado <= :agora and estado in "
                                       "(%1)")
                            .arg(estados)};
        q.ParamByName(QStringLiteral("remetente")).SetAsString(numero);
        q.ParamByName(QStringLiteral("desde")).SetValue(QDateTime(agora.date(), QTime(0, 0)));
        q.ParamByName(QStringLiteral("agora")).SetValue(agora);
        q.Open();
        c.Hoje = q.Field(0).AsInteger();
    }
    {
        TQuery q(&FDao.con, QStringLiteral("qgovernador_hora"));
        q.SQL =
            QStringList{QStringLiteral("select criado from talvecast_envios where remetente = :remetente and "
                                       "criado > :desde and criado <= :agora and estado in (%1) order by "
                                       "criado")
                            .arg(estados)};
        q.ParamByName(QStringLiteral("remetente")).SetAsString(numero);
        q.ParamByName(QStringLiteral("desde")).SetValue(agora.addSecs(-3600));
        q.ParamByName(QStringLiteral("agora")).SetValue(agora);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            c.UltimaHora << q.Field(0).Value().toDateTime();
    }
    {
        TQuery q(&FDao.con, QStringLiteral("qgovernador_primeiro"));
        q.SQL = QStringList{
            QStringLiteral("select min(criado) from talvecast_envios where remetente = :remetente "
                           "and estado in (%1)")
                .arg(estados)};
        q.ParamByName(QStringLiteral("remetente")).SetAsString(numero);
        q.Open();
        if (!q.Field(0).IsNull())
            c.PrimeiroDia = q.Field(0).Value().toDateTime().date();
    }
    return c;
}

QString TRegistroGovernador::PausaAtiva(const QString &remetente, QDateTime *desde)
{
    TQuery q(&FDao.con, QStringLiteral("qgovernador_pausa"));
    q.SQL = QStringList{
        QStringLiteral("select motivo, pausado from talvecast_pausas where remetente = :remetente "
                       "and liberado is null order by codigo desc limit 1")};
    q.ParamByName(QStringLiteral("remetente"))
        .SetAsString(remetente.isNull() ? QString(QLatin1String("")) : remetente);
    q.Open();
    if (q.IsEmpty())
        return QString();
    if (desde)
        *desde = q.Field(1).Value().toDateTime();
    const QString motivo = q.Field(0).AsString();
    return motivo.isEmpty() ? QStringLiteral("pausa automática") : motivo;
}

void TRegistroGovernador::GravaPausa(const QString &remetente, int cliente, const QString &motivo,
                                     const QDateTime &quando)
{
    FDao.Executa(QStringLiteral("qgovernador_pausa_grava"),
                 QStringLiteral("insert into talvecast_pausas (remetente, cliente, pausado, motivo) values "
                                "(:remetente, :cliente, :quando, :motivo)"),
                 {{QStringLiteral("remetente"), remetente.isNull() ? QString(QLatin1String("")) : remetente},
                  {QStringLiteral("cliente"), cliente},
                  {QStringLiteral("quando"), quando},
                  {QStringLiteral("motivo"), motivo.left(500)}});
}

bool TRegistroGovernador::LiberaPausa(const QString &remetente, const QDateTime &quando)
{
    return FDao.Executa(
               QStringLiteral("qgovernador_pausa_libera"),
               QStringLiteral("update talvecast_pausas set liberado = :quando where remetente = "
                              ":remetente and liberado is null"),
               {{QStringLiteral("remetente"), remetente.isNull() ? QString(QLatin1String("")) : remetente},
                {QStringLiteral("quando"), quando}}) > 0;
}

#include "app/uReservaContatos.h"

#include "app/uBotDAO.h"
#include "app/uEstadoCampanha.h"
#include "app/uRemetentes.h"
#include "platform/Exceptions.h"
#include "platform/TQuery.h"

#include <QScopeGuard>
#include <QUuid>

namespace {

QString Vazio(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// A live sender with the page number of attempt s.
QString RemetenteVivo(const QString &condicao)
{
    return QStringLiteral("exists (select 1 from talvecast_remetentes r where %1 and r.batida > now(3) - "
                          "interval %2 second)")
        .arg(condicao)
        .arg(TRemetentes::VidaSegundos);
}

// Runs `trabalho` in one read-committed transaction: each statement reads what is committed when
// it starts, so a check made after a row is locked sees the work of whoever held it before.
template <typename F> auto EmTransacao(TBotDAO &dao, F &&trabalho)
{
    dao.Executa(QStringLiteral("qreserva_isolamento"),
                QStringLiteral("set transaction isolation level read committed"));
    QSqlDatabase &db = dao.con.Handle();
    if (!db.transaction())
        throw Exception(QStringLiteral("O banco de dados recusou o início da reserva de um contato."));
    try {
        auto r = trabalho();
        if (!db.commit())
            throw Exception(QStringLiteral("O banco de dados recusou a gravação da reserva de um contato."));
        return r;
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace

QString TReservaContatos::SqlCandidato(bool umaAtribuicao)
{
    // The pending conditions are read in a subquery that yields one value: the server can neither
    // join its tables into the locking read (which would lock the rows it scanned there) nor sort
    // the queue; it reads talvecast_fila in its key's order and stops at the first row it can lock.
    QString sql = QStringLiteral("select f.disparo, f.contato from talvecast_fila f where f.campanha = "
                                 ":campanha");
    if (umaAtribuicao)
        sql += QStringLiteral(" and f.disparo = :disparo and f.contato = :contato");
    sql += QStringLiteral(" and (select 1 ") + EstadoSql::PendentesDaCampanha().join(QLatin1Char(' ')) +
           QStringLiteral(" and dc.disparo = f.disparo and dc.contato = f.contato limit 1) is not null");
    // Sticky sender: a contact who heard from another live number in this campaign, or whom another
    // sender holds right now, is left to that one. Written as a one-value subquery for the same reason:
    // the server turns a "not exists" into a "not in" that it fills once per reservation from every
    // attempt of the campaign; this way it looks the queue row's contact up (talvecast_envios_contato).
    sql += QStringLiteral(" and (select 1 from talvecast_envios s where s.campanha = :campanha "
                          "and s.contato = f.contato and coalesce(s.remetente_id, '') <> :rid and ((s.estado "
                          "= 'reservado' and s.prazo > now(3)) or (s.estado in ('entregando', 'na_pagina', "
                          "'confirmado') and s.remetente <> :numero and ") +
           RemetenteVivo(QStringLiteral("r.numero = s.remetente")) + QStringLiteral(")) limit 1) is null");
    sql += QStringLiteral(" order by f.campanha, f.disparo, f.contato limit 1");
    if (!umaAtribuicao)
        sql += QStringLiteral(" for update skip locked");
    return sql;
}

bool TReservaContatos::Disponivel(QString *motivo)
{
    TQuery v(&FDao.con, QStringLiteral("qreserva_versao"));
    v.SQL = QStringList{QStringLiteral("select version()")};
    v.Open();
    const QString versao = v.Field(0).AsString();
    v.Close();
    if (!ServidorAceitaVariosRemetentes(versao, motivo))
        return false;
    try {
        EmTransacao(FDao, [&] {
            TQuery q(&FDao.con, QStringLiteral("qreserva_ensaio"));
            q.SQL = QStringList{SqlCandidato(false)};
            q.ParamByName(QStringLiteral("campanha")).SetAsInteger(-1);
            q.ParamByName(QStringLiteral("rid")).SetAsString(QStringLiteral("-"));
            q.ParamByName(QStringLiteral("numero")).SetAsString(QStringLiteral("-"));
            q.Open();
            q.Close();
            return 0;
        });
    } catch (const Exception &e) {
        *motivo = QStringLiteral("o servidor recusou a reserva de contatos (%1)").arg(e.Message());
        return false;
    }
    return true;
}

void TReservaContatos::Enfileira(int campanha)
{
    // One sender at a time fills a campaign's queue: two inserting the same rows at once deadlock.
    TQuery trava(&FDao.con, QStringLiteral("qreserva_trava_fila"));
    trava.SQL = QStringList{QStringLiteral("select get_lock(concat('talvecast_fila_', :campanha), 30)")};
    trava.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    trava.Open();
    const bool travada = trava.Field(0).AsInteger() == 1;
    trava.Close();
    if (!travada)
        throw Exception(QStringLiteral("Outro remetente está preparando a fila da campanha %1 há mais de 30 "
                                       "segundos.")
                            .arg(campanha));
    const auto solta = qScopeGuard([&] {
        try {
            FDao.Executa(QStringLiteral("qreserva_solta_fila"),
                         QStringLiteral("do release_lock(concat('talvecast_fila_', :campanha))"),
                         {{QStringLiteral("campanha"), campanha}});
        } catch (const Exception &) {
            // A lock whose link dropped is gone with it.
        }
    });
    TQuery q(&FDao.con, QStringLiteral("qreserva_pendentes"));
    q.SQL = QStringList{QStringLiteral("select dc.disparo, dc.contato")} + EstadoSql::PendentesDaCampanha() +
            QStringList{QStringLiteral("and not exists (select 1 from talvecast_fila f where f.campanha = "
                                       ":campanha and f.disparo = dc.disparo and f.contato = dc.contato)")};
    q.DeclareField(QStringLiteral("disparo"), TFieldType::ftInteger);
    q.DeclareField(QStringLiteral("contato"), TFieldType::ftInteger);
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    QStringList valores;
    const auto grava = [&] {
        if (valores.isEmpty())
            return;
        // Whole numbers read from the database, written as decimal text.
        FDao.Executa(
            QStringLiteral("qreserva_enfileira"),
            QStringLiteral("insert ignore into talvecast_fila (campanha, disparo, contato) values ") +
                valores.join(QLatin1Char(',')));
        valores.clear();
    };
    for (q.First(); !q.Eof(); q.Next()) {
        valores << QStringLiteral("(%1,%2,%3)")
                       .arg(campanha)
                       .arg(q.FieldByName(QStringLiteral("disparo")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("contato")).AsInteger());
        if (valores.size() >= 500)
            grava();
    }
    q.Close();
    grava();
}

bool TReservaContatos::Reserva(int campanha, const QString &remetenteId, const QString &numero, TReserva *r)
{
    return EmTransacao(FDao, [&] {
        for (;;) {
            TQuery c(&FDao.con, QStringLiteral("qreserva_candidato"));
            c.SQL = QStringList{SqlCandidato(false)};
            c.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
            c.ParamByName(QStringLiteral("rid")).SetAsString(Vazio(remetenteId));
            c.ParamByName(QStringLiteral("numero")).SetAsString(Vazio(numero));
            c.Open();
            if (c.IsEmpty())
                return false;
            const int disparo = c.Field(0).AsInteger();
            const int contato = c.Field(1).AsInteger();
            c.Close();
            const QVariantMap chave{{QStringLiteral("campanha"), campanha},
                                    {QStringLiteral("disparo"), disparo},
                                    {QStringLiteral("contato"), contato}};
            // Read again now that the row is ours: the locking read's subqueries saw the database as
            // it was when the statement began, perhaps before another sender's reservation of it.
            TQuery v(&FDao.con, QStringLiteral("qreserva_confere"));
            v.SQL = QStringList{SqlCandidato(true)};
            for (auto it = chave.cbegin(); it != chave.cend(); ++it)
                v.ParamByName(it.key()).SetValue(it.value());
            v.ParamByName(QStringLiteral("rid")).SetAsString(Vazio(remetenteId));
            v.ParamByName(QStringLiteral("numero")).SetAsString(Vazio(numero));
            v.Open();
            const bool livre = !v.IsEmpty();
            v.Close();
            FDao.Executa(QStringLiteral("qreserva_tira"),
                         QStringLiteral("delete from talvecast_fila where campanha = :campanha and disparo = "
                                        ":disparo and contato = :contato"),
                         chave);
            if (!livre)
                continue; // taken meanwhile: the row was stale
            qint64 codigo = 0;
            FDao.Executa(QStringLiteral("qreserva_grava"),
                         QStringLiteral(
                             "insert into talvecast_envios (chave, campanha, disparo, contato, chat_id, "
                             "remetente, remetente_id, texto_hash, estado, criado, atualizado, prazo) values "
                             "(:chave, :campanha, :disparo, :contato, '', :numero, :rid, '', 'reservado', "
                             "now(3), now(3), now(3) + interval :prazo second)"),
                         {{QStringLiteral("chave"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                          {QStringLiteral("campanha"), campanha},
                          {QStringLiteral("disparo"), disparo},
                          {QStringLiteral("contato"), contato},
                          {QStringLiteral("numero"), Vazio(numero).left(32)},
                          {QStringLiteral("rid"), remetenteId},
                          {QStringLiteral("prazo"), PrazoSegundos}},
                         &codigo);
            TQuery d(&FDao.con, QStringLiteral("qreserva_contato"));
            d.SQL = QStringList{QStringLiteral(
                "select nome, telefone, id_whatsap from whatsap_contatos where codigo = :contato")};
            d.ParamByName(QStringLiteral("contato")).SetAsInteger(contato);
            d.Open();
            r->Codigo = codigo;
            r->Disparo = disparo;
            r->Contato = contato;
            r->Nome = d.IsEmpty() ? QString() : d.Field(0).AsString();
            r->Telefone = d.IsEmpty() ? QString() : d.Field(1).AsString();
            r->IdWhatsap = d.IsEmpty() ? QString() : d.Field(2).AsString();
            d.Close();
            return true;
        }
    });
}

bool TReservaContatos::Abre(TTentativa &t)
{
    if (!t.Criado.isValid())
        t.Criado = QDateTime::currentDateTime();
    const QVariantMap params{{QStringLiteral("codigo"), t.Codigo},
                             {QStringLiteral("rid"), Vazio(t.RemetenteId)},
                             {QStringLiteral("mensagem"), t.Mensagem},
                             {QStringLiteral("chat"), t.ChatId},
                             {QStringLiteral("remetente"), Vazio(t.Remetente).left(32)},
                             {QStringLiteral("hash"), t.TextoHash},
                             {QStringLiteral("criado"), t.Criado},
                             {QStringLiteral("folga"), FolgaSegundos}};
    const int linhas = FDao.Executa(
        QStringLiteral("qreserva_abre"),
        QStringLiteral("update talvecast_envios set estado = 'entregando', mensagem = :mensagem, chat_id = "
                       ":chat, remetente = :remetente, texto_hash = :hash, criado = :criado, atualizado = "
                       "now(3), prazo = null where codigo = :codigo and remetente_id = :rid and estado = "
                       "'reservado' and prazo > now(3) + interval :folga second"),
        params);
    if (linhas == 0) {
        // Written already when a cut link lost the answer: the row is this attempt.
        TQuery q(&FDao.con, QStringLiteral("qreserva_aberta"));
        q.SQL = QStringList{QStringLiteral("select count(*) from talvecast_envios where codigo = :codigo and "
                                           "remetente_id = :rid and estado = 'entregando' and texto_hash = "
                                           ":hash")};
        q.ParamByName(QStringLiteral("codigo")).SetValue(t.Codigo);
        q.ParamByName(QStringLiteral("rid")).SetAsString(Vazio(t.RemetenteId));
        q.ParamByName(QStringLiteral("hash")).SetAsString(t.TextoHash);
        q.Open();
        const bool aberta = q.Field(0).AsInteger() > 0;
        q.Close();
        if (!aberta)
            return false;
    }
    t.Estado = TEstadoTentativa::Entregando;
    return true;
}

void TReservaContatos::EsvaziaFila(int campanha)
{
    FDao.Executa(QStringLiteral("qreserva_esvazia"),
                 QStringLiteral("delete from talvecast_fila where campanha = :campanha"),
                 {{QStringLiteral("campanha"), campanha}});
}

int TReservaContatos::LiberaProprias(const QString &remetenteId)
{
    return FDao.Executa(
        QStringLiteral("qreserva_libera"),
        QStringLiteral("update talvecast_envios set estado = 'retirado', atualizado = now(3), "
                       "motivo = 'a reserva terminou antes do envio.' where remetente_id = :rid "
                       "and estado = 'reservado'"),
        {{QStringLiteral("rid"), Vazio(remetenteId)}});
}

TSituacaoCampanha TReservaContatos::Situacao(int campanha, const QString &remetenteId)
{
    TQuery q(&FDao.con, QStringLiteral("qreserva_situacao"));
    q.SQL = QStringList{
        QStringLiteral("select (select count(*) ") + EstadoSql::PendentesDaCampanha().join(QLatin1Char(' ')) +
            QStringLiteral(") as livres,"),
        QStringLiteral("(select count(*) from talvecast_envios e where e.campanha = :campanha and e.estado = "
                       "'reservado' and e.prazo > now(3) and coalesce(e.remetente_id, '') <> :rid) as "
                       "reservados,"),
        QStringLiteral(
            "(select count(*) from talvecast_envios e where e.campanha = :campanha and e.estado in "
            "('entregando', 'na_pagina') and coalesce(e.remetente_id, '') <> :rid and ") +
            RemetenteVivo(QStringLiteral("r.id = e.remetente_id")) + QStringLiteral(") as vivos,"),
        QStringLiteral(
            "(select count(*) from talvecast_envios e where e.campanha = :campanha and e.estado in "
            "('entregando', 'na_pagina') and coalesce(e.remetente_id, '') <> :rid and not ") +
            RemetenteVivo(QStringLiteral("r.id = e.remetente_id")) + QStringLiteral(") as incertos")};
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.ParamByName(QStringLiteral("rid")).SetAsString(Vazio(remetenteId));
    q.Open();
    TSituacaoCampanha s;
    s.Livres = q.Field(0).AsInteger();
    s.ReservadosOutros = q.Field(1).AsInteger();
    s.EmCursoVivos = q.Field(2).AsInteger();
    s.Incertos = q.Field(3).AsInteger();
    q.Close();
    return s;
}

bool TReservaContatos::Pausada(int campanha)
{
    TQuery q(&FDao.con, QStringLiteral("qreserva_pausada"));
    q.SQL =
        QStringList{QStringLiteral("select count(*) from talvecast_campanhas where campanha = :campanha and "
                                   "pausada is not null")};
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    const bool pausada = q.Field(0).AsInteger() > 0;
    q.Close();
    return pausada;
}

void TReservaContatos::Pausa(int campanha, const QString &quem)
{
    FDao.Executa(QStringLiteral("qreserva_pausa"),
                 QStringLiteral("insert into talvecast_campanhas (campanha, pausada, pausada_por) values "
                                "(:campanha, now(3), :quem) on duplicate key update pausada = now(3), "
                                "pausada_por = :quem"),
                 {{QStringLiteral("campanha"), campanha}, {QStringLiteral("quem"), Vazio(quem).left(64)}});
}

void TReservaContatos::Retoma(int campanha)
{
    FDao.Executa(QStringLiteral("qreserva_retoma"),
                 QStringLiteral("update talvecast_campanhas set pausada = null, pausada_por = null where "
                                "campanha = :campanha"),
                 {{QStringLiteral("campanha"), campanha}});
}

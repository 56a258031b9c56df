#include "app/uRemetentes.h"

#include "app/uBotDAO.h"
#include "platform/Exceptions.h"
#include "platform/TQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

bool ServidorAceitaVariosRemetentes(const QString &versao, QString *motivo)
{
    static const QRegularExpression numeros(QStringLiteral("^\\s*(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    // Through the handshake of an old protocol a MariaDB server puts "5.5.5-" before its version.
    const QString texto =
        versao.startsWith(QLatin1String("5.5.5-")) && versao.contains(QLatin1String("MariaDB"))
            ? versao.mid(6)
            : versao;
    const QRegularExpressionMatch m = numeros.match(texto);
    if (!m.hasMatch()) {
        *motivo = QStringLiteral("a versão do servidor (\"%1\") não pôde ser lida").arg(versao);
        return false;
    }
    const int maior = m.captured(1).toInt();
    const int menor = m.captured(2).toInt();
    if (!versao.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) {
        // A MariaDB server always names itself after the numbers; any other is taken for MySQL.
        *motivo = QStringLiteral("o servidor não é MariaDB (versão %1)").arg(versao.trimmed());
        return false;
    }
    if (maior < 10 || (maior == 10 && menor < 6)) {
        *motivo = QStringLiteral("o MariaDB %1.%2 não tem SKIP LOCKED (é preciso 10.6 ou mais novo)")
                      .arg(maior)
                      .arg(menor);
        return false;
    }
    return true;
}

QString TextoRemetentes(const QList<TRemetenteCampanha> &remetentes)
{
    if (remetentes.isEmpty())
        return QString();
    QStringList partes;
    for (const TRemetenteCampanha &r : remetentes) {
        QString texto = (r.Numero.isEmpty() ? QStringLiteral("(sem número)") : r.Numero) +
                        QStringLiteral(" (%1 enviado(s)").arg(r.Enviados);
        if (r.Incertos > 0)
            texto += QStringLiteral(", %1 incerto(s)").arg(r.Incertos);
        texto += r.Vivo ? QStringLiteral(", ativo") : QStringLiteral(", parado");
        if (r.Proprio)
            texto += QStringLiteral(", este");
        partes << texto + QLatin1Char(')');
    }
    return QStringLiteral("Remetentes: ") + partes.join(QStringLiteral("; "));
}

TRemetentes::TRemetentes(TBotDAO &Dao, QString arquivoId, QObject *parent)
    : QObject(parent), FDao(Dao), FArquivoId(std::move(arquivoId))
{
    connect(&FTimer, &QTimer::timeout, this, [this] {
        Bate();
        if (AposBatida)
            AposBatida();
    });
}

QString TRemetentes::ArquivoIdPadrao(const QString &iniFileName)
{
    return QFileInfo(iniFileName).absoluteDir().filePath(QStringLiteral("remetente.id"));
}

QString TRemetentes::Id()
{
    if (!FId.isEmpty())
        return FId;
    QFile arquivo(FArquivoId);
    if (arquivo.open(QIODevice::ReadOnly)) {
        const QString lido = QString::fromLatin1(arquivo.read(64)).trimmed();
        // Only a well-formed id is taken; anything else is replaced, never bound as it is.
        if (!QUuid::fromString(lido).isNull()) {
            FId = QUuid::fromString(lido).toString(QUuid::WithoutBraces);
            return FId;
        }
    }
    const QString novo = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(QFileInfo(FArquivoId).absolutePath());
    QSaveFile saida(FArquivoId);
    if (!saida.open(QIODevice::WriteOnly) || saida.write(novo.toLatin1() + '\n') < 0 || !saida.commit())
        throw Exception(
            QStringLiteral("Não foi possível gravar a identificação deste remetente em \"%1\": %2")
                .arg(FArquivoId, saida.errorString()));
    FId = novo;
    return FId;
}

void TRemetentes::Inicia(int campanha, const QString &numero)
{
    FCampanha = campanha;
    FNumero = numero;
    Bate();
    FTimer.start(BatidaMs);
}

void TRemetentes::Para()
{
    if (!FTimer.isActive())
        return;
    FTimer.stop();
    try {
        // A sender that ended in order is no longer alive: what it sent stays its own, and its
        // contacts may be served by another number.
        FDao.Executa(QStringLiteral("qremetente_para"),
                     QStringLiteral("update talvecast_remetentes set batida = now(3) - interval 1 day where "
                                    "id = :id"),
                     {{QStringLiteral("id"), Id()}});
    } catch (const Exception &) {
        // Unwritten, the heartbeat simply grows old.
    }
}

bool TRemetentes::Bate()
{
    try {
        FDao.Executa(
            QStringLiteral("qremetente_bate"),
            QStringLiteral(
                "insert into talvecast_remetentes (id, numero, maquina, campanha, inicio, batida) "
                "values (:id, :numero, :maquina, :campanha, now(3), now(3)) on duplicate key "
                "update numero = :numero, maquina = :maquina, campanha = :campanha, batida = now(3)"),
            {{QStringLiteral("id"), Id()},
             {QStringLiteral("numero"), FNumero.isNull() ? QString(QLatin1String("")) : FNumero.left(32)},
             {QStringLiteral("maquina"), QSysInfo::machineHostName().left(64)},
             {QStringLiteral("campanha"), FCampanha}});
        return true;
    } catch (const Exception &) {
        // The next beat tries again; a sender that cannot write its heartbeat cannot send either,
        // and its run says so.
        return false;
    }
}

QList<TRemetenteCampanha> TRemetentes::DaCampanha(int campanha)
{
    TQuery q(&FDao.con, QStringLiteral("qremetentes_campanha"));
    q.SQL = QStringList{
        QStringLiteral("select r.id, r.numero, r.maquina, r.batida > now(3) - interval %1 second as vivo,")
            .arg(VidaSegundos),
        QStringLiteral("(select count(*) from talvecast_envios e where e.campanha = :campanha and "
                       "e.remetente_id = r.id and e.estado = 'confirmado') as enviados,"),
        QStringLiteral("(select count(*) from talvecast_envios e where e.campanha = :campanha and "
                       "e.remetente_id = r.id and e.estado in ('entregando', 'na_pagina')) as incertos"),
        QStringLiteral("from talvecast_remetentes r where r.campanha = :campanha or exists (select 1 from "
                       "talvecast_envios e where e.campanha = :campanha and e.remetente_id = r.id)"),
        QStringLiteral("order by r.inicio, r.id")};
    q.ParamByName(QStringLiteral("campanha")).SetAsInteger(campanha);
    q.Open();
    QList<TRemetenteCampanha> lista;
    const QString meu = FId;
    for (q.First(); !q.Eof(); q.Next()) {
        TRemetenteCampanha r;
        r.Id = q.FieldByName(QStringLiteral("id")).AsString();
        r.Numero = q.FieldByName(QStringLiteral("numero")).AsString();
        r.Maquina = q.FieldByName(QStringLiteral("maquina")).AsString();
        r.Vivo = q.FieldByName(QStringLiteral("vivo")).AsInteger() != 0;
        r.Enviados = q.FieldByName(QStringLiteral("enviados")).AsInteger();
        r.Incertos = q.FieldByName(QStringLiteral("incertos")).AsInteger();
        r.Proprio = !meu.isEmpty() && r.Id == meu;
        lista << r;
    }
    q.Close();
    return lista;
}

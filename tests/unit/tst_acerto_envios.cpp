// The rule that settles a recorded send from its chat: confirmed only when its message is there
// and acknowledged by the service; not sent when it is there with an error or still missing well
// after the page had it; pending again when a program that ended left it and it never arrived.

#include "app/uConfirmaEnvios.h"

#include <QtTest>

namespace {

// Fixed moment in seconds that the rows offset their message times from, so no result depends on
// the machine's clock.
const QDateTime Criado = QDateTime::fromSecsSinceEpoch(1'800'000'000);
// The text as recorded, with CRLF line ends and trailing blank lines. The rows use comoNaPagina,
// the same words with LF and no blank tail, so a match depends on the rule treating both forms as
// equal.
const QString Texto = QStringLiteral("*Olá Ana!*\r\n*Oferta*\r\n\r\n*Texto*\r\n\r\n");

// The attempt holds a hash and not the text, so a chat message can match it only through
// HashTexto.
TTentativa Tentativa()
{
    TTentativa t;
    t.ChatId = QStringLiteral("5511912340001@c.us");
    t.Criado = Criado;
    t.TextoHash = HashTexto(Texto);
    return t;
}

// The caption is third in the struct but last here, so that plain text rows can omit it; t is in
// seconds.
TMensagemConversa Mensagem(const QString &id, const QString &texto, qint64 t, int ack,
                           const QString &legenda = {})
{
    return {id, texto, legenda, t, ack};
}

} // namespace

// QTest::addColumn and QFETCH need the type as a metatype, and the macro must stand at global
// scope.
Q_DECLARE_METATYPE(TDecisaoEnvio)

class TstAcertoEnvios : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        const qint64 t0 = Criado.toSecsSinceEpoch();
        const QString comoNaPagina = QStringLiteral("*Olá Ana!*\n*Oferta*\n\n*Texto*");
        QTest::addColumn<QList<TMensagemConversa>>("mensagens");
        QTest::addColumn<bool>("anterior");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<TDecisaoEnvio>("decisao");
        QTest::addColumn<QString>("mensagem");

        QTest::newRow("acknowledged") << QList{Mensagem("m1", comoNaPagina, t0 + 1, 1)} << false
                                      << qint64(500) << TDecisaoEnvio::Confirmar << "m1";
        // Sent in the same second as the attempt was created, so the lower time bound includes t0.
        QTest::newRow("delivered") << QList{Mensagem("m1", comoNaPagina, t0, 2)} << false << qint64(500)
                                   << TDecisaoEnvio::Confirmar << "m1";
        QTest::newRow("image caption") << QList{Mensagem("m1", QString(), t0, 1, comoNaPagina)} << false
                                       << qint64(500) << TDecisaoEnvio::Confirmar << "m1";
        // 60000 ms is twice the limit, yet a message that is present with ack 0 keeps waiting; the
        // limit concerns only missing ones.
        QTest::newRow("still on the clock") << QList{Mensagem("m1", comoNaPagina, t0, 0)} << false
                                            << qint64(60000) << TDecisaoEnvio::Aguardar << "";
        // An error settles the send after 500 ms, without waiting for the limit, and still reports
        // the message id.
        QTest::newRow("error in the chat") << QList{Mensagem("m1", comoNaPagina, t0, -1)} << false
                                           << qint64(500) << TDecisaoEnvio::NaoEnviado << "m1";
        QTest::newRow("missing, early")
            << QList<TMensagemConversa>{} << false << qint64(500) << TDecisaoEnvio::Aguardar << "";
        // One millisecond past the 30000 that rule() passes as the limit.
        QTest::newRow("missing, past the time")
            << QList<TMensagemConversa>{} << false << qint64(30001) << TDecisaoEnvio::NaoEnviado << "";
        QTest::newRow("missing, left by a killed program")
            << QList<TMensagemConversa>{} << true << qint64(0) << TDecisaoEnvio::Retirar << "";
        // Finding the message comes before the leftover flag, which alone would give Retirar.
        QTest::newRow("in the chat, left by a killed program")
            << QList{Mensagem("m1", comoNaPagina, t0 + 3, 2)} << true << qint64(0) << TDecisaoEnvio::Confirmar
            << "m1";
        // Text and ack would confirm, but the message is 3600 s older than the attempt.
        QTest::newRow("same text of an earlier campaign does not count")
            << QList{Mensagem("m0", comoNaPagina, t0 - 3600, 3)} << true << qint64(0)
            << TDecisaoEnvio::Retirar << "";
        QTest::newRow("another text does not count")
            << QList{Mensagem("m1", QStringLiteral("*Olá Bia!*"), t0, 2)} << false << qint64(30001)
            << TDecisaoEnvio::NaoEnviado << "";
        // "usada" comes first and has the higher ack, but rule() lists it as already used;
        // otherwise one message could settle two equal sends.
        QTest::newRow("a message that settled another send is skipped")
            << QList{Mensagem("usada", comoNaPagina, t0, 2), Mensagem("m2", comoNaPagina, t0 + 1, 1)} << false
            << qint64(500) << TDecisaoEnvio::Confirmar << "m2";
    }
    void rule()
    {
        QFETCH(QList<TMensagemConversa>, mensagens);
        QFETCH(bool, anterior);
        QFETCH(qint64, ms);
        QFETCH(TDecisaoEnvio, decisao);
        QFETCH(QString, mensagem);
        const TAcertoEnvio r = AcertaTentativa(Tentativa(), anterior, ms, 30000, mensagens,
                                               QSet<QString>{QStringLiteral("usada")});
        QCOMPARE(r.Decisao, decisao);
        QCOMPARE(r.MensagemId, mensagem);
        // A reason accompanies exactly the outcomes NaoEnviado and Retirar; the other two must
        // leave it empty.
        QCOMPARE(r.Motivo.isEmpty(),
                 decisao == TDecisaoEnvio::Confirmar || decisao == TDecisaoEnvio::Aguardar);
    }
};

QTEST_GUILESS_MAIN(TstAcertoEnvios)
#include "tst_acerto_envios.moc"

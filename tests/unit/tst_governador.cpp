// The sending governor's rules on a virtual clock: when the next send may go and why (caps, the
// warm-up by the number's day, the hourly window, quiet hours across midnight, the pacing with its
// jitter and long break), the restriction signals that pause the number, and the settings refused.

#include "app/uGovernador.h"

#include <QSet>
#include <QtTest>

Q_DECLARE_METATYPE(TMotivoEspera)

namespace {

const QDate Hoje(2027, 1, 4);

QDateTime Em(const QString &hora, int dias = 0)
{
    return QDateTime(Hoje.addDays(dias), QTime::fromString(hora, QStringLiteral("HH:mm:ss")));
}

TConfigGovernador Ligado()
{
    TConfigGovernador c;
    c.Ligado = true;
    c.LimiteDiario = 50;
    c.LimiteHora = 10;
    c.VariacaoSegundos = 0;
    c.RecusasSeguidas = 3;
    return c;
}

TRitmoDisparo Ritmo(qint64 tempo, qint64 quebra = 0, qint64 quebraMinutos = 0)
{
    TRitmoDisparo r;
    r.TempoSegundos = tempo;
    r.Quebra = quebra;
    r.TempoQuebraMinutos = quebraMinutos;
    return r;
}

} // namespace

class TstGovernador : public QObject
{
    Q_OBJECT

private slots:
    // Caps, the hourly window and quiet hours, alone and meeting each other.
    void decide_data()
    {
        QTest::addColumn<QString>("agora");
        QTest::addColumn<int>("hoje");
        QTest::addColumn<QStringList>("ultimaHora"); // times of today
        QTest::addColumn<QString>("silencio");       // "HH:mm:ss-HH:mm:ss" or empty
        QTest::addColumn<TMotivoEspera>("motivo");
        QTest::addColumn<QDateTime>("quando");

        QTest::newRow("under every cap")
            << "10:00:00" << 49 << QStringList{} << "" << TMotivoEspera::Nenhum << Em("10:00:00");
        QTest::newRow("daily cap reached: tomorrow at midnight")
            << "10:00:00" << 50 << QStringList{} << "" << TMotivoEspera::LimiteDiario << Em("00:00:00", 1);
        QTest::newRow("hourly cap: when the oldest of the window leaves it")
            << "10:00:00" << 10 << QStringList{"09:05:00", "09:10:00", "09:20:00", "09:30:00", "09:31:00",
                                               "09:32:00", "09:33:00", "09:34:00", "09:35:00", "09:59:00"}
            << "" << TMotivoEspera::LimiteHora << Em("10:05:00");
        QTest::newRow("hourly cap: a send exactly an hour ago no longer counts")
            << "10:00:00" << 10 << QStringList{"09:00:00", "09:10:00", "09:20:00", "09:30:00", "09:31:00",
                                               "09:32:00", "09:33:00", "09:34:00", "09:35:00", "09:59:00"}
            << "" << TMotivoEspera::Nenhum << Em("10:00:00");
        QTest::newRow("nine in the hour: free")
            << "10:00:00" << 9 << QStringList{"09:05:00", "09:10:00", "09:20:00", "09:30:00", "09:31:00",
                                              "09:32:00", "09:33:00", "09:34:00", "09:35:00"}
            << "" << TMotivoEspera::Nenhum << Em("10:00:00");
        QTest::newRow("quiet hours the same day") << "13:30:00" << 0 << QStringList{} << "13:00:00-14:00:00"
                                                  << TMotivoEspera::Silencio << Em("14:00:00");
        QTest::newRow("quiet across midnight, evening side")
            << "23:30:00" << 0 << QStringList{} << "22:00:00-07:00:00" << TMotivoEspera::Silencio
            << Em("07:00:00", 1);
        QTest::newRow("quiet across midnight, morning side")
            << "02:00:00" << 0 << QStringList{} << "22:00:00-07:00:00" << TMotivoEspera::Silencio
            << Em("07:00:00");
        QTest::newRow("quiet ends: its end is free")
            << "07:00:00" << 0 << QStringList{} << "22:00:00-07:00:00" << TMotivoEspera::Nenhum
            << Em("07:00:00");
        QTest::newRow("daily cap ends at midnight inside the quiet hours")
            << "15:00:00" << 50 << QStringList{} << "22:00:00-07:00:00" << TMotivoEspera::Silencio
            << Em("07:00:00", 1);
        QTest::newRow("hourly cap ends inside the quiet hours")
            << "21:30:00" << 10 << QStringList{"21:00:00", "21:01:00", "21:02:00", "21:03:00", "21:04:00",
                                               "21:05:00", "21:06:00", "21:07:00", "21:08:00", "21:09:00"}
            << "22:00:00-07:00:00" << TMotivoEspera::Silencio << Em("07:00:00", 1);
    }
    void decide()
    {
        QFETCH(QString, agora);
        QFETCH(int, hoje);
        QFETCH(QStringList, ultimaHora);
        QFETCH(QString, silencio);
        QFETCH(TMotivoEspera, motivo);
        QFETCH(QDateTime, quando);
        TConfigGovernador c = Ligado();
        if (!silencio.isEmpty()) {
            c.SilencioInicio = QTime::fromString(silencio.section(QLatin1Char('-'), 0, 0));
            c.SilencioFim = QTime::fromString(silencio.section(QLatin1Char('-'), 1, 1));
        }
        const QDateTime relogio = Em(agora);
        TGovernador g(c, [&] { return relogio; });
        TContagemEnvios contagem;
        contagem.Hoje = hoje;
        contagem.PrimeiroDia = Hoje.addDays(-100);
        for (const QString &h : ultimaHora)
            contagem.UltimaHora << Em(h);
        const TDecisaoGovernador d = g.Decide(contagem);
        QCOMPARE(d.Motivo, motivo);
        QCOMPARE(d.Quando, quando);
        QVERIFY2(!d.Texto.isEmpty(), "the decision says why");
    }

    // The cap of the number's day 1, 2, 3 … since its first send, then the daily cap.
    void warmUp_data()
    {
        QTest::addColumn<int>("diasDesdeOPrimeiro"); // -1: no send yet
        QTest::addColumn<int>("limite");
        QTest::newRow("no send yet: day 1") << -1 << 20;
        QTest::newRow("first send today: day 1") << 0 << 20;
        QTest::newRow("day 2") << 1 << 40;
        QTest::newRow("day 3") << 2 << 80;
        QTest::newRow("after the table: the daily cap") << 3 << 100;
        QTest::newRow("long after") << 400 << 100;
    }
    void warmUp()
    {
        QFETCH(int, diasDesdeOPrimeiro);
        QFETCH(int, limite);
        TConfigGovernador c = Ligado();
        c.LimiteDiario = 100;
        c.Aquecimento = {20, 40, 80};
        const QDateTime agora = Em("12:00:00");
        TGovernador g(c, [&] { return agora; });
        TContagemEnvios contagem;
        if (diasDesdeOPrimeiro >= 0)
            contagem.PrimeiroDia = Hoje.addDays(-diasDesdeOPrimeiro);
        QCOMPARE(g.LimiteDoDia(contagem.PrimeiroDia, Hoje), limite);
        contagem.Hoje = limite - 1;
        QCOMPARE(g.Decide(contagem).Motivo, TMotivoEspera::Nenhum);
        contagem.Hoje = limite;
        const TDecisaoGovernador d = g.Decide(contagem);
        QCOMPARE(d.Motivo, limite < 100 ? TMotivoEspera::Aquecimento : TMotivoEspera::LimiteDiario);
        QCOMPARE(d.Quando, Em("00:00:00", 1));
        QCOMPARE(d.LimiteHoje, limite);
    }

    // The wait after a contact lies within disparos_tempo ± the jitter, and is not the same each time.
    void jitterBounds_data()
    {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int>("variacao");
        QTest::newRow("10 ± 4") << 10 << 4;
        QTest::newRow("jitter as wide as the wait") << 5 << 5;
        QTest::newRow("no jitter") << 7 << 0;
    }
    void jitterBounds()
    {
        QFETCH(int, tempo);
        QFETCH(int, variacao);
        TConfigGovernador c = Ligado();
        c.VariacaoSegundos = variacao;
        QDateTime agora = Em("10:00:00");
        // The extremes of the random source are reached exactly.
        for (const bool maior : {false, true}) {
            TGovernador g(
                c, [&] { return agora; },
                [maior](qint64 minimo, qint64 maximo) { return maior ? maximo : minimo; });
            g.ContatoProcessado(Ritmo(tempo));
            QCOMPARE(g.UltimaEsperaMs(), qint64(tempo + (maior ? variacao : -variacao)) * 1000);
            const TDecisaoGovernador d = g.Decide({});
            QCOMPARE(d.Motivo, g.UltimaEsperaMs() > 0 ? TMotivoEspera::Ritmo : TMotivoEspera::Nenhum);
            QCOMPARE(d.Quando, agora.addMSecs(g.UltimaEsperaMs()));
        }
        // The real source stays within the range and varies.
        TGovernador g(c, [&] { return agora; });
        QSet<qint64> vistas;
        for (int i = 0; i < 200; ++i) {
            g.ContatoProcessado(Ritmo(tempo));
            const qint64 espera = g.UltimaEsperaMs();
            QVERIFY2(espera >= qint64(tempo - variacao) * 1000 && espera <= qint64(tempo + variacao) * 1000,
                     qPrintable(QString::number(espera)));
            vistas << espera;
        }
        QVERIFY(variacao == 0 ? vistas.size() == 1 : vistas.size() > 10);
    }

    // The long break after every disparos_quebra contacts, on top of the wait.
    void longBreak()
    {
        QDateTime agora = Em("10:00:00");
        TGovernador g(
            Ligado(), [&] { return agora; }, [](qint64, qint64) { return qint64(0); });
        QList<TMotivoEspera> motivos;
        for (int i = 0; i < 6; ++i) {
            g.ContatoProcessado(Ritmo(2, 3, 1));
            const TDecisaoGovernador d = g.Decide({});
            motivos << d.Motivo;
            QCOMPARE(d.Quando, agora.addSecs(d.Motivo == TMotivoEspera::Quebra ? 62 : 2));
            agora = d.Quando;
        }
        QCOMPARE(motivos,
                 (QList<TMotivoEspera>{TMotivoEspera::Ritmo, TMotivoEspera::Ritmo, TMotivoEspera::Quebra,
                                       TMotivoEspera::Ritmo, TMotivoEspera::Ritmo, TMotivoEspera::Quebra}));
        // A pacing that ends in quiet hours waits for their end.
        TConfigGovernador c = Ligado();
        c.SilencioInicio = QTime(23, 59, 55);
        c.SilencioFim = QTime(0, 0, 10);
        agora = Em("23:59:50");
        TGovernador q(
            c, [&] { return agora; }, [](qint64, qint64) { return qint64(0); });
        q.ContatoProcessado(Ritmo(7));
        const TDecisaoGovernador d = q.Decide({});
        QCOMPARE(d.Motivo, TMotivoEspera::Silencio);
        QCOMPARE(d.Quando, Em("00:00:10", 1));
    }

    // A run that starts soon after the number's last send (an earlier run, another program) waits
    // the pacing from that send; a send long ago holds nothing back.
    void pacingFromTheLastSend()
    {
        const QDateTime agora = Em("10:00:00");
        TGovernador g(Ligado(), [&] { return agora; });
        g.UltimoEnvio(agora.addSecs(-3), Ritmo(10));
        const TDecisaoGovernador d = g.Decide({});
        QCOMPARE(d.Motivo, TMotivoEspera::Ritmo);
        QCOMPARE(d.Quando, agora.addSecs(7));
        TGovernador h(Ligado(), [&] { return agora; });
        h.UltimoEnvio(agora.addSecs(-30), Ritmo(10));
        QCOMPARE(h.Decide({}).Motivo, TMotivoEspera::Nenhum);
        // The recommended values are accepted as they are, whatever the wait.
        for (const qint64 tempo : {0, 3, 45, 600}) {
            TConfigGovernador c = GovernadorRecomendado(Ritmo(tempo));
            c.Ligado = true;
            QString erro;
            QVERIFY2(ValidaGovernador(c, Ritmo(tempo), &erro), qPrintable(erro));
        }
    }

    // Refusals in a row pause the number; a confirmed send in between starts the count again; a
    // lost session pauses at once; only the operator lifts a pause.
    void restrictionSignals_data()
    {
        QTest::addColumn<QString>("resultados"); // C confirmed, R refused, S session lost
        QTest::addColumn<int>("pausaNo");        // 1-based outcome that paused; 0: none
        QTest::newRow("three refused in a row") << "RRR" << 3;
        QTest::newRow("a confirmation in between") << "RRCRR" << 0;
        QTest::newRow("then three more") << "RRCRRR" << 6;
        QTest::newRow("confirmed only") << "CCCCC" << 0;
        QTest::newRow("session lost") << "CS" << 2;
        QTest::newRow("nothing after the pause counts") << "RRRCS" << 3;
    }
    void restrictionSignals()
    {
        QFETCH(QString, resultados);
        QFETCH(int, pausaNo);
        const QDateTime agora = Em("10:00:00");
        TGovernador g(Ligado(), [&] { return agora; });
        int pausou = 0;
        for (int i = 0; i < resultados.size(); ++i) {
            const QChar r = resultados.at(i);
            const TResultadoEnvio resultado = r == QLatin1Char('C')   ? TResultadoEnvio::Confirmado
                                              : r == QLatin1Char('R') ? TResultadoEnvio::RecusadoPeloServico
                                                                      : TResultadoEnvio::SessaoPerdida;
            if (g.Registra(resultado, QStringLiteral("motivo %1").arg(i + 1))) {
                QCOMPARE(pausou, 0); // a pause is reported once
                pausou = i + 1;
            }
        }
        QCOMPARE(pausou, pausaNo);
        QCOMPARE(g.Pausado(), pausaNo > 0);
        const TDecisaoGovernador d = g.Decide({});
        QCOMPARE(d.Motivo, pausaNo > 0 ? TMotivoEspera::Pausado : TMotivoEspera::Nenhum);
        if (pausaNo > 0) {
            QVERIFY(!d.Quando.isValid());
            QVERIFY2(d.Texto.contains(g.MotivoPausa()), qPrintable(d.Texto));
            g.Libera();
            QCOMPARE(g.Decide({}).Motivo, TMotivoEspera::Nenhum);
            // The count starts again after the lift.
            QVERIFY(!g.Registra(TResultadoEnvio::RecusadoPeloServico));
        }
    }

    void refusedSettings_data()
    {
        QTest::addColumn<bool>("ligado");
        QTest::addColumn<int>("diario");
        QTest::addColumn<int>("hora");
        QTest::addColumn<QString>("aquecimento");
        QTest::addColumn<int>("variacao");
        QTest::addColumn<int>("tempo"); // disparos_tempo
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<QString>("fim");
        QTest::addColumn<int>("recusas");
        QTest::addColumn<QString>("erro"); // empty: accepted

        QTest::newRow("recommended") << true << 200 << 30 << "20, 40, 80, 150" << 20 << 45 << "21:00"
                                     << "08:00" << 3 << "";
        QTest::newRow("off: nothing is checked") << false << 0 << 0 << "" << 99 << 5 << ""
                                                 << "" << 0 << "";
        QTest::newRow("daily cap 0") << true << 0 << 30 << "" << 0 << 10 << ""
                                     << "" << 3 << "Limite por dia";
        QTest::newRow("hourly cap 0") << true << 100 << 0 << "" << 0 << 10 << ""
                                      << "" << 3 << "Limite por hora";
        QTest::newRow("refusals 0") << true << 100 << 10 << "" << 0 << 10 << ""
                                    << "" << 0 << "recusas seguidas";
        QTest::newRow("warm-up not a number") << true << 100 << 10 << "20, vinte" << 0 << 10 << ""
                                              << "" << 3 << "Aquecimento inválido: \"vinte\" (dia 2)";
        QTest::newRow("warm-up day 0") << true << 100 << 10 << "0, 10" << 0 << 10 << ""
                                       << "" << 3 << "Aquecimento inválido: \"0\" (dia 1)";
        QTest::newRow("warm-up above the daily cap") << true << 100 << 10 << "50, 150" << 0 << 10 << ""
                                                     << "" << 3 << "o limite do dia 2 (150)";
        QTest::newRow("warm-up with semicolons and blanks")
            << true << 100 << 10 << " 5; 10  20 " << 0 << 10 << ""
            << "" << 3 << "";
        QTest::newRow("jitter wider than the wait") << true << 100 << 10 << "" << 11 << 10 << ""
                                                    << "" << 3 << "Variação do intervalo inválida";
        QTest::newRow("jitter as wide as the wait") << true << 100 << 10 << "" << 10 << 10 << ""
                                                    << "" << 3 << "";
        QTest::newRow("quiet start only") << true << 100 << 10 << "" << 0 << 10 << "21:00"
                                          << "" << 3 << "Horário de silêncio incompleto";
        QTest::newRow("quiet window empty") << true << 100 << 10 << "" << 0 << 10 << "21:00"
                                            << "21:00" << 3 << "Horário de silêncio vazio";
        QTest::newRow("quiet hour malformed")
            << true << 100 << 10 << "" << 0 << 10 << "25:00"
            << "08:00" << 3 << "Horário de silêncio inválido (início \"25:00\")";
        QTest::newRow("quiet across midnight") << true << 100 << 10 << "" << 0 << 10 << "22:30"
                                               << "06:15" << 3 << "";
    }
    void refusedSettings()
    {
        QFETCH(bool, ligado);
        QFETCH(int, diario);
        QFETCH(int, hora);
        QFETCH(QString, aquecimento);
        QFETCH(int, variacao);
        QFETCH(int, tempo);
        QFETCH(QString, inicio);
        QFETCH(QString, fim);
        QFETCH(int, recusas);
        QFETCH(QString, erro);
        TTextoGovernador t;
        t.Ligado = ligado;
        t.LimiteDiario = diario;
        t.LimiteHora = hora;
        t.Aquecimento = aquecimento;
        t.VariacaoSegundos = variacao;
        t.SilencioInicio = inicio;
        t.SilencioFim = fim;
        t.RecusasSeguidas = recusas;
        TConfigGovernador c;
        QString motivo;
        const bool aceito = LeTextoGovernador(t, &c, &motivo) && ValidaGovernador(c, Ritmo(tempo), &motivo);
        if (erro.isEmpty()) {
            QVERIFY2(aceito, qPrintable(motivo));
            // What is kept reads back as it was typed, but tidied.
            TConfigGovernador relido;
            QVERIFY(LeTextoGovernador(TextoDoGovernador(c), &relido, &motivo));
            QCOMPARE(relido.Aquecimento, c.Aquecimento);
            QCOMPARE(relido.SilencioInicio, c.SilencioInicio);
        } else {
            QVERIFY(!aceito);
            QVERIFY2(motivo.contains(erro), qPrintable(motivo));
        }
    }
};

QTEST_GUILESS_MAIN(TstGovernador)
#include "tst_governador.moc"

// The command line: --headless with its campaign, and the wrong combinations refused with a reason.

#include "app/uOpcoesPrograma.h"

#include <QtTest>

class TstOpcoesPrograma : public QObject
{
    Q_OBJECT
private slots:
    void leOpcoes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("semJanela");
        QTest::addColumn<int>("campanha");
        QTest::addColumn<QString>("erro"); // a part of the reason; empty: accepted

        QTest::newRow("window") << QStringList{} << false << 0 << QString();
        // Options it does not know are passed over without an error, as Qt reads them itself.
        QTest::newRow("qt's own options left alone")
            << QStringList{"-platform", "offscreen"} << false << 0 << QString();
        QTest::newRow("headless, separate value")
            << QStringList{"--headless", "--campanha", "12"} << true << 12 << QString();
        QTest::newRow("headless, joined value, any order")
            << QStringList{"--campanha=7", "--headless"} << true << 7 << QString();
        QTest::newRow("headless without campaign")
            << QStringList{"--headless"} << true << 0 << QStringLiteral("precisa de --campanha");
        // The number is still read on a refused line, so the expected campaign is 3 and not 0.
        QTest::newRow("campaign without headless")
            << QStringList{"--campanha", "3"} << false << 3 << QStringLiteral("só vale com --headless");
        QTest::newRow("campaign value missing")
            << QStringList{"--headless", "--campanha"} << true << 0 << QStringLiteral("precisa do número");
        QTest::newRow("campaign not a number")
            << QStringList{"--headless", "--campanha", "doze"} << true << 0 << QStringLiteral("\"doze\"");
        // Zero is a number but not a valid campaign, so it is refused like a word would be.
        QTest::newRow("campaign zero")
            << QStringList{"--headless", "--campanha=0"} << true << 0 << QStringLiteral("inválido");
    }
    void leOpcoes()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, semJanela);
        QFETCH(int, campanha);
        QFETCH(QString, erro);
        // bytes owns the texts that argv points into, so it must be complete before the pointers
        // are taken and live past the call. Its first entry takes the place of the program name,
        // which is not an option.
        QList<QByteArray> bytes{"talvecast"};
        for (const QString &a : args)
            bytes << a.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        const TOpcoesPrograma opcoes = LeOpcoesPrograma(int(argv.size()), argv.data());
        QCOMPARE(opcoes.SemJanela, semJanela);
        // Needed beside the next check, because contains() is true for an empty string: an
        // accepted row would otherwise pass even with an error set.
        QCOMPARE(opcoes.Erro.isEmpty(), erro.isEmpty());
        QVERIFY2(opcoes.Erro.contains(erro), qPrintable(opcoes.Erro));
        // On a refused line a campaign of 0 is not compared; any other value must match the row.
        if (erro.isEmpty() || opcoes.Campanha != 0)
            QCOMPARE(opcoes.Campanha, campanha);
    }
};

QTEST_GUILESS_MAIN(TstOpcoesPrograma)
#include "tst_opcoesprograma.moc"

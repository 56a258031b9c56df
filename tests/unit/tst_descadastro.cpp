// Opt-out words: which messages ask for no more campaigns, how the operator's word list is read,
// which settings are refused, and the confirmation's line breaks as the page host needs them.

#include "app/uDescadastro.h"
#include "app/uMonitorDescadastro.h"

#include <QtTest>

class TstDescadastro : public QObject
{
    Q_OBJECT

private slots:
    void wholeMessageIsTheWord_data()
    {
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("descadastro");
        QTest::newRow("upper") << "SAIR" << true;
        QTest::newRow("lower") << "sair" << true;
        QTest::newRow("mixed") << "Parar" << true;
        QTest::newRow("english") << "stop" << true;
        QTest::newRow("surrounding blanks and line breaks") << "  cancelar \r\n" << true;
        QTest::newRow("surrounding punctuation") << "¡¿Sair?!..." << true;
        QTest::newRow("bold as the phone writes it") << "*SAIR*" << true;
        QTest::newRow("accent typed by mistake") << "Sáir" << true;
        QTest::newRow("decomposed accent") << QString::fromUtf8("Sa\u0301ir") << true;
        QTest::newRow("full-width letters") << QString::fromUtf8("ＳＡＩＲ") << true;
        QTest::newRow("zero-width space around") << QString::fromUtf8("\u200bsair\u200b") << true;
        QTest::newRow("sentence") << "parar de receber" << false;
        QTest::newRow("two words") << "sair sair" << false;
        QTest::newRow("word inside a sentence") << "quero sair" << false;
        QTest::newRow("longer word") << "sairam" << false;
        QTest::newRow("punctuation inside") << "sa-ir" << false;
        QTest::newRow("spaced letters") << "S A I R" << false;
        QTest::newRow("emoji after") << QString::fromUtf8("sair 👍") << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("punctuation only") << "?!" << false;
        QTest::newRow("other word") << "obrigado" << false;
    }
    void wholeMessageIsTheWord()
    {
        QFETCH(QString, mensagem);
        QFETCH(bool, descadastro);
        QCOMPARE(PedeDescadastro(mensagem, PalavrasDescadastroPadrao()), descadastro);
    }

    // The customer's own words count the same way, accents and case included; the defaults then no
    // longer do.
    void customerWords()
    {
        const QStringList palavras =
            LePalavrasDescadastro(QStringLiteral("Não quero;  DESCADASTRAR ,\nbasta"));
        QCOMPARE(palavras, (QStringList{"Não quero", "DESCADASTRAR", "basta"}));
        QVERIFY(PedeDescadastro(QStringLiteral("descadastrar."), palavras));
        QVERIFY(PedeDescadastro(QStringLiteral("BASTA!"), palavras));
        QVERIFY(!PedeDescadastro(QStringLiteral("sair"), palavras));
    }

    void wordListAsTyped_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("palavras");
        QTest::newRow("commas") << "SAIR, PARAR,STOP" << QStringList{"SAIR", "PARAR", "STOP"};
        QTest::newRow("empty entries") << ", ,SAIR,,;" << QStringList{"SAIR"};
        QTest::newRow("same word twice, any case or accent") << "sair, SAIR, Sáir" << QStringList{"sair"};
        QTest::newRow("nothing") << "  " << QStringList{};
    }
    void wordListAsTyped()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, palavras);
        QCOMPARE(LePalavrasDescadastro(texto), palavras);
        QCOMPARE(LePalavrasDescadastro(TextoPalavrasDescadastro(palavras)), palavras);
    }

    void settingsRefused_data()
    {
        QTest::addColumn<QString>("palavras");
        QTest::addColumn<QString>("confirmacao");
        QTest::addColumn<QString>("erro"); // part of the message; empty: accepted
        QTest::newRow("defaults") << "SAIR, PARAR, STOP, CANCELAR" << ConfirmacaoDescadastroPadrao() << "";
        QTest::newRow("no word") << " , "
                                 << "Ok"
                                 << "ao menos uma palavra";
        QTest::newRow("several words in one") << "SAIR, não quero"
                                              << "Ok"
                                              << "mais de uma palavra";
        QTest::newRow("punctuation only") << "SAIR, ?!"
                                          << "Ok"
                                          << "não tem letras";
        QTest::newRow("no confirmation") << "SAIR"
                                         << "  \n "
                                         << "mensagem de confirmação";
        QTest::newRow("confirmation too long")
            << "SAIR" << QString(MaxConfirmacaoDescadastro + 1, 'a') << "longa demais";
    }
    void settingsRefused()
    {
        QFETCH(QString, palavras);
        QFETCH(QString, confirmacao);
        QFETCH(QString, erro);
        QString motivo;
        const bool ok = ValidaConfigDescadastro({LePalavrasDescadastro(palavras), confirmacao}, &motivo);
        QCOMPARE(ok, erro.isEmpty());
        QVERIFY2(motivo.contains(erro), qPrintable(motivo));
    }

    void confirmationLineBreaks_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("enviado");
        QTest::newRow("one line") << " Ok. "
                                  << "Ok.";
        QTest::newRow("typed lines") << "Linha 1\nLinha 2"
                                     << "Linha 1\r\nLinha 2";
        QTest::newRow("already CR LF") << "A\r\nB"
                                       << "A\r\nB";
        QTest::newRow("bare CR") << "A\rB"
                                 << "A\r\nB";
    }
    void confirmationLineBreaks()
    {
        QFETCH(QString, texto);
        QFETCH(QString, enviado);
        QCOMPARE(TextoConfirmacaoParaEnvio(texto), enviado);
    }
};

QTEST_GUILESS_MAIN(TstDescadastro)
#include "tst_descadastro.moc"

// The rules that shape one contact's message and its recipient in a dispatch, the image path
// check, the pacing check and which answer of a number check belongs to which question.

#include "app/uDisparo.h"
#include "app/uValidacao.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Pins the dispatch rules with tables of inputs and expected results. Qt Test runs each slot once
// for every row of the _data slot that bears its name, and message() alone has no table. The
// functions under test get everything as arguments, so the rows share no state; only imagePath()
// needs real files, which it builds anew in a temporary folder for each row. Functions that can
// refuse an input also fill an error text, and the tests require that text exactly when the input
// is refused.
class TstDisparo : public QObject
{
    Q_OBJECT

private slots:
    void recipient_data()
    {
        QTest::addColumn<QString>("telefone");
        QTest::addColumn<QString>("id");
        // The digits are 11988880001. With eleven digits and a 9 in third place, that 9 is
        // dropped, giving 1188880001; then 55 goes in front and @c.us behind.
        QTest::newRow("mobile with punctuation") << "(11) 98888-0001"
                                                 << "551188880001@c.us";
        QTest::newRow("mobile digits only") << "11988880001"
                                            << "551188880001@c.us";
        QTest::newRow("ten digits, third not 9") << "21 3333-4444"
                                                 << "552133334444@c.us";
        // This number also has eleven digits, but its third one is 8, so nothing is dropped. The 9
        // further on plays no part.
        QTest::newRow("9 elsewhere kept") << "11 89999-0000"
                                          << "5511899990000@c.us";
        QTest::newRow("no digits") << "sem telefone"
                                   << "55@c.us";
    }
    void recipient()
    {
        QFETCH(QString, telefone);
        QFETCH(QString, id);
        QCOMPARE(IdDestinatario(telefone), id);
    }

    void message()
    {
        // The line break tags differ in case on purpose: <BR>, <br> and <Br> are all removed and
        // nothing takes their place, so a<br>b<Br>c becomes abc.
        const QString text =
            TextoMensagem(QStringLiteral("Ana"), QStringLiteral("Promo<BR>"), QStringLiteral("a<br>b<Br>c"),
                          QStringLiteral("https://wa.me/5511988887777"));
        QCOMPARE(text,
                 QStringLiteral("*Olá Ana!*\r\n*Promo*\r\n\r\n*abc*\r\n\r\nhttps://wa.me/5511988887777"));
        // Without a seller link the text ends with its line breaks (the page host trims them).
        QVERIFY(TextoMensagem("Ana", "T", "x", QString()).endsWith(QStringLiteral("*x*\r\n\r\n")));
    }

    void clock_data()
    {
        // This character lies outside the 16-bit range and takes two QString units, so it is built
        // from its UTF-32 form.
        const QString clock = QString::fromUcs4(U"\U0001F552");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("formatado");
        QTest::newRow("clock") << "Hora %s!"
                               << "Hora " + clock + "!";
        QTest::newRow("two clocks") << "%s e %s" << clock + " e " + clock;
        QTest::newRow("double percent") << "100%% certo"
                                        << "100% certo";
        // A percent sign followed by anything but s or another percent sign is ordinary text and
        // stays.
        QTest::newRow("percent and space") << "50% de desconto"
                                           << "50% de desconto";
        QTest::newRow("percent at the end") << "até 70%"
                                            << "até 70%";
        QTest::newRow("other conversion kept") << "%d %1 %"
                                               << "%d %1 %";
        // The text is read from left to right: %% becomes one percent sign first, and the s after
        // it is then plain text. Replacing %s first would wrongly put a clock here.
        QTest::newRow("percent before clock") << "%%s"
                                              << "%s";
    }
    void clock()
    {
        QFETCH(QString, texto);
        QFETCH(QString, formatado);
        QCOMPARE(FormataRelogio(texto), formatado);
    }

    void fileNameRepair_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("reparado");
        // UTF-8 bytes that were read as Latin-1: ç is stored as C3 A7, which shows as Ã§. The
        // repair takes the characters back to bytes and decodes them as UTF-8.
        QTest::newRow("mis-decoded") << QString::fromUtf8("promoÃ§Ã£o.jpg")
                                     << QString::fromUtf8("promoção.jpg");
        QTest::newRow("already right")
            << QString::fromUtf8("promoção.jpg") << QString::fromUtf8("promoção.jpg");
        QTest::newRow("ascii") << "promo.png"
                               << "promo.png";
        // Taken back to bytes, this is C3 followed by 78, which is not valid UTF-8, so the name
        // stays as it is.
        QTest::newRow("not UTF-8 bytes") << QString::fromUtf8("Ãx.png") << QString::fromUtf8("Ãx.png");
        // Greek letters have no Latin-1 byte, so the name cannot be a mis-decoded one and is kept.
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("ΑΒΓ.png") << QString::fromUtf8("ΑΒΓ.png");
    }
    void fileNameRepair()
    {
        QFETCH(QString, nome);
        QFETCH(QString, reparado);
        QCOMPARE(ReparaNomeArquivo(nome), reparado);
    }

    void imagePath_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("file in the folder") << "promo.png" << true;
        QTest::newRow("accented name") << QString::fromUtf8("promoção.jpg") << true;
        QTest::newRow("missing") << "falta.png" << false;
        QTest::newRow("parent folder") << "../fora.png" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        // The file exists, yet it is refused: only names directly in the image folder count, not
        // paths below it.
        QTest::newRow("subfolder") << "sub/a.png" << false;
        QTest::newRow("a folder") << "sub" << false;
        // A link is judged by its target. This one points to fora.png beside the folder and is
        // refused, while dentro.png points to promo.png inside it and is accepted.
        QTest::newRow("link leading out") << "saida.png" << false;
        QTest::newRow("link inside") << "dentro.png" << true;
        QTest::newRow("empty") << "" << false;
    }
    void imagePath()
    {
        QFETCH(QString, nome);
        QFETCH(bool, aceito);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("imagens"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        for (const QString &f :
             {QStringLiteral("imagens/promo.png"), QString::fromUtf8("imagens/promoção.jpg"),
              QStringLiteral("imagens/sub/a.png"), QStringLiteral("fora.png")}) {
            // fora.png really exists outside the folder, so the rows that lead to it are refused
            // for the place and not because a file is absent.
            QFile file(root.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QVERIFY(
            QFile::link(root.filePath(QStringLiteral("fora.png")), folder + QStringLiteral("/saida.png")));
        QVERIFY(QFile::link(folder + QStringLiteral("/promo.png"), folder + QStringLiteral("/dentro.png")));
        QString erro;
        const QString path = CaminhoImagemSegura(folder + QLatin1Char('/'), nome, &erro);
        QCOMPARE(!path.isEmpty(), aceito);
        QCOMPARE(erro.isEmpty(), aceito);
        // The accepted path is the folder plus the given name; a link is returned under its own
        // name, not that of its target.
        if (aceito)
            QCOMPARE(path, folder + QLatin1Char('/') + nome);
    }

    void pacing_data()
    {
        QTest::addColumn<qint64>("tempo");
        QTest::addColumn<qint64>("quebra");
        QTest::addColumn<qint64>("tempoQuebra");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("zeros") << qint64(0) << qint64(0) << qint64(0) << true;
        QTest::newRow("usual") << qint64(2) << qint64(3) << qint64(1) << true;
        // A batch size below zero switches the breaks off and is valid, whereas a negative wait or
        // break length is refused.
        QTest::newRow("negative batch means none") << qint64(2) << qint64(-1) << qint64(5) << true;
        // Both limits are one day and inclusive: 86400 seconds for the wait and 1440 minutes for
        // the break. One more of either is refused.
        QTest::newRow("a whole day") << qint64(86400) << qint64(1) << qint64(1440) << true;
        QTest::newRow("negative wait") << qint64(-1) << qint64(0) << qint64(0) << false;
        QTest::newRow("wait over a day") << qint64(86401) << qint64(0) << qint64(0) << false;
        QTest::newRow("negative break") << qint64(0) << qint64(3) << qint64(-5) << false;
        QTest::newRow("break over a day") << qint64(0) << qint64(3) << qint64(1441) << false;
        QTest::newRow("huge") << qint64(0) << qint64(3) << qint64(std::numeric_limits<qint32>::max())
                              << false;
    }
    void pacing()
    {
        QFETCH(qint64, tempo);
        QFETCH(qint64, quebra);
        QFETCH(qint64, tempoQuebra);
        QFETCH(bool, aceito);
        TRitmoDisparo ritmo;
        ritmo.TempoSegundos = tempo;
        ritmo.Quebra = quebra;
        ritmo.TempoQuebraMinutos = tempoQuebra;
        QString erro;
        QCOMPARE(ValidaRitmo(ritmo, &erro), aceito);
        QCOMPARE(erro.isEmpty(), aceito);
    }

    void sameNumber_data()
    {
        QTest::addColumn<QString>("pedido");
        QTest::addColumn<QString>("resposta");
        QTest::addColumn<bool>("mesmo");
        QTest::newRow("equal") << "5511988880001@c.us"
                               << "5511988880001@c.us" << true;
        // The two ids differ only by the 9 after the area code: 55 11 9 88880001 against 55 11
        // 88880001. They count as one number in either direction.
        QTest::newRow("9 dropped by the service") << "5511988880001@c.us"
                                                  << "551188880001@c.us" << true;
        QTest::newRow("9 added by the service") << "551188880001@c.us"
                                                << "5511988880001@c.us" << true;
        QTest::newRow("another number") << "5511988880001@c.us"
                                        << "5511988880002@c.us" << false;
        QTest::newRow("landline") << "551133334444@c.us"
                                  << "551133334444@c.us" << true;
        QTest::newRow("empty answer") << "5511988880001@c.us"
                                      << "" << false;
        // The same difference of one 9, but the number does not begin with 55, so the rule does
        // not apply and the ids differ.
        QTest::newRow("other country") << "3511988880001@c.us"
                                       << "351188880001@c.us" << false;
    }
    void sameNumber()
    {
        QFETCH(QString, pedido);
        QFETCH(QString, resposta);
        QFETCH(bool, mesmo);
        QCOMPARE(MesmoNumero(pedido, resposta), mesmo);
    }

    // The id the service gave a number is the one sent to; only without it is the id built.
    void contactId_data()
    {
        QTest::addColumn<QString>("idWhatsap");
        QTest::addColumn<QString>("telefone");
        QTest::addColumn<QString>("id");
        // The stored id keeps its 9 although building one from the phone would drop it, which
        // proves that the stored id was used.
        QTest::newRow("service answered with the 9") << "5511912340001@c.us"
                                                     << "(11) 91234-0001"
                                                     << "5511912340001@c.us";
        QTest::newRow("never checked") << ""
                                       << "(11) 91234-0001"
                                       << "551112340001@c.us";
        // A stored 0 is no id, so the id is built from the phone as if the number had not been
        // checked.
        QTest::newRow("no account") << "0"
                                    << "(11) 91234-0001"
                                    << "551112340001@c.us";
        QTest::newRow("not an id") << "x"
                                   << "11 3333-4444"
                                   << "551133334444@c.us";
        QTest::newRow("blanks around the id") << " 551133334444@c.us "
                                              << ""
                                              << "551133334444@c.us";
        // Only an id ending in @c.us is taken over. One ending in @g.us is passed by and the phone
        // is used.
        QTest::newRow("group id is not a contact's") << "1203630001@g.us"
                                                     << "11 3333-4444"
                                                     << "551133334444@c.us";
    }
    void contactId()
    {
        QFETCH(QString, idWhatsap);
        QFETCH(QString, telefone);
        QFETCH(QString, id);
        QCOMPARE(IdDoContato(idWhatsap, telefone), id);
    }
};

QTEST_GUILESS_MAIN(TstDisparo)
#include "tst_disparo.moc"

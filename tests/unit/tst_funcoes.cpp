// Small helpers of the campaign application that need no database.
#include "app/funcoes.h"
#include "app/uBotDAO.h"

#include <QtTest>

// Three helpers are checked from tables of rows: joining a campaign image name to its folder,
// cutting the country code off a phone number, and turning a number into a keycap emoji. Qt Test
// runs each test slot once for every row its partner ending in _data added, and QFETCH reads the
// columns by name and exact type. No state passes from one row to the next, so a new case only
// needs a new row.
class TestFuncoes : public QObject
{
    Q_OBJECT
private slots:
    void imagePathStaysInsideTheFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path"); // empty: refused
        QTest::newRow("plain name") << "/srv/img/"
                                    << "promo.png"
                                    << "/srv/img/promo.png";
        QTest::newRow("accents and spaces") << "/srv/img/"
                                            << "promoção de natal.jpg"
                                            << "/srv/img/promoção de natal.jpg";
        QTest::newRow("folder without delimiter") << "/srv/img"
                                                  << "a.png"
                                                  << "/srv/img/a.png";
        QTest::newRow("parent folder") << "/srv/img/"
                                       << ".."
                                       << "";
        QTest::newRow("climbing out") << "/srv/img/"
                                      << "../../etc/passwd"
                                      << "";
        QTest::newRow("absolute path") << "/srv/img/"
                                       << "/etc/passwd"
                                       << "";
        // The backslash here and the drive colon below must be refused although the folder is a
        // Unix path, so the check cannot be left to the path rules of the running platform.
        QTest::newRow("windows separator") << "/srv/img/"
                                           << "..\\x.png"
                                           << "";
        QTest::newRow("drive") << "/srv/img/"
                               << "C:x.png"
                               << "";
        // A subfolder would still lie inside the folder and is refused all the same: the name has
        // to be a bare file name.
        QTest::newRow("subfolder") << "/srv/img/"
                                   << "sub/x.png"
                                   << "";
        QTest::newRow("empty") << "/srv/img/"
                               << ""
                               << "";
    }
    void imagePathStaysInsideTheFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        if (path.isEmpty()) {
            try {
                CaminhoImagemCampanha(folder, name);
                // Reached only when nothing was thrown; QFAIL records the failure and leaves the
                // slot.
                QFAIL("the name must be refused");
            } catch (const Exception &e) {
                QVERIFY(e.Message().startsWith(QStringLiteral("Nome de arquivo de imagem inválido")));
            }
        } else {
            QCOMPARE(CaminhoImagemCampanha(folder, name), path);
        }
    }

    void phoneWithoutCountryCode_data()
    {
        QTest::addColumn<QString>("fone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with 55") << "5511912345678"
                                 << "11912345678";
        QTest::newRow("two characters") << "55"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void phoneWithoutCountryCode()
    {
        QFETCH(QString, fone);
        QFETCH(QString, expected);
        QCOMPARE(TBotDAO::retornaFoneTratado(fone), expected);
    }

    void numberToKeycapEmoji_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << 1 << QString::fromUtf8("1\uFE0F\u20E3");
        QTest::newRow("9") << 9 << QString::fromUtf8("9\uFE0F\u20E3");
        // Ten has a code point of its own beyond 16 bits, hence fromUcs4 instead of a digit
        // followed by U+FE0F and U+20E3.
        QTest::newRow("10") << 10 << QString::fromUcs4(U"\U0001F51F");
        // 0 and 11 are the direct neighbours of the accepted range 1 to 10; outside it the result
        // is empty.
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("11") << 11 << QString();
        QTest::newRow("negative") << -3 << QString();
    }
    void numberToKeycapEmoji()
    {
        QFETCH(int, numero);
        QFETCH(QString, expected);
        QCOMPARE(TBotDAO::numeroparaemoji(numero), expected);
    }
};

QTEST_GUILESS_MAIN(TestFuncoes)
#include "tst_funcoes.moc"

// The digits of a phone or chat id as the dispatch and the validation take them.
#include "protocol/uZUduvuz.Diversos.h"

#include <QtTest>

class TestTrazApenasNumeros : public QObject
{
    Q_OBJECT
private slots:
    void trazApenasNumeros_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        // Every digit stays, country code included, and nothing is added: 55, 11, 99000 and 0001
        // join to 13 digits.
        QTest::newRow("formatted phone") << "+55 (11) 99000-0001"
                                         << "5511990000001";
        QTest::newRow("chat id") << "551190000001@c.us"
                                 << "551190000001";
        QTest::newRow("no digits") << "sem número"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        // Only ASCII 0 to 9 count. Arabic-Indic and full-width digits are digits to QChar::isDigit
        // as well, so a filter built on it would wrongly keep them.
        QTest::newRow("other scripts' digits are dropped") << "١٢3４5"
                                                           << "35";
        // The emoji takes two QChars in UTF-16, and both halves have to go.
        QTest::newRow("emoji and letters between") << "1😀2a3"
                                                   << "123";
    }
    void trazApenasNumeros()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(TrazApenasNumeros(texto), esperado);
    }
};

QTEST_GUILESS_MAIN(TestTrazApenasNumeros)
#include "tst_trazapenasnumeros.moc"

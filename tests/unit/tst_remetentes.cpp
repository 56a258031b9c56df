// Whether a database server may share a campaign between senders, read from its version text, and
// the senders' line the window and the terminal show.

#include "app/uRemetentes.h"

#include <QtTest>

class TstRemetentes : public QObject
{
    Q_OBJECT

private slots:
    void serverVersion_data()
    {
        QTest::addColumn<QString>("versao");
        QTest::addColumn<bool>("aceita");
        QTest::addColumn<QString>("motivo"); // part of the reason when refused
        QTest::newRow("MariaDB 10.5") << "10.5.23-MariaDB" << false << "10.6";
        QTest::newRow("MariaDB 10.6.0") << "10.6.0-MariaDB" << true << "";
        QTest::newRow("Debian 12") << "10.11.6-MariaDB-0+deb12u1" << true << "";
        QTest::newRow("MariaDB 11") << "11.4.2-MariaDB" << true << "";
        QTest::newRow("MariaDB 5.5") << "5.5.68-MariaDB" << false << "10.6";
        QTest::newRow("old handshake prefix") << "5.5.5-10.11.6-MariaDB" << true << "";
        QTest::newRow("old handshake, 10.5") << "5.5.5-10.5.23-MariaDB" << false << "10.6";
        // MySQL has SKIP LOCKED, but the reservation is only known to behave on MariaDB.
        QTest::newRow("MySQL 8.0.36") << "8.0.36" << false << "não é MariaDB";
        QTest::newRow("MySQL 5.7") << "5.7.44-log" << false << "não é MariaDB";
        QTest::newRow("unreadable") << "MariaDB" << false << "não pôde ser lida";
        QTest::newRow("empty") << "" << false << "não pôde ser lida";
    }
    void serverVersion()
    {
        QFETCH(QString, versao);
        QFETCH(bool, aceita);
        QFETCH(QString, motivo);
        QString dito;
        QCOMPARE(ServidorAceitaVariosRemetentes(versao, &dito), aceita);
        if (aceita)
            QVERIFY(dito.isEmpty());
        else
            QVERIFY2(dito.contains(motivo), qPrintable(dito));
    }

    void sendersLine()
    {
        QCOMPARE(TextoRemetentes({}), QString());
        TRemetenteCampanha a;
        a.Numero = QStringLiteral("5511900000001");
        a.Vivo = true;
        a.Enviados = 3;
        TRemetenteCampanha b;
        b.Enviados = 0;
        b.Incertos = 2;
        b.Proprio = true;
        QCOMPARE(TextoRemetentes({a, b}),
                 QStringLiteral("Remetentes: 5511900000001 (3 enviado(s), ativo); (sem "
                                "número) (0 enviado(s), 2 incerto(s), parado, este)"));
    }
};

QTEST_GUILESS_MAIN(TstRemetentes)
#include "tst_remetentes.moc"

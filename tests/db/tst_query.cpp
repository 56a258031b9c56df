// The query layer against a real MariaDB server: binding, declared columns, navigation, edit and
// post, binary values and connection failures.
#include "platform/TQuery.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

class TestQuery : public QObject
{
    Q_OBJECT
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    std::unique_ptr<TDbConnection> FCon;

    std::unique_ptr<TQuery> Query(const QStringList &sql)
    {
        auto q = std::make_unique<TQuery>(FCon.get(), QStringLiteral("qtest"));
        q->SQL = sql;
        return q;
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_query"), true, true);
        FCon = std::make_unique<TDbConnection>();
        FCon->HostName = FServer.Host;
        FCon->Port = FServer.Port;
        FCon->User = FServer.User;
        FCon->Password = FServer.Password;
        FCon->Database = FDb.Name();
    }

    void repeatedParameterFiltersByStatus_data()
    {
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QList<int>>("codigos");
        QTest::newRow("empty lists every status") << "" << QList<int>{5, 4, 3, 2, 1};
        QTest::newRow("A") << "A" << QList<int>{2, 1};
        QTest::newRow("U") << "U" << QList<int>{3};
        QTest::newRow("E") << "E" << QList<int>{5};
        QTest::newRow("quote in the value is data, not SQL") << "' or '1'='1" << QList<int>{};
    }
    void repeatedParameterFiltersByStatus()
    {
        QFETCH(QString, situacao);
        QFETCH(QList<int>, codigos);
        auto q = Query({"select * from whatsap_disparo", "where empresa= :cliente",
                        "and case when :situacao = '' then true else status = :situacao end",
                        "order by campanha desc, codigo desc"});
        q->BeforeOpen = [](TQuery &self) { self.ParamByName(QStringLiteral("cliente")).SetAsInteger(1); };
        q->ParamByName(QStringLiteral("situacao")).SetAsString(situacao);
        q->Open();
        QList<int> got;
        for (q->First(); !q->Eof(); q->Next())
            got << q->FieldByName(QStringLiteral("codigo")).AsInteger();
        QCOMPARE(got, codigos);
        QCOMPARE(q->RecordCount(), codigos.size());
    }

    void parameterWithoutValueIsBoundAsNull()
    {
        auto q = Query({"select :nothing is null as n"});
        q->Open();
        QCOMPARE(q->FieldByName(QStringLiteral("n")).AsInteger(), 1);
    }

    void declaredColumnsKeepTheirWidthAndMustExist()
    {
        auto q = Query({"select codigo, nome from whatsap_contatos where codigo = 6"});
        q->DeclareField(QStringLiteral("codigo"), TFieldType::ftInteger);
        TField *nome = q->DeclareField(QStringLiteral("nome"), TFieldType::ftString, 3);
        QCOMPARE(nome->Name(), QStringLiteral("qtestnome"));
        q->Open();
        QCOMPARE(nome->AsString(), QStringLiteral("Fáb"));
        q->Close();

        auto missing = Query({"select codigo from whatsap_contatos"});
        missing->DeclareField(QStringLiteral("codigo"), TFieldType::ftInteger);
        missing->DeclareField(QStringLiteral("telefone"), TFieldType::ftString, 16);
        try {
            missing->Open();
            QFAIL("a declared column missing from the result must raise");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), QStringLiteral("qtest: Field 'telefone' not found"));
        }
        QVERIFY(!missing->Active());
    }

    void navigationOverEmptyAndFilledResults()
    {
        auto q = Query({"select codigo from whatsap_contatos where codigo > :from order by codigo"});
        q->ParamByName(QStringLiteral("from")).SetAsInteger(100);
        q->Open();
        QVERIFY(q->Eof());
        QVERIFY(q->IsEmpty());
        QVERIFY(q->FieldByName(QStringLiteral("codigo")).IsNull());
        q->Close();
        q->ParamByName(QStringLiteral("from")).SetAsInteger(4);
        q->Open();
        QCOMPARE(q->RecordCount(), 2);
        QVERIFY(!q->Eof());
        QCOMPARE(q->FieldByName(QStringLiteral("codigo")).AsInteger(), 5);
        q->Next();
        QCOMPARE(q->FieldByName(QStringLiteral("codigo")).AsInteger(), 6);
        QVERIFY(!q->Eof());
        q->Next();
        QVERIFY(q->Eof());
        QCOMPARE(q->FieldByName(QStringLiteral("codigo")).AsInteger(), 6);
        q->Open(); // already open: nothing happens
        QVERIFY(q->Eof());
    }

    void postWritesChangedColumnsBackToTheTable()
    {
        auto q = Query({"select * from cliente where codigo = :cliente"});
        q->UpdateTable = QStringLiteral("cliente");
        q->KeyField = QStringLiteral("codigo");
        q->ParamByName(QStringLiteral("cliente")).SetAsInteger(2);
        q->Open();
        q->Edit();
        q->FieldByName(QStringLiteral("disparos_tempo")).SetAsString(QStringLiteral("42"));
        q->FieldByName(QStringLiteral("diretorio_imagem")).SetAsString(QStringLiteral("/srv/imagens/"));
        q->Post();
        QCOMPARE(FDb.Scalar("select disparos_tempo from cliente where codigo = 2").toInt(), 42);
        QCOMPARE(FDb.Scalar("select diretorio_imagem from cliente where codigo = 2").toString(),
                 QStringLiteral("/srv/imagens/"));
        QCOMPARE(FDb.Scalar("select disparos_tempo from cliente where codigo = 1").toInt(), 10);
    }

    void badValuesAreRefusedAndLoseNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a number") << "disparos_quebra"
                                      << "dez"
                                      << "'dez' is not a valid integer value";
        QTest::newRow("wider than the column")
            << "diretorio_imagem" << QString(101, QLatin1Char('x')) << "at most 100 characters";
    }
    void badValuesAreRefusedAndLoseNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        const QVariant before =
            FDb.Scalar(QStringLiteral("select %1 from cliente where codigo = 1").arg(field));
        auto q = Query({"select * from cliente where codigo = 1"});
        q->DeclareField(QStringLiteral("codigo"), TFieldType::ftInteger);
        q->DeclareField(QStringLiteral("disparos_quebra"), TFieldType::ftInteger);
        q->DeclareField(QStringLiteral("diretorio_imagem"), TFieldType::ftString, 100);
        q->UpdateTable = QStringLiteral("cliente");
        q->KeyField = QStringLiteral("codigo");
        q->Open();
        q->Edit();
        try {
            q->FieldByName(field).SetAsString(value);
            QFAIL("the value must be refused");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Message().contains(error), qPrintable(e.Message()));
        }
        q->Post();
        QCOMPARE(q->FieldByName(field).Value().toString(), before.toString());
        QCOMPARE(FDb.Scalar(QStringLiteral("select %1 from cliente where codigo = 1").arg(field)), before);
    }

    void editWithoutUpdateTableStaysInMemory()
    {
        auto q = Query({"select * from whatsap_disparo where codigo = 1"});
        q->Open();
        q->Edit();
        q->FieldByName(QStringLiteral("status")).SetAsString(QStringLiteral("E"));
        q->Post();
        QCOMPARE(q->FieldByName(QStringLiteral("status")).AsString(), QStringLiteral("E"));
        QCOMPARE(FDb.Scalar("select status from whatsap_disparo where codigo = 1").toString(),
                 QStringLiteral("A"));
    }

    void binaryParameterAndColumnRoundTrip()
    {
        QByteArray bytes;
        for (int i = 0; i < 3 * 256; ++i)
            bytes.append(char(i % 256));
        auto ins = Query({"INSERT INTO catalogo (data, catalogo, ativo) VALUES(current_date, :file, \"N\")"});
        ins->ParamByName(QStringLiteral("file")).SetAsBytes(bytes);
        QCOMPARE(ins->ExecSQL(), 1);
        auto sel = Query({"select catalogo from catalogo where codigo = last_insert_id()"});
        sel->Open();
        QCOMPARE(sel->FieldByName(QStringLiteral("catalogo")).AsBytes(), bytes);
    }

    void executeReportsServerErrors()
    {
        auto q = Query({"update no_such_table set x = 1"});
        try {
            q->ExecSQL();
            QFAIL("must raise");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("no_such_table")), qPrintable(e.Message()));
        }
    }

    void unreachableServerRaisesAClearError()
    {
        TDbConnection con;
        con.HostName = QStringLiteral("127.0.0.1");
        con.Port = 1; // nothing listens there
        con.User = QStringLiteral("x");
        TQuery q(&con, QStringLiteral("q"));
        q.SQL << "select 1";
        try {
            q.Open();
            QFAIL("must raise");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("connect"), Qt::CaseInsensitive),
                     qPrintable(e.Message()));
        }
        QVERIFY(!q.Active());
        QVERIFY(!con.Connected());
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"

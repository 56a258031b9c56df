// The query layer against a real MariaDB server: binding, declared columns, navigation, edit and
// post, binary values, prepared statements kept per text, and connection failures.
#include "platform/TQuery.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

// Runs TQuery and TDbConnection against a live server, one private slot per behaviour; Qt Test
// calls initTestCase first and the other slots in declaration order. Apart from the last one, the
// slots share FCon and one database that is filled at the start and not reset in between, so rows
// changed by one slot stay changed for the next. Query builds a fresh query on FCon, while FDb
// reads and writes the tables without going through the query under test. The slots on prepared
// statements compare SessionCounts before and after their runs, which works because both readings
// come from the same server session.
class TestQuery : public QObject
{
    Q_OBJECT
    TTestServer FServer = TTestServer::FromEnvironment();
    // Must stay below FServer: members are initialised in declaration order and this initialiser
    // uses it. FCon, declared after both, is destroyed before them.
    TTestDatabase FDb{FServer};
    std::unique_ptr<TDbConnection> FCon;

    // The query gets a bare pointer while FCon keeps ownership, so initTestCase must have created
    // the connection and the query must not outlive it.
    std::unique_ptr<TQuery> Query(const QStringList &sql)
    {
        auto q = std::make_unique<TQuery>(FCon.get(), QStringLiteral("qtest"));
        q->SQL = sql;
        return q;
    }

    // What the server counted for this connection's session: statements prepared and executions of
    // prepared statements (asked as plain text, which counts as neither).
    struct TStatementCounts
    {
        // The counters start at zero, so a variable absent from the server's answer reads as 0.
        qlonglong Prepared = 0;
        qlonglong Executed = 0;
        qlonglong Closed = 0;
    };
    TStatementCounts SessionCounts()
    {
        auto q = Query({"show session status where variable_name in "
                        "('Com_stmt_prepare', 'Com_stmt_execute', 'Com_stmt_close')"});
        q->Open();
        TStatementCounts counts;
        for (q->First(); !q->Eof(); q->Next()) {
            // Lowered so that the match does not depend on the case the server reports. The
            // conditional below yields the member itself, so the assignment writes into it; a name
            // other than the first two lands in Closed, which is right as long as the where clause
            // lists exactly these three variables.
            const QString name = q->Field(0).AsString().toLower();
            const qlonglong value = q->Field(1).AsLargeInt();
            (name == QLatin1String("com_stmt_prepare")   ? counts.Prepared
             : name == QLatin1String("com_stmt_execute") ? counts.Executed
                                                         : counts.Closed) = value;
        }
        return counts;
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
        // Every column but the key accepts NULL, so each type can be tested both with a value and
        // without one.
        FDb.Exec(QStringLiteral("create table valores (k int primary key, t varchar(40) null, n bigint null, "
                                "r double null, d date null, b blob null)"));
        // Later slots update rows 1 to 3 and expect ExecSQL to return 1, so these rows must exist.
        FDb.Exec(QStringLiteral("insert into valores (k) values (1), (2), (3)"));
    }

    void repeatedParameterFiltersByStatus_data()
    {
        // Expected codes stand highest first because the query sorts descending; the lists are
        // compared in order, not as sets.
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QList<int>>("codigos");
        QTest::newRow("empty lists every status") << "" << QList<int>{5, 4, 3, 2, 1};
        QTest::newRow("A") << "A" << QList<int>{2, 1};
        QTest::newRow("U") << "U" << QList<int>{3};
        QTest::newRow("E") << "E" << QList<int>{5};
        // Pasted into the text, this value would close the quote and change the condition. Bound,
        // it is compared as a whole with status, so no row is expected.
        QTest::newRow("quote in the value is data, not SQL") << "' or '1'='1" << QList<int>{};
    }
    void repeatedParameterFiltersByStatus()
    {
        QFETCH(QString, situacao);
        QFETCH(QList<int>, codigos);
        // :situacao occurs twice in the text but is set once by name, so both places must receive
        // the value. An empty one takes the "then true" branch and lets every status through.
        auto q = Query({"select * from whatsap_disparo", "where empresa= :cliente",
                        "and case when :situacao = '' then true else status = :situacao end",
                        "order by campanha desc, codigo desc"});
        // The hook sets :cliente from inside Open, so it has to run before the values are bound.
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
        // :nothing is left unset on purpose. "null is null" gives 1, whereas an empty string or a
        // zero bound in its place would give 0.
        auto q = Query({"select :nothing is null as n"});
        q->Open();
        QCOMPARE(q->FieldByName(QStringLiteral("n")).AsInteger(), 1);
    }

    void declaredColumnsKeepTheirWidthAndMustExist()
    {
        auto q = Query({"select codigo, nome from whatsap_contatos where codigo = 6"});
        q->DeclareField(QStringLiteral("codigo"), TFieldType::ftInteger);
        // The width counts characters, not bytes: the expected "Fáb" is three characters but four
        // bytes in UTF-8.
        TField *nome = q->DeclareField(QStringLiteral("nome"), TFieldType::ftString, 3);
        // The field's name is the query's name followed by the column: qtest + nome.
        QCOMPARE(nome->Name(), QStringLiteral("qtestnome"));
        q->Open();
        QCOMPARE(nome->AsString(), QStringLiteral("Fáb"));
        q->Close();

        auto missing = Query({"select codigo from whatsap_contatos"});
        missing->DeclareField(QStringLiteral("codigo"), TFieldType::ftInteger);
        // codigo is in the result and telefone is not, so the error has to name the second
        // declared column.
        missing->DeclareField(QStringLiteral("telefone"), TFieldType::ftString, 16);
        try {
            missing->Open();
            QFAIL("a declared column missing from the result must raise");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Message(), QStringLiteral("qtest: Field 'telefone' not found"));
        }
        // A failed Open must leave the query closed, not half open without its fields.
        QVERIFY(!missing->Active());
    }

    void navigationOverEmptyAndFilledResults()
    {
        auto q = Query({"select codigo from whatsap_contatos where codigo > :from order by codigo"});
        q->ParamByName(QStringLiteral("from")).SetAsInteger(100);
        q->Open();
        QVERIFY(q->Eof());
        QVERIFY(q->IsEmpty());
        // With no current row a field reads as null instead of raising.
        QVERIFY(q->FieldByName(QStringLiteral("codigo")).IsNull());
        // The query must be closed before the new value can take effect, since Open on an active
        // query does nothing.
        q->Close();
        q->ParamByName(QStringLiteral("from")).SetAsInteger(4);
        q->Open();
        QCOMPARE(q->RecordCount(), 2);
        QVERIFY(!q->Eof());
        QCOMPARE(q->FieldByName(QStringLiteral("codigo")).AsInteger(), 5);
        q->Next();
        QCOMPARE(q->FieldByName(QStringLiteral("codigo")).AsInteger(), 6);
        QVERIFY(!q->Eof());
        // Stepping past the last row is what sets Eof; standing on it does not. The cursor stays
        // there, so the fields still read 6.
        q->Next();
        QVERIFY(q->Eof());
        QCOMPARE(q->FieldByName(QStringLiteral("codigo")).AsInteger(), 6);
        // A second run would return to the first row and clear Eof, so Eof still being true shows
        // that nothing was executed.
        q->Open(); // already open: nothing happens
        QVERIFY(q->Eof());
    }

    void postWritesChangedColumnsBackToTheTable()
    {
        auto q = Query({"select * from cliente where codigo = :cliente"});
        // Post needs both names: the table to write to and the column that identifies the row.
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
        // Customer 1 keeps its value, which shows that the update was limited to the edited row's
        // key.
        QCOMPARE(FDb.Scalar("select disparos_tempo from cliente where codigo = 1").toInt(), 10);
    }

    void badValuesAreRefusedAndLoseNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a number")
            << "disparos_quebra"
            << "dez"
            << "\"dez\" não é um número inteiro válido para o campo disparos_quebra.";
        // One character over the declared width of 100.
        QTest::newRow("wider than the column")
            << "diretorio_imagem" << QString(101, QLatin1Char('x'))
            << "O valor do campo diretorio_imagem tem 101 caracteres; cabem no máximo 100.";
    }
    void badValuesAreRefusedAndLoseNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        // Read from the table beforehand, so the check does not depend on which values the
        // database was loaded with.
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
        // The refused value must leave the edit as it was: Post still works, and both the row in
        // memory and the stored one keep the old value.
        q->Post();
        QCOMPARE(q->FieldByName(field).Value().toString(), before.toString());
        QCOMPARE(FDb.Scalar(QStringLiteral("select %1 from cliente where codigo = 1").arg(field)), before);
    }

    void editWithoutUpdateTableStaysInMemory()
    {
        // UpdateTable stays unset, so Post has no table to write to: the open row reads E while
        // the stored one remains A.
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
        // All 256 byte values three times over, 768 bytes, including zeros, quotes and sequences
        // that are not valid UTF-8. A conversion to text along the way would alter them.
        for (int i = 0; i < 3 * 256; ++i)
            bytes.append(char(i % 256));
        auto ins = Query({"INSERT INTO catalogo (data, catalogo, ativo) VALUES(current_date, :file, \"N\")"});
        ins->ParamByName(QStringLiteral("file")).SetAsBytes(bytes);
        QCOMPARE(ins->ExecSQL(), 1);
        // last_insert_id() belongs to the session, so this finds the new row because both queries
        // run on FCon with no other insert between them.
        auto sel = Query({"select catalogo from catalogo where codigo = last_insert_id()"});
        sel->Open();
        QCOMPARE(sel->FieldByName(QStringLiteral("catalogo")).AsBytes(), bytes);
    }

    // ---------------------------------------------------------------- prepared statements

    // Each run binds other values and must see them, yet the server prepares the statement once.
    void sameStatementIsPreparedOnce_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void sameStatementIsPreparedOnce()
    {
        QFETCH(bool, write);
        auto q = write ? Query({"update valores set n = :n where k = :k"})
                       : Query({"select k, :n * 10 as dez from valores where k = :k"});
        const TStatementCounts before = SessionCounts();
        // Both values change from run to run. k goes 2, 3, 1, 2, 3 and n goes 1 to 5, so a value
        // left over from the previous run would show in the result.
        for (int run = 1; run <= 5; ++run) {
            q->Close();
            q->ParamByName(QStringLiteral("n")).SetAsInteger(run);
            q->ParamByName(QStringLiteral("k")).SetAsInteger(1 + run % 3);
            if (write) {
                QCOMPARE(q->ExecSQL(), 1);
                QCOMPARE(
                    FDb.Scalar(QStringLiteral("select n from valores where k = %1").arg(1 + run % 3)).toInt(),
                    run);
            } else {
                q->Open();
                QCOMPARE(q->RecordCount(), 1);
                QCOMPARE(q->FieldByName(QStringLiteral("k")).AsInteger(), 1 + run % 3);
                QCOMPARE(q->FieldByName(QStringLiteral("dez")).AsInteger(), run * 10);
            }
        }
        const TStatementCounts after = SessionCounts();
        QCOMPARE(after.Prepared - before.Prepared, 1);
        // One execution per run. The Scalar reads of the write case must add nothing to this
        // session's counters.
        QCOMPARE(after.Executed - before.Executed, 5);
    }

    // A scratch query whose text is replaced on every use (as the data module's qaux) reuses what
    // the link prepared for each text, whichever query ran it; another text is prepared anew.
    void changedTextIsPreparedAnew()
    {
        const QString a = QStringLiteral("update valores set t = :t where k = 1");
        const QString b = QStringLiteral("update valores set t = :t where k = 2");
        // Differs from b by one space. The SQL means the same, but statements are matched by their
        // exact text, so it counts as a new one.
        const QString bSpaced = QStringLiteral("update valores set t = :t  where k = 2");
        auto scratch = Query({});
        auto other = Query({a});
        const TStatementCounts before = SessionCounts();
        int run = 0;
        // Four runs over two texts: k = 1 receives 1 and then 3, k = 2 receives 2 and then 4. The
        // second round must find both statements already prepared.
        for (const QString &text : {a, b, a, b}) {
            scratch->SQL = QStringList{text};
            scratch->ParamByName(QStringLiteral("t")).SetAsString(QString::number(++run));
            QCOMPARE(scratch->ExecSQL(), 1);
        }
        other->ParamByName(QStringLiteral("t")).SetAsString(QStringLiteral("outra"));
        other->ExecSQL();
        // Five runs, two prepares: the other query has the same text as a and shares its
        // statement, because statements are kept by the connection and not by the query.
        QCOMPARE(SessionCounts().Prepared - before.Prepared, 2);
        QCOMPARE(FDb.Scalar(QStringLiteral("select t from valores where k = 1")).toString(),
                 QStringLiteral("outra"));

        scratch->SQL = QStringList{bSpaced};
        scratch->ParamByName(QStringLiteral("t")).SetAsString(QStringLiteral("nova"));
        scratch->ExecSQL();
        QCOMPARE(SessionCounts().Prepared - before.Prepared, 3);
        QCOMPARE(FDb.Scalar(QStringLiteral("select t from valores where k = 2")).toString(),
                 QStringLiteral("nova"));
    }

    // One statement run with one set of values after another: every run stores exactly its own
    // values, whatever the previous run bound (NULL after a value, a value after NULL, short binary
    // after long, a date, which the driver binds itself, between the others).
    void everyRunBindsItsOwnValues()
    {
        struct TCase
        {
            // An empty QVariant in these four stands for NULL.
            QVariant T, N, R, D;
            QByteArray B;
            // Needed because B alone does not say whether NULL is meant: the case with
            // QByteArray("") must be stored as an empty value, not as NULL.
            bool NullB;
        };
        // 3003 bytes, mostly zeros. The explicit length 3 matters: without it the literal would
        // end at its zero byte.
        const QByteArray longBytes = QByteArray(3000, '\0') + QByteArray("\xff\x00\x01", 3);
        // The order is part of the test, as each case follows one that would show through if a
        // binding were left over: values, then all NULL, then values again, and 3003 bytes well
        // before a single one. The shift gives 1099511627776, which does not fit in 32 bits.
        const QList<TCase> cases{
            {QStringLiteral("Olá ' \" \\ ✓"), qlonglong(1) << 40, 2.5, QVariant(), longBytes, false},
            {QVariant(), QVariant(), QVariant(), QVariant(), QByteArray(), true},
            {QStringLiteral("antes do nulo"), qlonglong(1), 1.0, QVariant(), QByteArray("x"), false},
            {QString(), qlonglong(2), 2.0, QVariant(), QByteArray("y"), false}, // a null text is NULL
            {QString(""), qlonglong(-7), -0.25, QDate(2026, 2, 28), QByteArray("\0", 1), false},
            {QStringLiteral("curta"), qlonglong(0), 0.0, QVariant(), QByteArray(""), false},
            {QVariant(), qlonglong(3), QVariant(), QDate(1999, 12, 31), QByteArray(), true},
        };
        auto q = Query({"update valores set t = :t, n = :n, r = :r, d = :d, b = :b where k = 3"});
        auto row = Query({"select t, n, r, d, b from valores where k = 3"});
        const TStatementCounts before = SessionCounts();
        for (int i = 0; i < cases.size(); ++i) {
            const TCase &c = cases[i];
            q->ParamByName(QStringLiteral("t")).SetValue(c.T);
            q->ParamByName(QStringLiteral("n")).SetValue(c.N);
            q->ParamByName(QStringLiteral("r")).SetValue(c.R);
            q->ParamByName(QStringLiteral("d")).SetValue(c.D);
            if (c.NullB)
                q->ParamByName(QStringLiteral("b")).Clear();
            else
                q->ParamByName(QStringLiteral("b")).SetAsBytes(c.B);
            QCOMPARE(q->ExecSQL(), 1);
            // Closed first so that Open reads the row again instead of keeping the previous case's
            // result.
            row->Close();
            row->Open();
            const QByteArray where = QByteArray("case ") + QByteArray::number(i);
            // Asked through toString so that a variant holding a null QString counts as NULL just
            // like an empty variant. The check stands apart from the next one because a null and
            // an empty QString compare equal.
            QVERIFY2(row->FieldByName(QStringLiteral("t")).IsNull() == c.T.toString().isNull(), where);
            QCOMPARE(row->FieldByName(QStringLiteral("t")).AsString(), c.T.toString());
            QVERIFY2(row->FieldByName(QStringLiteral("n")).IsNull() == c.N.isNull(), where);
            // A NULL number reads as 0, and so does an empty QVariant, so this line holds for the
            // NULL cases too.
            QCOMPARE(row->FieldByName(QStringLiteral("n")).AsLargeInt(), c.N.toLongLong());
            QVERIFY2(row->FieldByName(QStringLiteral("r")).IsNull() == c.R.isNull(), where);
            // Exact comparison works here because 2.5, 1.0, 2.0 and -0.25 have exact binary forms.
            QCOMPARE(row->FieldByName(QStringLiteral("r")).AsFloat(), c.R.toDouble());
            // No separate null check: a NULL date reads as an invalid QDate, which equals the one
            // an empty QVariant gives.
            QCOMPARE(row->FieldByName(QStringLiteral("d")).AsDate(), c.D.toDate());
            QVERIFY2(row->FieldByName(QStringLiteral("b")).IsNull() == c.NullB, where);
            QCOMPARE(row->FieldByName(QStringLiteral("b")).AsBytes(), c.B);
        }
        // The one prepare is q's. The select in row has no parameters and must add none, although
        // it is opened for every case.
        QCOMPARE(SessionCounts().Prepared - before.Prepared, 1);
    }

    // The link keeps a bounded number of statements: past it the least recently used is closed
    // on the server, and prepared anew when it comes back.
    void keptStatementsAreBounded()
    {
        // Drops the statements kept by earlier slots so the count starts from nothing. The next
        // query to open connects again by itself.
        FCon->Disconnect();
        auto q = Query({});
        const auto run = [&](int i) {
            // The number goes into the text to make each i a different statement, while :v stays a
            // parameter so that the text is prepared at all. With v = 1 the result is i + 1.
            q->SQL = QStringList{QStringLiteral("select :v + %1 as s").arg(i)};
            q->Close();
            q->ParamByName(QStringLiteral("v")).SetAsInteger(1);
            q->Open();
            QCOMPARE(q->FieldByName(QStringLiteral("s")).AsInteger(), i + 1);
        };
        // Opening a link may prepare something of the driver's own: counted from here.
        const TStatementCounts opened = SessionCounts();
        for (int i = 0; i < 70; ++i)
            run(i);
        QCOMPARE(FCon->PreparedStatements(), 64);
        TStatementCounts now = SessionCounts();
        QCOMPARE(now.Prepared - opened.Prepared, 70);
        // 70 texts with room for 64: the six used longest ago, 0 to 5, have been closed.
        QCOMPARE(now.Closed - opened.Closed, 6);
        run(69); // the most recent: kept
        QCOMPARE(SessionCounts().Prepared - opened.Prepared, 70);
        run(0); // the first: closed long ago
        // Bringing 0 back takes one more prepare, and making room for it closes one more
        // statement, so the total kept stays at 64.
        now = SessionCounts();
        QCOMPARE(now.Prepared - opened.Prepared, 71);
        QCOMPARE(now.Closed - opened.Closed, 7);
        QCOMPARE(FCon->PreparedStatements(), 64);

        // A closed link takes its statements along; they are prepared again on the next one.
        FCon->Disconnect();
        QCOMPARE(FCon->PreparedStatements(), 0);
        const TStatementCounts reopened = SessionCounts();
        // The old session had already counted 71 more than opened, and its counter does not go
        // down, so a smaller number can only come from a new one.
        QVERIFY(reopened.Prepared < opened.Prepared + 70); // a new session
        run(69);
        QCOMPARE(SessionCounts().Prepared - reopened.Prepared, 1);
    }

    // A statement that failed on the server is prepared anew (a table may have changed under it);
    // one that cannot be prepared is not kept.
    void failedStatementIsPreparedAnew()
    {
        FDb.Exec(QStringLiteral("create table unica (k int primary key)"));
        auto q = Query({"insert into unica values (:k)"});
        q->ParamByName(QStringLiteral("k")).SetAsInteger(1);
        q->ExecSQL();
        // Taken after the first insert, so the prepare that insert needed is not part of the
        // difference.
        const TStatementCounts before = SessionCounts();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->ExecSQL()); // duplicate key
        q->ParamByName(QStringLiteral("k")).SetAsInteger(2);
        QCOMPARE(q->ExecSQL(), 1);
        // The one prepare belongs to the insert of 2. Had the statement been kept after the
        // duplicate key, the difference would be 0.
        QCOMPARE(SessionCounts().Prepared - before.Prepared, 1);

        // Compared with itself instead of a fixed number, since earlier slots leave statements on
        // the shared connection.
        const int kept = FCon->PreparedStatements();
        auto bad = Query({"select :x from no_such_table"});
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, bad->Open());
        QCOMPARE(FCon->PreparedStatements(), kept);
    }

    void executeReportsServerErrors()
    {
        // Without parameters this covers the error path of a plain statement. The check looks for
        // the table name alone, not the server's whole wording.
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
        // A connection of its own, so the failure does not touch FCon. It is declared before q,
        // which points to it, and is therefore destroyed after it.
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
        // After the failed attempt neither the query nor the connection may claim to be open.
        QVERIFY(!q.Active());
        QVERIFY(!con.Connected());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"

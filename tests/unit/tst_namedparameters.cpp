// How statement text is split into the text sent to the server and the parameter names.
#include "platform/TQuery.h"

#include <QtTest>

class TestNamedParameters : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");

        // Names holds one entry per "?", in text order, so its position links a value to its
        // placeholder. Here three placeholders give cliente, situacao, situacao; dropping the
        // repeat would leave the third without a value.
        QTest::newRow("repeated name keeps every occurrence")
            << "where empresa= :cliente and case when :situacao = '' then true else status = :situacao end"
            << "where empresa= ? and case when ? = '' then true else status = ? end"
            << QStringList{"cliente", "situacao", "situacao"};
        QTest::newRow("colon inside quoted text is not a parameter")
            << "select ':x', \":y\", `a:b` from t where c = :c"
            << "select ':x', \":y\", `a:b` from t where c = ?" << QStringList{"c"};
        // Both ways of writing a quote inside quoted text occur here: doubled in 'it''s :a' and
        // with a backslash in 'x\':b'. Ending the text too early would turn :a or :b into a
        // parameter.
        QTest::newRow("escaped and doubled quotes do not end the text")
            << R"(select 'it''s :a', 'x\':b' , :c)"
            << R"(select 'it''s :a', 'x\':b' , ?)" << QStringList{"c"};
        // The "--" and "#" comments end at the line break, so :d on the line after is a parameter
        // again.
        QTest::newRow("comments are left alone") << "select 1 -- :a\n/* :b */ # :c\n, :d"
                                                 << "select 1 -- :a\n/* :b */ # :c\n, ?" << QStringList{"d"};
        // A colon needs a name directly after it: ":=" and "12:30" have none, and the b in "a::b"
        // belongs to the double colon.
        QTest::newRow("assignment, double colon and time literals")
            << "set @x := 1, @y = a::b, t = 12:30"
            << "set @x := 1, @y = a::b, t = 12:30" << QStringList{};
        QTest::newRow("parameter next to punctuation")
            << "VALUES(current_date, :file, \"S\")"
            << "VALUES(current_date, ?, \"S\")" << QStringList{"file"};
        QTest::newRow("md5 of a parameter") << "senha = md5(:senha)"
                                            << "senha = md5(?)" << QStringList{"senha"};
    }
    void parse()
    {
        QFETCH(QString, statement);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const TParsedStatement parsed = ParseNamedParameters(statement);
        QCOMPARE(parsed.Text, text);
        QCOMPARE(parsed.Names, names);
    }

    void repeatedNameIsOneParameterAndKeepsItsValueAcrossTextChanges()
    {
        TDbConnection con;
        TQuery q(&con, QStringLiteral("qtest"));
        // Names match without regard to case, so situacao and SITUACAO are one parameter and other
        // is the second.
        q.SQL << "select * from t where a = :situacao"
              << "or b = :SITUACAO or c = :other";
        QCOMPARE(q.ParamCount(), 2);
        q.ParamByName(QStringLiteral("situacao")).SetAsString(QStringLiteral("A"));
        // The value set before must survive the added text, and a third use of the name adds no
        // parameter.
        q.SQL << "and d = :situacao";
        QCOMPARE(q.ParamCount(), 2);
        QCOMPARE(q.ParamByName(QStringLiteral("Situacao")).Value().toString(), QStringLiteral("A"));
        try {
            q.ParamByName(QStringLiteral("missing"));
            QFAIL("an unknown parameter must raise");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("missing")), qPrintable(e.Message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestNamedParameters)
#include "tst_namedparameters.moc"

// The support tool as support staff run it: the built program, its output and exit status.

#include "tests/support/ProgramRun.h"

#include <QtTest>

namespace {

using TRun = TProgramRun;

// Runs the built zuduvuz-tool as a separate process and compares exit status, standard output and
// standard error with what scripts may rely on. Run() starts the program at ToolPath() with the
// given arguments, and the tests read the resulting TRun. Output is compared byte for byte, so a
// changed tab, escape or line order breaks a test. The build folder is joined to the file name at
// compile time, so the tests use the tool of their own build.
QString ToolPath()
{
    return QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool");
}

TRun Run(const QStringList &args)
{
    return RunProgram(ToolPath(), args);
}

} // namespace

class TestZuduvuzTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void numberTable();
    void numberOptions_data();
    void numberOptions();
    void numberOddValuesStayOnOneLine();
    void formatOut();
    void usageErrors_data();
    void usageErrors();
};

void TestZuduvuzTool::initTestCase()
{
    // Stops the whole run with the path in the message, instead of letting each test fail on a
    // program that cannot start.
    QVERIFY2(QFileInfo(ToolPath()).isExecutable(), qPrintable("not built: " + ToolPath()));
}

// One call with twelve values gives twelve lines in the same order. Ten digits such as 1190000001
// gain the 55 prefix and @c.us and count as a contact; eleven digits gain the same but stay
// TypUndefined, with the plain result as display. 551190000001 without a suffix passes through
// unchanged.
void TestZuduvuzTool::numberTable()
{
    const TRun r = Run({"number", "1190000001", "(11) 9000-0001", "11990000001", "(11) 99000-0001",
                        "551190000001@c.us", "5511990000001@c.us", "551190000001", "5590000001",
                        "5511990000001-1600000000@g.us", "9000-0001", "119000", ""});
    // Invalid numbers are reported in their own line and do not change the exit status; the last
    // three values rely on this.
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Err, QByteArray());
    const QByteArray expected = "1190000001\t551190000001@c.us\tTypContact\t+55 (11) 9000-0001\n"
                                "(11) 9000-0001\t551190000001@c.us\tTypContact\t+55 (11) 9000-0001\n"
                                "11990000001\t5511990000001@c.us\tTypUndefined\t5511990000001@c.us\n"
                                "(11) 99000-0001\t5511990000001@c.us\tTypUndefined\t5511990000001@c.us\n"
                                "551190000001@c.us\t551190000001@c.us\tTypContact\t+55 (11) 9000-0001\n"
                                "5511990000001@c.us\t5511990000001@c.us\tTypUndefined\t5511990000001@c.us\n"
                                "551190000001\t551190000001\tTypUndefined\t551190000001\n"
                                "5590000001\t5590000001@c.us\tTypUndefined\t5590000001@c.us\n"
                                "5511990000001-1600000000@g.us\t5511990000001-1600000000@g.us\tTypGroup\t"
                                "5511990000001-1600000000@g.us\n"
                                "9000-0001\tNúmero inválido\t-\t-\n"
                                "119000\tNúmero inválido\t-\t-\n"
                                "\tNúmero inválido\t-\t-\n";
    QCOMPARE(r.Out, expected);
}

void TestZuduvuzTool::numberOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    // Without the extra digit, the eleven-digit value comes back untouched, while the ten-digit
    // one is still adjusted.
    QTest::newRow("no extra digit") << QStringList{"number", "--no-one-digit-more", "11990000001",
                                                   "1190000001"}
                                    << QByteArray(
                                           "11990000001\t11990000001\tTypUndefined\t11990000001\n"
                                           "1190000001\t551190000001@c.us\tTypContact\t+55 (11) 9000-0001\n");
    // An option counts for all values wherever it stands: 1190000001 comes before it and is still
    // left as it is.
    QTest::newRow("no auto adjust, option after a value")
        << QStringList{"number", "1190000001", "--no-auto-adjust", "x"}
        << QByteArray("1190000001\t1190000001\tTypUndefined\t1190000001\nx\tx\tTypUndefined\tx\n");
    // After "--" the text is a value, not an option. The invalid number message also shows that
    // adjusting stayed on, since with it off the text would come back unchanged, like "x" above.
    QTest::newRow("value after -- taken as a value")
        << QStringList{"number", "--", "--no-auto-adjust"}
        << QByteArray("--no-auto-adjust\tNúmero inválido\t-\t-\n");
}

void TestZuduvuzTool::numberOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    const TRun r = Run(args);
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Out, out);
}

void TestZuduvuzTool::numberOddValuesStayOnOneLine()
{
    const QString odd = QString::fromUtf8("11\t9000\n0001 😀\\");
    const TRun r = Run({"number", odd, QString(100000, QLatin1Char('x'))});
    QCOMPARE(r.ExitCode, 0);
    const QList<QByteArray> lines = r.Out.split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the final line break
    QCOMPARE(lines[0],
             QByteArray("11\\t9000\\n0001 😀\\\\\t551190000001@c.us\tTypContact\t+55 (11) 9000-0001"));
    // The long value must come back complete, with no cut at some buffer size.
    QCOMPARE(lines[1], QByteArray(100000, 'x') + "\tNúmero inválido\t-\t-");
}

void TestZuduvuzTool::formatOut()
{
    // Thirteen digits are shown with the extra 9 set apart by a dot, twelve without it.
    const TRun r = Run({"format-out", "5511990000001", "551190000001"});
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(r.Out, QByteArray("+55 (11) 9.9000-0001\n+55 (11) 9000-0001\n"));
}

void TestZuduvuzTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList{} << QByteArray("usage: zuduvuz-tool COMMAND");
    QTest::newRow("unknown command") << QStringList{"numbers", "1"} << QByteArray("unknown command numbers");
    // An option alone does not count as a value.
    QTest::newRow("number without values")
        << QStringList{"number", "--no-auto-adjust"} << QByteArray("no value given");
    QTest::newRow("unknown option") << QStringList{"number", "--country=1", "1190000001"}
                                    << QByteArray("unknown option --country=1");
    QTest::newRow("format-out without numbers") << QStringList{"format-out"} << QByteArray("no number given");
}

void TestZuduvuzTool::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const TRun r = Run(args);
    // Status 2 marks wrong usage, which scripts can tell from status 1, used for instance by
    // ini-get for a missing key.
    QCOMPARE(r.ExitCode, 2);
    // Nothing may reach standard output, or a script could take the error for data.
    QCOMPARE(r.Out, QByteArray());
    QVERIFY2(r.Err.contains(message), r.Err.constData());
}

QTEST_GUILESS_MAIN(TestZuduvuzTool)
#include "tst_zuduvuztool.moc"

// zuduvuz-tool decode reads what the console log holds and prints each reply's kind and record.

#include "protocol/uZUduvuz.ConsoleLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks the decode command of the built tool from outside, as a child process, by its exit code
// and the lines on its standard output. Input is either a console log written with the program's
// own log functions or bytes piped in when no file is named. RunTool turns one run into a TRun,
// and Object parses one output line so a test can look into its fields. The paths of the tool and
// the fixtures are compiled into the test, so both have to exist before a run.
const QString Tool = QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool");

QString Fixture(const QString &name)
{
    QFile f(QStringLiteral(TALVECAST_TEST_DATA "/records/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    // Trimming drops the final line break, so splitting the text into lines leaves no empty last
    // element.
    return QString::fromUtf8(f.readAll()).trimmed();
}

struct TRun
{
    // Stays -1 when the process does not start, a value no test expects, so a failed start cannot
    // pass for a real exit code.
    int ExitCode = -1;
    QStringList Lines;
};

TRun RunTool(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(Tool, QStringList{"decode"} + args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Closing the channel gives the tool its end of input. Without it, a run that reads standard
    // input would wait until the 30 seconds are over.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    TRun run;
    run.ExitCode = p.exitCode();
    run.Lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return run;
}

QJsonObject Object(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

} // namespace

class TestDecodeTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(Tool), "build the zuduvuz-tool target first"); }

    void decodesAConsoleLogFile()
    {
        QTemporaryDir dir;
        // These settings are shared by the whole process, so they point to the temporary folder
        // only while the entries are written.
        ConsoleLogSettings() = TConsoleLogSettings{true, dir.path() + "/", true};
        const QDateTime when(QDate(2026, 12, 14), QTime(13, 0));
        const QStringList lines = Fixture("tool_lines.txt").split('\n');
        // What the page host writes: ignored text, raw lines, and pretty-printed records between them.
        LogAddAt(when, "Carregando WhatsApp...", "CONSOLE IGNORADO");
        LogAddAt(when, Fixture("getme.line"), "CONSOLE");
        LogAddAt(when, "{\n  \"battery\": 87,\n  \"e\": {}\n}", "TGetMeClass");
        LogAddAt(when, Fixture("groups.line"), "CONSOLE");
        for (int i = 0; i < 5; ++i) // status, own number, unknown name, QR code, cut short
            LogAddAt(when, lines.at(i), "CONSOLE");
        ConsoleLogSettings() = TConsoleLogSettings{};

        const TRun run = RunTool({ConsoleLogFileName(dir.path() + "/", when)});
        QCOMPARE(run.ExitCode, 0);
        // Nine entries go in and six lines come out: the ignored text, the pretty-printed record
        // and the line cut short print nothing.
        QCOMPARE(run.Lines.size(), 6);

        const QJsonObject me = Object(run.Lines.at(0));
        QCOMPARE(me.value("kind").toString(), QStringLiteral("Th_GetMe"));
        QCOMPARE(me.value("record").toObject().value("battery").toInt(), 87);
        QCOMPARE(me.value("record").toObject().value("phone").toObject().value("mcc").toString(),
                 QStringLiteral("724"));

        QCOMPARE(run.Lines.at(1),
                 R"({"kind": "Th_getAllGroups", "record": )"
                 R"({"name":"","numbers":["120363012345678901@g.us","5511900000000-1600000000@g.us"]}})");
        // The log is 7-bit; the escapes bring the accented text back.
        QCOMPARE(Object(run.Lines.at(2)).value("record").toObject().value("status").toString(),
                 QStringLiteral("Disponível"));
        QCOMPARE(run.Lines.at(3),
                 R"({"kind": "Th_GetMyNumber", "record": {"name":"","result":"5511900000000"}})");
        QCOMPARE(run.Lines.at(4), R"({"kind": "Th_None", "record": null})");
        QCOMPARE(run.Lines.at(5), R"({"kind": "Th_GetQrCodeForm", "record": null})");
    }

    // A chat with its newest messages is shown as the record the page host hands on.
    void chatMessages()
    {
        // The outer result is a string that itself holds JSON, hence the double escaping. The test
        // expects a real array in the record, so the inner text must have been parsed.
        const QByteArray line = "{\"name\":\"GetChatMessages\",\"result\":\"{\\\"result\\\":[{\\\"id\\\":"
                                "\\\"5511900000000@c.us\\\",\\\"messages\\\":[]}]}\"}";
        const TRun run = RunTool({}, line + "\n");
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Lines.size(), 1);
        const QJsonObject chats = Object(run.Lines.at(0));
        QCOMPARE(chats.value("kind").toString(), QStringLiteral("Th_GetChatMessages"));
        QCOMPARE(chats.value("record")
                     .toObject()
                     .value("result")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("id")
                     .toString(),
                 QStringLiteral("5511900000000@c.us"));
    }

    void readsStandardInput()
    {
        // Three lines go in and two come out, because plain text prints nothing. The last line has
        // no line break and must still be decoded.
        const QByteArray input = Fixture("groups.line").toUtf8() + "\nplain text\n" +
                                 Fixture("tool_lines.txt").split('\n').at(5).toUtf8();
        const TRun run = RunTool({}, input);
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Lines.size(), 2);
        const QJsonObject contacts = Object(run.Lines.at(1));
        QCOMPARE(contacts.value("kind").toString(), QStringLiteral("Th_GetAllContacts"));
        QVERIFY(contacts.value("record")
                    .toObject()
                    .value("result")
                    .toArray()
                    .at(0)
                    .toObject()
                    .value("isMe")
                    .toBool());
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Exit code 2 stands for wrong arguments and 1 for a file that cannot be read. In both
        // cases standard output stays empty.
        QTest::newRow("two files") << QStringList{"a", "b"} << 2;
        QTest::newRow("unknown option") << QStringList{"--x"} << 2;
        QTest::newRow("missing file") << QStringList{"/nonexistent/console.log"} << 1;
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const TRun run = RunTool(args);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY(run.Lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDecodeTool)
#include "tst_decode_tool.moc"

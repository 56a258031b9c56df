// A large data text on its way to the page in pieces, against a page that answers when the test
// says so: the pieces go one at a time and in order, the command follows the scripts queued before
// it, a failed piece is reported with its prefix, and a transfer whose host goes ends without a word.

#include "host/uZUduvuz.FileTransfer.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// The page: scripts run are logged; evaluations wait until the test answers them.
class TFakePage : public TScriptRunner
{
public:
    bool Open = true;
    QStringList Log;
    QList<QPair<QString, std::function<void(const QVariant &)>>> Pending;

    bool PageOpen() const override { return Open; }
    void RunScript(const QString &PScript) override { Log << PScript; }
    void EvaluateScript(const QString &PScript, std::function<void(const QVariant &)> PResult) override
    {
        Pending.append({PScript, std::move(PResult)});
    }
    // Answers the oldest evaluation, as the page would from the event loop.
    void Answer(const QVariant &PValue)
    {
        const auto next = Pending.takeFirst();
        next.second(PValue);
    }
};

// A media prefix and Base64 in lines of 76 characters, PChars characters in all.
QByteArray DataText(qsizetype PChars)
{
    QByteArray bytes(PChars / 4 * 3, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    QByteArray base64 = bytes.toBase64();
    for (qsizetype at = 76; at < base64.size(); at += 78)
        base64.insert(at, "\r\n");
    return "data:application/pdf;base64," + base64;
}

quint64 TransferId(const QString &PPieceScript)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\),(\\d+),\"")).match(PPieceScript);
    return m.hasMatch() ? m.captured(1).toULongLong() : 0;
}

const QStringList Values{QStringLiteral(" 5511988880001@c.us "), QStringLiteral("/tmp/catalogo.pdf"),
                         QStringLiteral("legenda")};
const QString Number = QStringLiteral("5511988880001@c.us");

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

    TFakePage FPage;
    std::unique_ptr<TFileTransfer> FTransfer;
    QStringList FFailed;

    // Starts a transfer of PData; false when it does not go in pieces.
    bool Send(const QByteArray &PData, TBase64Body &PBody)
    {
        if (!TFileTransfer::GoesInPieces(PData, PBody))
            return false;
        FTransfer->Send(PData, PBody, Values, QStringLiteral("SendFile: "));
        return true;
    }

private slots:
    void init()
    {
        FPage = TFakePage();
        FFailed.clear();
        FTransfer = std::make_unique<TFileTransfer>(FPage);
        FTransfer->OnBeforeCommand = [this] { FPage.Log << QStringLiteral("<queued scripts>"); };
        FTransfer->OnFailed = [this](const QString &PPrefix, const QString &PNumber) {
            FFailed << PPrefix + QLatin1Char('#') + PNumber;
        };
    }

    void cleanup() { FTransfer.reset(); }

    void goesInPieces_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("pieces");
        QTest::newRow("small") << DataText(1000) << false;
        QTest::newRow("large") << DataText(Base64PiecesThreshold) << true;
        QTest::newRow("large, not Base64") << DataText(Base64PiecesThreshold) + "\"" << false;
        QTest::newRow("large, only a prefix")
            << "data:x;base64," + QByteArray(Base64PiecesThreshold, ' ') << false;
    }
    void goesInPieces()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, pieces);
        TBase64Body body;
        QCOMPARE(TFileTransfer::GoesInPieces(data, body), pieces);
    }

    // Each piece leaves once the page has taken in the one before; the command runs after the
    // scripts queued before it, and what waited behind the transfer runs last, in order.
    void piecesInOrder()
    {
        const QByteArray data = DataText(2 * Base64PieceChars + 1000);
        TBase64Body body;
        QVERIFY(Send(data, body));
        QVERIFY(FTransfer->Running());
        QStringList behind;
        FTransfer->Behind([&] { behind << QStringLiteral("a"); });
        FTransfer->Behind([&] { behind << QStringLiteral("b"); });

        qsizetype pos = body.Start;
        qint64 sent = 0;
        const quint64 id = TransferId(FPage.Pending.value(0).first);
        QVERIFY(id > 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(FPage.Pending.size(), 1); // one piece at a time
            const QByteArray piece = NextBase64Piece(data, pos, body.End, Base64PieceChars);
            QCOMPARE(FPage.Pending.first().first, Base64PieceScript(id, piece, i == 0));
            sent += piece.size();
            QVERIFY(FPage.Log.isEmpty());
            QVERIFY(behind.isEmpty());
            FPage.Answer(sent);
        }
        QVERIFY(FPage.Pending.isEmpty());
        QCOMPARE(sent, body.Length);
        QCOMPARE(FPage.Log, (QStringList{"<queued scripts>",
                                         BuildSendBase64FromHolder(body.Head, id, body.Length, Values[0],
                                                                   Values[1], Values[2]),
                                         Base64DropScript(id)}));
        QCOMPARE(behind, (QStringList{"a", "b"}));
        QVERIFY(!FTransfer->Running());
        QVERIFY(FFailed.isEmpty());
    }

    // A second transfer given while one runs starts only once the first has reached the page.
    void transfersOneAfterTheOther()
    {
        const QByteArray data = DataText(Base64PieceChars);
        TBase64Body body;
        QVERIFY(Send(data, body));
        QVERIFY(Send(data, body));
        QCOMPARE(FPage.Pending.size(), 1);
        const quint64 first = TransferId(FPage.Pending.first().first);
        FPage.Answer(body.Length);
        QCOMPARE(FPage.Log.size(), 3); // queued scripts, command, drop
        QCOMPARE(FPage.Pending.size(), 1);
        QVERIFY(TransferId(FPage.Pending.first().first) > first);
        QVERIFY(FTransfer->Running());
        FPage.Answer(body.Length);
        QCOMPARE(FPage.Log.size(), 6);
        QVERIFY(!FTransfer->Running());
    }

    // A piece the page did not take in ends the transfer without its command: the failure is
    // reported once with its prefix and number, the page's holder is emptied while the page is
    // there, and what was given afterwards still runs.
    void failedPieceIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("wrong length") << "wrong length" << true;
        QTest::newRow("no number") << "no number" << true;
        QTest::newRow("holder gone") << "holder gone" << true;
        QTest::newRow("page closed before the next piece") << "page closed" << false;
        QTest::newRow("no answer in time") << "timeout" << true;
    }
    void failedPieceIsReported()
    {
        QFETCH(QString, how);
        QFETCH(bool, dropped);
        const QByteArray data = DataText(2 * Base64PieceChars);
        TBase64Body body;
        QVERIFY(Send(data, body));
        bool after = false;
        FTransfer->Behind([&] { after = true; });
        const quint64 id = TransferId(FPage.Pending.first().first);
        if (how == "wrong length") {
            FPage.Answer(Base64PieceChars - 1);
        } else if (how == "no number") {
            FPage.Answer(QVariant());
        } else if (how == "holder gone") {
            FPage.Answer(-1);
        } else if (how == "page closed") {
            FPage.Open = false;
            FPage.Answer(Base64PieceChars);
        } else {
            // The first piece is taken in; the page never answers for the second.
            FTransfer->PieceTimeOutMs = 50;
            FPage.Answer(Base64PieceChars);
            QCOMPARE(FPage.Pending.size(), 1);
            QTRY_COMPARE(FFailed.size(), 1);
        }
        QCOMPARE(FFailed, QStringList{"SendFile: #" + Number});
        QVERIFY(!FTransfer->Running());
        QVERIFY(after);
        QStringList expected;
        if (dropped)
            expected << Base64DropScript(id);
        expected << QStringLiteral("<queued scripts>");
        QCOMPARE(FPage.Log, expected);
    }

    // The host goes while the page still holds a piece: the late answer finds nothing, nothing is
    // reported and nothing that waited runs.
    void hostGoneMidTransfer()
    {
        const QByteArray data = DataText(2 * Base64PieceChars);
        TBase64Body body;
        QVERIFY(Send(data, body));
        bool after = false;
        FTransfer->Behind([&] { after = true; });
        QCOMPARE(FPage.Pending.size(), 1);
        QPointer<TFileTransfer> gone(FTransfer.get());
        FTransfer.reset();
        QVERIFY(!gone);
        FPage.Answer(Base64PieceChars);
        QTest::qWait(10);
        QVERIFY(FPage.Pending.isEmpty());
        QVERIFY(FPage.Log.isEmpty());
        QVERIFY(FFailed.isEmpty());
        QVERIFY(!after);
    }

    // The page goes: the running transfer and the one behind it are reported, the scripts behind
    // them are dropped, and the running transfer's late answer changes nothing.
    void abandon()
    {
        const QByteArray data = DataText(Base64PieceChars);
        TBase64Body body;
        QVERIFY(Send(data, body));
        bool after = false;
        FTransfer->Behind([&] { after = true; });
        FTransfer->Send(data, body, {QStringLiteral("5511988880002@c.us"), "b.pdf", ""},
                        QStringLiteral("SendFile: "));
        FTransfer->Abandon();
        QCOMPARE(FFailed, (QStringList{"SendFile: #" + Number, "SendFile: #5511988880002@c.us"}));
        QVERIFY(!FTransfer->Running());
        QVERIFY(!after);
        FPage.Answer(body.Length);
        QCOMPARE(FFailed.size(), 2);
        QVERIFY(FPage.Pending.isEmpty());
        QCOMPARE(FPage.Log.size(), 2); // the holder emptied, the queued scripts run
    }

    // A send's ticket is handed only once its send call ran after the last piece; when the page
    // goes, every send that did not reach it is dropped through its ticket, the text that waited
    // behind the file too, and nothing goes to the untargeted failure receiver.
    void ticketsOfTheSends()
    {
        QStringList settled;
        const auto ticket = [&](const QString &PName) {
            return std::make_shared<TSendTicket>(
                [&settled, PName, this](bool PHanded, const QString &PReason, const QString &PError) {
                    settled << PName + (PHanded ? QStringLiteral(":handed") : QStringLiteral(":") + PReason) +
                                   (PError.isEmpty() ? QString() : QLatin1Char('#') + PError) +
                                   QStringLiteral("@%1").arg(FPage.Log.size());
                });
        };
        const QByteArray data = DataText(Base64PieceChars);
        TBase64Body body;
        QVERIFY(TFileTransfer::GoesInPieces(data, body));
        FTransfer->Send(data, body, Values, QStringLiteral("SendFile: "), ticket(QStringLiteral("a")));
        FPage.Answer(body.Length);
        // The holder's entry dropped and the queued scripts run before it; the send call third.
        QCOMPARE(settled, QStringList{QStringLiteral("a:handed@3")});

        settled.clear();
        FTransfer->Send(data, body, Values, QStringLiteral("SendFile: "), ticket(QStringLiteral("b")));
        FTransfer->Behind([t = ticket(QStringLiteral("text"))] { t->Handed(); });
        FTransfer->Send(data, body, Values, QStringLiteral("SendFile: "), ticket(QStringLiteral("c")));
        FTransfer->Abandon();
        const QString lost = MessageText(Text_Send_DroppedTransfer) + QStringLiteral("#SendFile: ") +
                             MessageText(Text_UnknownError);
        QCOMPARE(settled, (QStringList{QStringLiteral("b:") + lost + QStringLiteral("@5"),
                                       QStringLiteral("text:") + MessageText(Text_Send_DroppedByPageHost) +
                                           QStringLiteral("@5"),
                                       QStringLiteral("c:") + lost + QStringLiteral("@5")}));
        QVERIFY(FFailed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"

// Large replies take a different memory path (their own UTF-8 mapping, parse-only pages handed back
// after the parse, a kept parser whose index pages refill on the next reply). Whatever the size and
// whatever ran before, a chat must decode to exactly what the same chat gives in a small reply.

#include "protocol/uZUduvuz.Classes.h"

#include <QtTest>

namespace {

QString Fixture(const QString &name)
{
    QFile f(QStringLiteral(TALVECAST_TEST_DATA "/records/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The chats of the fixture plus one with accents, an emoji (a surrogate pair in UTF-16), escapes and
// a text longer than the shared-text limit, as one comma-separated run of array elements.
QString Chats()
{
    const QString list = Fixture(QStringLiteral("chatlist.json"));
    const QString head = QStringLiteral("{\"result\":[");
    if (!list.startsWith(head) || !list.endsWith(QStringLiteral("]}")))
        qFatal("chatlist.json is not a bare chat list");
    const QString extra = QString::fromUtf8(
        "{\"id\":\"5521912345678@c.us\",\"kind\":\"chat\",\"t\":1702540900,\"contact\":{\"id\":"
        "\"5521912345678@c.us\",\"pushname\":\"Jo\xc3\xa3o \xf0\x9f\x98\x80\"},\"messages\":[{\"id\":\"false_"
        "5521912345678@c.us_3EB0FF\",\"body\":\"Pre\\u00e7o: R$ 10,00\\nEntrega em S\xc3\xa3o Paulo "
        "\\\"hoje\\\" "
        "\xe2\x9d\xa4 \xf0\x9f\x91\x8d e um texto longo o bastante para n\xc3\xa3o ser compartilhado\","
        "\"type\":\"chat\",\"ack\":2,\"mediaData\":{}}]}");
    return list.mid(head.size(), list.size() - head.size() - 2) + QLatin1Char(',') + extra;
}

QString ListOf(const QString &chats, int copies)
{
    QString text = QStringLiteral("{\"result\":[");
    text.reserve(static_cast<qsizetype>(copies) * (chats.size() + 1) + 16);
    for (int i = 0; i < copies; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += chats;
    }
    text += QStringLiteral("]}");
    return text;
}

} // namespace

class TestRecordsLarge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetDecodePauseEnabled(false); }

    void sameAsSmallReply_data()
    {
        QTest::addColumn<qsizetype>("bytes"); // size of the reply at least
        QTest::addColumn<int>("decodes");     // decodes of that reply in a row, each one checked

        QTest::newRow("small") << qsizetype(0) << 1;
        QTest::newRow("large") << qsizetype(5) * 1024 * 1024 << 1;
        QTest::newRow("larger, then the same again on the kept parser") << qsizetype(6) * 1024 * 1024 << 2;
    }
    void sameAsSmallReply()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(int, decodes);

        const QString chats = Chats();
        const TChatList reference(ListOf(chats, 1));
        const size_t perCopy = reference.result().size();
        QCOMPARE(perCopy, size_t(3));
        QStringList expected;
        for (const auto &chat : reference.result())
            expected << chat->ToJsonString();
        const TChatClass &extra = *reference.result().back();
        QCOMPARE(extra.contact()->pushname(), QString::fromUtf8("Jo\xc3\xa3o \xf0\x9f\x98\x80"));
        QCOMPARE(extra.messages().at(0)->body(),
                 QString::fromUtf8(
                     "Pre\xc3\xa7o: R$ 10,00\nEntrega em S\xc3\xa3o Paulo \"hoje\" \xe2\x9d\xa4 "
                     "\xf0\x9f\x91\x8d e um texto longo o bastante para n\xc3\xa3o ser compartilhado"));

        const int copies = static_cast<int>(bytes / (chats.size() + 1)) + 1;
        const QString text = ListOf(chats, copies);
        for (int d = 0; d < decodes; ++d) {
            const TChatList list(text);
            QCOMPARE(list.result().size(), perCopy * static_cast<size_t>(copies));
            for (size_t i = 0; i < list.result().size(); ++i) {
                QVERIFY2(list.result()[i], qPrintable(QStringLiteral("chat %1 missing").arg(i)));
                if (list.result()[i]->ToJsonString() != expected[static_cast<qsizetype>(i % perCopy)])
                    QFAIL(qPrintable(QStringLiteral("decode %1, chat %2 differs").arg(d).arg(i)));
            }
        }

        // A small reply right after still decodes on the same parser.
        const TChatList after(ListOf(chats, 1));
        QCOMPARE(after.result().size(), perCopy);
        for (size_t i = 0; i < perCopy; ++i)
            QCOMPARE(after.result()[i]->ToJsonString(), expected[static_cast<qsizetype>(i)]);
    }

    // Piece by piece and whole, the same text gives the same record, or the same refusal with the
    // record left as it was. Each text is tried with the chats shifted by 0 to 63 characters, so
    // every quote, backslash and bracket also falls on the edges of the 64-character blocks in
    // which the reply is scanned.
    void piecesAgreeWithWholeParse_data()
    {
        QTest::addColumn<QString>("chats"); // after {"result":[{"id":"<shift>"
        QTest::addColumn<bool>("finished"); // the mapping ran to the end

        QTest::newRow("brackets and quotes in strings")
            << ",\"contact\":{\"pushname\":\"{[a]} \\\"}\\\" "
               "][\"},\"messages\":[{\"body\":\"x\\\\\\\"}\",\"type\":\"chat\"}]},null,{\"id\":\"b\"}]}"
            << true;
        QTest::newRow("backslash runs before quotes")
            << ",\"messages\":[{\"body\":\"a\\\\\\\\\",\"caption\":\"\\\\\\\\\\\\\\\"{\",\"type\":\"\\\\\"}]}"
               ",{\"id\":\"\\\\\\\\\\\\\\\\\"}]}"
            << true;
        QTest::newRow("unicode escapes and blanks")
            << "\t,\"contact\":{\"name\":\"\\u007b\\u0022\\\\u005d\"} } ,\r\n {\"id\":\"c\"}\n] }\n"
            << true;
        QTest::newRow("keys in any case, twice")
            << "}],\"RESULT\":[{\"id\":\"later\"}],\"name\":\"getAllChats\"}" << true;
        QTest::newRow("empty array last") << "}],\"result\":[]}" << true;
        QTest::newRow("mapping error in an element")
            << "},{\"id\":[\"not text\"]},{\"id\":\"d\"}],\"name\":\"x\"}" << false;

        QTest::newRow("string left open") << ",\"kind\":\"chat}]}" << false;
        QTest::newRow("brackets do not pair") << ",\"messages\":[{\"body\":\"a\"]}]}" << false;
        QTest::newRow("comma before the end") << "},{\"id\":\"b\"},]}" << false;
        QTest::newRow("comma missing") << "} {\"id\":\"b\"}]}" << false;
        QTest::newRow("text after the object") << "}]} x" << false;
        QTest::newRow("bad literal in an element") << ",\"archive\":flase}]}" << false;
        QTest::newRow("bad literal after a mapping error") << "},{\"id\":[1]},{\"pin\":nul}]}" << false;
        QTest::newRow("control character in a string") << "}],\"name\":\"a\x01\"}" << false;
        QTest::newRow("not closed") << "}]" << false;
    }
    void piecesAgreeWithWholeParse()
    {
        QFETCH(QString, chats);
        QFETCH(bool, finished);
        const auto restore = qScopeGuard([] { SetJsonPieceByPieceFrom(JsonPieceByPieceDefault); });
        for (int shift = 0; shift < 64; ++shift) {
            const QString text = QStringLiteral("{\"result\":[{\"id\":\"") +
                                 QString(shift, QLatin1Char('s')) + QLatin1Char('"') + chats;
            SetJsonPieceByPieceFrom(std::numeric_limits<qsizetype>::max());
            const TChatList whole(text);
            SetJsonPieceByPieceFrom(0);
            const TChatList pieces(text);
            QCOMPARE(pieces.ToJsonString(), whole.ToJsonString());
            QCOMPARE(pieces.JsonString(), whole.JsonString());
            QCOMPARE(!whole.JsonString().isEmpty(), finished);
        }
    }

    // A whole reply may nest only so deep; a piece of it may nest as much less as it stands deep.
    void piecesNestNoDeeperThanAWholeReply()
    {
        const auto restore = qScopeGuard([] { SetJsonPieceByPieceFrom(JsonPieceByPieceDefault); });
        QStringList answers;
        for (int levels = 1016; levels <= 1026; ++levels) {
            for (const bool inElement : {true, false}) {
                const QString nest = QString(levels, QLatin1Char('[')) + QString(levels, QLatin1Char(']'));
                const QString text = inElement ? QStringLiteral("{\"result\":[{\"labels\":%1}]}").arg(nest)
                                               : QStringLiteral("{\"name\":%1,\"result\":[]}").arg(nest);
                SetJsonPieceByPieceFrom(std::numeric_limits<qsizetype>::max());
                const TChatList whole(text);
                SetJsonPieceByPieceFrom(0);
                const TChatList pieces(text);
                QCOMPARE(pieces.JsonString().isEmpty(), whole.JsonString().isEmpty());
                answers << QString::number(whole.JsonString().isEmpty());
            }
        }
        QVERIFY(answers.contains(QLatin1String("0")) &&
                answers.contains(QLatin1String("1"))); // both sides met
    }
};

QTEST_GUILESS_MAIN(TestRecordsLarge)
#include "tst_records_large.moc"

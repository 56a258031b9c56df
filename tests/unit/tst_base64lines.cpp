/*
 * Checks that Base64 lines appended piece by piece match Qt's encoding of the whole data cut every
 * 76 characters, and that the size computed in advance equals the length written. One test derives
 * its expectation from generated bytes, the other compares with fixed text, so a mistake in the
 * cutting helper cannot hide.
 */
#include "engine/uZUduvuz.Base64Lines.h"

#include <QtTest>

// The lines of a file's data address, written piece by piece, against Qt's own Base64 of the
// whole file cut into lines.
class TestBase64Lines : public QObject
{
    Q_OBJECT

    static QByteArray Bytes(qsizetype PSize)
    {
        QByteArray data(PSize, Qt::Uninitialized);
        // 131 is odd, so any 256 consecutive bytes all differ and a swapped or repeated piece
        // changes the text.
        for (qsizetype i = 0; i < PSize; ++i)
            data[i] = char((i * 131 + 7) & 0xff);
        return data;
    }

    static QByteArray Expected(const QByteArray &PData)
    {
        const QByteArray whole = PData.toBase64();
        QList<QByteArray> lines;
        // The last mid() may be shorter than 76; empty data gives no lines and joins to an empty
        // array.
        for (qsizetype k = 0; k < whole.size(); k += 76)
            lines << whole.mid(k, 76);
        return lines.join("\r\n");
    }

private slots:
    void linesMatchTheWholeBase64_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("empty") << qsizetype(0) << Base64LinesPieceBytes;
        QTest::newRow("one byte") << qsizetype(1) << Base64LinesPieceBytes;
        QTest::newRow("one short of a line") << qsizetype(56) << Base64LinesPieceBytes;
        QTest::newRow("one line") << qsizetype(57) << Base64LinesPieceBytes;
        QTest::newRow("a line and a byte") << qsizetype(58) << Base64LinesPieceBytes;
        QTest::newRow("two lines") << qsizetype(114) << Base64LinesPieceBytes;
        // 288 bytes in pieces of 57 take six calls: five full lines, then 3 bytes that become 4
        // characters.
        QTest::newRow("pieces of one line") << qsizetype(57 * 5 + 3) << qsizetype(57);
        QTest::newRow("many pieces") << 3 * Base64LinesPieceBytes + 1000 << Base64LinesPieceBytes;
    }
    void linesMatchTheWholeBase64()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, piece);
        const QByteArray data = Bytes(size);
        QByteArray text("data:x;base64,");
        const qsizetype head = text.size();
        // Shared by all calls, so that a later piece knows a line break must come before it.
        bool first = true;
        for (qsizetype pos = 0; pos < data.size(); pos += piece)
            AppendBase64Lines(text, data.mid(pos, piece), first);
        // With size 0 the loop makes no call, so the flag is still true.
        QCOMPARE(first, size == 0);
        const QByteArray lines = text.mid(head);
        QCOMPARE(lines, Expected(data));
        // For 58 bytes this is 76 + 2 + 4 = 82, line break included.
        QCOMPARE(Base64LinesSize(size), qint64(lines.size()));

        // Every line but the last is full; CR LF only between lines, never at the end.
        const QList<QByteArray> split = lines.split('\n');
        for (qsizetype i = 0; i < split.size(); ++i) {
            const QByteArray &line = split.at(i);
            if (i + 1 < split.size()) {
                // Splitting at LF leaves the CR on the line: 76 + 1.
                QCOMPARE(line.size(), 77);
                QVERIFY(line.endsWith('\r'));
            } else {
                QVERIFY(!line.contains('\r'));
                QVERIFY(line.size() <= 76);
            }
        }
    }

    void exactLines_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        QTest::newRow("one byte") << QByteArray("M") << QByteArray("TQ==");
        QTest::newRow("57 bytes, no break")
            << QByteArray(57, 'a')
            << QByteArray("YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh");
        QTest::newRow("58 bytes, break before the rest")
            << QByteArray(58, 'a')
            << QByteArray(
                   "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh\r\nYQ==");
    }
    void exactLines()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, lines);
        QByteArray text;
        bool first = true;
        // Empty data is passed on here, unlike in the loop above, and must append nothing.
        AppendBase64Lines(text, data, first);
        QCOMPARE(text, lines);
    }
};

QTEST_GUILESS_MAIN(TestBase64Lines)
#include "tst_base64lines.moc"

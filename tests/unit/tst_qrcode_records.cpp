// QR reply records: the tag read from the line, the 3000-byte rule, and the last-seen code shared
// by the process.

#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.QrCode.h"

#include "tests/support/PngWriter.h"

#include <QTest>

namespace {

// A PNG data URL of a noisy picture: large enough to count as a code.
QString PngDataUrl(int PSize, quint32 PSeed)
{
    return QStringLiteral("data:image/png;base64,") +
           QString::fromLatin1(TestPng::Noisy(PSize, PSeed).toBase64());
}

QString Line(const QString &PName, const QString &PCode)
{
    return QStringLiteral(R"({"name":"%1","result":{"AQrCode":"%2"}})").arg(PName, PCode);
}

} // namespace

class TstQrCodeRecords : public QObject
{
    Q_OBJECT

private slots:
    void init() { ClearLastQrcodeCtr(); }

    void tags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("tags");
        QTest::newRow("form reply: data") << Line("getQrCode", "data:image/png;base64,AAAA") << int(TQR_Data);
        QTest::newRow("web reply: none") << Line("getQrCodeWEB", "data:image/png;base64,AAAA") << 0;
        QTest::newRow("http") << Line("getQrCode", "HTTP://x") << int(TQR_Http);
        QTest::newRow("/img") << Line("getQrCode", "/img/x.png") << int(TQR_Img);
        QTest::newRow("short line") << QStringLiteral("{}") << 0;
    }

    void tags()
    {
        QFETCH(QString, line);
        QFETCH(int, tags);
        TQrCodeClass record(line);
        QCOMPARE(int(record.Tags()), tags);
        QVERIFY(record.Result());
    }

    void requiredTag()
    {
        const QString line = Line("getQrCode", "data:image/png;base64,AAAA");
        TQrCodeClass ok(line, JsonOptionsDefault, TQR_Data);
        QCOMPARE(int(ok.Tags()), 0); // the required path leaves the tags empty
        QVERIFY_THROWS_EXCEPTION(EAbort, TQrCodeClass(line, JsonOptionsDefault, TQR_Http));
        QVERIFY_THROWS_EXCEPTION(EAbort, TQrCodeClass(line, JsonOptionsDefault, TQR_Http | TQR_Data));
    }

    void decodesOnlyNewLargeCodes()
    {
        const QString code = PngDataUrl(64, 1);
        QVERIFY(code.size() > 3100);
        TQrCodeClass first(Line("getQrCode", code));
        QCOMPARE(first.Result()->AQrCode(), code);
        QVERIFY(first.Result()->AImageDif());
        QVERIFY(first.Result()->AQrCodeSucess());
        QVERIFY(first.Result()->AQrCodeQuestion());
        QCOMPARE(first.Result()->AQrCodeImageSize(), QSize(64, 64));
        QCOMPARE(LastQrcodeCtr(), code);

        // The same code again, from any record of the process: not new, no picture.
        TQrCodeClass again(Line("getQrCodeWEB", code));
        QVERIFY(!again.Result()->AImageDif());
        QVERIFY(again.Result()->AQrCodeImageSize().isEmpty());

        ClearLastQrcodeCtr();
        TQrCodeClass afterClear(Line("getQrCode", code));
        QVERIFY(afterClear.Result()->AImageDif());
    }

    // The size rule counts the Base64 text and its CR LF: 3000 bytes or less is no code. The
    // pictures are real PNGs padded with trailing bytes (after the image's end, which readers
    // skip) to the exact length, so only the size decides.
    void sizeBoundary_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("2998 characters: 3000 bytes with CR LF") << 2998 << false;
        QTest::newRow("2999 characters: decoded") << 2999 << true;
        QTest::newRow("3000 characters: decoded") << 3000 << true;
    }

    void sizeBoundary()
    {
        QFETCH(int, chars);
        QFETCH(bool, decoded);
        const QByteArray png = QByteArray::fromBase64(PngDataUrl(16, 3).mid(22).toLatin1());
        QVERIFY(png.size() * 4 / 3 + 4 < chars);
        // Base64 without padding: n bytes give ceil(4n/3) characters.
        QByteArray padded = png;
        while ((padded.size() * 4 + 2) / 3 < chars)
            padded.append('\0');
        const QString base64 = QString::fromLatin1(padded.toBase64(QByteArray::OmitTrailingEquals));
        QCOMPARE(base64.size(), chars);
        ClearLastQrcodeCtr();
        TQrCodeClass record(Line("getQrCode", "data:image/png;base64," + base64));
        QVERIFY(record.Result()->AImageDif());
        QCOMPARE(record.Result()->AQrCodeSucess(), decoded);
        QCOMPARE(record.Result()->AQrCodeImageSize(), decoded ? QSize(16, 16) : QSize());
    }

    void smallOrBrokenPayloads_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("small png") << PngDataUrl(4, 2);
        QTest::newRow("large but not a picture") << "data:image/png;base64," + QString(4000, 'A');
        // Large PNGs damaged the ways a cut or garbled capture is: each must not count as a code.
        const QByteArray png = TestPng::Noisy(40, 5);
        const auto url = [](const QByteArray &bytes) {
            return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
        };
        QByteArray flipped = png;
        flipped[png.size() / 2] = char(flipped.at(png.size() / 2) ^ 0x20);
        QTest::newRow("one byte changed in the picture data") << url(flipped);
        QTest::newRow("cut short") << url(png.left(png.size() - 100));
        QByteArray noRows = png;
        const QByteArray shortRows = qCompress(QByteArray(40 * 121 - 1, '\0')).mid(4);
        noRows = png.left(33) + TestPng::Chunk("IDAT", shortRows) + TestPng::Chunk("IEND", {}) +
                 QByteArray(4000, 'x');
        QTest::newRow("picture data one byte short") << url(noRows);
        QTest::newRow("not a PNG") << url(QByteArray(4000, 'x'));
    }

    void smallOrBrokenPayloads()
    {
        QFETCH(QString, code);
        ClearLastQrcodeCtr();
        TQrCodeClass record(Line("getQrCode", code));
        QVERIFY(record.Result()->AImageDif());
        QVERIFY(!record.Result()->AQrCodeSucess());
        QVERIFY(record.Result()->AQrCodeImageSize().isEmpty());
    }

    // A capture line without a payload is no code: nothing changes, and the last code seen stays.
    void emptyPayload_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty code") << Line("getQrCode", QString());
        QTest::newRow("empty result") << QStringLiteral(R"({"name":"getQrCode","result":{}})");
        QTest::newRow("no result") << QStringLiteral(R"({"name":"getQrCodeWEB"})");
    }

    void emptyPayload()
    {
        QFETCH(QString, line);
        const QString code = PngDataUrl(64, 4);
        TQrCodeClass seen(Line("getQrCode", code));
        QVERIFY(seen.Result()->AImageDif());
        TQrCodeClass record(line);
        QVERIFY(!record.Result()->AImageDif());
        QVERIFY(!record.Result()->AQrCodeSucess());
        QCOMPARE(LastQrcodeCtr(), code);
    }
};

QTEST_GUILESS_MAIN(TstQrCodeRecords)
#include "tst_qrcode_records.moc"

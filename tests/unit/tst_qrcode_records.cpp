// QR reply records: the tag read from the line, the 3000-byte rule, and the last-seen code shared
// by the process.

#include "bridge/uZUduvuz.FrmQRCode.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A PNG data URL of a noisy picture: large enough to count as a code.
QString PngDataUrl(int PSize, quint32 PSeed)
{
    QImage img(PSize, PSize, QImage::Format_RGB32);
    QRandomGenerator gen(PSeed);
    for (int y = 0; y < PSize; ++y)
        for (int x = 0; x < PSize; ++x)
            img.setPixel(x, y, gen.generate());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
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
        QCOMPARE(first.Result()->AQrCodeImage().size(), QSize(64, 64));
        QCOMPARE(LastQrcodeCtr(), code);

        // The same code again, from any record of the process: not new, no picture.
        TQrCodeClass again(Line("getQrCodeWEB", code));
        QVERIFY(!again.Result()->AImageDif());
        QVERIFY(again.Result()->AQrCodeImage().isNull());

        ClearLastQrcodeCtr();
        TQrCodeClass afterClear(Line("getQrCode", code));
        QVERIFY(afterClear.Result()->AImageDif());
    }

    void smallOrBrokenPayloads_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("3000 bytes with its line break") << "data:image/png;base64," + QString(2999, 'A');
        QTest::newRow("small png") << PngDataUrl(4, 2);
        QTest::newRow("large but not a picture") << "data:image/png;base64," + QString(4000, 'A');
        QTest::newRow("empty") << QString();
    }

    void smallOrBrokenPayloads()
    {
        QFETCH(QString, code);
        ClearLastQrcodeCtr();
        if (code.isEmpty())
            TQrCodeClass(Line("getQrCode", "x")); // so that the empty code counts as new
        TQrCodeClass record(Line("getQrCode", code));
        QVERIFY(record.Result()->AImageDif());
        QVERIFY(!record.Result()->AQrCodeSucess());
        QVERIFY(record.Result()->AQrCodeImage().isNull());
    }
};

QTEST_GUILESS_MAIN(TstQrCodeRecords)
#include "tst_qrcode_records.moc"

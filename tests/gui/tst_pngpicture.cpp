// The window-free PNG check against Qt's own PNG reader: every picture Qt writes (and interlaced
// ones from tests/data/png) has the size Qt reads, and a damaged picture the check accepts is one Qt
// shows, whatever byte was changed or wherever the data was cut.

#include "platform/PngPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray PngOf(const QImage &PImage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PImage.save(&buffer, "PNG");
    return bytes;
}

QImage Noisy(int PWidth, int PHeight, QImage::Format PFormat, quint32 PSeed)
{
    QImage image(PWidth, PHeight, QImage::Format_ARGB32);
    QRandomGenerator gen(PSeed);
    for (int y = 0; y < PHeight; ++y)
        for (int x = 0; x < PWidth; ++x)
            image.setPixel(x, y, gen.generate());
    return image.convertToFormat(PFormat);
}

} // namespace

class TstPngPicture : public QObject
{
    Q_OBJECT

private slots:
    void sizeAsQtReadsIt_data()
    {
        QTest::addColumn<QByteArray>("png");
        const struct
        {
            const char *Name;
            QImage::Format Format;
        } formats[] = {{"1-bit", QImage::Format_Mono},        {"palette", QImage::Format_Indexed8},
                       {"grey", QImage::Format_Grayscale8},   {"grey 16-bit", QImage::Format_Grayscale16},
                       {"rgb", QImage::Format_RGB32},         {"rgba", QImage::Format_ARGB32},
                       {"rgba 16-bit", QImage::Format_RGBA64}};
        quint32 seed = 1;
        for (const auto &f : formats)
            QTest::newRow(f.Name) << PngOf(Noisy(37, 23, f.Format, seed++));
        for (const char *file : {"interlaced-13x11-rgb.png", "interlaced-3x2-gray2.png"}) {
            QFile in(QStringLiteral(TALVECAST_TEST_DATA "/png/") + QLatin1String(file));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QTest::newRow(file) << in.readAll();
        }
    }
    void sizeAsQtReadsIt()
    {
        QFETCH(QByteArray, png);
        const QImage image = QImage::fromData(png, "PNG");
        QVERIFY(!image.isNull());
        QCOMPARE(PngPictureSize(png), image.size());
        // Bytes after the end chunk change nothing.
        QCOMPARE(PngPictureSize(png + QByteArray(50, '\0')), image.size());
    }

    void damagedPictureAcceptedOnlyWhenQtShowsIt()
    {
        const QByteArray png = PngOf(Noisy(9, 7, QImage::Format_ARGB32, 42));
        int refused = 0;
        const auto check = [&](const QByteArray &damaged, const char *what, int at) {
            const QSize size = PngPictureSize(damaged);
            if (size.isEmpty()) {
                ++refused;
                return true;
            }
            const QImage image = QImage::fromData(damaged, "PNG");
            if (image.isNull() || image.size() != size) {
                qWarning("%s at %d accepted but not shown as such", what, at);
                return false;
            }
            return true;
        };
        for (int i = 0; i < png.size(); ++i) {
            QByteArray flipped = png;
            flipped[i] = char(flipped.at(i) ^ 0x01);
            QVERIFY(check(flipped, "a changed byte", i));
        }
        // Cut anywhere before the end chunk's last byte.
        for (int n = 0; n < png.size(); ++n)
            QVERIFY(check(png.left(n), "data cut", n));
        QVERIFY(refused > png.size()); // the check does refuse damage, not just agree by accident
    }
};

QTEST_MAIN(TstPngPicture)
#include "tst_pngpicture.moc"

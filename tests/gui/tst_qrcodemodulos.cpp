// The modules read from a QR code's picture, as the page draws it: any module size (also one that
// is not a whole number of pixels), any margin, dark on light; a picture without a code gives none.

#include "host/uZUduvuz.FrmQRCode.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Random modules with the three finder patterns in their corners, as every QR code has.
TQrCodeModulos Codigo(int n, quint32 semente)
{
    // The seed makes the modules repeatable: the same n and semente give the same code on every
    // run.
    QRandomGenerator gen(semente);
    TQrCodeModulos m;
    for (int r = 0; r < n; ++r) {
        QBitArray linha(n);
        for (int c = 0; c < n; ++c)
            linha.setBit(c, gen.bounded(2) == 1);
        m << linha;
    }
    // The loops run from -1 to 7, one module beyond the 7 x 7 pattern, to clear the light border
    // around it as well. Cells of that border outside the code are skipped: at the corner (n - 7,
    // 0), c = 7 gives x = n.
    for (const QPoint canto : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)})
        for (int r = -1; r <= 7; ++r)
            for (int c = -1; c <= 7; ++c) {
                const int y = canto.y() + r, x = canto.x() + c;
                if (y < 0 || x < 0 || y >= n || x >= n)
                    continue;
                // Also true outside the pattern, as at r = -1, c = 0; dentro keeps that module
                // light.
                const bool anel = r == 0 || r == 6 || c == 0 || c == 6;
                const bool centro = r >= 2 && r <= 4 && c >= 2 && c <= 4;
                const bool dentro = r >= 0 && r <= 6 && c >= 0 && c <= 6;
                // Overwrites the random module in both directions: dark on the outer ring and the
                // 3 x 3 centre, light between them and on the border.
                m[y].setBit(x, dentro && (anel || centro));
            }
    return m;
}

QImage Desenho(const TQrCodeModulos &m, int celula, int margem)
{
    const int n = int(m.size());
    QImage img(n * celula + 2 * margem, n * celula + 2 * margem, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (m.at(r).testBit(c))
                p.fillRect(margem + c * celula, margem + r * celula, celula, celula,
                           QColor(0x12, 0x2e, 0x31));
    return img;
}

} // namespace

class TstQrCodeModulos : public QObject
{
    Q_OBJECT
private slots:
    void leOsModulos_data()
    {
        QTest::addColumn<int>("lado");
        QTest::addColumn<int>("celula");
        QTest::addColumn<int>("margem");
        QTest::addColumn<double>("escala"); // applied to the drawing afterwards
        // 57 modules of 4 px and two margins of 18 px make a picture 264 px wide.
        QTest::newRow("the page's canvas: version 10, 4 px") << 57 << 4 << 18 << 1.0;
        QTest::newRow("one pixel a module, no margin") << 21 << 1 << 0 << 1.0;
        QTest::newRow("largest code") << 177 << 2 << 3 << 1.0;
        // 33 * 2 + 2 * 8 = 82 px, scaled to 184.5 and rounded to 185. A module then covers 4 or 5
        // whole pixels, so a reader that steps by a fixed whole number would drift.
        QTest::newRow("scaled to 4.5 px a module") << 33 << 2 << 8 << 2.25;
    }
    void leOsModulos()
    {
        QFETCH(int, lado);
        QFETCH(int, celula);
        QFETCH(int, margem);
        QFETCH(double, escala);
        const TQrCodeModulos m = Codigo(lado, quint32(lado + celula));
        QImage img = Desenho(m, celula, margem);
        // The fast transformation takes the nearest pixel, so module edges stay hard, without
        // greys in between.
        if (escala != 1.0)
            img = img.scaled(qRound(img.width() * escala), qRound(img.height() * escala),
                             Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Compares the number of rows and every bit, so a margin read as modules fails too.
        QCOMPARE(QrCodeModulos(img), m);
    }

    void nenhumCodigo_data()
    {
        QTest::addColumn<QImage>("imagem");
        QImage branca(100, 100, QImage::Format_RGB32);
        branca.fill(Qt::white);
        QTest::newRow("blank") << branca;
        QTest::newRow("null") << QImage();
        QImage borrao = branca;
        // The temporary painter ends with this statement, before the picture goes into its row.
        // Painting detaches borrao from branca, so the blank row stays white.
        QPainter(&borrao).fillRect(10, 10, 30, 12, Qt::black); // no code's side
        QTest::newRow("a dark bar") << borrao;
    }
    void nenhumCodigo()
    {
        QFETCH(QImage, imagem);
        QVERIFY(QrCodeModulos(imagem).isEmpty());
    }
};

QTEST_MAIN(TstQrCodeModulos)
#include "tst_qrcodemodulos.moc"

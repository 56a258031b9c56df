// The QR code as terminal text: every character stands for two module rows, light modules and the
// quiet zone as blocks, dark ones as spaces; read back, the text gives the modules again.

#include "protocol/uZUduvuz.QrCodeTexto.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

TQrCodeModulos Aleatorios(int n, quint32 semente)
{
    QRandomGenerator gen(semente);
    TQrCodeModulos m;
    for (int r = 0; r < n; ++r) {
        QBitArray linha(n);
        for (int c = 0; c < n; ++c)
            linha.setBit(c, gen.bounded(2) == 1);
        m << linha;
    }
    return m;
}

// The text read back as module rows (true = dark), quiet zone included.
TQrCodeModulos LeTexto(const QString &texto)
{
    TQrCodeModulos linhas;
    for (const QString &l : texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QBitArray cima(int(l.size())), baixo(int(l.size()));
        for (int c = 0; c < l.size(); ++c) {
            const char16_t ch = l.at(c).unicode();
            cima.setBit(c, ch == u' ' || ch == u'\u2584');
            baixo.setBit(c, ch == u' ' || ch == u'\u2580');
        }
        linhas << cima << baixo;
    }
    return linhas;
}

} // namespace

class TstQrCodeTexto : public QObject
{
    Q_OBJECT
private slots:
    void voltaAosModulos_data()
    {
        QTest::addColumn<int>("lado");
        QTest::addColumn<int>("margem");
        QTest::newRow("version 1, odd side, usual margin") << 21 << 4;
        QTest::newRow("version 10, no margin") << 57 << 0;
        QTest::newRow("even total side") << 25 << 1;
    }
    void voltaAosModulos()
    {
        QFETCH(int, lado);
        QFETCH(int, margem);
        const TQrCodeModulos m = Aleatorios(lado, quint32(lado * 31 + margem));
        const QString texto = QrCodeTexto(m, margem);
        const TQrCodeModulos lido = LeTexto(texto);
        const int total = lado + 2 * margem;
        QCOMPARE(texto.count(QLatin1Char('\n')), (total + 1) / 2);
        for (const QString &l : texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QCOMPARE(int(l.size()), total);
        for (int r = 0; r < total; ++r)
            for (int c = 0; c < total; ++c) {
                const bool dentro = r >= margem && c >= margem && r < margem + lado && c < margem + lado;
                const bool esperado = dentro && m.at(r - margem).testBit(c - margem);
                QVERIFY2(lido.at(r).testBit(c) == esperado,
                         qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
            }
        // An odd side's last half line is quiet zone.
        if (total % 2 == 1)
            QCOMPARE(lido.at(total).count(true), 0);
    }

    void nadaSemCodigoQuadrado()
    {
        QVERIFY(QrCodeTexto({}).isEmpty());
        TQrCodeModulos torto = Aleatorios(21, 1);
        torto[5].resize(20);
        QVERIFY(QrCodeTexto(torto).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstQrCodeTexto)
#include "tst_qrcodetexto.moc"

#include "protocol/uZUduvuz.QrCodeTexto.h"

QString QrCodeTexto(const TQrCodeModulos &PModulos, int PMargem)
{
    const int n = int(PModulos.size());
    if (n == 0)
        return QString();
    for (const QBitArray &linha : PModulos)
        if (linha.size() != n)
            return QString();
    const int margem = qMax(0, PMargem);
    const int lado = n + 2 * margem;
    // Outside the code (the quiet zone) everything is light.
    const auto claro = [&](int linha, int coluna) {
        const int r = linha - margem;
        const int c = coluna - margem;
        return r < 0 || c < 0 || r >= n || c >= n || !PModulos.at(r).testBit(c);
    };
    QString texto;
    texto.reserve((lado + 1) * (lado / 2 + 1));
    for (int linha = 0; linha < lado; linha += 2) {
        for (int coluna = 0; coluna < lado; ++coluna) {
            const bool cima = claro(linha, coluna);
            // An odd side leaves the last line's lower half as quiet zone.
            const bool baixo = linha + 1 >= lado || claro(linha + 1, coluna);
            if (cima && baixo)
                texto += QChar(0x2588); // full block
            else if (cima)
                texto += QChar(0x2580); // upper half block
            else if (baixo)
                texto += QChar(0x2584); // lower half block
            else
                texto += QLatin1Char(' ');
        }
        texto += QLatin1Char('\n');
    }
    return texto;
}

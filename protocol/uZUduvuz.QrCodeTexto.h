#pragma once
// A QR code as terminal text, for a sender without a screen: two module rows per text line, drawn
// with the Unicode half blocks. Light modules (and the quiet zone) are the blocks and dark modules
// the spaces, so that a terminal with a dark background (a server's console, a service log) shows
// dark modules on light as a phone expects.

#include <QBitArray>
#include <QList>
#include <QString>

// The modules of a code, row by row (true = dark); every row as long as there are rows.
using TQrCodeModulos = QList<QBitArray>;

// The text of the code with PMargem light modules of quiet zone on every side, one line per two
// module rows, each line ended by '\n'. Empty when PModulos is empty or not square.
QString QrCodeTexto(const TQrCodeModulos &PModulos, int PMargem = 4);

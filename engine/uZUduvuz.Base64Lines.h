#pragma once
// Base64 text in lines of 76 characters separated by CR LF, as the page takes a file's data
// address. Written piece by piece, so a file never sits in memory next to its whole Base64 copy.
// Needs no window.

#include <QByteArray>
#include <QtGlobal>

// Bytes that make one line.
constexpr qsizetype Base64LineBytes = 57;
// Characters of one full line.
constexpr qsizetype Base64LineChars = 76;
// A good piece to read at a time: whole lines only.
constexpr qsizetype Base64LinesPieceBytes = Base64LineBytes * 1024;

// Characters the lines of `PBytes` bytes take, line breaks included.
qint64 Base64LinesSize(qint64 PBytes);

// Appends the lines of `PPiece` to `PText`. `PFirst` is true while no line has been written (the
// first line gets no break before it) and is cleared once one is. Every piece but the last must
// be whole lines (a multiple of 57 bytes), or a line ends short in the middle of the text.
void AppendBase64Lines(QByteArray &PText, const QByteArray &PPiece, bool &PFirst);

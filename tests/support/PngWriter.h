#pragma once
// Writes small PNG pictures for tests without an image library: noisy RGB pixels (they compress
// badly, so a picture is large for its size) and a way to damage one chunk.

#include "platform/PngPicture.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtEndian>

namespace TestPng {

inline QByteArray BE32(quint32 PValue)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(PValue, reinterpret_cast<uchar *>(out.data()));
    return out;
}

inline QByteArray Chunk(const char *PType, const QByteArray &PData)
{
    const QByteArray typeAndData = QByteArray(PType, 4) + PData;
    return BE32(quint32(PData.size())) + typeAndData + BE32(PngCrc32(typeAndData));
}

// A PSize x PSize 8-bit RGB picture of random pixels.
inline QByteArray Noisy(int PSize, quint32 PSeed)
{
    QRandomGenerator gen(PSeed);
    QByteArray rows;
    for (int y = 0; y < PSize; ++y) {
        rows.append('\0'); // no row filter
        for (int x = 0; x < PSize * 3; ++x)
            rows.append(char(gen.bounded(256)));
    }
    QByteArray header = BE32(quint32(PSize)) + BE32(quint32(PSize));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // depth 8, RGB, deflate, no filter set, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) +
           Chunk("IDAT", qCompress(rows, 9).mid(4)) + Chunk("IEND", QByteArray());
}

} // namespace TestPng

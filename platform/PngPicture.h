#pragma once
// Checks a PNG picture and reads its size without any image library: the signature, every chunk's
// CRC, the header's fields, the palette a palette picture needs, and that the picture data
// inflates to exactly the rows the header announces. Bytes after the end chunk are ignored.
// Showing the picture is the desktop layer's job (QImage::fromData).

#include <QByteArray>
#include <QSize>

// The picture's size when PPng is a whole, well-formed PNG; an empty size otherwise.
QSize PngPictureSize(const QByteArray &PPng);

// The CRC-32 of PNG chunks (and zlib, gzip): polynomial 0xEDB88320.
quint32 PngCrc32(const QByteArray &PData);

/*
 * Walks a PNG chunk by chunk, checking each length and CRC before using the contents, and collects
 * the header's figures and the compressed data on the way. From the header it works out how many
 * bytes the rows must take, and only then inflates the data and compares the two. A failed check
 * at any step gives the same empty size, with no reason attached.
 */
#include "platform/PngPicture.h"

#include <QtEndian>

#include <array>

namespace {

// Larger pictures are refused rather than inflated: a captured QR code is a few hundred pixels.
constexpr qint64 MaxRawBytes = 64 * 1024 * 1024;

// The caller makes sure that four bytes are there; they need no alignment.
quint32 ReadBE32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

// Bytes of one row (with its filter byte) of a picture PWidth pixels wide.
qint64 RowBytes(qint64 PWidth, int PBitsPerPixel)
{
    // Pixels are packed and the row is rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes,
    // plus the filter byte, so 3.
    return 1 + (PWidth * PBitsPerPixel + 7) / 8;
}

// Bytes of the whole inflated picture data, interlaced (Adam7) or not.
qint64 RawBytes(qint64 PWidth, qint64 PHeight, int PBitsPerPixel, bool PInterlaced)
{
    if (!PInterlaced)
        return PHeight * RowBytes(PWidth, PBitsPerPixel);
    struct TPass
    {
        int X, Y, DX, DY;
    };
    static const TPass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const TPass &pass : passes) {
        // Rounds up the columns from X onwards in steps of DX. For a 1x1 picture the first pass
        // gives (1 + 7) / 8 = 1, the second (1 - 4 + 7) / 8 = 0.
        const qint64 w = (PWidth - pass.X + pass.DX - 1) / pass.DX;
        const qint64 h = (PHeight - pass.Y + pass.DY - 1) / pass.DY;
        // A pass without pixels has no rows, so not even filter bytes may be counted for it.
        if (w > 0 && h > 0)
            total += h * RowBytes(w, PBitsPerPixel);
    }
    return total;
}

// Channels of a colour type at the given depth, or 0 when the pair is not allowed.
int Channels(int PColorType, int PDepth)
{
    const auto depthIn = [PDepth](std::initializer_list<int> allowed) {
        for (int d : allowed)
            if (d == PDepth)
                return true;
        return false;
    };
    switch (PColorType) {
    case 0:
        return depthIn({1, 2, 4, 8, 16}) ? 1 : 0;
    case 2:
        return depthIn({8, 16}) ? 3 : 0;
    case 3:
        return depthIn({1, 2, 4, 8}) ? 1 : 0;
    case 4:
        return depthIn({8, 16}) ? 2 : 0;
    case 6:
        return depthIn({8, 16}) ? 4 : 0;
    }
    return 0;
}

} // namespace

quint32 PngCrc32(const QByteArray &PData)
{
    // Built once, on the first call: each entry is the result of eight single-bit steps, so the
    // loop below takes a whole byte per lookup.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting with all bits set makes leading zero bytes count; the final inversion turns empty
    // input into 0.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : PData)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QSize PngPictureSize(const QByteArray &PPng)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!PPng.startsWith(signature))
        return {};
    qint64 width = 0, height = 0;
    int bitsPerPixel = 0;
    bool interlaced = false, needsPalette = false, seenHeader = false;
    QByteArray data;
    qsizetype pos = signature.size();
    while (true) {
        // A chunk takes at least 12 bytes: length, type and CRC of four each. This keeps the reads
        // below inside the data.
        if (PPng.size() - pos < 12)
            return {}; // cut short before the end chunk
        const quint32 length = ReadBE32(PPng.constData() + pos);
        // Compared against what is left rather than added to pos, so a huge length is refused
        // before it is used as an offset.
        if (length > 0x7FFFFFFFu || qint64(length) > PPng.size() - pos - 12)
            return {};
        // The CRC covers the type and the data but not the length, so both are cut out together.
        const QByteArray typeAndData = PPng.mid(pos + 4, 4 + qsizetype(length));
        if (PngCrc32(typeAndData) != ReadBE32(PPng.constData() + pos + 8 + length))
            return {};
        const QByteArray type = typeAndData.left(4);
        const char *body = typeAndData.constData() + 4;
        pos += 12 + qsizetype(length);
        if (!seenHeader) {
            // The header must come first, and its exact length is what allows body[12] to be read.
            if (type != "IHDR" || length != 13)
                return {};
            seenHeader = true;
            width = ReadBE32(body);
            height = ReadBE32(body + 4);
            const int depth = quint8(body[8]), colorType = quint8(body[9]);
            const int channels = Channels(colorType, depth);
            if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !channels ||
                body[10] != 0 || body[11] != 0 || quint8(body[12]) > 1)
                return {};
            // For example, colour type 6 at depth 8 has 4 channels, so 32 bits per pixel.
            bitsPerPixel = channels * depth;
            interlaced = body[12] == 1;
            needsPalette = colorType == 3;
        } else if (type == "PLTE") {
            needsPalette = false; // the palette a palette picture needs is there
        } else if (type == "IDAT") {
            // The palette has to precede the picture data, so one that comes later does not help.
            if (needsPalette)
                return {};
            // The data chunks are pieces of one zlib stream and can only be inflated once joined.
            data += typeAndData.mid(4);
        } else if (type == "IEND") {
            // The only way out of the loop that leads on to the size. Chunk types not named here
            // are passed over once their CRC has matched.
            break;
        }
    }
    const qint64 raw = RawBytes(width, height, bitsPerPixel, interlaced);
    if (data.isEmpty() || raw > MaxRawBytes)
        return {};
    // qUncompress reads a zlib stream behind a four-byte big-endian size.
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(raw), reinterpret_cast<uchar *>(framed.data()));
    framed += data;
    // A damaged stream gives an empty array, which the size comparison then refuses.
    const QByteArray rows = qUncompress(framed);
    if (rows.size() != raw)
        return {};
    // Only without interlacing do all rows have one length, so that filter bytes lie at multiples
    // of rowBytes.
    if (!interlaced) {
        const qint64 rowBytes = RowBytes(width, bitsPerPixel);
        for (qint64 row = 0; row < height; ++row)
            if (quint8(rows.at(qsizetype(row * rowBytes))) > 4)
                return {}; // an unknown row filter
    }
    return QSize(int(width), int(height));
}

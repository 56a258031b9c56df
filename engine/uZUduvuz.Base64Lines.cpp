/*
 * Encodes bytes as Base64 broken by CR LF, and computes the length of such text from the byte
 * count alone.
 */
#include "engine/uZUduvuz.Base64Lines.h"

qint64 Base64LinesSize(qint64 PBytes)
{
    if (PBytes <= 0)
        return 0;
    // 58 bytes give 80 characters on 2 lines, so 82 with the break.
    const qint64 chars = (PBytes + 2) / 3 * 4;
    const qint64 lines = (chars + Base64LineChars - 1) / Base64LineChars;
    return chars + 2 * (lines - 1);
}

void AppendBase64Lines(QByteArray &PText, const QByteArray &PPiece, bool &PFirst)
{
    const QByteArray base64 = PPiece.toBase64();
    for (qsizetype k = 0; k < base64.size(); k += Base64LineChars) {
        if (!PFirst)
            PText += "\r\n";
        PFirst = false;
        PText.append(base64.constData() + k, qMin<qsizetype>(Base64LineChars, base64.size() - k));
    }
}

#include "engine/uZUduvuz.MediaType.h"

#include <QFileInfo>

QString StrExtFile_Base64Type(const QString &PFileName)
{
    const QString ext = QFileInfo(PFileName).suffix().toLower().left(50);
    if (ext == QLatin1String("mp4"))
        return QStringLiteral("data:application/mp4;base64,");
    if (ext == QLatin1String("mp3"))
        return QStringLiteral("data:audio/mp3;base64,");
    if (ext == QLatin1String("ogg"))
        return QStringLiteral("data:audio/ogg;base64,");
    if (ext == QLatin1String("avi"))
        return QStringLiteral("data:video/avi;base64,");
    if (ext == QLatin1String("mpeg"))
        return QStringLiteral("data:video/mpeg;base64,");
    // The kind names of the image and audio kinds (Tsf_Jpg ... from their third character), tested
    // as plain substrings; an empty extension matches none of them on purpose.
    static const char *const imageKinds[] = {"f_jpg", "f_jpeg", "f_tif", "f_ico", "f_bmp", "f_png", "f_raw"};
    if (!ext.isEmpty()) {
        for (const char *kind : imageKinds)
            if (QString::fromLatin1(kind).contains(ext))
                return QStringLiteral("data:image/") + ext + QStringLiteral(";base64,");
        if (QStringLiteral("f_mp3").contains(ext))
            return QStringLiteral("data:audio/") + ext + QStringLiteral(";base64,");
    }
    return QStringLiteral("data:application/") + ext + QStringLiteral(";base64,");
}

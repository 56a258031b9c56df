#include "protocol/uZUduvuz.QrCode.h"

#include "platform/Exceptions.h"
#include "platform/PngPicture.h"

namespace {

// The data URL of the last payload processed as new; one per process, shared by every engine.
QString GLastQrCode;

} // namespace

void ClearLastQrcodeCtr()
{
    GLastQrCode.clear();
}

QString LastQrcodeCtr()
{
    return GLastQrCode;
}

const TJsonRecordClass &TResultQRCodeClass::StaticClass()
{
    static const TJsonRecordClass cls(
        "TResultQRCodeClass", &TClassPadrao::StaticClass(),
        {JsonField<&TResultQRCodeClass::FAQrCode>("FAQrCode")},
        [] { return std::unique_ptr<TJsonRecord>(new TResultQRCodeClass(TBare{})); });
    return cls;
}

TResultQRCodeClass::TResultQRCodeClass(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
}

void TResultQRCodeClass::ProcessQRCodeImage()
{
    // A reply without a payload carries no code: it neither replaces the last one seen nor counts
    // as a change.
    if (FAQrCode.isEmpty() || FAQrCode == GLastQrCode) {
        FAImageDif = false;
        return;
    }
    GLastQrCode = FAQrCode;
    FAQrCodeImageStream.clear();
    FAQrCodeImageSize = QSize();
    FAQrCodeSucess = false;
    try {
        // The 22-character head "data:image/png;base64," goes; the rest is written as single-byte text
        // followed by a CR LF line break, which counts towards the size.
        const QByteArray text = FAQrCode.mid(22).toLatin1() + "\r\n";
        if (text.size() <= 3000) {
            FAQrCodeSucess = false; // too small to be a pairing code (a blank or placeholder canvas)
        } else {
            FAQrCodeImageStream = QByteArray::fromBase64(text.trimmed());
            FAQrCodeSucess = CreateImage();
        }
    } catch (...) {
        FAQrCodeSucess = false;
    }
    FAImageDif = true;
}

bool TResultQRCodeClass::CreateImage()
{
    FAQrCodeImageSize = PngPictureSize(FAQrCodeImageStream);
    return !FAQrCodeImageSize.isEmpty();
}

const TJsonRecordClass &TQrCodeClass::StaticClass()
{
    static const TJsonRecordClass cls("TQrCodeClass", &TClassPadrao::StaticClass(),
                                      {JsonField<&TQrCodeClass::Fresult>("Fresult")},
                                      [] { return std::unique_ptr<TJsonRecord>(new TQrCodeClass(TBare{})); });
    return cls;
}

TQrCodeClass::TQrCodeClass(const QString &pAJsonString, TJsonOptions, TQrCodeRets PTagRequired)
    : TClassPadrao(TBare{})
{
    const QString tag = pAJsonString.mid(41, 4);
    const auto is = [&](const char *t) { return tag.compare(QLatin1String(t), Qt::CaseInsensitive) == 0; };
    if (!PTagRequired) {
        if (is("http"))
            FTags |= TQR_Http;
        if (is("/img"))
            FTags |= TQR_Img;
        if (is("data"))
            FTags |= TQR_Data;
    } else {
        const bool ok = (PTagRequired == TQR_Http && is("http")) || (PTagRequired == TQR_Img && is("/img")) ||
                        (PTagRequired == TQR_Data && is("data"));
        if (!ok)
            throw EAbort();
    }
    Decode(pAJsonString, JsonOptionsDefault);
    if (!Fresult)
        Fresult = std::make_unique<TResultQRCodeClass>(QString());
    Fresult->ProcessQRCodeImage();
}

TQrCodeClass::~TQrCodeClass()
{
    Fresult.reset();
}

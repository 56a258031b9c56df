#pragma once
// Pairing: the QR reply records with the check of their picture. The window that shows the code is
// host/uZUduvuz.FrmQRCode; it makes the image from AQrCodeImageStream().

#include "protocol/uZUduvuz.Classes.h"

#include <QByteArray>
#include <QFlags>
#include <QSize>

#include <memory>

enum TQrCodeRet { TQR_Http = 0x1, TQR_Img = 0x2, TQR_Data = 0x4 };
Q_DECLARE_FLAGS(TQrCodeRets, TQrCodeRet)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQrCodeRets)

// The QR payload: the captured data URL and, once decoded, its picture.
class TResultQRCodeClass : public TClassPadrao
{
public:
    explicit TResultQRCodeClass(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TResultQRCodeClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, AQrCode)
public:
    // The PNG picture decoded from AQrCode, and its size once it proved a whole picture.
    const QByteArray &AQrCodeImageStream() const { return FAQrCodeImageStream; }
    QSize AQrCodeImageSize() const { return FAQrCodeImageSize; }
    bool AQrCodeSucess() const { return FAQrCodeSucess; }
    bool AImageDif() const { return FAImageDif; }
    bool AQrCodeQuestion() const { return FAQrCodeSucess && FAImageDif; }

    // Decodes AQrCode into the picture unless it is empty or the code last seen in this process; a
    // text of 3000 bytes or less with its CR LF (2998 Base64 characters) is no QR code. The
    // picture counts (AQrCodeSucess) only when it is a whole, well-formed PNG.
    void ProcessQRCodeImage();
    bool CreateImage();

private:
    QSize FAQrCodeImageSize;
    QByteArray FAQrCodeImageStream;
    bool FAQrCodeSucess = false;
    bool FAImageDif = false;
};

// One QR reply line: the payload under "result" and the tags read from the line's fixed position.
class TQrCodeClass : public TClassPadrao
{
public:
    // A non-empty PTagRequired must be a single tag found at the position, else EAbort is raised.
    explicit TQrCodeClass(const QString &pAJsonString, TJsonOptions PJsonOption = JsonOptionsDefault,
                          TQrCodeRets PTagRequired = {});
    ~TQrCodeClass() override;
    ZUDUVUZ_RECORD(TQrCodeClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TResultQRCodeClass>, result)
public:
    TResultQRCodeClass *Result() const { return Fresult.get(); }
    TQrCodeRets Tags() const { return FTags; }

private:
    TQrCodeRets FTags;
};

// Forgets the last-seen QR text of the process, so the next capture counts as new.
void ClearLastQrcodeCtr();
QString LastQrcodeCtr();

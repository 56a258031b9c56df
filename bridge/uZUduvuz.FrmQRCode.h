#pragma once
// Pairing: the QR reply records with their image decoding, and the small stay-on-top window that
// shows the captured code while the page waits for the phone.

#include "bridge/uZUduvuz.ConsoleCommands.h"
#include "records/uZUduvuz.Classes.h"

#include <QByteArray>
#include <QDialog>
#include <QFlags>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;
class QTimer;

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
    const QImage &AQrCodeImage() const { return FAQrCodeImage; }
    const QByteArray &AQrCodeImageStream() const { return FAQrCodeImageStream; }
    bool AQrCodeSucess() const { return FAQrCodeSucess; }
    bool AImageDif() const { return FAImageDif; }
    bool AQrCodeQuestion() const { return FAQrCodeSucess && FAImageDif; }

    // Decodes AQrCode into the picture unless it is empty or the code last seen in this process; a
    // text of 3000 bytes or less with its CR LF (2998 Base64 characters) is no QR code.
    void ProcessQRCodeImage();
    bool CreateImage();

private:
    QImage FAQrCodeImage;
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

// The QR window.
class TFrmQRCode : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmQRCode(QWidget *parent = nullptr);
    ~TFrmQRCode() override;

    QLabel *Timg_QrCode = nullptr;
    QLabel *Timg_Animacao = nullptr;
    QTimer *FTimerGetQrCode = nullptr;
    bool FShow = false;
    TFormQrCodeType FFormQrCodeType = Ft_Desktop;
    // The window may really close (the page host is gone); until then closing only hides it.
    bool PodeFechar = false;
    // The operator cancelled the pairing.
    std::function<void()> CLoseForm;
    // One capture; the page host's tick handler.
    std::function<void()> OnTimerGetQrCode;

    void ShowForm(TFormQrCodeType PFormQrCodeType);
    void SetView(QLabel *PImage);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void FormShowing();
    void TimerTick();
};

#pragma once
// Pairing: the small stay-on-top window that shows the captured code while the page waits for the
// phone. The QR reply records are protocol/uZUduvuz.QrCode.

#include "protocol/uZUduvuz.ConsoleCommands.h"
#include "protocol/uZUduvuz.QrCode.h"
#include "protocol/uZUduvuz.QrCodeTexto.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QTimer;

// The picture of a QR payload; a null image when it holds no whole picture.
QImage QrCodeImage(const TResultQRCodeClass &PPayload);

// The modules of the code drawn in PImage (dark on light, square modules of any size, at least one
// pixel each, any margin around it), read at each module's centre; empty when the picture holds no
// code: nothing dark, or a top-left finder pattern and a width that do not make a QR code's side
// (21 to 177 modules, 4 apart).
TQrCodeModulos QrCodeModulos(const QImage &PImage);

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

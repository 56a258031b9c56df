#include "host/uZUduvuz.FrmQRCode.h"

#include "platform/DialogService.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int QrMargin = 10;

} // namespace

QImage QrCodeImage(const TResultQRCodeClass &PPayload)
{
    return PPayload.AQrCodeSucess() ? QImage::fromData(PPayload.AQrCodeImageStream()) : QImage();
}

// ---- window -------------------------------------------------------------------------------------

namespace {

// The waiting picture: a still "loading" drawing, made once.
QPixmap WaitingPicture()
{
    QPixmap pix(120, 120);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x25, 0xD3, 0x66), 8));
    p.drawArc(pix.rect().adjusted(20, 20, -20, -20), 90 * 16, 270 * 16);
    return pix;
}

} // namespace

TFrmQRCode::TFrmQRCode(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmQRCode"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ZUduvuz - Carregando QRCode..."));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    resize(311, 304);

    Timg_QrCode = new QLabel(this);
    Timg_QrCode->setObjectName(QStringLiteral("Timg_QrCode"));
    Timg_QrCode->setAlignment(Qt::AlignCenter);
    Timg_Animacao = new QLabel(this);
    Timg_Animacao->setObjectName(QStringLiteral("Timg_Animacao"));
    Timg_Animacao->setAlignment(Qt::AlignCenter);
    Timg_Animacao->setPixmap(WaitingPicture());
    Timg_Animacao->setGeometry(QRect(QPoint(0, 0), QSize(311, 304)));

    FTimerGetQrCode = new QTimer(this);
    FTimerGetQrCode->setInterval(300);
    connect(FTimerGetQrCode, &QTimer::timeout, this, [this] { TimerTick(); });

    SetView(Timg_Animacao);
}

TFrmQRCode::~TFrmQRCode() = default;

void TFrmQRCode::TimerTick()
{
    if (OnTimerGetQrCode)
        OnTimerGetQrCode();
}

void TFrmQRCode::ShowForm(TFormQrCodeType PFormQrCodeType)
{
    FFormQrCodeType = PFormQrCodeType;
    FShow = false;
    FTimerGetQrCode->setInterval(300);
    if (PFormQrCodeType == Ft_Desktop) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        show();
        FormShowing();
    } else {
        hide();
        FormShowing();
    }
}

void TFrmQRCode::FormShowing()
{
    if (FShow)
        return;
    FShow = true;
    TimerTick();
    FTimerGetQrCode->setInterval(2000);
    FTimerGetQrCode->start();
}

void TFrmQRCode::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShowing();
}

void TFrmQRCode::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // In the other modes capture goes on while the window is hidden.
    if (FFormQrCodeType == Ft_Desktop)
        FTimerGetQrCode->stop();
}

void TFrmQRCode::closeEvent(QCloseEvent *e)
{
    FTimerGetQrCode->stop();
    if (PodeFechar) {
        e->accept();
        return;
    }
    e->ignore();
    if (Dialogs::MessageDlg(MessageText(Text_QrCode_ConfirmCancel), TMsgDlgType::mtConfirmation,
                            mbYes | mbNo) != mrYes) {
        if (FFormQrCodeType != Ft_Desktop || isVisible())
            FTimerGetQrCode->start();
        return;
    }
    hide();
    if (CLoseForm)
        CLoseForm();
}

void TFrmQRCode::reject()
{
    close(); // Escape asks like the close button
}

void TFrmQRCode::SetView(QLabel *PImage)
{
    const bool waiting =
        PImage && PImage->objectName().compare(QStringLiteral("Timg_Animacao"), Qt::CaseInsensitive) == 0;
    Timg_Animacao->setVisible(waiting);
    Timg_QrCode->setVisible(!waiting);
    if (waiting) {
        setWindowTitle(MessageText(Text_QrCode_Loading));
        Timg_QrCode->setPixmap(QPixmap());
        setFixedSize(311, 304);
        Timg_Animacao->setGeometry(rect());
        return;
    }
    setWindowTitle(MessageText(Text_QrCode_PointPhone));
    const QSize picture = Timg_QrCode->pixmap().size();
    Timg_QrCode->setGeometry(QrMargin, QrMargin, picture.width() + QrMargin, picture.height() + QrMargin);
    setFixedSize(picture.width() + 3 * QrMargin, picture.height() + 3 * QrMargin);
}

/*
 * Turns the page's QR replies into pictures and provides the dialog that shows them. A reply is
 * decoded into a record whose nested result compares its payload with the last one seen in the
 * process and, if it is new, decodes the image. The dialog's timer asks for captures through a
 * callback, and SetView switches between the waiting drawing and the code. The code's pixmap has
 * to be set before SetView is called, because the window takes its size from it.
 */
#include "bridge/uZUduvuz.FrmQRCode.h"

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

// The data URL of the last payload processed as new; one per process, shared by every engine.
QString GLastQrCode;

constexpr int QrMargin = 10;

} // namespace

// After this the same payload counts as new again and is decoded once more.
void ClearLastQrcodeCtr()
{
    GLastQrCode.clear();
}

QString LastQrcodeCtr()
{
    return GLastQrCode;
}

// ---- records ------------------------------------------------------------------------------------

const TJsonRecordClass &TResultQRCodeClass::StaticClass()
{
    // Built on first use and shared afterwards. The maker picks the TBare constructor, so creating
    // an empty record does not run the JSON constructor below.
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

// FAImageDif tells whether the payload is new, FAQrCodeSucess whether it gave a picture. A new
// payload that can't be decoded sets the first and not the second, so a caller has to look at
// both.
void TResultQRCodeClass::ProcessQRCodeImage()
{
    // A reply without a payload carries no code: it neither replaces the last one seen nor counts
    // as a change.
    if (FAQrCode.isEmpty() || FAQrCode == GLastQrCode) {
        FAImageDif = false;
        return;
    }
    // Remembered before decoding, so a payload that fails is not tried again when the next capture
    // repeats it.
    GLastQrCode = FAQrCode;
    FAQrCodeImageStream.clear();
    FAQrCodeSucess = false;
    try {
        // The 22-character head "data:image/png;base64," goes; the rest is written as single-byte text
        // followed by a CR LF line break, which counts towards the size.
        const QByteArray text = FAQrCode.mid(22).toLatin1() + "\r\n";
        // A payload of 3020 characters gives 2998 + 2 = 3000 bytes and is refused; one of 3021
        // gives 3001 and goes on to decoding.
        if (text.size() <= 3000) {
            FAQrCodeSucess = false; // too small to be a pairing code (a blank or placeholder canvas)
        } else {
            // fromBase64 skips characters that are not Base64 instead of failing, so loading the
            // image is the real test of the data.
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
    if (FAQrCodeImageStream.isEmpty())
        return false;
    // Loaded into a local first, so a failure leaves FAQrCodeImage as it was. Qt detects the
    // format from the data itself.
    QImage image;
    if (!image.loadFromData(FAQrCodeImageStream))
        return false;
    FAQrCodeImage = image;
    return true;
}

const TJsonRecordClass &TQrCodeClass::StaticClass()
{
    static const TJsonRecordClass cls("TQrCodeClass", &TClassPadrao::StaticClass(),
                                      {JsonField<&TQrCodeClass::Fresult>("Fresult")},
                                      [] { return std::unique_ptr<TJsonRecord>(new TQrCodeClass(TBare{})); });
    return cls;
}

// Without a required tag any reply is taken and its kind noted in FTags. With one, a reply of
// another kind throws EAbort before decoding. PTagRequired must then be a single flag, since a
// combination equals none of the three and always throws.
TQrCodeClass::TQrCodeClass(const QString &pAJsonString, TJsonOptions, TQrCodeRets PTagRequired)
    : TClassPadrao(TBare{})
{
    // Four characters from zero-based position 41, where the payload's beginning is expected; this
    // depends on the exact layout of the reply's text. A shorter text gives a shorter tag, which
    // matches nothing.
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
    // Ensures that a record built from text has a result, so the call below needs no null test.
    if (!Fresult)
        Fresult = std::make_unique<TResultQRCodeClass>(QString());
    Fresult->ProcessQRCodeImage();
}

TQrCodeClass::~TQrCodeClass()
{
    Fresult.reset();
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
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
    // at the top and runs 270 degrees, leaving the upper right quarter open.
    p.drawArc(pix.rect().adjusted(20, 20, -20, -20), 90 * 16, 270 * 16);
    return pix;
}

} // namespace

TFrmQRCode::TFrmQRCode(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmQRCode"));
    // CustomizeWindowHint drops the default title bar buttons, so only the hints listed here
    // apply.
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

// Clearing FShow lets FormShowing run again. The mode must be stored before hide(), because
// hideEvent reads it and would stop the timer in desktop mode.
void TFrmQRCode::ShowForm(TFormQrCodeType PFormQrCodeType)
{
    FFormQrCodeType = PFormQrCodeType;
    FShow = false;
    FTimerGetQrCode->setInterval(300);
    if (PFormQrCodeType == Ft_Desktop) {
        // On a 1920x1080 screen at the origin, with the 311x304 waiting view: (959, 539) - (155,
        // 151) = (804, 388).
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        show();
        // show() normally gets here first through showEvent, and this call then returns at once.
        // If the window was already visible no show event comes, and this call does the work.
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
    // Set before the tick, so a show event raised by the handler doesn't start a second round. The
    // direct tick gives a first capture without the two second wait.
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

// The timer stops first so that no capture runs while the question is open. Unless PodeFechar is
// set the close is refused, and a yes only hides the window and calls CLoseForm.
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
        // In desktop mode the window may have been hidden while the question was open; capture
        // then stays off.
        if (FFormQrCodeType != Ft_Desktop || isVisible())
            FTimerGetQrCode->start();
        return;
    }
    hide();
    if (CLoseForm)
        CLoseForm();
}

// No loop arises, because closeEvent does not call QDialog's version, which would call reject()
// again.
void TFrmQRCode::reject()
{
    close(); // Escape asks like the close button
}

// Goes by the label's object name, so renaming Timg_Animacao breaks the waiting view. Null or any
// other label selects the code view.
void TFrmQRCode::SetView(QLabel *PImage)
{
    const bool waiting =
        PImage && PImage->objectName().compare(QStringLiteral("Timg_Animacao"), Qt::CaseInsensitive) == 0;
    Timg_Animacao->setVisible(waiting);
    Timg_QrCode->setVisible(!waiting);
    if (waiting) {
        setWindowTitle(MessageText(Text_QrCode_Loading));
        // Drops the old code so that it can't reappear later.
        Timg_QrCode->setPixmap(QPixmap());
        setFixedSize(311, 304);
        Timg_Animacao->setGeometry(rect());
        return;
    }
    setWindowTitle(MessageText(Text_QrCode_PointPhone));
    const QSize picture = Timg_QrCode->pixmap().size();
    // A 200x200 picture gets a 210x210 label at (10, 10) in a 230x230 window, and centring leaves
    // 15 pixels on each side.
    Timg_QrCode->setGeometry(QrMargin, QrMargin, picture.width() + QrMargin, picture.height() + QrMargin);
    setFixedSize(picture.width() + 3 * QrMargin, picture.height() + 3 * QrMargin);
}

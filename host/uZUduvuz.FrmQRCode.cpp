/*
 * Turns a QR reply into a picture, reads the code's modules back out of its pixels, and runs the
 * pairing window that shows it. The window's timer drives capture by calling OnTimerGetQrCode,
 * once at once and then every two seconds. SetView switches between the waiting drawing and the
 * code, while closing asks the operator and then hides the window until PodeFechar is set.
 */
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

// An unsuccessful payload and bytes that do not decode both give a null image, so callers need
// only one test.
QImage QrCodeImage(const TResultQRCodeClass &PPayload)
{
    return PPayload.AQrCodeSucess() ? QImage::fromData(PPayload.AQrCodeImageStream()) : QImage();
}

// Works in four steps: find the darkest and lightest grey, box the dark pixels, measure the finder
// pattern's top edge to get the side in modules, then sample the centre of each module.
TQrCodeModulos QrCodeModulos(const QImage &PImage)
{
    if (PImage.isNull())
        return {};
    const QImage cinza = PImage.convertToFormat(QImage::Format_Grayscale8);
    int menor = 255, maior = 0;
    for (int y = 0; y < cinza.height(); ++y) {
        const uchar *linha = cinza.constScanLine(y);
        for (int x = 0; x < cinza.width(); ++x) {
            menor = qMin(menor, int(linha[x]));
            maior = qMax(maior, int(linha[x]));
        }
    }
    // A grey range under 64 is too flat to split into dark and light; a blank picture ends here.
    if (maior - menor < 64)
        return {};
    // With greys from 0 to 255 the limit is 127, and a pixel of exactly 127 counts as light.
    const int limite = (menor + maior) / 2;
    const auto escuro = [&](int x, int y) { return int(cinza.constScanLine(y)[x]) < limite; };
    // The code's box: the outermost dark pixels.
    int esquerda = cinza.width(), direita = -1, topo = cinza.height(), base = -1;
    for (int y = 0; y < cinza.height(); ++y)
        for (int x = 0; x < cinza.width(); ++x)
            if (escuro(x, y)) {
                esquerda = qMin(esquerda, x);
                direita = qMax(direita, x);
                topo = qMin(topo, y);
                base = qMax(base, y);
            }
    if (direita < 0)
        return {};
    // The top-left finder pattern's top edge is 7 dark modules wide: the module size.
    int corrida = 0;
    // The run stops at the box's right edge, so it never reads past the row.
    while (esquerda + corrida <= direita && escuro(esquerda + corrida, topo))
        ++corrida;
    // Fewer than 7 pixels cannot hold 7 modules. This also rejects a box whose top-left corner is
    // light, where the run is 0 and would be divided by below.
    if (corrida < 7)
        return {};
    // The run gives the side in modules; the whole width then gives the module size more closely
    // than one run does when a module is not a whole number of pixels.
    const int n = qRound((direita - esquerda + 1) * 7.0 / corrida);
    // The height must give the same side as the width. A box 84 pixels square with a run of 28
    // gives 84 * 7 / 28 = 21 both ways and passes; one cut to 60 pixels high gives 15 and is
    // refused.
    if (n < 21 || n > 177 || (n - 21) % 4 != 0 || qRound((base - topo + 1) * 7.0 / corrida) != n)
        return {};
    // Kept fractional so that rounding does not add up across the code: 73 pixels over 21 modules
    // is about 3.48 each, and the last centre falls at offset 71, still inside the box.
    const double modulo = (direita - esquerda + 1) / double(n);
    TQrCodeModulos modulos;
    modulos.reserve(n);
    for (int r = 0; r < n; ++r) {
        QBitArray linha(n);
        const int y = qMin(base, topo + int((r + 0.5) * modulo));
        for (int c = 0; c < n; ++c)
            linha.setBit(c, escuro(qMin(direita, esquerda + int((c + 0.5) * modulo)), y));
        modulos << linha;
    }
    return modulos;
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
    // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs three
    // quarters of a turn anticlockwise.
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

// Clearing FShow lets each call begin capture afresh. The mode is stored before show or hide,
// because hideEvent reads it to decide whether the timer stops.
void TFrmQRCode::ShowForm(TFormQrCodeType PFormQrCodeType)
{
    FFormQrCodeType = PFormQrCodeType;
    FShow = false;
    FTimerGetQrCode->setInterval(300);
    if (PFormQrCodeType == Ft_Desktop) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        show();
        // show() normally gets here first through showEvent, and FShow turns this call into a
        // no-op. A window already visible gets no show event, so this call then starts the
        // capture.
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
    // Set before the tick, so a handler that shows the window does not start a second capture from
    // inside the first.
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
    // No capture runs while the question is open; the timer resumes only if the operator declines.
    FTimerGetQrCode->stop();
    if (PodeFechar) {
        e->accept();
        return;
    }
    e->ignore();
    if (Dialogs::MessageDlg(MessageText(Text_QrCode_ConfirmCancel), TMsgDlgType::mtConfirmation,
                            mbYes | mbNo) != mrYes) {
        // A desktop window hidden during the question stays without capture, while the other modes
        // resume even when hidden.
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

// The choice goes by object name, so any other label, or null, selects the code view. Its pixmap
// must already be set on Timg_QrCode, since the window is sized from it.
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
    // A 200 pixel picture gets a 210 pixel label at offset 10 in a 230 pixel window; centred in
    // the label, it has 15 pixels free on every side.
    setFixedSize(picture.width() + 3 * QrMargin, picture.height() + 3 * QrMargin);
}

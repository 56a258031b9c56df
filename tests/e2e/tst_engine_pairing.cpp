// Pairing in each display mode against the simulated web client in real Chromium: the captured
// code decodes to the page's token, the same code is announced once, and the windows shown follow
// the mode.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "platform/TChromium.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientTest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(TFormQrCodeType)

namespace {

QVariant Eval(const QString &PCode)
{
    return EvalInConsolePage(PCode);
}

QString Decode(const QImage &PImage, const QString &PFolder)
{
    const QString file = PFolder + QStringLiteral("/qr.png");
    if (!PImage.save(file, "PNG"))
        return QString();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    zbar.waitForFinished(20000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class TstEnginePairing : public QObject
{
    Q_OBJECT

    QTemporaryDir FScratch;

private slots:
    void initTestCase()
    {
        QVERIFY(GlobalCEFApp && GlobalCEFApp->IniFIle());
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QFAIL("zbarimg (package zbar-tools) is needed to read the captured code");
        Dialogs::SetNonInteractive(true);
    }

    void mode_data()
    {
        QTest::addColumn<TFormQrCodeType>("mode");
        QTest::addColumn<bool>("qrWindow");
        QTest::addColumn<bool>("hostWindow");
        QTest::newRow("desktop: the QR window shows the code") << Ft_Desktop << true << false;
        QTest::newRow("none: only the handler gets the code") << Ft_None << false << false;
        QTest::newRow("http: the page itself shows the code") << Ft_Http << false << true;
    }

    void mode()
    {
        QFETCH(TFormQrCodeType, mode);
        QFETCH(bool, qrWindow);
        QFETCH(bool, hostWindow);
        ZUduvuz engine;
        QList<TStatusType> statuses;
        engine.OnGetStatus = [&](QObject *) { statuses << engine.Status(); };
        QList<QImage> codes;
        QList<QObject *> senders;
        engine.OnGetQrCode = [&](QObject *s, const TResultQRCodeClass *q) {
            if (q && !q->AQrCode().isEmpty()) {
                codes << QrCodeImage(*q); // the payload lives only during the event
                senders << s;
            }
        };
        engine.SetQrCodeStyle(mode);
        engine.FormQrCodeStart(true);
        QVERIFY(FrmConsole);
        if (mode == Ft_Http) {
            // This mode captures once when the phase starts; on a page still loading that finds no
            // code, so the application asks again once the page shows it.
            QTRY_COMPARE_WITH_TIMEOUT(
                Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString(),
                QStringLiteral("qr"), 30000);
            engine.FormQrCodeStart(true);
        }
        QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 1, 30000);
        QCOMPARE(senders.first(), static_cast<QObject *>(FrmConsole));
        const QJsonObject qr =
            QJsonDocument::fromJson(Eval(QStringLiteral("JSON.stringify(SimHooks.qr())")).toString().toUtf8())
                .object();
        QCOMPARE(Decode(codes.first(), FScratch.path()), qr.value("token").toString());

        // The page keeps its code: later captures announce nothing new.
        QTest::qWait(mode == Ft_Http ? 1000 : 4500);
        QCOMPARE(codes.size(), 1);
        QCOMPARE(engine.FormQrCodeShowing(), mode == Ft_Desktop ? qrWindow : hostWindow);
        QCOMPARE(FrmConsole->isVisible(), hostWindow);
        QCOMPARE(statuses.contains(Server_ConnectingReaderCode), mode != Ft_Http);

        // Pairing ends the QR phase and the session reaches Inject_Initialized.
        Eval(QStringLiteral("SimHooks.pair()"));
        QTRY_VERIFY_WITH_TIMEOUT(engine.Authenticated(), 30000);
        QCOMPARE(codes.size(), 1);
        QVERIFY(!engine.FormQrCodeShowing() || mode == Ft_Http);

        // Next mode starts unpaired again.
        Eval(QStringLiteral("localStorage.clear(); true"));
        engine.Disconnect();
        QCOMPARE(engine.Status(), Inject_Destroy);
        QVERIFY(!FrmConsole);
        ClearLastQrcodeCtr();
    }

    // Closing the QR window asks first; No keeps the pairing going, Yes hides the window and stops
    // the page. The window is only hidden while its page host lives.
    void cancelQuestion()
    {
        ZUduvuz engine;
        int codes = 0;
        engine.OnGetQrCode = [&](QObject *, const TResultQRCodeClass *q) {
            codes += q && !q->AQrCode().isEmpty();
        };
        engine.SetQrCodeStyle(Ft_Desktop);
        engine.FormQrCodeStart(true);
        QVERIFY(FrmConsole);
        QPointer<TFrmQRCode> qr = FrmConsole->findChild<TFrmQRCode *>();
        QVERIFY(qr);
        QTRY_COMPARE_WITH_TIMEOUT(codes, 1, 30000);
        QVERIFY(qr->isVisible());

        Dialogs::ClearShown();
        Dialogs::QueueAnswer(mrNo);
        qr->close();
        QCOMPARE(Dialogs::Shown().size(), 1);
        QCOMPARE(Dialogs::Shown().first().Text, QStringLiteral("Cancelar entrada ao Servidor de serviço?"));
        QVERIFY(qr->isVisible());
        QVERIFY(qr->FTimerGetQrCode->isActive());

        Dialogs::QueueAnswer(mrYes);
        qr->close();
        QVERIFY(qr);
        QVERIFY(!qr->isVisible());
        QVERIFY(!qr->FTimerGetQrCode->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(engine.Status(), Server_Disconnected, 10000);

        engine.Disconnect();
        QVERIFY(!FrmConsole);
        QVERIFY(!qr); // it went with its page host
        ClearLastQrcodeCtr();
    }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return RunSimulatedClientTest<TstEnginePairing>(argc, argv, 600000, false);
}

#include "tst_engine_pairing.moc"

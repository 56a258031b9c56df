// The main window's log and progress bar under a run that changes them for every contact: the
// content changes at once, the picture at most once per interval, and the last change is always
// painted.

#include "app/uPinturaEspacada.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Counts the paint events a widget receives.
class TContaPinturas : public QObject
{
public:
    explicit TContaPinturas(QWidget *widget) { widget->installEventFilter(this); }
    int Pinturas = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++Pinturas;
        return false;
    }
};

} // namespace

class TstPinturaEspacada : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> FJanela;
    QProgressBar *FBarra = nullptr;
    QPlainTextEdit *FLog = nullptr;

private slots:
    void init()
    {
        FJanela = std::make_unique<QWidget>();
        FBarra = new QProgressBar(FJanela.get());
        FBarra->setFormat(QStringLiteral("%v (%p%)")); // a new picture for every value, as in the window
        FBarra->setRange(0, 1000);
        FLog = new QPlainTextEdit(FJanela.get());
        auto *layout = new QVBoxLayout(FJanela.get());
        layout->addWidget(FLog);
        layout->addWidget(FBarra);
        FJanela->resize(400, 300);
        FJanela->show();
        QVERIFY(QTest::qWaitForWindowExposed(FJanela.get()));
        QTest::qWait(50); // the first pictures of the window
    }
    void cleanup() { FJanela.reset(); }

    // Without the spacing, each value paints the bar at once: the cost the spacing removes.
    void progressBarPaintsEveryValueByItself()
    {
        TContaPinturas conta(FBarra);
        for (int i = 1; i <= 50; ++i)
            FBarra->setValue(i);
        QCOMPARE(conta.Pinturas, 50);
    }

    void burstOfValues()
    {
        TPinturaEspacada pintura(FBarra, 100);
        TContaPinturas conta(FBarra);
        for (int i = 1; i <= 500; ++i) {
            pintura.VaiMudar();
            FBarra->setValue(i);
            QCOMPARE(FBarra->value(), i); // the value itself never waits
        }
        QCOMPARE(conta.Pinturas, 1); // the first one; the others wait for the interval
        QTRY_VERIFY(FBarra->updatesEnabled());
        QTRY_VERIFY(conta.Pinturas >= 2); // the latest value is painted
        // After a quiet interval the next change paints at once again.
        QTest::qWait(pintura.IntervaloMs() + 20);
        const int antes = conta.Pinturas;
        pintura.VaiMudar();
        FBarra->setValue(900);
        QCOMPARE(conta.Pinturas, antes + 1);
    }

    void burstOfLogLines()
    {
        TPinturaEspacada pintura(FLog, 100);
        TContaPinturas conta(FLog->viewport());
        for (int i = 0; i < 300; ++i) {
            pintura.VaiMudar();
            FLog->appendPlainText(QStringLiteral("linha %1").arg(i));
            QCoreApplication::processEvents(); // as the run does between contacts
        }
        // Every line is in the log at once, whatever was painted.
        QCOMPARE(FLog->document()->blockCount(), 300);
        QVERIFY(FLog->toPlainText().endsWith(QStringLiteral("linha 299")));
        QVERIFY2(conta.Pinturas < 300, qPrintable(QString::number(conta.Pinturas)));
        const int antes = conta.Pinturas;
        QTRY_VERIFY(FLog->updatesEnabled());
        QTRY_VERIFY(conta.Pinturas > antes); // the last lines are painted
        // and the log still shows its end, as the operator expects.
        QCOMPARE(FLog->verticalScrollBar()->value(), FLog->verticalScrollBar()->maximum());
        QVERIFY(FLog->verticalScrollBar()->maximum() > 0);
    }

    void widgetGoneWhileWaiting()
    {
        auto *barra = new QProgressBar(FJanela.get());
        auto *pintura = new TPinturaEspacada(barra, 100);
        pintura->VaiMudar();
        pintura->VaiMudar(); // waits now
        QPointer<TPinturaEspacada> vivo(pintura);
        delete barra; // takes the spacing with it
        QVERIFY(vivo.isNull());
        QTest::qWait(150); // its timer went with it
    }
};

QTEST_MAIN(TstPinturaEspacada)
#include "tst_pinturaespacada.moc"

// Windows on a netbook screen: an offscreen screen of 1024 x 600 (the platform's own configuration
// file), on which the web client's window, designed for 1000 x 605, must keep its bottom.

#include "platform/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// The size calculation is checked with plain numbers for several screens; the window itself only
// on the screen that main() configures.
class TstScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // When this fails, QtTest runs none of the test functions, whose window cases count on
        // this screen.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 600));
    }

    void fitted_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("expected");
        // The margins are left, top, right, bottom. Only the height is over: 605 becomes 600.
        QTest::newRow("netbook, no frame")
            << QSize(1000, 605) << QRect(0, 0, 1024, 600) << QMargins() << QSize(1000, 600);
        // The frame takes its part of the available area: 573 - 28 - 2 = 543. The width has 1024 -
        // 4 = 1020 and stays at 1000.
        QTest::newRow("netbook with a panel and a title bar")
            << QSize(1000, 605) << QRect(0, 27, 1024, 573) << QMargins(2, 28, 2, 2) << QSize(1000, 543);
        // Both sides shrink: 800 - 8 = 792 and 480 - 34 = 446.
        QTest::newRow("narrow and low")
            << QSize(1000, 605) << QRect(0, 0, 800, 480) << QMargins(4, 30, 4, 4) << QSize(792, 446);
        QTest::newRow("a large screen leaves it as designed")
            << QSize(1000, 605) << QRect(0, 0, 1920, 1050) << QMargins(4, 30, 4, 4) << QSize(1000, 605);
        // The screen starts at x = 1920, which must not count as room or as a loss: 1358 x 704 is
        // free inside the frame.
        QTest::newRow("second screen to the right")
            << QSize(873, 516) << QRect(1920, 0, 1366, 738) << QMargins(4, 30, 4, 4) << QSize(873, 516);
    }
    void fitted()
    {
        QFETCH(QSize, wanted);
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, expected);
        QCOMPARE(ScreenFit::Fitted(wanted, available, frame), expected);
    }

    // The real window, fixed (the web client's start layout) or not, shown and placed low: all of
    // it stays on the screen.
    void windowStaysWhole_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("shownFirst");
        QTest::newRow("fixed, before it shows") << true << false;
        QTest::newRow("sizeable, while it shows") << false << true;
        QTest::newRow("fixed, while it shows") << true << true;
    }
    void windowStaysWhole()
    {
        QFETCH(bool, fixed);
        QFETCH(bool, shownFirst);
        QWidget window(nullptr, Qt::Window);
        // From (200, 300) a window of 1000 x 605 would reach (1200, 905), beyond the screen on
        // both sides, so a smaller height alone is not enough: the window must move too.
        if (shownFirst) {
            window.move(200, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        ScreenFit::FitWindow(&window, QSize(1000, 605), fixed);
        // The first show in the row that fits before showing; no change for a window already
        // visible.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // frameGeometry() includes the window's frame, so a title bar off the screen fails as
        // well.
        const QRect available = window.screen()->availableGeometry();
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
        // A window shrunk to almost nothing would also lie inside the screen; the designed width
        // and a minimum height rule that out.
        QCOMPARE(window.width(), 1000);
        QVERIFY(window.height() >= 500);
        // Equal minimum and maximum sizes are what keeps the user from resizing it.
        if (fixed)
            QCOMPARE(window.minimumSize(), window.maximumSize());
    }
};

int main(int argc, char **argv)
{
    // One screen of 1024 x 600, whatever QT_QPA_PLATFORM the test runner set.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "netbook", "x": 0, "y": 0, "width": 1024, "height": 600,
                       "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})") < 0)
        return 1;
    // Closing writes out what QFile still buffers, so the platform finds the whole configuration.
    file.close();
    // Must come before QApplication, which chooses and loads its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TstScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"

// The engine's shut-down wait window: it shows the engine's texts and stays open until the engine
// allows it to close, whether the user closes it or presses Escape.

#include "host/uZUduvuz.FrmShutDownWait.h"

#include <QLabel>
#include <QtTest>

class TstShutDownWait : public QObject
{
    Q_OBJECT

private slots:
    void showsTheTexts()
    {
        TShutDownWaitForm form;
        form.Show(QStringLiteral("Encerrando"), QStringLiteral("Aguarde... Finalizando aplicação"));
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("Encerrando"));
        const QList<QLabel *> labels = form.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Aguarde... Finalizando aplicação"));
    }

    void closesOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close") << false;
        QTest::newRow("escape") << true;
    }
    void closesOnlyWhenAllowed()
    {
        QFETCH(bool, escape);
        TShutDownWaitForm form;
        bool allowed = false;
        int asked = 0;
        form.SetCloseGuard([&](bool &can) {
            ++asked;
            can = allowed;
        });
        form.Show(QStringLiteral("t"), QStringLiteral("x"));
        const auto tryClose = [&] {
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.close();
        };
        tryClose();
        QVERIFY(form.isVisible());
        QCOMPARE(asked, 1);
        allowed = true;
        tryClose();
        QVERIFY(!form.isVisible());

        // Without a guard (the engine finished) the window closes through the engine's own call.
        form.Show(QStringLiteral("t"), QStringLiteral("x"));
        form.SetCloseGuard(nullptr);
        form.Close();
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TstShutDownWait)
#include "tst_shutdownwait.moc"

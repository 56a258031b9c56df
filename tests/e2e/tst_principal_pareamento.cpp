// The operator's ways through pairing from the main window, against the simulated web client in
// real Chromium: the browser window closed while it shows the code and the service started again,
// a second quick press of "Iniciar serviço", the login lost on the phone and the service started
// again, and the program closed while the code is on screen. Each ends with one page host, the
// status label true, and after the close no page process left.

#include "app/uBotDAO.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/PageProcesses.h"
#include "tests/support/SimulatedClientTest.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

namespace {

QString Phase()
{
    return EvalInConsolePage(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''"), 10000).toString();
}

} // namespace

class TstPrincipalPareamento : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TBotDAO> FDao;
    std::unique_ptr<TfrmPrincipal> FWindow;

    TServicoPrincipal &Servico() { return *FWindow->Servico(); }

    void PairAndCheck()
    {
        QTRY_COMPARE_WITH_TIMEOUT(Phase(), QStringLiteral("qr"), 30000);
        QVERIFY(EvalInConsolePage(QStringLiteral("SimHooks.pair()")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(Servico().Inject1->Authenticated(), 30000);
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("ONLINE"));
        QTRY_COMPARE_WITH_TIMEOUT(PageProcesses(), 1, 20000);
    }

private slots:
    void initTestCase()
    {
        Dialogs::SetNonInteractive(true);
        FDao = std::make_unique<TBotDAO>(nullptr, FDir.filePath(QStringLiteral("ERP.INI")));
        FDao->codigo_cliente = 1; // logged in: the settings window stays closed
        FWindow = std::make_unique<TfrmPrincipal>(*FDao);
        Servico().Inject1->ShutDownPauseMs = 100;
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void browserWindowClosedThenStartedAgain()
    {
        FWindow->SpeedButton1->click();
        QTRY_COMPARE_WITH_TIMEOUT(Phase(), QStringLiteral("qr"), 30000);
        // The operator closes the window with the code instead of scanning it.
        Dialogs::QueueAnswer(mrYes);
        QVERIFY(FrmConsole);
        FrmConsole->close();
        QTRY_VERIFY_WITH_TIMEOUT(!FrmConsole || !FrmConsole->isVisible(), 20000);
        FWindow->SpeedButton1->click();
        FWindow->SpeedButton1->click(); // a second quick press changes nothing
        PairAndCheck();
    }

    void loginLostOnThePhoneThenStartedAgain()
    {
        QVERIFY(EvalInConsolePage(QStringLiteral("SimHooks.logoutFromPhone(); true")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!Servico().Inject1->Authenticated(), 20000);
        // The label keeps what it last said.
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("ONLINE"));
        QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 20000);
        FWindow->SpeedButton1->click();
        PairAndCheck();
    }

    void closedWhileTheCodeIsShown()
    {
        QVERIFY(EvalInConsolePage(QStringLiteral("SimHooks.logoutFromPhone(); true")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 20000);
        FWindow->SpeedButton1->click();
        QTRY_COMPARE_WITH_TIMEOUT(Phase(), QStringLiteral("qr"), 30000);
        Dialogs::QueueAnswer(mrYes);
        FWindow->close();
        QVERIFY(!FWindow->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PageProcesses(), 0, 20000);
    }

    void cleanupTestCase()
    {
        FWindow.reset();
        FDao.reset();
    }
};

int main(int argc, char **argv)
{
    return RunSimulatedClientTest<TstPrincipalPareamento>(argc, argv, 2000, false);
}

#include "tst_principal_pareamento.moc"

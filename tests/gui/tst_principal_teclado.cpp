// The main window by keyboard and its close: Tab reaches the four actions in order, their
// mnemonics and shortcuts press them, Alt+M and F10 open the menu, the menu's items have their
// shortcuts; the log is kept in its daily file; a close says what it waits for instead of "ONLINE",
// and the close the system asks for runs without the question. No database and no browser: the
// window's handlers are unhooked and only the key paths are checked.

#include "app/uBotDAO.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "platform/DailyLogFile.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "tests/support/SimulatedClientRun.h"

#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

class TstPrincipalTeclado : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TBotDAO> FDao;
    std::unique_ptr<TfrmPrincipal> FWindow;

    QWidget *Focused() const { return QApplication::focusWidget(); }

private slots:
    void initTestCase()
    {
        Dialogs::SetNonInteractive(true);
        FDao = std::make_unique<TBotDAO>(nullptr, FDir.filePath(QStringLiteral("ERP.INI")));
        FWindow = std::make_unique<TfrmPrincipal>(*FDao);
        FWindow->SetArquivoLog(std::make_unique<TDailyLogFile>(FDir.filePath(QStringLiteral("Log")),
                                                               QStringLiteral("operador"), 30));
        // Only the key paths are under test: the actions' own work needs a session and a database.
        for (QPushButton *b :
             {FWindow->SpeedButton1, FWindow->SpeedButton2, FWindow->SpeedButton3, FWindow->SpeedButton5})
            QObject::disconnect(b, &QPushButton::clicked, FWindow.get(), nullptr);
        for (QAction *a : {FWindow->Impressora1, FWindow->Relatorio1, FWindow->Sai1})
            QObject::disconnect(a, &QAction::triggered, FWindow.get(), nullptr);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
    }

    void cleanupTestCase()
    {
        FWindow.reset();
        FDao.reset();
    }

    void buttonsKeepTheirTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << "SpeedButton1" << QStringLiteral("Iniciar serviço");
        QTest::newRow("validation") << "SpeedButton5" << QStringLiteral("Segundos validação:");
        QTest::newRow("dispatch") << "SpeedButton2" << QStringLiteral("Iniciar disparo da campanha:");
        QTest::newRow("pause") << "SpeedButton3" << QStringLiteral("Parar serviço");
    }
    void buttonsKeepTheirTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        auto *b = FWindow->findChild<QPushButton *>(name);
        QVERIFY(b);
        // One mnemonic marker, the rest the text as it always was.
        QCOMPARE(b->text().count(QLatin1Char('&')), 1);
        QCOMPARE(QString(b->text()).remove(QLatin1Char('&')), shown);
        QVERIFY(!b->isFlat());
        QVERIFY(b->focusPolicy() & Qt::TabFocus);
    }

    void tabReachesTheActionsInOrder()
    {
        FWindow->SpeedButton1->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(Focused(), FWindow->SpeedButton1);
        QList<QWidget *> reached{Focused()};
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(Focused(), Qt::Key_Tab);
            reached << Focused();
        }
        QCOMPARE(reached,
                 (QList<QWidget *>{FWindow->SpeedButton1, FWindow->SpeedButton3, FWindow->SpeedButton5,
                                   FWindow->tempo, FWindow->SpeedButton2, FWindow->Memo1}));
        // The log lets Tab go on, and Shift+Tab goes back.
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QVERIFY(Focused() != FWindow->Memo1);
        FWindow->SpeedButton2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), FWindow->tempo);
    }

    void keysPressTheirAction_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("target");
        const int alt = Qt::AltModifier, none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("Alt+I start") << int(Qt::Key_I) << alt << "SpeedButton1";
        QTest::newRow("Alt+V validation") << int(Qt::Key_V) << alt << "SpeedButton5";
        QTest::newRow("Alt+D dispatch") << int(Qt::Key_D) << alt << "SpeedButton2";
        QTest::newRow("Alt+P pause") << int(Qt::Key_P) << alt << "SpeedButton3";
        QTest::newRow("F5 start") << int(Qt::Key_F5) << none << "SpeedButton1";
        QTest::newRow("F6 dispatch") << int(Qt::Key_F6) << none << "SpeedButton2";
        QTest::newRow("F7 validation") << int(Qt::Key_F7) << none << "SpeedButton5";
        QTest::newRow("F8 pause") << int(Qt::Key_F8) << none << "SpeedButton3";
        QTest::newRow("F9 settings") << int(Qt::Key_F9) << none << "Impressora1";
        QTest::newRow("Ctrl+E report") << int(Qt::Key_E) << ctrl << "Relatorio1";
        QTest::newRow("Ctrl+Q quit") << int(Qt::Key_Q) << ctrl << "Sai1";
    }
    void keysPressTheirAction()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, target);
        // From the log, where the focus rests while a run writes to it.
        FWindow->Memo1->setFocus();
        QList<QSignalSpy *> spies;
        QSignalSpy *expected = nullptr;
        for (QPushButton *b : FWindow->findChildren<QPushButton *>()) {
            spies << new QSignalSpy(b, &QPushButton::clicked);
            if (b->objectName() == target)
                expected = spies.last();
        }
        for (QAction *a : {FWindow->Impressora1, FWindow->Relatorio1, FWindow->Sai1}) {
            spies << new QSignalSpy(a, &QAction::triggered);
            if (a->objectName() == target)
                expected = spies.last();
        }
        const auto freeSpies = qScopeGuard([&] { qDeleteAll(spies); });
        QVERIFY(expected);
        QTest::keyClick(FWindow->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(expected->count(), 1);
        for (QSignalSpy *s : spies)
            QCOMPARE(s->count(), s == expected ? 1 : 0);
    }

    void menuOpensByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Alt+M") << int(Qt::Key_M) << int(Qt::AltModifier);
        QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
    }
    void menuOpensByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto *menu = FWindow->findChild<QMenu *>(QStringLiteral("Menu1"));
        QVERIFY(menu);
        FWindow->Memo1->setFocus();
        QTest::keyClick(FWindow->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(menu->isVisible());
        // Its items are reached with the arrows and chosen with Enter.
        QSignalSpy sair(FWindow->Sai1, &QAction::triggered);
        QTest::keyClick(menu, Qt::Key_Up); // from the first item round to the last, "Sair"
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(sair.count(), 1);
        QTRY_VERIFY(!menu->isVisible());
    }

    void logKeptInItsFile()
    {
        const QString file = FWindow->ArquivoLog()->FileFor(QDate::currentDate());
        FWindow->LogAdd(QStringLiteral("Não enviado a Pessoa 1. O contato continua pendente."));
        FWindow->LogAdd(QStringLiteral("Pausando campanha...."));
        FWindow->LogClear(); // as the runs do at 500 lines
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(
            QString::fromUtf8(f.readAll()),
            QStringLiteral("Não enviado a Pessoa 1. O contato continua pendente.\nPausando campanha....\n"));
    }

    void closeAnsweredNoKeepsTheStatus()
    {
        FWindow->SetStatus(QStringLiteral("ONLINE"));
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(mrNo);
        FWindow->close();
        QCOMPARE(Dialogs::Shown().size(), 1);
        QVERIFY(FWindow->isVisible());
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("ONLINE"));
    }

    // Last: the close ends the application.
    void systemCloseAsksNothingAndSaysWhatItWaitsFor()
    {
        Dialogs::ClearShown();
        FWindow->FechaSemPerguntar();
        QVERIFY(Dialogs::Shown().isEmpty());
        QVERIFY(!FWindow->isVisible());
        QVERIFY(FWindow->Servico()->Fechando());
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("Finalizando: fechando o navegador..."));
    }
};

int main(int argc, char **argv)
{
    // The instance record and channel of a runtime folder of the test's own.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The engines need the browser runtime's settings; no browser is started here.
    QTemporaryDir appDir;
    if (!StartSimulatedClientRun(appDir, 2000))
        return 1;
    TApplication app(argc, argv);
    TstPrincipalTeclado test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_principal_teclado.moc"

// The demo end to end, as a newcomer meets it: the run command's own set-up (scripts/demo) makes
// the private database, the settings files and the simulated web client; then the real main window
// (offscreen) logs in as the demo customer, chooses campaign 101, pairs, validates and sends it to
// the end. Afterwards every contact is checked, every assignment sent and the campaign finished.

#include "app/Configuracao.h"
#include "app/uBotDAO.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/NotificationListener.h"

#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *Root = nullptr;

QString Bin()
{
    return Root->filePath(QStringLiteral("bin"));
}

// Runs scripts/demo with the test's own folders; the exit status.
int Demo(const char *args)
{
    const QByteArray command = QByteArrayLiteral("\"" TALVECAST_SOURCE_DIR "/scripts/demo\" ") + args +
                               " >\"" + Root->filePath(QStringLiteral("demo.log")).toLocal8Bit() + "\" 2>&1";
    return std::system(command.constData());
}

QString Phase()
{
    return EvalInConsolePage(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''"), 10000).toString();
}

} // namespace

class TstDemoCampanha : public QObject
{
    Q_OBJECT
    std::unique_ptr<TNotificationListener> FListener;
    std::unique_ptr<TBotDAO> FDao;
    std::unique_ptr<TfrmPrincipal> FWindow;

    TServicoPrincipal &Servico() { return *FWindow->Servico(); }
    QString Value(const QString &sql) { return FDao->RetornaValor(sql, QStringLiteral("")); }

private slots:
    void initTestCase()
    {
        Dialogs::SetNonInteractive(true);
        FListener = std::make_unique<TNotificationListener>();
        QVERIFY2(FListener->Registered(), qPrintable(FListener->Error()));
        FDao = std::make_unique<TBotDAO>(nullptr, Bin() + QStringLiteral("/ERP.INI"));
        FWindow = std::make_unique<TfrmPrincipal>(*FDao);
        Servico().Inject1->Config()->SetAutoDelay(200);
        Servico().Inject1->ShutDownPauseMs = 100;
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void loginChooseAndPair()
    {
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        bool chosen = false;
        connect(timer, &QTimer::timeout, this, [&, timer] {
            if (!Form_configuracao || !Form_configuracao->isVisible())
                return;
            timer->stop();
            TForm_configuracao &form = *Form_configuracao;
            // The demo remembers the login name; the password is typed as the README says.
            QCOMPARE(form.Edit1->text(), QStringLiteral("demo"));
            form.Edit2->setText(QStringLiteral("demo123"));
            form.Button3Click();
            QTRY_VERIFY(form.DBGrid2->model()->rowCount() > 0);
            QAbstractItemModel *m = form.DBGrid2->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, 0).data().toInt() == 101) {
                    form.DBGrid2->setCurrentIndex(m->index(r, 0));
                    form.Iniciardisparos1Click();
                    chosen = true;
                    return;
                }
        });
        timer->start();
        FWindow->SpeedButton1->click();
        QVERIFY(chosen);
        QCOMPARE(FWindow->numero_campanha->text(), QStringLiteral("101"));
        QTRY_COMPARE_WITH_TIMEOUT(Phase(), QStringLiteral("qr"), 30000);
        QVERIFY(EvalInConsolePage(QStringLiteral("SimHooks.pair()")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(Servico().Inject1->Authenticated(), 30000);
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("ONLINE"));
    }

    void validateAndSend()
    {
        // The demo customer waits 10 ± 4 s between messages; the test does not. The demo's other
        // limits stay: the three sends of campaign 101 fit in the number's first day.
        FDao->RetornaValor(
            QStringLiteral("update cliente set disparos_tempo = 0, disparos_quebra = 0 where usuario "
                           "= 'demo'"),
            QStringLiteral("E"));
        QCOMPARE(FDao->RetornaValor(
                     QStringLiteral("select ligado from talvecast_governador where cliente = 1"), QString()),
                 QStringLiteral("S"));
        FDao->RetornaValor(QStringLiteral("update talvecast_governador set variacao_segundos = 0"),
                           QStringLiteral("E"));
        FWindow->tempo->setValue(0);
        Dialogs::ClearShown();
        FWindow->SpeedButton5->click();
        QVERIFY(FWindow->Memo1->toPlainText().contains(QStringLiteral("VALIDAÇÃO FINALIZADA")));
        QCOMPARE(Value(QStringLiteral(
                     "select count(*) from whatsap_contatos c join whatsap_disparo_contatos dc on "
                     "dc.contato = c.codigo join whatsap_disparo d on d.codigo = dc.disparo where "
                     "d.campanha = 101 and c.ativo = 'S' and c.validado = 'N'")),
                 QStringLiteral("0"));

        FWindow->SpeedButton2->click();
        QCOMPARE(Dialogs::Shown().size(), 0);
        QCOMPARE(Value(QStringLiteral("select max(status) from whatsap_disparo where campanha = 101")),
                 QStringLiteral("E"));
        QCOMPARE(Value(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos dc join whatsap_disparo d on "
                     "d.codigo = dc.disparo join whatsap_contatos c on c.codigo = dc.contato where "
                     "d.campanha = 101 and c.whatsapp = 'S' and c.ativo = 'S' and dc.enviado = 'N'")),
                 QStringLiteral("0"));
        // The messages arrived in the simulated client, the image with its caption among them.
        const QString sent =
            EvalInConsolePage(
                QStringLiteral("JSON.stringify(SimHooks.sent().filter(s => s.op == 'sendMessage'))"))
                .toString();
        QVERIFY2(sent.contains(QStringLiteral("\"type\":\"image\"")), qPrintable(sent));
        QVERIFY2(sent.contains(QStringLiteral("Olá Ana!")), qPrintable(sent));
        QTRY_COMPARE(FListener->Received.size(), 3);
        QCOMPARE(FListener->Received.at(0).Body, QStringLiteral("Disparos efetuados com sucesso!"));
        // The window showed the governor's line for the number in use.
        QVERIFY2(FWindow->lblGovernador->text().contains(QStringLiteral("de 3 envios hoje")),
                 qPrintable(FWindow->lblGovernador->text()));
    }

    void cleanupTestCase()
    {
        if (FWindow && FWindow->isVisible()) {
            Dialogs::QueueAnswer(mrYes);
            FWindow->close();
        }
        FWindow.reset();
        FDao.reset();
        QCOMPARE(Demo("--stop-demo"), 0);
    }
};

int main(int argc, char **argv)
{
    TPrivateSessionBus bus;
    if (!bus.Start()) {
        std::fprintf(stderr, "private session bus: %s\n", qPrintable(bus.Error()));
        return 1;
    }
    QTemporaryDir root;
    Root = &root;
    // The run command's set-up, in folders of the test's own: the program folder (settings and
    // page script land there, as next to a program built from source) and the user's folders.
    QDir().mkpath(Bin());
    if (!QFile::copy(QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool"),
                     Bin() + QStringLiteral("/zuduvuz-tool")))
        return 1;
    qputenv("TALVECAST_BIN_DIR", Bin().toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("xdg-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("xdg-config")).toLocal8Bit());
    qunsetenv("TALVECAST_BUILD_DIR");
    if (Demo("--demo-setup-only") != 0) {
        QFile log(root.filePath(QStringLiteral("demo.log")));
        log.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "scripts/demo --demo-setup-only failed:\n%s\n", log.readAll().constData());
        return 1;
    }
    GlobalCEFApp->SetAppFolder(Bin());
    if (!GlobalCEFApp->StartMainProcess())
        return 1;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    TstDemoCampanha tc;
    const int result = QTest::qExec(&tc, argc, argv);
    return result;
}

#include "tst_demo_campanha.moc"

// The operator's console end to end: the main window offscreen, a real MariaDB with the demo data,
// the simulated web client in real Chromium and desktop notifications on a session bus of the
// test's own. The cases run in order on one program, as an operator would: first start, pairing,
// refusals, a dispatch, a pause and its resume, a validation, and the close.

#include "app/Configuracao.h"
#include "app/uBotDAO.h"
#include "app/uPendencias.h"
#include "app/uServicoPrincipal.h"
#include "app/u_principal.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "platform/TIniFile.h"
#include "tests/db/DbFixture.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/NotificationListener.h"
#include "tests/support/PageProcesses.h"
#include "tests/support/SimulatedClientRun.h"

#include <algorithm>

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

QVariant Eval(const QString &code)
{
    return EvalInConsolePage(code, 10000);
}

QString Phase()
{
    return Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString();
}

// What the simulated phone did for the page script since the last clearLogs, of one kind.
QJsonArray Sent(const QString &op)
{
    QJsonArray out;
    const QString text = Eval(QStringLiteral("JSON.stringify(SimHooks.sent())")).toString();
    for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).array())
        if (v.toObject().value(QStringLiteral("op")).toString() == op)
            out << v.toObject().value(QStringLiteral("args"));
    return out;
}

QStringList Messages()
{
    QStringList out;
    for (const TShownDialog &d : Dialogs::Shown())
        out << d.Text;
    return out;
}

// With TALVECAST_SCREENSHOTS set to a folder, the windows are saved there as they are met (the
// user guide's pictures; scripts/screenshots takes them again).
void Shot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("TALVECAST_SCREENSHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    // The log and the progress bar pause their painting for a moment while a run writes to them, and
    // a widget grabbed during that pause comes out as stale pixels: wait until it paints again.
    const auto pausado = [widget] {
        const QList<QWidget *> filhos = widget->findChildren<QWidget *>();
        return !widget->updatesEnabled() ||
               std::any_of(filhos.cbegin(), filhos.cend(), [](QWidget *w) { return !w->updatesEnabled(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!pausado(), 2000);
    QCoreApplication::processEvents();
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TstPrincipal : public QObject
{
    Q_OBJECT

public:
    explicit TstPrincipal(const QTemporaryDir &appDir) : FAppDir(appDir) {}

private:
    const QTemporaryDir &FAppDir;
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    QTemporaryDir FImagens;
    std::unique_ptr<TNotificationListener> FListener;
    std::unique_ptr<TBotDAO> FDao;
    std::unique_ptr<TfrmPrincipal> FWindow;

    TServicoPrincipal &Servico() { return *FWindow->Servico(); }
    QString IniFile() const { return FAppDir.filePath(QStringLiteral("ERP.INI")); }
    QString Scalar(const QString &sql) { return FDb.Scalar(sql).toString(); }
    QStringList Column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture-%1").arg(FDb.Name())));
        if (!q.exec(sql))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // What the settings window does when a campaign is chosen there.
    void Choose(int campanha)
    {
        FDao->disparo_atual = campanha;
        FWindow->SetNumeroCampanha(campanha);
    }
    QStringList LogLines() const { return FWindow->Memo1->toPlainText().split(QLatin1Char('\n')); }

    // Runs `action` once the settings window is up (it is modal: the caller waits inside it).
    static void WhenSettingsShown(std::function<void(TForm_configuracao &)> action)
    {
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            if (!Form_configuracao || !Form_configuracao->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            action(*Form_configuracao);
        });
        timer->start();
    }
    static void ChooseCampaign(TForm_configuracao &form, int campanha)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(form.DBGrid2->model()->rowCount() > 0,
                                  qPrintable(Messages().join(QLatin1Char('|'))), 20000);
        QAbstractItemModel *m = form.DBGrid2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toInt() == campanha) {
                form.DBGrid2->setCurrentIndex(m->index(r, 0));
                form.Iniciardisparos1Click();
                return;
            }
        QFAIL("campaign not listed");
    }

    // A campaign of its own: two message rows (the first with an image), contacts with the given
    // phones, all pending and valid, no pauses.
    void NewCampaign(int campanha, const QStringList &phones, bool validated = true)
    {
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 0, disparos_quebra = 0, "
                                "disparos_tempo_quebra = 0, diretorio_imagem = '%1/' where codigo = 1")
                     .arg(FImagens.path()));
        const int base = campanha * 10;
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                           "empresa, texto_link, lista) values (%1, %2, '1', 'Título A', 'Corpo A %s<BR>', "
                           "'A', 1, 'link', 'L'), (%3, %2, '', 'Título B', '50% de desconto', 'A', 1, "
                           "'link', 'L')")
                .arg(base)
                .arg(campanha)
                .arg(base + 1));
        FDb.Exec(QStringLiteral("insert into whatsap_disparo_vendedores (disparo, vendedor) values (%1, 1)")
                     .arg(campanha));
        for (int i = 0; i < phones.size(); ++i) {
            const int contato = campanha * 100 + i;
            FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, "
                               "validado, ativo) values (%1, 'Pessoa %2', '%3', %4, 'S', '%5', 'S')")
                    .arg(contato)
                    .arg(i)
                    .arg(phones.at(i), validated ? QStringLiteral("'x'") : QStringLiteral("NULL"),
                         validated ? QStringLiteral("S") : QStringLiteral("N")));
            FDb.Exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                                    "(%1, %2, 'N')")
                         .arg(base + (i % 2))
                         .arg(contato));
        }
    }

private slots:
    void initTestCase()
    {
        Dialogs::SetNonInteractive(true);
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_principal"), true, true);
        WriteErpConnection(IniFile(), FServer, FDb.Name(), FServer.Port);
        TIniFile ini(IniFile());
        ini.WriteString(ErpSection, QStringLiteral("LOGIN"), QStringLiteral("demo"));
        WriteProtectedString(ini, ErpSection, QStringLiteral("PASSWORDLOGIN"), QStringLiteral("demo123"));
        ini.WriteString(ErpSection, QStringLiteral("LINKWHATSAPP"), QStringLiteral("https://wa.me/55"));
        ini.WriteString(ErpSection, QStringLiteral("TEMPOVALIDACAO"), QStringLiteral("5"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(FImagens.filePath(QStringLiteral("promo.png"))));

        FListener = std::make_unique<TNotificationListener>();
        QVERIFY2(FListener->Registered(), qPrintable(FListener->Error()));
        FDao = std::make_unique<TBotDAO>(nullptr, IniFile());
        FWindow = std::make_unique<TfrmPrincipal>(*FDao);
        Servico().Inject1->Config()->SetAutoDelay(200);
        Servico().Inject1->ShutDownPauseMs = 100;
        Servico().EsperaEnviosAoFecharMs = 5000;
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanupTestCase()
    {
        FWindow.reset();
        FDao.reset();
    }

    void shownWindow()
    {
        QCOMPARE(FWindow->windowTitle(),
                 QStringLiteral("Chatbot QUORVANT ++ MARKETING Versão ") + FDao->_versao);
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("OFFLINE"));
        QCOMPARE(FWindow->numero_campanha->text(), QStringLiteral("0"));
        // The texts as shown: "&" marks the mnemonic letter (Alt+letter).
        QCOMPARE(FWindow->SpeedButton1->text(), QStringLiteral("&Iniciar serviço"));
        QCOMPARE(FWindow->SpeedButton2->text(), QStringLiteral("Iniciar &disparo da campanha:"));
        QCOMPARE(FWindow->SpeedButton3->text(), QStringLiteral("&Parar serviço"));
        QCOMPARE(FWindow->SpeedButton5->text(), QStringLiteral("Segundos &validação:"));
        QCOMPARE(FWindow->tempo->value(), 60);
        QVERIFY(!FWindow->SpeedButton4->isVisible());
        QVERIFY(!FWindow->Desenvolvedor->isVisible()); // no marker file
        QCOMPARE(FWindow->Progress->maximum(), 100);
        Shot(FWindow.get(), QStringLiteral("main-window"));
    }

    void refusalsBeforePairing()
    {
        Dialogs::ClearShown();
        Servico().IniciaDisparo();
        Servico().IniciaValidacao();
        QCOMPARE(Messages(),
                 QStringList({QStringLiteral("É necessário autenticar o whatsap para poder continuar!"),
                              QStringLiteral("É necessário autenticar o whatsap para poder continuar!")}));
        // Pausing while idle only tells and logs; the next start clears the flag.
        Dialogs::ClearShown();
        FWindow->SpeedButton3->click();
        QCOMPARE(Messages(), QStringList{QStringLiteral("Pausando campanha....")});
        QVERIFY(LogLines().contains(QStringLiteral("Pausando campanha....")));
        QVERIFY(Servico()._pausar);
        Servico().IniciaDisparo();
        QVERIFY(!Servico()._pausar);
    }

    void firstStartOpensSettingsThenPairs()
    {
        QCOMPARE(FDao->codigo_cliente, 0);
        bool settingsShown = false;
        // The remembered login logs in at once; the operator then chooses campaign 101.
        WhenSettingsShown([&](TForm_configuracao &form) {
            settingsShown = true;
            if (!qEnvironmentVariableIsEmpty("TALVECAST_SCREENSHOTS")) {
                form.PageControl1->setCurrentWidget(form.TabSheet1);
                Shot(&form, QStringLiteral("settings-login"));
                form.PageControl1->setCurrentWidget(form.TabSheet2);
                Shot(&form, QStringLiteral("settings-configuration"));
                form.PageControl1->setCurrentWidget(form.TabSheet3);
                Shot(&form, QStringLiteral("settings-campaigns"));
            }
            ChooseCampaign(form, 101);
        });
        FWindow->SpeedButton1->click();
        QVERIFY(settingsShown);
        QCOMPARE(FDao->codigo_cliente, 1);
        QCOMPARE(FWindow->numero_campanha->text(), QStringLiteral("101"));
        QVERIFY(Servico().gestor);
        QVERIFY(FrmConsole);
        QTRY_COMPARE_WITH_TIMEOUT(Phase(), QStringLiteral("qr"), 30000);
        Shot(FrmConsole, QStringLiteral("qr-code"));
        QVERIFY(Eval(QStringLiteral("SimHooks.pair()")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(Servico().Inject1->Authenticated(), 30000);
        QCOMPARE(FWindow->lblStatus->text(), QStringLiteral("ONLINE"));
    }

    void secondStartKeepsSession()
    {
        TFrmConsole *host = FrmConsole;
        TBotManager *gestor = Servico().gestor;
        Dialogs::ClearShown();
        FWindow->SpeedButton1->click();
        QCOMPARE(FrmConsole, host);
        QCOMPARE(Servico().gestor, gestor);
        QVERIFY(Servico().Inject1->Authenticated());
        QVERIFY(Form_configuracao == nullptr);
    }

    void refusalWithoutCampaign()
    {
        const int chosen = FDao->disparo_atual;
        Choose(0);
        Dialogs::ClearShown();
        Servico().IniciaDisparo();
        Servico().IniciaValidacao();
        QCOMPARE(Messages(),
                 QStringList({QStringLiteral("É necessário definir a campanha para poder continuar!"),
                              QStringLiteral("É necessário definir a campanha para poder continuar!")}));
        FDao->disparo_atual = chosen;
    }

    void dispatchSendsCampaign()
    {
        NewCampaign(501, {QStringLiteral("(11) 98888-0001"), QStringLiteral("11 98888-0002"),
                          QStringLiteral("1188880003")});
        Choose(501);
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FListener->Received.clear();
        Dialogs::ClearShown();
        FWindow->SpeedButton2->click();
        QCOMPARE(Messages(), QStringList());

        // Every assignment sent, the campaign closed.
        QCOMPARE(Column(QStringLiteral(
                     "select enviado from whatsap_disparo_contatos where disparo in (5010, 5011)")),
                 QStringList({QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S")}));
        QCOMPARE(Column(QStringLiteral("select distinct status from whatsap_disparo where campanha = 501")),
                 QStringList{QStringLiteral("E")});
        QCOMPARE(
            Column(QStringLiteral("select id_whatsap from whatsap_contatos where codigo between 50100 and "
                                  "50102 order by codigo")),
            QStringList({QStringLiteral("551188880001@c.us"), QStringLiteral("551188880002@c.us"),
                         QStringLiteral("551188880003@c.us")}));

        // The texts as the page got them: rows in rotation, real line breaks, the clock, the
        // percent sign kept, the <BR> gone, the seller's link; the image with the first row.
        const QJsonArray messages = Sent(QStringLiteral("sendMessage"));
        QCOMPARE(messages.size(), 3);
        const QString clock = QString::fromUcs4(U"\U0001F552");
        const QString link = QStringLiteral("https://wa.me/5511988887777");
        const QString textA = QStringLiteral("*Olá Pessoa %1!*\n*Título A*\n\n*Corpo A ") + clock +
                              QStringLiteral("*\n\n") + link;
        const QString textB = QStringLiteral("*Olá Pessoa %1!*\n*Título B*\n\n*50% de desconto*\n\n") + link;
        int rowsA = 0, rowsB = 0;
        QStringList ids;
        for (const QJsonValue &m : messages) {
            const QJsonObject a = m.toObject();
            const QString id = a.value(QStringLiteral("chatId")).toString();
            ids << id;
            const QString person = id.mid(id.indexOf(QLatin1Char('@')) - 1, 1);
            if (a.value(QStringLiteral("type")).toString() == QLatin1String("image")) {
                QCOMPARE(a.value(QStringLiteral("caption")).toString(), textA.arg(person.toInt() - 1));
                ++rowsA;
            } else {
                QCOMPARE(a.value(QStringLiteral("body")).toString(), textB.arg(person.toInt() - 1));
                ++rowsB;
            }
        }
        // Strict rotation over three contacts: the first row twice, the second once.
        QCOMPARE(rowsA, 2);
        QCOMPARE(rowsB, 1);
        ids.sort();
        QCOMPARE(ids, QStringList({QStringLiteral("551188880001@c.us"), QStringLiteral("551188880002@c.us"),
                                   QStringLiteral("551188880003@c.us")}));

        // The three notifications, exactly.
        QTRY_COMPARE(FListener->Received.size(), 3);
        const QStringList subjects{QStringLiteral("DISPARO WHATSAP"),
                                   QStringLiteral("EXCLUINDO DISPAROS DO WHATSAP"),
                                   QStringLiteral("EXCLUSAO DISPARO WHATSAP")};
        const QStringList bodies{QStringLiteral("Disparos efetuados com sucesso!"),
                                 QStringLiteral("Apagando disparos ....."),
                                 QStringLiteral("Disparos excluídos com sucesso!")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(FListener->Received.at(i).AppName, QStringLiteral("QUORVANT WHATSAP ") + subjects.at(i));
            QCOMPARE(FListener->Received.at(i).Summary,
                     QStringLiteral("<< DISPARO WHATSAP ") + subjects.at(i) + QStringLiteral(" >>"));
            QCOMPARE(FListener->Received.at(i).Body, bodies.at(i));
        }
        // The sent conversations deleted.
        QTRY_COMPARE(Sent(QStringLiteral("deleteChat")).size(), 3);
        QCOMPARE(FWindow->Progress->value(), 3);
        // The journal: one confirmed attempt per contact, acknowledged by the service, with the
        // message row each one actually got (the rows in rotation over the contacts as the run takes
        // them, by message row: 50100, 50102, 50101).
        QCOMPARE(
            Column(QStringLiteral("select concat(contato, ':', estado, ':', mensagem, ':', ack >= 1) from "
                                  "talvecast_envios where campanha = 501 order by contato")),
            QStringList({QStringLiteral("50100:confirmado:5010:1"), QStringLiteral("50101:confirmado:5010:1"),
                         QStringLiteral("50102:confirmado:5011:1")}));
        // The window names the campaign's sender: this one, its three sends, stopped once the run ended.
        QVERIFY2(FWindow->lblRemetentes->isVisible() &&
                     FWindow->lblRemetentes->text().startsWith(QStringLiteral("Remetentes: ")) &&
                     FWindow->lblRemetentes->text().endsWith(QStringLiteral(" (3 enviado(s), parado, este)")),
                 qPrintable(FWindow->lblRemetentes->text()));
    }

    void reportOfTheCampaign()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("campanha.csv"));
        Dialogs::QueueFileName(file);
        FWindow->Relatorio1->trigger();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines =
            QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // header and the three contacts of campaign 501
        QVERIFY2(
            lines.at(0).endsWith(QStringLiteral(
                "\"Resultado do último envio\";\"Motivo\";\"Data e hora da tentativa\";\"Mensagem enviada\";"
                "\"Entrega\";\"Descadastro\"")),
            qPrintable(lines.at(0)));
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList fields = lines.at(i).split(QLatin1Char(';'));
            QVERIFY2(fields.size() == 18 && fields.at(1).startsWith(QStringLiteral("\"Pessoa ")) &&
                         fields.at(7) == QStringLiteral("\"Sim\"") &&      // sent
                         fields.at(12) == QStringLiteral("\"Enviado\"") && // the last attempt's outcome
                         (fields.at(15) == QStringLiteral("\"5010\"") ||
                          fields.at(15) == QStringLiteral("\"5011\"")),
                     qPrintable(lines.at(i)));
        }
        QVERIFY(FWindow->Memo1->toPlainText().contains(
            QStringLiteral("Relatório da campanha 501 gravado em ") + file));
    }

    void nothingToSend()
    {
        NewCampaign(509, {});
        Choose(509);
        FListener->Received.clear();
        FWindow->SpeedButton2->click();
        QTRY_COMPARE(FListener->Received.size(), 1);
        QCOMPARE(FListener->Received.at(0).Body, QStringLiteral("Nenhum disparo a ser efetuado!"));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 509")),
                 QStringLiteral("A"));
    }

    // A run cut after its last contact and before the close (the program killed there) leaves a
    // campaign with everything sent and still open: the next start closes it.
    void cutBeforeCloseIsClosedByTheNextStart()
    {
        Choose(501);
        FListener->Received.clear();
        FDb.Exec(QStringLiteral("update whatsap_disparo set status = 'A' where campanha = 501"));
        FWindow->SpeedButton2->click();
        QTRY_COMPARE(FListener->Received.size(), 3);
        QCOMPARE(FListener->Received.at(0).Body, QStringLiteral("Disparos efetuados com sucesso!"));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 501")),
                 QStringLiteral("E"));
        QVERIFY(
            FWindow->Memo1->toPlainText().contains(QStringLiteral("interrompida antes de ser encerrada")));
    }

    void pauseRefuseSecondRunAndResume()
    {
        NewCampaign(502, {QStringLiteral("11 98888-1001"), QStringLiteral("11 98888-1002"),
                          QStringLiteral("11 98888-1003"), QStringLiteral("11 98888-1004")});
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 1 where codigo = 1"));
        Choose(502);
        Dialogs::ClearShown();
        int sentWhenPaused = -1;
        // During the first contact's wait: a second start of either kind is refused, and a
        // campaign chosen meanwhile does not change the run's; then the operator pauses.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!FWindow->Memo1->toPlainText().contains(QStringLiteral("] ID: ")))
                return;
            poll.stop();
            Shot(FWindow.get(), QStringLiteral("dispatch-running"));
            Servico().IniciaValidacao();
            Servico().IniciaDisparo();
            Choose(101);
            Servico().PausaServico();
            sentWhenPaused =
                Scalar(QStringLiteral("select count(*) from whatsap_disparo_contatos where disparo "
                                      "in (5020, 5021) and enviado = 'S'"))
                    .toInt();
        });
        poll.start();
        FWindow->SpeedButton2->click();
        QCOMPARE(Messages().size(), 3);
        QVERIFY(Messages().at(0).startsWith(QStringLiteral("Já existe um disparo em andamento")));
        QVERIFY(Messages().at(1).startsWith(QStringLiteral("Já existe um disparo em andamento")));
        QCOMPARE(Messages().at(2), QStringLiteral("Pausando campanha...."));
        // Nothing is marked sent before the page confirmed it; the first contact's send is
        // confirmed from its chat after the pause.
        QCOMPARE(sentWhenPaused, 0);
        QTRY_COMPARE(Scalar(QStringLiteral("select count(*) from whatsap_disparo_contatos where disparo in "
                                           "(5020, 5021) and enviado = 'S'")),
                     QStringLiteral("1"));
        // Stopped before the next contact: the campaign left open, the rest still pending.
        QCOMPARE(Scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where disparo in (5020, 5021) "
                     "and enviado = 'N'")),
                 QStringLiteral("3"));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 502")),
                 QStringLiteral("A"));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 101")),
                 QStringLiteral("A"));
        // Resumed: only the pending ones go.
        Choose(502);
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 0 where codigo = 1"));
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FWindow->SpeedButton2->click();
        QCOMPARE(Scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where disparo in (5020, 5021) "
                     "and enviado = 'S'")),
                 QStringLiteral("4"));
        QCOMPARE(Sent(QStringLiteral("sendMessage")).size(), 3);
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 502")),
                 QStringLiteral("E"));
    }

    // During the wait after a contact the bar counts that contact: the bar seen last before the next
    // contact's line, which the window shows for the whole pause, is the number sent so far.
    void progressShowsTheContactJustSent()
    {
        NewCampaign(513, {QStringLiteral("11 98888-3001"), QStringLiteral("11 98888-3002"),
                          QStringLiteral("11 98888-3003")});
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 1 where codigo = 1"));
        Choose(513);
        Dialogs::ClearShown();
        QList<int> barBeforeNext; // index k: the last bar seen while contact k+1 was the last one logged
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            const int contacts = int(FWindow->Memo1->toPlainText().count(QStringLiteral("] ID: ")));
            if (contacts == 0)
                return;
            while (barBeforeNext.size() < contacts)
                barBeforeNext << -1;
            barBeforeNext[contacts - 1] = FWindow->Progress->value();
        });
        FWindow->LogClear();
        poll.start();
        FWindow->SpeedButton2->click();
        poll.stop();
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 0 where codigo = 1"));
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(barBeforeNext.size(), 3);
        // The last contact's pause ends in the campaign's close, which uses the bar for the chats it
        // deletes.
        QCOMPARE(barBeforeNext.mid(0, 2), (QList<int>{1, 2}));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 513")),
                 QStringLiteral("E"));
    }

    void pacingRefused()
    {
        NewCampaign(508, {QStringLiteral("11 98888-8001")});
        FDb.Exec(
            QStringLiteral("update cliente set disparos_tempo_quebra = 100000, disparos_quebra = 1 where "
                           "codigo = 1"));
        Choose(508);
        Dialogs::ClearShown();
        FWindow->SpeedButton2->click();
        QCOMPARE(Messages().size(), 1);
        QVERIFY2(Messages().at(0).startsWith(QStringLiteral("Tempo da pausa longa inválido")),
                 qPrintable(Messages().at(0)));
        QCOMPARE(Scalar(QStringLiteral("select enviado from whatsap_disparo_contatos where contato = 50800")),
                 QStringLiteral("N"));
        FDb.Exec(QStringLiteral(
            "update cliente set disparos_tempo_quebra = 0, disparos_quebra = 0 where codigo = 1"));
    }

    void imageOutsideFolderStaysPending()
    {
        NewCampaign(503, {QStringLiteral("11 98888-2001"), QStringLiteral("11 98888-2002")});
        FDb.Exec(
            QStringLiteral("insert into midia (codigo, url, arquivo) values (9, '', '../../etc/passwd')"));
        FDb.Exec(QStringLiteral("update whatsap_disparo set imagem = '9' where codigo = 5030"));
        Choose(503);
        FWindow->SpeedButton2->click();
        // The image row's contact is not sent and stays pending; the campaign stays open.
        QCOMPARE(Scalar(QStringLiteral("select enviado from whatsap_disparo_contatos where disparo = 5030")),
                 QStringLiteral("N"));
        QCOMPARE(Scalar(QStringLiteral("select enviado from whatsap_disparo_contatos where disparo = 5031")),
                 QStringLiteral("S"));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 503")),
                 QStringLiteral("A"));
        const QString log = FWindow->Memo1->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("Nome de arquivo de imagem inválido")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("1 contato(s) ainda pendente(s)")), qPrintable(log));

        // The operator sees the contact and its reason, and the next run does not try it again.
        {
            TfrmPendencias pendencias(Servico());
            QCOMPARE(pendencias.Grade->rowCount(), 1);
            QVERIFY2(pendencias.Grade->item(0, 3)->text().contains(
                         QStringLiteral("Nome de arquivo de imagem inválido")),
                     qPrintable(pendencias.Grade->item(0, 3)->text()));
            Shot(&pendencias, QStringLiteral("pending-contacts"));
        }
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FWindow->SpeedButton2->click();
        QCOMPARE(Sent(QStringLiteral("sendMessage")).size(), 0);
        // Released by the operator, it is tried again (and fails again, for the same reason).
        {
            TfrmPendencias pendencias(Servico());
            pendencias.btnTodos->click();
            QCOMPARE(pendencias.Grade->rowCount(), 0);
        }
        FWindow->SpeedButton2->click();
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from talvecast_envios where disparo = 5030 and estado = "
                                  "'nao_enviado'")),
            QStringLiteral("2"));
        // The operator closes the campaign as it is; the log says so.
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(mrYes);
        {
            TfrmPendencias pendencias(Servico());
            pendencias.btnEncerrar->click();
        }
        QVERIFY2(Messages().value(0).startsWith(QStringLiteral("Encerrar a campanha 503?")),
                 qPrintable(Messages().join('|')));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 503")),
                 QStringLiteral("E"));
        QVERIFY(FWindow->Memo1->toPlainText().contains(
            QStringLiteral("Campanha 503 encerrada pelo operador com 1 contato(s) sem envio.")));
    }

    // Two contacts share a phone; the second's image is an empty file, which the engine refuses at
    // once: only that attempt fails, the first contact's delivered image stays sent.
    void refusedImageOwnsItsFailure()
    {
        NewCampaign(510, {QStringLiteral("11 98888-9001"), QStringLiteral("11 98888-9001")});
        QFile vazio(FImagens.filePath(QStringLiteral("vazio.png")));
        QVERIFY(vazio.open(QIODevice::WriteOnly));
        vazio.close();
        FDb.Exec(QStringLiteral("insert into midia (codigo, url, arquivo) values (10, '', 'vazio.png')"));
        FDb.Exec(QStringLiteral("update whatsap_disparo set imagem = '10' where codigo = 5101"));
        Choose(510);
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FWindow->SpeedButton2->click();
        QCOMPARE(
            Column(QStringLiteral("select concat(contato, ':', enviado) from whatsap_disparo_contatos where "
                                  "disparo in (5100, 5101) order by contato")),
            QStringList({QStringLiteral("51000:S"), QStringLiteral("51001:N")}));
        QCOMPARE(Column(QStringLiteral(
                     "select estado from talvecast_envios where campanha = 510 order by contato")),
                 QStringList({QStringLiteral("confirmado"), QStringLiteral("nao_enviado")}));
        QCOMPARE(Sent(QStringLiteral("sendMessage")).size(), 1);
    }

    // A contact whose number validation checked is sent to the id the service gave, which stays.
    void serviceIdIsUsed()
    {
        NewCampaign(511, {QStringLiteral("(11) 91234-0001")});
        FDb.Exec(QStringLiteral(
            "update whatsap_contatos set id_whatsap = '5511912340001@c.us' where codigo = 51100"));
        FDb.Exec(QStringLiteral("update whatsap_disparo set imagem = '' where campanha = 511"));
        Choose(511);
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FWindow->SpeedButton2->click();
        const QJsonArray messages = Sent(QStringLiteral("sendMessage"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("chatId")).toString(),
                 QStringLiteral("5511912340001@c.us"));
        QCOMPARE(Scalar(QStringLiteral("select id_whatsap from whatsap_contatos where codigo = 51100")),
                 QStringLiteral("5511912340001@c.us"));
        QCOMPARE(Scalar(QStringLiteral("select enviado from whatsap_disparo_contatos where contato = 51100")),
                 QStringLiteral("S"));
    }

    // The service refuses one number without a word: the message never shows in its chat, so the
    // attempt ends as not sent with the reason, and the rest of the campaign goes.
    void serviceRefusalIsNotSent()
    {
        NewCampaign(512, {QStringLiteral("11 98888-9201"), QStringLiteral("11 98888-9202")});
        FDb.Exec(QStringLiteral("update whatsap_disparo set imagem = '' where campanha = 512"));
        Choose(512);
        Servico().confirma->PrazoConfirmacaoMs = 2000;
        QVERIFY(Eval(QStringLiteral("SimHooks.failures({rejectSend: ['551188889201']}); true")).toBool());
        FWindow->SpeedButton2->click();
        Eval(QStringLiteral("SimHooks.failures({}); true"));
        Servico().confirma->PrazoConfirmacaoMs = 30000;
        QCOMPARE(
            Column(QStringLiteral("select concat(contato, ':', enviado) from whatsap_disparo_contatos where "
                                  "disparo in (5120, 5121) order by contato")),
            QStringList({QStringLiteral("51200:N"), QStringLiteral("51201:S")}));
        QVERIFY2(
            Scalar(QStringLiteral("select motivo from talvecast_envios where contato = 51200"))
                .contains(QStringLiteral("não apareceu na conversa")),
            qPrintable(Scalar(QStringLiteral("select motivo from talvecast_envios where contato = 51200"))));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 512")),
                 QStringLiteral("A"));
    }

    void validation()
    {
        // Valid, without an account, without digits, and a number listed twice.
        NewCampaign(504,
                    {QStringLiteral("11 98888-3001"), QStringLiteral("11 90000-0000"),
                     QStringLiteral("sem número"), QStringLiteral("11 98888-3001")},
                    false);
        Choose(504);
        FWindow->tempo->setValue(0);
        FWindow->Memo1->clear();
        FWindow->LogClear();
        Dialogs::ClearShown();
        FWindow->SpeedButton5->click();
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(
            Column(
                QStringLiteral("select concat(codigo, ':', coalesce(id_whatsap, '-'), ':', whatsapp, "
                               "validado, ativo) from whatsap_contatos where codigo between 50400 and 50403 "
                               "order by codigo")),
            QStringList({QStringLiteral("50400:5511988883001@c.us:SSS"), QStringLiteral("50401:0:NSS"),
                         QStringLiteral("50402:-:NNN"), QStringLiteral("50403:5511988883001@c.us:SSS")}));
        QCOMPARE(Scalar(QStringLiteral("select enviado from whatsap_disparo_contatos where contato = 50401")),
                 QStringLiteral("C"));
        const QStringList log = LogLines();
        QVERIFY2(log.first().startsWith(QStringLiteral("Inciando validações/disparos...")),
                 qPrintable(log.join('\n')));
        QCOMPARE(log.at(1), QStringLiteral("VALIDANDO 4 CONTATOS..."));
        QVERIFY(log.at(2).endsWith(QStringLiteral("Número Válido: 11 98888-3001-> 5511988883001@c.us ok")));
        QVERIFY(log.at(3).endsWith(QStringLiteral("Número inválido: 11 90000-0000 não")));
        QVERIFY(log.at(5).endsWith(QStringLiteral(" Números validados.")));
        QVERIFY(log.at(6).endsWith(QStringLiteral(" VALIDAÇÃO FINALIZADA.")));
        Shot(FWindow.get(), QStringLiteral("validation-finished"));
        // Nothing left to validate.
        Dialogs::ClearShown();
        FWindow->SpeedButton5->click();
        QCOMPARE(Messages(), QStringList{QStringLiteral("Não existem números para serem validados.")});
    }

    // The service rewrites a mobile number, never answers another, answers a third too late.
    void validationFailures()
    {
        // The fifth number is too short to be checked at all: it is logged and the run goes on.
        NewCampaign(506,
                    {QStringLiteral("11 98888-6001"), QStringLiteral("11 98888-6002"),
                     QStringLiteral("11 98888-6003"), QStringLiteral("11 98888-6004"), QStringLiteral("123")},
                    false);
        Choose(506);
        QVERIFY(
            Eval(QStringLiteral("SimHooks.failures({rewriteCheck: {'5511988886001': '551188886001'}, "
                                "checkSilent: ['5511988886002'], slowCheck: {'5511988886003': 7000}}); true"))
                .toBool());
        FWindow->LogClear();
        Dialogs::ClearShown();
        FWindow->SpeedButton5->click();
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(Column(QStringLiteral("select concat(codigo, ':', coalesce(id_whatsap, '-'), ':', whatsapp, "
                                       "validado) from whatsap_contatos where codigo between 50600 and 50604 "
                                       "order by codigo")),
                 QStringList({QStringLiteral("50600:551188886001@c.us:SS"), QStringLiteral("50601:-:SN"),
                              QStringLiteral("50602:-:SN"), QStringLiteral("50603:5511988886004@c.us:SS"),
                              QStringLiteral("50604:-:SN")}));
        const QString log = FWindow->Memo1->toPlainText();
        QVERIFY2(
            log.contains(QStringLiteral("Sem resposta da verificação de 11 98888-6002 (5511988886002@c.us): "
                                        "tempo esgotado; o contato continua sem validação.")),
            qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Sem resposta da verificação de 11 98888-6003")),
                 qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Número inválido para verificação: 123 (")), qPrintable(log));
        // The late answer comes when nothing asks for it: it is logged and written nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->Memo1->toPlainText().contains(
                                     QStringLiteral("Resposta de verificação ignorada: 5511988886003@c.us")),
                                 15000);
        QCOMPARE(
            Scalar(QStringLiteral("select count(*) from whatsap_contatos where id_whatsap like '%6003%'")),
            QStringLiteral("0"));
        Eval(QStringLiteral("SimHooks.failures({}); true"));
    }

    // The phone's session ends in the middle of a dispatch: the run stops, what did not reach the
    // page is pending again, the campaign stays open; after pairing again the rest is sent.
    void sessionLostDuringDispatch()
    {
        NewCampaign(507, {QStringLiteral("11 98888-7001"), QStringLiteral("11 98888-7002"),
                          QStringLiteral("11 98888-7003"), QStringLiteral("11 98888-7004")});
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 1 where codigo = 1"));
        Choose(507);
        // The messages wait in the engine when the phone logs out after the second contact.
        Servico().Inject1->Config()->SetAutoDelay(600000);
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FWindow->LogClear();
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (FWindow->Memo1->toPlainText().count(QStringLiteral("] ID: ")) < 2)
                return;
            poll.stop();
            Eval(QStringLiteral("SimHooks.logoutFromPhone(); true"));
        });
        poll.start();
        FWindow->SpeedButton2->click();
        const QString log = FWindow->Memo1->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("A sessão do WhatsApp não está conectada")), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("O contato voltou a pendente.")), 2);
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 507")),
                 QStringLiteral("A"));
        QCOMPARE(Scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where disparo in (5070, 5071) "
                     "and enviado = 'N'")),
                 QStringLiteral("4"));
        Servico().Inject1->Config()->SetAutoDelay(200);
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 0 where codigo = 1"));

        // Start again: a new code, pair, send the rest.
        QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 20000);
        FWindow->SpeedButton1->click();
        QTRY_COMPARE_WITH_TIMEOUT(Phase(), QStringLiteral("qr"), 30000);
        QVERIFY(Eval(QStringLiteral("SimHooks.pair()")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(Servico().Inject1->Authenticated(), 30000);
        FWindow->SpeedButton2->click();
        QCOMPARE(Scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where disparo in (5070, 5071) "
                     "and enviado = 'N'")),
                 QStringLiteral("0"));
        QCOMPARE(Scalar(QStringLiteral("select max(status) from whatsap_disparo where campanha = 507")),
                 QStringLiteral("E"));
    }

    void closeAnsweredNoKeepsEverything()
    {
        Dialogs::ClearShown();
        Dialogs::QueueAnswer(mrNo);
        FWindow->close();
        QVERIFY(FWindow->isVisible());
        QCOMPARE(Messages(), QStringList{QStringLiteral("Deseja Finalizar a aplicação?")});
        QVERIFY(Servico().Inject1->Authenticated());
        QVERIFY(FrmConsole);
    }

    // Closing in the middle of a run: sends the engine accepted but had not handed to the page yet
    // go back to pending (and are logged), the program ends and no page process is left.
    void closeDuringRunKeepsUndeliveredPending()
    {
        NewCampaign(505, {QStringLiteral("11 98888-5001"), QStringLiteral("11 98888-5002"),
                          QStringLiteral("11 98888-5003")});
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 1 where codigo = 1"));
        Choose(505);
        // Sends wait far longer than the close waits for them.
        Servico().Inject1->Config()->SetAutoDelay(600000);
        Servico().EsperaEnviosAoFecharMs = 300;
        Eval(QStringLiteral("SimHooks.clearLogs(); true"));
        FWindow->LogClear();
        // What the status says while the close waits.
        QStringList statuses;
        QTimer sampler;
        sampler.setInterval(10);
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (statuses.isEmpty() || statuses.last() != FWindow->lblStatus->text())
                statuses << FWindow->lblStatus->text();
        });
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (FWindow->Memo1->toPlainText().count(QStringLiteral("] ID: ")) < 2)
                return;
            poll.stop();
            Dialogs::QueueAnswer(mrYes);
            sampler.start();
            FWindow->close();
            sampler.stop();
            statuses << FWindow->lblStatus->text();
        });
        poll.start();
        FWindow->SpeedButton2->click();
        QVERIFY(!FWindow->isVisible());
        QCOMPARE(Column(QStringLiteral(
                     "select enviado from whatsap_disparo_contatos where disparo in (5050, 5051)")),
                 QStringList({QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")}));
        QCOMPARE(FWindow->Memo1->toPlainText().count(QStringLiteral("O contato voltou a pendente.")), 2);
        // Both sends were still in the engine: withdrawn at once, so the close waits only for the browser.
        QVERIFY2(statuses.last() == QStringLiteral("Finalizando: fechando o navegador...") &&
                     !statuses.contains(QStringLiteral("ONLINE")),
                 qPrintable(statuses.join(QStringLiteral(" | "))));
        QTRY_VERIFY_WITH_TIMEOUT(FrmConsole == nullptr, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PageProcesses(), 0, 20000);
    }
};

int main(int argc, char **argv)
{
    TPrivateSessionBus bus;
    if (!bus.Start()) {
        std::fprintf(stderr, "private session bus: %s\n", qPrintable(bus.Error()));
        return 1;
    }
    QTemporaryDir appDir;
    if (!StartSimulatedClientRun(appDir, 2000))
        return 1;
    TApplication app(argc, argv);
    InstallZUduvuzDesktop();
    TstPrincipal tc(appDir);
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_principal.moc"

// The login and settings window, driven through its real widgets offscreen against a real
// MariaDB server with the demo data (login "demo" / "demo123", customer 1).
#include "app/Configuracao.h"
#include "app/uBotDAO.h"
#include "app/uRegistroDescadastro.h"
#include "platform/DbFailureText.h"
#include "platform/DialogService.h"
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"
#include "tests/db/DbFixture.h"

#include <QtTest>
#include <QtWidgets>

// Checks what an operator sees and what reaches ERP.INI and the database when the window is used
// for logging in, picking a campaign, changing settings and handling opt-outs. Before each test
// the tables go back to the demo rows, the connection settings are written again and a new TBotDAO
// is built. A test then sets the starting state in the DAO, the ini file or the tables, and only
// afterwards constructs the form, which takes no DAO argument but works on the same login state
// the tests read through FDao. Results are checked in the widgets, in the recorded dialogs and by
// separate queries. Functions ending in _data supply the rows for the test of the same name.
class TestConfiguracao : public QObject, private TDataModuleFixture
{
    Q_OBJECT
    std::unique_ptr<TBotDAO> FDao;

    // Leaves ERP.INI as a successful login would: the login name readable, the password through
    // WriteProtectedString. Call it before constructing the form, which tries the saved login
    // while opening.
    void Remember(const QString &login, const QString &password)
    {
        TIniFile ini(IniFile());
        ini.WriteString(ErpSection, QStringLiteral("LOGIN"), login);
        WriteProtectedString(ini, ErpSection, QStringLiteral("PASSWORDLOGIN"), password);
    }
    // Flattens the recorded dialogs to "kind:text", such as "message:Campanha: 101", so one list
    // comparison checks kind, wording, order and that no other dialog appeared. An empty list
    // means nothing was shown since the last ClearShown.
    static QStringList Messages()
    {
        QStringList out;
        for (const TShownDialog &d : Dialogs::Shown())
            out << d.Kind + QLatin1Char(':') + d.Text;
        return out;
    }
    // Types into the real fields and clicks the button, so the form's own handlers run. Both
    // fields are cleared first because a form may open with a remembered login in them, and
    // keyClicks would add to that text.
    static void Login(TForm_configuracao &form, const QString &user, const QString &password)
    {
        form.Edit1->clear();
        QTest::keyClicks(form.Edit1, user);
        form.Edit2->clear();
        QTest::keyClicks(form.Edit2, password);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
    }
    // Reads one column from top to bottom in the order shown, so comparisons also check the
    // sorting. A cell that is not a number comes out as 0.
    static QList<int> Column(QTableView *grid, int column)
    {
        QList<int> out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, column).data().toInt();
        return out;
    }
    // Finds the row by the code in column 2 instead of by position, because the filter changes
    // which rows are listed. QFAIL marks the test as failed but returns only from this helper.
    static void SelectRowWithCodigo(TForm_configuracao &form, int codigo)
    {
        QAbstractItemModel *m = form.DBGrid2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 2).data().toInt() == codigo) {
                form.DBGrid2->setCurrentIndex(m->index(r, 0));
                return;
            }
        QFAIL("row not listed");
    }

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to its test locations, so a run does not touch the settings of the
        // person running it.
        QStandardPaths::setTestModeEnabled(true);
        // Dialogs must not wait for an operator here. Tests queue answers and file names in
        // advance and read what was shown through Dialogs::Shown.
        Dialogs::SetNonInteractive(true);
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_configuracao"), true, true);
    }
    // Runs before each test and each data row, so no case depends on rows, settings or a login
    // left by another. The connection must be in ERP.INI before the DAO is built from that file,
    // and the dialogs are cleared last so that a test counts only its own.
    void init()
    {
        FDb.Truncate();
        FDb.LoadDemo();
        WriteConnection(FServer.Port);
        FDao = std::make_unique<TBotDAO>(nullptr, IniFile());
        Dialogs::ClearShown();
    }
    // Qt Test calls this after a failed test too, so the DAO is gone before the next init
    // truncates the tables and builds another.
    void cleanup() { FDao.reset(); }

    // The form is neither shown nor logged in here, so these are the values it has straight after
    // construction. The lookups by string also fix the object names, which findChild depends on:
    // renaming a widget in the form breaks them even when its member stays.
    void controlsAndCaptions()
    {
        TForm_configuracao form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Login / Configurações"));
        QCOMPARE(form.size(), QSize(1008, 495));
        QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Login"));
        QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("Configurações"));
        QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("Campanhas"));
        for (const char *name : {"Edit1", "Edit2", "host", "port", "database", "user", "senha"})
            QVERIFY2(form.findChild<QLineEdit *>(QLatin1String(name)), name);
        QCOMPARE(form.findChild<QLineEdit *>("Edit2")->echoMode(), QLineEdit::Password);
        QCOMPARE(form.findChild<QLineEdit *>("senha")->echoMode(), QLineEdit::Password);
        QCOMPARE(form.findChild<QPushButton *>("Button3")->text(), QStringLiteral("Login"));
        QCOMPARE(form.findChild<QPushButton *>("Button5")->text(), QStringLiteral("Fechar"));
        QCOMPARE(form.findChild<QPushButton *>("Button2")->text(), QStringLiteral("Cancelar"));
        QCOMPARE(form.findChild<QPushButton *>("Button1")->text(), QStringLiteral("Gravar"));
        QCOMPARE(form.findChild<QAction *>("Iniciardisparos1")->text(),
                 QStringLiteral("Definir esta campanha para disparos"));
        QCOMPARE(form.findChild<QAction *>("Vinculadiretriodopc1")->text(),
                 QStringLiteral("Vincula diretório das imagens"));
        QCOMPARE(form.findChild<QGroupBox *>("rfiltro")->title(), QStringLiteral("Filtro"));
        QCOMPARE(form.rfiltroItemIndex(), 0);
        // The connection boxes are labelled in Portuguese.
        auto *connection = qobject_cast<QFormLayout *>(form.GroupBox1->layout());
        // The labels are found through the form layout, so GroupBox1 has to keep a QFormLayout
        // with each edit as the field of a labelled row.
        QVERIFY(connection);
        QStringList labels;
        for (QLineEdit *edit : {form.host, form.port, form.database, form.user, form.senha})
            labels << qobject_cast<QLabel *>(connection->labelForField(edit))->text();
        QCOMPARE(labels, (QStringList{"Servidor", "Porta", "Banco de dados", "Usuário", "Senha"}));
    }

    // What the database messages tell the operator to check are the boxes this page shows, by the
    // labels they carry.
    void failureTextsNameTheBoxesShown_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<int>("named"); // boxes named
        QTest::newRow("server unreachable") << 2002 << true << 2;
        QTest::newRow("unknown host") << 2005 << true << 1;
        QTest::newRow("wrong password") << 1045 << true << 2;
        QTest::newRow("no access to the database") << 1044 << true << 2;
        QTest::newRow("database missing") << 1049 << true << 1;
        // The one row that is not a connection failure: the server was reached and a statement
        // failed, so one box is expected instead of the full set.
        QTest::newRow("table missing") << 1146 << false << 1;
        // With this code the message has to list all five connection boxes, which is also the
        // largest count the page can satisfy.
        QTest::newRow("other failure while connecting") << 1040 << true << 5;
    }
    void failureTextsNameTheBoxesShown()
    {
        QFETCH(int, code);
        QFETCH(bool, connecting);
        QFETCH(int, named);
        // The form is built only to read its current labels. Renaming a label on the page without
        // changing DatabaseFailureText, or the reverse, therefore fails this test.
        TForm_configuracao form;
        auto *connection = qobject_cast<QFormLayout *>(form.GroupBox1->layout());
        QVERIFY(connection);
        QStringList labels;
        for (QLineEdit *edit : {form.host, form.port, form.database, form.user, form.senha})
            labels << qobject_cast<QLabel *>(connection->labelForField(edit))->text();
        TDbFailure failure;
        failure.Code = code;
        failure.Connecting = connecting;
        failure.Host = QStringLiteral("db.empresa");
        failure.Port = 3306;
        failure.Database = QStringLiteral("vendas");
        failure.User = QStringLiteral("bot");
        const QString text = DatabaseFailureText(failure);
        // The boxes come as a list of quoted labels before ' em "Configurações"'.
        static const QRegularExpression list(
            QStringLiteral("((?:\"[^\"]+\"(?:, | e ))*\"[^\"]+\") em \"Configurações\""));
        // Splits the matched list into names. A text holding "Servidor" e "Porta" em
        // "Configurações" gives the first pattern the part before em, and this one then yields
        // Servidor and Porta, so two boxes. The page name itself stays outside the captured group
        // and is not counted.
        static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
        const QRegularExpressionMatch m = list.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QStringList boxes;
        for (auto it = quoted.globalMatch(m.captured(1)); it.hasNext();)
            boxes << it.next().captured(1);
        // The count catches a box left out or added, and the loop below catches a name that no
        // label on the page carries. Either check alone would miss the other case.
        QCOMPARE(boxes.size(), named);
        for (const QString &box : std::as_const(boxes))
            QVERIFY2(labels.contains(box), qPrintable(box + QStringLiteral(" in: ") + text));
    }

    // Both grids have readable titles, each column at least as wide as its title once the window
    // shows and after every reload of the list.
    void gridHeadersFit_data()
    {
        // The titles are listed in column order. Other tests address cells by these positions, for
        // example column 2 for "Código" in DBGrid2 and for the message interval in DBGrid1, so
        // moving a column affects them as well.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("sending settings")
            << "DBGrid1"
            << QStringList{"Mensagens por lote", "Pausa entre lotes (min)", "Intervalo entre mensagens (s)",
                           "Diretório da imagem"};
        QTest::newRow("campaigns") << "DBGrid2" << QStringList{"Campanha", "Situação", "Código",
                                                               "Data",     "Título",   "Lista"};
    }
    void gridHeadersFit()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, titles);
        // The customer is set before the query is opened and before the form exists, so the
        // settings grid has its dataset and the window opens as already logged in.
        FDao->codigo_cliente = 1;
        FDao->qconfiguracao->Open();
        TForm_configuracao form;
        form.show();
        // Header sizes are read only after the window is really exposed, since layout and column
        // fitting may change them while it is being shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *view = form.findChild<QTableView *>(grid);
        // Brings the page holding the tested grid to the front, so its header is measured as the
        // operator would see it.
        form.PageControl1->setCurrentWidget(view == form.DBGrid1 ? form.TabSheet2 : form.TabSheet3);
        QTest::mouseClick(form.rfiltroItems->button(3), Qt::LeftButton); // a reload of the list
        QHeaderView *header = view->horizontalHeader();
        QCOMPARE(header->count(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(view->model()->headerData(i, Qt::Horizontal).toString(), titles.at(i));
            // sectionSizeHint is the width the header needs for its title, so a smaller section
            // would cut the text. On failure the message gives the title and both widths.
            QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(titles.at(i))
                                    .arg(header->sectionSize(i))
                                    .arg(header->sectionSizeHint(i))));
        }
    }

    // The status letters are shown with their meaning; the letters stored, the filters and the
    // choice of a campaign stay as they were.
    void statusLettersExplained()
    {
        FDao->codigo_cliente = 1;
        TForm_configuracao form;
        form.show();
        // Keyed by code, so the comparison does not depend on the order of the rows in the grid.
        QMap<int, QString> shown; // codigo -> status cell
        QAbstractItemModel *m = form.DBGrid2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            shown.insert(m->index(r, 2).data().toInt(), m->index(r, 1).data().toString());
        QCOMPARE(shown, (QMap<int, QString>{{1, "A – Nova"},
                                            {2, "A – Nova"},
                                            {3, "U – Pausada, pode ser retomada"},
                                            {4, "P – Pausada pelo escritório"},
                                            {5, "E – Finalizada"}}));
        // The tooltip repeats the cell text, which keeps the meaning readable when an operator
        // narrows the column.
        QCOMPARE(m->index(0, 1).data(Qt::ToolTipRole).toString(), m->index(0, 1).data().toString());
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("A – Nova\nU – Pausada, pode ser retomada\nP – Pausada pelo escritório\n"
                                "E – Finalizada"));
        QCOMPARE(m->index(0, 2).data(Qt::ToolTipRole), QVariant()); // plain columns have none
        // The explanation exists only in the grid's model: the table still holds the bare letter,
        // and the dataset field below still gives one character. Code that compares status letters
        // relies on this.
        QCOMPARE(FDb.Scalar(QStringLiteral("select status from whatsap_disparo where codigo = 5")).toString(),
                 QStringLiteral("E"));
        QCOMPARE(FDao->qcampanhas->FieldByName(QStringLiteral("status")).AsString().size(), 1);
        // The status column shows its texts whole.
        const QString longest = QStringLiteral("U – Pausada, pode ser retomada");
        // Measured with the longest of the four texts, in the grid's own font; if that one fits,
        // the shorter ones do too.
        QVERIFY(form.DBGrid2->columnWidth(1) >= form.DBGrid2->fontMetrics().horizontalAdvance(longest));
        QCOMPARE(form.rfiltroItems->button(2)->text(), QStringLiteral("Pausados"));
    }

    // Follows one successful login to all its effects: no dialog, the customer number in the DAO,
    // the switch to the campaigns page, the list with the highest code first, the customer's
    // settings record opened, and the login saved for the next start.
    void loginRightListsCampaignsAndRemembersProtected()
    {
        TForm_configuracao form;
        form.show();
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
        Login(form, QStringLiteral("demo"), QStringLiteral("demo123"));
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(FDao->codigo_cliente, 1);
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3);
        QCOMPARE(Column(form.DBGrid2, 2), (QList<int>{5, 4, 3, 2, 1}));
        QCOMPARE(FDao->qconfiguracao->FieldByName(QStringLiteral("codigo")).AsInteger(), 1);
        QCOMPARE(TIniFile(IniFile()).ReadString(ErpSection, QStringLiteral("LOGIN"), QString()),
                 QStringLiteral("demo"));
        // Both halves matter: the password must not be readable in the file, yet
        // ReadProtectedString must give back exactly what was typed, or the automatic login at the
        // next start would fail.
        QVERIFY(!IniText().contains(QStringLiteral("demo123")));
        QCOMPARE(ReadProtectedString(TIniFile(IniFile()), ErpSection, QStringLiteral("PASSWORDLOGIN")),
                 QStringLiteral("demo123"));
    }

    // The cases share one expected outcome, so an operator cannot tell a wrong password from an
    // unknown user. "demo12" is the right password less its last character, and the row with
    // quotes must be compared as plain characters and match nobody.
    void loginWrongKeepsThePreviousLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "demo"
                                        << "demo12";
        QTest::newRow("unknown user") << "ninguem"
                                      << "demo123";
        QTest::newRow("quote tricks are data") << "demo' -- "
                                               << "' or '1'='1";
        QTest::newRow("empty") << ""
                               << "";
    }
    void loginWrongKeepsThePreviousLogin()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        // Customer 2 stands for an earlier login. A failed attempt must leave this number alone,
        // since the other pages work for whichever customer it names.
        FDao->codigo_cliente = 2;
        TForm_configuracao form;
        // With a customer already set the window opens on the campaigns page, so the test goes
        // back to the login page by hand.
        form.PageControl1->setCurrentWidget(form.TabSheet1);
        Login(form, user, password);
        QCOMPARE(Messages(), QStringList{QStringLiteral("message:Login ou senha inválidos.")});
        QCOMPARE(FDao->codigo_cliente, 2);
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
        // The wrong password is not left to be sent again; the login stays for a new try.
        QCOMPARE(form.Edit2->text(), QString());
        QCOMPARE(form.Edit1->text(), user);
        // init writes no LOGIN, so the key can exist here only if the failed attempt saved it.
        QVERIFY(!TIniFile(IniFile()).ValueExists(ErpSection, QStringLiteral("LOGIN")));
        // The helper query has to be closed after a failed login as well, not left open on its
        // result.
        QVERIFY(!FDao->qaux->Active());
    }

    // Nothing is typed or clicked: opening the window is enough for the saved pair to be checked
    // and the campaigns listed.
    void rememberedLoginLogsInAtOnce()
    {
        Remember(QStringLiteral("demo"), QStringLiteral("demo123"));
        TForm_configuracao form;
        form.show();
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(FDao->codigo_cliente, 1);
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3);
        QCOMPARE(form.DBGrid2->model()->rowCount(), 5);
    }

    void rememberedPasswordChangedSinceStaysOnLogin()
    {
        Remember(QStringLiteral("demo"), QStringLiteral("demo123"));
        // Replaces the stored MD5 hash after the password was remembered, so the saved copy is
        // readable but out of date. The server's answer decides, not the presence of a saved
        // login.
        FDb.Exec(QStringLiteral("update cliente set senha = md5('nova') where codigo = 1"));
        TForm_configuracao form;
        form.show();
        QCOMPARE(Messages(), QStringList{QStringLiteral("message:Login ou senha inválidos.")});
        QCOMPARE(FDao->codigo_cliente, 0);
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
        QCOMPARE(form.Edit1->text(), QStringLiteral("demo"));
        QCOMPARE(form.Edit2->text(), QString()); // the saved password no longer works
    }

    // Enter in "Senha" logs in as the button does; in "Usuário" it does not.
    void enterInPasswordLogsIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("cliente");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("left"); // Edit2 afterwards
        QTest::newRow("right password") << "demo123"
                                        << "Edit2" << 1 << QStringList() << "demo123";
        QTest::newRow("wrong password")
            << "errada"
            << "Edit2" << 0 << QStringList{QStringLiteral("message:Login ou senha inválidos.")} << "";
        // The password field still holds its text here, which shows that no attempt was made: a
        // failed attempt would have emptied it and left a message.
        QTest::newRow("Enter in Usuário") << "demo123"
                                          << "Edit1" << 0 << QStringList() << "demo123";
    }
    void enterInPasswordLogsIn()
    {
        QFETCH(QString, password);
        QFETCH(QString, field);
        QFETCH(int, cliente);
        QFETCH(QStringList, messages);
        QFETCH(QString, left);
        TForm_configuracao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.Edit1, QStringLiteral("demo"));
        QTest::keyClicks(form.Edit2, password);
        auto *edit = form.findChild<QLineEdit *>(field);
        // Focus is set and the key sent to the same widget, because what Enter does depends on the
        // field that receives it.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(Messages(), messages);
        QCOMPARE(FDao->codigo_cliente, cliente);
        // The expected customer also selects the expected page: 1 means the campaigns page, 0
        // means still on the login page.
        QCOMPARE(form.PageControl1->currentWidget(), cliente ? form.TabSheet3 : form.TabSheet1);
        QCOMPARE(form.Edit2->text(), left);
        QVERIFY(form.isVisible());
    }

    // The login comes only from the DAO, as ERP.INI holds no saved one. Reopening the window
    // during a session must not ask for the password again.
    void alreadyLoggedInOpensOnCampaigns()
    {
        FDao->codigo_cliente = 1;
        TForm_configuracao form;
        form.show();
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3);
        QCOMPARE(form.DBGrid2->model()->rowCount(), 5);
        QCOMPARE(Messages(), QStringList());
    }

    // Without a database user in ERP.INI (or without ERP.INI) there is nothing to log in to: the
    // window opens on the database settings, and a remembered login is not tried.
    void opensOnTheDatabaseSettingsWithoutADatabase_data()
    {
        // Three different values mean "no user": "-" deletes the whole file, a null string deletes
        // just the key, and two blanks are written as they are. The last shows that the user is
        // trimmed before being judged empty.
        QTest::addColumn<QString>("user"); // "-" removes ERP.INI
        QTest::addColumn<bool>("settingsPage");
        QTest::newRow("no ERP.INI") << "-" << true;
        QTest::newRow("no USER") << QString() << true;
        QTest::newRow("blank USER") << "  " << true;
        // FServer can be used here because Qt Test calls the _data functions after initTestCase.
        QTest::newRow("USER set") << FServer.User << false;
    }
    void opensOnTheDatabaseSettingsWithoutADatabase()
    {
        QFETCH(QString, user);
        QFETCH(bool, settingsPage);
        // Done before the file is changed, since writing the login afterwards would create ERP.INI
        // again in the "-" row. It also gives each row a valid saved login, so its not being used
        // is a real result.
        Remember(QStringLiteral("demo"), QStringLiteral("demo123"));
        if (user == QLatin1String("-"))
            QVERIFY(QFile::remove(IniFile()));
        else if (user.isNull())
            TIniFile(IniFile()).DeleteKey(ErpSection, QStringLiteral("USER"));
        else
            TIniFile(IniFile()).WriteString(ErpSection, QStringLiteral("USER"), user);
        TForm_configuracao form;
        form.show();
        if (settingsPage) {
            QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
            // Without the file the box shows the default port 3306; in the other rows it shows the
            // port that init wrote, because only USER was changed.
            QCOMPARE(form.port->text(),
                     user == QLatin1String("-") ? QStringLiteral("3306") : QString::number(FServer.Port));
            // No message and customer 0 together show that the saved login was not even attempted.
            QCOMPARE(Messages(), QStringList());
            QCOMPARE(FDao->codigo_cliente, 0);
        } else {
            QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3); // the remembered login
            QCOMPARE(FDao->codigo_cliente, 1);
        }
    }

    // Changing the page is what triggers the check, even on a form that is not shown. The query
    // must stay closed, so no campaign is loaded without a customer.
    void campaignsNeedALogin()
    {
        TForm_configuracao form;
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        QCOMPARE(Messages(), QStringList{QStringLiteral(
                                 "message:Você precisa logar para poder visualizar as campanhas.")});
        QVERIFY(!FDao->qcampanhas->Active());
    }

    void chooseCampaign_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QList<int>>("listed"); // codigo column
        QTest::addColumn<int>("pick");          // codigo of the row chosen
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("disparo");
        QTest::newRow("Novos: any row chooses the whole campaign")
            << 1 << QList<int>{2, 1} << 1 << "Campanha: 101" << 101;
        QTest::newRow("Pausados lists U and accepts it") << 2 << QList<int>{3} << 3 << "Campanha: 102" << 102;
        QTest::newRow("P is refused (listed under Todos)")
            << 0 << QList<int>{5, 4, 3, 2, 1} << 4 << "A campanha está pausada ou encerrada! " << 0;
        QTest::newRow("Finalizados are refused")
            << 3 << QList<int>{5} << 5 << "A campanha está pausada ou encerrada! " << 0;
    }
    void chooseCampaign()
    {
        QFETCH(int, filter);
        QFETCH(QList<int>, listed);
        QFETCH(int, pick);
        QFETCH(QString, message);
        QFETCH(int, disparo);
        FDao->codigo_cliente = 1;
        // A nonzero start makes the refused rows meaningful: the expected 0 shows that a refusal
        // drops the earlier choice instead of keeping 999.
        FDao->disparo_atual = 999; // chosen earlier
        TForm_configuracao form;
        form.show();
        QTest::mouseClick(form.rfiltroItems->button(filter), Qt::LeftButton);
        QCOMPARE(Column(form.DBGrid2, 2), listed);
        Dialogs::ClearShown();
        SelectRowWithCodigo(form, pick);
        form.Iniciardisparos1->trigger();
        QCOMPARE(Messages(), QStringList{QStringLiteral("message:") + message});
        QCOMPARE(FDao->disparo_atual, disparo);
        // An accepted campaign closes the window, while a refused one leaves it open for another
        // pick.
        QCOMPARE(form.isVisible(), disparo == 0);
    }

    // With no current row the action must leave the earlier choice at 7. This differs from a
    // refused campaign, which resets it to 0.
    void chooseWithoutARowDoesNothing()
    {
        FDao->codigo_cliente = 2;
        FDb.Exec(QStringLiteral("delete from whatsap_disparo where empresa = 2"));
        TForm_configuracao form;
        form.show();
        FDao->disparo_atual = 7;
        form.Iniciardisparos1->trigger();
        QCOMPARE(FDao->disparo_atual, 7);
        QVERIFY(form.isVisible());
        QCOMPARE(Messages(), QStringList());
    }

    void connectionSettingsPage()
    {
        // With ERP.INI gone, the values checked below are the page's own defaults, filled in
        // without any saved settings.
        QFile::remove(IniFile());
        TForm_configuracao form;
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        QCOMPARE(form.host->text(), QStringLiteral("LOCALHOST"));
        QCOMPARE(form.port->text(), QStringLiteral("3306"));
        QCOMPARE(form.database->text(), QStringLiteral("brundelix"));
        QCOMPARE(form.user->text(), QString());
        QCOMPARE(form.senha->text(), QString());

        // Cancelar writes nothing.
        form.show();
        form.host->setText(QStringLiteral("outro"));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // The file was removed at the start, so its absence shows that neither opening the page
        // nor cancelling created it.
        QVERIFY(!QFile::exists(IniFile()));

        TForm_configuracao again;
        again.show();
        again.PageControl1->setCurrentWidget(again.TabSheet2);
        again.host->setText(QStringLiteral("db.empresa.local"));
        // Saved on purpose without a port, to follow an empty value from the file to the message
        // at the next start and back into the box.
        again.port->clear();
        again.database->setText(QStringLiteral("vendas"));
        again.user->setText(QStringLiteral("talvecast"));
        again.senha->setText(QStringLiteral("Segredo-Do-Banco"));
        again.senhaadm->setText(QStringLiteral("codigo-adm"));
        QTest::mouseClick(again.Button1, Qt::LeftButton);
        QVERIFY(!again.isVisible());
        TIniFile ini(IniFile());
        QCOMPARE(ini.ReadString(ErpSection, QStringLiteral("HOST"), QString()),
                 QStringLiteral("db.empresa.local"));
        // The default "x" separates two cases: an empty result means PORT was written with no
        // value, while "x" would mean the key is missing.
        QCOMPARE(ini.ReadString(ErpSection, QStringLiteral("PORT"), QStringLiteral("x")), QString());
        QVERIFY(!IniText().contains(QStringLiteral("Segredo-Do-Banco")));
        QVERIFY(!IniText().contains(QStringLiteral("codigo-adm")));
        // The DAO that was already running gives the new code, so saving takes effect without a
        // restart.
        QCOMPARE(FDao->SenhaADM(), QStringLiteral("codigo-adm"));

        // The empty port is reported at the next start, and shown back as saved.
        Dialogs::ClearShown();
        // Building a second DAO on the saved file stands for the next start; the port is checked
        // while it is constructed.
        TBotDAO next(nullptr, IniFile());
        QCOMPARE(Messages(),
                 QStringList{QStringLiteral("message:Instale o MYSQL SERVER ou configure corretamente. "
                                            "PORT=\"\" no ERP.INI não é um número de porta (\"Porta\" em "
                                            "\"Configurações\").")});
        TForm_configuracao third;
        third.PageControl1->setCurrentWidget(third.TabSheet2);
        QCOMPARE(third.senha->text(), QStringLiteral("Segredo-Do-Banco"));
        QCOMPARE(third.port->text(), QString());
    }

    void settingsGridWritesBack()
    {
        FDao->codigo_cliente = 1;
        FDao->qconfiguracao->Open();
        TForm_configuracao form;
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        // Type into the grid's own editor and commit with Enter.
        const QModelIndex cell = form.DBGrid1->model()->index(0, 2); // disparos_tempo
        form.DBGrid1->setCurrentIndex(cell);
        form.DBGrid1->edit(cell);
        auto *editor = form.DBGrid1->findChild<QLineEdit *>();
        // The line edit exists only while the cell is being edited, so a null pointer here means
        // the cell did not go into editing.
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("33"));
        QTest::keyClick(editor, Qt::Key_Return); // the delegate commits on the next turn of the event loop
        // Retries while events are processed, since the commit has not happened yet when keyClick
        // returns. The value is read with a query of its own, so it proves the write reached the
        // table and not just the grid.
        QTRY_COMPARE(
            FDb.Scalar(QStringLiteral("select disparos_tempo from cliente where codigo = 1")).toInt(), 33);
        QCOMPARE(Messages(), QStringList());

        // A value the column cannot take is refused and nothing changes.
        QVERIFY(!form.DBGrid1->model()->setData(cell, QStringLiteral("trinta")));
        // Exactly one dialog for the refused "trinta". Table and cell are both compared with 33
        // below, so the grid cannot go on showing a value that was not stored.
        QCOMPARE(Messages().size(), 1);
        QCOMPARE(
            Messages().at(0),
            QStringLiteral("error:Valor não gravado em \"Intervalo entre mensagens (s)\": \"trinta\" não é "
                           "um número inteiro válido para o campo disparos_tempo."));
        QCOMPARE(FDb.Scalar(QStringLiteral("select disparos_tempo from cliente where codigo = 1")).toInt(),
                 33);
        QCOMPARE(cell.data().toString(), QStringLiteral("33"));
    }

    // "Proteção do número" on the settings page: recommended values shown while off, a refused
    // value keeps the window open with nothing written, an accepted one is written and shown again.
    void governorOnTheSettingsPage()
    {
        FDao->codigo_cliente = 1;
        FDao->qconfiguracao->Open(); // the demo customer waits 10 s between messages
        // Reads the customer's row as one string in a fixed column order. With no row the result
        // is empty, so comparing with QString() checks that nothing was written.
        auto governador = [this] {
            return FDb
                .Scalar(
                    QStringLiteral("select concat_ws('|', ligado, limite_diario, limite_hora, aquecimento, "
                                   "variacao_segundos) from talvecast_governador where cliente = 1"))
                .toString();
        };
        {
            TForm_configuracao form;
            form.show();
            form.PageControl1->setCurrentWidget(form.TabSheet2);
            QVERIFY(form.GroupBox3->isEnabled());
            QVERIFY(!form.governadorLigado->isChecked());
            QCOMPARE(form.limiteDiario->value(), 200);
            QCOMPARE(form.aquecimento->text(), QStringLiteral("10, 20, 40, 80, 150"));
            QCOMPARE(form.variacaoSegundos->value(), 5); // half the wait
            // Saved untouched: no row, the governor stays off.
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            // The values on the page are only suggestions until the operator changes something;
            // saving them untouched must not create a row.
            QVERIFY(!form.isVisible());
            QCOMPARE(governador(), QString());
        }
        TForm_configuracao form;
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        form.governadorLigado->setChecked(true);
        // A daily limit of 0 is refused with the value named in the message. The window stays open
        // so it can be corrected, and the governor is not stored even though its box is ticked.
        form.limiteDiario->setValue(0);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QCOMPARE(Messages().size(), 1);
        QVERIFY2(Messages().at(0).contains(QStringLiteral("Limite por dia inválido (0)")),
                 qPrintable(Messages().at(0)));
        QCOMPARE(governador(), QString());

        Dialogs::ClearShown();
        form.limiteDiario->setValue(40);
        form.aquecimento->setText(QStringLiteral("5, 10, 20"));
        // A variation of 11 s is refused against this customer's wait of 10 s, while 4 s is
        // accepted below. value(0) yields an empty text when there is no message, so the check
        // fails cleanly instead of reading past the list.
        form.variacaoSegundos->setValue(11);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QVERIFY2(Messages().value(0).contains(QStringLiteral("Variação do intervalo inválida")),
                 qPrintable(Messages().join(QLatin1Char('\n'))));

        Dialogs::ClearShown();
        form.variacaoSegundos->setValue(4);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(Messages(), QStringList());
        // In column order: on (S), 40 per day, 30 per hour, the warm-up steps and 4 s of
        // variation. The hourly 30 was never set by the test, so values left as shown are stored
        // together with the edited ones.
        QCOMPARE(governador(), QStringLiteral("S|40|30|5, 10, 20|4"));

        TForm_configuracao again;
        again.show();
        again.PageControl1->setCurrentWidget(again.TabSheet2);
        QVERIFY(again.governadorLigado->isChecked());
        QCOMPARE(again.limiteDiario->value(), 40);
        QCOMPARE(again.silencioInicio->text(), QStringLiteral("21:00"));
        QCOMPARE(again.silencioFim->text(), QStringLiteral("08:00"));
    }

    void imageFolderAction()
    {
        TForm_configuracao form;
        // Nobody logged in: no row, nothing happens.
        Dialogs::QueueFileName(QStringLiteral("/tmp/never/x.png"));
        form.Vinculadiretriodopc1->trigger();
        QVERIFY(Dialogs::Shown().isEmpty());
        // Taking the queued name here proves the action did not use it, and also empties the queue
        // so it cannot answer the next file dialog.
        QCOMPARE(Dialogs::OpenFile(QString(), QString()), QStringLiteral("/tmp/never/x.png")); // still unused
        Dialogs::ClearShown();

        FDao->codigo_cliente = 1;
        FDao->qconfiguracao->Open();
        Dialogs::QueueFileName(QStringLiteral("/srv/campanhas/imagens/promo.png"));
        form.Vinculadiretriodopc1->trigger();
        // Only the folder is stored, with its final slash: choosing
        // /srv/campanhas/imagens/promo.png gives /srv/campanhas/imagens/.
        QCOMPARE(
            FDb.Scalar(QStringLiteral("select diretorio_imagem from cliente where codigo = 1")).toString(),
            QStringLiteral("/srv/campanhas/imagens/"));
        QCOMPARE(form.DBGrid1->model()->index(0, 3).data().toString(),
                 QStringLiteral("/srv/campanhas/imagens/"));

        // An empty file name is how a cancelled dialog answers; the stored folder must survive it
        // instead of being overwritten with nothing.
        Dialogs::QueueFileName(QString()); // cancelled
        form.Vinculadiretriodopc1->trigger();
        QCOMPARE(
            FDb.Scalar(QStringLiteral("select diretorio_imagem from cliente where codigo = 1")).toString(),
            QStringLiteral("/srv/campanhas/imagens/"));
    }

    void unreachableServerShowsTheErrorAndTheWindowStays()
    {
        WriteConnection(1);
        // The old DAO is destroyed before the new one is built. Assigning the new one directly
        // would construct it while the old one still existed.
        FDao.reset();
        FDao = std::make_unique<TBotDAO>(nullptr, IniFile());
        TForm_configuracao form;
        form.show();
        Login(form, QStringLiteral("demo"), QStringLiteral("demo123"));
        const auto shown = Dialogs::Shown();
        // One dialog for the whole sequence: building the DAO and opening the form add none of
        // their own, and the login attempt reports its failure once.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).Kind, QStringLiteral("error"));
        QVERIFY2(shown.at(0).Text.contains(QStringLiteral("(HOST e PORT no ERP.INI)")),
                 qPrintable(shown.at(0).Text));
        QVERIFY(form.isVisible());
        QCOMPARE(FDao->codigo_cliente, 0);
        // The settings can still be corrected and saved.
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        // Saving must not need a working connection, or a wrong port could never be corrected from
        // this window.
        form.port->setText(QString::number(FServer.Port));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(TIniFile(IniFile()).ReadString(ErpSection, QStringLiteral("PORT"), QString()),
                 QString::number(FServer.Port));
    }

    // Page "Descadastro": the customer's words and confirmation, a refused list kept in the field with
    // the reason, the opted-out numbers, and the opt-in after the operator confirms.
    void optOutPage()
    {
        TForm_configuracao form;
        form.show();
        Login(form, QStringLiteral("demo"), QStringLiteral("demo123"));
        form.PageControl1->setCurrentWidget(form.TabSheet4);
        QCOMPARE(form.PageControl1->tabText(form.PageControl1->indexOf(form.TabSheet4)),
                 QStringLiteral("Descadastro"));
        QCOMPARE(form.GroupDescadastro->title(), QStringLiteral("Descadastro"));
        // No row exists yet for this customer, so the page shows the default words and the default
        // confirmation text.
        QCOMPARE(form.palavrasDescadastro->text(), QStringLiteral("SAIR, PARAR, STOP, CANCELAR"));
        QCOMPARE(form.confirmacaoDescadastro->toPlainText(), ConfirmacaoDescadastroPadrao());

        // "não quero" is two words, and an entry must be a single one. The typed list stays in the
        // field for correction and the table stays empty.
        form.palavrasDescadastro->setText(QStringLiteral("SAIR, não quero"));
        Dialogs::ClearShown();
        QTest::mouseClick(form.GravarDescadastro, Qt::LeftButton);
        QVERIFY2(Messages().join('|').contains(QStringLiteral("mais de uma palavra")),
                 qPrintable(Messages().join('|')));
        QCOMPARE(form.palavrasDescadastro->text(), QStringLiteral("SAIR, não quero"));
        QCOMPARE(FDb.Scalar(QStringLiteral("select count(*) from talvecast_descadastro_config")).toInt(), 0);
        form.palavrasDescadastro->setText(QStringLiteral("sair; basta"));
        form.confirmacaoDescadastro->setPlainText(QStringLiteral("Pronto, você saiu."));
        QTest::mouseClick(form.GravarDescadastro, Qt::LeftButton);
        // A semicolon is accepted as separator but stored as a comma: "sair; basta" becomes "sair,
        // basta", and the field is refreshed to the stored form.
        QCOMPARE(
            FDb.Scalar(QStringLiteral("select palavras from talvecast_descadastro_config where cliente = 1"))
                .toString(),
            QStringLiteral("sair, basta"));
        QCOMPARE(form.palavrasDescadastro->text(), QStringLiteral("sair, basta"));

        TRegistroDescadastro r(*FDao);
        const qint64 codigo = r.Registra(1, QStringLiteral("5511988880001@c.us"), QStringLiteral("Ana"),
                                         QStringLiteral("basta"), QStringLiteral("m1"));
        // The page is already in front, so its show handler is called directly to load the number
        // registered just above.
        form.TabSheet4Show();
        QCOMPARE(form.gradeDescadastros->rowCount(), 1);
        // The grid shows the bare number; the "@c.us" ending passed to Registra is left out.
        QCOMPARE(form.gradeDescadastros->item(0, 0)->text(), QStringLiteral("5511988880001"));
        QCOMPARE(form.gradeDescadastros->item(0, 2)->text(), QStringLiteral("basta"));
        form.gradeDescadastros->selectRow(0);
        // The answer has to be queued before the click, because the confirmation is asked while
        // the click is handled. After mrNo the opt-out must still be in force; only mrYes ends it.
        Dialogs::QueueAnswer(mrNo);
        QTest::mouseClick(form.ReativarDescadastro, Qt::LeftButton);
        QVERIFY(r.Le(codigo).Vigente());
        Dialogs::QueueAnswer(mrYes);
        QTest::mouseClick(form.ReativarDescadastro, Qt::LeftButton);
        QVERIFY(!r.Le(codigo).Vigente());
        // The row stays listed after the opt-in, with the login that did it in column 6. A second
        // try on the same row is therefore possible and must be answered with a message.
        QVERIFY(form.gradeDescadastros->item(0, 6)->text().startsWith(QLatin1String("demo (")));
        form.gradeDescadastros->selectRow(0);
        Dialogs::ClearShown();
        QTest::mouseClick(form.ReativarDescadastro, Qt::LeftButton);
        QVERIFY(Messages().join('|').contains(QStringLiteral("já foi reativado")));
    }

    // Esc is sent once to a text box and once to a grid, since either widget could handle the key
    // itself and keep it from the window.
    void escAndFecharClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc in a text box") << "esc";
        QTest::newRow("Esc in a grid") << "escgrid";
        QTest::newRow("Fechar") << "fechar";
    }
    void escAndFecharClose()
    {
        QFETCH(QString, how);
        TForm_configuracao form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (how == QLatin1String("esc"))
            QTest::keyClick(form.Edit2, Qt::Key_Escape);
        else if (how == QLatin1String("escgrid"))
            QTest::keyClick(form.DBGrid2, Qt::Key_Escape);
        else
            QTest::mouseClick(form.Button5, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // The global pointer must be cleared on closing, even though the form object itself still
        // lives until this function ends.
        QVERIFY(!Form_configuracao);
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestConfiguracao)
#include "tst_configuracao.moc"

// The data module against a real MariaDB server: ERP.INI handling, the named queries with their
// bindings, RetornaValor, the catalogue.
#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "platform/DialogService.h"
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

class TestBotDAO : public QObject, private TDataModuleFixture
{
    Q_OBJECT

    std::unique_ptr<TBotDAO> Connected()
    {
        // The file is removed and written again, so a bad port or clear-text password left by an
        // earlier case cannot reach this module.
        WriteConnection(FServer.Port);
        return std::make_unique<TBotDAO>(nullptr, IniFile());
    }

    // Collects one column from the first row to Eof and leaves the query there. A caller that
    // needs the first of several rows must call First() again; with a single row, that row can
    // still be read.
    static QList<int> Column(TQuery &q, const QString &field)
    {
        QList<int> out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(field).AsInteger();
        return out;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Boxes are recorded for Dialogs::Shown() instead of waiting for a click that nobody would
        // give.
        Dialogs::SetNonInteractive(true);
        // This must come before Create(), which ends the whole program with qFatal when it cannot
        // connect. A skip here skips all the cases.
        TALVECAST_REQUIRE_DB(FServer);
        // The two flags load the indexes and the demo rows, whose codes the cases below expect.
        // The process id is added to the name, so two runs at once do not drop each other's
        // database.
        FDb.Create(QStringLiteral("tst_botdao"), true, true);
    }
    void init() { Dialogs::ClearShown(); }

    void missingIniUsesTheDefaults()
    {
        // The folder does not exist, so every value below is one the module holds without any
        // file.
        TBotDAO dao(nullptr, FDir.filePath(QStringLiteral("nowhere/ERP.INI")));
        QCOMPARE(dao.con.HostName, QStringLiteral("LOCALHOST"));
        QCOMPARE(dao.con.Port, 3306);
        QCOMPARE(dao.con.Database, QStringLiteral("chatbot"));
        QCOMPARE(dao.con.User, QString());
        QCOMPARE(dao.con.Password, QString());
        // Building the module opens no link; that waits for the first query.
        QVERIFY(!dao.con.Connected());
        QVERIFY(Dialogs::Shown().isEmpty());
        QCOMPARE(dao._versao, VersaoExe());
        QCOMPARE(dao.codigo_cliente, 0);
        QCOMPARE(dao.disparo_atual, 0);
    }

    void badPortShowsOneBoxAndKeepsEarlierSettings_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("not a number") << "abc";
        QTest::newRow("empty, as saved from an empty box") << "";
    }
    void badPortShowsOneBoxAndKeepsEarlierSettings()
    {
        QFETCH(QString, port);
        {
            QFile::remove(IniFile());
            TIniFile ini(IniFile());
            ini.WriteString(ErpSection, QStringLiteral("HOST"), QStringLiteral("db.example"));
            ini.WriteString(ErpSection, QStringLiteral("DATABASE"), QStringLiteral("vendas"));
            ini.WriteString(ErpSection, QStringLiteral("PORT"), port);
            ini.WriteString(ErpSection, QStringLiteral("USER"), QStringLiteral("someone"));
        }
        TBotDAO dao(nullptr, IniFile());
        const auto shown = Dialogs::Shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).Text,
                 QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. PORT=\"%1\" no ERP.INI "
                                "não é um número de porta (\"Porta\" em \"Configurações\").")
                     .arg(port));
        QCOMPARE(dao.con.HostName, QStringLiteral("db.example"));
        QCOMPARE(dao.con.Database, QStringLiteral("vendas"));
        QCOMPARE(dao.con.Port, 9056);
        QCOMPARE(dao.con.User, QString());
    }

    void clearTextPasswordIsIgnoredWithAWarning()
    {
        WriteConnection(FServer.Port);
        // Replaces the protected value just written with plain text, leaving the other keys good.
        TIniFile(IniFile()).WriteString(ErpSection, QStringLiteral("PASSWORD"),
                                        QStringLiteral("typed-by-hand"));
        TBotDAO dao(nullptr, IniFile());
        // A value that is not in the protected form counts as no password; it is not used as
        // typed.
        QCOMPARE(dao.con.Password, QString());
        const auto shown = Dialogs::Shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).Type, TMsgDlgType::mtWarning);
        QVERIFY(shown.at(0).Text.contains(QStringLiteral("\"PASSWORD\"")));
        // The warning names the key but must not repeat the password on the screen.
        QVERIFY(!shown.at(0).Text.contains(QStringLiteral("typed-by-hand")));
    }

    void connectsOnFirstUseWithTheProtectedPassword()
    {
        auto dao = Connected();
        QVERIFY(Dialogs::Shown().isEmpty());
        QVERIFY(!dao->con.Connected());
        // The server itself names the current database, which shows that the DATABASE key was used
        // and not a default.
        QCOMPARE(dao->RetornaValor(QStringLiteral("select database()"), QStringLiteral("S")), FDb.Name());
        QVERIFY(dao->con.Connected());
        QFile f(IniFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Needs a test server user with a password, because every byte array contains the empty
        // one.
        QVERIFY(!f.readAll().contains(FServer.Password.toUtf8()));
    }

    void unreachableServerRaisesAndTheModuleStaysUsable()
    {
        // No database server is expected on port 1, so opening the link fails.
        WriteConnection(1);
        TBotDAO dao(nullptr, IniFile());
        dao.codigo_cliente = 1;
        try {
            // An empty situacao means no filter. The binding is made once and must survive the
            // failed Open() for the second one below.
            dao.qcampanhas->ParamByName(QStringLiteral("situacao")).SetAsString(QString());
            dao.qcampanhas->Open();
            QFAIL("must raise");
        } catch (const EDatabaseError &e) {
            // Only one word is compared, in any case, as the rest of the text comes from the
            // database driver.
            QVERIFY2(e.Message().contains(QStringLiteral("connect"), Qt::CaseInsensitive),
                     qPrintable(e.Message()));
        }
        QVERIFY(!dao.qcampanhas->Active());
        // A server that comes back later is reached by the next use.
        dao.con.Port = FServer.Port;
        // The same query object is opened again with its old binding; a new port on the connection
        // is enough, without a new module.
        dao.qcampanhas->Open();
        QCOMPARE(dao.qcampanhas->RecordCount(), 5);
    }

    void campaignListFilterAndOrder_data()
    {
        QTest::addColumn<int>("cliente");
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QList<int>>("campanhas");
        QTest::addColumn<QList<int>>("codigos");
        // The list has one row per codigo, not per campaign: campaign 101 holds codes 2 and 1 and
        // so appears twice.
        QTest::newRow("all, newest campaign first, then highest code")
            << 1 << "" << QList<int>{104, 103, 102, 101, 101} << QList<int>{5, 4, 3, 2, 1};
        QTest::newRow("Novos") << 1 << "A" << QList<int>{101, 101} << QList<int>{2, 1};
        // Code 4 is missing here because its status is P, which no filter letter in this table
        // selects; it shows only in the unfiltered list.
        QTest::newRow("Pausados") << 1 << "U" << QList<int>{102} << QList<int>{3};
        QTest::newRow("Finalizados") << 1 << "E" << QList<int>{104} << QList<int>{5};
        QTest::newRow("other customer sees only its own") << 2 << "" << QList<int>{201} << QList<int>{6};
        QTest::newRow("nobody logged in") << 0 << "" << QList<int>{} << QList<int>{};
    }
    void campaignListFilterAndOrder()
    {
        QFETCH(int, cliente);
        QFETCH(QString, situacao);
        QFETCH(QList<int>, campanhas);
        QFETCH(QList<int>, codigos);
        auto dao = Connected();
        // The customer is never bound by the test. The module puts its own codigo_cliente into the
        // query, and only situacao is left to the caller.
        dao->codigo_cliente = cliente;
        dao->qcampanhas->ParamByName(QStringLiteral("situacao")).SetAsString(situacao);
        dao->qcampanhas->Open();
        QCOMPARE(Column(*dao->qcampanhas, QStringLiteral("campanha")), campanhas);
        QCOMPARE(Column(*dao->qcampanhas, QStringLiteral("codigo")), codigos);
        // A field's name is the query's name followed by the column's: qcampanhas and status give
        // qcampanhasstatus.
        QCOMPARE(dao->qcampanhas->FieldByName(QStringLiteral("status")).Name(),
                 QStringLiteral("qcampanhasstatus"));
    }

    void campaignQueriesSelectTheRightContacts()
    {
        auto dao = Connected();
        // Both qdisparo_clientes and qdisparos take their campaign from this number, so neither is
        // bound here.
        dao->disparo_atual = 101;
        dao->qdisparo_clientes->Open();
        // The order is part of the check: contact 3 comes before contact 2, so sorting by contact
        // number would fail.
        QCOMPARE(Column(*dao->qdisparo_clientes, QStringLiteral("contato")), (QList<int>{1, 3, 2}));
        // Column() has run to the end, so the query goes back to contact 1 before its telephone is
        // read.
        dao->qdisparo_clientes->First();
        QCOMPARE(dao->qdisparo_clientes->FieldByName(QStringLiteral("telefone")).AsString(),
                 QStringLiteral("(11) 91234-0001"));

        dao->qdisparos->Open();
        QCOMPARE(dao->qdisparos->RecordCount(), 2);
        QCOMPARE(dao->qdisparos->FieldByName(QStringLiteral("nomearquivo")).AsString(),
                 QStringLiteral("promo.png"));
        dao->qdisparos->Next();
        // A message without a file has NULL in this column, which is not the same as an empty
        // name.
        QVERIFY(dao->qdisparos->FieldByName(QStringLiteral("nomearquivo")).IsNull());

        // The validation and clean-up queries are bound by their callers.
        dao->qvalidar->ParamByName(QStringLiteral("campanha")).SetAsInteger(101);
        dao->qvalidar->Open();
        QCOMPARE(Column(*dao->qvalidar, QStringLiteral("codigo")), (QList<int>{1, 2}));
        dao->qapagaconversa->ParamByName(QStringLiteral("campanha")).SetAsInteger(102);
        dao->qapagaconversa->Open();
        QCOMPARE(Column(*dao->qapagaconversa, QStringLiteral("codigo")), (QList<int>{3}));
        QCOMPARE(dao->qapagaconversa->FieldByName(QStringLiteral("enviado")).AsString(), QStringLiteral("S"));
    }

    void retornaValorBothKinds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("expected");
        // Kind "E" runs a statement and answers "OK" even when no row matched.
        QTest::newRow("update matching nothing")
            << "update whatsap_contatos set nome = nome where codigo = -1"
            << "E"
            << "OK";
        // No row gives an empty text and not an error, so a caller cannot tell it from an empty
        // value.
        QTest::newRow("select without a row") << "select nome from whatsap_contatos where codigo = -1"
                                              << "S"
                                              << "";
        QTest::newRow("first column of the first row")
            << "select nome, codigo from whatsap_contatos order by codigo"
            << "S"
            << "Ana";
        // An empty kind also reads a value. Dates come back as day/month/year, so 15 September
        // 2026 becomes 15/09/2026.
        QTest::newRow("a date as text") << "select data from whatsap_disparo where codigo = 5"
                                        << ""
                                        << "15/09/2026";
    }
    void retornaValorBothKinds()
    {
        QFETCH(QString, sql);
        QFETCH(QString, tipo);
        QFETCH(QString, expected);
        auto dao = Connected();
        QCOMPARE(dao->RetornaValor(sql, tipo), expected);
        QCOMPARE(RetornaValor(sql, tipo), expected); // the global twin goes through the same module
        // The shared helper query is closed again after each call.
        QVERIFY(!dao->qaux->Active());
    }

    void retornaValorBindsOutsideText()
    {
        // The module is kept alive because the global function works through it.
        auto dao = Connected();
        // Pasted into the SQL, these quotes would make a condition that is true for every contact.
        // Bound as a value, the text is only compared with id_whatsap, matches nothing and counts
        // 0.
        const QString id = QStringLiteral("x\" or \"1\"=\"1");
        QCOMPARE(RetornaValor(QStringLiteral("select count(*) from whatsap_contatos where id_whatsap = :id"),
                              QStringLiteral("S"), {{QStringLiteral("id"), id}}),
                 QStringLiteral("0"));
    }

    void retornaValorErrorText()
    {
        auto dao = Connected();
        const QString sql = QStringLiteral("select * from tabela_que_nao_existe");
        try {
            RetornaValor(sql, QStringLiteral("S"));
            QFAIL("must raise");
        } catch (const Exception &e) {
            // The carriage returns and the quoted statement are part of the expected text; the
            // server's own message follows after "ERRO: ".
            const QString prefix =
                QStringLiteral("Erro na execução do SQL: \r \"") + sql + QStringLiteral("\" \r ERRO: ");
            QVERIFY2(e.Message().startsWith(prefix), qPrintable(e.Message()));
            QVERIFY2(e.Message().mid(prefix.size()).contains(QStringLiteral("tabela_que_nao_existe")),
                     qPrintable(e.Message()));
        }
        // The helper query must be closed after a failure too, or the next call would find it
        // open.
        QVERIFY(!dao->qaux->Active());
    }

    void catalogueRegisteredTwiceKeepsOneCurrent()
    {
        auto dao = Connected();
        FDb.Exec(QStringLiteral("delete from catalogo"));
        // An empty catalogue gives an empty stream, not a null pointer.
        QCOMPARE(dao->MostrarCatalogo()->size(), 0);
        // The lengths are given because the data holds a zero byte, where a plain C string would
        // end. The check covers storing binary data whole.
        QByteArray first("\x89PNG first\0\xff", 12);
        QByteArray second("\x89PNG second\0\x01\x02", 15);
        for (const QByteArray &bytes : {first, second}) {
            QFile f(FDir.filePath(QStringLiteral("catalogo.png")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            // Closing writes the buffered bytes to disk before the module reads the file by its
            // name.
            f.close();
            dao->RegistrarCatalogo(f.fileName());
        }
        // The earlier picture stays as a row but loses its 'S'; registering adds a row and moves
        // the mark to it.
        QCOMPARE(FDb.Scalar(QStringLiteral("select count(*) from catalogo")).toInt(), 2);
        QCOMPARE(FDb.Scalar(QStringLiteral("select count(*) from catalogo where ativo = 'S'")).toInt(), 1);
        auto stream = dao->MostrarCatalogo();
        // The stream is handed over at its start, so a reader gets the whole picture without
        // seeking.
        QCOMPARE(stream->pos(), 0);
        QCOMPARE(stream->readAll(), second);

        // An unreadable file changes nothing.
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 dao->RegistrarCatalogo(FDir.filePath(QStringLiteral("missing.png"))));
        // The failed call must not have cleared the mark of the current picture before it found
        // the file missing.
        QCOMPARE(dao->MostrarCatalogo()->readAll(), second);
    }
};

// No widgets are created, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestBotDAO)
#include "tst_botdao.moc"

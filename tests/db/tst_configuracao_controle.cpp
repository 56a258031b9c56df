// The login and settings decisions called directly, without the window, against a real MariaDB
// with the demo data (login "demo" / "demo123", customer 1; campaigns 101 "A", 102 "U", 103 "P",
// 104 "E").

#include "app/uBotDAO.h"
#include "app/uConfiguracaoControle.h"
#include "platform/TIniFile.h"
#include "tests/db/DbFixture.h"

#include <QtTest>

class TstConfiguracaoControle : public QObject, private TDataModuleFixture
{
    Q_OBJECT
    std::unique_ptr<TBotDAO> FDao;

    // The list row of a campaign number, with the filter "Todos".
    int RowOf(TConfiguracaoControle &c, int campanha)
    {
        // Loaded just before the search, so that the row returned fits the list EscolheCampanha()
        // then works on; loading again with another filter could shift it.
        c.CarregaCampanhas(0);
        TQuery &q = *FDao->qcampanhas;
        for (int r = 0; r < q.RecordCount(); ++r)
            if (q.Value(r, q.FieldByName(QStringLiteral("campanha")).Index()).toInt() == campanha)
                return r;
        // A campaign missing from the demo data shows up as -1 here, and the caller stops on it
        // instead of mistaking it for a refusal.
        return -1;
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_configuracao_controle"), true, true);
    }
    void init()
    {
        FDb.Truncate();
        FDb.LoadDemo();
        // ERP.INI must name the test database before the TBotDAO below is built from its path.
        WriteErpConnection(IniFile(), FServer, FDb.Name(), FServer.Port);
        FDao = std::make_unique<TBotDAO>(nullptr, IniFile());
    }
    // Released after each row, before the next init() empties the tables and rewrites the ini file
    // it was built on.
    void cleanup() { FDao.reset(); }

    void login_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<int>("cliente");
        QTest::newRow("right") << "demo"
                               << "demo123" << 1;
        QTest::newRow("wrong password") << "demo"
                                        << "demo124" << 0;
        QTest::newRow("unknown user") << "ninguem"
                                      << "demo123" << 0;
        // Pasted between quotes into SQL text, this name would read 'demo' or '1'='1' and bring in
        // a condition that is true. Expecting customer 0 shows that it is compared as one plain
        // value.
        QTest::newRow("quote in the user") << "demo' or '1'='1"
                                           << "x" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }
    void login()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, senha);
        QFETCH(int, cliente);
        TConfiguracaoControle c(*FDao);
        QCOMPARE(c.Login(usuario, senha), cliente != 0);
        // Customer 0 stands for "not logged in": "right" expects true and 1, the other rows false
        // and 0.
        QCOMPARE(FDao->codigo_cliente, cliente);
        QCOMPARE(c.Logado(), cliente != 0);
        if (cliente) {
            // Remembered, the password never in clear text; the customer's settings row is read.
            QCOMPARE(c.LoginLembrado(), usuario);
            QCOMPARE(c.SenhaLembrada(), senha);
            QVERIFY(!IniText().contains(senha));
            QVERIFY(c.TemConfiguracao());
        } else {
            QVERIFY(c.LoginLembrado().isEmpty());
        }
    }

    void connectionKeys()
    {
        // init() has just written ERP.INI; without the file, LeConexao() has to answer the
        // defaults compared below.
        QFile::remove(IniFile());
        TConfiguracaoControle c(*FDao);
        const TConexaoErp shown = c.LeConexao();
        QCOMPARE(shown.Host, QStringLiteral("LOCALHOST"));
        QCOMPARE(shown.Port, QStringLiteral("3306"));
        QCOMPARE(shown.Database, QStringLiteral("brundelix"));
        QVERIFY(shown.User.isEmpty() && shown.Password.isEmpty() && shown.SenhaAdm.isEmpty());

        // The port is left empty to tell a key saved empty, which reads back empty, from a missing
        // key, which reads as 3306.
        c.GravaConexao({"db.example", "", "campanhas", "talvecast", "s3gredo!", "adm#1"});
        QStringList avisos;
        const TConexaoErp read = c.LeConexao(&avisos);
        QVERIFY(avisos.isEmpty());
        QCOMPARE(read.Host, QStringLiteral("db.example"));
        QCOMPARE(read.Port, QString()); // written unchanged, even empty
        QCOMPARE(read.Database, QStringLiteral("campanhas"));
        QCOMPARE(read.Password, QStringLiteral("s3gredo!"));
        QCOMPARE(read.SenhaAdm, QStringLiteral("adm#1"));
        QVERIFY(!IniText().contains(QStringLiteral("s3gredo!")));
        QVERIFY(!IniText().contains(QStringLiteral("adm#1")));

        // A value typed in clear by hand is not taken, and the page says so.
        TIniFile(IniFile()).WriteString(ErpSection, QStringLiteral("PASSWORD"), QStringLiteral("clear"));
        QVERIFY(c.LeConexao(&avisos).Password.isEmpty());
        // avisos was empty up to here, so the single entry is the notice about PASSWORD.
        QCOMPARE(avisos.size(), 1);
    }

    void chooseCampaign_data()
    {
        QTest::addColumn<int>("campanha");
        QTest::addColumn<int>("escolha");
        QTest::addColumn<int>("atual");
        QTest::newRow("new") << 101 << int(TConfiguracaoControle::TEscolha::Aceita) << 101;
        QTest::newRow("paused by the operator") << 102 << int(TConfiguracaoControle::TEscolha::Aceita) << 102;
        QTest::newRow("paused by the office") << 103 << int(TConfiguracaoControle::TEscolha::Recusada) << 0;
        QTest::newRow("finished") << 104 << int(TConfiguracaoControle::TEscolha::Recusada) << 0;
    }
    void chooseCampaign()
    {
        QFETCH(int, campanha);
        QFETCH(int, escolha);
        QFETCH(int, atual);
        TConfiguracaoControle c(*FDao);
        QVERIFY(c.Login(QStringLiteral("demo"), QStringLiteral("demo123")));
        FDao->disparo_atual = 999; // a refusal clears an earlier choice
        const int row = RowOf(c, campanha);
        QVERIFY(row >= 0);
        QCOMPARE(int(c.EscolheCampanha(row)), escolha);
        QCOMPARE(c.CampanhaEscolhida(), atual);
    }

    void chooseOutsideTheList()
    {
        TConfiguracaoControle c(*FDao);
        QCOMPARE(c.EscolheCampanha(0), TConfiguracaoControle::TEscolha::SemLinha); // not listed yet
        QVERIFY(c.Login(QStringLiteral("demo"), QStringLiteral("demo123")));
        c.CarregaCampanhas(0);
        QCOMPARE(c.EscolheCampanha(-1), TConfiguracaoControle::TEscolha::SemLinha);
        // Rows count from 0, so the record count is the first index past the end.
        QCOMPARE(c.EscolheCampanha(FDao->qcampanhas->RecordCount()),
                 TConfiguracaoControle::TEscolha::SemLinha);
        QCOMPARE(c.CampanhaEscolhida(), 0);
    }

    void imageFolder()
    {
        TConfiguracaoControle c(*FDao);
        QVERIFY(!c.TemConfiguracao());
        QVERIFY(c.Login(QStringLiteral("demo"), QStringLiteral("demo123")));
        QTemporaryDir images;
        // foto.png is not created: the folder comes from the path alone. For /tmp/x/foto.png the
        // expected value is /tmp/x/, with the closing separator.
        c.VinculaDiretorio(images.filePath(QStringLiteral("foto.png")));
        const QString expected = QDir::toNativeSeparators(images.path()) + QDir::separator();
        QCOMPARE(c.DiretorioImagem(), expected);
        // Read from the table itself, so a value kept just in memory would not pass.
        QCOMPARE(
            FDb.Scalar(QStringLiteral("select diretorio_imagem from cliente where codigo = 1")).toString(),
            expected);
    }
};

QTEST_GUILESS_MAIN(TstConfiguracaoControle)
#include "tst_configuracao_controle.moc"

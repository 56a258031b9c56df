// The campaign report against a real MariaDB server: what a spreadsheet gets (byte order mark,
// separator, quoting, line ends), the per-contact values, values that look like formulas, accents,
// an empty or unknown campaign, a database that cannot be reached, and the support tool's report.

#include "app/uBotDAO.h"
#include "app/uDiarioEnvios.h"
#include "app/uRegistroDescadastro.h"
#include "app/uRelatorioCampanha.h"
#include "platform/DialogService.h"
#include "tests/db/DbFixture.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TRows = QList<QStringList>;

// Reads the report back the way a spreadsheet does: ';' separated, '"' quoted with doubled quotes,
// CR LF between records (line breaks inside quotes belong to the field).
TRows ParseCsv(const QByteArray &bytes, bool *wellFormed)
{
    *wellFormed = bytes.startsWith("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8(bytes.mid(3));
    TRows rows;
    QStringList row;
    QString field;
    int i = 0;
    // Each pass reads one field and its terminator, so i stands on an opening quote at the top of
    // the loop. A record joins rows only once its CR LF is seen; an early return hands back the
    // complete records read so far.
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('"')) { // every field is quoted
            *wellFormed = false;
            return rows;
        }
        ++i;
        field.clear();
        for (;;) {
            if (i >= text.size()) {
                *wellFormed = false;
                return rows;
            }
            if (text.at(i) == QLatin1Char('"')) {
                // The look-ahead has to come before the quote is taken as the closing one. In
                // "a""b" the quote at index 2 is followed by another, so one quote is added and i
                // jumps to 4; the quote at index 5 has no partner and ends the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            field += text.at(i++);
        }
        row << field;
        // mid() instead of at(), because i may already equal the text's size after a closing
        // quote. It then returns an empty string, both comparisons fail and the missing line end
        // is reported as malformed.
        if (text.mid(i, 1) == QLatin1String(";")) {
            ++i;
        } else if (text.mid(i, 2) == QLatin1String("\r\n")) {
            i += 2;
            rows << row;
            row.clear();
        } else {
            *wellFormed = false;
            return rows;
        }
    }
    return rows;
}

const QStringList Header{"Contato",
                         "Nome",
                         "Telefone",
                         "Id WhatsApp",
                         "Validado",
                         "Tem WhatsApp",
                         "Ativo",
                         "Enviado",
                         "Data do envio",
                         "Hora do envio",
                         "Mensagem",
                         "Título da mensagem",
                         "Resultado do último envio",
                         "Motivo",
                         "Data e hora da tentativa",
                         "Mensagem enviada",
                         "Entrega",
                         "Descadastro"};
// A contact never tried and not opted out: the send journal's columns and the opt-out's are empty.
const QStringList SemTentativa{"", "", "", "", "", ""};

} // namespace

class TestRelatorioCampanha : public QObject, private TDataModuleFixture
{
    Q_OBJECT
    std::unique_ptr<TBotDAO> FDao;

    // Lets an exception from the export pass to the caller. The slots that expect an error
    // therefore call the export themselves, so that they can also look at the buffer afterwards.
    QByteArray Export(int campanha)
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ExportarRelatorioCampanha(*FDao, campanha, out);
        return out.data();
    }

    TRows Rows(int campanha)
    {
        bool ok = false;
        const TRows rows = ParseCsv(Export(campanha), &ok);
        // QVERIFY2 leaves its function with a plain return, which does not fit a function
        // returning TRows, hence the lambda. A failure is recorded but does not stop this method:
        // the caller still gets the rows parsed up to the fault.
        [&] { QVERIFY2(ok, "the report is not well-formed CSV"); }();
        return rows;
    }

    // A campaign of its own whose only contact has the given name and phone.
    int CampaignWithContact(const QString &nome, const QString &telefone)
    {
        // Counts on across calls because inserted rows stay in the database between data rows. The
        // first call gives 501, the next 502, clear of campaigns 101, 102 and 400 and of 999,
        // which has to stay unknown.
        static int next = 500;
        const int campanha = ++next;
        // One number serves as message row, campaign and contact code, so the link row below can
        // use %1 for both of its sides.
        FDb.Exec(QStringLiteral("INSERT INTO whatsap_disparo (codigo, campanha, titulo, status, empresa) "
                                "VALUES (%1, %1, 'Teste', 'A', 1)")
                     .arg(campanha));
        // The contact goes in through bound values because the names under test hold apostrophes,
        // quotes and line breaks. Pasted into the statement, the apostrophes in =cmd|' /C calc'!A0
        // would end the SQL literal.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("report")));
        q.prepare(QStringLiteral("INSERT INTO whatsap_contatos (codigo, nome, telefone) VALUES (?, ?, ?)"));
        q.addBindValue(campanha);
        q.addBindValue(nome);
        q.addBindValue(telefone);
        if (!q.exec())
            qFatal("insert failed: %s", qPrintable(q.lastError().text()));
        FDb.Exec(QStringLiteral("INSERT INTO whatsap_disparo_contatos (disparo, contato) VALUES (%1, %1)")
                     .arg(campanha));
        return campanha;
    }

private slots:
    void initTestCase()
    {
        // Has to come before the connection file is written: its password is protected with a key
        // kept under the configuration folder, and test mode moves that folder away from the
        // user's own.
        QStandardPaths::setTestModeEnabled(true);
        Dialogs::SetNonInteractive(true);
        TALVECAST_REQUIRE_DB(FServer);
        FDb.Create(QStringLiteral("tst_relatorio"), true, true);
        WriteErpConnection(IniFile(), FServer, FDb.Name(), FServer.Port);
        FDao = std::make_unique<TBotDAO>(nullptr, IniFile());
        // A named connection of the test's own, apart from the one in FDao. CampaignWithContact
        // looks it up by this name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("report"));
        db.setHostName(FServer.Host);
        db.setPort(FServer.Port);
        db.setUserName(FServer.User);
        db.setPassword(FServer.Password);
        db.setDatabaseName(FDb.Name());
        QVERIFY(db.open());
    }
    void cleanupTestCase()
    {
        FDao.reset();
        // The handle is a temporary that is gone at the end of the statement. Qt warns when
        // removeDatabase is called while a QSqlDatabase object for the connection still exists, so
        // don't keep it in a local variable here.
        QSqlDatabase::database(QStringLiteral("report")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("report"));
    }

    void fileAsASpreadsheetReadsIt()
    {
        const QByteArray bytes = Export(101);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"Contato\";\"Nome\";"));
        QVERIFY(bytes.endsWith("\"\r\n"));
        // A doubled CR would appear if CR LF went through a text-mode translation that expands LF
        // once more.
        QVERIFY(!bytes.contains("\r\r"));
        const TRows rows = Rows(101);
        // value(0) gives an empty list when there are no rows, so an empty report fails the
        // comparison instead of running past the end of the list.
        QCOMPARE(rows.value(0), Header);
        for (const QStringList &row : rows)
            QCOMPARE(row.size(), Header.size());
    }

    void everyContactWithItsState()
    {
        // Campaign 101: two message rows, five contacts in every validation and delivery state.
        const TRows expected{
            Header,
            QStringList{"1", "Ana", "(11) 91234-0001", "", "Não", "Sim", "Sim", "Não", "", "", "1",
                        "Ofertas de novembro"} +
                SemTentativa,
            QStringList{"3", "Carla", "11912340003", "5511912340003@c.us", "Sim", "Sim", "Sim", "Não", "", "",
                        "1", "Ofertas de novembro"} +
                SemTentativa,
            QStringList{"5", "Elisa", "sem telefone", "", "Não", "Sim", "Não", "Não", "", "", "1",
                        "Ofertas de novembro"} +
                SemTentativa,
            QStringList{"2", "Bruno", "11 91234-0002", "", "Não", "Sim", "Sim", "Não", "", "", "2",
                        "Ofertas de novembro (2)"} +
                SemTentativa,
            QStringList{"4", "Davi", "(21) 3333-4444", "0", "Sim", "Não", "Sim", "Cancelado (sem WhatsApp)",
                        "", "", "2", "Ofertas de novembro (2)"} +
                SemTentativa,
        };
        // Comparing the whole list also fixes the order: contacts 1, 3 and 5 of message row 1 come
        // first, then 2 and 4 of message row 2. Inactive Elisa is still listed.
        QCOMPARE(Rows(101), expected);

        // Campaign 102: one contact sent (date and time of the hand-over), one pending; accents.
        const TRows natal = Rows(102);
        QCOMPARE(natal.size(), 3);
        QCOMPARE(natal.at(1), (QStringList{"3", "Carla", "11912340003", "5511912340003@c.us", "Sim", "Sim",
                                           "Sim", "Sim", "10/11/2026", "15:00:00", "3", "Natal"} +
                               SemTentativa));
        QCOMPARE(natal.at(2).value(1), QStringLiteral("Fábio"));
        QCOMPARE(natal.at(2).value(7), QStringLiteral("Não"));
    }

    // The last attempt of each contact, from the send journal: its outcome, reason, time, the
    // message row it actually got and the service's delivery level.
    void lastAttemptFromTheJournal()
    {
        TDiarioEnvios diario(*FDao);
        diario.Prepara();
        TTentativa primeira;
        primeira.Campanha = 102;
        primeira.Disparo = 3;
        primeira.Contato = 6;
        primeira.Mensagem = 3;
        primeira.ChatId = QStringLiteral("5531998765432@c.us");
        primeira.TextoHash = HashTexto(QStringLiteral("x"));
        primeira.Criado = QDateTime(QDate(2026, 11, 10), QTime(15, 1, 2));
        diario.FalhaAntesDoEnvio(primeira, QStringLiteral("a imagem não foi encontrada."));
        TTentativa segunda = primeira;
        segunda.Codigo = 0;
        segunda.Chave.clear();
        segunda.Motivo.clear();
        segunda.Mensagem = 4;
        segunda.Criado = QDateTime(QDate(2026, 11, 11), QTime(9, 0, 0));
        diario.Abre(segunda);
        diario.Confirmado(segunda.Codigo, 2);
        const TRows natal = Rows(102);
        QCOMPARE(natal.at(2).mid(12),
                 (QStringList{"Enviado", "", "11/11/2026 09:00:00", "4", "Entregue ao celular", ""}));
        diario.Libera(102, {}); // nothing to release
        TTentativa terceira = primeira;
        terceira.Codigo = 0;
        terceira.Chave.clear();
        terceira.Criado = QDateTime(QDate(2026, 11, 12), QTime(9, 0, 0));
        diario.FalhaAntesDoEnvio(terceira, QStringLiteral("a imagem não foi encontrada."));
        QCOMPARE(Rows(102).at(2).mid(12), (QStringList{"Não enviado", "a imagem não foi encontrada.",
                                                       "12/11/2026 09:00:00", "3", "", ""}));
        QCOMPARE(Rows(102).at(1).mid(12), SemTentativa);
        FDb.Exec(QStringLiteral("DROP TABLE talvecast_envios, talvecast_descadastros, "
                                "talvecast_descadastro_config, talvecast_esquema"));
        FDao->diario_preparado = false;
    }

    // A contact who opted out with the campaign's customer shows when; opted in again, nothing.
    void optedOutContactsAreShown()
    {
        TDiarioEnvios(*FDao).Prepara();
        TRegistroDescadastro registro(*FDao);
        // Carla's service id keeps the extra 9; the answer came from the id without it.
        const qint64 carla =
            registro.Registra(1, QStringLiteral("551112340003@c.us"), QStringLiteral("Carla"),
                              QStringLiteral("SAIR"), QStringLiteral("m1"));
        // Another customer's opt-out of Ana's number does not concern this customer's campaign.
        registro.Registra(2, QStringLiteral("551112340001@c.us"), QString(), QStringLiteral("SAIR"),
                          QStringLiteral("m2"));
        const QString quando = QStringLiteral("Descadastrado em ") +
                               registro.Le(carla).Recebido.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        TRows rows = Rows(101);
        QCOMPARE(rows.at(2).value(1), QStringLiteral("Carla"));
        QCOMPARE(rows.at(2).last(), quando);
        QCOMPARE(rows.at(1).last(), QString());   // Ana
        QCOMPARE(Rows(102).at(1).last(), quando); // the same person in the other campaign
        QVERIFY(registro.Reativa(carla, 1, QStringLiteral("operador")));
        QCOMPARE(Rows(101).at(2).last(), QString());
        FDb.Exec(QStringLiteral("DROP TABLE talvecast_envios, talvecast_descadastros, "
                                "talvecast_descadastro_config, talvecast_esquema"));
        FDao->diario_preparado = false;
    }

    void valuesThatLookLikeFormulasNeverRun_data()
    {
        // nome is stored in the database and shown is the cell after ParseCsv has undone the
        // quoting. The first seven rows gain one leading apostrophe; the other four start with a
        // letter and must come back unchanged.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("shown");
        QTest::newRow("equals") << "=1+1"
                                << "'=1+1";
        QTest::newRow("plus") << "+55 11 9999"
                              << "'+55 11 9999";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1:A9)"
                            << "'@SUM(A1:A9)";
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        QTest::newRow("carriage return") << "\r=1"
                                         << "'\r=1";
        QTest::newRow("command through DDE") << "=cmd|' /C calc'!A0"
                                             << "'=cmd|' /C calc'!A0";
        QTest::newRow("quote and separator inside") << "Zé \"o Grande\"; sócio"
                                                    << "Zé \"o Grande\"; sócio";
        // Here the CR is not the first character, so no apostrophe is added, unlike in the
        // "carriage return" row.
        QTest::newRow("line break inside") << "Ana\r\nMaria"
                                           << "Ana\r\nMaria";
        QTest::newRow("formula sign later is harmless") << "Loja 1+1=2"
                                                        << "Loja 1+1=2";
        QTest::newRow("emoji and accents") << "Conceição 🎉"
                                           << "Conceição 🎉";
    }
    void valuesThatLookLikeFormulasNeverRun()
    {
        QFETCH(QString, nome);
        QFETCH(QString, shown);
        // The phone is a formula in each data row, so the protection is checked in a second column
        // as well as in the name.
        const int campanha = CampaignWithContact(nome, QStringLiteral("=HYPERLINK(1)"));
        const TRows rows = Rows(campanha);
        // The header and one contact. The line break in "Ana\r\nMaria" must not begin another
        // record.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).value(1), shown);
        QCOMPARE(rows.at(1).value(2), QStringLiteral("'=HYPERLINK(1)"));
    }

    void campaignWithoutContactsGivesTheHeaderOnly()
    {
        // The campaign exists but has no linked contacts, which is a valid empty report; a
        // campaign without any row is the error tested next.
        FDb.Exec(QStringLiteral("INSERT INTO whatsap_disparo (codigo, campanha, titulo, status, empresa) "
                                "VALUES (400, 400, 'Vazia', 'A', 1)"));
        QCOMPARE(Rows(400), TRows{Header});
    }

    void unknownCampaignIsAnErrorAndWritesNothing()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        try {
            ExportarRelatorioCampanha(*FDao, 999, out);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("A campanha 999 não existe"));
        }
        // Not even the byte order mark may be written before the campaign is known to exist.
        QCOMPARE(out.data(), QByteArray());
    }

    void unreachableDatabaseIsAClearError()
    {
        // Port 1 goes into a settings file of its own, so the one the other slots use keeps its
        // working port.
        WriteErpConnection(FDir.filePath(QStringLiteral("off.ini")), FServer, FDb.Name(), 1);
        // Built outside the try block: creating the DAO has to succeed, and the connection failure
        // has to surface from the export.
        TBotDAO dao(nullptr, FDir.filePath(QStringLiteral("off.ini")));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        try {
            ExportarRelatorioCampanha(dao, 101, out);
            QFAIL("no exception");
        } catch (const Exception &e) {
            // Just the beginning is compared, as the text after the colon is the detail of the
            // failure; it is printed if the check fails.
            QVERIFY2(e.Message().startsWith(QStringLiteral("Não foi possível ler a campanha 101: ")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(out.data(), QByteArray());
    }

    void supportToolWritesTheSameReport()
    {
        QProcess p;
        // Test mode applies to this process alone, so the child has to be pointed at the same
        // configuration folder through its environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool decrypts ERP.INI's password with the key this test wrote it with.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        p.setProcessEnvironment(env);
        const QString tool = QStringLiteral(TALVECAST_BINARY_DIR "/zuduvuz-tool");
        // The space and the accent check that the tool takes such a path; QProcess passes
        // arguments as a list, so no shell quoting is involved.
        const QString out = FDir.filePath(QStringLiteral("relatório 101.csv"));
        p.start(tool, {"report", "--campanha", "101", "--ini", IniFile(), "--out", out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte the same, which holds as long as nothing changes campaign 101 between the
        // two exports.
        QCOMPARE(file.readAll(), Export(101));

        // To standard output.
        p.start(tool, {"report", "--ini", IniFile(), "--campanha", "102"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // Includes the byte order mark and the CR LF line ends, so the tool may not print anything
        // else to standard output.
        QCOMPARE(p.readAllStandardOutput(), Export(102));

        // Errors: a message, exit status 1, and no file.
        const QString missing = FDir.filePath(QStringLiteral("999.csv"));
        p.start(tool, {"report", "--campanha", "999", "--ini", IniFile(), "--out", missing});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardError(), QByteArray("zuduvuz-tool report: A campanha 999 não existe\n"));
        QVERIFY(!QFile::exists(missing));

        p.start(tool, {"report", "--campanha", "abc"});
        QVERIFY(p.waitForFinished(60000));
        // A campaign number that cannot be read ends with status 2, distinct from status 1 for a
        // report that failed.
        QCOMPARE(p.exitCode(), 2);
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestRelatorioCampanha)
#include "tst_relatoriocampanha.moc"

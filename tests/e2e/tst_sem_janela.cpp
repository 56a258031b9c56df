// The sender without a desktop (talvecast --headless), as a service manager runs it: a copy of the
// built program with its own settings against the test database and the simulated web client. It
// pairs through the code it prints (the text read back with zbar is what a phone outside the page
// scans), sends a small campaign and ends with it; started again on a slow campaign, SIGTERM closes
// it in order and leaves no browser process behind.

#include "app/uErpIni.h"
#include "platform/TIniFile.h"
#include "tests/db/DbFixture.h"
#include "tests/support/PageProcesses.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>

namespace {

// Every process below PRoot (its children, theirs, ...).
QSet<qint64> Descendentes(qint64 PRoot)
{
    // The map runs from a process to its parent and is read once, so a process started after this
    // moment is not in the result.
    const QHash<qint64, qint64> pai = ProcessParents();
    QSet<qint64> achados{PRoot};
    // The hash has no useful order, so a grandchild may be met before its parent is known; passes
    // repeat until one adds nothing. With 20 under 10 and 30 under 20, a pass from 10 that meets
    // 30 first adds only 20, the next adds 30, and a third ends the loop.
    for (bool mais = true; mais;) {
        mais = false;
        for (auto p = pai.cbegin(); p != pai.cend(); ++p)
            if (achados.contains(p.value()) && !achados.contains(p.key())) {
                achados.insert(p.key());
                mais = true;
            }
    }
    // The root was only the seed of the search; the caller wants what lies below it.
    achados.remove(PRoot);
    return achados;
}

// A process counts as living while its stat entry can be opened and its state is not Z. A zombie
// has already ended and only waits for its parent to collect it, so it must not count as left
// behind.
bool Vivo(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // state is looked for after the last one: in "12 (a) b) S 1" the text from two places past it
    // is "S 1".
    const QString text = QString::fromLatin1(stat.readAll());
    return !text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).startsWith(QLatin1Char('Z'));
}

// The first code in the output, as a picture: each character two module rows, a space dark.
QImage QrDoTexto(const QString &saida)
{
    // Takes the first unbroken run of code lines; other text before it is skipped and the first
    // other line after it ends the run.
    QStringList linhas;
    for (const QString &l : saida.split(QLatin1Char('\n'))) {
        // At least one full block is required, so empty lines and lines of spaces alone are not
        // taken for part of the code.
        const bool bloco =
            !l.isEmpty() && l.contains(QChar(0x2588)) && std::all_of(l.begin(), l.end(), [](QChar c) {
                return c == QLatin1Char(' ') || c == QChar(0x2588) || c == QChar(0x2580) ||
                       c == QChar(0x2584);
            });
        if (bloco)
            linhas << l;
        else if (!linhas.isEmpty())
            break;
    }
    // A null image means no code has been printed yet, which is what the caller polls on.
    if (linhas.isEmpty())
        return QImage();
    // Each module becomes a square of 6 pixels, and each text line holds two module rows: 33
    // characters by 17 lines give 198 by 204 pixels. The width comes from the first line, so the
    // lines must be equally long.
    constexpr int Px = 6;
    QImage img(int(linhas.first().size()) * Px, int(linhas.size()) * 2 * Px, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int r = 0; r < linhas.size(); ++r)
        for (int c = 0; c < linhas.at(r).size(); ++c) {
            const QChar ch = linhas.at(r).at(c);
            // The blocks are the light part, so what a character leaves uncovered is dark: a space
            // darkens both halves, the lower half block (0x2584) only the top one, the upper half
            // block (0x2580) only the bottom one, and a full block neither.
            const bool cimaEscuro = ch == QLatin1Char(' ') || ch == QChar(0x2584);
            const bool baixoEscuro = ch == QLatin1Char(' ') || ch == QChar(0x2580);
            for (int y = 0; y < Px; ++y)
                for (int x = 0; x < Px; ++x) {
                    if (cimaEscuro)
                        img.setPixel(c * Px + x, r * 2 * Px + y, qRgb(0, 0, 0));
                    if (baixoEscuro)
                        img.setPixel(c * Px + x, (r * 2 + 1) * Px + y, qRgb(0, 0, 0));
                }
        }
    return img;
}

} // namespace

class TstSemJanela : public QObject
{
    Q_OBJECT
    TTestServer FServer = TTestServer::FromEnvironment();
    // Built from FServer, so it must stay declared after it.
    TTestDatabase FDb{FServer};
    QTemporaryDir FPasta;
    // The phone outside the page: the code text it has read, which the pairing page reads.
    QString Lido() const { return FPasta.filePath(QStringLiteral("lido.txt")); }

    QString Programa() const { return FPasta.filePath(QStringLiteral("talvecast")); }

    // Reads the first column of the first row over the fixture's own named connection. A failed
    // query and an empty result both give a null string.
    QString Valor(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture-%1").arg(FDb.Name())));
        if (!q.exec(sql) || !q.next())
            return QString();
        return q.value(0).toString();
    }

    // Creates one campaign with one dispatch and its contacts, none of them sent yet. The keys
    // derive from the campaign: 910 gives dispatch 9100 and contacts 91000, 91001 and so on, the
    // first with phone "11 970091000". The contact ranges of neighbouring campaigns stay apart up
    // to 100 contacts each.
    void Campanha(int campanha, int contatos)
    {
        FDb.Exec(
            QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                           "empresa, lista) values (%1, %2, '', 'Oferta', 'Texto', 'A', 1, 'L')")
                .arg(campanha * 10)
                .arg(campanha));
        for (int i = 0; i < contatos; ++i) {
            const int codigo = campanha * 100 + i;
            FDb.Exec(
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, validado, "
                               "ativo) values (%1, 'Cliente %1', '11 9%2', 'S', 'S', 'S')")
                    .arg(codigo)
                    .arg(70000000 + codigo));
            FDb.Exec(
                QStringLiteral(
                    "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (%1, %2, 'N')")
                    .arg(campanha * 10)
                    .arg(codigo));
        }
    }

    // Returns at once, without waiting for the program to start. The caller owns the process, and
    // destroying a QProcess kills what still runs, so a check that leaves the test early does not
    // leave the program behind.
    std::unique_ptr<QProcess> Inicia(int campanha)
    {
        auto p = std::make_unique<QProcess>();
        // Keeps error output out of the text that is searched for messages and for the code.
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(Programa(),
                 {QStringLiteral("--headless"), QStringLiteral("--campanha"), QString::number(campanha)});
        return p;
    }

    // Collects output into saida until the text appears, the time is up or the process has ended.
    // What was read stays in saida, so later checks can look at the whole output of the run.
    static bool EsperaTexto(QProcess &p, QByteArray &saida, const QByteArray &texto, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!saida.contains(texto) && t.elapsed() < ms && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            saida += p.readAllStandardOutput();
        }
        // Picks up what was still buffered when the loop ended, such as the last lines of a
        // process that has just exited.
        saida += p.readAllStandardOutput();
        return saida.contains(texto);
    }

private slots:
    void initTestCase()
    {
        TALVECAST_REQUIRE_DB(FServer);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
                 "zbar-tools is missing");
        FDb.Create(QStringLiteral("tst_sem_janela"), true, true);
        // No pause between contacts, so the first campaign runs through quickly; the second test
        // sets its own slow value.
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 0, disparos_quebra = 0, "
                                "disparos_tempo_quebra = 0 where codigo = 1"));
        Campanha(910, 3);
        Campanha(911, 5);
        // A copy of the program keeps its files beside it.
        QVERIFY(QFile::copy(QStringLiteral(TALVECAST_BINARY_DIR "/talvecast"), Programa()));
        QVERIFY(QFile::copy(QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim/js.abr"),
                            FPasta.filePath(QStringLiteral("js.abr"))));
        const QString ini = FPasta.filePath(QStringLiteral("ERP.INI"));
        WriteErpConnection(ini, FServer, FDb.Name(), FServer.Port);
        TErpIni(ini).Grava({{TChaveErp::Login, QStringLiteral("demo")},
                            {TChaveErp::PasswordLogin, QStringLiteral("demo123")}});
        QUrl cliente = QUrl::fromLocalFile(QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim/index.html"));
        // The file address is a value inside another address, so it is percent-encoded: its ":"
        // and "/" become %3A and %2F. The file itself does not exist until the test writes the
        // code it has read.
        cliente.setQuery(
            QStringLiteral("qrInterval=600000&phone=") +
            QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromLocalFile(Lido()).toString())));
        TIniFile conf(FPasta.filePath(QStringLiteral("ConfZUduvuz.ini")));
        conf.WriteString(QStringLiteral("Zuduvuz Comp"), QStringLiteral("WebClientUrl"), cliente.toString());
        conf.WriteString(QStringLiteral("Zuduvuz Comp"), QStringLiteral("JSURL"), QString());
    }

    void pareiaPeloTextoEnviaETermina()
    {
        auto p = Inicia(910);
        QByteArray saida;
        QVERIFY2(EsperaTexto(*p, saida, "Leia o QR code", 120000), saida.constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            (saida += p->readAllStandardOutput(), !QrDoTexto(QString::fromUtf8(saida)).isNull()), 10000);
        const QString png = FPasta.filePath(QStringLiteral("lido.png"));
        QVERIFY(QrDoTexto(QString::fromUtf8(saida)).save(png));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        QVERIFY(zbar.waitForFinished(30000));
        const QByteArray lido = zbar.readAllStandardOutput().trimmed();
        QVERIFY2(lido.startsWith("2@"), lido.constData());
        QFile celular(Lido());
        QVERIFY(celular.open(QIODevice::WriteOnly));
        celular.write(lido);
        celular.close();
        QVERIFY(QFile::exists(FPasta.filePath(QStringLiteral("Log/qrcode.png"))));
        QVERIFY2(p->waitForFinished(180000), saida.constData());
        saida += p->readAllStandardOutput();
        QCOMPARE(p->exitCode(), 0);
        QVERIFY2(saida.contains("Página do WhatsApp Web: visible."), saida.constData());
        QCOMPARE(Valor(QStringLiteral("select status from whatsap_disparo where campanha = 910")),
                 QStringLiteral("E"));
        QCOMPARE(
            Valor(QStringLiteral("select count(*) from whatsap_disparo_contatos where disparo = 9100 and "
                                 "enviado = 'S'")),
            QStringLiteral("3"));
        // The browser's profile made no second folder, named as the windows are, beside the
        // program's own.
        const QStringList dados =
            QDir(qEnvironmentVariable("XDG_DATA_HOME")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        qInfo("user data folder: %s", qPrintable(dados.join(QLatin1Char(' '))));
        QVERIFY2(!dados.contains(QStringLiteral("Talvecast")), qPrintable(dados.join(QLatin1Char(' '))));
    }

    void sigtermFechaEmOrdemSemNavegador()
    {
        // Slow pacing: the run is in its wait after the first contact when the signal comes.
        FDb.Exec(QStringLiteral("update cliente set disparos_tempo = 600 where codigo = 1"));
        auto p = Inicia(911);
        QByteArray saida;
        // The count shows that the first of the five contacts is done, so the signal comes in the
        // middle of the campaign.
        QVERIFY2(EsperaTexto(*p, saida, "Progresso: 1/", 120000), saida.constData());
        // Must be taken while the program lives: once it has ended, its orphans get another parent
        // and can no longer be found from its pid.
        const QSet<qint64> filhos = Descendentes(p->processId());
        QVERIFY(!filhos.isEmpty());
        QCOMPARE(::kill(pid_t(p->processId()), SIGTERM), 0);
        QVERIFY(p->waitForFinished(60000));
        saida += p->readAllStandardOutput();
        // A process killed by the signal itself would report a crash exit, so this together with
        // code 0 shows that the program handled SIGTERM and left by its own path.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QVERIFY2(saida.contains(
                     QStringLiteral("Encerramento pedido pelo sistema (sinal %1).").arg(SIGTERM).toUtf8()),
                 saida.constData());
        // Only the processes noted before the signal are watched, and each is given time, since a
        // child may end a little after the program does.
        for (const qint64 pid : filhos)
            QTRY_VERIFY2_WITH_TIMEOUT(!Vivo(pid), qPrintable(QStringLiteral("processo %1 ficou").arg(pid)),
                                      15000);
        // The first test sees E on a campaign that ran to its end; one cut short after its first
        // contacts must not carry it.
        QVERIFY(Valor(QStringLiteral("select status from whatsap_disparo where campanha = 911")) !=
                QLatin1String("E"));
    }

    // A number whose sends were paused automatically stays paused: the sender sends nothing and
    // ends with the status a service manager does not start again on.
    void pausaAutomaticaNaoRetoma()
    {
        const QString numero =
            Valor(QStringLiteral("select remetente from talvecast_envios where remetente <> '' limit 1"));
        QVERIFY(!numero.isEmpty());
        FDb.Exec(
            QStringLiteral("insert into talvecast_governador (cliente, ligado, limite_diario, limite_hora, "
                           "aquecimento, variacao_segundos, recusas_seguidas, atualizado) values (1, 'S', "
                           "100, 100, '', 0, 3, now())"));
        FDb.Exec(
            QStringLiteral("insert into talvecast_pausas (remetente, cliente, pausado, motivo) values ('%1', "
                           "1, now(), '3 envio(s) seguido(s) recusado(s) pelo WhatsApp')")
                .arg(numero));
        Campanha(912, 2);
        auto p = Inicia(912);
        QVERIFY(p->waitForFinished(180000));
        const QByteArray saida = p->readAllStandardOutput();
        QCOMPARE(p->exitCode(), 78);
        QVERIFY2(saida.contains("est\xc3\xa3o pausados automaticamente desde"), saida.constData());
        QVERIFY2(saida.contains("Prote\xc3\xa7\xc3\xa3o do n\xc3\xbamero: N\xc3\xbamero "),
                 saida.constData());
        QCOMPARE(Valor(QStringLiteral("select count(*) from talvecast_envios where campanha = 912")),
                 QStringLiteral("0"));
        QCOMPARE(Valor(QStringLiteral("select count(*) from talvecast_pausas where liberado is null")),
                 QStringLiteral("1"));
    }

    // A campaign paused in another sender's window stays paused for a sender started again by a
    // service manager, which ends with the status it is not started again on.
    void campanhaPausadaNaoRetoma()
    {
        FDb.Exec(QStringLiteral("delete from talvecast_pausas"));
        FDb.Exec(QStringLiteral("delete from talvecast_governador"));
        Campanha(913, 2);
        FDb.Exec(
            QStringLiteral("insert into talvecast_campanhas (campanha, pausada, pausada_por) values (913, "
                           "now(3), 'outra janela')"));
        auto p = Inicia(913);
        QVERIFY(p->waitForFinished(180000));
        const QByteArray saida = p->readAllStandardOutput();
        QCOMPARE(p->exitCode(), 78);
        QVERIFY2(saida.contains("A campanha 913 foi pausada em outra janela"), saida.constData());
        QCOMPARE(Valor(QStringLiteral("select count(*) from talvecast_envios where campanha = 913 and estado "
                                      "<> 'reservado'")),
                 QStringLiteral("0"));
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The user's data folder of the programs started here, where Qt WebEngine sets up its named
    // profiles under the application's name before their own paths apply.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", userData.path().toUtf8());
    QCoreApplication app(argc, argv);
    TstSemJanela test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sem_janela.moc"

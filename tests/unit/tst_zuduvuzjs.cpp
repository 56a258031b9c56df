// The page script holder without a network: version comparison, the script checks with their
// effects, loading the local copy, and the addresses it refuses to fetch.

#include "../support/ScriptFixture.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.JS.h"
#include "platform/DialogService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks which page scripts a ZUduvuzJS holder takes into use and what accepting or refusing one
// changes around it. TScriptFixture produces the scripts, which reach the holder either as lines
// in memory or as the file at PathJs. The tests share the process-wide GlobalCEFApp, so
// initTestCase() sets it up once and init() puts back the parts that one test could leave behind
// for the next. Messages to the user are read back from the list that Dialogs keeps, so no one has
// to click them away.
class TestZUduvuzJS : public QObject
{
    Q_OBJECT

    QTemporaryDir FAppDir;
    // Stands in for the user's temp folder through the Temp variable. As a member it outlives all
    // test functions, so the path stays valid until the run ends.
    QTemporaryDir FTempDir;

    QString localPath() const { return GlobalCEFApp->PathJs; }
    // Joins the text of all console logs in the log folder. Logs are not cleared between tests, so
    // a caller must look for text that no earlier test could have written.
    QString consoleLogText() const
    {
        QString text;
        for (const QFileInfo &info :
             QDir(GlobalCEFApp->LogConsole()).entryInfoList({QStringLiteral("ConsoleMessage*.log")})) {
            QFile f(info.filePath());
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromLatin1(f.readAll());
        }
        return text;
    }

private slots:
    void initTestCase()
    {
        // ZUduvuzJS::DownloadFilePath() is expected inside this folder, which
        // downloadCopyLivesInTemp() compares against.
        qputenv("Temp", FTempDir.path().toUtf8());
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them runs
        // with a null GlobalCEFApp.
        QVERIFY(GlobalCEFApp);
        GlobalCEFApp->SetAppFolder(FAppDir.path());
        QVERIFY(GlobalCEFApp->StartMainProcess());
        GlobalCEFApp->SetLogConsoleActive(true);
        Dialogs::SetNonInteractive(true);
    }

    // Qt Test calls this before each data row too, not just once per test function. PathJsUpdate
    // is not reset here, so a test that depends on the age of the local copy has to set it itself.
    void init()
    {
        // An incompatible script leaves ErrorInt set; without this reset the rows after it would
        // start in the error state.
        GlobalCEFApp->SetError(false);
        GlobalCEFApp->JSURL.clear();
        QFile::remove(localPath());
        Dialogs::ClearShown();
    }

    // "external" is the version a script asks for and "internal" the one at hand; they are
    // compatible when internal is at least external.
    void versionComparison_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("internal");
        QTest::addColumn<bool>("compatible");
        QTest::newRow("equal") << "4.0.2.0"
                               << "4.0.2.0" << true;
        QTest::newRow("newer needed") << "4.0.3"
                                      << "4.0.2.0" << false;
        QTest::newRow("shorter needed") << "4.0.2"
                                        << "4.0.2.0" << true;
        // Commas separate parts as dots do. The third part decides, 1 against 2, so the larger
        // last part, 9 against 0, no longer counts.
        QTest::newRow("comma separated") << "4,0,1,9"
                                         << "4.0.2.0" << true;
        QTest::newRow("browser equal") << "78.3.0"
                                       << "78.3.0" << true;
        QTest::newRow("browser newer") << "79.0.0"
                                       << "78.3.0" << false;
        // Parts compare as numbers: 10 is more than 3, while a text comparison would put "10"
        // before "3" and call the pair compatible.
        QTest::newRow("two-digit part") << "78.10.0"
                                        << "78.3.0" << false;
        QTest::newRow("four-digit part") << "2024.1"
                                         << "2023.9" << false;
        // This row and the next have the outcomes of an unreadable part counting as 0: 0 is below
        // 4, and 1 is above 0.
        QTest::newRow("not a number") << "abc"
                                      << "4.0.2.0" << true;
        QTest::newRow("internal not a number") << "1"
                                               << "x.y" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, external);
        QFETCH(QString, internal);
        QFETCH(bool, compatible);
        QCOMPARE(ZUduvuzJS::VerificaCompatibilidadeVersao(external, internal), compatible);
    }

    void scriptChecks_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<int>("result");
        const TScriptFixture base;
        const QString names = base.HeaderNames;
        const QString values = base.HeaderValues;
        QTest::newRow("accepted") << 1400 << names << values << base.Markers << int(TScriptCheck::Ok);
        // One line below the accepted 1400, which pins the exact limit.
        QTest::newRow("1399 lines") << 1399 << names << values << base.Markers
                                    << int(TScriptCheck::TooFewLines);
        QTest::newRow("header without separator") << 1400 << QStringLiteral("Version_JS") << values
                                                  << base.Markers << int(TScriptCheck::HeaderNoSeparator);
        QTest::newRow("column missing")
            << 1400 << QStringLiteral("Version_JS;Version_CEF4Min") << QStringLiteral("1;78.3.0")
            << base.Markers << int(TScriptCheck::HeaderUnreadable);
        // Columns are found by name: their order is free, the extra Autor column does no harm, and
        // blanks around a value are dropped.
        QTest::newRow("other columns and blanks")
            << 1400 << QStringLiteral("Autor;Version_CEF4Min;Version_JS;Version_ZUduvuzMin")
            << QStringLiteral("equipe; 78.3.0 ;5.2; 4.0.2") << base.Markers << int(TScriptCheck::Ok);
        QTest::newRow("markers upper case")
            << 1400 << names << values
            << QStringList{QStringLiteral("IF (!WINDOW.STORE)"), QStringLiteral("WINDOW.WAPI"),
                           QStringLiteral("WINDOW.STORE.CHAT.X")}
            << int(TScriptCheck::Ok);
        // Two of the three markers are present, so a single missing one is enough to refuse the
        // script.
        QTest::newRow("no WAPI marker")
            << 1400 << names << values
            << QStringList{QStringLiteral("!window.Store"), QStringLiteral("window.Store.Chat.")}
            << int(TScriptCheck::MarkerMissing);
        // The values follow the order of the base header names: script version, engine minimum,
        // browser minimum. Here only the engine minimum is too high, 4.0.3 against 4.0.2.0.
        QTest::newRow("engine 4.0.3 needed") << 1400 << names << QStringLiteral("5.1.0;4.0.3;78.3.0")
                                             << base.Markers << int(TScriptCheck::EngineTooOld);
        QTest::newRow("browser 79 needed") << 1400 << names << QStringLiteral("5.1.0;4.0.2.0;79.0.0")
                                           << base.Markers << int(TScriptCheck::BrowserTooOld);
    }
    // Runs each row twice, first through the static CheckScript() for the exact reason, then
    // through a holder reading the same script from disk, which only tells accepted from refused.
    void scriptChecks()
    {
        QFETCH(int, lines);
        QFETCH(QString, names);
        QFETCH(QString, values);
        QFETCH(QStringList, markers);
        QFETCH(int, result);
        TScriptFixture fixture;
        fixture.Lines = lines;
        fixture.HeaderNames = names;
        fixture.HeaderValues = values;
        fixture.Markers = markers;
        ZUduvuzJSDefine define;
        QCOMPARE(int(ZUduvuzJS::CheckScript(fixture.Build(), define)), result);

        // The holder agrees, and an accepted script becomes the current one.
        ZUduvuzJS holder;
        // Written after the holder is constructed, so it is the UpdateNow() call below that has to
        // pick the file up.
        QVERIFY(fixture.WriteTo(localPath()));
        holder.AutoUpdate = false;
        const bool accepted = result == int(TScriptCheck::Ok);
        QCOMPARE(holder.UpdateNow(), accepted);
        QCOMPARE(holder.Ready(), accepted);
        // A refused script must leave no lines behind; an accepted one is kept with its full line
        // count.
        QCOMPARE(holder.JSScript.size(), accepted ? lines : 0);
        if (accepted)
            QCOMPARE(holder.FJSVersion, holder.FInjectJSDefine().Version_JS);
    }

    void incompatibleVersionDisablesTheBridge_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<QString>("shownPart");
        QTest::newRow("engine, receiver") << QStringLiteral("5;4.0.3;78.3.0") << true
                                          << QStringLiteral("componente ZUduvuz não é compatível");
        QTest::newRow("browser, receiver")
            << QStringLiteral("5;4.0.2.0;80.1") << true << QStringLiteral("não é compatível");
        QTest::newRow("engine, no receiver") << QStringLiteral("5;4.0.3;78.3.0") << false << QString();
    }
    void incompatibleVersionDisablesTheBridge()
    {
        QFETCH(QString, values);
        QFETCH(bool, receiver);
        QFETCH(QString, shownPart);
        TScriptFixture fixture;
        fixture.HeaderValues = values;
        ZUduvuzJS holder;
        // The empty handler is enough, because the test depends only on whether a receiver is set.
        // Without one no dialog is expected, yet ErrorInt must still be raised.
        if (receiver)
            holder.FOnErrorInternal = [](QObject *, const QString &, const QString &) {};
        QVERIFY(!holder.ValidaJs(fixture.Build()));
        QVERIFY(GlobalCEFApp->ErrorInt);
        const QList<TShownDialog> shown = Dialogs::Shown();
        // A mismatch leaves the function here, so first() below is not reached on an empty list.
        QCOMPARE(shown.size(), receiver ? 1 : 0);
        if (receiver) {
            QCOMPARE(shown.first().Type, TMsgDlgType::mtError);
            QVERIFY2(shown.first().Text.contains(shownPart), qPrintable(shown.first().Text));
        }
        // From now on nothing is accepted, not even a good script.
        QVERIFY(!holder.ValidaJs(TScriptFixture().Build()));
    }

    void acceptedScriptIsLogged()
    {
        GlobalCEFApp->SetLogConsoleActive(true);
        ZUduvuzJS holder;
        TScriptFixture fixture;
        // No other test uses script version 7.7.7, so finding it proves that this call wrote the
        // log line.
        fixture.HeaderValues = QStringLiteral("7.7.7;4.0.2.0;78.3.0");
        QVERIFY(holder.ValidaJs(fixture.Build()));
        const QString log = consoleLogText();
        QVERIFY2(log.contains(QStringLiteral("Versao ZUduvuz: 4.0.2.0")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Versao  JS.ABR: 7.7.7")));
        QVERIFY(log.contains(QStringLiteral("Versao     CEF: 78.3.0")));
    }

    void localCopyIsNotRewritten()
    {
        // CR LF line ends and a byte order mark: a rewrite would change the bytes.
        const QByteArray bytes = "\xEF\xBB\xBF" + TScriptFixture().Bytes("\r\n");
        QFile f(localPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Three days back, so that the overdue check below can pass only if the time was renewed.
        GlobalCEFApp->PathJsUpdate = QDateTime::currentDateTime().addDays(-3);
        int updates = 0;
        ZUduvuzJS holder;
        holder.AutoUpdate = false;
        // A failed QCOMPARE returns from the lambda alone, before the count rises, so the check
        // for exactly one update fails as well.
        holder.OnUpdateJS = [&](QObject *sender) {
            QCOMPARE(sender, &holder);
            ++updates;
        };
        QVERIFY(holder.UpdateNow());
        QVERIFY(holder.Ready());
        QCOMPARE(holder.FJSVersion, QStringLiteral("5.1.0"));
        QCOMPARE(updates, 1);
        QVERIFY(!GlobalCEFApp->PathJsOverdue()); // the accepted script refreshed the time
        QFile again(localPath());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), bytes);
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:9/js.abr") << QStringLiteral("https");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QStringLiteral("https");
        QTest::newRow("not configured") << QString() << QString();
    }
    void refusedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QVERIFY(TScriptFixture().WriteTo(localPath()));
        GlobalCEFApp->PathJsUpdate = QDateTime(QDate(1500, 1, 1), QTime(0, 0)); // overdue: try the download
        // Address and age must be set before the holder exists, since this test never calls
        // UpdateNow().
        GlobalCEFApp->JSURL = url;
        ZUduvuzJS holder;
        QVERIFY(holder.Ready()); // the local copy is in use
        QCOMPARE(holder.FJSVersion, QStringLiteral("5.1.0"));
        const QList<TShownDialog> dialogs = Dialogs::Shown();
        // An empty address means that no download is configured: it passes silently, while a
        // refused scheme gives one warning.
        QCOMPARE(dialogs.size(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty()) {
            QCOMPARE(dialogs.first().Type, TMsgDlgType::mtWarning);
            QVERIFY(dialogs.first().Text.startsWith(QStringLiteral("Erro HTTP GET (js.abr) ")));
            QVERIFY(dialogs.first().Text.contains(shown));
        }
        QVERIFY(!QFile::exists(ZUduvuzJS::DownloadFilePath()));
    }

    void downloadCopyLivesInTemp()
    {
        // Temp may hold native separators, so they are turned into forward slashes before
        // comparing.
        QCOMPARE(ZUduvuzJS::DownloadFilePath(),
                 QDir::fromNativeSeparators(FTempDir.path()) + QStringLiteral("/GetZUduvuz.tmp"));
        QFile stale(ZUduvuzJS::DownloadFilePath());
        // Plants a leftover download file. Closing it matters on Windows, where an open file
        // usually cannot be deleted.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        {
            // The holder is created and destroyed at once; the leftover must be gone by the end of
            // its scope.
            ZUduvuzJS holder;
        }
        QVERIFY(!QFile::exists(ZUduvuzJS::DownloadFilePath()));
    }
};

QTEST_GUILESS_MAIN(TestZUduvuzJS)
#include "tst_zuduvuzjs.moc"

// Page script download against a real local HTTPS server with its own test CA: certificate and
// host-name checks, redirects, time limit, and how the script holder falls back to its local copy.

#include "../support/ScriptFixture.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.JS.h"
#include "platform/DialogService.h"
#include "platform/THttpDownload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The tests share one server process and the process-wide GlobalCEFApp. initTestCase() starts the
// server and learns its ports, which url() needs; init() resets the shared state before each test
// or data row, and each test then sets the address, the local copy and the update time it needs.
class TestScriptDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir FAppDir, FTempDir, FServerRoot, FServerWork;
    QProcess FServer;
    // Maps a listener's name, such as "good" or "expired", to the port it listens on.
    QJsonObject FPorts;
    QString FRequestLog;

    QString url(const char *listener, const QString &path) const
    {
        const QString scheme = QLatin1String(listener) == QLatin1String("plain") ? QStringLiteral("http")
                                                                                 : QStringLiteral("https");
        return QStringLiteral("%1://localhost:%2%3")
            .arg(scheme)
            .arg(FPorts.value(QLatin1String(listener)).toInt())
            .arg(path);
    }
    // Reads the whole log again on each call, one requested path per line. The log grows over the
    // whole run, so tests compare a count taken before an action with one taken after it.
    QStringList requests() const
    {
        QFile f(FRequestLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A file that cannot be opened gives the same empty array as an empty file.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void publish(const QString &name, const QByteArray &bytes)
    {
        QFile f(FServerRoot.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A last update in the year 1500 is far beyond the 50 minutes for which a local copy is
    // reused, so the next update downloads. An accepted script ends this state, so a test that
    // needs a second download must call it again.
    void makeOverdue() { GlobalCEFApp->PathJsUpdate = QDateTime(QDate(1500, 1, 1), QTime(0, 0)); }

private slots:
    void initTestCase()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!python.isEmpty(), "python3 is needed for the test server");
        FServer.setProgram(python);
        FServer.setArguments({QStringLiteral(TALVECAST_SOURCE_DIR "/tests/net/https_test_server.py"),
                              FServerRoot.path(), FServerWork.path()});
        // Only the error output goes to the console; standard output stays readable here, because
        // the server reports its ports on it.
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start();
        QVERIFY(FServer.waitForStarted());
        QVERIFY2(FServer.waitForReadyRead(60000), "the test server did not report its ports");
        // One JSON line carries the ports, the path of the request log and the test CA's file. If
        // it cannot be parsed the objects are empty, and the check for "good" below fails.
        const QJsonObject info = QJsonDocument::fromJson(FServer.readLine()).object();
        FPorts = info.value(QLatin1String("ports")).toObject();
        FRequestLog = info.value(QLatin1String("log")).toString();
        QVERIFY(FPorts.contains(QLatin1String("good")));
        // Without this CA the valid rows would fail just like the "unknown CA" row, whose listener
        // must be refused even with it set.
        THttpDownload::SetExtraCaFile(info.value(QLatin1String("ca")).toString());

        qputenv("Temp", FTempDir.path().toUtf8());
        GlobalCEFApp->SetAppFolder(FAppDir.path());
        QVERIFY(GlobalCEFApp->StartMainProcess());
        // Warnings are recorded for Dialogs::Shown() instead of waiting for an answer nobody would
        // give.
        Dialogs::SetNonInteractive(true);

        // The three published scripts can be told apart from the local fixture, which has version
        // 5.1.0: js.abr says 9.0.1, old.abr says 1.0.0, and short.abr has 1399 lines, which the
        // script holder rejects as too few. The version a holder reports thus shows which copy it
        // loaded.
        TScriptFixture served;
        served.HeaderValues = QStringLiteral("9.0.1;4.0.2.0;78.3.0");
        publish(QStringLiteral("js.abr"), served.Bytes());
        TScriptFixture old;
        old.HeaderValues = QStringLiteral("1.0.0;4.0.2.0;78.3.0");
        publish(QStringLiteral("old.abr"), old.Bytes());
        TScriptFixture broken;
        broken.Lines = 1399;
        publish(QStringLiteral("short.abr"), broken.Bytes());
    }

    void cleanupTestCase()
    {
        FServer.closeWriteChannel();
        FServer.kill();
        // Waits until the process is gone, since the temporary folders it works in are deleted
        // with the test object.
        FServer.waitForFinished();
    }

    void init()
    {
        Dialogs::ClearShown();
        GlobalCEFApp->SetError(false);
        // Each test starts without a local script, so one left by an earlier test cannot stand in
        // for a download that did not happen.
        QFile::remove(GlobalCEFApp->PathJs);
    }

    void download_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error"); // part of the error text; empty = no error text
        QTest::newRow("valid") << url("good", QStringLiteral("/js.abr")) << true << QString();
        QTest::newRow("ip address in certificate")
            << url("good", QStringLiteral("/js.abr"))
                   .replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"))
            << true << QString();
        QTest::newRow("redirect") << url("good", QStringLiteral("/redirect?to=/js.abr")) << true << QString();
        QTest::newRow("unknown CA") << url("unknownca", QStringLiteral("/js.abr")) << false
                                    << QStringLiteral("SSL");
        QTest::newRow("wrong host name")
            << url("wronghost", QStringLiteral("/js.abr")) << false << QStringLiteral("SSL");
        QTest::newRow("expired") << url("expired", QStringLiteral("/js.abr")) << false
                                 << QStringLiteral("SSL");
        QTest::newRow("redirect to http")
            << url("good", QStringLiteral("/redirect-http")) << false << QStringLiteral("http");
        QTest::newRow("404") << url("good", QStringLiteral("/nada.abr")) << false << QStringLiteral("404");
        // An empty answer is a failure without an error text. The script holder's table relies on
        // the same case to expect no warning box.
        QTest::newRow("empty body") << url("good", QStringLiteral("/empty")) << false << QString();
    }
    void download()
    {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        // Earlier rows have already asked for /js.abr, so only the difference across this one
        // download says anything.
        const int plainBefore = requests().count(QStringLiteral("/js.abr"));
        THttpDownload client;
        const THttpDownloadResult result = client.Get(address);
        QCOMPARE(result.Ok, ok);
        // Each successful row ends at js.abr, the redirected one too, so one comparison serves
        // them all.
        if (ok)
            QCOMPARE(result.Data, fileBytes(FServerRoot.filePath(QStringLiteral("js.abr"))));
        else
            QVERIFY(result.Data.isEmpty());
        if (error.isEmpty())
            QVERIFY2(result.ErrorString.isEmpty(), qPrintable(result.ErrorString));
        else
            QVERIFY2(result.ErrorString.contains(error, Qt::CaseInsensitive), qPrintable(result.ErrorString));
        if (QByteArray(QTest::currentDataTag()) == "redirect to http")
            QCOMPARE(requests().count(QStringLiteral("/js.abr")), plainBefore); // http was never asked
    }

    void stalledTransferIsAbortedWhileTheUiRuns()
    {
        THttpDownload client;
        // The 2-second limit should end the transfer after about 2000 ms. The check below allows
        // 100 ms less for timer slack and up to 15 seconds for a slow machine.
        client.TimeOutSeconds = 2;
        int ticks = 0;
        QTimer ui;
        connect(&ui, &QTimer::timeout, this, [&] { ++ticks; });
        // Started before Get(), which blocks this function: the ticks can only grow if Get() runs
        // the event loop. About 40 fit into 2 seconds at 50 ms each, and 10 are enough to pass.
        ui.start(50);
        QElapsedTimer clock;
        clock.start();
        const THttpDownloadResult result = client.Get(url("good", QStringLiteral("/stall")));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!result.Ok);
        QVERIFY(result.TimedOut);
        QVERIFY2(elapsed >= 1900 && elapsed < 15000, qPrintable(QString::number(elapsed)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the window kept running
    }

    void validScriptIsDownloadedAndStored()
    {
        makeOverdue();
        GlobalCEFApp->JSURL = url("good", QStringLiteral("/js.abr"));
        int updates = 0;
        ZUduvuzJS holder; // updates at once
        // Set after the constructor's own update, so that one is not counted; the single update
        // expected at the end belongs to the calls that follow.
        holder.OnUpdateJS = [&](QObject *) { ++updates; };
        QVERIFY(holder.Ready());
        QCOMPARE(holder.FJSVersion, QStringLiteral("9.0.1"));
        QCOMPARE(fileBytes(GlobalCEFApp->PathJs), fileBytes(FServerRoot.filePath(QStringLiteral("js.abr"))));
        QVERIFY(QFile::exists(ZUduvuzJS::DownloadFilePath()));
        QVERIFY(!GlobalCEFApp->PathJsOverdue());
        QVERIFY(Dialogs::Shown().isEmpty());

        // Within 50 minutes of an accepted script the local copy is used without any request.
        const int before = requests().size();
        // The download above has just renewed the update time, so this call must succeed from the
        // local copy and leave the request count unchanged.
        QVERIFY(holder.UpdateNow());
        QVERIFY(holder.Ready());
        QCOMPARE(requests().size(), before);
        QCOMPARE(updates, 1);
    }

    void autoUpdateOffMakesNoRequest()
    {
        TScriptFixture().WriteTo(GlobalCEFApp->PathJs);
        GlobalCEFApp->JSURL = url("good", QStringLiteral("/js.abr"));
        makeOverdue();
        ZUduvuzJS holder; // its own first update downloads
        // The holder's first update has replaced the local script with version 9.0.1 and renewed
        // the update time. Both are set back, so that only AutoUpdate stands between UpdateNow()
        // and a download; version 5.1.0 then proves that the local file was read.
        makeOverdue();
        TScriptFixture().WriteTo(GlobalCEFApp->PathJs);
        holder.AutoUpdate = false;
        const int before = requests().size();
        QVERIFY(holder.UpdateNow());
        QCOMPARE(holder.FJSVersion, QStringLiteral("5.1.0"));
        QCOMPARE(requests().size(), before);
    }

    void failedDownloadKeepsTheLocalCopy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown"); // part of the warning; empty = no box
        QTest::newRow("404") << url("good", QStringLiteral("/nada.abr")) << QStringLiteral("404");
        QTest::newRow("empty body") << url("good", QStringLiteral("/empty")) << QString();
        // This download itself succeeds and the content is refused afterwards, so there is no HTTP
        // error to show.
        QTest::newRow("script too short") << url("good", QStringLiteral("/short.abr")) << QString();
        QTest::newRow("unknown CA") << url("unknownca", QStringLiteral("/js.abr")) << QStringLiteral("SSL");
        QTest::newRow("wrong host name")
            << url("wronghost", QStringLiteral("/js.abr")) << QStringLiteral("SSL");
        QTest::newRow("expired") << url("expired", QStringLiteral("/js.abr")) << QStringLiteral("SSL");
        QTest::newRow("redirect to http")
            << url("good", QStringLiteral("/redirect-http")) << QStringLiteral("Erro HTTP GET");
    }
    void failedDownloadKeepsTheLocalCopy()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        // Written before the holder is created, because its constructor already updates and needs
        // a copy to fall back to.
        QVERIFY(TScriptFixture().WriteTo(GlobalCEFApp->PathJs));
        const QByteArray local = fileBytes(GlobalCEFApp->PathJs);
        makeOverdue();
        GlobalCEFApp->JSURL = address;
        ZUduvuzJS holder;
        QVERIFY(holder.Ready());
        QCOMPARE(holder.FJSVersion, QStringLiteral("5.1.0"));
        QCOMPARE(fileBytes(GlobalCEFApp->PathJs), local);
        // init() does not delete this file, so after a failed update neither its own download nor
        // one left by an earlier test may remain.
        QVERIFY(!QFile::exists(ZUduvuzJS::DownloadFilePath()));
        const QList<TShownDialog> dialogs = Dialogs::Shown();
        // Exactly one box for a failed request, although both the constructor and Ready() have run
        // by now.
        QCOMPARE(dialogs.size(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty()) {
            QCOMPARE(dialogs.first().Type, TMsgDlgType::mtWarning);
            QVERIFY(dialogs.first().Text.startsWith(QStringLiteral("Erro HTTP GET (js.abr) ")));
            QVERIFY2(dialogs.first().Text.contains(shown, Qt::CaseInsensitive),
                     qPrintable(dialogs.first().Text));
        }
    }

    void redirectedScriptIsAccepted()
    {
        makeOverdue();
        GlobalCEFApp->JSURL = url("good", QStringLiteral("/redirect?to=/old.abr"));
        ZUduvuzJS holder;
        QVERIFY(holder.Ready());
        // Version 1.0.0 exists only in old.abr, so the redirect was followed. It also shows that a
        // script is accepted although its version is lower than the others used here.
        QCOMPARE(holder.FJSVersion, QStringLiteral("1.0.0"));
        QCOMPARE(fileBytes(GlobalCEFApp->PathJs), fileBytes(FServerRoot.filePath(QStringLiteral("old.abr"))));
    }
};

// No widgets are needed, because the dialogs are only recorded; a QCoreApplication is enough for
// the event loop.
QTEST_GUILESS_MAIN(TestScriptDownload)
#include "tst_scriptdownload.moc"

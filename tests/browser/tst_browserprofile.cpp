// The runtime configuration as the browser sees it: started before the QApplication exists, its
// cache and storage folders given to the profile so that page storage (the web login) survives a
// restart of the program, and the window that holds the browser found from the browser.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <QtTest>

namespace {

// One run of the program's start order in a fresh process: configuration, QApplication, profile,
// page. "write" stores a value in the page's storage, "read" prints what it finds.
int runPhase(const QByteArray &phase, const QString &folder, int argc, char **argv)
{
    // Exit codes tell the parent test where a run stopped: 3 for the configuration, 5 for a page
    // that did not load, 6 for a script without an answer, 0 for success.
    TCEFConfig config;
    config.SetAppFolder(folder);
    if (!config.StartMainProcess())
        return 3;
    QApplication app(argc, argv);
    int status = 4;
    {
        // Declaration order matters: the page is destroyed before its profile, as Qt WebEngine
        // requires, and the block ends both while the QApplication still exists.
        QWebEngineProfile profile(QStringLiteral("ZUduvuz"));
        ConfigureProfile(config, &profile);
        QWebEnginePage page(&profile);
        // The spy must exist before load(), or an early loadFinished would be missed. In the check
        // below, wait() failing ends the test first, so first() is never called on an empty list.
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl::fromLocalFile(folder + QStringLiteral("/page.html")));
        if (!loaded.wait(60000) || !loaded.first().first().toBool())
            return 5;
        if (phase == "switches") {
            QTextStream(stdout) << "ok\n";
            return 0;
        }
        QString answer;
        bool done = false;
        // setItem returns undefined, so the trailing 'ok' gives the script a value to print. A
        // missing key reads as null, which becomes 'vazio' and so differs from an empty output.
        const QString script = phase == "write"
                                   ? QStringLiteral("localStorage.setItem('sessao', 'conectada'); 'ok'")
                                   : QStringLiteral("localStorage.getItem('sessao') || 'vazio'");
        page.runJavaScript(script, [&](const QVariant &v) {
            answer = v.toString();
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        // The script's result arrives through the event loop, so the wait has to run events; a
        // plain sleep would hold back the answer it waits for.
        while (!done && clock.elapsed() < 30000)
            QTest::qWait(20);
        if (!done)
            return 6;
        QTextStream(stdout) << answer << "\n";
        status = 0;
    }
    return status;
}

} // namespace

class TestBrowserProfile : public QObject
{
    Q_OBJECT

private slots:
    void pageStorageSurvivesARestart()
    {
        QTemporaryDir dir;
        QFile page(dir.filePath(QStringLiteral("page.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Talvecast</body></html>");
        page.close();

        // Runs this same executable in one phase, which main() picks from the environment. The 120
        // s limit lies above the child's own 60 s for loading plus 30 s for the script, so a slow
        // child can still report its own exit code.
        const auto phase = [&](const char *name) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TALVECAST_PROFILE_PHASE"), QString::fromLatin1(name));
            env.insert(QStringLiteral("TALVECAST_PROFILE_DIR"), dir.path());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            child.waitForFinished(120000);
            const QByteArray err = child.readAllStandardError();
            if (child.exitCode() != 0)
                qWarning().noquote() << name << "failed:" << child.exitCode() << err.right(2000);
            return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        };
        // The first process has ended before the second one opens the same folders, so the value
        // can reach the second only through the disk.
        QCOMPARE(phase("write"), QStringLiteral("ok"));
        // The profile lives where the configuration says.
        QVERIFY(QDir(dir.filePath(QStringLiteral("User Data"))).exists());
        QCOMPARE(phase("read"), QStringLiteral("conectada"));
    }

    // The runtime log file of ConfZUduvuz.ini reaches Chromium as one switch whatever it holds: a
    // blank does not split it, and text that looks like another switch stays part of the path.
    void logFileReachesChromiumAsOneSwitch_data()
    {
        QTest::addColumn<QString>("logFile"); // relative to the test folder
        QTest::newRow("path with a space") << QStringLiteral("log folder/chromium debug.log");
        QTest::newRow("smuggled switch") << QStringLiteral("c.log --ignore-certificate-errors");
    }
    void logFileReachesChromiumAsOneSwitch()
    {
        QFETCH(QString, logFile);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("log folder")));
        QFile page(dir.filePath(QStringLiteral("page.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Talvecast</body></html>");
        page.close();
        const QString path = dir.filePath(logFile);
        // The child takes this folder as its application folder, so the file must be complete
        // before the child starts.
        QFile ini(dir.filePath(QStringLiteral("ConfZUduvuz.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[Path Defines]\nLog File=" + path + "\n").toUtf8());
        ini.close();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVECAST_PROFILE_PHASE"), QStringLiteral("switches"));
        env.insert(QStringLiteral("TALVECAST_PROFILE_DIR"), dir.path());
        // An inherited value could add switches of its own to the list checked below.
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        // Qt WebEngine lists the switches its Chromium runs with ("Init Parameters").
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.debug=true"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitCode() == 0, qPrintable(err.right(2000)));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));

        QStringList switches;
        // A line such as "  *  log-file /x/c.log" is trimmed, loses the star and two blanks
        // through mid(3), and is kept as "log-file /x/c.log".
        for (const QString &line : err.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QLatin1String("*  ")))
                switches << line.trimmed().mid(3).trimmed();
        // Finding this switch first proves that the list was really captured; with an empty list
        // the loop at the end would pass without checking anything.
        QVERIFY2(switches.contains(QStringLiteral("enable-logging")), qPrintable(err.right(2000)));
        // contains() compares whole entries, so a path cut at its blank would not match.
        QVERIFY2(switches.contains(QStringLiteral("log-file ") + QDir::toNativeSeparators(path)),
                 qPrintable(switches.join(QLatin1Char('\n'))));
        for (const QString &s : switches)
            QVERIFY2(!s.startsWith(QLatin1String("ignore-certificate-errors")), qPrintable(s));
    }

    void chromiumWindowIsFound()
    {
        // The browser sits two levels below the window, so the form found must be the top of the
        // parent chain and not the nearest widget. Parents are declared before their children and
        // therefore destroyed after them, which keeps Qt from deleting an object on the stack.
        TCEFConfig config;
        QWidget window;
        QWidget frame(&window);
        QObject browser(&frame);
        config.SetChromium(&browser);
        QCOMPARE(config.Chromium(), &browser);
        QCOMPARE(config.ChromiumForm(), static_cast<QObject *>(&window));

        config.SetChromium(nullptr);
        QVERIFY(!config.ChromiumForm());

        QObject loose;
        try {
            config.SetChromium(&loose);
            QFAIL("a browser outside any window was accepted");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), MessageText(Text_ConfigCEF_FormNotFound));
        }
    }
};

// The phase is checked before any QApplication is made, because runPhase must start the
// configuration first and then creates its own.
int main(int argc, char **argv)
{
    const QByteArray phase = qgetenv("TALVECAST_PROFILE_PHASE");
    if (!phase.isEmpty())
        return runPhase(phase, qEnvironmentVariable("TALVECAST_PROFILE_DIR"), argc, argv);
    QApplication app(argc, argv);
    TestBrowserProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserprofile.moc"

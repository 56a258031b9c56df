// The dialog service without a window (no presenter installed, as in every window-free program):
// every call is recorded and answered as cancelled, and scripted answers still come back.

#include "platform/DialogService.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TstDialogsWindowFree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Talvecast")); }
    void init()
    {
        Dialogs::SetPresenter(nullptr);
        Dialogs::SetNonInteractive(false);
        Dialogs::ClearShown();
    }

    void withoutPresenterEveryCallIsRecordedAndCancelled()
    {
        Dialogs::ShowMessage(QStringLiteral("Campanha concluída"));
        QCOMPARE(Dialogs::MessageDlg(QStringLiteral("Sair?"), TMsgDlgType::mtConfirmation, mbYes | mbNo),
                 int(mrCancel));
        Dialogs::ShowError(QStringLiteral("Falhou"), QStringLiteral("Erro"));
        QCOMPARE(Dialogs::OpenFile(QString(), QStringLiteral("/dados")), QString());
        QCOMPARE(Dialogs::SaveFile(QString(), QStringLiteral("/dados/r.csv")), QString());
        Dialogs::QueueAnswer(mrNo);
        QCOMPARE(Dialogs::MessageDlg(QStringLiteral("Pausar?"), TMsgDlgType::mtWarning, mbYes | mbNo),
                 int(mrNo));

        const QList<TShownDialog> shown = Dialogs::Shown();
        QCOMPARE(shown.size(), 6);
        const QStringList kinds = {"message",   "confirmation", "error",
                                   "open-file", "save-file",    "confirmation"};
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i].Kind, kinds[i]);
        QCOMPARE(shown[0].Caption, QStringLiteral("Talvecast")); // the application's name
        QCOMPARE(shown[2].Caption, QStringLiteral("Erro"));
        QCOMPARE(shown[4].Text, QStringLiteral("/dados/r.csv"));
    }

    // A save dialog never starts in the program's working folder: a suggestion whose folder is
    // missing (no ~/Documents) or a bare name goes to the folder of the last file the operator
    // chose, while that folder exists, or else to the home folder.
    void saveStartsWhereTheOperatorCanFindIt()
    {
        QTemporaryDir home, work;
        QVERIFY(home.isValid() && work.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto restore = qScopeGuard([&oldHome] { qputenv("HOME", oldHome); });
        const QString homePath = QDir(home.path()).absolutePath();
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("relatorios")));
        const QString reports = QDir(work.path()).absoluteFilePath(QStringLiteral("relatorios"));

        // An existing folder is kept as it is.
        QCOMPARE(Dialogs::SaveStartFile(work.filePath(QStringLiteral("r.csv"))), work.filePath("r.csv"));
        QCOMPARE(Dialogs::SaveStartFile(QString()), QString());
        // Nothing chosen yet: the home folder.
        QCOMPARE(Dialogs::SaveStartFile(home.filePath(QStringLiteral("Documents/campanha-7.csv"))),
                 homePath + QStringLiteral("/campanha-7.csv"));
        QCOMPARE(Dialogs::SaveStartFile(QStringLiteral("campanha-7.csv")),
                 homePath + QStringLiteral("/campanha-7.csv"));

        // A file chosen in an open or a save dialog sets the folder; a cancelled dialog does not.
        Dialogs::QueueFileName(reports + QStringLiteral("/campanha-3.csv"));
        Dialogs::SaveFile(QString(), home.filePath(QStringLiteral("Documents/campanha-3.csv")));
        Dialogs::QueueFileName(QString());
        Dialogs::OpenFile(QString(), QStringLiteral("/"));
        QCOMPARE(Dialogs::SaveStartFile(QStringLiteral("/nao/existe/campanha-7.csv")),
                 reports + QStringLiteral("/campanha-7.csv"));
        // An existing suggestion still wins over the last folder.
        QCOMPARE(Dialogs::SaveStartFile(work.filePath(QStringLiteral("r.csv"))), work.filePath("r.csv"));

        // The last folder is gone: the home folder again.
        QVERIFY(QDir(reports).removeRecursively());
        QCOMPARE(Dialogs::SaveStartFile(QStringLiteral("/nao/existe/campanha-7.csv")),
                 homePath + QStringLiteral("/campanha-7.csv"));
    }
};

QTEST_GUILESS_MAIN(TstDialogsWindowFree)
#include "tst_dialogs_windowfree.moc"

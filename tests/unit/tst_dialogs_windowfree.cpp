// The dialog service without a window (no presenter installed, as in every window-free program):
// every call is recorded and answered as cancelled, and scripted answers still come back.

#include "platform/DialogService.h"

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
};

QTEST_GUILESS_MAIN(TstDialogsWindowFree)
#include "tst_dialogs_windowfree.moc"

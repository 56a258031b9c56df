/*
 * Checks the dialog service both with answers prepared in advance and with real message boxes. In
 * the prepared cases no widget may appear, and the service's record of shown dialogs tells what
 * would have been seen. In the real cases a helper with a timer is created first, because the
 * dialog call blocks in its own event loop; the helper's ticks run inside that loop, read the box
 * and press a button, which lets the call return. Mode and record are shared by the whole process,
 * so they are reset before each test.
 */
#include "platform/DialogService.h"
#include "platform/WidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// Lets the type be used as a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(TMsgDlgType)

// Runs on the real QMessageBox (offscreen): waits for it to appear, remembers what it shows and
// presses one button. Closes it anyway after a few seconds so a fault cannot hang the test.
class TBoxPresser : public QObject
{
public:
    // Must be created before the dialog is opened, since the opening call does not return until a
    // button is pressed. The timer then fires inside the dialog's own event loop.
    explicit TBoxPresser(QMessageBox::StandardButton press) : FPress(press)
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
        FGiveUp.start();
    }
    // What the box showed, copied before it is closed. These keep their defaults if no message box
    // appeared.
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> Buttons;

private:
    QMessageBox::StandardButton FPress;
    QTimer FTimer;
    QElapsedTimer FGiveUp;

    // One tick: does nothing until a message box is the active modal widget, then copies its
    // contents and closes it. If some other modal widget is still up after 5 seconds, that one is
    // closed, so that the blocked call can return.
    void Poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (FGiveUp.elapsed() > 5000 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        // Stopped before the click, so one presser answers only one box.
        FTimer.stop();
        Title = box->windowTitle();
        Text = box->text();
        Icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            Buttons << box->standardButton(button);
        // The order of the buttons in a box depends on the platform's layout; sorted, the list can
        // be compared.
        std::sort(Buttons.begin(), Buttons.end());
        // Asking for NoButton finds no button, so the box is rejected, as when the user closes it
        // without choosing.
        if (QAbstractButton *button = box->button(FPress))
            button->click();
        else
            box->reject();
    }
};

class TestDialogService : public QObject
{
    Q_OBJECT

private slots:
    // The application name is set first because it is the caption expected wherever a test gives
    // none. The presenter is installed once for all tests.
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Talvecast"));
        Dialogs::InstallWidgetPresenter();
    }
    // The caption test switches to non-interactive mode, so each test starts by switching it off
    // again and emptying the record.
    void init()
    {
        Dialogs::SetNonInteractive(false);
        Dialogs::ClearShown();
    }

    // Button answers and file names are queued apart: the calls below alternate between questions
    // and file dialogs, and each still gets the next answer of its own kind.
    void queuedAnswersComeBackInOrder()
    {
        Dialogs::QueueAnswer(mrYes);
        Dialogs::QueueAnswer(mrNo);
        Dialogs::QueueFileName(QStringLiteral("/dados/contatos.csv"));
        Dialogs::QueueFileName(QString());
        // While answers are queued, plain messages must not block either.
        Dialogs::ShowMessage(QStringLiteral("Campanha concluída"));
        QCOMPARE(
            Dialogs::MessageDlg(QStringLiteral("Deseja sair?"), TMsgDlgType::mtConfirmation, mbYes | mbNo),
            int(mrYes));
        QCOMPARE(
            Dialogs::OpenFile(QStringLiteral("Importar"), QStringLiteral("/dados"), QStringLiteral("*.csv")),
            QStringLiteral("/dados/contatos.csv"));
        QCOMPARE(Dialogs::MessageDlg(QStringLiteral("Pausar?"), TMsgDlgType::mtWarning,
                                     mbYes | mbNo | mbCancel, QStringLiteral("Disparo")),
                 int(mrNo));
        QCOMPARE(Dialogs::OpenFile(QStringLiteral("Importar"), QStringLiteral("/tmp")), QString());
        // With every answer taken from the queue, no real window may have been created.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());

        const QList<TShownDialog> shown = Dialogs::Shown();
        // One entry for each call in the order made, including the plain message, which used up no
        // answer.
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0].Kind, QStringLiteral("message"));
        QCOMPARE(shown[0].Text, QStringLiteral("Campanha concluída"));
        QCOMPARE(shown[1].Kind, QStringLiteral("confirmation"));
        QCOMPARE(shown[1].Type, TMsgDlgType::mtConfirmation);
        QCOMPARE(shown[1].Buttons, mbYes | mbNo);
        QCOMPARE(shown[2].Kind, QStringLiteral("open-file"));
        // For a file dialog the text holds the starting folder.
        QCOMPARE(shown[2].Text, QStringLiteral("/dados"));
        QCOMPARE(shown[3].Caption, QStringLiteral("Disparo"));
        QCOMPARE(shown[3].Buttons, mbYes | mbNo | mbCancel);
    }

    void captionDefaultsToApplicationName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        // Two rows for each kind, eight in all: without a caption the application name is
        // expected, with one the caption itself.
        for (const char *kind : {"message", "confirmation", "error", "open-file"}) {
            QTest::addRow("%s, no caption", kind) << kind << QString() << "Talvecast";
            QTest::addRow("%s, own caption", kind) << kind << "Atenção"
                                                   << "Atenção";
        }
    }
    void captionDefaultsToApplicationName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        // Nothing is queued here, so this mode alone keeps the calls from blocking: the question
        // comes back as cancel and the file dialog with no name.
        Dialogs::SetNonInteractive(true);
        if (kind == QLatin1String("message"))
            Dialogs::ShowMessage(QStringLiteral("x"), caption);
        else if (kind == QLatin1String("confirmation"))
            QCOMPARE(Dialogs::MessageDlg(QStringLiteral("x"), TMsgDlgType::mtConfirmation, mbOK | mbCancel,
                                         caption),
                     int(mrCancel)); // unanswered question in non-interactive mode
        else if (kind == QLatin1String("error"))
            Dialogs::ShowError(QStringLiteral("x"), caption);
        else
            QCOMPARE(Dialogs::OpenFile(caption, QString()), QString());
        QCOMPARE(Dialogs::Shown().size(), 1);
        QCOMPARE(Dialogs::Shown().first().Kind, kind);
        QCOMPARE(Dialogs::Shown().first().Caption, expected);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Each row gives the buttons offered, the dialog type, the button pressed, and the result and
    // icon expected. Sets and buttons travel as int, the type that MessageDlg takes and returns
    // here.
    void realBoxMapsButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<TMsgDlgType>("type");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("icon");
        QTest::newRow("yes") << int(mbYes | mbNo) << TMsgDlgType::mtConfirmation << int(QMessageBox::Yes)
                             << int(mrYes) << int(QMessageBox::Question);
        QTest::newRow("no") << int(mbYes | mbNo) << TMsgDlgType::mtWarning << int(QMessageBox::No)
                            << int(mrNo) << int(QMessageBox::Warning);
        QTest::newRow("cancel") << int(mbOK | mbCancel) << TMsgDlgType::mtInformation
                                << int(QMessageBox::Cancel) << int(mrCancel) << int(QMessageBox::Information);
        QTest::newRow("retry") << int(mbAbort | mbRetry | mbIgnore) << TMsgDlgType::mtError
                               << int(QMessageBox::Retry) << int(mrRetry) << int(QMessageBox::Critical);
        // Pressing NoButton makes the helper reject the box, which must give the cancel result;
        // the custom type must show no icon.
        QTest::newRow("closed without a button")
            << int(mbOK | mbCancel) << TMsgDlgType::mtCustom << int(QMessageBox::NoButton) << int(mrCancel)
            << int(QMessageBox::NoIcon);
    }
    void realBoxMapsButtons()
    {
        QFETCH(int, buttons);
        QFETCH(TMsgDlgType, type);
        QFETCH(int, press);
        QFETCH(int, expected);
        QFETCH(int, icon);
        // Has to exist before the next call, which blocks until the box is answered.
        TBoxPresser presser{QMessageBox::StandardButton(press)};
        QCOMPARE(Dialogs::MessageDlg(QStringLiteral("Continuar?"), type, buttons), expected);
        QCOMPARE(presser.Title, QStringLiteral("Talvecast"));
        QCOMPARE(presser.Text, QStringLiteral("Continuar?"));
        QCOMPARE(int(presser.Icon), icon);
        // Each button is one bit of the set, so the number of bits is the number of buttons
        // expected: abort, retry and ignore make 3.
        QCOMPARE(presser.Buttons.size(), qPopulationCount(quint32(buttons)));
    }

    // An error has no answer to map, so only the look is checked: the given caption instead of the
    // application name, the critical icon and a single OK button.
    void realErrorBoxHasCaptionAndIcon()
    {
        TBoxPresser presser{QMessageBox::Ok};
        Dialogs::ShowError(QStringLiteral("Falha ao conectar"), QStringLiteral("Erro"));
        QCOMPARE(presser.Title, QStringLiteral("Erro"));
        QCOMPARE(presser.Text, QStringLiteral("Falha ao conectar"));
        QCOMPARE(presser.Icon, QMessageBox::Critical);
        QCOMPARE(presser.Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    }
};

// Creates the QApplication that the message boxes need before the tests run.
QTEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"

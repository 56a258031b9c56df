// Qt's own texts in the operator's language, on the real QMessageBox and QFileDialog (offscreen)
// shown through the dialog service: the translation chosen for each kind of system locale, and the
// save dialog's start folder when the suggested one is missing.
//
// tests/CMakeLists.txt also runs the "system" rows with LANG=C and with LANG=pt_BR.UTF-8.

#include "platform/DialogService.h"
#include "platform/QtTranslations.h"
#include "platform/WidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Waits for the modal dialog of type T, lets `read` look at it, then closes it (rejected). Gives up
// after a few seconds so that a fault cannot hang the test.
template <typename T> class TModalReader : public QObject
{
public:
    // Polling starts here, so the reader must be created before the call that opens the dialog:
    // that call blocks, and the timer then fires inside the dialog's own event loop.
    explicit TModalReader(std::function<void(T *)> read) : FRead(std::move(read))
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
        FGiveUp.start();
    }
    // Stays false when no dialog of type T turned up. Tests check it after the blocking call,
    // since their lambda would then never have filled the values they compare.
    bool Seen = false;

private:
    std::function<void(T *)> FRead;
    QTimer FTimer;
    QElapsedTimer FGiveUp;

    void Poll()
    {
        // This is null until a modal window is up; such ticks just return and the next one, 10 ms
        // later, looks again.
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<T *>(modal);
        if (!dialog) {
            // A modal window of another type is closed once 5 seconds have passed since the reader
            // was made, so that the blocked call returns with Seen still false.
            if (modal && FGiveUp.elapsed() > 5000)
                modal->close();
            return;
        }
        // Stopped before the callback, so that one reader handles one dialog and a callback that
        // runs events cannot enter Poll() again.
        FTimer.stop();
        Seen = true;
        FRead(dialog);
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
        else
            dialog->reject();
    }
};

// Drops the mnemonic marks, so that "&Sim" compares equal to "Sim". The text is taken by value
// because remove() changes the string in place.
QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// "system" is a row name, not a locale name: passed to QLocale it would just give the C locale.
QLocale LocaleOfRow(const QString &name)
{
    return name == QLatin1String("system") ? QLocale::system() : QLocale(name);
}

} // namespace

class TstTranslations : public QObject
{
    Q_OBJECT
    QTemporaryDir FHome;

private slots:
    void initTestCase()
    {
        QVERIFY(FHome.isValid());
        // Set before any dialog opens: QDir::homePath() reads HOME on Unix, and the missing-folder
        // test expects the dialog to start in this temporary folder.
        qputenv("HOME", QFile::encodeName(FHome.path()));
        QApplication::setApplicationName(QStringLiteral("Talvecast"));
        Dialogs::InstallWidgetPresenter();
        // A failure here skips the tests with a clear reason, instead of letting each Portuguese
        // row fail on its button texts.
        QVERIFY2(QFileInfo::exists(QtTranslations::Folder() + QStringLiteral("/qtbase_pt_BR.qm")),
                 "qt6-translations-l10n is not installed");
    }

    void standardTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("boxButtons");  // Yes, No
        QTest::addColumn<QStringList>("fileButtons"); // accept, reject
        QTest::addColumn<QString>("lookIn");
        const QStringList sim{"Sim", "Não"};
        const QStringList salvar{"Salvar", "Cancelar"};
        const QString examinar = "Procurar em:";
        QTest::newRow("Brazilian") << "pt_BR"
                                   << "pt_BR" << sim << salvar << examinar;
        QTest::newRow("C locale: the program's Portuguese") << "C"
                                                            << "pt_BR" << sim << salvar << examinar;
        QTest::newRow("English: the program's Portuguese") << "en_US"
                                                           << "pt_BR" << sim << salvar << examinar;
        QTest::newRow("Portuguese without Qt's translation") << "pt_PT"
                                                             << "pt_BR" << sim << salvar << examinar;
        QTest::newRow("a language Qt translates")
            << "de_DE"
            << "de_DE" << QStringList{"Ja", "Nein"} << QStringList{"Speichern", "Abbrechen"} << "Suchen in:";
        // The "system" row is added only where Portuguese is the expected result. On a French
        // system, for example, it is left out, because the table holds no expected texts for it.
        const QLocale system = QLocale::system();
        if (system.language() == QLocale::C || system.language() == QLocale::English ||
            system.language() == QLocale::Portuguese)
            QTest::newRow("system") << "system"
                                    << "pt_BR" << sim << salvar << examinar;
    }
    void standardTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(QStringList, boxButtons);
        QFETCH(QStringList, fileButtons);
        QFETCH(QString, lookIn);
        // Installed before either dialog is built, so that Qt's texts are already translated when
        // the buttons and labels are created.
        QCOMPARE(QtTranslations::Install(LocaleOfRow(locale)), language);

        QStringList shown;
        {
            TModalReader<QMessageBox> reader([&shown](QMessageBox *box) {
                shown << Plain(box->button(QMessageBox::Yes)->text())
                      << Plain(box->button(QMessageBox::No)->text());
            });
            QCOMPARE(Dialogs::MessageDlg(QStringLiteral("Deseja Finalizar a aplicação?"),
                                         TMsgDlgType::mtConfirmation, mbYes | mbNo),
                     int(mrNo));
            QVERIFY(reader.Seen);
        }
        QCOMPARE(shown, boxButtons);

        QStringList buttons;
        QString lookInText, fileNameText;
        {
            TModalReader<QFileDialog> reader([&](QFileDialog *dialog) {
                auto *box = dialog->findChild<QDialogButtonBox *>();
                // Inside the lambda a failed QVERIFY leaves only the lambda; Poll() still rejects
                // the dialog, so SaveFile() returns and the test ends.
                QVERIFY(box);
                // The order of buttons() depends on the platform's layout. Prepending the accept
                // button and appending the reject one gives a fixed order: with "Cancelar" first,
                // the list grows from {Cancelar} to {Salvar, Cancelar}.
                for (QAbstractButton *b : box->buttons())
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        buttons.prepend(Plain(b->text()));
                    else if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                        buttons.append(Plain(b->text()));
                // These are the object names inside Qt's own file dialog, so the test depends on
                // that dialog being shown and not a native one.
                lookInText = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text();
                fileNameText = Plain(dialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text());
            });
            QCOMPARE(Dialogs::SaveFile(QStringLiteral("Exportar relatório da campanha"),
                                       FHome.filePath(QStringLiteral("campanha-7.csv")),
                                       QStringLiteral("Planilha CSV (*.csv)")),
                     QString());
            QVERIFY(reader.Seen);
        }
        QCOMPARE(buttons, fileButtons);
        QCOMPARE(lookInText, lookIn);
        // Only the untranslated English text is ruled out, so the exact wording of this label is
        // not fixed for any language.
        QVERIFY2(fileNameText != QLatin1String("File name:"), qPrintable(fileNameText));
    }

    // The report's suggestion lies in ~/Documents, which many machines lack: the dialog opens in
    // the home folder, not in the program's working folder.
    void saveDialogOpensAtHomeWhenTheFolderIsMissing()
    {
        QString folder, name;
        TModalReader<QFileDialog> reader([&](QFileDialog *dialog) {
            folder = dialog->directory().absolutePath();
            name = dialog->selectedFiles().value(0);
        });
        // "Documentos" is never created under FHome. The folder must fall back to FHome itself
        // while the suggested file name, campanha-7.csv, is kept.
        Dialogs::SaveFile(QString(), FHome.filePath(QStringLiteral("Documentos/campanha-7.csv")));
        QVERIFY(reader.Seen);
        QCOMPARE(folder, QDir(FHome.path()).absolutePath());
        QCOMPARE(QFileInfo(name).fileName(), QStringLiteral("campanha-7.csv"));
    }
};

QTEST_MAIN(TstTranslations)
#include "tst_translations.moc"

#pragma once
// A sender without a desktop (talvecast --headless): the main window's service behind a panel that
// prints, against the same ERP.INI and ConfZUduvuz.ini. It logs in with the login remembered in
// ERP.INI, pairs (the QR code printed as text and saved as a picture beside the log), sends the
// campaign it is given and closes as the window closes. The page is kept counted as visible: a page
// Chromium takes as hidden slows its timers to about one a second and stops animation frames,
// which stalls the page script.

#include <QObject>
#include <QString>

#include <memory>

class TBotDAO;
class TPainelTerminal;
class TResultQRCodeClass;
class TServicoPrincipal;
class TTerminationSignals;

// The exit status, for a service manager (sysexits values where one fits).
enum TSaidaSemJanela : int {
    SaidaConcluida = 0,      // the campaign is closed ("E"), or the program was asked to end
    SaidaCampanhaAberta = 3, // the run ended with contacts still open: see the log
    SaidaUso = 64,           // wrong options
    SaidaIndisponivel = 69,  // the database or the browser could not be reached: try again later
    SaidaConfiguracao = 78,  // no remembered login, login refused, campaign missing or paused, or
                             // the number's sends paused automatically
};

class TRemetenteSemJanela : public QObject
{
    Q_OBJECT
public:
    // Installs its own answers for the program's message boxes (they go to the log).
    TRemetenteSemJanela(TBotDAO &Dao, int Campanha, QObject *parent = nullptr);
    ~TRemetenteSemJanela() override;

    // The whole run; answers the exit status. SIGTERM, SIGINT and SIGHUP close in order meanwhile.
    int Executa();

    // The picture of the last QR code shown, beside the operator's log.
    QString ArquivoQrCode() const;

private:
    class TDialogosNoLog;
    TBotDAO &FDao;
    int FCampanha;
    std::unique_ptr<TPainelTerminal> FPainel;
    std::unique_ptr<TDialogosNoLog> FDialogos;
    TServicoPrincipal *FServico = nullptr;
    std::unique_ptr<TTerminationSignals> FSinais;
    bool FEncerrar = false;

    void Log(const QString &texto);
    int Prepara();
    bool AguardaPareamento();
    void MostraQrCode(const TResultQRCodeClass *QrCode);
    void MantemPaginaVisivel();
    void Encerra(int Sinal);
};

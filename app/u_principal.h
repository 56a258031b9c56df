#pragma once
// The main window: the operator's console. It shows the controls and forwards every click to
// TServicoPrincipal, where the state and the decisions live.

#include "app/uPainelPrincipal.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TBotDAO;
class TDailyLogFile;
class TPinturaEspacada;
class TServicoPrincipal;
namespace Desktop {
class TNotificationCenter;
}

class TfrmPrincipal : public QMainWindow, public TPainelPrincipal
{
    Q_OBJECT
public:
    explicit TfrmPrincipal(TBotDAO &Dao, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    TServicoPrincipal *Servico() const { return FServico; }

    // Closes as after Yes to the close question: the end the system asks for (SIGTERM).
    void FechaSemPerguntar();

    // The operator's log on disk (<data folder>/Log/operador-yyyy-MM-dd.log): every line of the
    // log, as shown, kept for ERP.INI "DIASLOGOPERADOR" days. Replaceable (tests write elsewhere).
    TDailyLogFile *ArquivoLog() const { return FArquivoLog.get(); }
    void SetArquivoLog(std::unique_ptr<TDailyLogFile> arquivo);

    QPushButton *SpeedButton1; // Iniciar serviço
    QLabel *lblStatus;
    QLabel *lblRemetentes;     // the campaign's senders, in the status bar
    QLabel *lblGovernador;     // the sending governor: today's count, the next send and why it waits
    QPushButton *SpeedButton4; // Iniciar Validações (hidden)
    QPushButton *SpeedButton5; // Segundos validação:
    QSpinBox *tempo;
    QPushButton *SpeedButton2; // Iniciar disparo da campanha:
    QPushButton *numero_campanha;
    QPushButton *SpeedButton3; // Parar serviço
    QLabel *Label3;
    QPlainTextEdit *Memo1;
    QProgressBar *Progress;
    QAction *Impressora1;     // Configuração
    QAction *Sai1;            // Sair
    QAction *Relatorio1;      // Exportar relatório da campanha
    QAction *Pendencias1;     // Pendências da campanha
    QGroupBox *Desenvolvedor; // developer test controls
    QPushButton *btnIniciaInject2;
    Desktop::TNotificationCenter *NotificationCenter1;

    // ---- TPainelPrincipal ----
    void LogAdd(const QString &linha) override;
    int LogCount() const override { return FLinhas; }
    void LogClear() override;
    void ProgressSetMax(int maximo) override;
    void ProgressSetPos(int posicao) override;
    int ProgressPos() const override;
    void SetStatus(const QString &texto) override;
    void SetSituacao(const QString &texto) override;
    void MostraRemetentes(const QString &texto) override;
    void SetGovernador(const QString &texto) override;
    void SetNumeroCampanha(int campanha) override;
    void ShowDeveloperControls(bool visivel) override;
    void Aviso(const QString &msg, const QString &tipo) override;
    void MostraConfiguracao() override;
    void ProcessMessages() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TBotDAO &FDao;
    TServicoPrincipal *FServico = nullptr;
    TPinturaEspacada *FPinturaLog = nullptr;
    TPinturaEspacada *FPinturaProgresso = nullptr;
    int FLinhas = 0;
    bool FMostrado = false;
    bool FPodeFechar = false;
    bool FSemPergunta = false;
    std::unique_ptr<TDailyLogFile> FArquivoLog;
    void Guarded(const std::function<void()> &handler);
};

// The main window, once created.
extern TfrmPrincipal *frmPrincipal;

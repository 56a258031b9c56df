#pragma once
// The login and settings window: logs the operator in as one customer, edits the connection keys
// of ERP.INI and the customer's sending settings, and lists the customer's campaigns so that one
// can be chosen for validation and dispatch. Results live in BotDAO and in ERP.INI. The decisions
// are TConfiguracaoControle's; the window shows and forwards.

#include "app/uConfiguracaoControle.h"

#include <QDialog>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QSpinBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class TQueryModel;

class TForm_configuracao : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_configuracao(QWidget *parent = nullptr);
    ~TForm_configuracao() override;

    QTabWidget *PageControl1;
    QWidget *TabSheet1; // "Login"
    QWidget *TabSheet2; // "Configurações"
    QWidget *TabSheet3; // "Campanhas"
    QWidget *TabSheet4; // "Descadastro"

    QLineEdit *Edit1;     // Usuário
    QLineEdit *Edit2;     // Senha
    QPushButton *Button3; // Login
    QPushButton *Button5; // Fechar

    QGroupBox *GroupBox1; // Configuração banco de dados
    QLineEdit *host;
    QLineEdit *port;
    QLineEdit *database;
    QLineEdit *user;
    QLineEdit *senha;
    QLineEdit *senhaadm;  // chat-session administrator pass code
    QGroupBox *GroupBox2; // Configurações
    QTableView *DBGrid1;
    QAction *Vinculadiretriodopc1;
    // "Proteção do número": the sending governor, next to the pacing.
    QGroupBox *GroupBox3;
    QCheckBox *governadorLigado;
    QSpinBox *limiteDiario;
    QSpinBox *limiteHora;
    QLineEdit *aquecimento;
    QSpinBox *variacaoSegundos;
    QLineEdit *silencioInicio;
    QLineEdit *silencioFim;
    QSpinBox *recusasSeguidas;
    QPushButton *Button2; // Cancelar
    QPushButton *Button1; // Gravar

    QGroupBox *rfiltro;
    QButtonGroup *rfiltroItems;
    QTableView *DBGrid2;
    QAction *Iniciardisparos1;

    QGroupBox *GroupDescadastro; // "Descadastro"
    QLineEdit *palavrasDescadastro;
    QPlainTextEdit *confirmacaoDescadastro;
    QPushButton *GravarDescadastro;
    QTableWidget *gradeDescadastros; // opted-out numbers, newest first, with the opted-in ones
    QPushButton *ReativarDescadastro;

    int rfiltroItemIndex() const;

    void FormShow();
    void FormKeyPress(int key);
    void Button3Click();
    void Button5Click();
    void Button2Click();
    void Button1Click();
    void TabSheet2Show();
    void TabSheet3Show();
    void rfiltroClick();
    void Iniciardisparos1Click();
    void Vinculadiretriodopc1Click();
    void TabSheet4Show();
    void GravarDescadastroClick();
    // Opts the number of the selected row in again, after the operator confirms.
    void ReativarDescadastroClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TConfiguracaoControle &Controle() { return FControle; }

private:
    TConfiguracaoControle FControle;
    TQueryModel *FConfiguracaoModel;
    TQueryModel *FCampanhasModel;
    TTextoGovernador FGovernadorMostrado; // as read when the page was shown
    void Guarded(const std::function<void()> &handler);
    void ShowPage(QWidget *page);
    void LoadCampaigns();
    QList<TDescadastro> FDescadastros; // the rows of gradeDescadastros
    void LoadDescadastros();
    void MostraGovernador(const TTextoGovernador &texto);
    TTextoGovernador GovernadorDigitado() const;
};

// The window while it is shown.
extern TForm_configuracao *Form_configuracao;

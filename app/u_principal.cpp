#include "app/u_principal.h"

#include "app/Configuracao.h"
#include "app/uBotDAO.h"
#include "app/uErpIni.h"
#include "app/uPendencias.h"
#include "app/uPinturaEspacada.h"
#include "app/uServicoPrincipal.h"
#include "platform/AppFolders.h"
#include "platform/DailyLogFile.h"
#include "platform/Exceptions.h"
#include "platform/TApplication.h"
#include "platform/TNotificationCenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

// The first window built registers itself here and its destructor clears the pointer, so it is
// null before and after that window's life.
TfrmPrincipal *frmPrincipal = nullptr;

namespace {

// The window's actions are real buttons: they show hover and focus and are reached with Tab. The
// "&" marks the mnemonic letter (Alt+letter), drawn underlined; the shown text stays the same.
QPushButton *NovoBotao(const char *nome, const QString &texto, QWidget *pai)
{
    auto *b = new QPushButton(texto, pai);
    // Atalho builds its action's name from this one, for example "SpeedButton1Atalho".
    b->setObjectName(QString::fromLatin1(nome));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// A window-wide shortcut that presses `botao` as a click would (nothing while it is hidden or
// disabled), named in its tooltip.
void Atalho(QWidget *janela, QPushButton *botao, const QKeySequence &tecla)
{
    auto *acao = new QAction(janela);
    acao->setObjectName(botao->objectName() + QStringLiteral("Atalho"));
    acao->setShortcut(tecla);
    acao->setShortcutContext(Qt::WindowShortcut);
    // The button is the connection's context object, so the connection goes away with it and the
    // lambda never runs on a deleted button.
    QObject::connect(acao, &QAction::triggered, botao, [botao] {
        if (botao->isVisible() && botao->isEnabled())
            botao->click();
    });
    // The action sits in no menu, so its shortcut works only once it is added to the window.
    janela->addAction(acao);
    botao->setToolTip(tecla.toString(QKeySequence::NativeText));
}

// The bare title shows until showEvent appends the version.
const QString Titulo = QStringLiteral("Chatbot QUORVANT ++ MARKETING");

// How often the log and the progress bar are painted at most while a run changes them.
constexpr int IntervaloPinturaMs = 100;

} // namespace

TfrmPrincipal::TfrmPrincipal(TBotDAO &Dao, QWidget *parent) : QMainWindow(parent), FDao(Dao)
{
    setObjectName(QStringLiteral("frmPrincipal"));
    if (!frmPrincipal)
        frmPrincipal = this;
    setWindowTitle(Titulo);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Painel"));
    central->setAutoFillBackground(true);
    QPalette fundo = central->palette();
    fundo.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    central->setPalette(fundo);
    setCentralWidget(central);

    SpeedButton1 = NovoBotao("SpeedButton1", QStringLiteral("&Iniciar serviço"), central);
    lblStatus = new QLabel(QStringLiteral("OFFLINE"), central);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QFont negrito = lblStatus->font();
    negrito.setBold(true);
    lblStatus->setFont(negrito);
    lblRemetentes = new QLabel(this);
    lblRemetentes->setObjectName(QStringLiteral("lblRemetentes"));
    lblRemetentes->setVisible(false);
    statusBar()->addPermanentWidget(lblRemetentes);
    SpeedButton4 = NovoBotao("SpeedButton4", QStringLiteral("Iniciar Validações"), central);
    SpeedButton4->setVisible(false);
    SpeedButton5 = NovoBotao("SpeedButton5", QStringLiteral("Segundos &validação:"), central);
    tempo = new QSpinBox(central);
    tempo->setObjectName(QStringLiteral("tempo"));
    tempo->setRange(0, 86400);
    tempo->setValue(60);
    SpeedButton2 = NovoBotao("SpeedButton2", QStringLiteral("Iniciar &disparo da campanha:"), central);
    numero_campanha = NovoBotao("numero_campanha", QStringLiteral("0"), central);
    // Shows the chosen campaign; it has no action of its own.
    numero_campanha->setFlat(true);
    numero_campanha->setFocusPolicy(Qt::NoFocus);
    SpeedButton3 = NovoBotao("SpeedButton3", QStringLiteral("&Parar serviço"), central);
    lblGovernador = new QLabel(central);
    lblGovernador->setObjectName(QStringLiteral("lblGovernador"));
    lblGovernador->setVisible(false);
    Label3 = new QLabel(QStringLiteral("Log atendimentos"), central);
    Label3->setObjectName(QStringLiteral("Label3"));
    Memo1 = new QPlainTextEdit(central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setTabChangesFocus(true);
    Progress = new QProgressBar(central);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(true);
    Progress->setFormat(QStringLiteral("%v (%p%)"));

    Desenvolvedor = new QGroupBox(QStringLiteral("Desenvolvedor"), central);
    Desenvolvedor->setObjectName(QStringLiteral("Desenvolvedor"));
    btnIniciaInject2 =
        NovoBotao("btnIniciaInject2", QStringLiteral("Iniciar sessões de chat (Inject2)"), Desenvolvedor);
    (new QHBoxLayout(Desenvolvedor))->addWidget(btnIniciaInject2);
    Desenvolvedor->setVisible(false);

    auto *servico = new QHBoxLayout;
    servico->addWidget(SpeedButton1);
    servico->addWidget(lblStatus);
    servico->addStretch();
    servico->addWidget(SpeedButton3);
    auto *execucao = new QHBoxLayout;
    execucao->addWidget(SpeedButton4);
    execucao->addWidget(SpeedButton5);
    execucao->addWidget(tempo);
    execucao->addSpacing(24);
    execucao->addWidget(SpeedButton2);
    execucao->addWidget(numero_campanha);
    execucao->addStretch();
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(servico);
    layout->addLayout(execucao);
    layout->addWidget(Desenvolvedor);
    layout->addWidget(lblGovernador);
    layout->addWidget(Label3);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Progress);

    QMenu *menu = menuBar()->addMenu(QStringLiteral("&Menu"));
    menu->setObjectName(QStringLiteral("Menu1"));
    Impressora1 = menu->addAction(QStringLiteral("&Configuração"));
    Impressora1->setObjectName(QStringLiteral("Impressora1"));
    Impressora1->setShortcut(QKeySequence(Qt::Key_F9));
    Relatorio1 = menu->addAction(QStringLiteral("Exportar &relatório da campanha"));
    Relatorio1->setObjectName(QStringLiteral("Relatorio1"));
    Relatorio1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Pendencias1 = menu->addAction(QStringLiteral("&Pendências da campanha"));
    Pendencias1->setObjectName(QStringLiteral("Pendencias1"));
    Pendencias1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Sai1 = menu->addAction(QStringLiteral("&Sair"));
    Sai1->setObjectName(QStringLiteral("Sai1"));
    Sai1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // F10 opens the menu, as in most desktop programs (Alt+M does it through the mnemonic).
    auto *abreMenu = new QAction(this);
    abreMenu->setObjectName(QStringLiteral("AbreMenu"));
    abreMenu->setShortcut(QKeySequence(Qt::Key_F10));
    connect(abreMenu, &QAction::triggered, this,
            [this, menu] { menuBar()->setActiveAction(menu->menuAction()); });
    addAction(abreMenu);

    Atalho(this, SpeedButton1, QKeySequence(Qt::Key_F5));
    Atalho(this, SpeedButton2, QKeySequence(Qt::Key_F6));
    Atalho(this, SpeedButton5, QKeySequence(Qt::Key_F7));
    Atalho(this, SpeedButton3, QKeySequence(Qt::Key_F8));
    setTabOrder(SpeedButton1, SpeedButton3);
    setTabOrder(SpeedButton3, SpeedButton5);
    setTabOrder(SpeedButton5, tempo);
    setTabOrder(tempo, SpeedButton2);
    setTabOrder(SpeedButton2, btnIniciaInject2);
    setTabOrder(btnIniciaInject2, Memo1);

    NotificationCenter1 = new Desktop::TNotificationCenter(this);
    NotificationCenter1->setObjectName(QStringLiteral("NotificationCenter1"));
    NotificationCenter1->OnLog = [this](const QString &linha) { LogAdd(linha); };

    resize(920, 454 + menuBar()->sizeHint().height());

    FPinturaLog = new TPinturaEspacada(Memo1, IntervaloPinturaMs);
    FPinturaProgresso = new TPinturaEspacada(Progress, IntervaloPinturaMs);

    {
        // 0 switches the file off; a negative or unreadable value takes the default.
        const int dias = TErpIni(FDao.IniFileName()).LeInteiro(TChaveErp::DiasLogOperador);
        const int padrao = DefinicaoErp(TChaveErp::DiasLogOperador).PadraoInteiro();
        SetArquivoLog(std::make_unique<TDailyLogFile>(AppFolders::Current().Data + QStringLiteral("Log"),
                                                      QStringLiteral("operador"), dias < 0 ? padrao : dias));
    }

    FServico = new TServicoPrincipal(*this, FDao, this);

    auto liga = [this](QPushButton *b, void (TServicoPrincipal::*metodo)()) {
        connect(b, &QPushButton::clicked, this,
                [this, metodo] { Guarded([this, metodo] { (FServico->*metodo)(); }); });
    };
    liga(SpeedButton1, &TServicoPrincipal::IniciaServico);
    liga(SpeedButton2, &TServicoPrincipal::IniciaDisparo);
    liga(SpeedButton3, &TServicoPrincipal::PausaServico);
    liga(SpeedButton4, &TServicoPrincipal::IniciaValidacao);
    liga(SpeedButton5, &TServicoPrincipal::IniciaValidacao);
    liga(btnIniciaInject2, &TServicoPrincipal::IniciaSessoesDeChat);
    connect(tempo, &QSpinBox::valueChanged, this, [this](int v) { FServico->tempo = v; });
    connect(Impressora1, &QAction::triggered, this,
            [this] { Guarded([this] { FServico->AbreConfiguracao(); }); });
    connect(Relatorio1, &QAction::triggered, this,
            [this] { Guarded([this] { FServico->ExportarRelatorio(); }); });
    connect(Pendencias1, &QAction::triggered, this, [this] {
        Guarded([this] {
            TfrmPendencias janela(*FServico, this);
            janela.exec();
        });
    });
    connect(Sai1, &QAction::triggered, this, &QWidget::close);
}

// Clears the global only if it points here, so destroying a second window leaves the first one
// registered.
TfrmPrincipal::~TfrmPrincipal()
{
    if (frmPrincipal == this)
        frmPrincipal = nullptr;
}

// Takes ownership and drops the previous file object. Old files are cleared at this moment; null
// is allowed and leaves the log on screen only.
void TfrmPrincipal::SetArquivoLog(std::unique_ptr<TDailyLogFile> arquivo)
{
    FArquivoLog = std::move(arquivo);
    if (FArquivoLog)
        FArquivoLog->RemoveOld();
}

void TfrmPrincipal::FechaSemPerguntar()
{
    if (FPodeFechar || FServico->Fechando())
        return;
    // Must come before close(), which runs closeEvent at once and reads the flag there. It is not
    // reset, so if the end fails, the next close does not ask either.
    FSemPergunta = true;
    close();
    // A close whose question is still open ignores a second close(): the close runs here, and the
    // question is then answered by the end of the application.
    if (!FServico->Fechando())
        Guarded([this] { FServico->Encerra(); });
}

// Runs a handler and reports what it throws. Qt does not support exceptions that leave a slot or
// event handler, so new connections that can throw belong in here.
void TfrmPrincipal::Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        // Has to be called inside the catch block, while the exception is still the current one.
        TApplication::HandleCurrentException();
    }
}

void TfrmPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FMostrado)
        return;
    // Set before the preparation runs, so a second show event during it, or after it failed, does
    // not start it again.
    FMostrado = true;
    Guarded([this] {
        FServico->PreparaInicio();
        setWindowTitle(Titulo + QStringLiteral(" Versão ") + FDao._versao);
        repaint();
    });
}

// The window closes only if the service call returns normally; a refusal has to arrive as an
// exception. EAbort keeps the window open silently, other errors are reported first.
void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    if (FPodeFechar) {
        event->accept();
        return;
    }
    try {
        if (FSemPergunta)
            FServico->Encerra();
        else
            FServico->PerguntaEncerrar();
    } catch (const EAbort &) {
        event->ignore();
        return;
    } catch (...) {
        TApplication::HandleCurrentException();
        event->ignore();
        return;
    }
    // Reached only when the end succeeded; later close events are then accepted without calling
    // the service again.
    FPodeFechar = true;
    event->accept();
}

void TfrmPrincipal::LogAdd(const QString &linha)
{
    // Announced before the text changes, as in each method here that alters the log or the bar.
    FPinturaLog->VaiMudar();
    Memo1->appendPlainText(linha);
    if (FArquivoLog)
        FArquivoLog->Append(linha);
    // Counts lines rather than calls, for LogCount: "a\nb" adds 2 and an empty text adds 1.
    FLinhas += int(linha.count(QLatin1Char('\n'))) + 1;
}

// Empties the screen and the count; the file on disk keeps its lines.
void TfrmPrincipal::LogClear()
{
    FPinturaLog->VaiMudar();
    Memo1->clear();
    FLinhas = 0;
}

// Call this before ProgressSetPos for a new run. A negative maximum becomes 0, which Qt draws as a
// busy bar, and a maximum below the current value resets the bar.
void TfrmPrincipal::ProgressSetMax(int maximo)
{
    FPinturaProgresso->VaiMudar();
    Progress->setMaximum(qMax(0, maximo));
}

void TfrmPrincipal::ProgressSetPos(int posicao)
{
    FPinturaProgresso->VaiMudar();
    // QProgressBar ignores a value outside its range, so it is clamped: 120 with a maximum of 100
    // shows 100.
    Progress->setValue(qBound(Progress->minimum(), posicao, Progress->maximum()));
}

int TfrmPrincipal::ProgressPos() const
{
    return Progress->value();
}

void TfrmPrincipal::SetStatus(const QString &texto)
{
    lblStatus->setText(texto);
}

// A text has no timeout and stays until it is replaced; an empty one clears the bar.
void TfrmPrincipal::SetSituacao(const QString &texto)
{
    if (texto.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(texto);
}

void TfrmPrincipal::MostraRemetentes(const QString &texto)
{
    lblRemetentes->setText(texto);
    lblRemetentes->setVisible(!texto.isEmpty());
}

void TfrmPrincipal::SetGovernador(const QString &texto)
{
    lblGovernador->setText(texto);
    lblGovernador->setVisible(!texto.isEmpty());
}

void TfrmPrincipal::SetNumeroCampanha(int campanha)
{
    numero_campanha->setText(QString::number(campanha));
}

void TfrmPrincipal::ShowDeveloperControls(bool visivel)
{
    Desenvolvedor->setVisible(visivel);
}

// The type goes into both name and title: "X" gives "<< DISPARO WHATSAP X >>".
void TfrmPrincipal::Aviso(const QString &msg, const QString &tipo)
{
    Desktop::TNotification aviso;
    aviso.Name = QStringLiteral("QUORVANT WHATSAP ") + tipo;
    aviso.Title = QStringLiteral("<< DISPARO WHATSAP ") + tipo + QStringLiteral(" >>");
    aviso.AlertBody = msg;
    aviso.Sound = false;
    NotificationCenter1->PresentNotification(aviso);
}

void TfrmPrincipal::MostraConfiguracao()
{
    auto *janela = new TForm_configuracao(this);
    // The global is valid only while the dialog is open.
    Form_configuracao = janela;
    // Also runs when exec() throws, so the global is not left pointing at a deleted dialog.
    const auto fim = qScopeGuard([janela] {
        delete janela;
        Form_configuracao = nullptr;
    });
    janela->exec();
}

// Handles the pending events and returns. Clicks and close requests can run inside this call, so a
// caller must expect its state to have changed afterwards.
void TfrmPrincipal::ProcessMessages()
{
    QCoreApplication::processEvents();
}

#include "app/Configuracao.h"
#include "app/funcoes.h"

#include "app/uBotDAO.h"
#include "app/uDicaDemo.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TApplication.h"
#include "platform/TQueryModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

// Null until the first showEvent and again after hideEvent or the destructor, so users of the
// pointer must test it.
TForm_configuracao *Form_configuracao = nullptr;

namespace {

QLineEdit *NewEdit(const char *name, QWidget *parent, bool masked = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The mask affects the display only: text() still returns the real characters, which the login
    // and save handlers read.
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPushButton *NewButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default, so Enter in a field would press one of them. With
    // that off, Enter in Edit2 logs in once, through returnPressed alone.
    button->setAutoDefault(false);
    return button;
}

QSpinBox *NewSpin(const char *name, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // 0 can be typed: the governor's check refuses it with a message of its own.
    spin->setRange(0, 100000);
    return spin;
}

QTableView *NewGrid(const char *name, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy the right-click menu is made of the actions added to the grid, so addAction
    // is all a new menu entry needs.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Every column at least as wide as its title, and the columns in `whole` as wide as their texts.
void FitColumns(QTableView *grid, const QList<int> &whole)
{
    QHeaderView *header = grid->horizontalHeader();
    // A column in `whole` is sized to its contents and title. Any other column can only grow: at
    // 100 pixels with a title needing 160 it becomes 160, while at 200 it stays 200.
    for (int i = 0; i < header->count(); ++i) {
        if (whole.contains(i))
            grid->resizeColumnToContents(i);
        else if (header->sectionSize(i) < header->sectionSizeHint(i))
            header->resizeSection(i, header->sectionSizeHint(i));
    }
}

// A new query result lays the columns out afresh, so they are fitted again each time.
void KeepColumnsReadable(QTableView *grid, const QList<int> &whole = {})
{
    FitColumns(grid, whole);
    // The lambda outlives this call, so it holds its own copy of `whole`. The grid is the context
    // object, which ends the connection when the grid is destroyed. Only the model set at this
    // moment is followed, not one set later.
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid,
                     [grid, whole] { FitColumns(grid, whole); });
}

} // namespace

TForm_configuracao::TForm_configuracao(QWidget *parent) : QDialog(parent), FControle(*BotDAO)
{
    setObjectName(QStringLiteral("Form_configuracao"));
    setWindowTitle(QStringLiteral("Login / Configurações"));
    resize(1008, 495);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    // ---- Login
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *form = new QFormLayout;
        Edit1 = NewEdit("Edit1", TabSheet1);
        Edit2 = NewEdit("Edit2", TabSheet1, true);
        form->addRow(QStringLiteral("Usuário"), Edit1);
        form->addRow(QStringLiteral("Senha"), Edit2);
        Button3 = NewButton("Button3", QStringLiteral("Login"), TabSheet1);
        Button5 = NewButton("Button5", QStringLiteral("Fechar"), TabSheet1);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(Button3);
        buttons->addWidget(Button5);
        auto *page = new QVBoxLayout(TabSheet1);
        page->addLayout(form);
        page->addLayout(buttons);
        if (const QString dica = DicaLoginDemo(BotDAO->IniFileName()); !dica.isEmpty())
            page->addWidget(new QLabel(dica, TabSheet1)); // how to log in to the demo
        page->addStretch();
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("Login"));

    // ---- Configurações
    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    {
        GroupBox1 = new QGroupBox(QStringLiteral("Configuração banco de dados"), TabSheet2);
        GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
        auto *form = new QFormLayout(GroupBox1);
        host = NewEdit("host", GroupBox1);
        port = NewEdit("port", GroupBox1);
        database = NewEdit("database", GroupBox1);
        user = NewEdit("user", GroupBox1);
        senha = NewEdit("senha", GroupBox1, true);
        senhaadm = NewEdit("senhaadm", GroupBox1, true);
        form->addRow(QStringLiteral("Servidor"), host);
        form->addRow(QStringLiteral("Porta"), port);
        form->addRow(QStringLiteral("Banco de dados"), database);
        form->addRow(QStringLiteral("Usuário"), user);
        form->addRow(QStringLiteral("Senha"), senha);
        form->addRow(QStringLiteral("Senha ADM (sessões)"), senhaadm);

        GroupBox2 = new QGroupBox(QStringLiteral("Configurações"), TabSheet2);
        GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
        DBGrid1 = NewGrid("DBGrid1", GroupBox2);
        Vinculadiretriodopc1 = new QAction(QStringLiteral("Vincula diretório das imagens"), DBGrid1);
        Vinculadiretriodopc1->setObjectName(QStringLiteral("Vinculadiretriodopc1"));
        DBGrid1->addAction(Vinculadiretriodopc1);
        (new QVBoxLayout(GroupBox2))->addWidget(DBGrid1);

        GroupBox3 = new QGroupBox(QStringLiteral("Proteção do número"), TabSheet2);
        GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
        governadorLigado = new QCheckBox(
            QStringLiteral("Ligar limites, variação do intervalo, silêncio e pausa automática"), GroupBox3);
        governadorLigado->setObjectName(QStringLiteral("governadorLigado"));
        limiteDiario = NewSpin("limiteDiario", GroupBox3);
        limiteHora = NewSpin("limiteHora", GroupBox3);
        variacaoSegundos = NewSpin("variacaoSegundos", GroupBox3);
        recusasSeguidas = NewSpin("recusasSeguidas", GroupBox3);
        aquecimento = NewEdit("aquecimento", GroupBox3);
        aquecimento->setPlaceholderText(QStringLiteral("ex.: 20, 40, 80, 150"));
        silencioInicio = NewEdit("silencioInicio", GroupBox3);
        silencioInicio->setPlaceholderText(QStringLiteral("ex.: 21:00"));
        silencioFim = NewEdit("silencioFim", GroupBox3);
        silencioFim->setPlaceholderText(QStringLiteral("ex.: 08:00"));
        auto *grade = new QGridLayout(GroupBox3);
        grade->addWidget(governadorLigado, 0, 0, 1, 4);
        auto linha = [&](int l, int c, const QString &rotulo, QWidget *campo) {
            grade->addWidget(new QLabel(rotulo, GroupBox3), l, c);
            grade->addWidget(campo, l, c + 1);
        };
        linha(1, 0, QStringLiteral("Limite por dia"), limiteDiario);
        linha(1, 2, QStringLiteral("Limite por hora"), limiteHora);
        linha(2, 0, QStringLiteral("Aquecimento (limite do dia 1, 2, 3…)"), aquecimento);
        linha(2, 2, QStringLiteral("Variação do intervalo (± s)"), variacaoSegundos);
        linha(3, 0, QStringLiteral("Silêncio das"), silencioInicio);
        linha(3, 2, QStringLiteral("às"), silencioFim);
        linha(4, 0, QStringLiteral("Recusas seguidas para pausar"), recusasSeguidas);
        grade->setColumnStretch(1, 1);
        grade->setColumnStretch(3, 1);

        Button2 = NewButton("Button2", QStringLiteral("Cancelar"), TabSheet2);
        Button1 = NewButton("Button1", QStringLiteral("Gravar"), TabSheet2);
        auto *direita = new QVBoxLayout;
        direita->addWidget(GroupBox2, 1);
        direita->addWidget(GroupBox3);
        auto *groups = new QHBoxLayout;
        groups->addWidget(GroupBox1, 1);
        groups->addLayout(direita, 2);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(Button2);
        buttons->addWidget(Button1);
        auto *page = new QVBoxLayout(TabSheet2);
        page->addLayout(groups);
        page->addLayout(buttons);
    }
    PageControl1->addTab(TabSheet2, QStringLiteral("Configurações"));

    // ---- Campanhas
    TabSheet3 = new QWidget(PageControl1);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    {
        rfiltro = new QGroupBox(QStringLiteral("Filtro"), TabSheet3);
        rfiltro->setObjectName(QStringLiteral("rfiltro"));
        rfiltroItems = new QButtonGroup(rfiltro);
        auto *items = new QHBoxLayout(rfiltro);
        const QStringList captions{QStringLiteral("Todos"), QStringLiteral("Novos"),
                                   QStringLiteral("Pausados"), QStringLiteral("Finalizados")};
        for (int i = 0; i < captions.size(); ++i) {
            auto *radio = new QRadioButton(captions.at(i), rfiltro);
            radio->setObjectName(QStringLiteral("rfiltro%1").arg(i));
            rfiltroItems->addButton(radio, i);
            items->addWidget(radio);
        }
        items->addStretch();
        rfiltroItems->button(0)->setChecked(true);
        DBGrid2 = NewGrid("DBGrid2", TabSheet3);
        DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Iniciardisparos1 = new QAction(QStringLiteral("Definir esta campanha para disparos"), DBGrid2);
        Iniciardisparos1->setObjectName(QStringLiteral("Iniciardisparos1"));
        DBGrid2->addAction(Iniciardisparos1);
        auto *page = new QVBoxLayout(TabSheet3);
        page->addWidget(rfiltro);
        page->addWidget(DBGrid2);
    }
    PageControl1->addTab(TabSheet3, QStringLiteral("Campanhas"));

    // ---- Descadastro
    TabSheet4 = new QWidget(PageControl1);
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    {
        GroupDescadastro = new QGroupBox(QStringLiteral("Descadastro"), TabSheet4);
        GroupDescadastro->setObjectName(QStringLiteral("GroupDescadastro"));
        auto *form = new QFormLayout(GroupDescadastro);
        palavrasDescadastro = NewEdit("palavrasDescadastro", GroupDescadastro);
        palavrasDescadastro->setToolTip(QStringLiteral(
            "Quem responder só com uma destas palavras (separadas por vírgula) não recebe mais "
            "campanhas. Maiúsculas, acentos, espaços e pontuação em volta não contam."));
        confirmacaoDescadastro = new QPlainTextEdit(GroupDescadastro);
        confirmacaoDescadastro->setObjectName(QStringLiteral("confirmacaoDescadastro"));
        confirmacaoDescadastro->setMaximumHeight(80);
        GravarDescadastro =
            NewButton("GravarDescadastro", QStringLiteral("Gravar descadastro"), GroupDescadastro);
        form->addRow(QStringLiteral("Palavras de descadastro"), palavrasDescadastro);
        form->addRow(QStringLiteral("Mensagem de confirmação"), confirmacaoDescadastro);
        form->addRow(QString(), GravarDescadastro);

        gradeDescadastros = new QTableWidget(0, 7, TabSheet4);
        gradeDescadastros->setObjectName(QStringLiteral("gradeDescadastros"));
        gradeDescadastros->setHorizontalHeaderLabels(
            {QStringLiteral("Número"), QStringLiteral("Nome"), QStringLiteral("Mensagem"),
             QStringLiteral("Descadastrado em"), QStringLiteral("Confirmação"),
             QStringLiteral("Reativado em"), QStringLiteral("Reativado por")});
        gradeDescadastros->setEditTriggers(QAbstractItemView::NoEditTriggers);
        gradeDescadastros->setSelectionBehavior(QAbstractItemView::SelectRows);
        gradeDescadastros->setSelectionMode(QAbstractItemView::SingleSelection);
        gradeDescadastros->horizontalHeader()->setStretchLastSection(true);
        ReativarDescadastro =
            NewButton("ReativarDescadastro", QStringLiteral("Reativar número (voltar a receber)"), TabSheet4);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ReativarDescadastro);
        auto *page = new QVBoxLayout(TabSheet4);
        page->addWidget(GroupDescadastro);
        page->addWidget(new QLabel(QStringLiteral("Números descadastrados"), TabSheet4));
        page->addWidget(gradeDescadastros);
        page->addLayout(buttons);
    }
    PageControl1->addTab(TabSheet4, QStringLiteral("Descadastro"));

    FConfiguracaoModel =
        new TQueryModel(BotDAO->qconfiguracao.get(),
                        {{QStringLiteral("disparos_quebra"), QStringLiteral("Mensagens por lote")},
                         {QStringLiteral("disparos_tempo_quebra"), QStringLiteral("Pausa entre lotes (min)")},
                         {QStringLiteral("disparos_tempo"), QStringLiteral("Intervalo entre mensagens (s)")},
                         {QStringLiteral("diretorio_imagem"), QStringLiteral("Diretório da imagem")}},
                        true, this);
    FConfiguracaoModel->OnError = [](const QString &message) { Dialogs::ShowError(message); };
    DBGrid1->setModel(FConfiguracaoModel);
    FCampanhasModel = new TQueryModel(BotDAO->qcampanhas.get(),
                                      {{QStringLiteral("campanha"), QStringLiteral("Campanha")},
                                       {QStringLiteral("status"), QStringLiteral("Situação")},
                                       {QStringLiteral("codigo"), QStringLiteral("Código")},
                                       {QStringLiteral("data"), QStringLiteral("Data")},
                                       {QStringLiteral("titulo"), QStringLiteral("Título")},
                                       {QStringLiteral("lista"), QStringLiteral("Lista")}},
                                      false, this);
    // The letters stay as stored; the grid says what they mean.
    FCampanhasModel->SetValueTexts(QStringLiteral("status"),
                                   {{QStringLiteral("A"), QStringLiteral("Nova")},
                                    {QStringLiteral("U"), QStringLiteral("Pausada, pode ser retomada")},
                                    {QStringLiteral("P"), QStringLiteral("Pausada pelo escritório")},
                                    {QStringLiteral("E"), QStringLiteral("Finalizada")}});
    DBGrid2->setModel(FCampanhasModel);
    KeepColumnsReadable(DBGrid1);
    KeepColumnsReadable(DBGrid2, {1}); // the status with its meaning

    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { Guarded([this] { Button5Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == PageControl1->indexOf(TabSheet2))
            Guarded([this] { TabSheet2Show(); });
        else if (index == PageControl1->indexOf(TabSheet3))
            Guarded([this] { TabSheet3Show(); });
        else if (index == PageControl1->indexOf(TabSheet4))
            Guarded([this] { TabSheet4Show(); });
    });
    connect(GravarDescadastro, &QPushButton::clicked, this,
            [this] { Guarded([this] { GravarDescadastroClick(); }); });
    connect(ReativarDescadastro, &QPushButton::clicked, this,
            [this] { Guarded([this] { ReativarDescadastroClick(); }); });
    connect(rfiltroItems, &QButtonGroup::idClicked, this, [this] { Guarded([this] { rfiltroClick(); }); });
    connect(Iniciardisparos1, &QAction::triggered, this,
            [this] { Guarded([this] { Iniciardisparos1Click(); }); });
    connect(Vinculadiretriodopc1, &QAction::triggered, this,
            [this] { Guarded([this] { Vinculadiretriodopc1Click(); }); });
}

// Needed when the window is destroyed while visible: by the time the base destructor hides it,
// this class's hideEvent can no longer be called.
TForm_configuracao::~TForm_configuracao()
{
    if (Form_configuracao == this)
        Form_configuracao = nullptr;
}

void TForm_configuracao::Guarded(const std::function<void()> &handler)
{
    // Handlers also run from places the application object does not wrap (the show event, direct
    // calls): an error is shown by the default error dialog here, and the window stays usable.
    try {
        handler();
    } catch (...) {
        // Has to be called inside the catch block, where the current exception still exists.
        TApplication::HandleCurrentException();
    }
}

void TForm_configuracao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set before FormShow, which may open dialogs or log in, so that code reached from there
    // already finds the window.
    Form_configuracao = this;
    // Esc closes the window from any control, before the control sees the key.
    qApp->installEventFilter(this);
    Guarded([this] { FormShow(); });
}

void TForm_configuracao::hideEvent(QHideEvent *event)
{
    // The filter sits on the application object. Left in place, it would pass the whole program's
    // events through a hidden window.
    qApp->removeEventFilter(this);
    if (Form_configuracao == this)
        Form_configuracao = nullptr;
    QDialog::hideEvent(event);
}

bool TForm_configuracao::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // isAncestorOf is false for widgets in another window, even one opened as a child of this
        // dialog. Esc in a message box therefore closes the box and not this window.
        if (widget && (widget == this || isAncestorOf(widget))) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                // 27 is the character code of Esc; Qt::Key_Escape has a different value, so the
                // two cannot be swapped.
                FormKeyPress(27);
                // Consumes the key, so neither the focused control nor QDialog's own Esc handling
                // acts on it as well.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_configuracao::FormKeyPress(int key)
{
    if (key == 27)
        close();
}

void TForm_configuracao::ShowPage(QWidget *page)
{
    if (PageControl1->currentWidget() == page) {
        // Already current: the page's show handler runs all the same.
        if (page == TabSheet2)
            TabSheet2Show();
        else if (page == TabSheet3)
            TabSheet3Show();
        else if (page == TabSheet4)
            TabSheet4Show();
    } else {
        PageControl1->setCurrentWidget(page);
    }
}

void TForm_configuracao::FormShow()
{
    // The order of the tests matters: a logged-in operator goes straight to the campaigns, and a
    // missing database setup comes before any attempt to log in.
    if (FControle.Logado()) {
        ShowPage(TabSheet3);
        return;
    }
    // Nothing to log in to yet: the database settings come first.
    if (!FControle.BancoConfigurado()) {
        ShowPage(TabSheet2);
        host->setFocus();
        return;
    }
    // ShowPage is not needed here, because the login tab has no show handler to run.
    PageControl1->setCurrentWidget(TabSheet1);
    Edit1->setFocus();
    QString warning;
    Edit1->setText(FControle.LoginLembrado());
    Edit2->setText(FControle.SenhaLembrada(&warning));
    if (!warning.isEmpty())
        Dialogs::ShowMessage(warning, QString(), TMsgDlgType::mtWarning);
    // Logs in at once when both values were remembered; if either is empty, the window waits for
    // the operator. A refusal clears Edit2 and is not retried.
    if (!Edit1->text().isEmpty() && !Edit2->text().isEmpty())
        Button3Click();
}

void TForm_configuracao::Button3Click()
{
    // Both texts go over as typed, without trimming.
    if (!FControle.Login(Edit1->text(), Edit2->text())) {
        // A wrong password is not left in the field to be sent again.
        Edit2->clear();
        Dialogs::ShowMessage(QStringLiteral("Login ou senha inválidos."));
        Edit2->setFocus();
        return;
    }
    // Opening the tab also loads the list, through TabSheet3Show, which finds the operator logged
    // in by now.
    ShowPage(TabSheet3);
}

void TForm_configuracao::Button5Click()
{
    close();
}

// Writes nothing. Text typed into the connection fields is dropped, as TabSheet2Show fills them
// again from the stored values.
void TForm_configuracao::Button2Click()
{
    close();
}

void TForm_configuracao::TabSheet2Show()
{
    QStringList warnings;
    const TConexaoErp c = FControle.LeConexao(&warnings);
    host->setText(c.Host);
    port->setText(c.Port);
    database->setText(c.Database);
    user->setText(c.User);
    senha->setText(c.Password);
    senhaadm->setText(c.SenhaAdm);
    for (const QString &w : warnings)
        Dialogs::ShowMessage(w, QString(), TMsgDlgType::mtWarning);
    GroupBox3->setEnabled(FControle.Logado());
    GroupBox3->setToolTip(QString());
    try {
        FGovernadorMostrado = FControle.LeGovernador();
    } catch (const Exception &e) {
        // The connection keys stay editable when the program's tables cannot be read.
        FGovernadorMostrado = TTextoGovernador();
        GroupBox3->setEnabled(false);
        GroupBox3->setToolTip(e.Message());
    }
    MostraGovernador(FGovernadorMostrado);
}

void TForm_configuracao::MostraGovernador(const TTextoGovernador &t)
{
    governadorLigado->setChecked(t.Ligado);
    limiteDiario->setValue(t.LimiteDiario);
    limiteHora->setValue(t.LimiteHora);
    aquecimento->setText(t.Aquecimento);
    aquecimento->setCursorPosition(0); // the first days first
    variacaoSegundos->setValue(t.VariacaoSegundos);
    silencioInicio->setText(t.SilencioInicio);
    silencioFim->setText(t.SilencioFim);
    recusasSeguidas->setValue(t.RecusasSeguidas);
}

TTextoGovernador TForm_configuracao::GovernadorDigitado() const
{
    TTextoGovernador t;
    t.Ligado = governadorLigado->isChecked();
    t.LimiteDiario = limiteDiario->value();
    t.LimiteHora = limiteHora->value();
    t.Aquecimento = aquecimento->text();
    t.VariacaoSegundos = variacaoSegundos->value();
    t.SilencioInicio = silencioInicio->text();
    t.SilencioFim = silencioFim->text();
    t.RecusasSeguidas = recusasSeguidas->value();
    return t;
}

void TForm_configuracao::Button1Click()
{
    // A refused value keeps the window open with everything as typed, and nothing is written.
    if (FControle.Logado() && GroupBox3->isEnabled() &&
        !MesmoGovernador(GovernadorDigitado(), FGovernadorMostrado)) {
        QString erro;
        if (!FControle.GravaGovernador(GovernadorDigitado(), &erro)) {
            Dialogs::ShowMessage(erro, QString(), TMsgDlgType::mtWarning);
            return;
        }
    }
    FControle.GravaConexao(
        {host->text(), port->text(), database->text(), user->text(), senha->text(), senhaadm->text()});
    close();
}

int TForm_configuracao::rfiltroItemIndex() const
{
    return qMax(0, rfiltroItems->checkedId());
}

void TForm_configuracao::LoadCampaigns()
{
    FControle.CarregaCampanhas(rfiltroItemIndex());
}

void TForm_configuracao::TabSheet3Show()
{
    // Switching tabs is possible without a login, so the check is made here, before the query is
    // run.
    if (!FControle.Logado()) {
        Dialogs::ShowMessage(QStringLiteral("Você precisa logar para poder visualizar as campanhas."));
        return;
    }
    LoadCampaigns();
}

void TForm_configuracao::rfiltroClick()
{
    LoadCampaigns();
}

void TForm_configuracao::Iniciardisparos1Click()
{
    const QModelIndex current = DBGrid2->currentIndex();
    // Without a selected row there is no campaign to choose.
    if (!current.isValid())
        return;
    // A row number is enough to name the campaign because no sorting or filtering proxy stands
    // between DBGrid2 and FCampanhasModel.
    switch (FControle.EscolheCampanha(current.row())) {
    case TConfiguracaoControle::TEscolha::SemLinha:
        return;
    case TConfiguracaoControle::TEscolha::Recusada:
        Dialogs::ShowMessage(QStringLiteral("A campanha está pausada ou encerrada! "));
        return;
    case TConfiguracaoControle::TEscolha::Aceita:
        Dialogs::ShowMessage(QStringLiteral("Campanha: ") + QString::number(FControle.CampanhaEscolhida()));
        // Only an accepted choice closes the window; after a refusal it stays open for another
        // pick.
        close();
        return;
    }
}

void TForm_configuracao::Vinculadiretriodopc1Click()
{
    // Without a settings record there is nothing to attach a folder to, so the file dialog is not
    // opened.
    if (!FControle.TemConfiguracao())
        return;
    const QString chosen =
        Dialogs::OpenFile(QStringLiteral("Vincula diretório das imagens"), FControle.DiretorioImagem());
    if (chosen.isEmpty())
        return;
    // The dialog picks a file, and its path is handed over whole: no folder part is cut out here.
    FControle.VinculaDiretorio(chosen);
}

void TForm_configuracao::TabSheet4Show()
{
    if (!FControle.Logado()) {
        Dialogs::ShowMessage(QStringLiteral("Você precisa logar para ver ou mudar o descadastro."));
        return;
    }
    const TConfigDescadastro c = FControle.ConfigDescadastro();
    palavrasDescadastro->setText(TextoPalavrasDescadastro(c.Palavras));
    confirmacaoDescadastro->setPlainText(c.Confirmacao);
    LoadDescadastros();
}

void TForm_configuracao::LoadDescadastros()
{
    FDescadastros = FControle.Descadastros();
    const auto hora = [](const QDateTime &t) { return t.isValid() ? DataHora(t) : QString(); };
    gradeDescadastros->setRowCount(int(FDescadastros.size()));
    for (int i = 0; i < FDescadastros.size(); ++i) {
        const TDescadastro &d = FDescadastros.at(i);
        QString confirmacao = TextoConfirmacaoDescadastro(d.Confirmacao);
        if (!d.ConfirmacaoMotivo.isEmpty())
            confirmacao += QStringLiteral(": ") + d.ConfirmacaoMotivo;
        const QStringList valores{d.Numero,          d.Nome,        d.Mensagem, hora(d.Recebido), confirmacao,
                                  hora(d.Reativado), d.ReativadoPor};
        for (int j = 0; j < valores.size(); ++j)
            gradeDescadastros->setItem(i, j, new QTableWidgetItem(valores.at(j)));
    }
    gradeDescadastros->resizeColumnsToContents();
}

void TForm_configuracao::GravarDescadastroClick()
{
    try {
        FControle.GravaConfigDescadastro(palavrasDescadastro->text(), confirmacaoDescadastro->toPlainText());
    } catch (const Exception &e) {
        // What was typed stays in the fields, to be corrected.
        Dialogs::ShowMessage(e.Message(), QString(), TMsgDlgType::mtWarning);
        return;
    }
    Dialogs::ShowMessage(QStringLiteral("Configuração do descadastro gravada."));
    TabSheet4Show();
}

void TForm_configuracao::ReativarDescadastroClick()
{
    const int linha = gradeDescadastros->currentRow();
    if (linha < 0 || linha >= FDescadastros.size()) {
        Dialogs::ShowMessage(QStringLiteral("Escolha na lista o número a reativar."));
        return;
    }
    const TDescadastro d = FDescadastros.at(linha);
    if (!d.Vigente()) {
        Dialogs::ShowMessage(QStringLiteral("O número %1 já foi reativado em %2.")
                                 .arg(d.Numero, d.Reativado.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        return;
    }
    if (Dialogs::MessageDlg(
            QStringLiteral("O número %1 pediu em %2 para não receber mais mensagens. Reativar "
                           "e voltar a enviar campanhas para ele?")
                .arg(d.Numero, d.Recebido.toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
            TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (!FControle.ReativaDescadastro(d.Codigo))
        Dialogs::ShowMessage(QStringLiteral("O número %1 já não estava descadastrado.").arg(d.Numero));
    LoadDescadastros();
}

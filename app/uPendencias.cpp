#include "app/uPendencias.h"

#include "app/funcoes.h"
#include "app/uDiarioEnvios.h"
#include "app/uServicoPrincipal.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// ColunaCount comes last so that it equals the number of columns, 5. The header labels in the
// constructor follow this same order and must move with it.
enum Coluna { ColNome, ColTelefone, ColSituacao, ColMotivo, ColQuando, ColunaCount };
// Roles from Qt::UserRole up are left to applications, so the key cannot clash with the cell's
// text or tooltip.
constexpr int PapelAtribuicao = Qt::UserRole + 1;

} // namespace

TfrmPendencias::TfrmPendencias(TServicoPrincipal &Servico, QWidget *parent)
    : QDialog(parent), FServico(Servico)
{
    setObjectName(QStringLiteral("frmPendencias"));
    setWindowTitle(QStringLiteral("Pendências da campanha"));
    Resumo = new QLabel(this);
    Resumo->setWordWrap(true);
    Grade = new QTableWidget(0, ColunaCount, this);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->setHorizontalHeaderLabels({QStringLiteral("Contato"), QStringLiteral("Telefone"),
                                      QStringLiteral("Situação"), QStringLiteral("Motivo"),
                                      QStringLiteral("Tentativa")});
    Grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grade->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->horizontalHeader()->setSectionResizeMode(ColMotivo, QHeaderView::Stretch);
    Grade->verticalHeader()->hide();

    btnTentarNovamente = new QPushButton(QStringLiteral("&Tentar novamente os selecionados"), this);
    btnTodos = new QPushButton(QStringLiteral("Tentar novamente t&odos"), this);
    btnEncerrar = new QPushButton(QStringLiteral("&Encerrar campanha"), this);
    btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnTentarNovamente);
    botoes->addWidget(btnTodos);
    botoes->addStretch();
    botoes->addWidget(btnEncerrar);
    botoes->addWidget(btnFechar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Resumo);
    layout->addWidget(Grade, 1);
    layout->addLayout(botoes);
    resize(860, 420);

    // Qt does not support exceptions that leave a slot and cross the event loop, so they are
    // stopped here. The click handlers hold a copy of guarda, since this local is gone once the
    // constructor returns.
    auto guarda = [this](const std::function<void()> &f) {
        try {
            f();
        } catch (const Exception &e) {
            Dialogs::ShowMessage(e.Message());
        }
    };
    connect(btnTentarNovamente, &QPushButton::clicked, this,
            [this, guarda] { guarda([this] { Libera(false); }); });
    connect(btnTodos, &QPushButton::clicked, this, [this, guarda] { guarda([this] { Libera(true); }); });
    connect(btnEncerrar, &QPushButton::clicked, this, [this, guarda] {
        guarda([this] {
            // The dialog closes only when the service reports true; after false or an exception it
            // stays open with its list.
            if (FServico.EncerrarCampanha())
                accept();
        });
    });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    Atualiza();
}

void TfrmPendencias::Atualiza()
{
    const QList<TTentativa> lista = FServico.PendenciasDaCampanha();
    Grade->setRowCount(int(lista.size()));
    for (int i = 0; i < lista.size(); ++i) {
        const TTentativa &t = lista.at(i);
        auto celula = [&](int coluna, const QString &texto) {
            auto *item = new QTableWidgetItem(texto);
            item->setToolTip(texto);
            Grade->setItem(i, coluna, item);
            return item;
        };
        celula(ColNome, t.Nome)->setData(PapelAtribuicao, QVariant::fromValue(QPoint(t.Disparo, t.Contato)));
        celula(ColTelefone, t.Telefone);
        celula(ColSituacao, TextoEstado(t.Estado));
        celula(ColMotivo, t.Motivo);
        celula(ColQuando, DataHora(t.Criado));
    }
    Grade->resizeColumnsToContents();
    Resumo->setText(lista.isEmpty()
                        ? QStringLiteral("Nenhum contato com falha ou sem confirmação nesta campanha.")
                        : QStringLiteral("%1 contato(s) não serão enviados sozinhos pelo disparo. \"Tentar "
                                         "novamente\" os devolve ao próximo disparo; \"Encerrar campanha\" "
                                         "a finaliza como está.")
                              .arg(lista.size()));
    btnTentarNovamente->setEnabled(!lista.isEmpty());
    btnTodos->setEnabled(!lista.isEmpty());
}

void TfrmPendencias::Libera(bool todos)
{
    QList<QPair<int, int>> atribuicoes;
    for (int i = 0; i < Grade->rowCount(); ++i) {
        QTableWidgetItem *item = Grade->item(i, ColNome);
        if (!item || (!todos && !Grade->selectionModel()->isRowSelected(i, QModelIndex())))
            continue;
        const QPoint p = item->data(PapelAtribuicao).toPoint();
        atribuicoes.append({p.x(), p.y()});
    }
    if (atribuicoes.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Selecione os contatos que devem ser enviados de novo."));
        return;
    }
    // If this throws, the refill below is skipped, so the grid and its selection stay as they were
    // behind the message.
    FServico.TentarNovamente(atribuicoes);
    Atualiza();
}

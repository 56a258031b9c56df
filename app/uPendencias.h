#pragma once
// "Pendências da campanha": the contacts of the chosen campaign that a run will not send by itself,
// because their last attempt failed (with the reason) or was never confirmed. The operator can send
// the chosen ones again with the next run, or close the campaign as it is.

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class TServicoPrincipal;

class TfrmPendencias : public QDialog
{
    Q_OBJECT
public:
    TfrmPendencias(TServicoPrincipal &Servico, QWidget *parent = nullptr);

    QTableWidget *Grade;
    QLabel *Resumo;
    QPushButton *btnTentarNovamente;
    QPushButton *btnTodos;
    QPushButton *btnEncerrar;
    QPushButton *btnFechar;

    // Reads the list again.
    void Atualiza();

private:
    TServicoPrincipal &FServico;
    void Libera(bool todos);
};

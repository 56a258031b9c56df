#pragma once
// The main window's state and decisions: the two engines and their settings, starting the
// service, starting and pausing a dispatch or a validation (one run at a time), the engines' event
// handlers, the chat session manager, desktop notifications and the orderly close. The window
// only shows controls and forwards clicks here; tests drive this class directly.

#include "app/uConfirmaEnvios.h"
#include "app/uDiarioEnvios.h"
#include "app/uDisparo.h"
#include "app/uEsperaBanco.h"
#include "app/uEstadoCampanha.h"
#include "app/uMonitorDescadastro.h"
#include "app/uRemetentes.h"
#include "app/uReservaContatos.h"
#include "app/uValidacao.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class TBotConversa;
class TBotDAO;
class TBotManager;
class TChatList;
class TPainelPrincipal;
class TReturnCheckNumber;
class ZUduvuz;

class TServicoPrincipal : public QObject
{
    Q_OBJECT
public:
    // Creates both engines with the window's settings (raises when the browser runtime is missing).
    TServicoPrincipal(TPainelPrincipal &Painel, TBotDAO &Dao, QObject *parent = nullptr);
    ~TServicoPrincipal() override;

    ZUduvuz *Inject1 = nullptr; // campaigns and validation
    ZUduvuz *Inject2 = nullptr; // feeds the chat session manager; started by a developer control
    TBotManager *gestor = nullptr;
    QPointer<TBotConversa> conversaAtual;

    bool _pausar = false;
    TValidacao validacao;
    TEsperaBanco espera;
    TDiarioEnvios diario;
    TEstadoCampanha estado;
    TConfirmaEnvios *confirma = nullptr;
    TRemetentes remetentes;
    TReservaContatos reserva;
    TDisparo disparo;
    TMonitorDescadastro descadastro;

    // Whether this program shares its campaigns with other senders: decided at the first dispatch
    // (ERP.INI "VARIOSREMETENTES", the server's version and a trial), and said once in the log.
    bool VariosRemetentes();

    // Seconds between two checks of a validation run (the window's "tempo").
    int tempo = 60;
    // The longest wait, at close, for the sends already in the page to be confirmed from their
    // chats; what is still open then is settled at the next start.
    int EsperaEnviosAoFecharMs = 15000;

    // The developer-mode marker file: ERP.INI "MODODESENVOLVEDOR", else "talvecast.dev" next to ERP.INI.
    QString ArquivoModoDesenvolvedor() const;

    enum class TExecucao { Nenhuma, Disparo, Validacao };
    TExecucao Execucao() const { return FExecucao; }

    // ---- what the window's controls start ----
    // Once, when the window first shows: developer mode, the copy already running ended (or this
    // start given up), the chosen campaign shown.
    void PreparaInicio();
    void IniciaServico();    // "Iniciar serviço": login if needed, then the web client and its QR code
    void IniciaDisparo();    // "Iniciar disparo da campanha:"
    void PausaServico();     // "Parar serviço": the running dispatch or validation stops
    void IniciaValidacao();  // "Segundos validação:"
    void AbreConfiguracao(); // menu "Configuração"
    // Menu "Exportar relatório da campanha": the chosen campaign's contacts and their state as a
    // CSV file the operator picks.
    void ExportarRelatorio();
    // Asks the operator; raises EAbort when the answer is not Yes (the close is cancelled).
    // Otherwise closes with Encerra().
    void PerguntaEncerrar();
    // The close itself, as after Yes (also the end the system asks for): stops a run, waits for
    // accepted sends, shuts the session down and asks the application to end. The window's status
    // says what the close waits for. A second call does nothing.
    void Encerra();
    bool Fechando() const { return FFechando; }
    // Developer control: starts the second engine's session (the chat session manager's input).
    void IniciaSessoesDeChat();

    // ---- the campaign's pending contacts (menu "Pendências da campanha") ----
    // Contacts of the chosen campaign not sent because their last attempt failed or was never
    // confirmed, with the reason. Raises when the database cannot be read.
    QList<TTentativa> PendenciasDaCampanha();
    // The operator asks for these assignments (disparo, contato) to be sent by the next run.
    void TentarNovamente(const QList<QPair<int, int>> &atribuicoes);
    // The operator closes the chosen campaign ("E") with whatever is left unsent; asks first.
    // False when the operator did not confirm or the campaign was already closed.
    bool EncerrarCampanha();

    // ---- engine and manager events ----
    // The campaign engine (Inject1) paired: status ONLINE, confirmations start on the new session.
    void MarcaOnline();
    // The campaign engine refused or failed a command: the run concerned settles it, a contact
    // without an account is marked, the log says why.
    void TrataErroDoEngine(QObject *Sender, const QString &PError, const QString &PInfoAdc);
    // A number check's answer, for the validation.
    void RecebeVerificacao(const TReturnCheckNumber *vCheckNumber);
    // The campaign engine's incoming chats: opt-out answers are recorded and confirmed; every
    // other message is left unread for the operator.
    void VerificaDescadastros(const TChatList *Chats);
    // The chat-session engine (Inject2): errors and checks shown, unread chats to the manager.
    void MostraErroDasSessoes(QObject *Sender, const QString &PError, const QString &PInfoAdc);
    void MostraVerificacaoDasSessoes(const TReturnCheckNumber *vCheckNumber);
    void EntregaNaoLidasAoGestor(const TChatList *Chats);
    // A chat session's interaction, to the log.
    void RegistraInteracao(TBotConversa *Conversa);

    // One desktop notification.
    void Aviso(const QString &msg, const QString &tipo);

private:
    TPainelPrincipal &FPainel;
    TBotDAO &FDao;
    TExecucao FExecucao = TExecucao::Nenhuma;
    bool FIniciandoServico = false;
    bool FFechando = false;
    int FVarios = -1; // -1 not decided yet

    // The checks both runs start with (one run at a time, a paired session, a chosen campaign),
    // then the log line and the customer's settings read again; false when the start is refused.
    bool IniciaExecucao();
    void ConfiguraEngine(ZUduvuz &engine);
    void MostraRemetentes();
    void Log(const QString &texto);
};

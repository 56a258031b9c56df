#include "app/uServicoPrincipal.h"

#include "app/funcoes.h"
#include "app/uBotConversa.h"
#include "app/uBotDAO.h"
#include "app/uBotGestor.h"
#include "app/uErpIni.h"
#include "app/uPainelPrincipal.h"
#include "app/uRelatorioCampanha.h"
#include "engine/uZUduvuz.h"
#include "platform/ApplicationState.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.languages.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

const QString TextoIniciando = QStringLiteral("Inciando validações/disparos...");
const QString TextoPausando = QStringLiteral("Pausando campanha....");

} // namespace

TServicoPrincipal::TServicoPrincipal(TPainelPrincipal &Painel, TBotDAO &Dao, QObject *parent)
    : QObject(parent), Inject1(new ZUduvuz(this)), Inject2(new ZUduvuz(this)),
      validacao(Painel, *Inject1, Dao, _pausar),
      espera([&Painel](const QString &linha) { Painel.LogAdd(linha); },
             [&Painel](const QString &situacao) { Painel.SetSituacao(situacao); }),
      diario(Dao), estado(Dao),
      confirma(new TConfirmaEnvios(
          *Inject1, diario, espera, [&Painel](const QString &linha) { Painel.LogAdd(linha); }, this)),
      remetentes(Dao, TRemetentes::ArquivoIdPadrao(Dao.IniFileName())), reserva(Dao),
      disparo(Painel, *Inject1, Dao, diario, *confirma, espera, _pausar),
      descadastro(*Inject1, Dao, diario, [&Painel](const QString &linha) { Painel.LogAdd(linha); }),
      FPainel(Painel), FDao(Dao)
{
    disparo.Remetentes = &remetentes;
    remetentes.AposBatida = [this] { MostraRemetentes(); };
    Inject1->setObjectName(QStringLiteral("Inject1"));
    Inject2->setObjectName(QStringLiteral("Inject2"));
    ConfiguraEngine(*Inject1);
    ConfiguraEngine(*Inject2);
    Inject1->Config()->SetSyncContacts(false);
    Inject2->Config()->SetAutoDelete(true);

    Inject1->OnConnected = [this](QObject *) { MarcaOnline(); };
    Inject1->OnErroAndWarning = [this](QObject *s, const QString &e, const QString &i) {
        TrataErroDoEngine(s, e, i);
    };
    Inject1->OnNewGetNumber = [this](const TReturnCheckNumber *r) { RecebeVerificacao(r); };
    Inject1->OnGetUnReadMessages = [this](const TChatList *c) { VerificaDescadastros(c); };
    Inject1->OnGetChatMessages = [this](const TChatList *c) { confirma->RecebeConversa(c); };
    Inject2->OnErroAndWarning = [this](QObject *s, const QString &e, const QString &i) {
        MostraErroDasSessoes(s, e, i);
    };
    Inject2->OnNewGetNumber = [this](const TReturnCheckNumber *r) { MostraVerificacaoDasSessoes(r); };
    Inject2->OnGetUnReadMessages = [this](const TChatList *c) { EntregaNaoLidasAoGestor(c); };
    Inject1->Loaded();
    Inject2->Loaded();
}

// The manager was created with this object as its parent, so it is deleted only by the QObject
// base, after the members of this class are gone. Clearing the callback here keeps a late report
// from reaching them.
TServicoPrincipal::~TServicoPrincipal()
{
    // The manager's conversations may report to the log; the window is going away.
    if (gestor)
        gestor->OnInteracao = nullptr;
}

void TServicoPrincipal::ConfiguraEngine(ZUduvuz &engine)
{
    engine.InjectJS()->AutoUpdateTimeOut = 10;
    engine.Config()->SetAutoDelay(1000);
    engine.Config()->SetReceiveAttachmentAuto(false);
    engine.AjustNumber()->SetLengthPhone(8);
    engine.AjustNumber()->SetDDIDefault(55);
    engine.SetQrCodeStyle(Ft_Http);
}

// A value in ERP.INI wins unless it is blank. It is returned trimmed but otherwise as written, so
// a relative path there depends on the working directory, while the fallback is always beside
// ERP.INI.
QString TServicoPrincipal::ArquivoModoDesenvolvedor() const
{
    const QString configurado = TErpIni(FDao.IniFileName()).Le(TChaveErp::ModoDesenvolvedor);
    if (!configurado.trimmed().isEmpty())
        return configurado.trimmed();
    return QFileInfo(FDao.IniFileName()).absoluteDir().filePath(QStringLiteral("talvecast.dev"));
}

void TServicoPrincipal::Log(const QString &texto)
{
    FPainel.LogAdd(texto);
}

void TServicoPrincipal::Aviso(const QString &msg, const QString &tipo)
{
    FPainel.Aviso(msg, tipo);
}

void TServicoPrincipal::PreparaInicio()
{
    // The marker's existence alone switches developer mode on; its content is not read.
    FDao.interno = QFileInfo::exists(ArquivoModoDesenvolvedor());
    FPainel.ShowDeveloperControls(FDao.interno);
    FDao.finalizaProcessos();
    FPainel.SetNumeroCampanha(FDao.disparo_atual);
}

void TServicoPrincipal::IniciaServico()
{
    // A second click while the first start still runs (the page script download waits) would
    // start the session twice.
    if (FIniciandoServico)
        return;
    FIniciandoServico = true;
    // Clears the flag on every way out, an exception included; otherwise one failed start would
    // make all later clicks do nothing.
    const auto fim = qScopeGuard([this] { FIniciandoServico = false; });
    // The configuration may change the chosen campaign, so the number is shown again. The customer
    // code is not tested a second time here; IniciaDisparo refuses a dispatch while it is still 0.
    if (FDao.codigo_cliente == 0) {
        FPainel.MostraConfiguracao();
        FPainel.SetNumeroCampanha(FDao.disparo_atual);
    }
    // Created at the first start only: a later click keeps the same manager, its settings and its
    // conversations.
    if (!gestor) {
        gestor = new TBotManager(this);
        gestor->OnInteracao = [this](TBotConversa *c) { RegistraInteracao(c); };
        gestor->SetSimultaneos(20);
        gestor->SetTempoInatividade(300000);
        QString aviso;
        gestor->SetSenhaADM(FDao.SenhaADM(&aviso));
        if (!aviso.isEmpty())
            Log(Agora() + QStringLiteral(" - ") + aviso);
    }
    if (!Inject1->Auth(false)) {
        Inject1->SetQrCodeStyle(Ft_Http);
        Inject1->FormQrCodeStart(true);
    }
    // A start that failed (its reason already shown) left no browser window to show.
    if (!Inject1->FormQrCodeShowing() && ZUduvuzConsole() != nullptr)
        Inject1->SetFormQrCodeShowing(true);
}

// FExecucao is only read here. After a true answer the caller must set it at once and reset it
// when the run ends, or the next start would not see the run in progress.
bool TServicoPrincipal::IniciaExecucao()
{
    if (FExecucao != TExecucao::Nenhuma) {
        // Refused before anything is touched: a paused run stays paused.
        Dialogs::ShowMessage(
            FExecucao == TExecucao::Disparo
                ? QStringLiteral("Já existe um disparo em andamento. Aguarde o término ou pause com "
                                 "\"Parar serviço\" antes de iniciar outro.")
                : QStringLiteral("Já existe uma validação em andamento. Aguarde o término ou pause "
                                 "com \"Parar serviço\" antes de iniciar outra."));
        return false;
    }
    // Drops a pause left over from an earlier run, which would otherwise stop the new one at its
    // first contact.
    _pausar = false;
    if (!Inject1->Authenticated()) {
        Dialogs::ShowMessage(QStringLiteral("É necessário autenticar o whatsap para poder continuar!"));
        return false;
    }
    if (FDao.disparo_atual == 0) {
        Dialogs::ShowMessage(QStringLiteral("É necessário definir a campanha para poder continuar!"));
        return false;
    }
    Log(TextoIniciando);
    // Closing first forces a new read, so settings changed since the last run take effect.
    FDao.qconfiguracao->Close();
    FDao.qconfiguracao->Open();
    return true;
}

void TServicoPrincipal::IniciaDisparo()
{
    if (!IniciaExecucao())
        return;
    FExecucao = TExecucao::Disparo;
    const auto fim = qScopeGuard([this] { FExecucao = TExecucao::Nenhuma; });
    if (FDao.codigo_cliente == 0) {
        Dialogs::ShowMessage(QStringLiteral("Você precisa logar na empresa para poder continuar!"));
        return;
    }
    disparo.PrefixoLink = FDao.PrefixoLinkVendedor();
    const bool varios = VariosRemetentes();
    disparo.Reserva = varios ? &reserva : nullptr;
    // The operator's start lifts a pause asked for the campaign in any window; a sender started
    // again by a service manager leaves it (disparo.LevantaPausaAoIniciar, as for the number's).
    if (varios && disparo.LevantaPausaAoIniciar)
        reserva.Retoma(FDao.disparo_atual);
    disparo.DisparaMensagens(FDao.disparo_atual);
    MostraRemetentes();
}

bool TServicoPrincipal::VariosRemetentes()
{
    if (FVarios >= 0)
        return FVarios == 1;
    diario.Prepara();
    QString motivo;
    bool varios = false;
    if (TErpIni(FDao.IniFileName()).Le(TChaveErp::VariosRemetentes).trimmed() == QLatin1String("0"))
        motivo = QStringLiteral("VARIOSREMETENTES=0 no ERP.INI");
    else
        varios = reserva.Disponivel(&motivo);
    FVarios = varios ? 1 : 0;
    Log(Agora() + (varios
                       ? QStringLiteral(" - Vários remetentes podem dividir a campanha: cada contato é "
                                        "reservado no banco de dados antes do envio.")
                       : QStringLiteral(" - Este programa envia a campanha sozinho (") + motivo +
                             QStringLiteral("): não o inicie junto com outro remetente na mesma campanha.")));
    return varios;
}

void TServicoPrincipal::MostraRemetentes()
{
    const int campanha = FDao.CampanhaDasConsultas();
    if (campanha == 0)
        return;
    try {
        FPainel.MostraRemetentes(TextoRemetentes(remetentes.DaCampanha(campanha)));
    } catch (const Exception &) {
        // Shown again at the next heartbeat.
    }
}

void TServicoPrincipal::PausaServico()
{
    _pausar = true;
    // With other senders the pause is the campaign's: each of them stops before its next contact.
    if (FExecucao == TExecucao::Disparo && disparo.Reserva) {
        try {
            reserva.Pausa(FDao.disparo_em_curso, Inject1->MyNumber());
        } catch (const Exception &e) {
            Log(Agora() + QStringLiteral(" - A pausa não pôde ser gravada para os outros remetentes: ") +
                e.Message());
        }
    }
    Dialogs::ShowMessage(TextoPausando);
    Log(TextoPausando);
}

void TServicoPrincipal::IniciaValidacao()
{
    if (!IniciaExecucao())
        return;
    FExecucao = TExecucao::Validacao;
    const auto fim = qScopeGuard([this] { FExecucao = TExecucao::Nenhuma; });
    // The two times use different units: tempo goes over in seconds and Executa converts it, while
    // the answer limit is converted here, so 30 seconds become 30000.
    validacao.TempoEntreContatos = tempo;
    validacao.TempoRespostaMs = FDao.TempoRespostaValidacao() * 1000;
    validacao.Executa(FDao.disparo_atual);
}

void TServicoPrincipal::AbreConfiguracao()
{
    FPainel.MostraConfiguracao();
    FPainel.SetNumeroCampanha(FDao.disparo_atual);
    // The opt-out words may have changed there.
    descadastro.RecarregaConfig();
}

void TServicoPrincipal::ExportarRelatorio()
{
    if (FDao.disparo_atual == 0) {
        Dialogs::ShowMessage(QStringLiteral("É necessário definir a campanha para poder continuar!"));
        return;
    }
    const QString sugestao = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("campanha-%1.csv").arg(FDao.disparo_atual));
    const QString arquivo = Dialogs::SaveFile(QStringLiteral("Exportar relatório da campanha"), sugestao,
                                              QStringLiteral("Planilha CSV (*.csv)"));
    // An empty name means that the operator cancelled; nothing is written or logged.
    if (arquivo.isEmpty())
        return;
    // Written whole or not at all.
    QSaveFile saida(arquivo);
    if (!saida.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, saida.errorString()));
    ExportarRelatorioCampanha(FDao, FDao.disparo_atual, saida);
    // A write error during the export also shows here, because QSaveFile remembers it and commit()
    // then fails. Until commit() succeeds, a report already at that path stays as it was.
    if (!saida.commit())
        throw Exception(
            QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo, saida.errorString()));
    Log(Agora() +
        QStringLiteral(" - Relatório da campanha %1 gravado em %2").arg(FDao.disparo_atual).arg(arquivo));
}

void TServicoPrincipal::MarcaOnline()
{
    FPainel.SetStatus(QStringLiteral("ONLINE"));
    confirma->NovaSessao();
}

QList<TTentativa> TServicoPrincipal::PendenciasDaCampanha()
{
    if (FDao.disparo_atual == 0)
        return {};
    // The operator can open this list before any dispatch has run, so the journal is prepared here
    // instead of counting on a run to have done it.
    diario.Prepara();
    return diario.Pendencias(FDao.disparo_atual);
}

// Sends nothing by itself: the contacts are released in the journal and wait for the next
// dispatch. The number logged is the one Libera answers, not the length of the list.
void TServicoPrincipal::TentarNovamente(const QList<QPair<int, int>> &atribuicoes)
{
    if (FDao.disparo_atual == 0 || atribuicoes.isEmpty())
        return;
    diario.Prepara();
    const int n = diario.Libera(FDao.disparo_atual, atribuicoes);
    Log(Agora() +
        QStringLiteral(" - %1 contato(s) da campanha %2 liberado(s) pelo operador para um novo envio: "
                       "inicie o disparo para enviá-los.")
            .arg(n)
            .arg(FDao.disparo_atual));
}

bool TServicoPrincipal::EncerrarCampanha()
{
    // Copied so that the question, the closing and the log lines all concern the same campaign,
    // even if the selection changes while the question is open.
    const int campanha = FDao.disparo_atual;
    if (campanha == 0) {
        Dialogs::ShowMessage(QStringLiteral("É necessário definir a campanha para poder continuar!"));
        return false;
    }
    if (FExecucao == TExecucao::Disparo) {
        Dialogs::ShowMessage(
            QStringLiteral("Pause o disparo com \"Parar serviço\" antes de encerrar a campanha."));
        return false;
    }
    // Counted before the question, so the log repeats the number the operator agreed to.
    const int pendentes = estado.Pendentes(campanha);
    if (Dialogs::MessageDlg(
            QStringLiteral("Encerrar a campanha %1? %2 contato(s) ficarão sem envio e a campanha "
                           "não poderá mais ser disparada.")
                .arg(campanha)
                .arg(pendentes),
            TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    if (!estado.EncerraCampanha(campanha)) {
        Log(Agora() + QStringLiteral(" - A campanha %1 já estava encerrada.").arg(campanha));
        return false;
    }
    Log(Agora() + QStringLiteral(" - Campanha %1 encerrada pelo operador com %2 contato(s) sem envio.")
                      .arg(campanha)
                      .arg(pendentes));
    return true;
}

// A normal return tells the caller that the close is done or already under way; EAbort is the only
// sign that it was cancelled.
void TServicoPrincipal::PerguntaEncerrar()
{
    if (FFechando)
        return;
    // The engine's own question, asked before anything stops: messages already accepted by the
    // engine must reach the page (or go back to pending) before the session closes.
    if (Dialogs::MessageDlg(MessageText(Text_Inject_ConfirmExit), TMsgDlgType::mtConfirmation,
                            mbYes | mbNo) != mrYes)
        throw EAbort();
    Encerra();
}

void TServicoPrincipal::Encerra()
{
    if (FFechando)
        return;
    FFechando = true;
    _pausar = true;
    // What the engine still holds never reached the page: withdrawn, pending again. What the page
    // has is confirmed from its chat, for a while; the rest is settled at the next start.
    if (confirma->Acompanhando() > 0)
        FPainel.SetStatus(
            QStringLiteral("Finalizando: aguardando %1 envio(s) em curso...").arg(confirma->Acompanhando()));
    // An opt-out's confirmation the engine still holds leaves first: it is sent once or never.
    descadastro.AguardaConfirmacoes(5000);
    confirma->RetiraDoEngine(QStringLiteral("o programa foi fechado antes do envio."));
    confirma->Aguarda(EsperaEnviosAoFecharMs);
    confirma->Esquece();
    FPainel.SetStatus(QStringLiteral("Finalizando: fechando o navegador..."));
    Inject1->ShutDown(false);
    FDao.finalizaProcessos();
}

// Unread chats from this session reach the manager only after IniciaServico has created it; until
// then EntregaNaoLidasAoGestor drops them.
void TServicoPrincipal::IniciaSessoesDeChat()
{
    if (!Inject2->Auth(false)) {
        Inject2->SetQrCodeStyle(Ft_Http);
        Inject2->FormQrCodeStart(true);
    }
}

void TServicoPrincipal::TrataErroDoEngine(QObject *Sender, const QString &PError, const QString &PInfoAdc)
{
    Q_UNUSED(Sender);
    // Both are told of every error, whichever run is active. The validation ignores it unless it
    // is waiting for that very number.
    disparo.RecusaDoEngine(PError);
    validacao.RecusaDoEngine(PError, PInfoAdc);
    // A file that failed, or any error of a send the engine had accepted, only concerns its own
    // send, which the send journal settles from the engine's ledger.
    if (PError.contains(QLatin1String("SendFile:")) || Inject1->ErrorSendToken() != 0) {
        Log(Agora() + QStringLiteral("Erro ao enviar msg para ") + PInfoAdc +
            QStringLiteral(" : Algum problema no arquivo ou no nome do mesmo."));
        // Leaves before the marking below, so a bad attachment does not get its contact recorded
        // as having no account.
        return;
    }
    // An error without a recipient names no contact: an empty id would match every contact that
    // was never checked.
    if (!PInfoAdc.trimmed().isEmpty()) {
        // A database failure is logged and goes no further, so the engine's own error still
        // reaches the log below.
        try {
            estado.MarcaSemContaPorId(PInfoAdc);
        } catch (const Exception &e) {
            Log(Agora() + QStringLiteral(" - ") + e.Message());
        }
    }
    Log(Agora() + QStringLiteral("Erro ao enviar msg para ") + PInfoAdc + QStringLiteral(" : ") + PError +
        QStringLiteral(" INFORMAÇÕES: ") + PInfoAdc);
}

void TServicoPrincipal::RecebeVerificacao(const TReturnCheckNumber *vCheckNumber)
{
    validacao.RecebeVerificacao(vCheckNumber);
}

void TServicoPrincipal::MostraErroDasSessoes(QObject *Sender, const QString &PError, const QString &PInfoAdc)
{
    Q_UNUSED(Sender);
    Dialogs::ShowMessage(QStringLiteral("erro ao enviar: ") + PError + QStringLiteral(" inf: ") + PInfoAdc);
    Delay(1000);
}

void TServicoPrincipal::MostraVerificacaoDasSessoes(const TReturnCheckNumber *vCheckNumber)
{
    if (vCheckNumber)
        Dialogs::ShowMessage(vCheckNumber->valid() ? QStringLiteral("numero valido")
                                                   : QStringLiteral("numero invalido"));
}

void TServicoPrincipal::VerificaDescadastros(const TChatList *Chats)
{
    // The campaign engine's incoming chats are not the chat sessions' business, but an answer that
    // asks for no more campaigns must be honoured at once, also in the middle of a run.
    descadastro.RecebeNaoLidas(Chats);
}

void TServicoPrincipal::EntregaNaoLidasAoGestor(const TChatList *Chats)
{
    if (gestor)
        gestor->AdministrarChatList(Inject2, Chats);
}

void TServicoPrincipal::RegistraInteracao(TBotConversa *Conversa)
{
    if (!Conversa)
        return;
    // A QPointer, so it turns null by itself if the conversation is deleted later.
    conversaAtual = Conversa;
    Log(LinhasGestorInteracao(*Conversa, QDateTime::currentDateTime()));
}

#include "app/uRemetenteSemJanela.h"

#include "app/funcoes.h"
#include "app/uBotDAO.h"
#include "app/uConfiguracaoControle.h"
#include "app/uErpIni.h"
#include "app/uEstadoCampanha.h"
#include "app/uPainelTerminal.h"
#include "app/uServicoPrincipal.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.FrmQRCode.h"
#include "platform/AppFolders.h"
#include "platform/DailyLogFile.h"
#include "platform/DialogService.h"
#include "platform/Exceptions.h"
#include "platform/TChromium.h"
#include "platform/TerminationSignals.h"
#include "platform/Waits.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include <csignal>

namespace {

std::unique_ptr<TDailyLogFile> ArquivoLogOperador(const TBotDAO &Dao)
{
    // As the window: 0 switches the file off; a negative or unreadable value takes the default.
    const int dias = TErpIni(Dao.IniFileName()).LeInteiro(TChaveErp::DiasLogOperador);
    const int padrao = DefinicaoErp(TChaveErp::DiasLogOperador).PadraoInteiro();
    return std::make_unique<TDailyLogFile>(AppFolders::Current().Data + QStringLiteral("Log"),
                                           QStringLiteral("operador"), dias < 0 ? padrao : dias);
}

} // namespace

// Nobody is there to answer a message box: its text goes to the log, and a question gets "Não"
// (the cautious answer: nothing is ended, closed or overwritten on a guess).
class TRemetenteSemJanela::TDialogosNoLog : public Dialogs::TPresenter
{
public:
    explicit TDialogosNoLog(TPainelTerminal &Painel) : FPainel(Painel) {}
    bool CanShow() const override { return true; }
    QString ApplicationTitle() const override { return QStringLiteral("Talvecast"); }
    int MessageBox(const QString &text, TMsgDlgType type, int buttons, const QString &) override
    {
        FPainel.LogAdd(Agora() + QStringLiteral(" - ") + text);
        // A box with OK and Cancel gives mrCancel; mrOk is left for boxes that offer neither No
        // nor Cancel and are no confirmation.
        if (type == TMsgDlgType::mtConfirmation || (buttons & mbNo))
            return mrNo;
        return (buttons & mbCancel) ? mrCancel : mrOk;
    }
    // An empty name is what Qt's own file dialogs return when the user cancels.
    QString OpenFile(const QString &, const QString &, const QString &) override { return QString(); }
    QString SaveFile(const QString &, const QString &, const QString &) override { return QString(); }

private:
    TPainelTerminal &FPainel;
};

// The presenter keeps a reference to the panel, so the class must declare FPainel before
// FDialogos: members are built in the order of declaration and destroyed in reverse.
TRemetenteSemJanela::TRemetenteSemJanela(TBotDAO &Dao, int Campanha, QObject *parent)
    : QObject(parent), FDao(Dao), FCampanha(Campanha),
      FPainel(std::make_unique<TPainelTerminal>(stdout, ArquivoLogOperador(Dao))),
      FDialogos(std::make_unique<TDialogosNoLog>(*FPainel))
{
    Dialogs::SetPresenter(FDialogos.get());
}

TRemetenteSemJanela::~TRemetenteSemJanela()
{
    // The presenter dies with this object, so it is unregistered first; otherwise Dialogs would be
    // left with a dangling pointer.
    Dialogs::SetPresenter(nullptr);
}

// The image goes beside the operator's log, or to the default Log folder when the panel has no log
// file.
QString TRemetenteSemJanela::ArquivoQrCode() const
{
    const QString pasta = FPainel->ArquivoLog() ? FPainel->ArquivoLog()->Folder()
                                                : AppFolders::Current().Data + QStringLiteral("Log");
    return QDir(pasta).filePath(QStringLiteral("qrcode.png"));
}

void TRemetenteSemJanela::Log(const QString &texto)
{
    FPainel->LogAdd(Agora() + QStringLiteral(" - ") + texto);
}

void TRemetenteSemJanela::Encerra(int Sinal)
{
    Log(QStringLiteral("Encerramento pedido pelo sistema (sinal %1).").arg(Sinal));
    // The flag is set before the service is told, so code that resumes as the service stops
    // already sees that the end was requested. Executa calls the service's Encerra once more on
    // its way out, so that method has to bear a second call.
    FEncerrar = true;
    if (FServico)
        FServico->Encerra();
}

// Returns -1 when the run may go on, otherwise the exit status. The caller must test for >= 0 and
// not for non-zero, because a campaign that is already closed gives 0, a success.
int TRemetenteSemJanela::Prepara()
{
    if (FCampanha <= 0) {
        Log(QStringLiteral("Informe a campanha a enviar: talvecast --headless --campanha N"));
        return SaidaUso;
    }
    try {
        TConfiguracaoControle controle(FDao);
        const QString login = controle.LoginLembrado();
        if (login.trimmed().isEmpty()) {
            Log(QStringLiteral("Nenhum login salvo em %1: entre uma vez pela janela do programa (página "
                               "\"Login\") para que o login fique salvo.")
                    .arg(FDao.IniFileName()));
            return SaidaConfiguracao;
        }
        QString aviso;
        const QString senha = controle.SenhaLembrada(&aviso);
        // A warning about the remembered password is only logged; whether the run goes on is
        // decided by the login that follows.
        if (!aviso.isEmpty())
            Log(aviso);
        if (!controle.Login(login, senha)) {
            Log(QStringLiteral("O login salvo em %1 (%2) foi recusado pelo banco de dados.")
                    .arg(FDao.IniFileName(), login));
            return SaidaConfiguracao;
        }
        const TStatusCampanha status = TEstadoCampanha(FDao).Status(FCampanha);
        // Missing and closed campaigns are handled before CampanhaRecusada, so each gets its own
        // message and status, and what that test still refuses is reported as paused.
        if (status == TStatusCampanha::Outra) {
            Log(QStringLiteral("A campanha %1 não existe.").arg(FCampanha));
            return SaidaConfiguracao;
        }
        if (status == TStatusCampanha::Encerrada) {
            Log(QStringLiteral("A campanha %1 já está encerrada: nada a enviar.").arg(FCampanha));
            return SaidaConcluida;
        }
        if (CampanhaRecusada(status)) {
            Log(QStringLiteral("A campanha %1 está pausada pelo escritório.").arg(FCampanha));
            return SaidaConfiguracao;
        }
    } catch (const Exception &e) {
        // An Exception from any step above is taken as an unavailable database, with the status
        // that means "try again later", unlike a refused login.
        Log(QStringLiteral("Banco de dados indisponível: ") + e.Message());
        return SaidaIndisponivel;
    }
    // The shared campaign number is set only once every check has passed.
    FDao.disparo_atual = FCampanha;
    FPainel->SetNumeroCampanha(FCampanha);
    return -1;
}

void TRemetenteSemJanela::MostraQrCode(const TResultQRCodeClass *QrCode)
{
    // An empty payload: the code shown is no longer valid; a new one follows.
    if (!QrCode || !QrCode->AQrCodeSucess())
        return;
    const TQrCodeModulos modulos = QrCodeModulos(QrCodeImage(*QrCode));
    const QString arquivo = ArquivoQrCode();
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a viewer never
    // opens half an image and a failed write keeps the previous one.
    QSaveFile png(arquivo);
    // The steps stop at the first failure. The run goes on without the image: the message then
    // omits the path and the code is still drawn as text.
    const bool gravado =
        png.open(QIODevice::WriteOnly) && png.write(QrCode->AQrCodeImageStream()) >= 0 && png.commit();
    Log(QStringLiteral("Leia o QR code com o WhatsApp do celular (Aparelhos conectados)%1:")
            .arg(gravado ? QStringLiteral("; a imagem está em ") + arquivo : QString()));
    if (modulos.isEmpty())
        Log(QStringLiteral("O QR code não pôde ser desenhado como texto; use a imagem."));
    else
        FPainel->Imprime(QrCodeTexto(modulos));
}

void TRemetenteSemJanela::MantemPaginaVisivel()
{
    // On the offscreen platform a shown window is never covered or minimised, so its page stays
    // visible to Chromium for the whole session.
    if (TZUduvuzConsole *host = ZUduvuzConsole())
        host->ShowConsole();
}

// False means either that the browser is gone or that the end was requested; Executa tells them
// apart by FEncerrar.
bool TRemetenteSemJanela::AguardaPareamento()
{
    ZUduvuz &engine = *FServico->Inject1;
    engine.SetQrCodeStyle(Ft_None);
    // The handler is set before the session starts, so that the first code is not missed.
    engine.OnGetQrCode = [this](QObject *, const TResultQRCodeClass *c) { MostraQrCode(c); };
    engine.FormQrCodeStart(false);
    MantemPaginaVisivel();
    while (!FEncerrar && !engine.Authenticated()) {
        // Without the browser's console no login can complete, and the loop would wait forever.
        if (!ZUduvuzConsole()) {
            Log(QStringLiteral("O navegador do WhatsApp Web não pôde ser aberto (veja as linhas acima)."));
            return false;
        }
        // The wait keeps processing events, so the page, new QR codes and signals are served while
        // this method blocks.
        WaitProcessingEvents(100);
    }
    if (FEncerrar)
        return false;
    MantemPaginaVisivel();
    // Only a diagnostic line: the answer arrives in the callback, and nothing in the run depends
    // on it.
    if (FrmConsole && FrmConsole->Chromium1)
        FrmConsole->Chromium1->EvaluateJavaScript(
            QStringLiteral("document.visibilityState"), [this](const QVariant &v) {
                Log(QStringLiteral("Página do WhatsApp Web: %1.").arg(v.toString()));
            });
    return true;
}

int TRemetenteSemJanela::Executa()
{
    Log(QStringLiteral("Talvecast sem janela: campanha %1, configuração em %2.")
            .arg(FCampanha)
            .arg(FDao.IniFileName()));
    if (const int saida = Prepara(); saida >= 0)
        return saida;
    try {
        FServico = new TServicoPrincipal(*FPainel, FDao, this);
    } catch (const Exception &e) {
        Log(e.Message());
        return SaidaIndisponivel;
    }
    // Started again by a service manager, the sender never lifts the number's automatic pause.
    FServico->disparo.LevantaPausaAoIniciar = false;
    FSinais = std::make_unique<TTerminationSignals>();
    FSinais->Install({SIGTERM, SIGINT, SIGHUP}, [this](int sinal) { Encerra(sinal); });

    int saida = SaidaConcluida;
    if (!AguardaPareamento()) {
        saida = FEncerrar ? SaidaConcluida : SaidaIndisponivel;
    } else {
        Log(QStringLiteral("WhatsApp conectado; início do disparo da campanha %1.").arg(FCampanha));
        try {
            FServico->IniciaDisparo();
            if (!FEncerrar) {
                const bool encerrada = TEstadoCampanha(FDao).Status(FCampanha) == TStatusCampanha::Encerrada;
                // A number paused on a restriction signal, or a campaign paused in a window, waits
                // for an operator: a service manager must not start the sender again and again
                // meanwhile.
                const bool aguardaOperador =
                    FServico->disparo.PausadoPorSinal() || FServico->disparo.CampanhaPausada();
                saida = encerrada         ? SaidaConcluida
                        : aguardaOperador ? SaidaConfiguracao
                                          : SaidaCampanhaAberta;
            }
        } catch (const Exception &e) {
            Log(e.Message());
            saida = SaidaCampanhaAberta;
        }
    }
    // The close of the window's "Sim": what the engine holds goes back to pending, what the page
    // has is waited for, the browser closes.
    FServico->Encerra();
    Log(QStringLiteral("Talvecast sem janela terminado (código %1).").arg(saida));
    return saida;
}

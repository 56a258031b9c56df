#pragma once
// The campaign dispatch: sends the chosen campaign to every pending contact through the first
// engine, one contact at a time, paced by the customer's settings, writes each contact's state back
// and, when nobody is left, closes the campaign and deletes the sent conversations.
//
// The routines before the class build a contact's message; they are free functions so that the
// rules can be checked without a database or a browser.

#include "app/uEstadoCampanha.h"
#include "app/uRegistroDescadastro.h"

#include <QString>
#include <QStringList>

#include <QDateTime>

#include <functional>
#include <memory>

class TBotDAO;
class TConfirmaEnvios;
struct TTentativa;
enum class TEstadoTentativa;
class TDiarioEnvios;
class TEsperaBanco;
class TGovernador;
class TPainelPrincipal;
class TQuery;
class TRemetentes;
class TReservaContatos;
struct TReserva;
class ZUduvuz;

// The chat id a dispatch writes to for a stored phone (DispatchChatId): its digits, without the
// third digit when that is a 9 (the extra mobile digit after a two-digit area code), after the
// country code 55 and before "@c.us".
QString IdDestinatario(const QString &telefone);

// The message of one contact. The line breaks are real CR LF pairs, which the page host hands to
// the page as plain line breaks (the two characters backslash and n would arrive as written, and a
// lone LF as a space and a line break). Line breaks at the very end are trimmed by the page host,
// as the messaging service does anyway. "<br>" markers are removed in any letter case.
QString TextoMensagem(const QString &nome, const QString &titulo, const QString &texto,
                      const QString &linkVendedor);

// Every "%s" becomes the clock emoji and "%%" one percent sign; any other percent sign stays as
// written (a body saying "50% de desconto" must still reach its contacts).
QString FormataRelogio(const QString &texto);

// A stored image name whose UTF-8 bytes were read as single-byte characters ("promoÃ§Ã£o.jpg")
// is decoded again; a name that is already right ("promoção.jpg") is kept as it is.
QString ReparaNomeArquivo(const QString &nome);

// The full path of a campaign image, or empty with *erro set: the name must be a plain file name,
// and the file a regular file inside the image folder once links are resolved.
QString CaminhoImagemSegura(const QString &diretorio, const QString &nomeArquivo, QString *erro);

// The pacing of a run. Null values count as 0; a negative wait or one longer than a day is refused.
struct TRitmoDisparo
{
    qint64 TempoSegundos = 0;      // after every contact
    qint64 Quebra = 0;             // contacts per batch; 0 or less: no long breaks
    qint64 TempoQuebraMinutos = 0; // the long break
};
// False with *erro set when a value is refused (a negative wait, or one longer than a day).
bool ValidaRitmo(const TRitmoDisparo &ritmo, QString *erro);
// Reads the pacing from the customer's row and checks it with ValidaRitmo.
bool LerRitmo(TQuery &qconfiguracao, TRitmoDisparo &ritmo, QString *erro);

// The chat id a contact is sent to: the id the service gave its number when validation checked
// it, else the one built from the stored phone (IdDestinatario). "0" (no account) is no id.
QString IdDoContato(const QString &idWhatsap, const QString &telefone);
bool IdDoServico(const QString &idWhatsap);

// One run of the dispatch. The run keeps the campaign it started with, whatever is chosen in the
// settings window meanwhile.
//
// Every send is recorded in the send journal before it may leave and settled from the chat
// (TConfirmaEnvios); an assignment is marked sent only once the page confirmed its message. A write
// that the database refuses is tried again while the run waits: nothing is sent that could not be
// recorded.
class TDisparo
{
public:
    TDisparo(TPainelPrincipal &Painel, ZUduvuz &Inject, TBotDAO &Dao, TDiarioEnvios &Diario,
             TConfirmaEnvios &Confirma, TEsperaBanco &Espera, const bool &Pausar);
    ~TDisparo();

    // The click-to-chat prefix of the seller link (ERP.INI); empty leaves the link out.
    QString PrefixoLink;

    // Runs the dispatch of campaign `campanha` to its end, a pause, or a lost session. Errors while
    // opening the queries at the start are raised to the caller.
    void DisparaMensagens(int campanha);

    // Called by the engine's error handler while a send call runs: the engine refused the send
    // before handing it over (bad number, unreadable file), so the attempt belongs to that call.
    void RecusaDoEngine(const QString &erro);

    // Several senders on the campaign: set, the run reserves each contact in the database before
    // it sends (TReservaContatos) and the last sender to finish closes the campaign; null, the run
    // sends the pending list alone, as one program always did.
    TReservaContatos *Reserva = nullptr;
    // This program as a sender (its id and heartbeat); may be null in tests of the single path.
    TRemetentes *Remetentes = nullptr;
    // How often the end of a run with other senders looks again at what they still hold.
    int EsperaOutrosMs = 1000;

    // How long the end of a run waits for its sends to be confirmed from their chats.
    int EsperaConfirmacaoMs = 45000;
    // How long the start of a run waits for the chats of sends an earlier run left open.
    int EsperaAcertoMs = 60000;

    // The time the sending governor decides by, also written as each attempt's time, so that the
    // journal's counts and the decisions agree (a test program shifts it).
    std::function<QDateTime()> Relogio = [] { return QDateTime::currentDateTime(); };
    // Whether starting the run lifts the number's automatic pause and a pause of the campaign asked
    // in any window: the operator's start from the window does; a sender started again by a
    // service manager does not.
    bool LevantaPausaAoIniciar = true;
    // Whether the last run ended because the number's sends are paused on a restriction signal.
    bool PausadoPorSinal() const { return FPausadoPorSinal; }
    // Whether the last run ended because its campaign was paused in a window of another sender.
    bool CampanhaPausada() const { return FCampanhaPausada; }

private:
    TPainelPrincipal &FPainel;
    ZUduvuz &FInject;
    TBotDAO &FDao;
    TDiarioEnvios &FDiario;
    TConfirmaEnvios &FConfirma;
    TEsperaBanco &FEspera;
    TEstadoCampanha FEstado;
    TRegistroDescadastro FDescadastros;
    const bool &FPausar;
    int FCampanha = 0;
    int FTratados = 0; // contacts this run took up
    bool FEmChamada = false;
    QString FRecusa;
    // The run's governor, when the customer has it on; null: the plain pacing.
    std::unique_ptr<TGovernador> FGovernador;
    QString FRemetente;
    bool FPausadoPorSinal = false;
    bool FCampanhaPausada = false;

    QString LinkVendedor();
    bool Para() const;
    bool Grava(const QString &oque, const std::function<void()> &grava);
    // Whether the contact opted out since the list was read (then the log says so); false when
    // the run stops while the database does not answer.
    bool ConsultaDescadastro(int disparo, int contato, const QString &nome, const QString &telefone,
                             bool &descadastrado);
    // Hands the message to the engine; true with *token when it accepted it, else the reason.
    bool EnviaContato(const QString &texto, const QString &caminho, const QString &id, quint64 *token,
                      QString &motivo);
    // The end of a run that went through every contact: waits for its confirmations, then closes the
    // campaign when nothing is left pending, failed or uncertain.
    void Finaliza();
    void Encerra();
    void AvisaELimpa();
    void LimpaConversas();
    // With other senders: the next contact reserved for this one; false when none is free, when
    // the campaign is paused in another window (*pausada) or when a write fails.
    bool ProximaReserva(TReserva &r, bool *pausada);
    // With other senders, after the last free contact: this sender's sends are confirmed, then the
    // campaign is closed by whoever finds nothing left, or left to the senders that still work on
    // it. True when more contacts became free (a lease ran out) and the run goes on.
    bool FinalizaComOutros();

    // The sending governor's points in the run: set up at the start (false: the run does not
    // start), the wait before each send (false: the run stops), the outcome of a send.
    bool PreparaGovernador(const TRitmoDisparo &ritmo);
    // The governor's line at the end of a run: the day's count after the run's last send.
    void MostraContagemFinal();
    bool AguardaVez();
    void ResultadoDoEnvio(const TTentativa &t, TEstadoTentativa estado, const QString &motivo);
    void PausaPorSinal(const QString &motivo);
};

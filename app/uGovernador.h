#pragma once
// The sending governor: what protects the sending number from being restricted. Per number (the
// page's own number, as the send journal records it) it keeps a daily and an hourly cap, a
// warm-up ramp for a new number, a random wait around the customer's pacing, the long break every
// so many contacts, quiet hours, and an automatic pause when the service starts refusing sends or
// the session is lost. Before each send it answers when the next send may go and why it waits.
//
// The rules take the time and the random numbers from outside, so that they can be checked on a
// virtual clock; the counts come from the journal (TRegistroGovernador), so they hold across
// restarts and across programs sending with the same number.

#include "app/uDisparo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>

// The customer's settings. A customer without settings has the governor off, and the pacing is
// the customer's plain pacing.
struct TConfigGovernador
{
    bool Ligado = false;
    int LimiteDiario = 0;     // sends per calendar day
    int LimiteHora = 0;       // sends in any 60 minutes
    QList<int> Aquecimento;   // caps of day 1, 2, 3 … since the number's first send; then LimiteDiario
    int VariacaoSegundos = 0; // the wait is disparos_tempo ± this many seconds
    QTime SilencioInicio;     // quiet hours, local time; both null: none
    QTime SilencioFim;        // may be before the start: the quiet hours cross midnight
    int RecusasSeguidas = 3;  // sends refused by the service in a row that pause the number
};

// The settings as the operator types them: the warm-up as "20, 40, 80", the quiet hours as
// "22:00" (empty: none).
struct TTextoGovernador
{
    bool Ligado = false;
    int LimiteDiario = 0;
    int LimiteHora = 0;
    QString Aquecimento;
    int VariacaoSegundos = 0;
    QString SilencioInicio;
    QString SilencioFim;
    int RecusasSeguidas = 3;
};
bool MesmoGovernador(const TTextoGovernador &a, const TTextoGovernador &b);
TTextoGovernador TextoDoGovernador(const TConfigGovernador &config);
// False with *erro (Portuguese, for the operator) when a text cannot be read.
bool LeTextoGovernador(const TTextoGovernador &texto, TConfigGovernador *config, QString *erro);
// Parses "20, 40, 80" (commas, semicolons or blanks between the numbers).
bool LeAquecimento(const QString &texto, QList<int> *dias, QString *erro);
QString TextoAquecimento(const QList<int> &dias);

// False with *erro when the governor is on and a value is refused: a cap below 1, a warm-up day
// below 1 or above the daily cap, a jitter wider than the wait, half a quiet window or one that
// starts where it ends. Off, nothing is checked (the settings are kept as typed).
bool ValidaGovernador(const TConfigGovernador &config, const TRitmoDisparo &ritmo, QString *erro);

// The values the README recommends, off, for a customer with the pacing `ritmo` (the jitter at most
// the wait).
TConfigGovernador GovernadorRecomendado(const TRitmoDisparo &ritmo);

// Whether `hora` falls in the quiet window, and the end of the quiet time that holds `quando`.
bool EmSilencio(const TConfigGovernador &config, const QTime &hora);
QDateTime FimDoSilencio(const TConfigGovernador &config, const QDateTime &quando);

// The number's sends that may have left, as the journal counts them.
struct TContagemEnvios
{
    int Hoje = 0;                // since the start of today
    QList<QDateTime> UltimaHora; // the times of the sends of the last 60 minutes, oldest first
    QDate PrimeiroDia;           // the day of the number's first send; null: none yet
};

// Why the next send waits.
enum class TMotivoEspera {
    Nenhum,       // it may go now
    Ritmo,        // the wait after the last send
    Quebra,       // the long break after a batch
    LimiteDiario, // today's cap reached
    LimiteHora,   // the cap of the last 60 minutes reached
    Aquecimento,  // the warm-up cap of the number's day reached
    Silencio,     // quiet hours
    Pausado,      // paused on a restriction signal: no send until the operator starts again
};
QString TextoMotivo(TMotivoEspera motivo);

struct TDecisaoGovernador
{
    TMotivoEspera Motivo = TMotivoEspera::Nenhum;
    QDateTime Quando;   // when the next send may go (invalid when paused)
    int LimiteHoje = 0; // today's cap (the warm-up's when lower)
    // "próximo envio às 10:42:13 (limite diário: 50 de 50 hoje)", for the log and the window.
    QString Texto;
};

// What became of a send, for the restriction signals.
enum class TResultadoEnvio {
    Confirmado,          // the message is in its chat
    RecusadoPeloServico, // not in its chat, or in it with an error: the service did not take it
    SessaoPerdida,       // the session ended during the run (logout from the phone, account restricted)
};

class TGovernador
{
public:
    using TRelogio = std::function<QDateTime()>;
    // A whole number from `minimo` to `maximo`, both included.
    using TSorteio = std::function<qint64(qint64 minimo, qint64 maximo)>;

    TGovernador(const TConfigGovernador &config, TRelogio relogio, TSorteio sorteio = {});

    const TConfigGovernador &Config() const { return FConfig; }
    QDateTime Agora() const { return FRelogio(); }

    // Today's cap for the number whose first send was on `primeiroDia` (null: today is its day 1).
    int LimiteDoDia(const QDate &primeiroDia, const QDate &dia) const;

    // Before each send: when it may go and why, from the number's counts.
    TDecisaoGovernador Decide(const TContagemEnvios &contagem) const;

    // After each contact (sent or not), with the pacing then in force: the next send waits
    // disparos_tempo ± the jitter, and after every disparos_quebra contacts the long break too.
    void ContatoProcessado(const TRitmoDisparo &ritmo);
    // A run that starts soon after a send of the same number (an earlier run, another program)
    // waits the pacing from that send first.
    void UltimoEnvio(const QDateTime &quando, const TRitmoDisparo &ritmo);
    // The wait drawn after the last contact, in milliseconds (for the log and the tests).
    qint64 UltimaEsperaMs() const { return FUltimaEspera; }

    // After each outcome: true when this one paused the number (the caller records and says it).
    bool Registra(TResultadoEnvio resultado, const QString &motivo = QString());
    bool Pausado() const { return FPausado; }
    QString MotivoPausa() const { return FMotivoPausa; }
    // A pause recorded earlier (another run, another program) or lifted by the operator.
    void Pausa(const QString &motivo);
    void Libera();

private:
    TConfigGovernador FConfig;
    TRelogio FRelogio;
    TSorteio FSorteio;
    QDateTime FProximoRitmo;
    TMotivoEspera FMotivoRitmo = TMotivoEspera::Ritmo;
    qint64 FLote = 0;
    qint64 FUltimaEspera = 0;
    int FRecusas = 0;
    bool FPausado = false;
    QString FMotivoPausa;
};

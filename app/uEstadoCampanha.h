#pragma once
// The one owner of a campaign's and its contacts' state in the business's tables: the letters of
// whatsap_disparo.status, whatsap_disparo_contatos.enviado and whatsap_contatos' whatsapp, validado
// and ativo, and every statement that reads or changes them. The business's other software reads
// these letters, so they stay what they are; nothing else in the program writes them.
//
// Each operation runs on a query of its own, so that an engine event handled inside a run's wait
// never replaces a statement the run is using.

#include <QString>
#include <QStringList>
#include <QVariantMap>

class TBotDAO;

// whatsap_disparo_contatos.enviado
enum class TEnvioContato { Pendente, Enviado, Cancelado };
// whatsap_disparo.status
enum class TStatusCampanha { Nova, Retomavel, Pausada, Encerrada, Outra };

QString LetraEnvio(TEnvioContato estado);
TStatusCampanha StatusDaLetra(const QString &letra);
QString LetraStatus(TStatusCampanha status);
// A campaign in this state cannot be chosen for validation or dispatch.
bool CampanhaRecusada(TStatusCampanha status);
// The letters of the report: "S"/"N" as "Sim"/"Não", enviado with "C" spelled out.
QString SimNaoDaLetra(const QString &letra);
QString EnvioDaLetra(const QString &letra);
// The filter letters of the campaign list ("Todos", "Novos", "Pausados", "Finalizados").
QString LetraFiltroCampanhas(int filtro);

namespace EstadoSql {
// "exists (...)": the contact (alias c) of a campaign row (alias d) opted out with the campaign's
// customer. With "not" in front, the condition that keeps such contacts out of every send.
QString ContatoDescadastrado();
// The statements of the data module's fixed queries that select by state.
// "from ... where ..." of the pending assignments of campaign :campanha (d the campaign's message
// rows, dc the assignments, c the contacts): every condition that keeps an assignment from a run,
// read by the pending list and by a sender's reservation alike.
QStringList PendentesDaCampanha();
QStringList DisparoClientes(); // pending assignments of a campaign (qdisparo_clientes)
QStringList Validar();         // unchecked contacts of a campaign (qvalidar)
QStringList ApagaConversa();   // sent assignments of a campaign (qapagaconversa)
// The sent assignments that sender :rid confirmed (only its page holds their chats).
QStringList ApagaConversaDoRemetente();
} // namespace EstadoSql

class TEstadoCampanha
{
public:
    explicit TEstadoCampanha(TBotDAO &Dao) : FDao(Dao) {}

    // ---- assignments (whatsap_disparo_contatos) ----
    // Marks the assignment sent now. Called only once the page has the message.
    void MarcaEnviado(int disparo, int contato);
    // The number has no account: the assignment will not be sent.
    void CancelaAtribuicao(int disparo, int contato);

    // ---- contacts (whatsap_contatos) ----
    void GravaIdContato(int contato, const QString &id);
    void MarcaValido(int contato, const QString &id);
    void MarcaSemConta(int contato);
    void MarcaSemTelefone(int contato);
    // A send to this id was refused by the engine: every contact holding it has no account.
    void MarcaSemContaPorId(const QString &id);

    // ---- campaigns (whatsap_disparo) ----
    // Closes the campaign ("E"); true only for the call that changed it, so that what follows a
    // close (notifications, the clean-up) runs once.
    bool EncerraCampanha(int campanha);
    // Closes the campaign only when Pendentes would count none (nothing pending, reserved, uncertain
    // or failed), in one statement; true only for the call that closed it.
    bool EncerraSeConcluida(int campanha);
    TStatusCampanha Status(int campanha);
    // Assignments of the campaign still "N" (of contacts that may be sent: whatsapp and ativo "S",
    // not opted out).
    int Pendentes(int campanha);
    // Assignments of the campaign marked sent.
    int Enviados(int campanha);

private:
    TBotDAO &FDao;
};

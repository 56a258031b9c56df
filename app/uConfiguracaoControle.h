#pragma once
// The decisions of the login and settings window: logging in as a customer, the remembered login,
// the connection keys of ERP.INI, the campaign list and the choice of a campaign, the image
// folder. The window (TForm_configuracao) shows the controls and the messages and forwards here;
// tests call this class directly.

#include "app/uRegistroDescadastro.h"

#include "app/uGovernador.h"
#include <QList>

#include <QString>
#include <QStringList>

class TBotDAO;

// The connection keys of ERP.INI as the settings page shows and saves them.
struct TConexaoErp
{
    QString Host;
    QString Port;
    QString Database;
    QString User;
    QString Password;
    QString SenhaAdm; // the chat sessions' administrator pass code
};

class TConfiguracaoControle
{
public:
    explicit TConfiguracaoControle(TBotDAO &Dao);

    // The login remembered in ERP.INI (the password decrypted); *aviso names a value that could
    // not be decrypted.
    QString LoginLembrado() const;
    QString SenhaLembrada(QString *aviso = nullptr) const;

    // Checks user and password against the database. When they match: the customer is logged in,
    // its settings row is read again and the login is remembered (password encrypted); answers
    // true. Otherwise nothing changes and it answers false. Database errors are raised.
    bool Login(const QString &usuario, const QString &senha);

    // Whether a database is configured: ERP.INI names a database user (USER).
    bool BancoConfigurado() const;
    // The connection keys, with the values shown when a key is absent; *avisos gets a line for each
    // protected value that could not be decrypted.
    TConexaoErp LeConexao(QStringList *avisos = nullptr) const;
    // Writes the keys (the passwords encrypted first: if that fails, nothing is written).
    void GravaConexao(const TConexaoErp &conexao);

    // Whether campaigns can be listed (somebody is logged in).
    bool Logado() const;
    // Lists the customer's campaigns with filter 0 "Todos", 1 "Novos", 2 "Pausados", 3 "Finalizados".
    void CarregaCampanhas(int filtro);

    enum class TEscolha { SemLinha, Aceita, Recusada };
    // Chooses the campaign of row `linha` (0-based) of the list: a campaign in status "E" or "P" is
    // refused and clears the choice.
    TEscolha EscolheCampanha(int linha);
    int CampanhaEscolhida() const;

    // Whether the settings row is there to take an image folder.
    bool TemConfiguracao() const;
    QString DiretorioImagem() const;
    // Stores the folder of the chosen file (ending with a separator) and writes the row at once.
    void VinculaDiretorio(const QString &arquivoEscolhido);

    // ---- opt-out (page "Descadastro"); each raises Exception when nobody is logged in ----
    TConfigDescadastro ConfigDescadastro();
    // The word list as typed (separated by commas) and the confirmation text. Raises Exception
    // with the reason when they are refused; nothing is written then.
    void GravaConfigDescadastro(const QString &palavras, const QString &confirmacao);
    // Every opt-out of the customer, newest first, those opted in again included.
    QList<TDescadastro> Descadastros();
    // Opts the number of opt-out `codigo` in again, recorded with who did it and when; false when
    // it was no longer opted out.
    bool ReativaDescadastro(qint64 codigo);
    // Who the records name as having acted: the login, and the system user and computer.
    QString Operador() const;
    // The logged-in customer's sending governor, as the settings page shows it. A customer without
    // settings yet sees it off, with the recommended values filled in for when it is turned on. The
    // program's tables are made first when missing.
    TTextoGovernador LeGovernador();
    // Checks the typed values (with the customer's pacing as it stands) and writes them; false with
    // *erro, and nothing written, when one is refused.
    bool GravaGovernador(const TTextoGovernador &texto, QString *erro);

private:
    TBotDAO &FDao;
    TRegistroDescadastro PreparaDescadastro();
};

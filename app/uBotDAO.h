#pragma once
// The campaign application's data module: the connection to the campaign database, the named
// queries the windows and the dispatch open, the session state (who is logged in, which campaign
// is chosen) and the settings file ERP.INI.

#include "app/uErpIni.h"
#include "platform/TDbConnection.h"
#include "platform/TQuery.h"

#include <QBuffer>
#include <QObject>
#include <QVariantMap>
#include <memory>

class TBotDAO : public QObject
{
    Q_OBJECT
public:
    // iniFileName: ERP.INI in the program's configuration folder (platform/AppFolders.h) when empty.
    explicit TBotDAO(QObject *parent = nullptr, QString iniFileName = QString());
    ~TBotDAO() override;

    static QString DefaultIniFileName();
    const QString &IniFileName() const { return FIniFileName; }

    TDbConnection con;
    std::unique_ptr<TQuery> qcampanhas;
    std::unique_ptr<TQuery> qconfiguracao;
    std::unique_ptr<TQuery> qdisparos;
    std::unique_ptr<TQuery> qdisparo_clientes;
    std::unique_ptr<TQuery> qvalidar;
    std::unique_ptr<TQuery> qapagaconversa;
    std::unique_ptr<TQuery> qaux;
    std::unique_ptr<TQuery> qaux2;

    int codigo_cliente = 0; // cliente.codigo of the logged-in customer; 0 = nobody
    int disparo_atual = 0;  // chosen campaign number; 0 = none
    // The campaign a running dispatch works on; while set, the campaign queries bind it instead of
    // disparo_atual, so choosing another campaign during a run does not change the run's campaign.
    int disparo_em_curso = 0;
    int CampanhaDasConsultas() const { return disparo_em_curso != 0 ? disparo_em_curso : disparo_atual; }
    bool interno = false; // developer mode
    // The program's own tables (the send journal) were made or checked on this connection.
    bool diario_preparado = false;
    QString _versao;

    void DataModuleCreate();

    // Runs one statement through qaux: tipo "E" executes it and answers "OK"; any other tipo
    // answers the first column of the first row ("" without a row). Every failure raises
    // Exception("Erro na execução do SQL: ..."). Outside text goes in params, never in sql.
    QString RetornaValor(const QString &sql, const QString &tipo, const QVariantMap &params = {});
    // Runs one command with bound parameters on a query of its own, named `nome` in errors, so that
    // an engine event handled while it waits for the server never replaces a statement in use.
    // Answers the rows affected; `insertId` gets the AUTO_INCREMENT value it gave. Failures raise.
    int Executa(const QString &nome, const QString &sql, const QVariantMap &params = {},
                qint64 *insertId = nullptr);

    static QString retornaFoneTratado(const QString &fone);
    static QString numeroparaemoji(int numero);

    void RegistrarCatalogo(const QString &arquivo);
    std::unique_ptr<QBuffer> MostrarCatalogo(); // open for reading at 0; owned by the caller

    // Ends the copy of the program already running for this user (it closes as after "Sair"),
    // then records this one. When that copy is in the middle of a run, the operator is asked
    // first; "No" brings it to the front and ends this start instead.
    void finalizaProcessos();

    // The chat-session administrator pass code ("SENHAADM", stored protected); empty when unset.
    QString SenhaADM(QString *warning = nullptr) const;
    // The click-to-chat prefix of the sellers' link ("LINKWHATSAPP", e.g. "https://wa.me/55"); no
    // built-in value, empty when unset.
    QString PrefixoLinkVendedor() const;
    // Seconds a validation waits for the answer to one number check ("TEMPOVALIDACAO", default 60).
    int TempoRespostaValidacao() const;

    void qcampanhasBeforeOpen(TQuery &query);
    void qconfiguracaoBeforeOpen(TQuery &query);
    void qdisparosBeforeOpen(TQuery &query);
    void qdisparo_clientesBeforeOpen(TQuery &query);

private:
    QString FIniFileName;
    void ReadLinkSettings(const TErpIni &ini);
    std::unique_ptr<TQuery> MakeQuery(const QString &name, const QStringList &sql);
};

// The single data module, created at start-up.
extern TBotDAO *BotDAO;

#pragma once
// Who opted out, per customer, in tables of the program's own in the campaign database:
//
// - talvecast_descadastros: one row per opt-out, with the number (the digits of the chat id the
//   message came from), when, the message itself, the one confirmation sent back, and, once the
//   operator opts the number in again, when and by whom. Rows are never deleted: a number opted in
//   and out again has one row for each time.
// - talvecast_descadastro_config: the customer's opt-out words and confirmation text.
//
// A number is matched the way chat ids of one number are matched (ChatIdMatchKey): with or without
// the extra 9 of a Brazilian mobile. A contact is opted out when its messaging id, or the id a
// dispatch builds from its phone, has the key of an open opt-out of the campaign's customer.

#include "app/uDescadastro.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TBotDAO;

namespace DescadastroSql {
// The number key of an SQL expression that holds digits only.
QString ChaveDosDigitos(const QString &digitos);
// The number key of contact `contato` (alias of whatsap_contatos) by the id the service gave it
// (null when it has none), and by the id a dispatch builds from its phone.
QString ChaveDoIdWhatsap(const QString &contato);
QString ChaveDoTelefone(const QString &contato);
// "select <colunas> from talvecast_descadastros o ..." of the open opt-out of customer `cliente`
// (an SQL expression, e.g. "d.empresa") with number key `chave` (an SQL expression). One equality
// per key, so that the server looks each up in the index instead of comparing every opt-out.
QString DescadastroDaChave(const QString &chave, const QString &cliente, const QString &colunas);
// "(exists (...) or exists (...))": contact `contato` opted out with customer `cliente` and was not
// opted in again.
QString ContatoDescadastrado(const QString &contato, const QString &cliente);
// When contact `contato` opted out with customer `cliente`; null when it did not.
QString QuandoDescadastrado(const QString &contato, const QString &cliente);
} // namespace DescadastroSql

// What the confirmation of an opt-out became.
enum class TConfirmacaoDescadastro {
    Pendente, // not handed to the engine yet
    Enviando, // taken by a program to be sent; it is sent by that one only
    Enviada,  // handed to the engine
    Falhou,   // not sent; the reason says why (it is never tried again)
};
QString NomeConfirmacaoDescadastro(TConfirmacaoDescadastro c);
TConfirmacaoDescadastro ConfirmacaoDescadastroDoNome(const QString &nome);
// As the operator reads it.
QString TextoConfirmacaoDescadastro(TConfirmacaoDescadastro c);

struct TDescadastro
{
    qint64 Codigo = 0;
    int Cliente = 0;
    QString Numero; // digits of the chat id
    QString ChatId;
    QString Nome; // the name the person gave the messaging service
    QString Mensagem;
    QDateTime Recebido;
    TConfirmacaoDescadastro Confirmacao = TConfirmacaoDescadastro::Pendente;
    QDateTime ConfirmacaoEm;
    QString ConfirmacaoMotivo;
    QDateTime Reativado; // invalid while the opt-out holds
    QString ReativadoPor;
    bool Vigente() const { return !Reativado.isValid(); }
};

class TRegistroDescadastro
{
public:
    explicit TRegistroDescadastro(TBotDAO &Dao) : FDao(Dao) {}

    static constexpr int VersaoTabelas = 1;

    // Creates or upgrades the tables (talvecast_esquema must exist); raises Exception with a
    // message for the operator when the database refuses.
    void PreparaTabelas();
    // Whether the opt-out table exists (a report may be read by a user who cannot create it).
    bool TabelaExiste();

    // Records the opt-out of chat `chatId` with message `mensagem` (its `mensagemChave` names that
    // one message). A message already recorded, or a number that is opted out already, gives the
    // row it has; answers the row's code either way.
    qint64 Registra(int cliente, const QString &chatId, const QString &nome, const QString &mensagem,
                    const QString &mensagemChave);
    // Takes the confirmation of opt-out `codigo` to be sent by the caller: true for one caller
    // only, ever, so that nobody gets it twice.
    bool ReservaConfirmacao(qint64 codigo);
    void ConfirmacaoEnviada(qint64 codigo);
    void ConfirmacaoFalhou(qint64 codigo, const QString &motivo);

    // Whether the number of `chatId` is opted out with the customer.
    bool NumeroDescadastrado(int cliente, const QString &chatId);
    // Whether the contact of assignment (disparo, contato) is opted out with the campaign's customer.
    bool AtribuicaoDescadastrada(int disparo, int contato);

    // Every opt-out of the customer, newest first, the opted-in ones included.
    QList<TDescadastro> Lista(int cliente);
    TDescadastro Le(qint64 codigo);
    // The operator opts the number of opt-out `codigo` in again; false when it was not open (already
    // opted in, or not the customer's).
    bool Reativa(qint64 codigo, int cliente, const QString &operador);

    // The customer's settings; the defaults when none were saved.
    TConfigDescadastro LeConfig(int cliente);
    // Raises Exception with the reason when the settings are refused (nothing is written then).
    void GravaConfig(int cliente, const TConfigDescadastro &config, const QString &operador);

private:
    TBotDAO &FDao;
    QList<TDescadastro> LeLinhas(const QString &nome, const QString &filtro, const QVariantMap &params);
};

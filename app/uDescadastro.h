#pragma once
// Opt-out words: a person who answers a campaign with one of the customer's opt-out words ("SAIR",
// "PARAR", ...) asks not to receive campaigns any more. The whole message must be that one word;
// letter case, accents and the blanks and punctuation around it do not count ("Sair!", " párar ."),
// anything more makes it an ordinary message ("parar de receber"). Needs no window or database.

#include <QString>
#include <QStringList>

// The words a customer starts with, and the confirmation sent once to whoever opts out.
QStringList PalavrasDescadastroPadrao();
QString ConfirmacaoDescadastroPadrao();

// A word or message as it is compared: accents and other marks removed, upper case, the blanks and
// punctuation around it trimmed (those inside stay).
QString NormalizaDescadastro(const QString &texto);

// Whether `mensagem` is, as a whole, one of `palavras`.
bool PedeDescadastro(const QString &mensagem, const QStringList &palavras);

// The customer's opt-out settings.
struct TConfigDescadastro
{
    QStringList Palavras;
    QString Confirmacao;
};
TConfigDescadastro ConfigDescadastroPadrao();

// The word list as the operator types it: separated by commas, semicolons or line breaks.
QStringList LePalavrasDescadastro(const QString &texto);
QString TextoPalavrasDescadastro(const QStringList &palavras);

// False with *erro set (a message for the operator) when the settings cannot be used: no word, a
// word of several words or of punctuation only, no confirmation text or one that is too long.
bool ValidaConfigDescadastro(const TConfigDescadastro &config, QString *erro);

// The longest confirmation text, in characters.
inline constexpr int MaxConfirmacaoDescadastro = 1000;

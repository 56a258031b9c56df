#pragma once
// The campaign report: one line per contact of a campaign with its validation and delivery state,
// as a CSV file that spreadsheets open as they are (Excel and LibreOffice in Brazilian Portuguese):
//
// - UTF-8 with a byte order mark, lines ending in CR LF;
// - fields separated by ";" (the list separator of the Brazilian locale, where "," is the decimal
//   comma), every field in double quotes, a quote inside a field doubled;
// - a value that starts with "=", "+", "-", "@", a tab, a carriage return or a line feed gets a
//   leading single quote, so that no spreadsheet runs it as a formula (a phone typed as
//   "+55 11 ..." shows as '+55 11 ...).
//
// Columns: contact code, name, phone, messaging id, validated, has WhatsApp, active, sent, date and time
// the message was confirmed, message row code and its title; then, from the send journal, the last
// attempt's outcome, its reason, its time, the message row it actually sent (the rows are used in
// rotation) and the delivery level the service gave it; last, when the contact opted out, if it did
// (it is sent nothing while that holds). Rows come by message row, then by contact name.

#include <QString>

class QIODevice;
class TBotDAO;

// Writes the report of campaign `Campanha` (whatsap_disparo.campanha) to `Saida`, which must be
// open for writing. Raises Exception with a message for the operator when the campaign does not
// exist, the database cannot be read or the output cannot be written. A campaign without contacts
// gives the header line only.
void ExportarRelatorioCampanha(TBotDAO &Dao, int Campanha, QIODevice &Saida);

// One CSV field as the report writes it: quoted, quotes doubled, formula-like starts neutralised.
QString RelatorioCampo(const QString &Valor);

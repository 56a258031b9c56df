#pragma once
// Small routines shared by the campaign application.

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <exception>

// The program's version, "major.minor.patch.build", as compiled into the executable.
QString VersaoExe();

// Waits `ms` milliseconds while every window event runs (timers, clicks, engine events), without
// keeping a processor busy. Returns early when the application terminates.
void Delay(quint32 ms);

// One statement through the data module's qaux (BotDAO->RetornaValor): kind "E" executes it and
// answers "OK"; any other kind answers the first column of the first row, "" without a row.
// Every failure raises Exception("Erro na execução do SQL: ..."). Text from outside goes in
// params as ":name" parameters, never into sql.
QString RetornaValor(const QString &sql, const QString &tipo, const QVariantMap &params = {});

// The path of a campaign image: the image folder joined with a file name read from the database.
// A name that could leave the folder (absolute, drive, "..", "." or any path separator, empty)
// raises Exception instead.
QString CaminhoImagemCampanha(const QString &diretorio, const QString &arquivo);

// A date and time as the operator's log and the windows write them: "dd/MM/yyyy HH:mm:ss".
QString DataHora(const QDateTime &quando);
// The current date and time in that form, the head of a line of the operator's log.
QString Agora();

// The text of an error for the operator: the message of one of the program's own errors, or what
// any other exception says.
QString MensagemDe(const std::exception &e);

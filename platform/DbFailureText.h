#pragma once
// The operator's words for a database failure: what happened and what to do about it, naming the
// field of the settings page "Configurações" or the ERP.INI key that fixes it. The server's or
// client library's own text stays at the end in parentheses, for support.

#include <QString>

struct TDbFailure
{
    int Code = 0;            // MariaDB/MySQL error number (server or client library); 0 when unknown
    QString DriverText;      // the server's or client library's message
    bool Connecting = false; // raised while connecting, not by a statement
    QString Host;            // HOST
    int Port = 0;            // PORT
    QString Database;        // DATABASE
    QString User;            // USER
};

QString DatabaseFailureText(const TDbFailure &failure);

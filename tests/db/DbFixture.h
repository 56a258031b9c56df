#pragma once
// Shared by the db tests and the benchmarks: the private MariaDB server that scripts/test (or
// scripts/mariadb-start) starts, and a throw-away database on it with db/schema.sql loaded.

#include "app/uBotDAO.h"
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#ifndef TALVECAST_SOURCE_DIR
#error "TALVECAST_SOURCE_DIR must be defined"
#endif

struct TTestServer
{
    QString Host;
    int Port = 0;
    QString User;
    QString Password;

    bool Available() const { return Port > 0; }
    static TTestServer FromEnvironment()
    {
        TTestServer s;
        s.Host = qEnvironmentVariable("TALVECAST_DB_HOST", QStringLiteral("127.0.0.1"));
        s.Port = qEnvironmentVariableIntValue("TALVECAST_DB_PORT");
        s.User = qEnvironmentVariable("TALVECAST_DB_USER");
        s.Password = qEnvironmentVariable("TALVECAST_DB_PASSWORD");
        return s;
    }
};

#define TALVECAST_REQUIRE_DB(server)                                                                         \
    do {                                                                                                     \
        if (!(server).Available())                                                                           \
            QSKIP("No database server: TALVECAST_DB_PORT is not set. Run through scripts/test, or "          \
                  "eval \"$(scripts/mariadb-start)\" first.");                                               \
    } while (0)

// The statements of a SQL file: one statement ends with a semicolon at the end of a line.
inline QStringList SqlStatements(const QString &fileName, bool withIndexes = true)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(fileName));
    QStringList out;
    QString current;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("--")) || line.isEmpty())
            continue;
        current += raw + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            if (withIndexes || !current.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive))
                out << current;
            current.clear();
        }
    }
    return out;
}

// A fresh database of its own per test executable (or per case), dropped at the end.
class TTestDatabase
{
public:
    explicit TTestDatabase(TTestServer server) : FServer(std::move(server)) {}
    ~TTestDatabase() { Drop(); }

    const QString &Name() const { return FName; }
    const TTestServer &Server() const { return FServer; }

    // Creates the database and loads the schema (and the demo data when asked).
    void Create(const QString &name, bool withIndexes = true, bool withDemo = false)
    {
        Drop();
        FName = QStringLiteral("%1_%2").arg(name).arg(QCoreApplication::applicationPid());
        FConnection = QStringLiteral("fixture-%1").arg(FName);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), FConnection);
        db.setHostName(FServer.Host);
        db.setPort(FServer.Port);
        db.setUserName(FServer.User);
        db.setPassword(FServer.Password);
        if (!db.open())
            qFatal("cannot connect to the test server: %s", qPrintable(db.lastError().text()));
        Exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(FName));
        Exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(FName));
        Exec(QStringLiteral("USE `%1`").arg(FName));
        for (const QString &s :
             SqlStatements(QStringLiteral(TALVECAST_SOURCE_DIR "/db/schema.sql"), withIndexes))
            Exec(s);
        if (withDemo)
            LoadDemo();
    }
    void LoadDemo()
    {
        for (const QString &s : SqlStatements(QStringLiteral(TALVECAST_SOURCE_DIR "/db/demo.sql")))
            Exec(s);
    }
    // Empties every table, for a case that needs a clean state.
    void Truncate()
    {
        for (const char *t : {"cliente", "whatsap_disparo", "whatsap_disparo_contatos", "whatsap_contatos",
                              "midia", "whatsap_vendedores", "whatsap_disparo_vendedores", "catalogo"})
            Exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(t)));
        // The program's own tables are made again at their first use.
        Exec(QStringLiteral("DROP TABLE IF EXISTS talvecast_envios, talvecast_esquema, talvecast_governador, "
                            "talvecast_pausas, talvecast_descadastros, talvecast_descadastro_config, "
                            "talvecast_remetentes, talvecast_fila, talvecast_campanhas"));
    }
    void Drop()
    {
        if (FConnection.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(FConnection);
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(FName));
            db.close();
        }
        QSqlDatabase::removeDatabase(FConnection);
        FConnection.clear();
    }
    // After the server was restarted: the fixture's own link is opened again.
    void Reconnect()
    {
        QSqlDatabase db = QSqlDatabase::database(FConnection, false);
        db.close();
        if (!db.open())
            qFatal("cannot connect to the test server again: %s", qPrintable(db.lastError().text()));
        Exec(QStringLiteral("USE `%1`").arg(FName));
    }
    void Exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(FConnection));
        if (!q.exec(sql))
            qFatal("fixture statement failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
    }
    QVariant Scalar(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(FConnection));
        if (!q.exec(sql))
            qFatal("fixture query failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
        return q.next() ? q.value(0) : QVariant();
    }

private:
    TTestServer FServer;
    QString FName;
    QString FConnection;
};

// A fresh ERP.INI whose connection keys point at the test server and database (the password stored
// protected, as the settings window writes it).
inline void WriteErpConnection(const QString &iniFile, const TTestServer &server, const QString &database,
                               int port)
{
    QFile::remove(iniFile);
    TIniFile ini(iniFile);
    ini.WriteString(ErpSection, QStringLiteral("HOST"), server.Host);
    ini.WriteString(ErpSection, QStringLiteral("PORT"), QString::number(port));
    ini.WriteString(ErpSection, QStringLiteral("DATABASE"), database);
    ini.WriteString(ErpSection, QStringLiteral("USER"), server.User);
    WriteProtectedString(ini, ErpSection, QStringLiteral("PASSWORD"), server.Password);
}

// What the data-module tests start from: the test server, a throw-away database on it, and a
// scratch folder for the ERP.INI that points the data module at them.
struct TDataModuleFixture
{
    TTestServer FServer = TTestServer::FromEnvironment();
    TTestDatabase FDb{FServer};
    QTemporaryDir FDir;

    QString IniFile() const { return FDir.filePath(QStringLiteral("ERP.INI")); }
    // The file as stored, to check what was (not) written in the clear.
    QString IniText() const
    {
        QFile f(IniFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void WriteConnection(int port) { WriteErpConnection(IniFile(), FServer, FDb.Name(), port); }
};

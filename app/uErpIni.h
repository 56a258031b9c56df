#pragma once
// The settings file ERP.INI, one table for all of it: each key with its section, the value the
// program uses when the key is absent, and whether it is a secret (stored protected with the
// per-user key, platform/SecretStore.h). Every part of the program reads and writes these keys
// through TErpIni, so a key's name, default and protection are written once.

#include "platform/SecretStore.h"
#include "platform/TIniFile.h"

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

// The section that holds the program's keys.
inline const QString ErpSection = QStringLiteral("BRUNDELIX");

enum class TChaveErp {
    // the database link
    Host,
    Port,
    Database,
    User,
    Password,
    Tls,
    TlsCa,
    TlsVerifyHost,
    Timeout,
    // the remembered login
    Login,
    PasswordLogin,
    // the campaign console
    SenhaAdm,
    LinkWhatsapp,
    TempoValidacao,
    DiasLogOperador,
    ModoDesenvolvedor,
    // "0": this program sends its campaigns alone, without reserving contacts for several senders
    VariosRemetentes,
    // written by the demo set-up only
    DemoPort,
    DemoDatabase,
    DemoLoginHint,
};

struct TDefinicaoErp
{
    TChaveErp Chave;
    QLatin1String Secao;
    QLatin1String Nome;
    // What the program uses when the key is absent.
    QLatin1String Padrao;
    bool Secreta;
    // What the settings page fills in when the key is absent, where that differs from Padrao.
    QLatin1String NaTela;

    int PadraoInteiro() const { return QString(Padrao).toInt(); }
};

// Every key, in the order of TChaveErp.
const std::vector<TDefinicaoErp> &DefinicoesErp();
const TDefinicaoErp &DefinicaoErp(TChaveErp chave);

class TErpIni
{
public:
    // Reads the file now; a missing file reads as empty (every key at its default).
    explicit TErpIni(QString fileName, TSecretStore store = TSecretStore());

    // The key's value, or its default when absent. A secret comes back decrypted; one that cannot
    // be decrypted reads as empty and *aviso names the key (never the value).
    QString Le(TChaveErp chave, QString *aviso = nullptr) const;
    // A whole number; the default when the key is absent or not a number.
    int LeInteiro(TChaveErp chave) const;
    // What the settings page shows: the value, or the page's own default when absent.
    QString LeNaTela(TChaveErp chave, QString *aviso = nullptr) const;
    // The text as written in the file, empty when absent: no default, no decryption.
    QString LeGravado(TChaveErp chave) const;
    bool Existe(TChaveErp chave) const;

    // Writes the keys in order. Every secret is encrypted before anything is written, so a failed
    // encryption (raised) leaves the file as it was.
    void Grava(const QList<QPair<TChaveErp, QString>> &valores);
    void Grava(TChaveErp chave, const QString &valor) { Grava({{chave, valor}}); }

    const QString &FileName() const { return FIni.FileName(); }

private:
    TIniFile FIni;
    TSecretStore FStore;
};

#pragma once
// Secrets kept in INI files (database and login passwords, pass codes) are stored encrypted with a
// per-user key that lives outside the INI file: a random 32-byte key in the user's configuration
// folder, readable only by that user, created on first use. Stored form:
//     "sodium:" + Base64(nonce | XSalsa20-Poly1305 ciphertext)
// A value that cannot be decrypted (another user's file, another key, tampering, a clear-text
// value typed by hand) reads as empty with a warning text, never as garbage and never a crash.

#include "platform/Exceptions.h"

#include <QString>

class TIniFile;

class TSecretStore
{
public:
    // keyFile: where the key lives; empty = the default per-user location (DefaultKeyFile()).
    explicit TSecretStore(QString keyFile = QString());

    static QString DefaultKeyFile();
    const QString &KeyFile() const { return FKeyFile; }

    // The stored form of a secret; an empty secret is stored as empty text. Raises Exception when
    // the key cannot be created or read: the clear secret is then not stored at all.
    QString Protect(const QString &secret) const;
    // The secret back from its stored form. Empty stored text gives an empty secret and no warning;
    // anything that cannot be decrypted gives an empty secret and sets *warning.
    QString Reveal(const QString &stored, QString *warning = nullptr) const;
    static bool IsProtected(const QString &stored);

private:
    QString FKeyFile;
    bool LoadKey(unsigned char *key, bool create, QString *error) const;
};

// Reads a protected key of an INI file; a value that cannot be decrypted reads as empty and a
// warning naming the key (never the value) is put in *warning.
QString ReadProtectedString(const TIniFile &ini, const QString &section, const QString &key,
                            QString *warning = nullptr, const TSecretStore &store = TSecretStore());
void WriteProtectedString(TIniFile &ini, const QString &section, const QString &key, const QString &secret,
                          const TSecretStore &store = TSecretStore());

#include "platform/SecretStore.h"

#include "platform/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sodium.h>

namespace {
const QString Prefix = QStringLiteral("sodium:");

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

TSecretStore::TSecretStore(QString keyFile)
    : FKeyFile(keyFile.isEmpty() ? DefaultKeyFile() : std::move(keyFile))
{}

QString TSecretStore::DefaultKeyFile()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return base + QStringLiteral("/talvecast/secret.key");
}

bool TSecretStore::IsProtected(const QString &stored)
{
    return stored.startsWith(Prefix);
}

bool TSecretStore::LoadKey(unsigned char *key, bool create, QString *error) const
{
    QFile file(FKeyFile);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("o arquivo de chave %1 não pode ser lido").arg(FKeyFile);
            return false;
        }
        const QByteArray bytes = file.read(crypto_secretbox_KEYBYTES + 1);
        if (bytes.size() != int(crypto_secretbox_KEYBYTES)) {
            *error = QStringLiteral("o arquivo de chave %1 está danificado").arg(FKeyFile);
            return false;
        }
        memcpy(key, bytes.constData(), crypto_secretbox_KEYBYTES);
        return true;
    }
    if (!create) {
        *error = QStringLiteral("o arquivo de chave %1 não existe").arg(FKeyFile);
        return false;
    }
    const QFileInfo info(FKeyFile);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("a pasta de %1 não pode ser criada").arg(FKeyFile);
        return false;
    }
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    // The file is made private before the key is written into it.
    QSaveFile out(FKeyFile);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        out.write(reinterpret_cast<const char *>(key), crypto_secretbox_KEYBYTES) !=
            crypto_secretbox_KEYBYTES ||
        !out.commit()) {
        sodium_memzero(key, crypto_secretbox_KEYBYTES);
        *error = QStringLiteral("o arquivo de chave %1 não pode ser gravado").arg(FKeyFile);
        return false;
    }
    return true;
}

QString TSecretStore::Protect(const QString &secret) const
{
    if (secret.isEmpty())
        return QString();
    if (!SodiumReady())
        throw Exception(
            QStringLiteral("A biblioteca de criptografia não pôde ser iniciada; a senha não foi gravada."));
    unsigned char key[crypto_secretbox_KEYBYTES];
    QString error;
    if (!LoadKey(key, true, &error))
        throw Exception(QStringLiteral("A senha não foi gravada: %1.").arg(error));
    const QByteArray plain = secret.toUtf8();
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()),
                          nonce, key);
    sodium_memzero(key, sizeof key);
    return Prefix + QString::fromLatin1(out.toBase64());
}

QString TSecretStore::Reveal(const QString &stored, QString *warning) const
{
    if (stored.isEmpty())
        return QString();
    const auto fail = [&](const QString &why) {
        if (warning)
            *warning = why;
        return QString();
    };
    if (!IsProtected(stored))
        return fail(
            QStringLiteral("o valor não está na forma protegida (digite-o novamente nas configurações)"));
    if (!SodiumReady())
        return fail(QStringLiteral("a biblioteca de criptografia não pôde ser iniciada"));
    const QByteArray box = QByteArray::fromBase64(stored.mid(Prefix.size()).toLatin1());
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return fail(QStringLiteral("o valor protegido está danificado"));
    unsigned char key[crypto_secretbox_KEYBYTES];
    QString error;
    if (!LoadKey(key, false, &error))
        return fail(QStringLiteral("não pode ser decifrado: %1").arg(error));
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const int cipherSize = box.size() - int(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const int rc =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, quint64(cipherSize), nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return fail(QStringLiteral("foi gravado com outra chave ou alterado e não pode ser decifrado "
                                   "(digite-o novamente nas configurações)"));
    return QString::fromUtf8(plain);
}

QString ReadProtectedString(const TIniFile &ini, const QString &section, const QString &key, QString *warning,
                            const TSecretStore &store)
{
    QString why;
    const QString secret = store.Reveal(ini.ReadString(section, key, QString()), &why);
    if (!why.isEmpty() && warning)
        *warning = QStringLiteral("%1: o valor de \"%2\" foi ignorado: %3.")
                       .arg(QFileInfo(ini.FileName()).fileName(), key, why);
    return secret;
}

void WriteProtectedString(TIniFile &ini, const QString &section, const QString &key, const QString &secret,
                          const TSecretStore &store)
{
    ini.WriteString(section, key, store.Protect(secret));
}

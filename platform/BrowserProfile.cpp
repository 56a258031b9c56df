/*
 * Builds the two kinds of web engine profile. For the persistent one, the folders are resolved and
 * created first, then a storage name is derived from the storage path, and only then is the
 * profile made and pointed at them. The caller owns the returned profile.
 */
#include "platform/BrowserProfile.h"

#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QWebEngineProfile>

namespace {

QString MakeFolder(const QString &Path)
{
    // Made absolute and cleaned, so "data/web" and "data/./web" give the same text and therefore
    // the same hash in the storage name.
    const QString absolute = QDir::cleanPath(QDir(Path).absolutePath());
    if (!QDir().mkpath(absolute))
        throw Exception(QStringLiteral("Não foi possível criar a pasta do navegador: %1").arg(absolute));
    return absolute;
}

} // namespace

std::unique_ptr<QWebEngineProfile> CreatePersistentProfile(const QString &CachePath,
                                                           const QString &StoragePath)
{
    if (StoragePath.trimmed().isEmpty())
        throw Exception(QStringLiteral("Pasta de dados do navegador não informada"));
    const QString storage = MakeFolder(StoragePath);
    // Storage has to be resolved first, because the default cache folder is built from it.
    const QString cache =
        MakeFolder(CachePath.trimmed().isEmpty() ? storage + QStringLiteral("/cache") : CachePath);

    // The storage name only has to be non-empty (that makes the profile persistent) and stable
    // for one folder; the paths set below decide where the data goes.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(storage.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("talvecast-") + name);
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(cache);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}

std::unique_ptr<QWebEngineProfile> CreateOffTheRecordProfile()
{
    // Constructed without a storage name, which is what makes Qt keep the profile off the record.
    return std::make_unique<QWebEngineProfile>();
}

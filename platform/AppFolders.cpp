/*
 * Chooses where settings and data go by testing the folder that holds the running executable.
 * Current() takes that folder from ExecutableFolder(), lets ForProgramFolder() pick it or the
 * per-user folders, and keeps the answer for the life of the process. Deciding creates nothing on
 * disk; Ensure() is the separate step that makes the folders.
 */
#include "platform/AppFolders.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <iterator>
#include <windows.h>
#endif

namespace {

// Plain characters, not a QString: the runtime configuration asks for the folders while global
// objects are still being constructed, before a QString here would be.
constexpr char AppName[] = "talvecast";

QString withSeparator(QString path)
{
    // An empty path stays empty; with a separator added it would become "/", the root folder.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString userFolder(QStandardPaths::StandardLocation location)
{
    QString base = QStandardPaths::writableLocation(location);
    // Qt gives an empty location when it can determine none; without the fallback the path would
    // start at the root.
    if (base.isEmpty())
        base = QDir::homePath();
    return withSeparator(QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(AppName)));
}

} // namespace

QString ExecutableFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
#else
    // The link is resolved to the real file, so a start through a symbolic link still yields the
    // program's own folder.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
}

QString ExecutableFolder()
{
    return withSeparator(QFileInfo(ExecutableFilePath()).absolutePath());
}

namespace AppFolders {

QString UserConfigFolder()
{
    return userFolder(QStandardPaths::GenericConfigLocation);
}

QString UserDataFolder()
{
    return userFolder(QStandardPaths::GenericDataLocation);
}

bool IsInstalledLayout(const QString &programFolder)
{
    return QFileInfo(QDir(programFolder).filePath(QStringLiteral("../share/") + QLatin1String(AppName)))
        .isDir();
}

TAppFolders ForProgramFolder(const QString &programFolder)
{
    TAppFolders folders;
    const QFileInfo info(programFolder);
    // A missing or read-only folder also takes the else branch, which leaves Portable false.
    if (info.isDir() && info.isWritable() && !IsInstalledLayout(programFolder)) {
        folders.Config = folders.Data = withSeparator(QDir::fromNativeSeparators(info.absoluteFilePath()));
        folders.Portable = true;
    } else {
        folders.Config = UserConfigFolder();
        folders.Data = UserDataFolder();
    }
    return folders;
}

const TAppFolders &Current()
{
    static const TAppFolders folders = ForProgramFolder(ExecutableFolder());
    return folders;
}

void Ensure(const TAppFolders &Folders)
{
    // In portable mode both entries are the same folder; the second mkpath then succeeds because
    // the folder exists.
    for (const QString &folder : {Folders.Config, Folders.Data})
        if (!folder.isEmpty() && !QDir().mkpath(folder))
            throw Exception(
                QStringLiteral("A pasta %1 não pode ser criada").arg(QDir::toNativeSeparators(folder)));
}

} // namespace AppFolders

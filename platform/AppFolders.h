#pragma once
// Where the program keeps its files. One rule for every file the program reads or writes on its own:
//
// - Next to the executable (a "portable" folder, as in the build tree and for copies unpacked into
//   a folder of the user's) when that folder can be written and is not an installed layout.
// - Otherwise in the user's own folders: the settings files in the configuration folder
//   (<GenericConfigLocation>/talvecast, ~/.config/talvecast on Linux) and everything the program
//   produces in the data folder (<GenericDataLocation>/talvecast, ~/.local/share/talvecast).
//
// An installed layout is a program folder with "../share/talvecast" beside it (the package puts
// talvecast in /usr/bin and its data in /usr/share/talvecast). Root can write /usr/bin, so the
// layout decides there, not the permission.
//
// The fixed name "talvecast" (not the application name) keeps the program, the support tool and
// the run scripts pointing at the same folders, also before the QApplication exists.

#include <QString>

struct TAppFolders
{
    QString Config;        // ConfZUduvuz.ini, ERP.INI; with a trailing separator
    QString Data;          // js.abr, logs, browser cache and profile, attachments; trailing separator
    bool Portable = false; // both are the program's own folder
};

namespace AppFolders {

// The folders a program in `programFolder` uses.
TAppFolders ForProgramFolder(const QString &programFolder);
// The folders of the running executable (decided once per process).
const TAppFolders &Current();

bool IsInstalledLayout(const QString &programFolder);
QString UserConfigFolder(); // with a trailing separator
QString UserDataFolder();   // with a trailing separator

// Creates both folders when they do not exist yet; raises Exception when one cannot be made.
void Ensure(const TAppFolders &Folders);

} // namespace AppFolders

// The running executable and its folder (with a trailing separator); work before QApplication.
QString ExecutableFilePath();
QString ExecutableFolder();

#pragma once
// The process-wide browser runtime configuration: reads and writes ConfZUduvuz.ini (in the
// program's configuration folder, platform/AppFolders.h), turns its switches into Chromium flags (which must
// be in place before the QApplication exists), gives the page host the profile paths, keeps the page script's
// bookkeeping and the console log settings, and carries the error flag that disables the page
// bridge after a fatal incompatibility.
//
// Qt WebEngine starts its own helper executable for Chromium's sub-processes, so
// StartMainProcess never does sub-process work here; it answers false only when the runtime
// cannot start.

#include "platform/AppFolders.h"

#include <QDateTime>
#include <QString>
#include <memory>

class QObject;
class TIniFile;

class TCEFConfig
{
public:
    TCEFConfig();
    ~TCEFConfig();
    TCEFConfig(const TCEFConfig &) = delete;
    TCEFConfig &operator=(const TCEFConfig &) = delete;

    // ---- runtime start ----
    bool StartMainProcess();
    bool Initialized() const { return FInitialized; }

    // ---- the settings file ----
    TIniFile *IniFIle() const { return FIniFile.get(); }
    // Writes only when the stored text differs (ignoring case) or the key is missing.
    void UpdateIniFile(const QString &PSection, const QString &PKey, const QString &PValue);
    void UpdateDateIniFile();
    bool PathJsOverdue() const;
    bool IniChanged() const { return FIniChanged; }

    // ---- browser component ----
    void SetChromium(QObject *Value);
    QObject *Chromium() const { return FChromium; }
    // The top-level window the browser sits in (found by SetChromium).
    QObject *ChromiumForm() const { return FChromiumForm; }
    QObject *ChromiumOwnerEngine() const { return FOwnerEngine; }

    // ---- runtime paths (empty = the runtime's default) ----
    QString PathFrameworkDirPath() const { return FPathFrameworkDirPath; }
    QString PathResourcesDirPath() const { return FPathResourcesDirPath; }
    QString PathLocalesDirPath() const { return FPathLocalesDirPath; }
    QString PathCache() const { return FPathCache; }
    QString PathUserDataPath() const { return FPathUserDataPath; }
    QString PathLogFile() const { return FPathLogFile; }
    void SetPathFrameworkDirPath(const QString &Value);
    void SetPathResourcesDirPath(const QString &Value);
    void SetPathLocalesDirPath(const QString &Value);
    void SetPathCache(const QString &Value);
    void SetPathUserDataPath(const QString &Value);
    void SetPathLogFile(const QString &Value); // refuses a double quote or a control character

    QString PathJs;         // the local page script: AppFolder() + "js.abr"
    QDateTime PathJsUpdate; // time of the last accepted page script

    bool ErrorInt = false;
    void SetError(bool Value = true) { ErrorInt = Value; }

    // ---- console log ----
    QString LogConsole() const { return FLogConsole; }
    void SetLogConsole(const QString &Value);
    bool LogConsoleActive() const { return FLogConsoleActive; }
    void SetLogConsoleActive(bool Value);

    // ---- switches ----
    bool EnableGPU = true;
    QString DisableFeatures;
    bool LogSeverityInfo = false;

    // ---- deployment addresses (no built-in value) ----
    QString WebClientUrl; // the messaging web client
    QString JSURL;        // where the page script is downloaded from

    // The program's data folder, with a trailing separator: js.abr, the console logs, and the base
    // of relative paths (browser cache and profile, attachments). ConfigFolder() holds
    // ConfZUduvuz.ini. Both come from AppFolders::Current() (the executable's folder for a
    // portable program). SetAppFolder sets both to one folder, SetFolders each; only before
    // StartMainProcess (tests use scratch folders).
    QString AppFolder() const { return FAppFolder; }
    QString ConfigFolder() const { return FConfigFolder; }
    void SetAppFolder(const QString &Value);
    void SetFolders(const TAppFolders &Value);

    // Chromium command-line switches built from the settings (also placed into
    // QTWEBENGINE_CHROMIUM_FLAGS by StartMainProcess); a switch whose value comes from the settings
    // file is quoted, so that it stays one switch whatever the value holds.
    QString ChromiumFlags() const;
    // The absolute cache and persistent storage folders for the browser profile.
    QString EffectiveCachePath() const;
    QString EffectiveUserDataPath() const;
    // (ConfigureProfile in host/uZUduvuz.Desktop.h applies them to a browser profile.)

    // What this build really links, written to the settings file for support. The versions come
    // from the browser runtime, which the desktop layer reports (InstallZUduvuzDesktop); empty
    // until then.
    static QString RuntimeVersion();  // Qt WebEngine
    static QString ChromiumVersion(); // the Chromium inside it
    static QString RuntimeLibraries();
    static void SetRuntimeVersions(const QString &PRuntime, const QString &PChromium);

private:
    std::unique_ptr<TIniFile> FIniFile;
    bool FDesign = true;
    bool FInitialized = false;
    bool FIniChanged = false;
    QString FAppFolder;
    QString FConfigFolder;
    QObject *FChromium = nullptr;
    QObject *FChromiumForm = nullptr;
    QObject *FOwnerEngine = nullptr;
    QString FPathFrameworkDirPath, FPathResourcesDirPath, FPathLocalesDirPath, FPathCache, FPathUserDataPath,
        FPathLogFile;
    QString FLogConsole;
    bool FLogConsoleActive = false;

    void SetDefault();
    void TestaOk(QString &Field, const QString &Value);
    QString Resolve(const QString &Path) const;
    void WriteIfDifferent(const QString &Section, const QString &Key, const QString &Value);
    void PublishLogSettings();
};

// The process-wide configuration; created before main() runs, freed at program end or earlier
// by FreeGlobalCEFApp() (the engine frees it when the program shuts down).
extern TCEFConfig *GlobalCEFApp;
void FreeGlobalCEFApp();

/*
 * Prepares the Qt WebEngine runtime from an INI file before the application object exists, and
 * keeps the paths and switches it starts with. StartMainProcess drives the work: it opens the INI
 * file, loads it through the checking setters, exports environment variables for Chromium, writes
 * the effective values back and tests for the helper executable. Folders can be changed only
 * before that call, and the runtime paths only until it succeeds. One process-wide instance is
 * created during static initialisation and freed at exit. Console log settings are shared by the
 * process and follow the instance that published them last.
 */
#include "engine/uZUduvuz.ConfigCEF.h"

#include "platform/Exceptions.h"
#include "platform/TIniFile.h"
#include "protocol/uZUduvuz.ConsoleLog.h"
#include "protocol/uZUduvuz.Constant.h"
#include "protocol/uZUduvuz.languages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace {

const QString SectionComp = QStringLiteral("Zuduvuz Comp");
const QString SectionPaths = QStringLiteral("Path Defines");
const QString SectionInfo = QStringLiteral("Informacao");
const QString KeyLastUpdate = QStringLiteral("Ultima interação");
const QString IniFileName = QStringLiteral("ConfZUduvuz.ini");
// Has to stay among the formats parseIniDate accepts, or the date written by UpdateDateIniFile
// could not be read back.
const QString DateFormat = QStringLiteral("dd/MM/yy HH:mm:ss");

#ifdef Q_OS_WIN
const QString HelperName = QStringLiteral("QtWebEngineProcess.exe");
#else
const QString HelperName = QStringLiteral("QtWebEngineProcess");
#endif

// An empty path stays empty, since adding a separator would turn it into the root folder. Only '/'
// is recognised, so callers convert native separators first.
QString withSeparator(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The folder part of a path, with a trailing separator: everything up to the last separator.
QString folderPart(const QString &path)
{
    // "logs/a.log" gives "logs/", "logs/" gives itself, and "a.log" gives an empty text.
    const int at = path.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : path.left(at + 1);
}

// Dates are stored as "dd/MM/yy HH:mm:ss"; older files and hand edits may carry four-digit years
// or no seconds. Two-digit years belong to this century.
QDateTime parseIniDate(const QString &text)
{
    static const char *const formats[] = {"dd/MM/yy HH:mm:ss", "dd/MM/yyyy HH:mm:ss", "dd/MM/yy HH:mm",
                                          "dd/MM/yyyy HH:mm",  "dd/MM/yyyy",          "dd/MM/yy"};
    const QString trimmed = text.trimmed();
    for (const char *format : formats) {
        QDateTime value = QDateTime::fromString(trimmed, QString::fromLatin1(format));
        if (value.isValid()) {
            // Qt reads a two-digit year as 19xx: "05/03/24 10:00:00" parses as 1924 and becomes
            // 2024 here. Four-digit years are left as written, which keeps the 1500 default
            // intact.
            if (!QString::fromLatin1(format).contains(QLatin1String("yyyy")) && value.date().year() < 2000)
                value = value.addYears(100);
            return value;
        }
    }
    const QDateTime local = QLocale::system().toDateTime(trimmed, QLocale::ShortFormat);
    if (local.isValid())
        return local;
    // Unreadable text becomes a date far in the past, so PathJsOverdue answers true for it.
    return QDateTime(QDate(1500, 1, 1), QTime(0, 0));
}

QByteArray &originalChromiumFlags()
{
    // The static captures the variable on the first call, before StartMainProcess overwrites it. A
    // repeated start therefore appends its switches to the user's own value, not to the result of
    // the previous attempt.
    static QByteArray value = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return value;
}

// Identifies the configuration whose values are in the shared console log settings. It is compared
// by address and owns nothing.
TCEFConfig *&consoleLogOwner()
{
    static TCEFConfig *owner = nullptr;
    return owner;
}

} // namespace

TCEFConfig::TCEFConfig() : FAppFolder(AppFolders::Current().Data), FConfigFolder(AppFolders::Current().Config)
{
    DisableFeatures = QStringLiteral("NetworkService,OutOfBlinkCors");
    PathJs = FAppFolder + QStringLiteral("js.abr");
    PublishLogSettings();
}

TCEFConfig::~TCEFConfig()
{
    // Only the current owner resets the shared settings; destroying an older configuration must
    // not switch off the log of a newer one.
    if (consoleLogOwner() == this) {
        ConsoleLogSettings() = TConsoleLogSettings();
        consoleLogOwner() = nullptr;
    }
}

// The console log follows the configuration object created or changed last.
void TCEFConfig::PublishLogSettings()
{
    TConsoleLogSettings &settings = ConsoleLogSettings();
    settings.Exists = true;
    settings.LogConsole = FLogConsole;
    settings.LogConsoleActive = FLogConsoleActive;
    consoleLogOwner() = this;
}

void TCEFConfig::SetAppFolder(const QString &Value)
{
    // Data and configuration files share this one folder.
    SetFolders({Value, Value, true});
}

void TCEFConfig::SetFolders(const TAppFolders &Value)
{
    // StartMainProcess clears FDesign before it opens the INI file, so the folders stay fixed from
    // then on, even if that start reports failure.
    if (!FDesign)
        throw Exception(MessageText(Text_ConfigCEF_AfterInit));
    // Relative folders are taken from the current directory. The trailing separator is required
    // because file names are appended directly, as with "js.abr".
    auto absolute = [](const QString &folder) {
        return withSeparator(QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath()));
    };
    FAppFolder = absolute(Value.Data);
    FConfigFolder = absolute(Value.Config);
    PathJs = FAppFolder + QStringLiteral("js.abr");
}

// Relative paths hang from the data folder, not the current directory: "cache" becomes FAppFolder
// + "cache". An empty path stays empty, so callers can still tell that nothing is configured.
QString TCEFConfig::Resolve(const QString &Path) const
{
    const QString path = QDir::fromNativeSeparators(Path);
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return FAppFolder + path;
}

// After a success further calls return at once. While the helper is missing the answer is false
// and the next call runs the whole sequence again. A configured path that TestaOk refuses leaves
// this method as an exception.
bool TCEFConfig::StartMainProcess()
{
    if (FInitialized)
        return true;

    // Must come before the INI writes below, because UpdateIniFile ignores calls while FDesign is
    // set.
    FDesign = false;
    FIniChanged = false;
    // Installed programs keep their files in the user's folders, which may not exist yet.
    AppFolders::Ensure({FConfigFolder, FAppFolder});
    FIniFile = std::make_unique<TIniFile>(FConfigFolder + IniFileName);
    PathJsUpdate =
        parseIniDate(FIniFile->ReadString(SectionComp, KeyLastUpdate, QStringLiteral("01/01/1500 05:00:00")));
    PathJs = FAppFolder + QStringLiteral("js.abr");
    ErrorInt = false;
    JSURL = FIniFile->ReadString(SectionComp, QStringLiteral("JSURL"), QString()).trimmed();
    WebClientUrl = FIniFile->ReadString(SectionComp, QStringLiteral("WebClientUrl"), QString()).trimmed();
    const QString componentUrl =
        FIniFile->ReadString(SectionComp, QStringLiteral("ComponentUrl"), QString()).trimmed();
    const QString browserUrl =
        FIniFile->ReadString(SectionComp, QStringLiteral("BrowserLibraryUrl"), QString()).trimmed();
    SetComponentAddress(componentUrl);
    SetBrowserLibraryAddress(browserUrl);

    // Needs the open INI file, and has to run before the flags and environment variables are built
    // from the fields it loads.
    SetDefault();

    // Everything Chromium reads from its command line or from Qt's environment must be in place
    // before the QApplication exists.
    QByteArray flags = originalChromiumFlags();
    const QString ours = ChromiumFlags();
    if (!ours.isEmpty())
        flags += (flags.isEmpty() ? "" : " ") + ours.toLocal8Bit();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The variables are set only for configured paths; otherwise a value already in the
    // environment, or Qt's default, stays in force.
    if (!FPathFrameworkDirPath.isEmpty())
        qputenv("QTWEBENGINEPROCESS_PATH",
                QDir::toNativeSeparators(withSeparator(Resolve(FPathFrameworkDirPath)) + HelperName)
                    .toLocal8Bit());
    if (!FPathResourcesDirPath.isEmpty())
        qputenv("QTWEBENGINE_RESOURCES_PATH",
                QDir::toNativeSeparators(Resolve(FPathResourcesDirPath)).toLocal8Bit());
    if (!FPathLocalesDirPath.isEmpty())
        qputenv("QTWEBENGINE_LOCALES_PATH",
                QDir::toNativeSeparators(Resolve(FPathLocalesDirPath)).toLocal8Bit());

    // The locations in effect, recorded below. Defaults are written out too, so the next start
    // reads them back as configured paths.
    const QString framework = FPathFrameworkDirPath.isEmpty()
                                  ? QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)
                                  : FPathFrameworkDirPath;
    const QString resources = FPathResourcesDirPath.isEmpty()
                                  ? QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources")
                                  : FPathResourcesDirPath;
    const QString locales =
        FPathLocalesDirPath.isEmpty()
            ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtwebengine_locales")
            : FPathLocalesDirPath;

    UpdateIniFile(SectionPaths, QStringLiteral("FrameWork"), framework);
    UpdateIniFile(SectionPaths, QStringLiteral("Binary"), resources);
    UpdateIniFile(SectionPaths, QStringLiteral("Locales"), locales);
    UpdateIniFile(SectionPaths, QStringLiteral("Cache"), FPathCache);
    UpdateIniFile(SectionPaths, QStringLiteral("Data User"), FPathUserDataPath);
    UpdateIniFile(SectionPaths, QStringLiteral("Log File"), FPathLogFile);
    UpdateIniFile(SectionPaths, QStringLiteral("Log Console"), FLogConsole);
    // These switches go through WriteIfDifferent, which leaves FIniChanged alone, so changing one
    // does not postpone the script download.
    WriteIfDifferent(SectionPaths, QStringLiteral("GPU"),
                     EnableGPU ? QStringLiteral("1") : QStringLiteral("0"));
    WriteIfDifferent(SectionPaths, QStringLiteral("Log Severity"),
                     LogSeverityInfo ? QStringLiteral("1") : QStringLiteral("0"));
    WriteIfDifferent(SectionPaths, QStringLiteral("Log Console Active"),
                     FLogConsoleActive ? QStringLiteral("1") : QStringLiteral("0"));

    UpdateIniFile(SectionComp, QStringLiteral("ZUduvuz Versão"), QString::fromLatin1(ZUduvuzVersion));
    UpdateIniFile(SectionComp, QStringLiteral("Caminho JS"), JSURL);
    // A program without the browser runtime (the support tool, a unit test) knows no versions and
    // leaves the ones written by the application alone.
    if (!RuntimeVersion().isEmpty()) {
        UpdateIniFile(SectionComp, QStringLiteral("CEF4 Versão"), RuntimeVersion());
        UpdateIniFile(SectionComp, QStringLiteral("CHROME Versão"), ChromiumVersion());
    }
    UpdateIniFile(SectionComp, QStringLiteral("Dlls"), RuntimeLibraries());
    // The deployment addresses have no built-in value; the keys are created empty so that
    // whoever installs the program sees where they go.
    UpdateIniFile(SectionComp, QStringLiteral("JSURL"), JSURL);
    UpdateIniFile(SectionComp, QStringLiteral("WebClientUrl"), WebClientUrl);
    UpdateIniFile(SectionComp, QStringLiteral("ComponentUrl"), componentUrl);
    UpdateIniFile(SectionComp, QStringLiteral("BrowserLibraryUrl"), browserUrl);

    // A changed configuration postpones the next script download (see PathJsOverdue).
    if (FIniChanged)
        UpdateDateIniFile();

    // The runtime can start when its helper executable is there.
    const QByteArray helperOverride = qgetenv("QTWEBENGINEPROCESS_PATH");
    const QString helper = helperOverride.isEmpty()
                               ? withSeparator(QDir::fromNativeSeparators(framework)) + HelperName
                               : QString::fromLocal8Bit(helperOverride);
    FInitialized = QFileInfo(helper).isExecutable();
    // Qt requires this attribute before the application object is created, so it is skipped when
    // one exists.
    if (FInitialized && !QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return FInitialized;
}

// Loads the fields from the INI file, which must be open. FInitialized is still false here, so the
// path setters accept changes, but a configured path whose folder is missing raises.
void TCEFConfig::SetDefault()
{
    WriteIfDifferent(SectionInfo, QStringLiteral("Aplicativo vinculado"),
                     QDir::toNativeSeparators(ExecutableFilePath()));
    WriteIfDifferent(SectionInfo, QStringLiteral("Valor True"), QStringLiteral("1"));
    WriteIfDifferent(SectionInfo, QStringLiteral("Valor False"), QStringLiteral("0"));

    DisableFeatures = QStringLiteral("NetworkService,OutOfBlinkCors");
    EnableGPU = FIniFile->ReadBool(SectionPaths, QStringLiteral("GPU"), true);
    LogSeverityInfo = FIniFile->ReadBool(SectionPaths, QStringLiteral("Log Severity"), false);
    // The log folder is not loaded yet at this point; SetLogConsole below creates it and publishes
    // the settings again.
    SetLogConsoleActive(FIniFile->ReadBool(SectionPaths, QStringLiteral("Log Console Active"), false));

    SetPathFrameworkDirPath(
        FIniFile->ReadString(SectionPaths, QStringLiteral("FrameWork"), QString()).trimmed());
    SetPathResourcesDirPath(
        FIniFile->ReadString(SectionPaths, QStringLiteral("Binary"), QString()).trimmed());
    SetPathLocalesDirPath(FIniFile->ReadString(SectionPaths, QStringLiteral("Locales"), QString()).trimmed());
    SetPathCache(FIniFile->ReadString(SectionPaths, QStringLiteral("Cache"), QString()).trimmed());
    SetPathUserDataPath(FIniFile->ReadString(SectionPaths, QStringLiteral("Data User"), QString()).trimmed());
    SetPathLogFile(FIniFile->ReadString(SectionPaths, QStringLiteral("Log File"), QString()).trimmed());
    SetLogConsole(FIniFile->ReadString(SectionPaths, QStringLiteral("Log Console"), QString()).trimmed());

    // The trailing separator matters: SetLogConsole keeps only the part up to the last one.
    if (FLogConsole.isEmpty())
        SetLogConsole(FAppFolder + QStringLiteral("LogZuduvuz/"));
    // The browser profile's folders, relative to the executable's folder unless configured.
    if (FPathCache.isEmpty())
        FPathCache = QStringLiteral("cache");
    if (FPathUserDataPath.isEmpty())
        FPathUserDataPath = QStringLiteral("User Data");
}

// Writes without marking the configuration as changed, and compares case-sensitively, unlike
// UpdateIniFile. The ValueExists test makes sure that a missing key is created even for an empty
// value.
void TCEFConfig::WriteIfDifferent(const QString &Section, const QString &Key, const QString &Value)
{
    if (!FIniFile->ValueExists(Section, Key) || FIniFile->ReadString(Section, Key, QString()) != Value)
        FIniFile->WriteString(Section, Key, Value);
}

void TCEFConfig::UpdateIniFile(const QString &PSection, const QString &PKey, const QString &PValue)
{
    // Calls made before StartMainProcess has opened the file are dropped, not queued.
    if (FDesign || !FIniFile)
        return;
    // A value that differs only in letter case counts as equal and is not rewritten, so it does
    // not set FIniChanged either.
    if (FIniFile->ValueExists(PSection, PKey) &&
        FIniFile->ReadString(PSection, PKey, QString()).compare(PValue, Qt::CaseInsensitive) == 0)
        return;
    FIniFile->WriteString(PSection, PKey, PValue);
    FIniChanged = true;
}

void TCEFConfig::UpdateDateIniFile()
{
    PathJsUpdate = QDateTime::currentDateTime();
    UpdateIniFile(SectionComp, KeyLastUpdate, PathJsUpdate.toString(DateFormat));
}

bool TCEFConfig::PathJsOverdue() const
{
    if (!PathJsUpdate.isValid())
        return true;
    // The absolute difference also makes a date far in the future overdue, for instance after the
    // clock was set back. Whole minutes are compared: 50 minutes 59 seconds counts as 50 and is
    // not overdue, 51 minutes is.
    const qint64 minutes = qAbs(PathJsUpdate.secsTo(QDateTime::currentDateTime())) / 60;
    return minutes > 50;
}

// Shared check of the runtime path setters. Assigning the present value again is accepted even
// after initialisation; a real change then raises, because the runtime has already been given its
// paths. The value is stored as passed, apart from its separators, and relative paths are resolved
// only when used.
void TCEFConfig::TestaOk(QString &Field, const QString &Value)
{
    const QString value = QDir::fromNativeSeparators(Value);
    if (value.compare(Field, Qt::CaseInsensitive) == 0)
        return;
    if (FInitialized)
        throw Exception(MessageText(Text_ConfigCEF_AfterInit));
    // An empty path means the runtime's default.
    if (value.isEmpty()) {
        Field.clear();
        return;
    }
    // Only the part up to the last separator has to exist: for "D:/app/qt.log" that is "D:/app/",
    // and for "D:/app/bin" it is "D:/app/" too, so the last name itself is not checked.
    const QString folder = folderPart(Resolve(value));
    if (!folder.isEmpty() && QDir(folder).exists()) {
        Field = value;
        return;
    }
    throw Exception(
        MessageFormat(Text_PathInvalid, {QDir::toNativeSeparators(folder.isEmpty() ? value : folder)}));
}

void TCEFConfig::SetPathFrameworkDirPath(const QString &Value)
{
    TestaOk(FPathFrameworkDirPath, Value);
}
void TCEFConfig::SetPathResourcesDirPath(const QString &Value)
{
    TestaOk(FPathResourcesDirPath, Value);
}
void TCEFConfig::SetPathLocalesDirPath(const QString &Value)
{
    TestaOk(FPathLocalesDirPath, Value);
}
void TCEFConfig::SetPathUserDataPath(const QString &Value)
{
    TestaOk(FPathUserDataPath, Value);
}
void TCEFConfig::SetPathLogFile(const QString &Value)
{
    // The log file reaches Chromium inside one quoted command-line switch (ChromiumFlags). Quotes
    // cannot be escaped there, so a double quote (or a control character) in the value could end
    // that switch and start others: such a value is refused.
    for (const QChar c : Value)
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            throw Exception(MessageFormat(Text_PathInvalid, {Value}));
    TestaOk(FPathLogFile, Value);
}

void TCEFConfig::SetPathCache(const QString &Value)
{
    // Creates the containing folder first, as TestaOk refuses a path whose folder is missing. For
    // "D:/data/cache" that makes "D:/data/"; with a trailing separator the cache folder is made as
    // well.
    const QString folder = folderPart(Resolve(Value));
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    TestaOk(FPathCache, Value);
}

void TCEFConfig::SetLogConsole(const QString &Value)
{
    // Keeps just the folder part: "D:/logs/today" stores "D:/logs/". There is no initialisation
    // check, so the log folder may change while the program runs.
    const QString folder = folderPart(Resolve(Value.trimmed()));
    FLogConsole = folder;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    PublishLogSettings();
}

void TCEFConfig::SetLogConsoleActive(bool Value)
{
    FLogConsoleActive = Value;
    // The folder may have been removed since it was set, so switching the log on creates it again.
    if (Value && !FLogConsole.isEmpty())
        QDir().mkpath(FLogConsole);
    PublishLogSettings();
}

void TCEFConfig::SetChromium(QObject *Value)
{
    // The results of an earlier call are cleared first, so a null Value simply detaches
    // everything.
    FChromium = Value;
    FChromiumForm = nullptr;
    FOwnerEngine = nullptr;
    if (!Value)
        return;
    // The window is the top-level widget among the ancestors: a widget whose parent is no widget.
    for (QObject *walk = Value; walk; walk = walk->parent()) {
        if (walk->isWidgetType() && !(walk->parent() && walk->parent()->isWidgetType())) {
            FChromiumForm = walk;
            break;
        }
    }
    if (!FChromiumForm)
        throw Exception(MessageText(Text_ConfigCEF_FormNotFound));
    // The class is tested by its meta-object name, which needs no engine header. A window with
    // another parent, or none, is accepted and leaves FOwnerEngine null.
    QObject *owner = FChromiumForm->parent();
    if (owner && owner->inherits("ZUduvuz"))
        FOwnerEngine = owner;
}

// With the GPU enabled and no logging the result is
// "--disable-features=NetworkService,OutOfBlinkCors". StartMainProcess appends it to whatever the
// user's environment already held.
QString TCEFConfig::ChromiumFlags() const
{
    QStringList flags;
    if (!EnableGPU)
        flags << QStringLiteral("--disable-gpu");
    if (!DisableFeatures.isEmpty())
        flags << QStringLiteral("--disable-features=") + DisableFeatures;
    // A configured log file turns logging on by itself, whatever the severity switch says.
    if (LogSeverityInfo || !FPathLogFile.isEmpty())
        flags << QStringLiteral("--enable-logging");
    if (LogSeverityInfo)
        flags << QStringLiteral("--log-level=0");
    // Qt WebEngine splits QTWEBENGINE_CHROMIUM_FLAGS at blanks outside double quotes: the quotes
    // keep a path with blanks (or a value such as "c.log --another-switch") one switch.
    if (!FPathLogFile.isEmpty())
        flags << QStringLiteral("\"--log-file=%1\"").arg(QDir::toNativeSeparators(Resolve(FPathLogFile)));
    return flags.join(QLatin1Char(' '));
}

QString TCEFConfig::EffectiveCachePath() const
{
    // The fallback covers calls made before SetDefault has filled the field. cleanPath drops a
    // trailing separator and resolves "..".
    return QDir::cleanPath(Resolve(FPathCache.isEmpty() ? QStringLiteral("cache") : FPathCache));
}

QString TCEFConfig::EffectiveUserDataPath() const
{
    return QDir::cleanPath(
        Resolve(FPathUserDataPath.isEmpty() ? QStringLiteral("User Data") : FPathUserDataPath));
}

namespace {
// Function-local statics are built on first use, so the versions can be stored or read during
// static initialisation too.
QString &runtimeVersion()
{
    static QString value;
    return value;
}
QString &chromiumVersion()
{
    static QString value;
    return value;
}
} // namespace

// The versions belong to the process, not to one configuration. They have to be set before
// StartMainProcess, which skips the version keys while the runtime version is empty.
void TCEFConfig::SetRuntimeVersions(const QString &PRuntime, const QString &PChromium)
{
    runtimeVersion() = PRuntime;
    chromiumVersion() = PChromium;
}

QString TCEFConfig::RuntimeVersion()
{
    return runtimeVersion();
}

QString TCEFConfig::ChromiumVersion()
{
    return chromiumVersion();
}

QString TCEFConfig::RuntimeLibraries()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Qt6WebEngineCore.dll / QtWebEngineProcess.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("QtWebEngineCore.framework / QtWebEngineProcess");
#else
    return QStringLiteral("libQt6WebEngineCore.so.6 / QtWebEngineProcess");
#endif
}

// Initialised at compile time, so code running earlier in static initialisation can already create
// the configuration; the object below then finds it and leaves it in place.
TCEFConfig *GlobalCEFApp = nullptr;

void FreeGlobalCEFApp()
{
    delete GlobalCEFApp;
    // Clearing the pointer lets this be called early: the call at exit then deletes null, which
    // does nothing.
    GlobalCEFApp = nullptr;
}

namespace {
// Creates the configuration before main() runs (if nothing has yet) and frees it at exit.
struct TGlobalCEFAppLifetime
{
    TGlobalCEFAppLifetime()
    {
        if (!GlobalCEFApp)
            GlobalCEFApp = new TCEFConfig;
    }
    // Frees the configuration whoever created it, so it must have been allocated with new and must
    // not be deleted elsewhere without clearing the pointer.
    ~TGlobalCEFAppLifetime() { FreeGlobalCEFApp(); }
} globalCEFAppLifetime;
} // namespace

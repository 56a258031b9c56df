/*
 * Gets the page script into JSScript, either from the local file or by a download over https, and
 * accepts it only after its header, required markers and minimum versions pass. UpdateNow chooses
 * the source, AtualizarInternamente loads and stores the result, and PegarLocalJS_Web fetches a
 * candidate into a temporary file. ValidaJs judges each script through CheckScript and leaves the
 * header values in FDefine, where the loader picks up the script's version. A version refusal also
 * sets the process-wide error flag in GlobalCEFApp, which blocks later loads.
 */
#include "engine/uZUduvuz.JS.h"

#include "engine/uCSV.Import.h"
#include "engine/uZUduvuz.ConfigCEF.h"
#include "platform/DialogService.h"
#include "platform/THttpDownload.h"
#include "protocol/uZUduvuz.ConsoleLog.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <vector>

namespace {

QString appTitle()
{
    return QString(); // the dialogs' own default: the application's display name
}

QString localScriptPath()
{
    // The configuration object can already be freed, so the path is then rebuilt from the
    // executable's folder.
    return GlobalCEFApp ? GlobalCEFApp->PathJs : ExecutableFolder() + QStringLiteral("js.abr");
}

} // namespace

QStringList ZUduvuzJS::SplitScriptLines(const QByteArray &data)
{
    QString text = QString::fromUtf8(data);
    // A byte order mark left in place would shift the first line by one, and ReadScriptHeader cuts
    // that line at a fixed position.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.isEmpty())
        return {};
    // The two-character break stands first in the pattern; otherwise a Windows line end would
    // count as two breaks and add an empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // Text ending in a break yields one empty last piece: "a\nb\n" splits into three and becomes
    // two lines. Just one is dropped, so intended blank lines before it survive.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

// Ends each line with "\n", the last one too, so SplitScriptLines reads the same list back.
bool writeLines(const QString &path, const QStringList &lines)
{
    // QSaveFile replaces the target at commit, so a failed write leaves the previous script file
    // intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines) {
        file.write(line.toUtf8());
        file.write("\n");
    }
    return file.commit();
}

} // namespace

QString ZUduvuzJS::EngineVersion()
{
    return QString::fromLatin1(ZUduvuzVersion);
}

QString ZUduvuzJS::BrowserCheckVersion()
{
    return QStringList{QString::number(78), QString::number(3), QString::number(0)}.join(QLatin1Char('.'));
}

const QStringList &ZUduvuzJS::RequiredMarkers()
{
    static const QStringList markers{QStringLiteral("!window.Store"), QStringLiteral("window.WAPI"),
                                     QStringLiteral("window.Store.Chat.")};
    return markers;
}

QString ZUduvuzJS::DownloadFilePath()
{
    QString folder = qEnvironmentVariable("Temp");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("GetZUduvuz.tmp");
}

// Loads a script during construction, which may include a download. The timeout, AutoUpdate and
// JSURL must be set before UpdateNow because it reads them; JSURL is a copy, so later changes in
// the configuration do not reach this object.
ZUduvuzJS::ZUduvuzJS(QObject *parent) : QObject(parent), FDefine(std::make_unique<ZUduvuzJSDefine>())
{
    AutoUpdateTimeOut = 10;
    AutoUpdate = true;
    JSURL = GlobalCEFApp ? GlobalCEFApp->JSURL : QString();
    FReady = false;
    UpdateNow();
}

ZUduvuzJS::~ZUduvuzJS()
{
    const QString download = DownloadFilePath();
    if (QFile::exists(download))
        QFile::remove(download);
}

// Downloads when AutoUpdate is on and the script is overdue or the local file is missing. If that
// attempt reports failure the local copy is tried, and the result is that of the last attempt.
bool ZUduvuzJS::UpdateNow()
{
    bool result;
    const bool overdue = !GlobalCEFApp || GlobalCEFApp->PathJsOverdue();
    if (!AutoUpdate || (!overdue && QFile::exists(localScriptPath()))) {
        result = AtualizarInternamente(0);
    } else {
        result = AtualizarInternamente(1);
        if (!result)
            result = AtualizarInternamente(0);
    }
    FReady = JSScript.size() >= MinScriptLines;
    return result;
}

// PForma 0 reads the local file; another value asks PegarLocalJS_Web for a downloaded one. On
// false, JSScript and FJSVersion are both empty.
bool ZUduvuzJS::AtualizarInternamente(int PForma)
{
    const QString local = localScriptPath();
    QString path;
    try {
        path = PForma == 0 ? local : PegarLocalJS_Web();
        if (!path.isEmpty() && QFile::exists(path)) {
            QFile file(path);
            JSScript = file.open(QIODevice::ReadOnly) ? SplitScriptLines(file.readAll()) : QStringList();
            if (ValidaJs(JSScript)) {
                // ValidaJs has just filled FDefine from this script's header. A blank version
                // empties the script, which then fails the line count below.
                FJSVersion = FDefine->Version_JS;
                if (FJSVersion.isEmpty())
                    JSScript.clear();
            } else {
                JSScript.clear();
            }
        }
    } catch (const std::exception &) {
        // A load that fails half-way is judged by what it left, below.
    }

    if (JSScript.size() < MinScriptLines) {
        JSScript.clear();
        FJSVersion.clear();
        return false;
    }

    // A failure to record the date is only logged; the script stays loaded.
    try {
        if (GlobalCEFApp)
            GlobalCEFApp->UpdateDateIniFile();
    } catch (const std::exception &e) {
        LogAdd(QString::fromUtf8(e.what()), QStringLiteral("ERROR ConfZUduvuz.ini"));
    }
    // A downloaded script is copied over the local file for later starts. A script read from the
    // local file has the same path and is not rewritten.
    if (path.compare(local, Qt::CaseInsensitive) != 0 && !writeLines(local, JSScript))
        LogAdd(QStringLiteral("Não foi possível gravar ") + QDir::toNativeSeparators(local),
               QStringLiteral("ERROR js.abr"));
    // The handler runs once the script, its version and the local copy are settled, but before
    // UpdateNow refreshes FReady.
    if (OnUpdateJS)
        OnUpdateJS(this);
    return true;
}

// Returns the temporary file's path, or an empty string for each kind of failure.
QString ZUduvuzJS::PegarLocalJS_Web()
{
    // A leftover from an earlier run must go first: the path is returned only if no file stands
    // there just before writing, so an undeletable old file is never taken for the new download.
    const QString download = DownloadFilePath();
    if (QFile::exists(download))
        QFile::remove(download);

    const QString address = JSURL.trimmed();
    if (address.isEmpty()) {
        // No address configured for this installation: the local copy is all there is.
        LogAdd(QStringLiteral("JSURL não configurado em ConfZUduvuz.ini; usando a cópia local"),
               QStringLiteral("JS.ABR"));
        return QString();
    }
    // The script runs inside the logged-in session: it may only come from a verified source.
    if (QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        const QString text = QStringLiteral("Erro HTTP GET (js.abr) O endereço do script precisa usar https; "
                                            "a cópia local será usada: ") +
                             address;
        LogAdd(text, QStringLiteral("JS.ABR"));
        if (ShowDownloadErrors)
            Dialogs::ShowMessage(text, appTitle(), TMsgDlgType::mtWarning);
        return QString();
    }

    THttpDownload client;
    client.TimeOutSeconds = AutoUpdateTimeOut;
    const THttpDownloadResult fetched = client.Get(address);
    if (!fetched.Ok) {
        if (fetched.SslUnavailable) {
            if (ShowDownloadErrors)
                Dialogs::ShowError(MessageText(Text_Download_SslLibrariesMissing), appTitle());
        } else if (!fetched.ErrorString.isEmpty()) {
            const QString text = QStringLiteral("Erro HTTP GET (js.abr) ") + fetched.ErrorString;
            LogAdd(text, QStringLiteral("JS.ABR"));
            if (ShowDownloadErrors)
                Dialogs::ShowMessage(text, appTitle(), TMsgDlgType::mtWarning);
        }
        return QString();
    }

    // Checked before anything reaches the disk; AtualizarInternamente checks it again when it
    // reads the file back.
    QStringList lines = SplitScriptLines(fetched.Data);
    if (!ValidaJs(lines))
        lines.clear();
    if (lines.size() > 1 && !QFile::exists(download) && writeLines(download, lines))
        return download;
    return QString();
}

// Treats the first two script lines as a small CSV table, column names above values, so the column
// order is free. On false, define is unchanged.
bool ZUduvuzJS::ReadScriptHeader(const QString &PLineCab, const QString &PLineValues, ZUduvuzJSDefine &define)
{
    try {
        TCSVImport csv;
        csv.SetSeparador(QLatin1Char(';'));
        // Drops the first two characters of each line, so "//A;B" becomes "A;B", and takes at most
        // 5000 characters after them.
        const QString text = PLineCab.mid(2, 5000) + QStringLiteral("\r\n") + PLineValues.mid(2, 5000);
        if (!csv.ImportarCSV_viaTexto(text))
            return false;
        TMemTable &table = csv.Registros();
        if (table.RecordCount() < 1)
            return false;
        table.First();
        // All three or nothing: a header missing a column leaves no half-read values behind.
        ZUduvuzJSDefine read;
        read.Version_JS = table.FieldByName(QStringLiteral("Version_JS"));
        read.Version_ZUduvuzMin = table.FieldByName(QStringLiteral("Version_ZUduvuzMin"));
        read.Version_CEF4Min = table.FieldByName(QStringLiteral("Version_CEF4Min"));
        define = read;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool ZUduvuzJS::ReadCSV(const QString &PLineCab, const QString &PLineValues)
{
    return ReadScriptHeader(PLineCab, PLineValues, *FDefine);
}

// Runs the checks in order and reports the first failure. missingMarker may be null and is written
// only for MarkerMissing.
TScriptCheck ZUduvuzJS::CheckScript(const QStringList &lines, ZUduvuzJSDefine &define, QString *missingMarker)
{
    // Must come first: the first two lines are read below without a bounds check, so
    // MinScriptLines may not fall below 2.
    if (lines.size() < MinScriptLines)
        return TScriptCheck::TooFewLines;
    if (!lines.at(0).contains(QLatin1Char(';')))
        return TScriptCheck::HeaderNoSeparator;
    // From here define holds this script's values even if a later check refuses it; ValidaJs needs
    // them for its version message.
    if (!ReadScriptHeader(lines.at(0), lines.at(1), define))
        return TScriptCheck::HeaderUnreadable;
    const QString whole = lines.join(QLatin1Char('\n'));
    for (const QString &marker : RequiredMarkers()) {
        if (!whole.contains(marker, Qt::CaseInsensitive)) {
            if (missingMarker)
                *missingMarker = marker;
            return TScriptCheck::MarkerMissing;
        }
    }
    if (!VerificaCompatibilidadeVersao(define.Version_ZUduvuzMin, EngineVersion()))
        return TScriptCheck::EngineTooOld;
    if (!VerificaCompatibilidadeVersao(define.Version_CEF4Min, BrowserCheckVersion()))
        return TScriptCheck::BrowserTooOld;
    return TScriptCheck::Ok;
}

bool ZUduvuzJS::ValidaJs(const QStringList &TValor)
{
    // Once a version refusal has set this flag, each further script is refused while it stays set,
    // including the local copy tried after a download.
    if (GlobalCEFApp && GlobalCEFApp->ErrorInt)
        return false;
    switch (CheckScript(TValor, *FDefine)) {
    case TScriptCheck::Ok:
        break;
    case TScriptCheck::EngineTooOld:
        if (GlobalCEFApp)
            GlobalCEFApp->SetError();
        ShowVersionError(MessageText(Text_InjectJS_ComponentOutdated));
        return false;
    case TScriptCheck::BrowserTooOld:
        if (GlobalCEFApp)
            GlobalCEFApp->SetError();
        ShowVersionError(MessageFormat(Text_ConfigCEF_VersionIncompatible,
                                       {FDefine->Version_CEF4Min, BrowserCheckVersion()}));
        return false;
    // The other refusals set no flag and show no dialog, so a different script can still be
    // accepted.
    default:
        return false;
    }
    LogAdd(QStringLiteral("Versao ZUduvuz: ") + EngineVersion());
    LogAdd(QStringLiteral("Versao  JS.ABR: ") + FDefine->Version_JS);
    LogAdd(QStringLiteral("Versao     CEF: ") + BrowserCheckVersion());
    LogAdd(QStringLiteral(" "));
    return true;
}

void ZUduvuzJS::ShowVersionError(const QString &text)
{
    // Only an engine that installed its receiver has a user to tell.
    if (FOnErrorInternal)
        Dialogs::ShowError(text, appTitle());
}

bool ZUduvuzJS::VerificaCompatibilidadeVersao(const QString &PVersaoExterna, const QString &PversaoInterna)
{
    // Part by part as numbers, a missing part counting as 0: 4.0.2 equals 4.0.2.0, 4.0.3 is newer
    // than 4.0.2.0 and 78.10 newer than 78.3. A version that is not made of numbers counts as 0.
    const auto parts = [](QString version) {
        // A comma counts as a dot, so "78,3,0" reads as 78.3.0.
        version.replace(QLatin1Char(','), QLatin1Char('.'));
        std::vector<qulonglong> numbers;
        for (const QString &part : version.split(QLatin1Char('.'))) {
            bool ok = false;
            const qulonglong value = part.trimmed().toULongLong(&ok);
            // One bad part voids the whole version: "4.x.2" counts as 0, not as 4. The plus sign
            // needs its own test because toULongLong accepts it. A minimum that cannot be read
            // therefore demands nothing.
            if (!ok || part.trimmed().startsWith(QLatin1Char('+')))
                return std::vector<qulonglong>{};
            numbers.push_back(value);
        }
        return numbers;
    };
    const std::vector<qulonglong> external = parts(PVersaoExterna);
    const std::vector<qulonglong> internal = parts(PversaoInterna);
    // The first differing part decides. With 78.10 required and 78.3.0 present, 78 equals 78, then
    // 3 is below 10 and the answer is false.
    for (size_t i = 0; i < qMax(external.size(), internal.size()); ++i) {
        const qulonglong e = i < external.size() ? external[i] : 0;
        const qulonglong n = i < internal.size() ? internal[i] : 0;
        if (n != e)
            return n > e;
    }
    return true;
}

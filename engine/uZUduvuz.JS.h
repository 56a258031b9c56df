#pragma once
// The page script holder: fetches js.abr from its download address, keeps the local copy next
// to the executable, checks that a script is complete and compatible with this build, and gives
// the page host the script text.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The engine's internal-error receiver: sender, error text, additional information.
using TOnErroInternal = std::function<void(QObject *Sender, const QString &PError, const QString &PInfoAdc)>;

// The header values of a page script.
class ZUduvuzJSDefine
{
public:
    QString Version_JS;         // the script's own version
    QString Version_ZUduvuzMin; // the oldest engine version the script works with
    QString Version_CEF4Min;    // the oldest browser component version it needs
};

// The outcome of checking a script text, in the order the checks run.
enum class TScriptCheck {
    Ok,
    ErrorFlagSet,      // an earlier incompatibility disabled the page bridge
    TooFewLines,       // fewer than MinScriptLines lines
    HeaderNoSeparator, // the first line has no ";"
    HeaderUnreadable,  // the two header lines are not a readable CSV with the three columns
    MarkerMissing,     // one of the required texts is missing
    EngineTooOld,      // Version_ZUduvuzMin is newer than this engine
    BrowserTooOld      // Version_CEF4Min is newer than this build's browser version
};

class ZUduvuzJS : public QObject
{
    Q_OBJECT
public:
    static constexpr int MinScriptLines = 1400;
    static QString EngineVersion();       // ZUduvuzVersion
    static QString BrowserCheckVersion(); // "78.3.0"
    static const QStringList &RequiredMarkers();

    // Reads JSURL from the browser configuration and runs UpdateNow at once.
    explicit ZUduvuzJS(QObject *parent = nullptr);
    ~ZUduvuzJS() override;

    bool AutoUpdate = true;
    QStringList JSScript;
    QString JSURL;
    int AutoUpdateTimeOut = 10;
    // Download errors are shown in message boxes unless this is switched off.
    bool ShowDownloadErrors = true;
    std::function<void(QObject *Sender)> OnUpdateJS;
    TOnErroInternal FOnErrorInternal;

    bool Ready() const { return FReady; }
    QString FJSVersion;
    const ZUduvuzJSDefine &FInjectJSDefine() const { return *FDefine; }

    bool UpdateNow();
    bool AtualizarInternamente(int PForma);
    QString PegarLocalJS_Web();
    bool ValidaJs(const QStringList &TValor);
    bool ReadCSV(const QString &PLineCab, const QString &PLineValues);
    static bool VerificaCompatibilidadeVersao(const QString &PVersaoExterna, const QString &PversaoInterna);

    // The checks of ValidaJs without their effects (no error flag, no message box, no log).
    // missingMarker receives the first required text that was not found.
    static TScriptCheck CheckScript(const QStringList &lines, ZUduvuzJSDefine &define,
                                    QString *missingMarker = nullptr);
    static bool ReadScriptHeader(const QString &PLineCab, const QString &PLineValues,
                                 ZUduvuzJSDefine &define);

    // The lines of a UTF-8 script text: a final line break ends the last line rather than
    // starting an empty one, and a byte order mark is not part of the first line.
    static QStringList SplitScriptLines(const QByteArray &data);

    // Where the download copy is kept: the folder of "Temp" (else the system temp folder).
    static QString DownloadFilePath();

private:
    bool FReady = false;
    std::unique_ptr<ZUduvuzJSDefine> FDefine;
    void ShowVersionError(const QString &text);
};

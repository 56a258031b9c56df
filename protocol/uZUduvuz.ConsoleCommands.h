#pragma once
// The window-free half of the page host: the command templates and how values go into them, the
// console line filter, and the surface the host reads from its owner engine. Nothing here needs a
// window or a browser, so it is tested without either.

#include "protocol/uZUduvuz.Constant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TJsonRecord;
class TResultQRCodeClass;
class TRetornoAllContacts;

// How the QR code is shown while the page waits for the phone.
enum TFormQrCodeType { Ft_Desktop, Ft_Http, Ft_None };

// The engine's notification receiver: kind, value text, record (owned by the caller, may be null).
using TNotificationCenter =
    std::function<void(TTypeHeader PTypeHeader, const QString &PValue, TJsonRecord *PReturnClass)>;

// What the page host reads from and raises on the engine that owns it. The engine implements it;
// tests give the host an owner of their own.
class TConsoleOwner
{
public:
    virtual ~TConsoleOwner() = default;

    // The engine as sender of its events.
    virtual QObject *OwnerObject() = 0;
    // Status is Server_Connected: the page is logged in and waits for the script.
    virtual bool StatusServerConnected() const = 0;
    // Status is Inject_Initialized.
    virtual bool StatusInitialized() const = 0;
    // The page script holder has a checked script.
    virtual bool ScriptReady() const = 0;
    // The page script, one line per entry.
    virtual QStringList JSScript() const = 0;
    // Settings.
    virtual int SecondsMonitor() const = 0;
    virtual int Zoom() const = 0;
    // Events; each does nothing when the engine has no handler for it.
    virtual void DoAfterInjectJS() = 0;
    virtual void DoGetAllContactList(TRetornoAllContacts *PContacts) = 0;
    virtual void DoGetInviteGroup(const QString &PLink) = 0;
    // A new QR code (Sender: the page host window).
    virtual void DoGetQrCode(QObject *Sender, const TResultQRCodeClass *QrCode) = 0;
    // The engine has a handler for new QR codes: capturing without a window needs one.
    virtual bool HasGetQrCode() const = 0;
};

// ---- text helpers -----------------------------------------------------------------------------

// Replaces every occurrence of the placeholder PNomeVar (brackets added when missing:
// "#MSG_PHONE#" -> "<#MSG_PHONE#>"), matched without regard to case. Updates PScript and returns it.
QString FrmConsole_JS_AlterVar(QString &PScript, QString PNomeVar, const QString &PValor);

// Free text for a double-quoted JavaScript string, the system's way: a CR LF becomes a newline
// escape, a bare LF or an HTML line break a space and a newline escape, quotes are escaped, bare
// CRs and the two characters "\r" go. Backslashes already in the text are left alone.
QString CaractersWeb(const QString &vText);

// CaractersWeb with the text's own backslashes escaped as well (the newline escapes it produces
// stay escapes), and every other character that could end or break the literal (control
// characters, U+2028, U+2029) written as an escape: the result cannot leave its string literal.
QString CaractersWebSafe(const QString &vText);

// Any text as the content of a double-quoted JavaScript string literal.
QString JsStringContent(const QString &vText);

// Trims leading and trailing blanks and control characters (everything up to U+0020).
QString TrimBlanks(const QString &vText);

// ---- command table ----------------------------------------------------------------------------

// How a command reaches the page: now = at once, queued = from the UI thread's queue later,
// direct = at once, without any check.
enum class TCommandMode { Now, Queued, Direct };

// How a value goes into its placeholder.
enum class TValueKind {
    Plain,    // inside a string literal, escaped so that it cannot leave it
    Esc,      // free text: CaractersWebSafe
    Raw,      // a JSON array or object, inserted as it is; anything else refuses the command
    Base64,   // inside a string literal with every line break removed
    FileName, // the file-name part of a path, inside a string literal
    Number    // a whole number in decimal
};

struct TCommandPlaceholder
{
    const char *Token; // "<#MSG_PHONE#>"
    TValueKind Kind;
};

enum TConsoleCommand {
    Cmd_Send,
    Cmd_SendBase64,
    Cmd_SendButtons,
    Cmd_SendButtonList,
    Cmd_SendContact,
    Cmd_SendLinkPreview,
    Cmd_SendLocation,
    Cmd_SendPool,
    Cmd_CheckIsValidNumber,
    Cmd_NewCheckIsValidNumber,
    Cmd_CheckIsConnected,
    Cmd_CheckDelivered,
    Cmd_ISLoggedin,
    Cmd_GetAllContacts,
    Cmd_GetAllGroups,
    Cmd_GetAllChats,
    Cmd_GetUnreadMessages,
    Cmd_GetBatteryLevel,
    Cmd_GetMyNumber,
    Cmd_GetProfilePicThumbURL,
    Cmd_ReadMessages,
    Cmd_DeleteMessages,
    Cmd_CreateGroup,
    Cmd_GroupAddParticipant,
    Cmd_GroupRemoveParticipant,
    Cmd_GroupPromoteParticipant,
    Cmd_GroupDemoteParticipant,
    Cmd_GroupDelete,
    Cmd_GroupJoinViaLink,
    Cmd_GroupLeave,
    Cmd_listGroupContacts,
    Cmd_listGroupAdmins,
    Cmd_getGroupInviteLink,
    Cmd_revokeGroupInviteLink,
    Cmd_setNewName,
    Cmd_setNewStatus,
    Cmd_fGetMe,
    Cmd_getStatus,
    Cmd_CleanChat,
    Cmd_Logout,
    Cmd_consoleClear,
    Cmd_StartMonitor,
    Cmd_StopMonitor,
    Cmd_GetChatMessages,
    Cmd_GetChatsMessages,
    TConsoleCommand_Count
};

// How the engine hands a command of its public calls to the page host.
enum class THandOver {
    Now,     // at once, from inside the call
    Paused,  // later, after a random pause below the engine's AutoDelay
    InOrder, // later, without a pause, in the order the calls came
    Send,    // as Paused, and kept in the engine's send ledger until the page host settles it
};

// What the engine checks in a value before it hands the command over.
enum class TValueCheck {
    None,
    ChatId, // adjusted into a chat id in place; a number that gives none is reported as invalid
    Filled, // not blank; a blank one is reported as a message without content
};

struct TEngineCheck
{
    TValueCheck Check = TValueCheck::None;
    int Value = 0;       // the value checked, by its place in the table's order
    unsigned Detail = 0; // the values (bit i: value i) whose texts, joined in order, go with the report
};

// How the engine's public calls use a command: the checks run in order and the first that fails
// reports and stops the call; then the command is handed over, after a read of its chat (value 0)
// when ReadsFirst.
struct TEngineUse
{
    THandOver HandOver = THandOver::Now;
    TEngineCheck Checks[4] = {};
    bool ReadsFirst = false;
};

struct TCommandDef
{
    const char *Routine;
    const char *Template;
    TCommandPlaceholder Placeholders[5]; // in substitution order; unused entries have no token
    TCommandMode Mode;
    bool ChecksConnected; // the routine itself refuses when the host is not connected
    TEngineUse Engine = {};
    int PlaceholderCount() const;
};

const TCommandDef &CommandDef(TConsoleCommand PCommand);

// Fills the command's template with the values (one per placeholder, in order). Every value is
// trimmed first. Values are put only where the template has a placeholder: text inside a value is
// never taken for a placeholder. Raises Exception when a raw value is not a JSON array or object,
// or when the number of values does not match.
QString BuildConsoleCommand(TConsoleCommand PCommand, const QStringList &PValues);

// ---- a large data text in pieces -------------------------------------------------------------
//
// A large Base64 data text does not go into the page as one script: the page host hands the Base64
// to a holder in the page piece by piece, each piece in a fixed script of its own, and then runs
// the SendBase64 template with the data placeholder filled by an expression that takes the
// assembled text out of the holder. The page gets the same string either way.

// Data texts from this size on (in bytes, line breaks included) travel in pieces.
constexpr qsizetype Base64PiecesThreshold = 256 * 1024;
// Base64 characters per piece.
constexpr qsizetype Base64PieceChars = 256 * 1024;
// A media prefix ("data:...;base64,") longer than this is not taken for one.
constexpr qsizetype Base64MaxHeadChars = 512;

// Every occurrence of PToken (matched without regard to case; at least one) lies inside a
// double-quoted string literal of PTemplate.
bool PlaceholderInDoubleQuotes(const QString &PTemplate, const QString &PToken);

// Where the Base64 of a data text lies: the head up to its first comma (the media prefix, line
// breaks removed; empty when there is none) and the body [Start, End) after it, surrounding blanks
// trimmed. Length counts the body's characters without line breaks. False when the body holds
// anything but the Base64 alphabet and line breaks: such a text goes to the page the usual way.
struct TBase64Body
{
    QString Head;
    qsizetype Start = 0;
    qsizetype End = 0;
    qsizetype Length = 0;
};
bool SplitBase64Data(const QByteArray &PData, TBase64Body &PBody);

// The next piece of at most PMaxChars characters from PPos (advanced past it and past the line
// breaks that follow), line breaks left out.
QByteArray NextBase64Piece(const QByteArray &PData, qsizetype &PPos, qsizetype PEnd, qsizetype PMaxChars);

// The fixed script that appends one piece to the holder entry of transfer PTransfer (a fresh entry
// for the first piece) and evaluates to the entry's length so far, or -1 when the page has no entry
// (it was replaced meanwhile). Raises Exception when the piece holds anything but the Base64
// alphabet.
QString Base64PieceScript(quint64 PTransfer, const QByteArray &PPiece, bool PFirst);
// The expression that takes the assembled text out of the holder and removes the entry; it throws
// in the page, so the command does not run, when the entry is missing or not PLength long.
QString Base64TakeExpression(quint64 PTransfer, qsizetype PLength);
// Removes the holder entry of a transfer, whether or not it is still there.
QString Base64DropScript(quint64 PTransfer);
// The SendBase64 command with its data taken from the holder: PHead, then the assembled text.
QString BuildSendBase64FromHolder(const QString &PHead, quint64 PTransfer, qsizetype PLength,
                                  const QString &vNum, const QString &vFileName, const QString &vText);

// ---- console lines ----------------------------------------------------------------------------

enum class TConsoleLineAction {
    Ignore, // not a JSON object: logged under "CONSOLE IGNORADO" only
    Drop,   // the empty unread-messages report or an empty list: neither logged nor routed
    Route   // logged under "CONSOLE", decoded and routed
};

TConsoleLineAction ConsoleLineAction(const QString &PLine);

// The exact line of the empty unread-messages report, and the empty list.
extern const QString ConsoleEmptyUnreadLine;
extern const QString ConsoleEmptyResult;

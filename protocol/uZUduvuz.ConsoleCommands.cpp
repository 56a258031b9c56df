/*
 * Turns a command number and a list of values into a line of JavaScript for the page. The
 * command's table row gives the template and the kind of value expected at each placeholder;
 * FillTemplate converts the values by kind and splices them in. Large Base64 data takes a longer
 * path: SplitBase64Data finds the body, NextBase64Piece and Base64PieceScript carry it into a
 * holder in the page, and BuildSendBase64FromHolder then writes a command that collects it. The
 * transfer number and the body's Length must stay the same through those calls. In the other
 * direction, ConsoleLineAction sorts lines coming from the page's console.
 */
#include "protocol/uZUduvuz.ConsoleCommands.h"

#include "platform/Exceptions.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

// Inside the raw literal the backslashes are characters of the line itself: result is a string
// that holds JSON, not a nested object. ConsoleLineAction compares the whole line, so one changed
// blank here would let the empty report through to routing.
const QString ConsoleEmptyUnreadLine =
    QStringLiteral(R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})");
const QString ConsoleEmptyResult = QStringLiteral(R"({"result":[]})");

QString FrmConsole_JS_AlterVar(QString &PScript, QString PNomeVar, const QString &PValor)
{
    // Without this return an empty name would become "<>" below, and every "<>" in the script
    // would be replaced.
    if (PNomeVar.isEmpty())
        return PScript;
    // Looks for the bracket anywhere in the name, not just at its ends. PNomeVar is a copy, so the
    // caller's name stays as it was.
    if (!PNomeVar.contains(QLatin1Char('<')))
        PNomeVar.prepend(QLatin1Char('<'));
    if (!PNomeVar.contains(QLatin1Char('>')))
        PNomeVar.append(QLatin1Char('>'));
    PScript.replace(PNomeVar, PValor, Qt::CaseInsensitive);
    return PScript;
}

namespace {

// Steps shared by both forms of CaractersWeb; `userBackslashR` is how the two characters "\r"
// typed by the user look at that point.
QString WebLineBreaks(QString t, const QString &userBackslashR)
{
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    t.remove(QLatin1Char('\r'));
    t.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    // A bare LF takes the detour through "<br>" so that it ends up in the same form as a line
    // break typed as HTML. The tags are matched with case, so "<BR>" stays in the text.
    t.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    t.replace(QStringLiteral("\n\n"), QStringLiteral("<br>"));
    t.remove(userBackslashR);
    t.replace(QStringLiteral("<br>"), QStringLiteral(" \\n"));
    t.replace(QStringLiteral("<br />"), QStringLiteral(" \\n"));
    t.replace(QStringLiteral("<br/>"), QStringLiteral(" \\n"));
    return t;
}

void AppendUnicodeEscape(QString &out, char16_t c)
{
    out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// Control characters and the two line terminators JavaScript knows besides CR and LF.
bool NeedsUnicodeEscape(char16_t c)
{
    return c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029;
}

QString EscapeRemaining(const QString &t)
{
    // Works on text whose quotes and backslashes are already escaped, so it copies both unchanged;
    // escaping them here would double the newline escapes made earlier.
    QString out;
    out.reserve(t.size());
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        if (NeedsUnicodeEscape(c))
            AppendUnicodeEscape(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace

QString CaractersWeb(const QString &vText)
{
    return WebLineBreaks(vText, QStringLiteral("\\r"));
}

QString CaractersWebSafe(const QString &vText)
{
    // The text's own backslashes are doubled first; the escapes the steps produce are added after
    // that and stay single. A typed "\r" is then the three characters backslash, backslash, r, and
    // removing those matches exactly what removing "\r" does to the unescaped text.
    QString t = vText;
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return EscapeRemaining(WebLineBreaks(t, QStringLiteral("\\\\r")));
}

QString JsStringContent(const QString &vText)
{
    QString out;
    out.reserve(vText.size() + 8);
    for (const QChar ch : vText) {
        const char16_t c = ch.unicode();
        // The backslash case matters as much as the quote: a text ending in a single backslash
        // would otherwise escape the literal's closing quote. C:\a" becomes C:\\a\" here. Single
        // quotes pass unchanged, so the result fits a double-quoted literal and not a
        // single-quoted one.
        switch (c) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            if (NeedsUnicodeEscape(c))
                AppendUnicodeEscape(out, c);
            else
                out += ch;
        }
    }
    return out;
}

QString TrimBlanks(const QString &vText)
{
    qsizetype start = 0;
    qsizetype end = vText.size();
    // Compares code units with 0x20 instead of asking for Unicode white space, so a no-break space
    // (U+00A0) is kept, which QString::trimmed would remove.
    while (start < end && vText.at(start).unicode() <= 0x20)
        ++start;
    // Stopping at start keeps the length from going negative: for a text of nothing but blanks
    // both ends meet and the result is empty.
    while (end > start && vText.at(end - 1).unicode() <= 0x20)
        --end;
    return vText.mid(start, end - start);
}

// ---- command table ----------------------------------------------------------------------------

namespace {

using K = TValueKind;
using M = TCommandMode;
using H = THandOver;

// The engine's checks, for the table's rows: value V adjusted into a chat id, value V not blank
// (reported with the texts of the values in PDetail), and the bit of value V in a detail.
constexpr unsigned Of(int V)
{
    // Bits combine with |: Of(1) | Of(2) is 2 | 4 = 6, which puts the texts of values 1 and 2 into
    // the report.
    return 1u << V;
}
constexpr TEngineCheck ChatId(int V)
{
    // The detail is the value's own bit, so a number that gives no chat id is reported with its
    // own text.
    return {TValueCheck::ChatId, V, Of(V)};
}
constexpr TEngineCheck Filled(int V, unsigned PDetail)
{
    // The value tested and the values reported are separate: Filled(1, Of(0)) tests value 1, but
    // its report carries the text of value 0.
    return {TValueCheck::Filled, V, PDetail};
}

// Rows are found by position, so they must stand in the order of TConsoleCommand; a new command
// needs its enum entry and its row at the same place. Placeholders are listed in the order callers
// pass values, which may differ from the template: SendBase64 takes the data last although its
// template has it first. Quotes belong to the template, so Raw and Number tokens stand without
// them. A row that ends before the engine part gets the defaults of TEngineUse: handed over at
// once, no checks, no read first.
const TCommandDef Commands[TConsoleCommand_Count] = {
    {"Send",
     R"(window.WAPI.sendMessageToID("<#MSG_PHONE#>","<#MSG_CORPO#>"))",
     {{"<#MSG_PHONE#>", K::Plain}, {"<#MSG_CORPO#>", K::Esc}},
     M::Now,
     true,
     {H::Send, {ChatId(0), Filled(1, Of(0))}, true}},
    {"SendBase64",
     R"(window.WAPI.sendImage("<#MSG_BASE64#>","<#MSG_PHONE#>", "<#MSG_NOMEARQUIVO#>", "<#MSG_CORPO#>"))",
     {{"<#MSG_PHONE#>", K::Plain},
      {"<#MSG_NOMEARQUIVO#>", K::FileName},
      {"<#MSG_CORPO#>", K::Esc},
      {"<#MSG_BASE64#>", K::Base64}},
     M::Now,
     true,
     {H::Send, {ChatId(0), Filled(3, Of(0))}, true}},
    {"SendButtons",
     R"(window.WAPI.sendButtons("<#MSG_PHONE#>","<#MSG_TITLE#>",<#MSG_BUTTONS#>,"<#MSG_FOOTER#>"))",
     {{"<#MSG_PHONE#>", K::Plain},
      {"<#MSG_TITLE#>", K::Esc},
      {"<#MSG_BUTTONS#>", K::Raw},
      {"<#MSG_FOOTER#>", K::Plain}},
     M::Now,
     true,
     {H::Paused, {ChatId(0), Filled(1, Of(0))}, true}},
    {"SendButtonList",
     R"(window.WAPI.sendOptions("<#MSG_PHONE#>","<#MSG_TITLE1#>","","<#MSG_TITLE2#>","<#MSG_TITLEBUTTON#>",<#MSG_OPTIONS#>))",
     {{"<#MSG_PHONE#>", K::Plain},
      {"<#MSG_TITLE1#>", K::Esc},
      {"<#MSG_TITLE2#>", K::Esc},
      {"<#MSG_TITLEBUTTON#>", K::Esc},
      {"<#MSG_OPTIONS#>", K::Raw}},
     M::Now,
     true,
     {H::Paused, {ChatId(0), Filled(1, Of(0)), Filled(2, Of(0)), Filled(3, Of(0))}, true}},
    {"SendContact",
     R"(window.WAPI.sendContact("<#MSG_PHONE_DEST#>", "<#MSG_PHONE#>"))",
     {{"<#MSG_PHONE_DEST#>", K::Plain}, {"<#MSG_PHONE#>", K::Plain}},
     M::Now,
     true,
     {H::Paused, {ChatId(0), Filled(1, Of(1))}}},
    {"SendLinkPreview",
     R"(window.WAPI.sendLinkWithAutoPreview("<#MSG_PHONE#>", "<#MSG_LINK#>", "<#MSG_CORPO#>"))",
     {{"<#MSG_PHONE#>", K::Plain}, {"<#MSG_LINK#>", K::Plain}, {"<#MSG_CORPO#>", K::Esc}},
     M::Now,
     true,
     {H::Paused, {ChatId(0), Filled(2, Of(0)), Filled(1, Of(1))}, true}},
    {"SendLocation",
     R"(window.WAPI.sendLocation("<#MSG_PHONE#>",{lat:"<#MSG_LAT#>",lng:"<#MSG_LNG#>",name:"<#MSG_NAME#>",address:"<#MSG_ADDRESS#>",});)",
     {{"<#MSG_PHONE#>", K::Plain},
      {"<#MSG_LAT#>", K::Plain},
      {"<#MSG_LNG#>", K::Plain},
      {"<#MSG_NAME#>", K::Esc},
      {"<#MSG_ADDRESS#>", K::Esc}},
     M::Now,
     true,
     {H::Paused, {ChatId(0), Filled(1, Of(1) | Of(2)), Filled(2, Of(1) | Of(2))}, true}},
    {"SendPool",
     R"(window.WAPI.sendPool("<#MSG_GROUPID#>","<#MSG_TITLE#>", <#MSG_SURVEY#>))",
     {{"<#MSG_GROUPID#>", K::Plain}, {"<#MSG_TITLE#>", K::Esc}, {"<#MSG_SURVEY#>", K::Raw}},
     M::Now,
     false,
     {H::Paused, {ChatId(0), Filled(1, Of(1))}}},
    {"CheckIsValidNumber",
     R"(window.WAPI.isValidNumber("<#MSG_PHONE#>").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)",
     {{"<#MSG_PHONE#>", K::Plain}},
     M::Queued,
     true,
     {H::InOrder, {ChatId(0)}}},
    {"NewCheckIsValidNumber",
     R"(window.WAPI.checkNumberStatus("<#PHONE#>");)",
     {{"<#PHONE#>", K::Plain}},
     M::Queued,
     true,
     {H::InOrder, {ChatId(0)}}},
    {"CheckIsConnected", R"(window.WAPI.isConnected();)", {}, M::Queued, false},
    {"CheckDelivered", R"(window.WAPI.getDelivered();)", {}, M::Queued, false, {H::Paused}},
    {"ISLoggedin", R"(WAPI.isLoggedIn();)", {}, M::Queued, false},
    {"GetAllContacts", R"(window.WAPI.getAllContacts();)", {}, M::Queued, false},
    {"GetAllGroups", R"(window.WAPI.getAllGroups();)", {}, M::Queued, false},
    {"GetAllChats", R"(window.WAPI.getAllChats();)", {}, M::Queued, false},
    {"GetUnreadMessages",
     R"(window.WAPI.getUnreadMessages(includeMe="True", includeNotifications="True", use_unread_count="True");)",
     {},
     M::Queued,
     false,
     {H::Paused}},
    {"GetBatteryLevel", R"(window.WAPI.getBatteryLevel();)", {}, M::Queued, false},
    {"GetMyNumber", R"(getMyNumber();)", {}, M::Queued, false},
    {"GetProfilePicThumbURL",
     R"(window.WAPI.teste("<#PROFILE_PICTHUMB_URL#>");)",
     {{"<#PROFILE_PICTHUMB_URL#>", K::Plain}},
     M::Queued,
     false},
    {"ReadMessages",
     R"(window.WAPI.sendSeen("<#MSG_PHONE#>"))",
     {{"<#MSG_PHONE#>", K::Plain}},
     M::Queued,
     false},
    {"DeleteMessages",
     R"(window.WAPI.deleteConversation("<#MSG_PHONE#>"))",
     {{"<#MSG_PHONE#>", K::Plain}},
     M::Queued,
     false,
     {H::Now, {}, true}},
    {"CreateGroup",
     R"(window.WAPI.createGroup("<#GROUP_NAME#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)",
     {{"<#GROUP_NAME#>", K::Plain}, {"<#PARTICIPANT_NUMBER#>", K::Plain}},
     M::Now,
     true,
     {H::Paused, {ChatId(1), Filled(0, Of(1))}}},
    {"GroupAddParticipant",
     R"(window.WAPI.addParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>"); }, 3000);)",
     {{"<#GROUP_ID#>", K::Plain}, {"<#PARTICIPANT_NUMBER#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {ChatId(1)}}},
    {"GroupRemoveParticipant",
     R"(window.WAPI.removeParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>"); }, 3000);)",
     {{"<#GROUP_ID#>", K::Plain}, {"<#PARTICIPANT_NUMBER#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {ChatId(1)}}},
    {"GroupPromoteParticipant",
     R"(window.WAPI.promoteParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupAdmins("<#GROUP_ID#>"); }, 3000);)",
     {{"<#GROUP_ID#>", K::Plain}, {"<#PARTICIPANT_NUMBER#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {ChatId(1)}}},
    {"GroupDemoteParticipant",
     R"(window.WAPI.demoteParticipant("<#GROUP_ID#>", "<#PARTICIPANT_NUMBER#>");setTimeout(function(){ window.WAPI.getGroupAdmins("<#GROUP_ID#>"); }, 3000);)",
     {{"<#GROUP_ID#>", K::Plain}, {"<#PARTICIPANT_NUMBER#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {ChatId(1)}}},
    {"GroupDelete",
     R"(window.WAPI.deleteConversation("<#GROUP_ID#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)",
     {{"<#GROUP_ID#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {Filled(0, Of(0))}}},
    {"GroupJoinViaLink",
     R"(window.WAPI.joinGroupViaLink("<#GROUP_LINK#>");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)",
     {{"<#GROUP_LINK#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {Filled(0, Of(0))}}},
    {"GroupLeave",
     R"(window.WAPI.leaveGroup("<#GROUP_ID#>");)",
     {{"<#GROUP_ID#>", K::Plain}},
     M::Now,
     true,
     {H::InOrder, {Filled(0, Of(0))}}},
    {"listGroupContacts",
     R"(window.WAPI.getGroupParticipantIDs("<#GROUP_ID#>");)",
     {{"<#GROUP_ID#>", K::Plain}},
     M::Now,
     false,
     {H::InOrder, {Filled(0, Of(0))}}},
    {"listGroupAdmins",
     R"(window.WAPI.getGroupAdmins("<#GROUP_ID#>");)",
     {{"<#GROUP_ID#>", K::Plain}},
     M::Now,
     false},
    {"getGroupInviteLink",
     R"(window.WAPI.getGroupInviteLink("<#GROUP_ID#>");)",
     {{"<#GROUP_ID#>", K::Plain}},
     M::Now,
     false,
     {H::Now, {Filled(0, Of(0))}}},
    {"revokeGroupInviteLink",
     R"(window.WAPI.revokeGroupInviteLink("<#GROUP_ID#>");)",
     {{"<#GROUP_ID#>", K::Plain}},
     M::Now,
     false,
     {H::InOrder, {Filled(0, Of(0))}}},
    {"setNewName", R"(window.WAPI.setMyName("<#NEW_NAME#>");)", {{"<#NEW_NAME#>", K::Plain}}, M::Now, false},
    {"setNewStatus",
     R"(window.WAPI.setMyStatus("<#NEW_STATUS#>");)",
     {{"<#NEW_STATUS#>", K::Plain}},
     M::Now,
     false},
    {"fGetMe", R"(window.WAPI.getMe();)", {}, M::Now, false},
    {"getStatus",
     R"(window.WAPI.getStatus("<#PHONE#>");)",
     {{"<#PHONE#>", K::Plain}},
     M::Now,
     false,
     {H::Now, {ChatId(0)}}},
    {"CleanChat",
     R"(window.WAPI.clearChat("<#PHONE#>");)",
     {{"<#PHONE#>", K::Plain}},
     M::Now,
     false,
     {H::Now, {ChatId(0)}}},
    {"Logout", R"(localStorage.clear(); location.reload();)", {}, M::Now, false, {H::InOrder}},
    {"consoleClear", R"(console.clear();)", {}, M::Now, false},
    {"StartMonitor",
     R"(startMonitor(intervalSeconds=<#TEMPO#>))",
     {{"<#TEMPO#>", K::Number}},
     M::Direct,
     false},
    {"StopMonitor", R"(stopMonitor();)", {}, M::Now, false},
    // Answered with the chat and its newest messages (the page's default count), or with the id
    // alone when the page has no such chat.
    {"GetChatMessages",
     R"(window.WAPI.getChatMessages("<#MSG_PHONE#>");)",
     {{"<#MSG_PHONE#>", K::Plain}},
     M::Queued,
     false,
     {H::InOrder, {ChatId(0)}}},
    // The same for several chats (a JSON array of ids), answered together in one list. The engine
    // adjusts each id itself (ZUduvuz::GetChatsMessages).
    {"GetChatsMessages",
     R"(window.WAPI.getChatMessages(<#MSG_PHONES#>);)",
     {{"<#MSG_PHONES#>", K::Raw}},
     M::Queued,
     false,
     {H::InOrder, {}}},
};

QString RawValue(const QString &PValue, const char *PToken, const char *PRoutine)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(PValue.toUtf8(), &error);
    // Valid JSON alone is not enough: a bare string or number is refused, and so is an empty text,
    // which does not parse. What passes is returned as typed, not written anew from the parsed
    // document, so key order and number spelling are kept.
    if (error.error != QJsonParseError::NoError || !(doc.isArray() || doc.isObject()))
        throw Exception(
            MessageFormat(Text_Command_ValueNotJson, {QLatin1String(PRoutine), QLatin1String(PToken)}));
    // JSON is data only, so the text runs nothing when the page evaluates it.
    return PValue;
}

QString FileNamePart(const QString &PPath)
{
    // lastIndexOf gives -1 for a separator that is absent, so the larger result is the last
    // separator of either style. In C:\a/b.txt the positions are 4 and 2, the cut is 4 and b.txt
    // remains. A path that ends in a separator gives an empty name.
    const qsizetype cut = std::max(PPath.lastIndexOf(QLatin1Char('/')), PPath.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? PPath : PPath.mid(cut + 1);
}

QString JoinLines(QString PText)
{
    // Must come before JsStringContent, which would turn the breaks into newline escapes and so
    // keep them in the data. Blanks inside the text are left alone.
    PText.remove(QLatin1Char('\r'));
    PText.remove(QLatin1Char('\n'));
    return PText;
}

QString ValueFor(const TCommandPlaceholder &PPlaceholder, const QString &PTrimmed, const char *PRoutine)
{
    // Expects a value already trimmed by FillTemplate. Plain and Esc differ in line breaks: a bare
    // LF becomes \n with Plain and a space followed by \n with Esc.
    switch (PPlaceholder.Kind) {
    case TValueKind::Plain:
        return JsStringContent(PTrimmed);
    case TValueKind::Esc:
        return CaractersWebSafe(PTrimmed);
    case TValueKind::Raw:
        return RawValue(PTrimmed, PPlaceholder.Token, PRoutine);
    case TValueKind::Base64:
        return JsStringContent(JoinLines(PTrimmed));
    case TValueKind::FileName:
        return JsStringContent(FileNamePart(PTrimmed));
    case TValueKind::Number: {
        bool ok = false;
        // The number goes into the template without quotes, so it is parsed and written out again
        // instead of copied: "007" arrives as 7. An empty text, "1.5", "0x10" or a number beyond
        // 64 bits clears ok and is refused.
        const qlonglong n = PTrimmed.toLongLong(&ok);
        if (!ok)
            throw Exception(MessageFormat(Text_Command_ValueNotInteger,
                                          {QLatin1String(PRoutine), QLatin1String(PPlaceholder.Token)}));
        return QString::number(n);
    }
    }
    // Reached only by a kind that has no case above; a new TValueKind needs one, or its values
    // arrive empty.
    return QString();
}

} // namespace

int TCommandDef::PlaceholderCount() const
{
    int n = 0;
    // Unused entries are zero-initialised, so the first null token ends the list. The bound of 5
    // is the array's size and is needed because a full row, such as SendLocation, has no null
    // entry to stop at.
    while (n < 5 && Placeholders[n].Token)
        ++n;
    return n;
}

const TCommandDef &CommandDef(TConsoleCommand PCommand)
{
    // PCommand must be below TConsoleCommand_Count, which is the table's size and not a command.
    // The table is constant and static, so the reference can be kept.
    return Commands[PCommand];
}

namespace {

// Fills the template; the value at PReadyIndex (when not negative) is taken as it is: it is already
// text for its place in the template.
QString FillTemplate(TConsoleCommand PCommand, const QStringList &PValues, int PReadyIndex)
{
    const TCommandDef &def = Commands[PCommand];
    const int count = def.PlaceholderCount();
    // Checked before anything is filled in, because the loop below reads PValues by the
    // placeholder's index.
    if (PValues.size() != count)
        throw Exception(
            MessageFormat(Text_Command_ValueCount, {QLatin1String(def.Routine), QString::number(count),
                                                    QString::number(PValues.size())}));

    // The command as pieces: template text, where placeholders are still looked for, and values,
    // which are final. A value that holds a placeholder's text therefore arrives as typed.
    struct TPiece
    {
        QString Text;
        bool Value;
    };
    QList<TPiece> pieces{{QString::fromUtf8(def.Template), false}};
    // Each round handles one placeholder and rebuilds the list of pieces. For ReadMessages with
    // the value 5, the single template piece becomes three: window.WAPI.sendSeen(" then 5 then ").
    // The value is converted before its token is looked for, so a bad value raises even if the
    // template lacks the token.
    for (int i = 0; i < count; ++i) {
        const TCommandPlaceholder &ph = def.Placeholders[i];
        const QString token = QString::fromLatin1(ph.Token);
        // A ready value skips both trimming and escaping; escaping it would turn the quotes that
        // close and reopen the literal into plain characters of the string.
        const QString value =
            i == PReadyIndex ? PValues.at(i) : ValueFor(ph, TrimBlanks(PValues.at(i)), def.Routine);
        QList<TPiece> next;
        for (const TPiece &piece : pieces) {
            // Values from earlier rounds are carried over unsearched, which is what keeps a token
            // typed inside a message from being filled in.
            if (piece.Value) {
                next << piece;
                continue;
            }
            qsizetype from = 0;
            for (;;) {
                // Loops because a token can occur more than once: <#GROUP_ID#> stands twice in the
                // GroupAddParticipant template, and both places get the same value.
                const qsizetype at = piece.Text.indexOf(token, from, Qt::CaseInsensitive);
                if (at < 0)
                    break;
                next << TPiece{piece.Text.mid(from, at - from), false} << TPiece{value, true};
                // Positions refer to the old template piece, so the step is the token's length and
                // not the value's.
                from = at + token.size();
            }
            // The rest after the last match, or the whole piece when the token was not found. It
            // may be empty, which adds nothing when the pieces are joined.
            next << TPiece{piece.Text.mid(from), false};
        }
        pieces = std::move(next);
    }
    QString script;
    for (const TPiece &piece : pieces)
        script += piece.Text;
    return script;
}

bool IsBase64Char(char c)
{
    // Tests the alphabet alone; where "=" stands and whether the length fits are not looked at.
    // Line breaks are not part of it, so callers have to deal with them first.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The page-side holder of the pieces: one entry per transfer, {p: pieces, n: characters so far}.
const char HolderExpression[] = "window.__zuduvuzPieces";

} // namespace

QString BuildConsoleCommand(TConsoleCommand PCommand, const QStringList &PValues)
{
    // No index equals -1, so every value is trimmed and converted according to its kind.
    return FillTemplate(PCommand, PValues, -1);
}

// ---- a data text in pieces ----------------------------------------------------------------------

bool PlaceholderInDoubleQuotes(const QString &PTemplate, const QString &PToken)
{
    // An empty token would match at every position and say nothing about the template.
    if (PToken.isEmpty())
        return false;
    // A small scanner of JavaScript literals: where each string starts and ends, escapes included.
    QChar quote; // the open literal's quote, or null outside literals
    bool found = false;
    for (qsizetype i = 0; i < PTemplate.size(); ++i) {
        // Tested before the quote handling, so the token's own characters are never scanned as
        // JavaScript. One occurrence outside double quotes decides the answer: in
        // startMonitor(intervalSeconds=<#TEMPO#>) no literal is open at the token, and the result
        // is false.
        if (PTemplate.mid(i, PToken.size()).compare(PToken, Qt::CaseInsensitive) == 0) {
            if (quote != QLatin1Char('"'))
                return false;
            found = true;
            // One less than the token's length, because the loop adds one more.
            i += PToken.size() - 1;
            continue;
        }
        const QChar c = PTemplate.at(i);
        if (quote.isNull()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`'))
                quote = c;
        } else if (c == QLatin1Char('\\')) {
            // Skips the escaped character, so a \" inside a literal does not count as its end.
            ++i;
        } else if (c == quote) {
            quote = QChar();
        }
    }
    // A literal still open at the end also gives false, since the quotes then cannot be paired
    // reliably.
    return found && quote.isNull();
}

bool SplitBase64Data(const QByteArray &PData, TBase64Body &PBody)
{
    // The same text the page would get in one piece: blanks around it trimmed, line breaks gone.
    qsizetype start = 0, end = PData.size();
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // trimmed as blanks.
    while (start < end && uchar(PData.at(start)) <= 0x20)
        ++start;
    while (end > start && uchar(PData.at(end - 1)) <= 0x20)
        --end;
    qsizetype bodyStart = start;
    const qsizetype comma = PData.indexOf(',', start);
    // The limit keeps a distant comma from being read as the end of a media prefix; such a comma
    // stays in the body, where the alphabet check rejects it. In data:image/png;base64,iVBO the
    // comma is at 21, so the head is the first 22 characters, comma included, and the body starts
    // at 22.
    if (comma >= 0 && comma - start < Base64MaxHeadChars)
        bodyStart = comma + 1;
    QByteArray head = PData.mid(start, bodyStart - start);
    head.replace("\r", "").replace("\n", "");
    qsizetype length = 0;
    // Blanks inside the body are refused, unlike line breaks. An empty or blank text passes with
    // Length 0.
    for (qsizetype i = bodyStart; i < end; ++i) {
        const char c = PData.at(i);
        if (IsLineBreak(c))
            continue;
        if (!IsBase64Char(c))
            return false;
        ++length;
    }
    // PBody is written only here, after the whole body has passed, so a false result leaves the
    // caller's structure untouched.
    PBody.Head = QString::fromUtf8(head);
    PBody.Start = bodyStart;
    PBody.End = end;
    PBody.Length = length;
    return true;
}

QByteArray NextBase64Piece(const QByteArray &PData, qsizetype &PPos, qsizetype PEnd, qsizetype PMaxChars)
{
    QByteArray piece;
    piece.reserve(qMin<qsizetype>(PMaxChars, PEnd - PPos));
    // PMaxChars must be positive, or PPos never moves. With "ABCD", CR LF, "EFGH" and a limit of
    // 6, the first call copies ABCD, skips the break, adds EF and leaves PPos at 8; the second
    // returns GH.
    while (PPos < PEnd && piece.size() < PMaxChars) {
        // Whole runs between line breaks at once.
        qsizetype run = PPos;
        while (run < PEnd && !IsLineBreak(PData.at(run)) && piece.size() + (run - PPos) < PMaxChars)
            ++run;
        piece.append(PData.constData() + PPos, run - PPos);
        PPos = run;
        // Skipping breaks right after a run brings PPos to PEnd together with the last characters,
        // so breaks at the end of the body do not cause an extra empty piece. It also moves past a
        // body that starts with a break.
        while (PPos < PEnd && IsLineBreak(PData.at(PPos)))
            ++PPos;
    }
    return piece;
}

QString Base64PieceScript(quint64 PTransfer, const QByteArray &PPiece, bool PFirst)
{
    // Only the Base64 alphabet goes into the literal, so nothing in the data can end it.
    for (const char c : PPiece)
        if (!IsBase64Char(c))
            throw Exception(MessageText(Text_Command_NotBase64));
    // A piece for a transfer the holder does not know (the page was replaced) answers -1.
    QString script = QStringLiteral("(function(h,k,s,f){if(f)h[k]={p:[],n:0};var e=h[k];if(!e)return -1;"
                                    "e.p.push(s);e.n+=s.length;return e.n;})(%1||(%1={}),%2,\"")
                         .arg(QLatin1String(HolderExpression))
                         .arg(PTransfer);
    // The piece is appended after the arg() calls, so a text of this size is not copied again by
    // each substitution. The 8 spare characters cover the closing part added below.
    script.reserve(script.size() + PPiece.size() + 8);
    script += QLatin1String(PPiece);
    // The flag 1 replaces whatever entry the transfer number had, so the first piece starts from a
    // count of zero; with 0 the entry must exist. Pieces of 262144 and 10 characters answer 262144
    // and then 262154, which a caller can compare with what it has sent.
    script += PFirst ? QLatin1String("\",1)") : QLatin1String("\",0)");
    return script;
}

// PLength has to be the Length from SplitBase64Data, which leaves out line breaks just as the
// pieces do. The expression works once per transfer: it deletes the entry, so a second evaluation
// throws. It must therefore stand at a single place in a command.
QString Base64TakeExpression(quint64 PTransfer, qsizetype PLength)
{
    // Takes the entry out of the holder in any case; an incomplete one stops the command.
    return QStringLiteral("(function(h,k,n){var e=h&&h[k];if(h)delete h[k];"
                          "if(!e||e.n!==n)throw new Error(\"SendBase64: dados incompletos\");"
                          "return e.p.join(\"\");})(%1,%2,%3)")
        .arg(QLatin1String(HolderExpression))
        .arg(PTransfer)
        .arg(PLength);
}

// Deleting an absent key is no error in JavaScript, and the test of h covers a page that has no
// holder at all.
QString Base64DropScript(quint64 PTransfer)
{
    return QStringLiteral("(function(h,k){if(h)delete h[k];})(%1,%2);")
        .arg(QLatin1String(HolderExpression))
        .arg(PTransfer);
}

// Call this after the last piece has been stored. With the head data:image/png;base64, the
// template's argument becomes "data:image/png;base64,"+(function...)(...)+"" and the page joins
// the three parts into one string.
QString BuildSendBase64FromHolder(const QString &PHead, quint64 PTransfer, qsizetype PLength,
                                  const QString &vNum, const QString &vFileName, const QString &vText)
{
    // The placeholder stands inside a double-quoted literal: closing it, adding the taken text and
    // opening it again gives the same string the page would get with the data written in.
    const QString value = JsStringContent(JoinLines(PHead)) + QStringLiteral("\"+") +
                          Base64TakeExpression(PTransfer, PLength) + QStringLiteral("+\"");
    const TCommandDef &def = Commands[Cmd_SendBase64];
    // The index 3 below is fixed, so this confirms that the table row still has the data as its
    // fourth placeholder. After a reordering, the unescaped expression would otherwise land in
    // another argument.
    if (def.PlaceholderCount() != 4 || def.Placeholders[3].Kind != TValueKind::Base64)
        throw Exception(MessageText(Text_Command_TemplateWithoutData));
    // The list follows the row's placeholder order. The other three values are still trimmed and
    // escaped by kind; index 3 alone is taken as it is.
    return FillTemplate(Cmd_SendBase64, {vNum, vFileName, vText, value}, 3);
}

TConsoleLineAction ConsoleLineAction(const QString &PLine)
{
    // Looks at the first two characters and does not parse: a line with a leading blank, "{ " or
    // "{}" is ignored as well.
    if (!PLine.startsWith(QLatin1String("{\"")))
        return TConsoleLineAction::Ignore;
    // An exact comparison of the whole line. Both texts begin with {" and so get past the test
    // above; an empty list under another name or with different spacing is routed.
    if (PLine == ConsoleEmptyUnreadLine || PLine == ConsoleEmptyResult)
        return TConsoleLineAction::Drop;
    return TConsoleLineAction::Route;
}

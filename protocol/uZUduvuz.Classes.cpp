/*
 * Turns reply texts into records. Each class table links a class to its base's table, its field
 * entries and a factory for bare instances. A text constructor starts from the bare object, puts
 * empty nested records in place where the class has them, and then calls Decode, which reaches the
 * mapper through DecodeRecord. Cuts and derived values come after that call, because they read the
 * mapped fields. Two small replies skip the mapper and take one value straight from the text.
 * Records share nothing but the tables and one atomic switch for the pause.
 */
#include "protocol/uZUduvuz.Classes.h"

#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

#include <atomic>

// --- the pause after a decode --------------------------------------------------------------------

namespace {

// Atomic, so a store and a load from different threads may meet without a data race. It starts on:
// a program that never calls the setter gets the pause.
std::atomic<bool> GDecodePause{true};

} // namespace

void SetDecodePauseEnabled(bool PEnabled)
{
    GDecodePause = PEnabled;
}

bool DecodePauseEnabled()
{
    return GDecodePause;
}

// --- class tables ----------------------------------------------------------------------------------

#define ZUDUVUZ_CLASS_TABLE(Class, Base, Fields)                                                             \
    const TJsonRecordClass &Class::StaticClass()                                                             \
    {                                                                                                        \
        using TSelf [[maybe_unused]] = Class;                                                                \
        static const TJsonRecordClass cls(#Class, Base, {ZUDUVUZ_FIELD_ENTRIES(Fields)},                     \
                                          [] { return std::unique_ptr<TJsonRecord>(new Class(TBare{})); });  \
        return cls;                                                                                          \
    }

// The records at the root of their hierarchy have no base table.
ZUDUVUZ_CLASS_TABLE(TClassPadrao, nullptr, ZUDUVUZ_TClassPadrao_FIELDS)
ZUDUVUZ_CLASS_TABLE(TClassAllGroupContacts, nullptr, ZUDUVUZ_TClassAllGroupContacts_FIELDS)

ZUDUVUZ_CLASS_TABLE(TClassPadraoString, &TClassPadrao::StaticClass(), ZUDUVUZ_TClassPadraoString_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseConsoleMessage, &TClassPadraoString::StaticClass(), ZUDUVUZ_NO_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseBattery, &TClassPadrao::StaticClass(), ZUDUVUZ_TResponseBattery_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseCheckIsValidNumber, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TResponseCheckIsValidNumber_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseCheckIsConnected, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TResponseCheckIsConnected_FIELDS)
ZUDUVUZ_CLASS_TABLE(TOnChangeConnect, &TClassPadrao::StaticClass(), ZUDUVUZ_TOnChangeConnect_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseMyNumber, &TClassPadraoString::StaticClass(), ZUDUVUZ_NO_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseIsDelivered, &TClassPadraoString::StaticClass(), ZUDUVUZ_NO_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseStatusMessage, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TResponseStatusMessage_FIELDS)
ZUDUVUZ_CLASS_TABLE(TReturnCheckNumber, &TClassPadrao::StaticClass(), ZUDUVUZ_TReturnCheckNumber_FIELDS)
ZUDUVUZ_CLASS_TABLE(TReturnIncomingCall, &TClassPadrao::StaticClass(), ZUDUVUZ_TReturnIncomingCall_FIELDS)
ZUDUVUZ_CLASS_TABLE(TResponseGetProfilePicThumb, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TResponseGetProfilePicThumb_FIELDS)
ZUDUVUZ_CLASS_TABLE(TRetornoAllGroups, &TClassPadrao::StaticClass(), ZUDUVUZ_TRetornoAllGroups_FIELDS)
ZUDUVUZ_CLASS_TABLE(TRetornoAllGroupAdmins, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TRetornoAllGroupAdmins_FIELDS)

ZUDUVUZ_CLASS_TABLE(TLastReceivedKeyClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TLastReceivedKeyClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TProfilePicThumbObjClass, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TProfilePicThumbObjClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TButtonsClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TButtonsClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TChatStatesClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TChatStatesClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TParticipantsClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TParticipantsClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TPhoneClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TPhoneClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TMediaDataPreviewClass, &TClassPadrao::StaticClass(),
                    ZUDUVUZ_TMediaDataPreviewClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TMediaDataClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TMediaDataClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TSenderClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TSenderClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TContactClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TContactClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TPresenceClass, &TClassPadraoList<TChatStatesClass>::StaticClass(),
                    ZUDUVUZ_TPresenceClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TGroupMetadataClass, &TClassPadraoList<TParticipantsClass>::StaticClass(),
                    ZUDUVUZ_TGroupMetadataClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TMessagesClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TMessagesClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TChatClass, &TClassPadraoList<TMessagesClass>::StaticClass(), ZUDUVUZ_TChatClass_FIELDS)
ZUDUVUZ_CLASS_TABLE(TChatList, &TClassPadraoList<TChatClass>::StaticClass(), ZUDUVUZ_NO_FIELDS)
ZUDUVUZ_CLASS_TABLE(TRetornoAllContacts, &TClassPadraoList<TContactClass>::StaticClass(), ZUDUVUZ_NO_FIELDS)
ZUDUVUZ_CLASS_TABLE(TGetMeClass, &TClassPadrao::StaticClass(), ZUDUVUZ_TGetMeClass_FIELDS)

// --- decoding ------------------------------------------------------------------------------------

namespace {

// Maps the text onto the record and, on success, pauses and logs it; answers whether the mapping
// finished. A mapping error is logged under "ERROR " + class name and keeps what was mapped.
bool DecodeRecord(TJsonRecord &PRecord, const QString &PText, TJsonOptions POptions, QString *PJsonString)
{
    // The steps after the mapping lie inside the try too, so an exception from the pause or the
    // log also ends in false, although the text is stored by then. Types other than the two caught
    // below pass through to the caller.
    try {
        // A plain false means the mapper stopped without raising anything. Leaving here keeps
        // JsonString empty and skips both the pause and the log.
        if (!JsonMapText(PRecord, PText, POptions))
            return false;
        // Null comes from a record that keeps no text of its own, such as TClassAllGroupContacts.
        if (PJsonString)
            *PJsonString = PText;
        // Window messages are handled during this wait, so event handlers can run in the middle of
        // a record's constructor, before the values worked out after Decode exist.
        if (DecodePauseEnabled())
            SleepNoFreeze(10);
        // The log switch is asked before PrettyJSON runs, so with the log off no reply is
        // reformatted.
        const QString className = PRecord.ClassName();
        // The envelope is logged by the intake as the raw line.
        if (className.compare(QLatin1String("TResponseConsoleMessage"), Qt::CaseInsensitive) != 0 &&
            ConsoleLogEnabled())
            LogAdd(PrettyJSON(PText), className);
        return true;
    } catch (const Exception &e) {
        LogAdd(e.Message(), QStringLiteral("ERROR ") + PRecord.ClassName());
    } catch (const std::exception &e) {
        LogAdd(QString::fromLocal8Bit(e.what()), QStringLiteral("ERROR ") + PRecord.ClassName());
    }
    return false;
}

// A text list loaded from text: lines end at CR LF, LF or CR; a final line break adds no empty line.
QStringList TextToLines(const QString &PText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = PText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = PText.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(PText.mid(start, i - start));
            // CR LF counts as one break. Without this skip "a", CR LF, "b" would give three lines,
            // the middle one empty.
            if (c == QLatin1Char('\r') && i + 1 < n && PText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Picks up text after the last break. For "a", LF, "b", LF the loop ends with start = 4 = n,
    // so nothing is added and the list is "a", "b". An empty text gives an empty list.
    if (start < n)
        lines.append(PText.mid(start));
    return lines;
}

// Every line gets a CR LF, the last one too, so TextToLines gives the same list back as long as no
// line holds a break itself.
QString LinesToText(const QStringList &PLines)
{
    QString text;
    for (const QString &line : PLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The group id lists are cut out of the reply text rather than mapped: the page sends them as a bare
// array of ids. Each removal is applied to the whole text and the list reloaded, step by step.
QStringList CutNumbers(const QString &PJsonString, const QStringList &PRemove)
{
    QStringList lines = TextToLines(PJsonString);
    lines = TextToLines(LinesToText(lines).replace(QStringLiteral("\","), QStringLiteral("\r\n")));
    for (const QString &remove : PRemove)
        lines = TextToLines(LinesToText(lines).remove(remove));
    return lines;
}

} // namespace

TClassPadrao::TClassPadrao(const QString &pAJsonString, TJsonOptions PJsonOption) : TClassPadrao(TBare{})
{
    // Inside this constructor RecordClass() resolves to TClassPadrao even when a larger object is
    // being built. Derived classes therefore start from the bare constructor and call Decode in
    // their own body.
    Decode(pAJsonString, PJsonOption);
}

void TClassPadrao::Decode(const QString &pAJsonString, TJsonOptions PJsonOption)
{
    FInjectWorking = false;
    // On failure the header stays Th_None, as the bare constructor set it, and fields mapped
    // before an error keep their values.
    if (!DecodeRecord(*this, pAJsonString, PJsonOption, &FJsonString))
        return;
    try {
        // Needs FName, which the mapping has just filled. If StrToTypeHeader raises, the
        // assignment does not take place: the header stays Th_None and the rest of the record
        // remains usable.
        FTypeHeader = StrToTypeHeader(FName);
    } catch (const std::exception &e) {
        LogAdd(QString::fromLocal8Bit(e.what()), QStringLiteral("ERROR ") + ClassName());
    }
}

TResponseMyNumber::TResponseMyNumber(const QString &pAJsonString) : TClassPadraoString(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
    const qsizetype at = FResult.indexOf(QLatin1Char('@'));
    FResult = at < 0 ? QString() : FResult.left(at);
}

TReturnIncomingCall::TReturnIncomingCall(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    QString value;
    // Fcontact is assigned only when a value was found and otherwise stays empty.
    if (JsonResultText(pAJsonString, value))
        Fcontact = value;
}

// 35 is the head plus the two closing characters: a text of 40 characters yields the 5 from index
// 33 on, and one of 35 or fewer leaves Base64 empty.
TResponseGetProfilePicThumb::TResponseGetProfilePicThumb(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    // The reply is {"result":"data:image/png;base64,<picture>"}: the picture starts after that
    // 33-character head and ends before the closing quote and brace.
    if (pAJsonString.size() > 35)
        FBase64 = pAJsonString.mid(33, pAJsonString.size() - 35);
}

TClassAllGroupContacts::TClassAllGroupContacts(const QString &pAJsonString, TJsonOptions PJsonOption)
{
    DecodeRecord(*this, pAJsonString, PJsonOption, nullptr);
}

std::unique_ptr<TClassAllGroupContacts> TClassAllGroupContacts::FromJsonString(const QString &AJsonString)
{
    switch (JsonTextKind(AJsonString)) {
    case TJsonTextKind::Empty:
    case TJsonTextKind::Null:
        return nullptr;
    case TJsonTextKind::Other:
        throw Exception(MessageText(Text_ObjectTypeIncompatible) +
                        QStringLiteral(": TClassAllGroupContacts"));
    case TJsonTextKind::Object:
        break;
    }
    // Plain new, because std::make_unique cannot reach the protected bare constructor while this
    // static member can.
    std::unique_ptr<TClassAllGroupContacts> record(new TClassAllGroupContacts(TBare{}));
    // Called without DecodeRecord, so there is no pause and no log, and an exception from the
    // mapper reaches the caller; the unique_ptr releases the record on the way.
    JsonMapText(*record, AJsonString, JsonOptionsDatesOnly);
    return record;
}

TRetornoAllGroups::TRetornoAllGroups(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
    // Replaces whatever the mapper put into Numbers. If the mapping did not finish, FJsonString is
    // empty and so is the list.
    FNumbers =
        CutNumbers(FJsonString, {QStringLiteral("\""), QStringLiteral("{result:["), QStringLiteral("]}")});
}

TRetornoAllGroupAdmins::TRetornoAllGroupAdmins(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
    // The head has to go before the single "[": the other way round it would no longer match and
    // {result: would stay in the first line.
    FNumbers = CutNumbers(FJsonString, {QStringLiteral("\""), QStringLiteral("{result:["),
                                        QStringLiteral("["), QStringLiteral("]"), QStringLiteral("}")});
}

TMediaDataClass::TMediaDataClass(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    // Comes before the decode, since the other order would throw a decoded preview away.
    Fpreview = std::make_unique<TMediaDataPreviewClass>(QString());
    Decode(pAJsonString, JsonOptionsDefault);
}

TMediaDataClass::~TMediaDataClass()
{
    Fpreview.reset();
}

TSenderClass::TSenderClass(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    FprofilePicThumbObj = std::make_unique<TProfilePicThumbObjClass>(QString());
    Decode(pAJsonString, JsonOptionsDefault);
}

TSenderClass::~TSenderClass()
{
    FprofilePicThumbObj.reset();
}

TContactClass::TContactClass(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    FprofilePicThumbObj = std::make_unique<TProfilePicThumbObjClass>(QString());
    Decode(pAJsonString, JsonOptionsDefault);
}

TContactClass::~TContactClass()
{
    FprofilePicThumbObj.reset();
}

TPresenceClass::TPresenceClass(const QString &pAJsonString) : TClassPadraoList<TChatStatesClass>(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
    // result becomes the chatstates array itself; what arrived under "result" is released here
    // rather than left without an owner.
    ClearArray(Fresult);
    Fresult.clear();
    // The pointer moves only after decoding and after Fresult has been emptied, so from here on
    // result() and chatstates() are one array.
    FresultRef = &Fchatstates;
}

TPresenceClass::~TPresenceClass()
{
    ClearArray(Fchatstates);
    // The base destructor's pass over result then finds only empty slots.
}

TGroupMetadataClass::TGroupMetadataClass(const QString &pAJsonString)
    : TClassPadraoList<TParticipantsClass>(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
}

TGroupMetadataClass::~TGroupMetadataClass()
{
    ClearArray(Fparticipants);
    ClearArray(FpendingParticipants);
}

TMessagesClass::TMessagesClass(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    // These three bring nested defaults of their own, so nine empty records are built before the
    // message's text is read: the sender and its picture, the chat with four below it, the media
    // data and its preview. It ends there because a chat creates no message.
    Fsender = std::make_unique<TSenderClass>(QString());
    Fchat = std::make_unique<TChatClass>(QString());
    FmediaData = std::make_unique<TMediaDataClass>(QString());
    Decode(pAJsonString, JsonOptionsDefault);
}

TMessagesClass::~TMessagesClass()
{
    // Fixes the order of release. Left to the members it would be the reverse of their
    // declaration: media data, chat, sender, buttons.
    Fsender.reset();
    Fchat.reset();
    FmediaData.reset();
    ClearArray(Fbuttons);
}

TChatClass::TChatClass(const QString &pAJsonString) : TClassPadraoList<TMessagesClass>(TBare{})
{
    FlastReceivedKey = std::make_unique<TLastReceivedKeyClass>(QString());
    Fcontact = std::make_unique<TContactClass>(QString());
    FgroupMetadata = std::make_unique<TGroupMetadataClass>(QString());
    // Holds only during the decode; each branch below replaces it.
    FKindTypeNumber = TypUndefined;
    Decode(pAJsonString, JsonOptionsDefault);

    // Case is ignored, so "Group" gives TypGroup. Any other value, the empty text included, gives
    // TypList.
    const QString kind = Fkind.toLower();
    if (kind == QLatin1String("chat"))
        FKindTypeNumber = TypContact;
    else if (kind == QLatin1String("group"))
        FKindTypeNumber = TypGroup;
    else
        FKindTypeNumber = TypList;
}

TChatClass::~TChatClass()
{
    ClearArray(Fmessages);
    Fpresence.reset();
    FlastReceivedKey.reset();
    Fcontact.reset();
    FgroupMetadata.reset();
}

TChatList::TChatList(const QString &pAJsonString) : TClassPadraoList<TChatClass>(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
}

TRetornoAllContacts::TRetornoAllContacts(const QString &pAJsonString)
    : TClassPadraoList<TContactClass>(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
}

TGetMeClass::TGetMeClass(const QString &pAJsonString, TJsonOptions) : TClassPadrao(TBare{})
{
    Fphone = std::make_unique<TPhoneClass>(QString());
    Fstatus = std::make_unique<TResponseStatusMessage>(QString());
    Decode(pAJsonString, JsonOptionsDefault);
}

TGetMeClass::~TGetMeClass()
{
    Fphone.reset();
    Fstatus.reset();
}

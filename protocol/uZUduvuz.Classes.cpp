#include "protocol/uZUduvuz.Classes.h"

#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

#include <atomic>

// --- the pause after a decode --------------------------------------------------------------------

namespace {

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

#define ZUDUVUZ_FIELD(Class, Name) JsonField<&Class::F##Name>("F" #Name)

#define ZUDUVUZ_CLASS_TABLE(Class, Base, ...)                                                                \
    const TJsonRecordClass &Class::StaticClass()                                                             \
    {                                                                                                        \
        static const TJsonRecordClass cls(#Class, &Base::StaticClass(), {__VA_ARGS__},                       \
                                          [] { return std::unique_ptr<TJsonRecord>(new Class(TBare{})); });  \
        return cls;                                                                                          \
    }

const TJsonRecordClass &TClassPadrao::StaticClass()
{
    static const TJsonRecordClass cls("TClassPadrao", nullptr, {ZUDUVUZ_FIELD(TClassPadrao, Name)},
                                      [] { return std::unique_ptr<TJsonRecord>(new TClassPadrao(TBare{})); });
    return cls;
}

const TJsonRecordClass &TClassAllGroupContacts::StaticClass()
{
    static const TJsonRecordClass cls(
        "TClassAllGroupContacts", nullptr, {ZUDUVUZ_FIELD(TClassAllGroupContacts, result)},
        [] { return std::unique_ptr<TJsonRecord>(new TClassAllGroupContacts(TBare{})); });
    return cls;
}

ZUDUVUZ_CLASS_TABLE(TClassPadraoString, TClassPadrao, ZUDUVUZ_FIELD(TClassPadraoString, Result))
ZUDUVUZ_CLASS_TABLE(TResponseConsoleMessage, TClassPadraoString, )
ZUDUVUZ_CLASS_TABLE(TResponseBattery, TClassPadrao, ZUDUVUZ_FIELD(TResponseBattery, Result))
ZUDUVUZ_CLASS_TABLE(TResponseCheckIsValidNumber, TClassPadrao,
                    ZUDUVUZ_FIELD(TResponseCheckIsValidNumber, Result),
                    ZUDUVUZ_FIELD(TResponseCheckIsValidNumber, Number))
ZUDUVUZ_CLASS_TABLE(TResponseCheckIsConnected, TClassPadrao, ZUDUVUZ_FIELD(TResponseCheckIsConnected, Result))
ZUDUVUZ_CLASS_TABLE(TOnChangeConnect, TClassPadrao, ZUDUVUZ_FIELD(TOnChangeConnect, Result))
ZUDUVUZ_CLASS_TABLE(TResponseMyNumber, TClassPadraoString, )
ZUDUVUZ_CLASS_TABLE(TResponseIsDelivered, TClassPadraoString, )
ZUDUVUZ_CLASS_TABLE(TResponseStatusMessage, TClassPadrao, ZUDUVUZ_FIELD(TResponseStatusMessage, id),
                    ZUDUVUZ_FIELD(TResponseStatusMessage, status))
ZUDUVUZ_CLASS_TABLE(TReturnCheckNumber, TClassPadrao, ZUDUVUZ_FIELD(TReturnCheckNumber, id),
                    ZUDUVUZ_FIELD(TReturnCheckNumber, valid))
ZUDUVUZ_CLASS_TABLE(TReturnIncomingCall, TClassPadrao, ZUDUVUZ_FIELD(TReturnIncomingCall, contact))
ZUDUVUZ_CLASS_TABLE(TResponseGetProfilePicThumb, TClassPadrao,
                    ZUDUVUZ_FIELD(TResponseGetProfilePicThumb, Base64))
ZUDUVUZ_CLASS_TABLE(TRetornoAllGroups, TClassPadrao, ZUDUVUZ_FIELD(TRetornoAllGroups, Numbers))
ZUDUVUZ_CLASS_TABLE(TRetornoAllGroupAdmins, TClassPadrao, ZUDUVUZ_FIELD(TRetornoAllGroupAdmins, Numbers))

ZUDUVUZ_CLASS_TABLE(TLastReceivedKeyClass, TClassPadrao, ZUDUVUZ_FIELD(TLastReceivedKeyClass, _serialized),
                    ZUDUVUZ_FIELD(TLastReceivedKeyClass, fromMe), ZUDUVUZ_FIELD(TLastReceivedKeyClass, id),
                    ZUDUVUZ_FIELD(TLastReceivedKeyClass, remote))
ZUDUVUZ_CLASS_TABLE(TProfilePicThumbObjClass, TClassPadrao, ZUDUVUZ_FIELD(TProfilePicThumbObjClass, eurl),
                    ZUDUVUZ_FIELD(TProfilePicThumbObjClass, id), ZUDUVUZ_FIELD(TProfilePicThumbObjClass, img),
                    ZUDUVUZ_FIELD(TProfilePicThumbObjClass, imgFull),
                    ZUDUVUZ_FIELD(TProfilePicThumbObjClass, tag))
ZUDUVUZ_CLASS_TABLE(TButtonsClass, TClassPadrao, ZUDUVUZ_FIELD(TButtonsClass, ID),
                    ZUDUVUZ_FIELD(TButtonsClass, DisplayText), ZUDUVUZ_FIELD(TButtonsClass, Subtype),
                    ZUDUVUZ_FIELD(TButtonsClass, SelectionId))
ZUDUVUZ_CLASS_TABLE(TChatStatesClass, TClassPadrao, ZUDUVUZ_FIELD(TChatStatesClass, teste))
ZUDUVUZ_CLASS_TABLE(TParticipantsClass, TClassPadrao, ZUDUVUZ_FIELD(TParticipantsClass, id),
                    ZUDUVUZ_FIELD(TParticipantsClass, isAdmin),
                    ZUDUVUZ_FIELD(TParticipantsClass, isSuperAdmin))
ZUDUVUZ_CLASS_TABLE(TPhoneClass, TClassPadrao, ZUDUVUZ_FIELD(TPhoneClass, device_manufacturer),
                    ZUDUVUZ_FIELD(TPhoneClass, device_model), ZUDUVUZ_FIELD(TPhoneClass, os_build_number),
                    ZUDUVUZ_FIELD(TPhoneClass, os_version), ZUDUVUZ_FIELD(TPhoneClass, mnc),
                    ZUDUVUZ_FIELD(TPhoneClass, mcc), ZUDUVUZ_FIELD(TPhoneClass, wa_version))
ZUDUVUZ_CLASS_TABLE(TMediaDataPreviewClass, TClassPadrao, ZUDUVUZ_FIELD(TMediaDataPreviewClass, _retainCount),
                    ZUDUVUZ_FIELD(TMediaDataPreviewClass, _inAutoreleasePool),
                    ZUDUVUZ_FIELD(TMediaDataPreviewClass, released),
                    ZUDUVUZ_FIELD(TMediaDataPreviewClass, body), ZUDUVUZ_FIELD(TMediaDataPreviewClass, _b64))
ZUDUVUZ_CLASS_TABLE(TMediaDataClass, TClassPadrao, ZUDUVUZ_FIELD(TMediaDataClass, type),
                    ZUDUVUZ_FIELD(TMediaDataClass, mediaStage), ZUDUVUZ_FIELD(TMediaDataClass, size),
                    ZUDUVUZ_FIELD(TMediaDataClass, filehash), ZUDUVUZ_FIELD(TMediaDataClass, mimetype),
                    ZUDUVUZ_FIELD(TMediaDataClass, mediaBlob), ZUDUVUZ_FIELD(TMediaDataClass, fullHeight),
                    ZUDUVUZ_FIELD(TMediaDataClass, fullWidth), ZUDUVUZ_FIELD(TMediaDataClass, aspectRatio),
                    ZUDUVUZ_FIELD(TMediaDataClass, animationDuration),
                    ZUDUVUZ_FIELD(TMediaDataClass, animatedAsNewMsg),
                    ZUDUVUZ_FIELD(TMediaDataClass, _swStreamingSupported),
                    ZUDUVUZ_FIELD(TMediaDataClass, _listeningToSwSupport),
                    ZUDUVUZ_FIELD(TMediaDataClass, preview))
ZUDUVUZ_CLASS_TABLE(TSenderClass, TClassPadrao, ZUDUVUZ_FIELD(TSenderClass, formattedName),
                    ZUDUVUZ_FIELD(TSenderClass, id), ZUDUVUZ_FIELD(TSenderClass, isBusiness),
                    ZUDUVUZ_FIELD(TSenderClass, isEnterprise), ZUDUVUZ_FIELD(TSenderClass, fromMe),
                    ZUDUVUZ_FIELD(TSenderClass, isMyContact), ZUDUVUZ_FIELD(TSenderClass, isPSA),
                    ZUDUVUZ_FIELD(TSenderClass, isUser), ZUDUVUZ_FIELD(TSenderClass, isWAContact),
                    ZUDUVUZ_FIELD(TSenderClass, labels), ZUDUVUZ_FIELD(TSenderClass, profilePicThumbObj),
                    ZUDUVUZ_FIELD(TSenderClass, profilePicThumb), ZUDUVUZ_FIELD(TSenderClass, pushname),
                    ZUDUVUZ_FIELD(TSenderClass, statusMute), ZUDUVUZ_FIELD(TSenderClass, type),
                    ZUDUVUZ_FIELD(TSenderClass, name), ZUDUVUZ_FIELD(TSenderClass, verifiedName))
ZUDUVUZ_CLASS_TABLE(TContactClass, TClassPadrao, ZUDUVUZ_FIELD(TContactClass, id),
                    ZUDUVUZ_FIELD(TContactClass, name), ZUDUVUZ_FIELD(TContactClass, pushname),
                    ZUDUVUZ_FIELD(TContactClass, type), ZUDUVUZ_FIELD(TContactClass, verifiedName),
                    ZUDUVUZ_FIELD(TContactClass, Msgs), ZUDUVUZ_FIELD(TContactClass, statusMute),
                    ZUDUVUZ_FIELD(TContactClass, sectionHeader), ZUDUVUZ_FIELD(TContactClass, labels),
                    ZUDUVUZ_FIELD(TContactClass, formattedName), ZUDUVUZ_FIELD(TContactClass, isMe),
                    ZUDUVUZ_FIELD(TContactClass, isMyContact), ZUDUVUZ_FIELD(TContactClass, isPSA),
                    ZUDUVUZ_FIELD(TContactClass, isUser), ZUDUVUZ_FIELD(TContactClass, isWAContact),
                    ZUDUVUZ_FIELD(TContactClass, profilePicThumb),
                    ZUDUVUZ_FIELD(TContactClass, profilePicThumbObj))
ZUDUVUZ_CLASS_TABLE(TPresenceClass, TClassPadraoList<TChatStatesClass>,
                    ZUDUVUZ_FIELD(TPresenceClass, chatstates), ZUDUVUZ_FIELD(TPresenceClass, id))
ZUDUVUZ_CLASS_TABLE(TGroupMetadataClass, TClassPadraoList<TParticipantsClass>,
                    ZUDUVUZ_FIELD(TGroupMetadataClass, creation), ZUDUVUZ_FIELD(TGroupMetadataClass, desc),
                    ZUDUVUZ_FIELD(TGroupMetadataClass, descId), ZUDUVUZ_FIELD(TGroupMetadataClass, descOwner),
                    ZUDUVUZ_FIELD(TGroupMetadataClass, descTime), ZUDUVUZ_FIELD(TGroupMetadataClass, id),
                    ZUDUVUZ_FIELD(TGroupMetadataClass, owner),
                    ZUDUVUZ_FIELD(TGroupMetadataClass, participants),
                    ZUDUVUZ_FIELD(TGroupMetadataClass, pendingParticipants),
                    ZUDUVUZ_FIELD(TGroupMetadataClass, restrict))
ZUDUVUZ_CLASS_TABLE(TMessagesClass, TClassPadrao, ZUDUVUZ_FIELD(TMessagesClass, id),
                    ZUDUVUZ_FIELD(TMessagesClass, body), ZUDUVUZ_FIELD(TMessagesClass, type),
                    ZUDUVUZ_FIELD(TMessagesClass, t), ZUDUVUZ_FIELD(TMessagesClass, notifyName),
                    ZUDUVUZ_FIELD(TMessagesClass, from), ZUDUVUZ_FIELD(TMessagesClass, fromMe),
                    ZUDUVUZ_FIELD(TMessagesClass, to), ZUDUVUZ_FIELD(TMessagesClass, self),
                    ZUDUVUZ_FIELD(TMessagesClass, ack), ZUDUVUZ_FIELD(TMessagesClass, invis),
                    ZUDUVUZ_FIELD(TMessagesClass, isNewMsg), ZUDUVUZ_FIELD(TMessagesClass, star),
                    ZUDUVUZ_FIELD(TMessagesClass, recvFresh), ZUDUVUZ_FIELD(TMessagesClass, lat),
                    ZUDUVUZ_FIELD(TMessagesClass, lng), ZUDUVUZ_FIELD(TMessagesClass, subType),
                    ZUDUVUZ_FIELD(TMessagesClass, Caption), ZUDUVUZ_FIELD(TMessagesClass, deprecatedMms3Url),
                    ZUDUVUZ_FIELD(TMessagesClass, directPath), ZUDUVUZ_FIELD(TMessagesClass, mimetype),
                    ZUDUVUZ_FIELD(TMessagesClass, filehash), ZUDUVUZ_FIELD(TMessagesClass, uploadhash),
                    ZUDUVUZ_FIELD(TMessagesClass, Size), ZUDUVUZ_FIELD(TMessagesClass, filename),
                    ZUDUVUZ_FIELD(TMessagesClass, mediaKey), ZUDUVUZ_FIELD(TMessagesClass, mediaKeyTimestamp),
                    ZUDUVUZ_FIELD(TMessagesClass, pageCount), ZUDUVUZ_FIELD(TMessagesClass, broadcast),
                    ZUDUVUZ_FIELD(TMessagesClass, mentionedJidList), ZUDUVUZ_FIELD(TMessagesClass, buttons),
                    ZUDUVUZ_FIELD(TMessagesClass, isForwarded), ZUDUVUZ_FIELD(TMessagesClass, labels),
                    ZUDUVUZ_FIELD(TMessagesClass, sender), ZUDUVUZ_FIELD(TMessagesClass, timestamp),
                    ZUDUVUZ_FIELD(TMessagesClass, content), ZUDUVUZ_FIELD(TMessagesClass, isGroupMsg),
                    ZUDUVUZ_FIELD(TMessagesClass, isMMS), ZUDUVUZ_FIELD(TMessagesClass, isMedia),
                    ZUDUVUZ_FIELD(TMessagesClass, isNotification), ZUDUVUZ_FIELD(TMessagesClass, isPSA),
                    ZUDUVUZ_FIELD(TMessagesClass, chat), ZUDUVUZ_FIELD(TMessagesClass, chatId),
                    ZUDUVUZ_FIELD(TMessagesClass, quotedMsgObj), ZUDUVUZ_FIELD(TMessagesClass, mediaData),
                    ZUDUVUZ_FIELD(TMessagesClass, profilePicThumb))
ZUDUVUZ_CLASS_TABLE(TChatClass, TClassPadraoList<TMessagesClass>, ZUDUVUZ_FIELD(TChatClass, id),
                    ZUDUVUZ_FIELD(TChatClass, pendingMsgs), ZUDUVUZ_FIELD(TChatClass, lastReceivedKey),
                    ZUDUVUZ_FIELD(TChatClass, t), ZUDUVUZ_FIELD(TChatClass, unreadCount),
                    ZUDUVUZ_FIELD(TChatClass, archive), ZUDUVUZ_FIELD(TChatClass, isReadOnly),
                    ZUDUVUZ_FIELD(TChatClass, modifyTag), ZUDUVUZ_FIELD(TChatClass, muteExpiration),
                    ZUDUVUZ_FIELD(TChatClass, notSpam), ZUDUVUZ_FIELD(TChatClass, pin),
                    ZUDUVUZ_FIELD(TChatClass, msgs), ZUDUVUZ_FIELD(TChatClass, kind),
                    ZUDUVUZ_FIELD(TChatClass, isGroup), ZUDUVUZ_FIELD(TChatClass, contact),
                    ZUDUVUZ_FIELD(TChatClass, groupMetadata), ZUDUVUZ_FIELD(TChatClass, presence),
                    ZUDUVUZ_FIELD(TChatClass, messages), ZUDUVUZ_FIELD(TChatClass, isAnnounceGrpRestrict))
ZUDUVUZ_CLASS_TABLE(TChatList, TClassPadraoList<TChatClass>, )
ZUDUVUZ_CLASS_TABLE(TRetornoAllContacts, TClassPadraoList<TContactClass>, )
ZUDUVUZ_CLASS_TABLE(TGetMeClass, TClassPadrao, ZUDUVUZ_FIELD(TGetMeClass, battery),
                    ZUDUVUZ_FIELD(TGetMeClass, locate), ZUDUVUZ_FIELD(TGetMeClass, lc),
                    ZUDUVUZ_FIELD(TGetMeClass, serverToken), ZUDUVUZ_FIELD(TGetMeClass, plugged),
                    ZUDUVUZ_FIELD(TGetMeClass, pushname), ZUDUVUZ_FIELD(TGetMeClass, lg),
                    ZUDUVUZ_FIELD(TGetMeClass, me), ZUDUVUZ_FIELD(TGetMeClass, phone),
                    ZUDUVUZ_FIELD(TGetMeClass, status))

// --- decoding ------------------------------------------------------------------------------------

namespace {

// Maps the text onto the record and, on success, pauses and logs it; answers whether the mapping
// finished. A mapping error is logged under "ERROR " + class name and keeps what was mapped.
bool DecodeRecord(TJsonRecord &PRecord, const QString &PText, TJsonOptions POptions, QString *PJsonString)
{
    try {
        if (!JsonMapText(PRecord, PText, POptions))
            return false;
        if (PJsonString)
            *PJsonString = PText;
        if (DecodePauseEnabled())
            SleepNoFreeze(10);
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
            if (c == QLatin1Char('\r') && i + 1 < n && PText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(PText.mid(start));
    return lines;
}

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
    Decode(pAJsonString, PJsonOption);
}

void TClassPadrao::Decode(const QString &pAJsonString, TJsonOptions PJsonOption)
{
    FInjectWorking = false;
    if (!DecodeRecord(*this, pAJsonString, PJsonOption, &FJsonString))
        return;
    try {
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
    if (JsonResultText(pAJsonString, value))
        Fcontact = value;
}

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
    std::unique_ptr<TClassAllGroupContacts> record(new TClassAllGroupContacts(TBare{}));
    JsonMapText(*record, AJsonString, JsonOptionsDatesOnly);
    return record;
}

TRetornoAllGroups::TRetornoAllGroups(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
    FNumbers =
        CutNumbers(FJsonString, {QStringLiteral("\""), QStringLiteral("{result:["), QStringLiteral("]}")});
}

TRetornoAllGroupAdmins::TRetornoAllGroupAdmins(const QString &pAJsonString) : TClassPadrao(TBare{})
{
    Decode(pAJsonString, JsonOptionsDefault);
    FNumbers = CutNumbers(FJsonString, {QStringLiteral("\""), QStringLiteral("{result:["),
                                        QStringLiteral("["), QStringLiteral("]"), QStringLiteral("}")});
}

TMediaDataClass::TMediaDataClass(const QString &pAJsonString) : TClassPadrao(TBare{})
{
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
    Fsender = std::make_unique<TSenderClass>(QString());
    Fchat = std::make_unique<TChatClass>(QString());
    FmediaData = std::make_unique<TMediaDataClass>(QString());
    Decode(pAJsonString, JsonOptionsDefault);
}

TMessagesClass::~TMessagesClass()
{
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
    FKindTypeNumber = TypUndefined;
    Decode(pAJsonString, JsonOptionsDefault);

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

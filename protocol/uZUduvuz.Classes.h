#pragma once
// The reply records: what the page's console replies are decoded into. Plain data holders; apart
// from decoding and a few fixed text cuts they have no behaviour.
//
// Every field is a member F<key> with a property named as the key: read it with key(), write it
// through key() = value. Nested records and record arrays are owned (std::unique_ptr); a record
// releases everything it owns when it is released.

#include "protocol/uZUduvuz.Constant.h"
#include "protocol/uZUduvuz.JsonMapper.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#define ZUDUVUZ_PROPERTY(Type, Name)                                                                         \
public:                                                                                                      \
    const Type &Name() const                                                                                 \
    {                                                                                                        \
        return F##Name;                                                                                      \
    }                                                                                                        \
    Type &Name()                                                                                             \
    {                                                                                                        \
        return F##Name;                                                                                      \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    Type F##Name{};

#define ZUDUVUZ_READONLY(Type, Name)                                                                         \
public:                                                                                                      \
    const Type &Name() const                                                                                 \
    {                                                                                                        \
        return F##Name;                                                                                      \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    Type F##Name{};

// The class table and the bare constructor the mapper uses for nested records.
#define ZUDUVUZ_RECORD(Class, Base)                                                                          \
public:                                                                                                      \
    static const TJsonRecordClass &StaticClass();                                                            \
    const TJsonRecordClass &RecordClass() const override                                                     \
    {                                                                                                        \
        return StaticClass();                                                                                \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    explicit Class(TBare) : Base(TBare{}) {}

// A record whose constructor is the plain decode of its text.
#define ZUDUVUZ_PLAIN_RECORD(Class, Base)                                                                    \
public:                                                                                                      \
    explicit Class(const QString &pAJsonString, TJsonOptions PJsonOption = JsonOptionsDefault)               \
        : Base(TBare{})                                                                                      \
    {                                                                                                        \
        Decode(pAJsonString, PJsonOption);                                                                   \
    }                                                                                                        \
    ZUDUVUZ_RECORD(Class, Base)

// The 10 ms message-processing pause after each successful top-level decode lets window events run
// while large replies arrive. Measurements and windowless tools switch it off; the program never does.
void SetDecodePauseEnabled(bool PEnabled);
bool DecodePauseEnabled();

// Marks the bare constructor that does no work of its own.
struct TBare
{
};

class TClassPadrao : public TJsonRecord
{
public:
    static const TJsonRecordClass &StaticClass();
    const TJsonRecordClass &RecordClass() const override { return StaticClass(); }

    // Decodes the text; never fails: bad text gives a record with empty fields.
    explicit TClassPadrao(const QString &pAJsonString, TJsonOptions PJsonOption = JsonOptionsDefault);

    ZUDUVUZ_READONLY(QString, JsonString)
    ZUDUVUZ_READONLY(QString, Name)
    ZUDUVUZ_READONLY(TTypeHeader, TypeHeader)
    ZUDUVUZ_PROPERTY(bool, InjectWorking)

protected:
    explicit TClassPadrao(TBare) { FTypeHeader = Th_None; }
    // The decoding steps: map, keep the text, pause, log, work out the kind.
    void Decode(const QString &pAJsonString, TJsonOptions PJsonOption);
};

class TClassPadraoString : public TClassPadrao
{
    ZUDUVUZ_RECORD(TClassPadraoString, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, Result)
};

template <class T> class TClassPadraoList : public TClassPadrao
{
public:
    static const TJsonRecordClass &StaticClass()
    {
        static const TJsonRecordClass cls("TClassPadraoList", &TClassPadrao::StaticClass(),
                                          {JsonField<&TClassPadraoList::Fresult>("Fresult")},
                                          [] { return std::unique_ptr<TJsonRecord>(); });
        return cls;
    }
    const TJsonRecordClass &RecordClass() const override { return StaticClass(); }
    ~TClassPadraoList() override { ClearArray(Fresult); }

    // The array under the key "result". A presence record makes it the same array as chatstates.
    const std::vector<std::unique_ptr<T>> &result() const { return *FresultRef; }
    std::vector<std::unique_ptr<T>> &result() { return *FresultRef; }

protected:
    explicit TClassPadraoList(TBare) : TClassPadrao(TBare{}) {}
    std::vector<std::unique_ptr<T>> Fresult;
    std::vector<std::unique_ptr<T>> *FresultRef = &Fresult;
};

// --- small replies -------------------------------------------------------------------------------

// The envelope of one console line: name and result (the inner text when result is a string).
class TResponseConsoleMessage : public TClassPadraoString
{
    ZUDUVUZ_PLAIN_RECORD(TResponseConsoleMessage, TClassPadraoString)
};

class TResponseBattery : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseBattery, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, Result)
};

class TResponseCheckIsValidNumber : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseCheckIsValidNumber, TClassPadrao)
    ZUDUVUZ_PROPERTY(bool, Result)
    ZUDUVUZ_PROPERTY(QString, Number)
};

class TResponseCheckIsConnected : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseCheckIsConnected, TClassPadrao)
    ZUDUVUZ_PROPERTY(bool, Result)
};

class TOnChangeConnect : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TOnChangeConnect, TClassPadrao)
    ZUDUVUZ_PROPERTY(bool, Result)
};

// Result is cut to the part before the first "@" (the bare number).
class TResponseMyNumber : public TClassPadraoString
{
public:
    explicit TResponseMyNumber(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TResponseMyNumber, TClassPadraoString)
};

class TResponseIsDelivered : public TClassPadraoString
{
    ZUDUVUZ_PLAIN_RECORD(TResponseIsDelivered, TClassPadraoString)
};

class TResponseStatusMessage : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseStatusMessage, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(QString, status)
};

class TReturnCheckNumber : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TReturnCheckNumber, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(bool, valid)
};

// Only the value of "result" is taken, as text; no generic mapping, no log.
class TReturnIncomingCall : public TClassPadrao
{
public:
    explicit TReturnIncomingCall(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TReturnIncomingCall, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, contact)
};

// The picture is cut out of the reply text by position; no parsing, no log.
class TResponseGetProfilePicThumb : public TClassPadrao
{
public:
    explicit TResponseGetProfilePicThumb(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TResponseGetProfilePicThumb, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, Base64)
};

// Decoded and logged like the other records, but without JsonString, Name or TypeHeader.
class TClassAllGroupContacts : public TJsonRecord
{
public:
    explicit TClassAllGroupContacts(const QString &pAJsonString,
                                    TJsonOptions PJsonOption = JsonOptionsDefault);
    static const TJsonRecordClass &StaticClass();
    const TJsonRecordClass &RecordClass() const override { return StaticClass(); }

    // A new record from JSON text by the mapping rules: none for empty text or null; text that is
    // not a JSON object raises an Exception.
    static std::unique_ptr<TClassAllGroupContacts> FromJsonString(const QString &AJsonString);

    ZUDUVUZ_PROPERTY(QString, result)

protected:
    explicit TClassAllGroupContacts(TBare) {}
};

// Group ids rebuilt line by line from the reply text.
class TRetornoAllGroups : public TClassPadrao
{
public:
    explicit TRetornoAllGroups(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TRetornoAllGroups, TClassPadrao)
    ZUDUVUZ_READONLY(QStringList, Numbers)
};

class TRetornoAllGroupAdmins : public TClassPadrao
{
public:
    explicit TRetornoAllGroupAdmins(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TRetornoAllGroupAdmins, TClassPadrao)
    ZUDUVUZ_READONLY(QStringList, Numbers)
};

// --- chats, messages, contacts -------------------------------------------------------------------

class TLastReceivedKeyClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TLastReceivedKeyClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, _serialized)
    ZUDUVUZ_PROPERTY(bool, fromMe)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(QString, remote)
};

class TProfilePicThumbObjClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TProfilePicThumbObjClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, eurl)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(QString, img)
    ZUDUVUZ_PROPERTY(QString, imgFull)
    ZUDUVUZ_PROPERTY(QString, tag)
};

class TButtonsClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TButtonsClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, ID)
    ZUDUVUZ_PROPERTY(QString, DisplayText)
    ZUDUVUZ_PROPERTY(QString, Subtype)
    ZUDUVUZ_PROPERTY(QString, SelectionId)
};

class TChatStatesClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TChatStatesClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, teste)
};

class TParticipantsClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TParticipantsClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(bool, isAdmin)
    ZUDUVUZ_PROPERTY(bool, isSuperAdmin)
};

class TPhoneClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TPhoneClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, device_manufacturer)
    ZUDUVUZ_PROPERTY(QString, device_model)
    ZUDUVUZ_PROPERTY(QString, os_build_number)
    ZUDUVUZ_PROPERTY(QString, os_version)
    ZUDUVUZ_PROPERTY(QString, mnc)
    ZUDUVUZ_PROPERTY(QString, mcc)
    ZUDUVUZ_PROPERTY(QString, wa_version)
};

class TMediaDataPreviewClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TMediaDataPreviewClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(int, _retainCount)
    ZUDUVUZ_PROPERTY(bool, _inAutoreleasePool)
    ZUDUVUZ_PROPERTY(bool, released)
    ZUDUVUZ_PROPERTY(QString, body)
    ZUDUVUZ_PROPERTY(QString, _b64)
};

class TMediaDataClass : public TClassPadrao
{
public:
    explicit TMediaDataClass(const QString &pAJsonString);
    ~TMediaDataClass() override;
    ZUDUVUZ_RECORD(TMediaDataClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, type)
    ZUDUVUZ_PROPERTY(QString, mediaStage)
    ZUDUVUZ_PROPERTY(double, size)
    ZUDUVUZ_PROPERTY(QString, filehash)
    ZUDUVUZ_PROPERTY(QString, mimetype)
    ZUDUVUZ_PROPERTY(QString, mediaBlob)
    ZUDUVUZ_PROPERTY(int, fullHeight)
    ZUDUVUZ_PROPERTY(int, fullWidth)
    ZUDUVUZ_PROPERTY(double, aspectRatio)
    ZUDUVUZ_PROPERTY(double, animationDuration)
    ZUDUVUZ_PROPERTY(bool, animatedAsNewMsg)
    ZUDUVUZ_PROPERTY(bool, _swStreamingSupported)
    ZUDUVUZ_PROPERTY(bool, _listeningToSwSupport)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TMediaDataPreviewClass>, preview)
};

class TSenderClass : public TClassPadrao
{
public:
    explicit TSenderClass(const QString &pAJsonString);
    ~TSenderClass() override;
    ZUDUVUZ_RECORD(TSenderClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, formattedName)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(bool, isBusiness)
    ZUDUVUZ_PROPERTY(bool, isEnterprise)
    ZUDUVUZ_PROPERTY(bool, fromMe)
    ZUDUVUZ_PROPERTY(bool, isMyContact)
    ZUDUVUZ_PROPERTY(bool, isPSA)
    ZUDUVUZ_PROPERTY(bool, isUser)
    ZUDUVUZ_PROPERTY(bool, isWAContact)
    ZUDUVUZ_PROPERTY(QStringList, labels)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TProfilePicThumbObjClass>, profilePicThumbObj)
    ZUDUVUZ_PROPERTY(QString, profilePicThumb)
    ZUDUVUZ_PROPERTY(QString, pushname)
    ZUDUVUZ_PROPERTY(bool, statusMute)
    ZUDUVUZ_PROPERTY(QString, type)
    ZUDUVUZ_PROPERTY(QString, name) // takes the place of the reply name, which stays empty
    ZUDUVUZ_PROPERTY(QString, verifiedName)
};

class TContactClass : public TClassPadrao
{
public:
    explicit TContactClass(const QString &pAJsonString);
    ~TContactClass() override;
    ZUDUVUZ_RECORD(TContactClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(QString, name) // takes the place of the reply name, which stays empty
    ZUDUVUZ_PROPERTY(QString, pushname)
    ZUDUVUZ_PROPERTY(QString, type)
    ZUDUVUZ_PROPERTY(QString, verifiedName)
    ZUDUVUZ_PROPERTY(QString, Msgs)
    ZUDUVUZ_PROPERTY(bool, statusMute)
    ZUDUVUZ_PROPERTY(QString, sectionHeader)
    ZUDUVUZ_PROPERTY(QStringList, labels)
    ZUDUVUZ_PROPERTY(QString, formattedName)
    ZUDUVUZ_PROPERTY(bool, isMe)
    ZUDUVUZ_PROPERTY(bool, isMyContact)
    ZUDUVUZ_PROPERTY(bool, isPSA)
    ZUDUVUZ_PROPERTY(bool, isUser)
    ZUDUVUZ_PROPERTY(bool, isWAContact)
    ZUDUVUZ_PROPERTY(QString, profilePicThumb)

protected:
    // Decoded and owned, not exposed.
    std::unique_ptr<TProfilePicThumbObjClass> FprofilePicThumbObj;
};

class TPresenceClass : public TClassPadraoList<TChatStatesClass>
{
public:
    explicit TPresenceClass(const QString &pAJsonString);
    ~TPresenceClass() override;
    ZUDUVUZ_RECORD(TPresenceClass, TClassPadraoList<TChatStatesClass>)
    ZUDUVUZ_PROPERTY(std::vector<std::unique_ptr<TChatStatesClass>>, chatstates)
    ZUDUVUZ_PROPERTY(QString, id)
};

class TGroupMetadataClass : public TClassPadraoList<TParticipantsClass>
{
public:
    explicit TGroupMetadataClass(const QString &pAJsonString);
    ~TGroupMetadataClass() override;
    ZUDUVUZ_RECORD(TGroupMetadataClass, TClassPadraoList<TParticipantsClass>)
    ZUDUVUZ_PROPERTY(double, creation)
    ZUDUVUZ_PROPERTY(QString, desc)
    ZUDUVUZ_PROPERTY(QString, descId)
    ZUDUVUZ_PROPERTY(QString, descOwner)
    ZUDUVUZ_PROPERTY(double, descTime)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(QString, owner)
    ZUDUVUZ_PROPERTY(std::vector<std::unique_ptr<TParticipantsClass>>, participants)
    ZUDUVUZ_PROPERTY(std::vector<std::unique_ptr<TParticipantsClass>>, pendingParticipants)
    ZUDUVUZ_PROPERTY(bool, restrict)
};

class TChatClass;

class TMessagesClass : public TClassPadrao
{
public:
    explicit TMessagesClass(const QString &pAJsonString);
    ~TMessagesClass() override;
    ZUDUVUZ_RECORD(TMessagesClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(QString, body)
    ZUDUVUZ_PROPERTY(QString, type)
    ZUDUVUZ_PROPERTY(double, t)
    ZUDUVUZ_PROPERTY(QString, notifyName)
    ZUDUVUZ_PROPERTY(QString, from)
    ZUDUVUZ_PROPERTY(bool, fromMe)
    ZUDUVUZ_PROPERTY(QString, to)
    ZUDUVUZ_PROPERTY(QString, self)
    ZUDUVUZ_PROPERTY(double, ack)
    ZUDUVUZ_PROPERTY(bool, invis)
    ZUDUVUZ_PROPERTY(bool, isNewMsg)
    ZUDUVUZ_PROPERTY(bool, star)
    ZUDUVUZ_PROPERTY(bool, recvFresh)
    ZUDUVUZ_PROPERTY(double, lat)
    ZUDUVUZ_PROPERTY(double, lng)
    ZUDUVUZ_PROPERTY(QString, subType)
    ZUDUVUZ_PROPERTY(QString, Caption)
    ZUDUVUZ_PROPERTY(QString, deprecatedMms3Url)
    ZUDUVUZ_PROPERTY(QString, directPath)
    ZUDUVUZ_PROPERTY(QString, mimetype)
    ZUDUVUZ_PROPERTY(QString, filehash)
    ZUDUVUZ_PROPERTY(QString, uploadhash)
    ZUDUVUZ_PROPERTY(double, Size)
    ZUDUVUZ_PROPERTY(QString, filename)
    ZUDUVUZ_PROPERTY(QString, mediaKey)
    ZUDUVUZ_PROPERTY(double, mediaKeyTimestamp)
    ZUDUVUZ_PROPERTY(double, pageCount)
    ZUDUVUZ_PROPERTY(bool, broadcast)
    ZUDUVUZ_PROPERTY(QStringList, mentionedJidList)
    ZUDUVUZ_PROPERTY(std::vector<std::unique_ptr<TButtonsClass>>, buttons)
    ZUDUVUZ_PROPERTY(bool, isForwarded)
    ZUDUVUZ_PROPERTY(QStringList, labels)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TSenderClass>, sender)
    ZUDUVUZ_PROPERTY(double, timestamp)
    ZUDUVUZ_PROPERTY(QString, content)
    ZUDUVUZ_PROPERTY(bool, isGroupMsg)
    ZUDUVUZ_PROPERTY(bool, isMMS)
    ZUDUVUZ_PROPERTY(bool, isMedia)
    ZUDUVUZ_PROPERTY(bool, isNotification)
    ZUDUVUZ_PROPERTY(bool, isPSA)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TChatClass>, chat)
    ZUDUVUZ_PROPERTY(QString, chatId)
    ZUDUVUZ_PROPERTY(QString, quotedMsgObj)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TMediaDataClass>, mediaData)
    ZUDUVUZ_PROPERTY(QString, profilePicThumb)
};

class TChatClass : public TClassPadraoList<TMessagesClass>
{
public:
    explicit TChatClass(const QString &pAJsonString);
    ~TChatClass() override;
    ZUDUVUZ_RECORD(TChatClass, TClassPadraoList<TMessagesClass>)
    ZUDUVUZ_PROPERTY(QString, id)
    ZUDUVUZ_PROPERTY(bool, pendingMsgs)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TLastReceivedKeyClass>, lastReceivedKey)
    ZUDUVUZ_PROPERTY(double, t)
    ZUDUVUZ_PROPERTY(double, unreadCount)
    ZUDUVUZ_PROPERTY(bool, archive)
    ZUDUVUZ_PROPERTY(bool, isReadOnly)
    ZUDUVUZ_PROPERTY(double, modifyTag)
    ZUDUVUZ_PROPERTY(double, muteExpiration)
    ZUDUVUZ_PROPERTY(bool, notSpam)
    ZUDUVUZ_PROPERTY(double, pin)
    ZUDUVUZ_PROPERTY(QString, msgs)
    ZUDUVUZ_PROPERTY(QString, kind)
    ZUDUVUZ_READONLY(TTypeNumber, KindTypeNumber) // from kind, only when decoded from text directly
    ZUDUVUZ_PROPERTY(bool, isGroup)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TContactClass>, contact)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TGroupMetadataClass>, groupMetadata)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TPresenceClass>, presence)
    ZUDUVUZ_PROPERTY(std::vector<std::unique_ptr<TMessagesClass>>, messages)
    ZUDUVUZ_PROPERTY(bool, isAnnounceGrpRestrict)
};

class TChatList : public TClassPadraoList<TChatClass>
{
public:
    explicit TChatList(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TChatList, TClassPadraoList<TChatClass>)
};

class TRetornoAllContacts : public TClassPadraoList<TContactClass>
{
public:
    explicit TRetornoAllContacts(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TRetornoAllContacts, TClassPadraoList<TContactClass>)
};

class TGetMeClass : public TClassPadrao
{
public:
    // The options are accepted and ignored: the get-me reply is always decoded with the default set.
    explicit TGetMeClass(const QString &pAJsonString, TJsonOptions PJsonOption = JsonOptionsDefault);
    ~TGetMeClass() override;
    ZUDUVUZ_RECORD(TGetMeClass, TClassPadrao)
    ZUDUVUZ_PROPERTY(int, battery)
    ZUDUVUZ_PROPERTY(QString, locate)
    ZUDUVUZ_PROPERTY(QString, lc)
    ZUDUVUZ_PROPERTY(QString, serverToken)
    ZUDUVUZ_PROPERTY(bool, plugged)
    ZUDUVUZ_PROPERTY(QString, pushname)
    ZUDUVUZ_PROPERTY(QString, lg)
    ZUDUVUZ_PROPERTY(QString, me)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TPhoneClass>, phone)
    ZUDUVUZ_PROPERTY(std::unique_ptr<TResponseStatusMessage>, status)
};

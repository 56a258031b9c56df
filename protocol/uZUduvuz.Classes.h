/*
 * Declares the typed records for decoded replies and the macros that write their members,
 * accessors and table entries from one list. TClassPadrao adds the name, the kept text and the
 * kind to the mapper's record type; below it some classes share a single Result text, others an
 * owned array named result, and the rest bring fields of their own. A record is made either by its
 * text constructor, which does all the work of the class, or by the protected bare constructor,
 * which the table's factory uses for nested records. What a text constructor does beyond mapping
 * is therefore absent in nested records.
 */
#pragma once
// The reply records: what the page's console replies are decoded into. Plain data holders; apart
// from decoding and a few fixed text cuts they have no behaviour.
//
// Every field is a member F<key> with a property named as the key: read it with key(), write it
// through key() = value. Nested records and record arrays are owned (std::unique_ptr); a record
// releases everything it owns when it is released.
//
// A record's JSON fields are written once, in its field list ZUDUVUZ_<Class>_FIELDS: one entry
// F(Access, Type, Key) per field, in the order the mapper reads and writes them. The list declares
// the members and accessors in the class (ZUDUVUZ_FIELDS) and is the class's field table in the
// source (ZUDUVUZ_CLASS_TABLE). Access: PROPERTY (read and write), READONLY (read only) or OWNED
// (decoded and owned, no accessor). What a record works out itself is declared beside the list.

#include "protocol/uZUduvuz.Constant.h"
#include "protocol/uZUduvuz.JsonMapper.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// PROPERTY(bool, fromMe) gives the member FfromMe and two accessors fromMe(). The {}
// value-initialises the member, so a field that nothing sets reads as false, 0, an empty text or a
// null pointer. The expansion ends in a protected section: a declaration that follows it in the
// class is protected unless it brings its own label.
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

// Callers get a const reference and nothing to write through. The class itself still assigns the
// member, and a READONLY entry in a field list is also written through the class table.
#define ZUDUVUZ_READONLY(Type, Name)                                                                         \
public:                                                                                                      \
    const Type &Name() const                                                                                 \
    {                                                                                                        \
        return F##Name;                                                                                      \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    Type F##Name{};

// A member with no accessor.
#define ZUDUVUZ_OWNED(Type, Name)                                                                            \
protected:                                                                                                   \
    Type F##Name{};

// The members and accessors of a field list.
#define ZUDUVUZ_DECLARE_FIELD(Access, Type, Name) ZUDUVUZ_##Access(Type, Name)
// List is the name of a field-list macro, called here with another macro as its argument. Access
// is pasted into a name, so an entry F(OWNED, ...) ends up in ZUDUVUZ_OWNED. A type with a comma
// outside parentheses, such as a map, would be split into two macro arguments and needs an alias
// first.
#define ZUDUVUZ_FIELDS(List) List(ZUDUVUZ_DECLARE_FIELD)

// The field-table entries of a field list, inside a member of the class TSelf.
#define ZUDUVUZ_FIELD_ENTRY(Access, Type, Name) JsonField<&TSelf::F##Name>("F" #Name),
// Each entry carries the member's name with its prefix, "FfromMe" for fromMe, and its own trailing
// comma, which a braced list allows; ZUDUVUZ_NO_FIELDS leaves the braces empty. The enclosing
// function has to define TSelf and be a member of the class, because the fields are protected.
#define ZUDUVUZ_FIELD_ENTRIES(List) List(ZUDUVUZ_FIELD_ENTRY)
// For a record without fields of its own.
#define ZUDUVUZ_NO_FIELDS(F)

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
// DecodeRecord asks this after each text that mapped to the end, so a change takes effect with the
// next decode.
bool DecodePauseEnabled();

// Marks the bare constructor that does no work of its own.
struct TBare
{
};

// The one field of the base that comes from the reply. The type header is worked out from it, so
// it has to be mapped before the header can be set.
#define ZUDUVUZ_TClassPadrao_FIELDS(F) F(READONLY, QString, Name)

// Base of the replies that carry a name and a kind. JsonString is stored only once the mapping has
// finished, so after decoding a text that is not empty, an empty JsonString tells a failed decode
// from a reply whose fields are merely empty or false.
class TClassPadrao : public TJsonRecord
{
public:
    // The table is a function-local static, which C++ initialises once, on first use, even with
    // several threads. Building a derived table calls this function for the base pointer, so the
    // base's table is ready first whatever the order of use.
    static const TJsonRecordClass &StaticClass();
    // Written out because ZUDUVUZ_RECORD does not fit here: its bare constructor has an empty
    // body, while the one of this class has to set the header.
    const TJsonRecordClass &RecordClass() const override { return StaticClass(); }

    // Decodes the text; never fails: bad text gives a record with empty fields.
    explicit TClassPadrao(const QString &pAJsonString, TJsonOptions PJsonOption = JsonOptionsDefault);

    // Stands beside the field list, as do TypeHeader and InjectWorking, so the class table does
    // not name them: Decode sets them, the reply does not.
    ZUDUVUZ_READONLY(QString, JsonString)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TClassPadrao_FIELDS)
    ZUDUVUZ_READONLY(TTypeHeader, TypeHeader)
    ZUDUVUZ_PROPERTY(bool, InjectWorking)

protected:
    // Th_None is set explicitly because the {} in the member's declaration gives the enumerator of
    // value 0, whichever that is. A nested record made by the factory stops here: Decode does not
    // run for it, so its header stays Th_None and its JsonString empty even if its name was
    // mapped.
    explicit TClassPadrao(TBare) { FTypeHeader = Th_None; }
    // The decoding steps: map, keep the text, pause, log, work out the kind.
    void Decode(const QString &pAJsonString, TJsonOptions PJsonOption);
};

#define ZUDUVUZ_TClassPadraoString_FIELDS(F) F(PROPERTY, QString, Result)

// Base for replies whose result is a single text. The classes derived from it list no fields of
// their own; Result reaches them through the link to this class's table.
class TClassPadraoString : public TClassPadrao
{
    // The macro opens with its own public label, so the class needs none before it. It adds no
    // text constructor: a plain object of this type comes from the table's factory alone.
    ZUDUVUZ_RECORD(TClassPadraoString, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TClassPadraoString_FIELDS)
};

// T is the parameter of the class template below, so this list works only inside that template.
// The field is OWNED because result() is written by hand to go through FresultRef.
#define ZUDUVUZ_TClassPadraoList_FIELDS(F)                                                                   \
    F(OWNED, std::vector<std::unique_ptr<T>>, result) /* read through result() */

// Base for replies that carry an array of records. The vector owns its elements: moving a
// unique_ptr out of it takes that record over and leaves an empty slot behind, so code that walks
// the array afterwards has to test each slot.
template <class T> class TClassPadraoList : public TClassPadrao
{
public:
    // Defined in the header because each element type gets a function and a table of its own. The
    // tables for chats and for contacts are separate objects, though both carry the name
    // TClassPadraoList.
    static const TJsonRecordClass &StaticClass()
    {
        using TSelf = TClassPadraoList;
        // The factory answers null because this template serves only as a base: its table is a
        // link in the chain from a derived class to TClassPadrao and creates nothing itself.
        static const TJsonRecordClass cls("TClassPadraoList", &TClassPadrao::StaticClass(),
                                          {ZUDUVUZ_FIELD_ENTRIES(ZUDUVUZ_TClassPadraoList_FIELDS)},
                                          [] { return std::unique_ptr<TJsonRecord>(); });
        return cls;
    }
    const TJsonRecordClass &RecordClass() const override { return StaticClass(); }
    // Releases Fresult itself and not result(). In a presence record result() may refer to a
    // member of the derived class, and derived members are already destroyed when a base
    // destructor runs.
    ~TClassPadraoList() override { ClearArray(Fresult); }

    // The array under the key "result". A presence record makes it the same array as chatstates.
    const std::vector<std::unique_ptr<T>> &result() const { return *FresultRef; }
    // The writable form: a record appended through it belongs to this one from then on.
    std::vector<std::unique_ptr<T>> &result() { return *FresultRef; }

    ZUDUVUZ_FIELDS(ZUDUVUZ_TClassPadraoList_FIELDS)

protected:
    explicit TClassPadraoList(TBare) : TClassPadrao(TBare{}) {}
    // Names the record's own Fresult unless a derived constructor redirects it, as TPresenceClass
    // does. The address lies inside the object, so a record has to stay where it was built; hand
    // it on through a unique_ptr, which moves the pointer and not the object.
    std::vector<std::unique_ptr<T>> *FresultRef = &Fresult;
};

// --- small replies -------------------------------------------------------------------------------

// The envelope of one console line: name and result (the inner text when result is a string).
class TResponseConsoleMessage : public TClassPadraoString
{
    // DecodeRecord compares this class's name as text to keep the envelope out of its log.
    // Renaming the class means changing that string too, or each envelope is logged there as well.
    ZUDUVUZ_PLAIN_RECORD(TResponseConsoleMessage, TClassPadraoString)
};

#define ZUDUVUZ_TResponseBattery_FIELDS(F) F(PROPERTY, QString, Result)

// Declares a Result of its own instead of deriving from TClassPadraoString, so it cannot be passed
// where that type is expected.
class TResponseBattery : public TClassPadrao
{
    // The macro calls Decode in the body of this class's own constructor. By then the members have
    // had their {} initialisers and RecordClass() answers for this class; called from a base
    // constructor, the decode would see the base's table, and the initialisers would run after it.
    ZUDUVUZ_PLAIN_RECORD(TResponseBattery, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TResponseBattery_FIELDS)
};

#define ZUDUVUZ_TResponseCheckIsValidNumber_FIELDS(F)                                                        \
    F(PROPERTY, bool, Result)                                                                                \
    F(PROPERTY, QString, Number)

// Result reads false both when the reply says so and when the text could not be mapped. Check
// JsonString, which is empty in the second case, where the difference matters.
class TResponseCheckIsValidNumber : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseCheckIsValidNumber, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TResponseCheckIsValidNumber_FIELDS)
};

#define ZUDUVUZ_TResponseCheckIsConnected_FIELDS(F) F(PROPERTY, bool, Result)

// Starts from false like every bool field, so a reply that cannot be mapped reads as not
// connected.
class TResponseCheckIsConnected : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseCheckIsConnected, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TResponseCheckIsConnected_FIELDS)
};

#define ZUDUVUZ_TOnChangeConnect_FIELDS(F) F(PROPERTY, bool, Result)

// Has the same shape as TResponseCheckIsConnected but is a type of its own: the class name, which
// heads the log entry of a reply, keeps the two apart.
class TOnChangeConnect : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TOnChangeConnect, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TOnChangeConnect_FIELDS)
};

// Result is cut to the part before the first "@" (the bare number).
class TResponseMyNumber : public TClassPadraoString
{
public:
    explicit TResponseMyNumber(const QString &pAJsonString);
    // ZUDUVUZ_RECORD adds just the table and the bare constructor; the text constructor is written
    // out because it has to cut Result after decoding. A record made through the factory would
    // hold the uncut text.
    ZUDUVUZ_RECORD(TResponseMyNumber, TClassPadraoString)
};

// Differs from its base in two things: it can be built from text by anyone, and it has its own
// class name in the log.
class TResponseIsDelivered : public TClassPadraoString
{
    ZUDUVUZ_PLAIN_RECORD(TResponseIsDelivered, TClassPadraoString)
};

#define ZUDUVUZ_TResponseStatusMessage_FIELDS(F)                                                             \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, QString, status)

// Used in two places: as a reply of its own, and nested in TGetMeClass, where it is filled as part
// of the outer text and so has no JsonString of its own.
class TResponseStatusMessage : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TResponseStatusMessage, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TResponseStatusMessage_FIELDS)
};

#define ZUDUVUZ_TReturnCheckNumber_FIELDS(F)                                                                 \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, bool, valid)

// valid starts as false, so a text that cannot be mapped counts as not valid until the caller
// looks at JsonString.
class TReturnCheckNumber : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TReturnCheckNumber, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TReturnCheckNumber_FIELDS)
};

#define ZUDUVUZ_TReturnIncomingCall_FIELDS(F) F(PROPERTY, QString, contact)

// Only the value of "result" is taken, as text; no generic mapping, no log.
class TReturnIncomingCall : public TClassPadrao
{
public:
    // Decode does not run, so Name and JsonString stay empty and TypeHeader stays Th_None: the
    // kind of the reply has to be known before this record is built. An empty contact() means that
    // no value was found or that the value was empty.
    explicit TReturnIncomingCall(const QString &pAJsonString);
    // contact is in the class table even though the text constructor does not go through the
    // mapper.
    ZUDUVUZ_RECORD(TReturnIncomingCall, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TReturnIncomingCall_FIELDS)
};

#define ZUDUVUZ_TResponseGetProfilePicThumb_FIELDS(F) F(PROPERTY, QString, Base64)

// The picture is cut out of the reply text by position; no parsing, no log.
class TResponseGetProfilePicThumb : public TClassPadrao
{
public:
    // The cut counts characters, so the text has to be passed just as the page sent it. Output of
    // a JSON formatter, with its added spaces and line breaks, would shift the picture's start.
    explicit TResponseGetProfilePicThumb(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TResponseGetProfilePicThumb, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TResponseGetProfilePicThumb_FIELDS)
};

#define ZUDUVUZ_TClassAllGroupContacts_FIELDS(F) F(PROPERTY, QString, result)

// Decoded and logged like the other records, but without JsonString, Name or TypeHeader.
class TClassAllGroupContacts : public TJsonRecord
{
public:
    // An exception during the mapping is caught and logged here and the record keeps what it has;
    // FromJsonString lets the exception reach the caller. Choose between the two by who is to deal
    // with an unreadable reply.
    explicit TClassAllGroupContacts(const QString &pAJsonString,
                                    TJsonOptions PJsonOption = JsonOptionsDefault);
    static const TJsonRecordClass &StaticClass();
    const TJsonRecordClass &RecordClass() const override { return StaticClass(); }

    // A new record from JSON text by the mapping rules: none for empty text or null; text that is
    // not a JSON object raises an Exception.
    static std::unique_ptr<TClassAllGroupContacts> FromJsonString(const QString &AJsonString);

    // result is a single text here, unlike the record array of the same name in TClassPadraoList.
    ZUDUVUZ_FIELDS(ZUDUVUZ_TClassAllGroupContacts_FIELDS)

protected:
    explicit TClassAllGroupContacts(TBare) {}
};

#define ZUDUVUZ_TRetornoAllGroups_FIELDS(F) F(READONLY, QStringList, Numbers)

// Group ids rebuilt line by line from the reply text.
class TRetornoAllGroups : public TClassPadrao
{
public:
    // The lines are cut and not compared, so ids keep the order of the reply and repeated ids stay
    // repeated.
    explicit TRetornoAllGroups(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TRetornoAllGroups, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TRetornoAllGroups_FIELDS)
};

#define ZUDUVUZ_TRetornoAllGroupAdmins_FIELDS(F) F(READONLY, QStringList, Numbers)

// Differs from TRetornoAllGroups in the removals alone: single brackets and the closing brace go
// wherever they stand, so an entry that contained one itself would lose it.
class TRetornoAllGroupAdmins : public TClassPadrao
{
public:
    // The cut reads JsonString, so it needs the decode to have finished before it; the mapper's
    // own value for Numbers is not kept.
    explicit TRetornoAllGroupAdmins(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TRetornoAllGroupAdmins, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TRetornoAllGroupAdmins_FIELDS)
};

// --- chats, messages, contacts -------------------------------------------------------------------

#define ZUDUVUZ_TLastReceivedKeyClass_FIELDS(F)                                                              \
    F(PROPERTY, QString, _serialized)                                                                        \
    F(PROPERTY, bool, fromMe)                                                                                \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, QString, remote)

// Part of a chat. The text constructor of TChatClass puts an empty one in place first, while a
// chat made through the factory starts with a null pointer.
class TLastReceivedKeyClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TLastReceivedKeyClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TLastReceivedKeyClass_FIELDS)
};

#define ZUDUVUZ_TProfilePicThumbObjClass_FIELDS(F)                                                           \
    F(PROPERTY, QString, eurl)                                                                               \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, QString, img)                                                                                \
    F(PROPERTY, QString, imgFull)                                                                            \
    F(PROPERTY, QString, tag)

// Shared by senders and contacts, each owning its own object. A sender gives it out through
// profilePicThumbObj(); a contact keeps it without an accessor.
class TProfilePicThumbObjClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TProfilePicThumbObjClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TProfilePicThumbObjClass_FIELDS)
};

#define ZUDUVUZ_TButtonsClass_FIELDS(F)                                                                      \
    F(PROPERTY, QString, ID)                                                                                 \
    F(PROPERTY, QString, DisplayText)                                                                        \
    F(PROPERTY, QString, Subtype)                                                                            \
    F(PROPERTY, QString, SelectionId)

// One entry of a message's buttons. The message owns it and releases it in its destructor.
class TButtonsClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TButtonsClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TButtonsClass_FIELDS)
};

#define ZUDUVUZ_TChatStatesClass_FIELDS(F) F(PROPERTY, QString, teste)

// Element type of both arrays of a presence record, chatstates and the inherited result. The two
// have to agree, because TPresenceClass points FresultRef, typed for the one, at the other.
class TChatStatesClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TChatStatesClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TChatStatesClass_FIELDS)
};

#define ZUDUVUZ_TParticipantsClass_FIELDS(F)                                                                 \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, bool, isAdmin)                                                                               \
    F(PROPERTY, bool, isSuperAdmin)

// One type serves three arrays of TGroupMetadataClass: participants, pendingParticipants and the
// inherited result.
class TParticipantsClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TParticipantsClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TParticipantsClass_FIELDS)
};

#define ZUDUVUZ_TPhoneClass_FIELDS(F)                                                                        \
    F(PROPERTY, QString, device_manufacturer)                                                                \
    F(PROPERTY, QString, device_model)                                                                       \
    F(PROPERTY, QString, os_build_number)                                                                    \
    F(PROPERTY, QString, os_version)                                                                         \
    F(PROPERTY, QString, mnc)                                                                                \
    F(PROPERTY, QString, mcc)                                                                                \
    F(PROPERTY, QString, wa_version)

// Its fields are all texts, also those that look like numbers. Comparing two versions therefore
// compares characters: "10" comes before "9".
class TPhoneClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TPhoneClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TPhoneClass_FIELDS)
};

#define ZUDUVUZ_TMediaDataPreviewClass_FIELDS(F)                                                             \
    F(PROPERTY, int, _retainCount)                                                                           \
    F(PROPERTY, bool, _inAutoreleasePool)                                                                    \
    F(PROPERTY, bool, released)                                                                              \
    F(PROPERTY, QString, body)                                                                               \
    F(PROPERTY, QString, _b64)

// The text constructor of TMediaDataClass sets an empty one of these in place before it decodes.
class TMediaDataPreviewClass : public TClassPadrao
{
    ZUDUVUZ_PLAIN_RECORD(TMediaDataPreviewClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TMediaDataPreviewClass_FIELDS)
};

// size is a double, which holds whole numbers exactly up to 2^53 and so goes well past the range
// of a 32-bit int; fullHeight and fullWidth are plain int.
#define ZUDUVUZ_TMediaDataClass_FIELDS(F)                                                                    \
    F(PROPERTY, QString, type)                                                                               \
    F(PROPERTY, QString, mediaStage)                                                                         \
    F(PROPERTY, double, size)                                                                                \
    F(PROPERTY, QString, filehash)                                                                           \
    F(PROPERTY, QString, mimetype)                                                                           \
    F(PROPERTY, QString, mediaBlob)                                                                          \
    F(PROPERTY, int, fullHeight)                                                                             \
    F(PROPERTY, int, fullWidth)                                                                              \
    F(PROPERTY, double, aspectRatio)                                                                         \
    F(PROPERTY, double, animationDuration)                                                                   \
    F(PROPERTY, bool, animatedAsNewMsg)                                                                      \
    F(PROPERTY, bool, _swStreamingSupported)                                                                 \
    F(PROPERTY, bool, _listeningToSwSupport)                                                                 \
    F(PROPERTY, std::unique_ptr<TMediaDataPreviewClass>, preview)

class TMediaDataClass : public TClassPadrao
{
public:
    // Guarantees a preview object when the decode begins. Media data nested in a decoded message
    // is built bare and starts with a null preview, so test the pointer before using it.
    explicit TMediaDataClass(const QString &pAJsonString);
    ~TMediaDataClass() override;
    ZUDUVUZ_RECORD(TMediaDataClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TMediaDataClass_FIELDS)
};

#define ZUDUVUZ_TSenderClass_FIELDS(F)                                                                       \
    F(PROPERTY, QString, formattedName)                                                                      \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, bool, isBusiness)                                                                            \
    F(PROPERTY, bool, isEnterprise)                                                                          \
    F(PROPERTY, bool, fromMe)                                                                                \
    F(PROPERTY, bool, isMyContact)                                                                           \
    F(PROPERTY, bool, isPSA)                                                                                 \
    F(PROPERTY, bool, isUser)                                                                                \
    F(PROPERTY, bool, isWAContact)                                                                           \
    F(PROPERTY, QStringList, labels)                                                                         \
    F(PROPERTY, std::unique_ptr<TProfilePicThumbObjClass>, profilePicThumbObj)                               \
    F(PROPERTY, QString, profilePicThumb)                                                                    \
    F(PROPERTY, QString, pushname)                                                                           \
    F(PROPERTY, bool, statusMute)                                                                            \
    F(PROPERTY, QString, type)                                                                               \
    F(PROPERTY, QString, name) /* takes the place of the reply name, which stays empty */                    \
    F(PROPERTY, QString, verifiedName)

// Has both Name() from the base and name() of its own; C++ tells them apart by case, as it does
// FName and Fname. Read name() here. The type header is worked out from the empty one and says
// nothing about a sender.
class TSenderClass : public TClassPadrao
{
public:
    // Sets an empty picture object before decoding. A sender that arrives inside a message gets no
    // such default, so its profilePicThumbObj() may be null.
    explicit TSenderClass(const QString &pAJsonString);
    ~TSenderClass() override;
    ZUDUVUZ_RECORD(TSenderClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TSenderClass_FIELDS)
};

#define ZUDUVUZ_TContactClass_FIELDS(F)                                                                      \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, QString, name) /* takes the place of the reply name, which stays empty */                    \
    F(PROPERTY, QString, pushname)                                                                           \
    F(PROPERTY, QString, type)                                                                               \
    F(PROPERTY, QString, verifiedName)                                                                       \
    F(PROPERTY, QString, Msgs)                                                                               \
    F(PROPERTY, bool, statusMute)                                                                            \
    F(PROPERTY, QString, sectionHeader)                                                                      \
    F(PROPERTY, QStringList, labels)                                                                         \
    F(PROPERTY, QString, formattedName)                                                                      \
    F(PROPERTY, bool, isMe)                                                                                  \
    F(PROPERTY, bool, isMyContact)                                                                           \
    F(PROPERTY, bool, isPSA)                                                                                 \
    F(PROPERTY, bool, isUser)                                                                                \
    F(PROPERTY, bool, isWAContact)                                                                           \
    F(PROPERTY, QString, profilePicThumb)                                                                    \
    F(OWNED, std::unique_ptr<TProfilePicThumbObjClass>, profilePicThumbObj) /* decoded, not exposed */

// Used as the contact of a chat and as the element of TRetornoAllContacts. Its picture object
// cannot be reached from outside; profilePicThumb(), a text, can. As with a sender, Name() and
// name() are two different fields.
class TContactClass : public TClassPadrao
{
public:
    explicit TContactClass(const QString &pAJsonString);
    ~TContactClass() override;
    ZUDUVUZ_RECORD(TContactClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TContactClass_FIELDS)
};

#define ZUDUVUZ_TPresenceClass_FIELDS(F)                                                                     \
    F(PROPERTY, std::vector<std::unique_ptr<TChatStatesClass>>, chatstates)                                  \
    F(PROPERTY, QString, id)

// After the text constructor result() and chatstates() are the same vector, so a change through
// one shows in the other. A presence nested in a chat is built bare and keeps two separate arrays:
// read chatstates() when the record may have come either way.
class TPresenceClass : public TClassPadraoList<TChatStatesClass>
{
public:
    explicit TPresenceClass(const QString &pAJsonString);
    // Releases chatstates while that member still exists; the base destructor deals only with its
    // own Fresult.
    ~TPresenceClass() override;
    ZUDUVUZ_RECORD(TPresenceClass, TClassPadraoList<TChatStatesClass>)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TPresenceClass_FIELDS)
};

#define ZUDUVUZ_TGroupMetadataClass_FIELDS(F)                                                                \
    F(PROPERTY, double, creation)                                                                            \
    F(PROPERTY, QString, desc)                                                                               \
    F(PROPERTY, QString, descId)                                                                             \
    F(PROPERTY, QString, descOwner)                                                                          \
    F(PROPERTY, double, descTime)                                                                            \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, QString, owner)                                                                              \
    F(PROPERTY, std::vector<std::unique_ptr<TParticipantsClass>>, participants)                              \
    F(PROPERTY, std::vector<std::unique_ptr<TParticipantsClass>>, pendingParticipants)                       \
    F(PROPERTY, bool, restrict)

// No redirection takes place here, unlike in TPresenceClass: the inherited result() stays an array
// of its own beside participants and pendingParticipants, and a member has to be looked up in the
// array it was sent in.
class TGroupMetadataClass : public TClassPadraoList<TParticipantsClass>
{
public:
    explicit TGroupMetadataClass(const QString &pAJsonString);
    ~TGroupMetadataClass() override;
    ZUDUVUZ_RECORD(TGroupMetadataClass, TClassPadraoList<TParticipantsClass>)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TGroupMetadataClass_FIELDS)
};

// Messages and chats own each other's type: a message holds a chat, a chat holds messages. A
// unique_ptr member can be declared while its target is still incomplete, which is why this line
// is enough for TMessagesClass.
class TChatClass;

// Accessors keep the letter case of the list, so Caption() and Size() begin with a capital while
// the others do not. Several whole-number fields, such as timestamp and pageCount, are doubles:
// convert them before using them as an index or a count.
#define ZUDUVUZ_TMessagesClass_FIELDS(F)                                                                     \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, QString, body)                                                                               \
    F(PROPERTY, QString, type)                                                                               \
    F(PROPERTY, double, t)                                                                                   \
    F(PROPERTY, QString, notifyName)                                                                         \
    F(PROPERTY, QString, from)                                                                               \
    F(PROPERTY, bool, fromMe)                                                                                \
    F(PROPERTY, QString, to)                                                                                 \
    F(PROPERTY, QString, self)                                                                               \
    F(PROPERTY, double, ack)                                                                                 \
    F(PROPERTY, bool, invis)                                                                                 \
    F(PROPERTY, bool, isNewMsg)                                                                              \
    F(PROPERTY, bool, star)                                                                                  \
    F(PROPERTY, bool, recvFresh)                                                                             \
    F(PROPERTY, double, lat)                                                                                 \
    F(PROPERTY, double, lng)                                                                                 \
    F(PROPERTY, QString, subType)                                                                            \
    F(PROPERTY, QString, Caption)                                                                            \
    F(PROPERTY, QString, deprecatedMms3Url)                                                                  \
    F(PROPERTY, QString, directPath)                                                                         \
    F(PROPERTY, QString, mimetype)                                                                           \
    F(PROPERTY, QString, filehash)                                                                           \
    F(PROPERTY, QString, uploadhash)                                                                         \
    F(PROPERTY, double, Size)                                                                                \
    F(PROPERTY, QString, filename)                                                                           \
    F(PROPERTY, QString, mediaKey)                                                                           \
    F(PROPERTY, double, mediaKeyTimestamp)                                                                   \
    F(PROPERTY, double, pageCount)                                                                           \
    F(PROPERTY, bool, broadcast)                                                                             \
    F(PROPERTY, QStringList, mentionedJidList)                                                               \
    F(PROPERTY, std::vector<std::unique_ptr<TButtonsClass>>, buttons)                                        \
    F(PROPERTY, bool, isForwarded)                                                                           \
    F(PROPERTY, QStringList, labels)                                                                         \
    F(PROPERTY, std::unique_ptr<TSenderClass>, sender)                                                       \
    F(PROPERTY, double, timestamp)                                                                           \
    F(PROPERTY, QString, content)                                                                            \
    F(PROPERTY, bool, isGroupMsg)                                                                            \
    F(PROPERTY, bool, isMMS)                                                                                 \
    F(PROPERTY, bool, isMedia)                                                                               \
    F(PROPERTY, bool, isNotification)                                                                        \
    F(PROPERTY, bool, isPSA)                                                                                 \
    F(PROPERTY, std::unique_ptr<TChatClass>, chat)                                                           \
    F(PROPERTY, QString, chatId)                                                                             \
    F(PROPERTY, QString, quotedMsgObj)                                                                       \
    F(PROPERTY, std::unique_ptr<TMediaDataClass>, mediaData)                                                 \
    F(PROPERTY, QString, profilePicThumb)

// Owns everything below it. As a unique_ptr has one owner, chat() is the message's own object and
// not the TChatClass in whose messages() it may stand; changing one leaves the other as it was.
class TMessagesClass : public TClassPadrao
{
public:
    // Creates sender, chat and mediaData before decoding. Messages inside a chat are built bare
    // and start with all three null.
    explicit TMessagesClass(const QString &pAJsonString);
    // Defined in the source, where TChatClass is complete: deleting through a unique_ptr needs the
    // full type.
    ~TMessagesClass() override;
    ZUDUVUZ_RECORD(TMessagesClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TMessagesClass_FIELDS)
};

// kind is kept as the text that arrived. KindTypeNumber is derived from it once, at the end of the
// text constructor, so a later write through kind() does not change the number.
#define ZUDUVUZ_TChatClass_FIELDS(F)                                                                         \
    F(PROPERTY, QString, id)                                                                                 \
    F(PROPERTY, bool, pendingMsgs)                                                                           \
    F(PROPERTY, std::unique_ptr<TLastReceivedKeyClass>, lastReceivedKey)                                     \
    F(PROPERTY, double, t)                                                                                   \
    F(PROPERTY, double, unreadCount)                                                                         \
    F(PROPERTY, bool, archive)                                                                               \
    F(PROPERTY, bool, isReadOnly)                                                                            \
    F(PROPERTY, double, modifyTag)                                                                           \
    F(PROPERTY, double, muteExpiration)                                                                      \
    F(PROPERTY, bool, notSpam)                                                                               \
    F(PROPERTY, double, pin)                                                                                 \
    F(PROPERTY, QString, msgs)                                                                               \
    F(PROPERTY, QString, kind)                                                                               \
    F(PROPERTY, bool, isGroup)                                                                               \
    F(PROPERTY, std::unique_ptr<TContactClass>, contact)                                                     \
    F(PROPERTY, std::unique_ptr<TGroupMetadataClass>, groupMetadata)                                         \
    F(PROPERTY, std::unique_ptr<TPresenceClass>, presence)                                                   \
    F(PROPERTY, std::vector<std::unique_ptr<TMessagesClass>>, messages)                                      \
    F(PROPERTY, bool, isAnnounceGrpRestrict)

// Has two separate arrays of messages: messages(), released by this class's destructor, and the
// inherited result(), released by the base.
class TChatClass : public TClassPadraoList<TMessagesClass>
{
public:
    // Creates the last key, the contact and the group metadata in advance, but not the presence:
    // presence() stays null until the mapper fills it and has to be tested even in a chat decoded
    // from its own text.
    explicit TChatClass(const QString &pAJsonString);
    ~TChatClass() override;
    ZUDUVUZ_RECORD(TChatClass, TClassPadraoList<TMessagesClass>)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TChatClass_FIELDS)
    ZUDUVUZ_READONLY(TTypeNumber, KindTypeNumber) // from kind, only when decoded from text directly
};

// The chats in result() are made through the factory. They have gone through neither the creation
// of default nested records nor the choice of KindTypeNumber, so test their pointers and work from
// kind() instead.
class TChatList : public TClassPadraoList<TChatClass>
{
public:
    explicit TChatList(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TChatList, TClassPadraoList<TChatClass>)
};

// An empty result() can mean a reply without contacts or a text that could not be mapped;
// JsonString is empty only in the second case. The contacts are built bare, so their own
// JsonString is empty in both.
class TRetornoAllContacts : public TClassPadraoList<TContactClass>
{
public:
    explicit TRetornoAllContacts(const QString &pAJsonString);
    ZUDUVUZ_RECORD(TRetornoAllContacts, TClassPadraoList<TContactClass>)
};

// battery is a number here, while TResponseBattery holds its value as text in Result. A 0 may also
// mean that the reply did not set the field.
#define ZUDUVUZ_TGetMeClass_FIELDS(F)                                                                        \
    F(PROPERTY, int, battery)                                                                                \
    F(PROPERTY, QString, locate)                                                                             \
    F(PROPERTY, QString, lc)                                                                                 \
    F(PROPERTY, QString, serverToken)                                                                        \
    F(PROPERTY, bool, plugged)                                                                               \
    F(PROPERTY, QString, pushname)                                                                           \
    F(PROPERTY, QString, lg)                                                                                 \
    F(PROPERTY, QString, me)                                                                                 \
    F(PROPERTY, std::unique_ptr<TPhoneClass>, phone)                                                         \
    F(PROPERTY, std::unique_ptr<TResponseStatusMessage>, status)

// Combines single values with two owned records, phone and status. The text constructor creates
// both before decoding, so that the mapper's results come last and are not overwritten.
class TGetMeClass : public TClassPadrao
{
public:
    // The options are accepted and ignored: the get-me reply is always decoded with the default set.
    explicit TGetMeClass(const QString &pAJsonString, TJsonOptions PJsonOption = JsonOptionsDefault);
    ~TGetMeClass() override;
    ZUDUVUZ_RECORD(TGetMeClass, TClassPadrao)
    ZUDUVUZ_FIELDS(ZUDUVUZ_TGetMeClass_FIELDS)
};

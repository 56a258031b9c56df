#pragma once
// The reply-kind table: for every kind of page reply and page-host notification, the record class
// its reply text is read into, which part of the reply that is, what its notification hands on to
// the engine and how the page host hands it on. The page host's intake reads and hands on every
// reply through it, the engine casts the records back through it and routes each kind by its own
// table in the same order, so none of them can drift apart. The compiler checks that the table has
// one entry per kind, in the enum's order, and that an engine event takes the class its kind
// carries. Needs no window.

#include "protocol/uZUduvuz.Classes.h"

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// What a kind's notification hands on.
enum class TReplyCarries {
    Nothing, // no reply text, or the page host keeps what it read
    Value,   // the record's Result, as text
    Record,  // the record itself
};

// How the page host hands a kind's notification on.
enum class TReplyDelivery {
    Direct,    // straight to the receiver; the reply is read only when there is one
    Announced, // as the host's current notification, with the events that wait run after it
};

// What a kind's record is read from: the reply's result as it came, or the value inside it (the
// result {"result":X} read as X).
enum class TReplyText { Result, Unwrapped };

template <TTypeHeader K, class R, TReplyCarries C,
          TReplyDelivery D = C == TReplyCarries::Record ? TReplyDelivery::Announced : TReplyDelivery::Direct,
          TReplyText T = TReplyText::Result>
struct TReplyKind
{
    static constexpr TTypeHeader Kind = K;
    using Record = R; // void: no record
    static constexpr TReplyCarries Carries = C;
    static constexpr TReplyDelivery Delivery = D;
    static constexpr TReplyText Text = T;
};

namespace ReplyKindsDetail {
constexpr TReplyCarries N = TReplyCarries::Nothing, V = TReplyCarries::Value, R = TReplyCarries::Record;
constexpr TReplyDelivery Direct = TReplyDelivery::Direct, Announced = TReplyDelivery::Announced;
constexpr TReplyText Unwrapped = TReplyText::Unwrapped;
} // namespace ReplyKindsDetail

using TReplyKinds = std::tuple<
    TReplyKind<Th_None, void, ReplyKindsDetail::N>,
    // the contact list goes to the page host's owner directly
    TReplyKind<Th_GetAllContacts, TRetornoAllContacts, ReplyKindsDetail::N>,
    TReplyKind<Th_GetAllChats, TChatList, ReplyKindsDetail::R>,
    TReplyKind<Th_GetUnreadMessages, TChatList, ReplyKindsDetail::R>,
    TReplyKind<Th_getUnreadMessagesFromMe, TChatList, ReplyKindsDetail::R>,
    TReplyKind<Th_GetAllGroupContacts, TClassAllGroupContacts, ReplyKindsDetail::R>,
    TReplyKind<Th_GetBatteryLevel, TResponseBattery, ReplyKindsDetail::V>,
    // the QR code is read by the page host's window into a record of its own
    TReplyKind<Th_GetQrCodeForm, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetQrCodeWEB, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetMyNumber, TResponseMyNumber, ReplyKindsDetail::V>,
    // a lost login is the page host's own business
    TReplyKind<Th_OnChangeConnect, TOnChangeConnect, ReplyKindsDetail::N>,
    TReplyKind<Th_getIsDelivered, TResponseIsDelivered, ReplyKindsDetail::V>,
    TReplyKind<Th_GetReserv2, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetReserv3, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetReserv4, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetReserv5, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetReserv6, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetReserv7, void, ReplyKindsDetail::N>,
    // the answers to a question about the page are handed straight to the engine
    TReplyKind<Th_GetCheckIsValidNumber, TResponseCheckIsValidNumber, ReplyKindsDetail::R,
               ReplyKindsDetail::Direct>,
    TReplyKind<Th_GetCheckIsConnected, TResponseCheckIsConnected, ReplyKindsDetail::R,
               ReplyKindsDetail::Direct>,
    TReplyKind<Th_GetProfilePicThumb, TResponseGetProfilePicThumb, ReplyKindsDetail::R,
               ReplyKindsDetail::Direct>,
    TReplyKind<Th_getAllGroups, TRetornoAllGroups, ReplyKindsDetail::R>,
    TReplyKind<Th_getAllGroupAdmins, TRetornoAllGroupAdmins, ReplyKindsDetail::R>,
    // from here to Th_AlterConfig: raised by the page host itself, without a reply
    TReplyKind<Th_Disconnected, void, ReplyKindsDetail::N>,
    TReplyKind<Th_Disconnecting, void, ReplyKindsDetail::N>,
    TReplyKind<Th_Connected, void, ReplyKindsDetail::N>,
    TReplyKind<Th_ConnectedDown, void, ReplyKindsDetail::N>,
    TReplyKind<Th_Connecting, void, ReplyKindsDetail::N>,
    TReplyKind<Th_ConnectingFt_Desktop, void, ReplyKindsDetail::N>,
    TReplyKind<Th_ConnectingFt_HTTP, void, ReplyKindsDetail::N>,
    TReplyKind<Th_ConnectingNoPhone, void, ReplyKindsDetail::N>,
    TReplyKind<Th_Destroy, void, ReplyKindsDetail::N>, TReplyKind<Th_Destroying, void, ReplyKindsDetail::N>,
    TReplyKind<Th_NewSyncContact, void, ReplyKindsDetail::N>,
    TReplyKind<Th_Initializing, void, ReplyKindsDetail::N>,
    TReplyKind<Th_Initialized, void, ReplyKindsDetail::N>, TReplyKind<Th_Abort, void, ReplyKindsDetail::N>,
    TReplyKind<Th_ForceDisconnect, void, ReplyKindsDetail::N>,
    TReplyKind<Th_AlterConfig, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetStatusMessage, TResponseStatusMessage, ReplyKindsDetail::R, ReplyKindsDetail::Announced,
               ReplyKindsDetail::Unwrapped>,
    // the invitation link is handed to the page host's owner as text
    TReplyKind<Th_GetGroupInviteLink, void, ReplyKindsDetail::N>,
    TReplyKind<Th_GetMe, TGetMeClass, ReplyKindsDetail::R, ReplyKindsDetail::Announced,
               ReplyKindsDetail::Unwrapped>,
    TReplyKind<Th_NewCheckIsValidNumber, TReturnCheckNumber, ReplyKindsDetail::R, ReplyKindsDetail::Announced,
               ReplyKindsDetail::Unwrapped>,
    TReplyKind<Th_GetIncomingCall, TReturnIncomingCall, ReplyKindsDetail::R>,
    // one chat with its newest messages; a chat the page does not have comes with its id only
    TReplyKind<Th_GetChatMessages, TChatList, ReplyKindsDetail::R>>;

namespace ReplyKindsDetail {
template <std::size_t... I> constexpr bool InEnumOrder(std::index_sequence<I...>)
{
    return ((std::tuple_element_t<I, TReplyKinds>::Kind == TTypeHeader(I)) && ...);
}
template <class Rec, class = void> struct HasTextResult : std::false_type
{
};
template <class Rec>
struct HasTextResult<Rec, std::void_t<decltype(std::declval<const Rec &>().Result())>>
    : std::is_same<std::decay_t<decltype(std::declval<const Rec &>().Result())>, QString>
{
};
template <class E> constexpr bool Sound()
{
    using Rec = typename E::Record;
    if constexpr (std::is_void_v<Rec>)
        return E::Carries == TReplyCarries::Nothing;
    else if constexpr (E::Carries == TReplyCarries::Value)
        return std::is_constructible_v<Rec, const QString &> && HasTextResult<Rec>::value &&
               E::Delivery == TReplyDelivery::Direct;
    else
        return std::is_base_of_v<TJsonRecord, Rec> && std::is_constructible_v<Rec, const QString &>;
}
template <std::size_t... I> constexpr bool AllSound(std::index_sequence<I...>)
{
    return (Sound<std::tuple_element_t<I, TReplyKinds>>() && ...);
}
} // namespace ReplyKindsDetail

static_assert(std::tuple_size_v<TReplyKinds> == std::size_t(TTypeHeader_Count),
              "the reply-kind table needs one entry per TTypeHeader member");
static_assert(ReplyKindsDetail::InEnumOrder(std::make_index_sequence<std::size_t(TTypeHeader_Count)>()),
              "the reply-kind table must follow the order of TTypeHeader");
static_assert(ReplyKindsDetail::AllSound(std::make_index_sequence<std::size_t(TTypeHeader_Count)>()),
              "a reply record is a TJsonRecord read from the reply text; a kind without one carries nothing; "
              "a kind that hands on a value hands its record's text Result straight on");

template <TTypeHeader K> using TReplyKindOf = std::tuple_element_t<std::size_t(K), TReplyKinds>;
// The record class a kind's reply is read into.
template <TTypeHeader K> using TReplyRecord = typename TReplyKindOf<K>::Record;

// The record of a kind, read from its reply text.
template <TTypeHeader K> std::unique_ptr<TReplyRecord<K>> MakeReply(const QString &PText)
{
    static_assert(!std::is_void_v<TReplyRecord<K>>, "this kind has no record");
    return std::make_unique<TReplyRecord<K>>(PText);
}

// The same for a kind known only at run time: null for a kind without a record.
std::unique_ptr<TJsonRecord> MakeReplyRecord(TTypeHeader PKind, const QString &PText);

// The record of a kind as the page host reads it from a reply's result text: from the part of it
// the table names. Null for a kind without a record.
std::unique_ptr<TJsonRecord> ReadReplyRecord(TTypeHeader PKind, const QString &PResult);

// What the kind's notification hands on (Nothing for a value outside the enum).
TReplyCarries ReplyCarries(TTypeHeader PKind);

// How the page host hands the kind's notification on (Direct for a value outside the enum).
TReplyDelivery ReplyDelivery(TTypeHeader PKind);

// The value a kind's notification hands on: its record's Result. Empty for a kind that hands on
// no value.
QString ReplyValue(TTypeHeader PKind, const TJsonRecord &PRecord);

// Whether a record handed on with a kind is of that kind's class. No record fits every kind; a
// record fits no kind whose notification carries none.
bool ReplyRecordFits(TTypeHeader PKind, const TJsonRecord *PRecord);

// Raises the error for a record handed on with a kind whose class it is not.
[[noreturn]] void ReplyRecordMismatch(TTypeHeader PKind, const TJsonRecord &PRecord);

// The record a notification carries, as the class of its kind. No record stays null (the engine's
// events take that); a record of another class raises instead of passing for none.
template <TTypeHeader K> const TReplyRecord<K> *ReplyRecord(const TJsonRecord *PRecord)
{
    static_assert(TReplyKindOf<K>::Carries == TReplyCarries::Record,
                  "this kind's notification carries no record");
    if (!PRecord)
        return nullptr;
    if (const auto *record = dynamic_cast<const TReplyRecord<K> *>(PRecord))
        return record;
    ReplyRecordMismatch(K, *PRecord);
}

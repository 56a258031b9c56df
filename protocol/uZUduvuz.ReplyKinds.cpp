/*
 * Answers run-time questions about a reply kind from ReplyRows, which the compiler fills by
 * expanding TReplyKinds into plain values and function pointers. Each lookup passes through RowOf,
 * which yields null for a kind outside the enum, so every caller of it has a fallback for that
 * case. Records travel as TJsonRecord, and the row's functions know their concrete class.
 */
#include "protocol/uZUduvuz.ReplyKinds.h"

#include "platform/Exceptions.h"

#include <array>

namespace {

struct TReplyRow
{
    TReplyCarries Carries;
    TReplyDelivery Delivery;
    TReplyText Text;
    std::unique_ptr<TJsonRecord> (*Make)(const QString &);
    bool (*Fits)(const TJsonRecord &);
    QString (*Value)(const TJsonRecord &);
};

template <class E> constexpr TReplyRow Row()
{
    using Rec = typename E::Record;
    if constexpr (std::is_void_v<Rec>) {
        return {E::Carries, E::Delivery, E::Text, nullptr, nullptr, nullptr};
    } else {
        QString (*value)(const TJsonRecord &) = nullptr;
        // The cast is unchecked, so a caller of ReplyValue must pass a record of this kind's own
        // class. Result() is named only in this branch because the other records need not return
        // text from one.
        if constexpr (E::Carries == TReplyCarries::Value)
            value = [](const TJsonRecord &PRecord) { return static_cast<const Rec &>(PRecord).Result(); };
        return {
            E::Carries,
            E::Delivery,
            E::Text,
            [](const QString &PText) -> std::unique_ptr<TJsonRecord> { return std::make_unique<Rec>(PText); },
            [](const TJsonRecord &PRecord) { return dynamic_cast<const Rec *>(&PRecord) != nullptr; },
            value};
    }
}

template <std::size_t... I> constexpr std::array<TReplyRow, sizeof...(I)> Rows(std::index_sequence<I...>)
{
    return {Row<std::tuple_element_t<I, TReplyKinds>>()...};
}

constexpr auto ReplyRows = Rows(std::make_index_sequence<std::size_t(TTypeHeader_Count)>());

const TReplyRow *RowOf(TTypeHeader PKind)
{
    if (PKind < 0 || PKind >= TTypeHeader_Count)
        return nullptr;
    return &ReplyRows[std::size_t(PKind)];
}

} // namespace

std::unique_ptr<TJsonRecord> MakeReplyRecord(TTypeHeader PKind, const QString &PText)
{
    const TReplyRow *row = RowOf(PKind);
    return row && row->Make ? row->Make(PText) : nullptr;
}

std::unique_ptr<TJsonRecord> ReadReplyRecord(TTypeHeader PKind, const QString &PResult)
{
    const TReplyRow *row = RowOf(PKind);
    if (!row || !row->Make)
        return nullptr;
    // The 10 characters of {"result": and the closing brace are cut off by position, without
    // parsing: {"result":5} has 12 characters and gives 5. A text under 11 characters cannot hold
    // both parts and is read as an empty one.
    if (row->Text == TReplyText::Unwrapped)
        return row->Make(PResult.size() < 11 ? QString() : PResult.mid(10, PResult.size() - 11));
    return row->Make(PResult);
}

TReplyCarries ReplyCarries(TTypeHeader PKind)
{
    const TReplyRow *row = RowOf(PKind);
    return row ? row->Carries : TReplyCarries::Nothing;
}

TReplyDelivery ReplyDelivery(TTypeHeader PKind)
{
    const TReplyRow *row = RowOf(PKind);
    return row ? row->Delivery : TReplyDelivery::Direct;
}

QString ReplyValue(TTypeHeader PKind, const TJsonRecord &PRecord)
{
    const TReplyRow *row = RowOf(PKind);
    return row && row->Value ? row->Value(PRecord) : QString();
}

bool ReplyRecordFits(TTypeHeader PKind, const TJsonRecord *PRecord)
{
    if (!PRecord)
        return true;
    const TReplyRow *row = RowOf(PKind);
    // Fits is set whenever Carries is Record, since the header's compile-time check refuses such a
    // kind without a record class.
    return row && row->Carries == TReplyCarries::Record && row->Fits(*PRecord);
}

void ReplyRecordMismatch(TTypeHeader PKind, const TJsonRecord &PRecord)
{
    throw Exception(MessageText(Text_UnknownError) +
                    QStringLiteral(" (%1: %2)").arg(TypeHeaderName(PKind), PRecord.ClassName()));
}

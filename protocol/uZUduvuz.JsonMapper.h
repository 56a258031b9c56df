#pragma once
// The JSON-to-record mapper. Each record class declares its fields once in a field table (declared
// name, member, type, nested record class); one generic routine fills any record from a JSON
// object by those tables, and one writes any record back as JSON.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

// Decoding options. Only the two dropping flags change decoding; the date flags are carried for
// callers that pass them (no record has a date field).
enum TJsonOption : unsigned {
    joIgnoreEmptyStrings = 1u << 0,
    joIgnoreEmptyArrays = 1u << 1,
    joDateIsUTC = 1u << 2,
    joDateFormatISO8601 = 1u << 3,
};
using TJsonOptions = unsigned;
constexpr TJsonOptions JsonOptionsDefault =
    joIgnoreEmptyStrings | joIgnoreEmptyArrays | joDateIsUTC | joDateFormatISO8601;
constexpr TJsonOptions JsonOptionsDatesOnly = joDateIsUTC | joDateFormatISO8601;

struct TJsonRecordClass;

// Anything the mapper can fill: every reply record.
class TJsonRecord
{
public:
    virtual ~TJsonRecord() = default;
    virtual const TJsonRecordClass &RecordClass() const = 0;
    QString ClassName() const;

    // The record's fields as a JSON object: keys are the declared names without the leading F,
    // first letter in lower case; nested records become objects, arrays become arrays.
    QString ToJsonString() const;

protected:
    TJsonRecord() = default;
    TJsonRecord(const TJsonRecord &) = delete;
    TJsonRecord &operator=(const TJsonRecord &) = delete;
};

// Releases every element from the last to the first; the array keeps its length (empty slots).
template <class T> void ClearArray(std::vector<std::unique_ptr<T>> &PArray)
{
    for (auto it = PArray.rbegin(); it != PArray.rend(); ++it)
        it->reset();
}

enum class TJsonFieldKind { Text, Integer, Float, Boolean, TextArray, Record, RecordArray };

struct TJsonField
{
    QString Name;    // declared name, "FchatId"
    std::string Key; // what a JSON key is matched against: the name without F, lower case
    QString OutKey;  // the key ToJsonString writes
    TJsonFieldKind Kind = TJsonFieldKind::Text;
    const TJsonRecordClass &(*ElementClass)() = nullptr;

    void *(*Scalar)(TJsonRecord &) = nullptr; // QString, int, double, bool or QStringList
    TJsonRecord *(*GetRecord)(const TJsonRecord &) = nullptr;
    void (*SetRecord)(TJsonRecord &, std::unique_ptr<TJsonRecord>) = nullptr;
    std::unique_ptr<TJsonRecord> (*TakeRecord)(TJsonRecord &) = nullptr;
    void (*SetArray)(TJsonRecord &, std::vector<std::unique_ptr<TJsonRecord>> &&) = nullptr;
    size_t (*ArraySize)(const TJsonRecord &) = nullptr;
    const TJsonRecord *(*ArrayAt)(const TJsonRecord &, size_t) = nullptr;
};

struct TJsonRecordClass
{
    TJsonRecordClass(const char *PClassName, const TJsonRecordClass *PParent, std::vector<TJsonField> PFields,
                     std::unique_ptr<TJsonRecord> (*PCreateBare)());
    TJsonRecordClass(const TJsonRecordClass &) = delete;
    TJsonRecordClass &operator=(const TJsonRecordClass &) = delete;

    QString ClassName;
    const TJsonRecordClass *Parent;
    std::unique_ptr<TJsonRecord> (*CreateBare)(); // a record without its constructor's extra work

    // Every field of the class and its bases, base fields first; a field that a derived class
    // declares again under the same name replaces the base one.
    std::vector<TJsonField> Fields;
    std::vector<const TJsonField *> RecordFields;
    std::unordered_map<std::string_view, const TJsonField *> Lookup; // views into Fields
    size_t MaxKeyLength = 0;

    const TJsonField *Find(const char *PKey, size_t PLength) const;
};

namespace JsonFieldDetail {
template <class T> struct MemberOf;
template <class C, class M> struct MemberOf<M C::*>
{
    using Class = C;
    using Type = M;
};
template <class T> struct UniqueElem
{
    static constexpr bool Is = false;
};
template <class T> struct UniqueElem<std::unique_ptr<T>>
{
    static constexpr bool Is = true;
    using Elem = T;
};
template <class T> struct VectorElem
{
    static constexpr bool Is = false;
};
template <class T> struct VectorElem<std::vector<std::unique_ptr<T>>>
{
    static constexpr bool Is = true;
    using Elem = T;
};
template <class> constexpr bool AlwaysFalse = false;
} // namespace JsonFieldDetail

// One field table entry for member M declared as PName ("FchatId"). The type of M gives the kind:
// QString, int, double, bool, QStringList, std::unique_ptr<Record>, std::vector<std::unique_ptr<Record>>.
template <auto M> TJsonField JsonField(const char *PName)
{
    using Info = JsonFieldDetail::MemberOf<decltype(M)>;
    using C = typename Info::Class;
    using T = typename Info::Type;
    TJsonField f;
    f.Name = QString::fromLatin1(PName);
    f.Scalar = [](TJsonRecord &r) -> void * { return &(static_cast<C &>(r).*M); };
    if constexpr (std::is_same_v<T, QString>) {
        f.Kind = TJsonFieldKind::Text;
    } else if constexpr (std::is_same_v<T, int>) {
        f.Kind = TJsonFieldKind::Integer;
    } else if constexpr (std::is_same_v<T, double>) {
        f.Kind = TJsonFieldKind::Float;
    } else if constexpr (std::is_same_v<T, bool>) {
        f.Kind = TJsonFieldKind::Boolean;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        f.Kind = TJsonFieldKind::TextArray;
    } else if constexpr (JsonFieldDetail::UniqueElem<T>::Is) {
        using E = typename JsonFieldDetail::UniqueElem<T>::Elem;
        f.Kind = TJsonFieldKind::Record;
        f.Scalar = nullptr;
        f.ElementClass = &E::StaticClass;
        f.GetRecord = [](const TJsonRecord &r) -> TJsonRecord * {
            return (static_cast<const C &>(r).*M).get();
        };
        f.SetRecord = [](TJsonRecord &r, std::unique_ptr<TJsonRecord> p) {
            (static_cast<C &>(r).*M).reset(static_cast<E *>(p.release()));
        };
        f.TakeRecord = [](TJsonRecord &r) {
            return std::unique_ptr<TJsonRecord>((static_cast<C &>(r).*M).release());
        };
    } else if constexpr (JsonFieldDetail::VectorElem<T>::Is) {
        using E = typename JsonFieldDetail::VectorElem<T>::Elem;
        f.Kind = TJsonFieldKind::RecordArray;
        f.Scalar = nullptr;
        f.ElementClass = &E::StaticClass;
        f.SetArray = [](TJsonRecord &r, std::vector<std::unique_ptr<TJsonRecord>> &&v) {
            auto &dst = static_cast<C &>(r).*M;
            ClearArray(dst);
            dst.clear();
            dst.reserve(v.size());
            for (auto &p : v)
                dst.emplace_back(static_cast<E *>(p.release()));
        };
        f.ArraySize = [](const TJsonRecord &r) { return (static_cast<const C &>(r).*M).size(); };
        f.ArrayAt = [](const TJsonRecord &r, size_t i) -> const TJsonRecord * {
            return (static_cast<const C &>(r).*M)[i].get();
        };
    } else {
        static_assert(JsonFieldDetail::AlwaysFalse<T>, "field type the mapper does not know");
    }
    return f;
}

// Parses PText and, when it is a JSON object, fills PRecord by the mapping rules and answers true.
// Text that is not a JSON object answers false and leaves the record untouched. A mapping error is
// thrown as Exception; the fields before the failing key keep what they got.
// A text of at least JsonPieceByPieceDefault characters (or as set) is parsed piece by piece (each
// element of a record array on its own), with the same result and much less memory.
bool JsonMapText(TJsonRecord &PRecord, const QString &PText, TJsonOptions POptions);
constexpr qsizetype JsonPieceByPieceDefault = qsizetype(1) << 18;
void SetJsonPieceByPieceFrom(qsizetype PCharacters);

enum class TJsonTextKind { Empty, Null, Object, Other };
// What PText holds: nothing (empty or blanks), JSON null, a JSON object, or anything else.
TJsonTextKind JsonTextKind(const QString &PText);

// The text of the top-level key "result" (first occurrence, exact case): a string unchanged; a number,
// true, false or null as its literal text; an object or array as empty text. False when PText is not
// a JSON object or has no such key.
bool JsonResultText(const QString &PText, QString &PValue);

// The same JSON text re-formatted with line breaks and two-blank indentation. Text that does not
// parse comes back unchanged.
QString PrettyJSON(const QString &JsonString);

// The literal text of a JSON number as the mapper writes it into text fields (shortest form that
// reads back to the same value).
QString JsonNumberText(double PValue);

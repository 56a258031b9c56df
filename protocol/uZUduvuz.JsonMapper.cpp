#include "protocol/uZUduvuz.JsonMapper.h"

#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.Constant.h"

#include <QStringEncoder>
#include <QVarLengthArray>
#include <QtAlgorithms>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

QString TJsonRecord::ClassName() const
{
    return RecordClass().ClassName;
}

TJsonRecordClass::TJsonRecordClass(const char *PClassName, const TJsonRecordClass *PParent,
                                   std::vector<TJsonField> PFields,
                                   std::unique_ptr<TJsonRecord> (*PCreateBare)())
    : ClassName(QString::fromLatin1(PClassName)), Parent(PParent), CreateBare(PCreateBare)
{
    if (Parent)
        Fields = Parent->Fields;
    for (TJsonField &f : PFields) {
        // Matching ignores the F and the letter case; output drops the F and lowers the first letter.
        const QString bare = f.Name.mid(1);
        f.Key = bare.toLower().toStdString();
        f.OutKey = bare.isEmpty() ? bare : bare.left(1).toLower() + bare.mid(1);
        bool replaced = false;
        for (TJsonField &existing : Fields) {
            if (existing.Key == f.Key) {
                existing = f;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            Fields.push_back(f);
    }
    for (const TJsonField &f : Fields) {
        Lookup.emplace(std::string_view(f.Key), &f);
        MaxKeyLength = std::max(MaxKeyLength, f.Key.size());
        if (f.Kind == TJsonFieldKind::Record)
            RecordFields.push_back(&f);
    }
}

const TJsonField *TJsonRecordClass::Find(const char *PKey, size_t PLength) const
{
    if (PLength > MaxKeyLength)
        return nullptr;
    char lower[128];
    for (size_t i = 0; i < PLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(PKey[i]);
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
    }
    const auto it = Lookup.find(std::string_view(lower, PLength));
    return it == Lookup.end() ? nullptr : it->second;
}

namespace {

// Parsers are kept between replies (setting one up costs about a third of a decode). A decode can
// run inside another one's message-pumping pause, so each decode borrows its own from a pool.
class TParserLease
{
public:
    TParserLease()
    {
        if (Pool().empty()) {
            FParser = std::make_unique<simdjson::dom::parser>();
        } else {
            FParser = std::move(Pool().back());
            Pool().pop_back();
        }
    }
    ~TParserLease()
    {
        // Kept whatever its size: a fresh parser for a large chat list costs page faults worth
        // about as much as the mapping. The price is memory of about twice the largest reply seen.
        if (Pool().size() < 2)
            Pool().push_back(std::move(FParser));
    }
    simdjson::dom::parser &Parser() { return *FParser; }

private:
    static std::vector<std::unique_ptr<simdjson::dom::parser>> &Pool()
    {
        thread_local std::vector<std::unique_ptr<simdjson::dom::parser>> pool;
        return pool;
    }
    std::unique_ptr<simdjson::dom::parser> FParser;
};

// Parses UTF-16 text through a reused, padded UTF-8 buffer: a whole reply, or the pieces of a large
// one in turn. A piece that stands PDepthAbove levels deep in the reply may nest that much less
// than a whole reply may.
class TPieceParser
{
public:
    explicit TPieceParser(simdjson::dom::parser &PParser) : FParser(PParser) {}
    ~TPieceParser()
    {
        // Back to the pool as lent; should that fail for want of memory, an empty parser goes back.
        if (FParser.max_depth() != simdjson::DEFAULT_MAX_DEPTH &&
            FParser.allocate(FParser.capacity(), simdjson::DEFAULT_MAX_DEPTH) != simdjson::SUCCESS)
            FParser = simdjson::dom::parser();
    }
    TPieceParser(const TPieceParser &) = delete;
    TPieceParser &operator=(const TPieceParser &) = delete;

    bool Parse(QStringView PPiece, size_t PDepthAbove, element &PValue)
    {
        const size_t room = static_cast<size_t>(PPiece.size()) * 3 + simdjson::SIMDJSON_PADDING;
        if (FRoom < room) {
            FRoom = std::max(room, FRoom * 2);
            FBuffer.reset(new char[FRoom]);
        }
        QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        char *const end = encoder.appendToBuffer(FBuffer.get(), PPiece);
        std::memset(end, 0, simdjson::SIMDJSON_PADDING);
        const size_t length = static_cast<size_t>(end - FBuffer.get());
        const size_t depth = simdjson::DEFAULT_MAX_DEPTH - PDepthAbove;
        if (FParser.max_depth() != depth &&
            FParser.allocate(std::max<size_t>(FParser.capacity(), length), depth) != simdjson::SUCCESS)
            return false;
        return !FParser.parse(reinterpret_cast<const uint8_t *>(FBuffer.get()), length, false).get(PValue);
    }

private:
    simdjson::dom::parser &FParser;
    std::unique_ptr<char[]> FBuffer;
    size_t FRoom = 0;
};

// Parses PText whole. The UTF-8 copy is released as soon as the parse is done: the document keeps
// its own copy of every string.
bool ParseText(TParserLease &PLease, const QString &PText, element &PRoot)
{
    return TPieceParser(PLease.Parser()).Parse(PText, 0, PRoot);
}

inline QString Utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString NumberText(const element &v)
{
    switch (v.type()) {
    case element_type::INT64:
        return QString::number(v.get_int64().value_unsafe());
    case element_type::UINT64:
        return QString::number(v.get_uint64().value_unsafe());
    default:
        return JsonNumberText(v.get_double().value_unsafe());
    }
}

bool IsNumber(element_type t)
{
    return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}

const char *JsonTypeName(element_type t)
{
    switch (t) {
    case element_type::ARRAY:
        return "array";
    case element_type::OBJECT:
        return "object";
    case element_type::STRING:
        return "string";
    case element_type::BOOL:
        return "boolean";
    case element_type::NULL_VALUE:
        return "null";
    default:
        return "number";
    }
}

[[noreturn]] void Incompatible(const TJsonRecordClass &cls, const TJsonField &f, element_type t)
{
    throw Exception(MessageText(Text_ObjectTypeIncompatible) + QStringLiteral(": ") + cls.ClassName +
                    QLatin1Char('.') + f.Name + QStringLiteral(" <- ") + QLatin1String(JsonTypeName(t)));
}

int ToInteger(const element &v)
{
    // Whole-number fields take only a plain decimal integer that fits; anything else reads as 0.
    if (v.type() == element_type::INT64) {
        const int64_t i = v.get_int64().value_unsafe();
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return static_cast<int>(i);
        return 0;
    }
    if (v.type() == element_type::STRING) {
        bool ok = false;
        const int i = Utf8(v.get_string().value_unsafe()).toInt(&ok, 10);
        return ok ? i : 0;
    }
    return 0;
}

double ToFloat(const element &v)
{
    double d = 0;
    switch (v.type()) {
    case element_type::INT64:
        d = static_cast<double>(v.get_int64().value_unsafe());
        break;
    case element_type::UINT64:
        d = static_cast<double>(v.get_uint64().value_unsafe());
        break;
    case element_type::DOUBLE:
        d = v.get_double().value_unsafe();
        break;
    case element_type::STRING: {
        bool ok = false;
        d = Utf8(v.get_string().value_unsafe()).toDouble(&ok);
        if (!ok)
            d = 0;
        break;
    }
    default:
        break;
    }
    return std::isfinite(d) ? d : 0;
}

// Where quotes, backslashes and brackets stand among 64 characters, one bit per character.
struct TBlockBits
{
    uint64_t Quote = 0, Slash = 0, Open = 0, Close = 0;
};

TBlockBits Classify(const char16_t *PBlock)
{
    TBlockBits b;
#if defined(__SSE2__) || defined(_M_X64)
    // "{" and "[" differ only in the 0x20 bit, as do "}" and "]": one comparison finds both.
    const __m128i quote = _mm_set1_epi16(u'"'), slash = _mm_set1_epi16(u'\\'), open = _mm_set1_epi16(u'{'),
                  close = _mm_set1_epi16(u'}'), bit20 = _mm_set1_epi16(0x20);
    for (int i = 0; i < 4; ++i) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(PBlock + 16 * i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(PBlock + 16 * i + 8));
        const __m128i lo20 = _mm_or_si128(lo, bit20), hi20 = _mm_or_si128(hi, bit20);
        const auto bits = [i](__m128i l, __m128i h) {
            return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(l, h))))
                   << (16 * i);
        };
        b.Quote |= bits(_mm_cmpeq_epi16(lo, quote), _mm_cmpeq_epi16(hi, quote));
        b.Slash |= bits(_mm_cmpeq_epi16(lo, slash), _mm_cmpeq_epi16(hi, slash));
        b.Open |= bits(_mm_cmpeq_epi16(lo20, open), _mm_cmpeq_epi16(hi20, open));
        b.Close |= bits(_mm_cmpeq_epi16(lo20, close), _mm_cmpeq_epi16(hi20, close));
    }
#else
    for (int i = 0; i < 64; ++i) {
        const char16_t c = PBlock[i];
        const uint64_t bit = uint64_t(1) << i;
        if (c == u'"')
            b.Quote |= bit;
        else if (c == u'\\')
            b.Slash |= bit;
        else if (c == u'{' || c == u'[')
            b.Open |= bit;
        else if (c == u'}' || c == u']')
            b.Close |= bit;
    }
#endif
    return b;
}

// Bit i set when an odd number of bits at or below i are set in PBits.
uint64_t PrefixXor(uint64_t PBits)
{
    PBits ^= PBits << 1;
    PBits ^= PBits << 2;
    PBits ^= PBits << 4;
    PBits ^= PBits << 8;
    PBits ^= PBits << 16;
    PBits ^= PBits << 32;
    return PBits;
}

// From the opening bracket at PFrom, just past the bracket that closes it, or null when the text
// ends first. Works 64 characters at a time: the quotes that are not escaped mark the strings, and
// only brackets outside strings count. Whether the brackets pair up is left to the parse.
const char16_t *FindClose(const char16_t *PFrom, const char16_t *PEnd)
{
    uint64_t inStringBefore = 0; // all ones when the previous block ended inside a string
    bool escapedBefore = false;  // the previous block ended with an unescaped backslash
    size_t depth = 0;
    char16_t tail[64];
    for (const char16_t *p = PFrom; p < PEnd; p += 64) {
        const char16_t *block = p;
        if (PEnd - p < 64) {
            std::fill(std::begin(tail), std::end(tail), u' ');
            std::copy(p, PEnd, tail);
            block = tail;
        }
        const TBlockBits b = Classify(block);
        uint64_t escaped = 0;
        if (b.Slash || escapedBefore) { // rare: a character after an unescaped backslash is escaped
            bool escape = escapedBefore;
            for (int i = 0; i < 64; ++i) {
                if (escape) {
                    escaped |= uint64_t(1) << i;
                    escape = false;
                } else if ((b.Slash >> i) & 1) {
                    escape = true;
                }
            }
            escapedBefore = escape;
        }
        const uint64_t inString = PrefixXor(b.Quote & ~escaped) ^ inStringBefore;
        inStringBefore = static_cast<uint64_t>(static_cast<int64_t>(inString) >> 63);
        for (uint64_t brackets = (b.Open | b.Close) & ~inString; brackets; brackets &= brackets - 1) {
            const int i = qCountTrailingZeroBits(brackets);
            if ((b.Open >> i) & 1)
                ++depth;
            else if (--depth == 0)
                return p + i + 1;
        }
    }
    return nullptr;
}

// Finds where the values of a JSON text begin and end without parsing them. What lies between the
// values (blanks, commas, colons, brackets) is checked here; the values are checked when parsed. It
// reads the UTF-16 text itself, so a large reply never needs a UTF-8 copy of its own size.
class TJsonSkeleton
{
public:
    explicit TJsonSkeleton(QStringView PText)
        : P(reinterpret_cast<const char16_t *>(PText.utf16())), End(P + PText.size())
    {}

    bool Take(char16_t c)
    {
        SkipBlanks();
        if (P == End || *P != c)
            return false;
        ++P;
        return true;
    }
    bool Peek(char16_t c)
    {
        SkipBlanks();
        return P != End && *P == c;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return P == End;
    }

    // The next value as it stands: a string, an object or array up to its closing bracket, or any
    // other token up to the next delimiter.
    bool Value(QStringView &PRaw)
    {
        SkipBlanks();
        const char16_t *const start = P;
        if (P == End)
            return false;
        if (*P == u'"') {
            if (!SkipString())
                return false;
        } else if (*P == u'{' || *P == u'[') {
            P = FindClose(P, End);
            if (!P)
                return false;
        } else {
            while (P != End && !Is(*P, Delimiter))
                ++P;
            if (P == start)
                return false;
        }
        PRaw = QStringView(start, P - start);
        return true;
    }

private:
    // One table for the questions asked of a character; a character at a time is faster than a
    // search call for the short strings that fill a reply.
    enum : unsigned char { Blank = 1, Delimiter = 2, InsideStop = 4 };
    static bool Is(char16_t c, unsigned char PKind) { return c < 128 && (Kinds()[c] & PKind); }
    static const unsigned char *Kinds()
    {
        static const auto table = [] {
            std::array<unsigned char, 128> t{};
            for (const char c : {' ', '\n', '\r', '\t'})
                t[static_cast<unsigned char>(c)] |= Blank | Delimiter;
            for (const char c : {',', ':', '}', ']'})
                t[static_cast<unsigned char>(c)] |= Delimiter;
            for (const char c : {'"', '\\'})
                t[static_cast<unsigned char>(c)] |= InsideStop;
            return t;
        }();
        return table.data();
    }
    void SkipBlanks()
    {
        while (P != End && Is(*P, Blank))
            ++P;
    }
    // From an opening quote to just after its closing quote. String characters are skipped four at
    // a time: a word holds a quote or backslash when the word xor'ed with that character has a zero
    // lane, and the lowest flagged lane is always a true one.
    bool SkipString()
    {
        constexpr uint64_t Ones = 0x0001000100010001u, Highs = 0x8000800080008000u;
        ++P;
        for (;;) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            while (End - P >= 4) {
                uint64_t w;
                std::memcpy(&w, P, 8);
                const uint64_t quote = w ^ (Ones * u'"'), slash = w ^ (Ones * u'\\');
                const uint64_t hit = ((quote - Ones) & ~quote & Highs) | ((slash - Ones) & ~slash & Highs);
                if (hit) {
                    P += qCountTrailingZeroBits(hit) / 16;
                    break;
                }
                P += 4;
            }
#endif
            while (P != End && !Is(*P, InsideStop))
                ++P;
            if (P == End)
                return false;
            if (*P == u'"') {
                ++P;
                return true;
            }
            P += 2; // a backslash and the character it escapes
            if (P > End)
                return false;
        }
    }

    const char16_t *P;
    const char16_t *End;
};

class TMapper
{
public:
    // PTextLength sizes the text cache: a short reply has few texts to share, and a cache bigger
    // than the reply would cost more to set up than the mapping itself.
    TMapper(TJsonOptions POptions, qsizetype PTextLength) : FOptions(POptions)
    {
        while (FTextSlots < MaxTextSlots && FTextSlots * 256 < static_cast<size_t>(PTextLength))
            FTextSlots *= 2;
    }

    void MapObject(TJsonRecord &PRecord, const object &PObject);

    // The same rules for a large reply: each top-level value is parsed on its own with PParser, and
    // each element of a record array separately, so the reply never exists whole as a parsed
    // document. Answers false, leaving the record untouched, when the text is not a JSON object.
    bool MapLarge(TJsonRecord &PRecord, TJsonSkeleton &PText, TPieceParser &PParser);

private:
    // Short texts repeat all through a reply (chat ids under from, to, chatId, sender and picture
    // ids; types; names). A small direct-mapped cache lets neighbouring repeats share one converted
    // text instead of each holding its own copy; a miss costs one hash of at most 40 bytes.
    QString Text(std::string_view s)
    {
        if (s.size() > InternUpTo || s.empty())
            return Utf8(s);
        uint32_t h = 2166136261u;
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        if (FTexts.empty())
            FTexts.resize(FTextSlots);
        TTextSlot &slot = FTexts[h & (FTextSlots - 1)];
        if (slot.Length != s.size() || std::memcmp(slot.Key, s.data(), s.size()) != 0) {
            std::memcpy(slot.Key, s.data(), s.size());
            slot.Length = static_cast<uint8_t>(s.size());
            slot.Text = Utf8(s);
        }
        return slot.Text;
    }

    struct TAside
    {
        const TJsonField *Field;
        std::unique_ptr<TJsonRecord> Record;
    };
    using TAsideList = QVarLengthArray<TAside, 4>;

    // Records the constructor made in advance are set aside; a value under their key replaces them,
    // otherwise they are put back at the end. On an error they are released with the aside list.
    static void SetAside(TJsonRecord &PRecord, TAsideList &PAside)
    {
        for (const TJsonField *f : PRecord.RecordClass().RecordFields) {
            if (f->GetRecord(PRecord))
                PAside.append(TAside{f, f->TakeRecord(PRecord)});
        }
    }
    static void PutBack(TJsonRecord &PRecord, TAsideList &PAside)
    {
        for (TAside &a : PAside) {
            if (a.Record && !a.Field->GetRecord(PRecord))
                a.Field->SetRecord(PRecord, std::move(a.Record));
        }
    }

    std::unique_ptr<TJsonRecord> MakeRecord(const TJsonRecordClass &PClass, const object &PObject)
    {
        std::unique_ptr<TJsonRecord> r = PClass.CreateBare();
        MapObject(*r, PObject);
        return r;
    }

    void MapValue(TJsonRecord &PRecord, const TJsonRecordClass &PClass, const TJsonField &f, const element &v,
                  TAsideList &PAside);
    // Parses every element of a record array and, while PItems is given, makes its records there. A
    // mapping error is kept in PFailure and ends the making. False when an element is not JSON.
    bool BuildLargeArray(const TJsonRecordClass &PClass, const TJsonField &f, QStringView PRaw,
                         TPieceParser &PParser, std::vector<std::unique_ptr<TJsonRecord>> *PItems,
                         std::optional<Exception> &PFailure);
    QStringList MakeTextArray(const TJsonRecordClass &PClass, const TJsonField &f,
                              const simdjson::dom::array &a);

    static constexpr size_t InternUpTo = 40;
    TJsonOptions FOptions;
    // The key is a copy: a large reply is parsed piece by piece into one reused document.
    struct TTextSlot
    {
        char Key[InternUpTo];
        uint8_t Length = 0;
        QString Text;
    };
    static constexpr size_t MaxTextSlots = 4096;
    size_t FTextSlots = 64; // a power of two
    std::vector<TTextSlot> FTexts;
};

void TMapper::MapObject(TJsonRecord &PRecord, const object &PObject)
{
    const TJsonRecordClass &cls = PRecord.RecordClass();
    TAsideList aside;
    SetAside(PRecord, aside);
    for (const auto field : PObject) {
        const TJsonField *f = cls.Find(field.key.data(), field.key.size());
        if (!f)
            continue;
        MapValue(PRecord, cls, *f, field.value, aside);
    }
    PutBack(PRecord, aside);
}

bool TMapper::MapLarge(TJsonRecord &PRecord, TJsonSkeleton &PText, TPieceParser &PParser)
{
    // First every value is found and parsed and the record arrays are built, so that a text that
    // turns out not to be JSON leaves the record untouched, as a whole-document parse would; then
    // the fields are set in document order. A mapping error met while building waits for its turn.
    struct TPending
    {
        const TJsonField *Field;
        QStringView Raw; // a value parsed again when its turn comes
        bool Built;      // a record array, built already
        std::vector<std::unique_ptr<TJsonRecord>> Items;
    };
    std::vector<TPending> pending;
    std::optional<Exception> failure;
    size_t failedAt = 0;

    const TJsonRecordClass &cls = PRecord.RecordClass();
    if (!PText.Take(u'{'))
        return false;
    if (!PText.Take(u'}')) {
        do {
            QStringView raw;
            element e;
            if (!PText.Peek(u'"') || !PText.Value(raw) || !PParser.Parse(raw, 1, e))
                return false;
            const std::string key(e.get_string().value_unsafe()); // the parser is reused below
            if (!PText.Take(u':') || !PText.Value(raw))
                return false;
            const TJsonField *f = cls.Find(key.data(), key.size());
            if (f && f->Kind == TJsonFieldKind::RecordArray && raw.front() == u'[') {
                TPending item{f, raw, true, {}};
                if (!BuildLargeArray(cls, *f, raw, PParser, failure ? nullptr : &item.Items, failure))
                    return false;
                if (failure && !failedAt)
                    failedAt = pending.size() + 1;
                pending.push_back(std::move(item));
            } else {
                // Values under unknown keys are parsed as well: a text that is not JSON is refused.
                if (!PParser.Parse(raw, 1, e))
                    return false;
                if (f)
                    pending.push_back(TPending{f, raw, false, {}});
            }
        } while (PText.Take(u','));
        if (!PText.Take(u'}'))
            return false;
    }
    if (!PText.AtEnd())
        return false;

    TAsideList aside;
    SetAside(PRecord, aside);
    for (size_t i = 0; i < pending.size(); ++i) {
        if (failure && i + 1 == failedAt)
            throw *failure;
        TPending &item = pending[i];
        if (item.Built) {
            if (!(item.Items.empty() && (FOptions & joIgnoreEmptyArrays)))
                item.Field->SetArray(PRecord, std::move(item.Items));
        } else {
            element e;
            PParser.Parse(item.Raw, 1, e); // parsed once already
            MapValue(PRecord, cls, *item.Field, e, aside);
        }
    }
    PutBack(PRecord, aside);
    return true;
}

bool TMapper::BuildLargeArray(const TJsonRecordClass &PClass, const TJsonField &f, QStringView PRaw,
                              TPieceParser &PParser, std::vector<std::unique_ptr<TJsonRecord>> *PItems,
                              std::optional<Exception> &PFailure)
{
    TJsonSkeleton text(PRaw);
    text.Take(u'[');
    if (text.Take(u']'))
        return true;
    const TJsonRecordClass &elementClass = f.ElementClass();
    do {
        QStringView raw;
        element e;
        if (!text.Value(raw) || !PParser.Parse(raw, 2, e))
            return false;
        if (!PItems)
            continue; // after a mapping error the rest is only checked
        try {
            const element_type et = e.type();
            if (et == element_type::OBJECT)
                PItems->push_back(MakeRecord(elementClass, e.get_object().value_unsafe()));
            else if (et == element_type::NULL_VALUE)
                PItems->emplace_back();
            else
                Incompatible(PClass, f, et);
        } catch (const Exception &error) {
            PFailure = error;
            PItems->clear();
            PItems = nullptr;
        }
    } while (text.Take(u','));
    return text.Take(u']') && text.AtEnd();
}

void TMapper::MapValue(TJsonRecord &PRecord, const TJsonRecordClass &PClass, const TJsonField &f,
                       const element &v, TAsideList &PAside)
{
    const element_type t = v.type();
    // The dropping options remove such pairs before mapping; skipping the key is the same thing.
    if (t == element_type::STRING && (FOptions & joIgnoreEmptyStrings) &&
        v.get_string().value_unsafe().empty())
        return;
    if (t == element_type::ARRAY && (FOptions & joIgnoreEmptyArrays)) {
        const simdjson::dom::array a = v.get_array().value_unsafe();
        if (a.begin() == a.end())
            return;
    }

    switch (f.Kind) {
    case TJsonFieldKind::Text: {
        QString &dst = *static_cast<QString *>(f.Scalar(PRecord));
        if (t == element_type::STRING)
            dst = Text(v.get_string().value_unsafe());
        else if (IsNumber(t))
            dst = NumberText(v);
        else if (t == element_type::NULL_VALUE)
            dst.clear();
        else if (t == element_type::BOOL)
            dst = v.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
        else if (t == element_type::ARRAY)
            Incompatible(PClass, f, t);
        return; // an object on a text field is ignored
    }
    case TJsonFieldKind::Integer: {
        int &dst = *static_cast<int *>(f.Scalar(PRecord));
        if (IsNumber(t) || t == element_type::STRING || t == element_type::NULL_VALUE)
            dst = ToInteger(v);
        else if (t == element_type::ARRAY)
            Incompatible(PClass, f, t);
        return;
    }
    case TJsonFieldKind::Float: {
        double &dst = *static_cast<double *>(f.Scalar(PRecord));
        if (IsNumber(t) || t == element_type::STRING || t == element_type::NULL_VALUE)
            dst = ToFloat(v);
        else if (t == element_type::ARRAY)
            Incompatible(PClass, f, t);
        return;
    }
    case TJsonFieldKind::Boolean: {
        bool &dst = *static_cast<bool *>(f.Scalar(PRecord));
        if (t == element_type::BOOL)
            dst = v.get_bool().value_unsafe();
        else if (t == element_type::NULL_VALUE)
            dst = false;
        else if (t == element_type::ARRAY)
            Incompatible(PClass, f, t);
        return; // numbers and strings are not expected here and are left alone
    }
    case TJsonFieldKind::TextArray: {
        QStringList &dst = *static_cast<QStringList *>(f.Scalar(PRecord));
        if (t == element_type::ARRAY)
            dst = MakeTextArray(PClass, f, v.get_array().value_unsafe());
        else if (t == element_type::NULL_VALUE)
            dst.clear();
        else if (t != element_type::OBJECT)
            Incompatible(PClass, f, t);
        return;
    }
    case TJsonFieldKind::Record: {
        if (t == element_type::OBJECT) {
            std::unique_ptr<TJsonRecord> made;
            try {
                made = MakeRecord(f.ElementClass(), v.get_object().value_unsafe());
            } catch (const Exception &) {
                // A nested record that fails to fill is dropped; the field keeps what it had.
                return;
            }
            f.SetRecord(PRecord, std::move(made));
        } else if (t == element_type::NULL_VALUE) {
            f.SetRecord(PRecord, nullptr);
        } else {
            Incompatible(PClass, f, t);
        }
        for (TAside &a : PAside) {
            if (a.Field == &f)
                a.Record.reset();
        }
        return;
    }
    case TJsonFieldKind::RecordArray: {
        if (t == element_type::ARRAY) {
            const simdjson::dom::array a = v.get_array().value_unsafe();
            std::vector<std::unique_ptr<TJsonRecord>> items;
            items.reserve(a.size());
            const TJsonRecordClass &elementClass = f.ElementClass();
            for (const element e : a) {
                const element_type et = e.type();
                if (et == element_type::OBJECT)
                    items.push_back(
                        MakeRecord(elementClass, e.get_object().value_unsafe())); // errors pass on
                else if (et == element_type::NULL_VALUE)
                    items.emplace_back();
                else
                    Incompatible(PClass, f, et);
            }
            f.SetArray(PRecord, std::move(items));
        } else if (t == element_type::NULL_VALUE) {
            f.SetArray(PRecord, {});
        } else if (t != element_type::OBJECT) {
            Incompatible(PClass, f, t);
        }
        return;
    }
    }
}

QStringList TMapper::MakeTextArray(const TJsonRecordClass &PClass, const TJsonField &f,
                                   const simdjson::dom::array &a)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(a.size()));
    for (const element e : a) {
        const element_type et = e.type();
        if (et == element_type::STRING)
            list.append(Text(e.get_string().value_unsafe()));
        else if (IsNumber(et))
            list.append(NumberText(e));
        else if (et == element_type::BOOL)
            list.append(e.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (et == element_type::ARRAY)
            Incompatible(PClass, f, et);
        else
            list.append(QString()); // null, or an object that a text cannot hold
    }
    return list;
}

// --- JSON writing -----------------------------------------------------------------------------

void AppendEscaped(QByteArray &out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (c < 0x20) {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(esc, 6);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void AppendEscaped(QByteArray &out, const QString &s)
{
    const QByteArray u = s.toUtf8();
    AppendEscaped(out, std::string_view(u.constData(), static_cast<size_t>(u.size())));
}

void AppendNumber(QByteArray &out, const element &v)
{
    out.append(NumberText(v).toLatin1());
}

void AppendIndent(QByteArray &out, int depth)
{
    out.append('\n');
    out.append(QByteArray(depth * 2, ' '));
}

void AppendPretty(QByteArray &out, const element &v, int depth)
{
    switch (v.type()) {
    case element_type::OBJECT: {
        const object o = v.get_object().value_unsafe();
        if (o.begin() == o.end()) {
            out.append("{}");
            return;
        }
        out.append('{');
        bool first = true;
        for (const auto field : o) {
            if (!first)
                out.append(',');
            first = false;
            AppendIndent(out, depth + 1);
            AppendEscaped(out, field.key);
            out.append(": ");
            AppendPretty(out, field.value, depth + 1);
        }
        AppendIndent(out, depth);
        out.append('}');
        return;
    }
    case element_type::ARRAY: {
        const simdjson::dom::array a = v.get_array().value_unsafe();
        if (a.begin() == a.end()) {
            out.append("[]");
            return;
        }
        out.append('[');
        bool first = true;
        for (const element e : a) {
            if (!first)
                out.append(',');
            first = false;
            AppendIndent(out, depth + 1);
            AppendPretty(out, e, depth + 1);
        }
        AppendIndent(out, depth);
        out.append(']');
        return;
    }
    case element_type::STRING:
        AppendEscaped(out, v.get_string().value_unsafe());
        return;
    case element_type::BOOL:
        out.append(v.get_bool().value_unsafe() ? "true" : "false");
        return;
    case element_type::NULL_VALUE:
        out.append("null");
        return;
    default:
        AppendNumber(out, v);
        return;
    }
}

void AppendDouble(QByteArray &out, double d)
{
    out.append(JsonNumberText(d).toLatin1());
}

void AppendRecord(QByteArray &out, const TJsonRecord &r);

void AppendRecordOrNull(QByteArray &out, const TJsonRecord *r)
{
    if (r)
        AppendRecord(out, *r);
    else
        out.append("null");
}

void AppendRecord(QByteArray &out, const TJsonRecord &r)
{
    TJsonRecord &rw =
        const_cast<TJsonRecord &>(r); // the accessors are shared with the mapper; nothing is written
    out.append('{');
    bool first = true;
    for (const TJsonField &f : r.RecordClass().Fields) {
        if (!first)
            out.append(',');
        first = false;
        AppendEscaped(out, f.OutKey);
        out.append(':');
        switch (f.Kind) {
        case TJsonFieldKind::Text:
            AppendEscaped(out, *static_cast<const QString *>(f.Scalar(rw)));
            break;
        case TJsonFieldKind::Integer:
            out.append(QByteArray::number(*static_cast<const int *>(f.Scalar(rw))));
            break;
        case TJsonFieldKind::Float:
            AppendDouble(out, *static_cast<const double *>(f.Scalar(rw)));
            break;
        case TJsonFieldKind::Boolean:
            out.append(*static_cast<const bool *>(f.Scalar(rw)) ? "true" : "false");
            break;
        case TJsonFieldKind::TextArray: {
            out.append('[');
            const QStringList &list = *static_cast<const QStringList *>(f.Scalar(rw));
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i)
                    out.append(',');
                AppendEscaped(out, list.at(i));
            }
            out.append(']');
            break;
        }
        case TJsonFieldKind::Record:
            AppendRecordOrNull(out, f.GetRecord(r));
            break;
        case TJsonFieldKind::RecordArray: {
            out.append('[');
            const size_t n = f.ArraySize(r);
            for (size_t i = 0; i < n; ++i) {
                if (i)
                    out.append(',');
                AppendRecordOrNull(out, f.ArrayAt(r, i));
            }
            out.append(']');
            break;
        }
        }
    }
    out.append('}');
}

} // namespace

QString TJsonRecord::ToJsonString() const
{
    QByteArray out;
    AppendRecord(out, *this);
    return QString::fromUtf8(out);
}

namespace {

std::atomic<qsizetype> GPieceByPieceFrom{JsonPieceByPieceDefault};

} // namespace

void SetJsonPieceByPieceFrom(qsizetype PCharacters)
{
    GPieceByPieceFrom = PCharacters;
}

bool JsonMapText(TJsonRecord &PRecord, const QString &PText, TJsonOptions POptions)
{
    if (PText.isEmpty())
        return false;
    if (PText.size() >= GPieceByPieceFrom) {
        // A whole parsed document of a chat list costs about three times its text; walking the
        // reply and parsing one chat at a time keeps only a chat's worth, in cache while mapped.
        TParserLease lease;
        TPieceParser pieces(lease.Parser());
        TJsonSkeleton text(PText);
        return TMapper(POptions, PText.size()).MapLarge(PRecord, text, pieces);
    }
    TParserLease lease;
    element root;
    if (!ParseText(lease, PText, root) || root.type() != element_type::OBJECT)
        return false;
    TMapper(POptions, PText.size()).MapObject(PRecord, root.get_object().value_unsafe());
    return true;
}

TJsonTextKind JsonTextKind(const QString &PText)
{
    if (PText.trimmed().isEmpty())
        return TJsonTextKind::Empty;
    TParserLease lease;
    element root;
    if (!ParseText(lease, PText, root))
        return TJsonTextKind::Other;
    if (root.type() == element_type::NULL_VALUE)
        return TJsonTextKind::Null;
    return root.type() == element_type::OBJECT ? TJsonTextKind::Object : TJsonTextKind::Other;
}

bool JsonResultText(const QString &PText, QString &PValue)
{
    if (PText.isEmpty())
        return false;
    TParserLease lease;
    element root;
    if (!ParseText(lease, PText, root) || root.type() != element_type::OBJECT)
        return false;
    const object o = root.get_object().value_unsafe();
    for (const auto field : o) {
        if (field.key != "result")
            continue;
        const element &v = field.value;
        switch (v.type()) {
        case element_type::STRING:
            PValue = Utf8(v.get_string().value_unsafe());
            break;
        case element_type::BOOL:
            PValue = v.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case element_type::NULL_VALUE:
            PValue = QStringLiteral("null");
            break;
        case element_type::OBJECT:
        case element_type::ARRAY:
            PValue.clear();
            break;
        default:
            PValue = NumberText(v);
        }
        return true;
    }
    return false;
}

QString PrettyJSON(const QString &JsonString)
{
    TParserLease lease;
    element root;
    if (JsonString.isEmpty() || !ParseText(lease, JsonString, root))
        return JsonString;
    QByteArray out;
    out.reserve(JsonString.size() * 2);
    AppendPretty(out, root, 0);
    return QString::fromUtf8(out);
}

QString JsonNumberText(double PValue)
{
    if (!std::isfinite(PValue))
        return QStringLiteral("0");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, PValue);
    return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

#include "records/uZUduvuz.JsonMapper.h"

#include "engine/uZUduvuz.Constant.h"
#include "platform/Exceptions.h"

#include <QVarLengthArray>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>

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

// Parses the UTF-8 form of PText. The UTF-8 copy is released as soon as the parse is done: the
// document keeps its own copy of every string.
bool ParseText(TParserLease &PLease, const QString &PText, element &PRoot)
{
    QByteArray utf8 = PText.toUtf8();
    const size_t length = static_cast<size_t>(utf8.size());
    utf8.resize(utf8.size() + simdjson::SIMDJSON_PADDING, '\0');
    auto result = PLease.Parser().parse(reinterpret_cast<const uint8_t *>(utf8.constData()), length, false);
    if (result.error())
        return false;
    PRoot = result.value_unsafe();
    return true;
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

class TMapper
{
public:
    explicit TMapper(TJsonOptions POptions) : FOptions(POptions) {}

    void MapObject(TJsonRecord &PRecord, const object &PObject);

private:
    // Short texts repeat all through a reply (chat ids under from, to, chatId, sender and picture
    // ids; types; names). A small direct-mapped cache lets neighbouring repeats share one converted
    // text instead of each holding its own copy; a miss costs one hash of at most 40 bytes.
    QString Text(std::string_view s)
    {
        constexpr size_t InternUpTo = 40;
        if (s.size() > InternUpTo || s.empty())
            return Utf8(s);
        uint32_t h = 2166136261u;
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        if (FTexts.empty())
            FTexts.resize(TextSlots);
        TTextSlot &slot = FTexts[h & (TextSlots - 1)];
        if (slot.Key.size() != s.size() || slot.Key != s) {
            slot.Key = s;
            slot.Text = Utf8(s);
        }
        return slot.Text;
    }

    struct TAside
    {
        const TJsonField *Field;
        std::unique_ptr<TJsonRecord> Record;
    };

    std::unique_ptr<TJsonRecord> MakeRecord(const TJsonRecordClass &PClass, const object &PObject)
    {
        std::unique_ptr<TJsonRecord> r = PClass.CreateBare();
        MapObject(*r, PObject);
        return r;
    }

    void MapValue(TJsonRecord &PRecord, const TJsonRecordClass &PClass, const TJsonField &f, const element &v,
                  QVarLengthArray<TAside, 4> &PAside);
    QStringList MakeTextArray(const TJsonRecordClass &PClass, const TJsonField &f,
                              const simdjson::dom::array &a);

    TJsonOptions FOptions;
    struct TTextSlot
    {
        std::string_view Key; // a view into the parsed document, which outlives the mapper
        QString Text;
    };
    static constexpr size_t TextSlots = 4096;
    std::vector<TTextSlot> FTexts;
};

void TMapper::MapObject(TJsonRecord &PRecord, const object &PObject)
{
    const TJsonRecordClass &cls = PRecord.RecordClass();
    // Records the constructor made in advance are set aside; a value under their key replaces them,
    // otherwise they are put back at the end. On an error they are released with the aside list.
    QVarLengthArray<TAside, 4> aside;
    for (const TJsonField *f : cls.RecordFields) {
        if (f->GetRecord(PRecord))
            aside.append(TAside{f, f->TakeRecord(PRecord)});
    }

    for (const auto field : PObject) {
        const TJsonField *f = cls.Find(field.key.data(), field.key.size());
        if (!f)
            continue;
        MapValue(PRecord, cls, *f, field.value, aside);
    }

    for (TAside &a : aside) {
        if (a.Record && !a.Field->GetRecord(PRecord))
            a.Field->SetRecord(PRecord, std::move(a.Record));
    }
}

void TMapper::MapValue(TJsonRecord &PRecord, const TJsonRecordClass &PClass, const TJsonField &f,
                       const element &v, QVarLengthArray<TAside, 4> &PAside)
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

bool JsonMapText(TJsonRecord &PRecord, const QString &PText, TJsonOptions POptions)
{
    if (PText.isEmpty())
        return false;
    TParserLease lease;
    element root;
    if (!ParseText(lease, PText, root) || root.type() != element_type::OBJECT)
        return false;
    TMapper(POptions).MapObject(PRecord, root.get_object().value_unsafe());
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

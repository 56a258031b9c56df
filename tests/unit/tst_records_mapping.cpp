// The mapping rules, case by case, on the real record classes: each row decodes one text and reads
// one value back through the record's JSON form.

#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>

namespace {

using TFactory = std::function<std::unique_ptr<TJsonRecord>(const QString &)>;

// Builds the function that decodes one text into a T. The new record goes straight into a
// unique_ptr to the base, so the caller owns it. T must derive from TJsonRecord and be
// constructible from a single QString.
template <class T> TFactory Make()
{
    return [](const QString &text) { return std::unique_ptr<TJsonRecord>(new T(text)); };
}

// Lets the data rows pick a record class by text. The key does double duty: rules() also searches
// the log for it, so it must be spelled exactly like the class name the record writes there. A row
// naming a class that is not in the table makes at() throw std::out_of_range.
const std::map<QString, TFactory> &Factories()
{
    // A function-local static, so the table is built on the first call and the returned reference
    // stays valid for the rest of the run.
    static const std::map<QString, TFactory> factories = {
        {"TResponseConsoleMessage", Make<TResponseConsoleMessage>()},
        {"TResponseBattery", Make<TResponseBattery>()},
        {"TResponseCheckIsConnected", Make<TResponseCheckIsConnected>()},
        {"TOnChangeConnect", Make<TOnChangeConnect>()},
        {"TLastReceivedKeyClass", Make<TLastReceivedKeyClass>()},
        {"TContactClass", Make<TContactClass>()},
        {"TMessagesClass", Make<TMessagesClass>()},
        {"TMediaDataClass", Make<TMediaDataClass>()},
        {"TChatClass", Make<TChatClass>()},
        {"TChatList", Make<TChatList>()},
        {"TGroupMetadataClass", Make<TGroupMetadataClass>()},
    };
    return factories;
}

// Follows a dotted path ("contact.name", "buttons.0.iD") through a JSON value.
QJsonValue At(QJsonValue value, const QString &path)
{
    // Each part narrows the value by one step. For "result.0.id" the object gives its "result"
    // array, the array gives element 0, and that object gives "id".
    for (const QString &part : path.split(QLatin1Char('.'))) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        // A number counts as an index only when the current value is an array; on an object the
        // same digits are looked up as a key. An index past the end gives Undefined, like a
        // missing key, and Undefined does not compare equal to null.
        if (isIndex && value.isArray())
            value = value.toArray().at(index);
        else if (value.isObject())
            value = value.toObject().value(part);
        else
            return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

// Joins the content of all readable files in the folder, so the checks need not know what the log
// file is called. An empty folder gives an empty string, in which no marker is found.
QString ReadAll(const QString &folder)
{
    QString all;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(info.absoluteFilePath());
        // Latin-1 turns each byte into one character and cannot fail, so the plain ASCII markers
        // that rules() looks for survive even beside UTF-8 text.
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromLatin1(f.readAll());
    }
    return all;
}

} // namespace

class TestRecordsMapping : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with the test object, which is why init() has
    // to empty it between rows.
    QTemporaryDir FLogDir;

private slots:
    // Qt Test calls this before each test function and again before each data row. Leftover log
    // files would let an ERROR line of an earlier row satisfy or break the log checks of the next
    // one.
    void init()
    {
        QVERIFY(FLogDir.isValid());
        for (const QFileInfo &info : QDir(FLogDir.path()).entryInfoList(QDir::Files))
            QFile::remove(info.absoluteFilePath());
        // The settings are reached through a reference and shared by the process. They must point
        // at the temporary folder before a record is built, because the records here decode and
        // log inside their constructors.
        ConsoleLogSettings() = TConsoleLogSettings{true, FLogDir.path() + QLatin1Char('/'), true};
    }
    // Runs after each row even when the row failed, so the default settings are back before
    // anything else decodes.
    void cleanup() { ConsoleLogSettings() = TConsoleLogSettings{}; }

    // These rows also feed rulesPieceByPiece(), so a row added here must hold for both ways of
    // parsing. The error and mapped columns are separate because text that is refused outright
    // gives false for both: nothing is mapped, yet no ERROR line is written.
    void rules_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("path");
        // A text value needs its own quotes inside the raw string: R"("85")" is the text 85, while
        // "85" would be the number.
        QTest::addColumn<QString>("expected"); // JSON text of the value read back
        QTest::addColumn<bool>("error");       // "ERROR <class>" written to the log
        QTest::addColumn<bool>("mapped");      // JsonString kept: the mapping finished

        // Keys to fields: any letter case, document order, the later key wins.
        QTest::newRow("case variants, later wins") << "TResponseConsoleMessage"
                                                   << R"({"RESULT":"a","result":"b"})"
                                                   << "result"
                                                   << R"("b")" << false << true;
        QTest::newRow("case variants, order kept") << "TResponseConsoleMessage"
                                                   << R"({"result":"b","Result":"a"})"
                                                   << "result"
                                                   << R"("a")" << false << true;
        QTest::newRow("underscore key") << "TLastReceivedKeyClass"
                                        << R"({"_SERIALIZED":"x_1"})"
                                        << "_serialized"
                                        << R"("x_1")" << false << true;
        QTest::newRow("unknown key ignored") << "TResponseBattery"
                                             << R"({"level":5,"result":"9"})"
                                             << "result"
                                             << R"("9")" << false << true;
        // The contact has a name field of its own besides the one for the reply name;
        // contactNameIsNotTheReplyName() checks that the other one stays empty.
        QTest::newRow("derived field takes the key") << "TContactClass"
                                                     << R"({"name":"Ana"})"
                                                     << "name"
                                                     << R"("Ana")" << false << true;

        // Text fields.
        QTest::newRow("whole number on text") << "TResponseBattery"
                                              << R"({"result":85})"
                                              << "result"
                                              << R"("85")" << false << true;
        QTest::newRow("fraction on text") << "TResponseBattery"
                                          << R"({"result":-0.25})"
                                          << "result"
                                          << R"("-0.25")" << false << true;
        QTest::newRow("escapes and accents") << "TMessagesClass"
                                             << "{\"body\":\"Ol\\u00e1 \\\"x\\\"\\n✓\"}"
                                             << "body"
                                             << "\"Olá \\\"x\\\"\\n✓\"" << false << true;

        // Whole-number and floating-point fields.
        QTest::newRow("int from number") << "TMediaDataClass"
                                         << R"({"fullHeight":640})"
                                         << "fullHeight"
                                         << "640" << false << true;
        QTest::newRow("int from string") << "TMediaDataClass"
                                         << R"({"fullHeight":"720"})"
                                         << "fullHeight"
                                         << "720" << false << true;
        // A fraction is not cut down to 1: the field becomes 0, and the mapping still finishes
        // without an error.
        QTest::newRow("int from fraction") << "TMediaDataClass"
                                           << R"({"fullHeight":1.5})"
                                           << "fullHeight"
                                           << "0" << false << true;
        // 1e3 equals 1000, but an exponent is not accepted for a whole-number field, so the way
        // the number is written decides.
        QTest::newRow("int from exponent") << "TMediaDataClass"
                                           << R"({"fullHeight":1e3})"
                                           << "fullHeight"
                                           << "0" << false << true;
        QTest::newRow("int from fraction string") << "TMediaDataClass"
                                                  << R"({"fullHeight":"1.5"})"
                                                  << "fullHeight"
                                                  << "0" << false << true;
        // The largest 32-bit signed value is 2147483647. 3000000000 must give 0, not the wrapped
        // value -1294967296.
        QTest::newRow("int out of range") << "TMediaDataClass"
                                          << R"({"fullHeight":3000000000})"
                                          << "fullHeight"
                                          << "0" << false << true;
        QTest::newRow("float keeps fraction") << "TMediaDataClass"
                                              << R"({"size":1.5})"
                                              << "size"
                                              << "1.5" << false << true;
        QTest::newRow("float from string") << "TMediaDataClass"
                                           << R"({"size":"2.25"})"
                                           << "size"
                                           << "2.25" << false << true;
        // Text that is no number gives 0 and lets the mapping finish; compare the "array on
        // number" row, where the same field stops it.
        QTest::newRow("float from bad string") << "TMediaDataClass"
                                               << R"({"size":"abc"})"
                                               << "size"
                                               << "0" << false << true;
        // A time in milliseconds needs all 13 digits. A 32-bit float has steps of 131072 at this
        // size and would change the value, while a double holds it exactly.
        QTest::newRow("float from big whole number") << "TMessagesClass"
                                                     << R"({"t":1702540800123})"
                                                     << "t"
                                                     << "1702540800123" << false << true;
        QTest::newRow("double field") << "TMediaDataClass"
                                      << R"({"aspectRatio":0.5625})"
                                      << "aspectRatio"
                                      << "0.5625" << false << true;

        // Booleans and null.
        QTest::newRow("true") << "TResponseCheckIsConnected"
                              << R"({"result":true})"
                              << "result"
                              << "true" << false << true;
        QTest::newRow("false") << "TOnChangeConnect"
                               << R"({"result":false})"
                               << "result"
                               << "false" << false << true;
        // The first key sets "x" so that the empty result can only come from the null. An empty
        // string in the same place would be dropped and leave the old value.
        QTest::newRow("null clears text") << "TResponseConsoleMessage"
                                          << R"({"result":"x","result":null})"
                                          << "result"
                                          << R"("")" << false << true;
        QTest::newRow("null clears number") << "TMediaDataClass"
                                            << R"({"fullWidth":5,"fullWidth":null})"
                                            << "fullWidth"
                                            << "0" << false << true;
        QTest::newRow("null clears text array") << "TMessagesClass"
                                                << R"({"labels":["a"],"labels":null})"
                                                << "labels"
                                                << "[]" << false << true;
        // A chat starts with a contact already made, so null here takes an existing record away.
        // The JSON form then shows the key with null, not a missing key.
        QTest::newRow("null releases nested record") << "TChatClass"
                                                     << R"({"contact":null})"
                                                     << "contact"
                                                     << "null" << false << true;

        // Nested records.
        QTest::newRow("nested record filled") << "TChatClass"
                                              << R"({"contact":{"NAME":"Ana","isMe":true}})"
                                              << "contact.name"
                                              << R"("Ana")" << false << true;
        // The second contact fails because its name is an array. Only that new record is thrown
        // away: Ana stays, no ERROR line is written and the outer mapping goes on to the end.
        QTest::newRow("failing nested record keeps the old value")
            << "TChatClass"
            << R"({"contact":{"name":"Ana"},"contact":{"name":["x"]}})"
            << "contact.name"
            << R"("Ana")" << false << true;
        // No good contact comes before the failing one, so the survivor is the one the chat made
        // itself, and its pushname reads as empty text.
        QTest::newRow("failing nested record keeps the pre-created one")
            << "TChatClass"
            << R"({"contact":{"pushname":["x"]},"id":"1"})"
            << "contact.pushname"
            << R"("")" << false << true;
        // A chat decoded on its own starts with a contact, but one created for a nested object
        // does not, so its contact stays null.
        QTest::newRow("nested record is bare") << "TMessagesClass"
                                               << R"({"chat":{"id":"1"}})"
                                               << "chat.contact"
                                               << "null" << false << true;

        // Arrays.
        QTest::newRow("record array with null element")
            << "TMessagesClass"
            << R"({"buttons":[{"id":"1","displayText":"Sim"},null]})"
            << "buttons"
            << R"([{"name":"","iD":"1","displayText":"Sim","subtype":"","selectionId":""},null])" << false
            << true;
        // Each element is converted and none is skipped, so positions are kept: 2 becomes "2",
        // while null and the object become empty strings.
        QTest::newRow("text array converts elements") << "TMessagesClass"
                                                      << R"({"labels":["a",2,null,{"x":1}]})"
                                                      << "labels"
                                                      << R"(["a","2","",""])" << false << true;
        // Unlike a failing nested record, a failing element stops the whole mapping. Even the good
        // first element is lost: the list comes back empty, not with one chat.
        QTest::newRow("failing element fails the mapping")
            << "TChatList"
            << R"({"name":"getAllChats","result":[{"id":"a"},{"id":["b"]}]})"
            << "result"
            << "[]" << true << false;
        QTest::newRow("keys before a failing element stay mapped")
            << "TChatList"
            << R"({"name":"getAllChats","result":[{"id":["b"]}]})"
            << "name"
            << R"("getAllChats")" << true << false;

        // Ignored values and errors.
        QTest::newRow("object on text ignored") << "TResponseConsoleMessage"
                                                << R"({"name":"qr","result":{"a":1}})"
                                                << "result"
                                                << R"("")" << false << true;
        QTest::newRow("object on array ignored") << "TMessagesClass"
                                                 << R"({"labels":{"a":1}})"
                                                 << "labels"
                                                 << "[]" << false << true;
        QTest::newRow("array on text: keys before kept") << "TMessagesClass"
                                                         << R"({"id":"1","body":["x"],"type":"chat"})"
                                                         << "id"
                                                         << R"("1")" << true << false;
        // Same text as the row before, read at a key after the failure: id was mapped before the
        // array stopped the mapping at body, and type was never reached.
        QTest::newRow("array on text: keys after not mapped") << "TMessagesClass"
                                                              << R"({"id":"1","body":["x"],"type":"chat"})"
                                                              << "type"
                                                              << R"("")" << true << false;
        QTest::newRow("array on number") << "TMediaDataClass"
                                         << R"({"size":[1]})"
                                         << "size"
                                         << "0" << true << false;
        // A text on a record field is an error, whereas an object on a text field is only ignored.
        QTest::newRow("string on record") << "TMessagesClass"
                                          << R"({"body":"b","sender":"x"})"
                                          << "body"
                                          << R"("b")" << true << false;
        QTest::newRow("number on record") << "TGroupMetadataClass"
                                          << R"({"participants":5})"
                                          << "participants"
                                          << "[]" << true << false;

        // Records made in advance: kept, replaced, or lost with an error.
        QTest::newRow("pre-created kept without key") << "TChatClass"
                                                      << R"({"id":"1"})"
                                                      << "contact.id"
                                                      << R"("")" << false << true;
        QTest::newRow("pre-created replaced by object") << "TChatClass"
                                                        << R"({"contact":{"id":"9"}})"
                                                        << "contact.profilePicThumbObj"
                                                        << "null" << false << true;
        // The text never mentions contact, yet the error at kind takes the ready-made contact
        // away. The next row shows that a contact read from the text before the error stays.
        QTest::newRow("pre-created released on error") << "TChatClass"
                                                       << R"({"id":"1","kind":["x"]})"
                                                       << "contact"
                                                       << "null" << true << false;
        QTest::newRow("replaced before the error stays") << "TChatClass"
                                                         << R"({"contact":{"id":"9"},"kind":["x"]})"
                                                         << "contact.id"
                                                         << R"("9")" << true << false;

        // Dropping empty strings and arrays, also inside nested objects and arrays.
        QTest::newRow("empty string dropped") << "TResponseConsoleMessage"
                                              << R"({"result":"a","result":""})"
                                              << "result"
                                              << R"("a")" << false << true;
        QTest::newRow("empty array dropped") << "TMessagesClass"
                                             << R"({"labels":["a"],"labels":[]})"
                                             << "labels"
                                             << R"(["a"])" << false << true;
        QTest::newRow("dropped inside nested object") << "TChatClass"
                                                      << R"({"contact":{"name":"A","name":""}})"
                                                      << "contact.name"
                                                      << R"("A")" << false << true;
        QTest::newRow("dropped inside array element") << "TChatList"
                                                      << R"({"result":[{"id":"a","id":""}]})"
                                                      << "result.0.id"
                                                      << R"("a")" << false << true;

        // Text that is not a JSON object.
        QTest::newRow("not json") << "TResponseConsoleMessage"
                                  << "Carregando..."
                                  << "result"
                                  << R"("")" << false << false;
        QTest::newRow("json array") << "TResponseConsoleMessage"
                                    << R"([{"result":"x"}])"
                                    << "result"
                                    << R"("")" << false << false;
        // The last brace is missing. Although "x" was complete, nothing of it reaches the record:
        // text that is not one whole JSON object leaves the fields as they were.
        QTest::newRow("cut short") << "TResponseConsoleMessage"
                                   << R"({"result":"x")"
                                   << "result"
                                   << R"("")" << false << false;
        QTest::newRow("text after an empty object") << "TResponseConsoleMessage"
                                                    << "{} {}"
                                                    << "result"
                                                    << R"("")" << false << false;
        // The ready-made contact is still there, so refusing the text does not release it the way
        // a mapping error does.
        QTest::newRow("empty text") << "TChatClass"
                                    << ""
                                    << "contact.id"
                                    << R"("")" << false << false;
    }

    // Decodes the row's text once and checks four results of it: the value at the path, the ERROR
    // line, the kept source text and the ordinary log line.
    void rules()
    {
        QFETCH(QString, cls);
        QFETCH(QString, json);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(bool, error);
        QFETCH(bool, mapped);

        const std::unique_ptr<TJsonRecord> record = Factories().at(cls)(json);
        const QJsonDocument doc = QJsonDocument::fromJson(record->ToJsonString().toUtf8());
        QVERIFY2(doc.isObject(), qPrintable(record->ToJsonString()));
        // A bare value such as "b" or 640 is wrapped in brackets because a JSON document is parsed
        // from an array or object here; element 0 is then the wanted value with its proper type.
        const QJsonValue want = QJsonDocument::fromJson(("[" + expected + "]").toUtf8()).array().at(0);
        QCOMPARE(At(doc.object(), path), want);

        const QString log = ReadAll(FLogDir.path());
        // The closing bracket ends the class name, so a longer name that starts the same way
        // cannot match.
        QCOMPARE(log.contains(" - ERROR " + cls + "]"), error);
        // The table hands out the base type, and JsonString() is reached through TClassPadrao. A
        // pointer cast gives null on a mismatch, which the next line reports before the pointer is
        // used.
        const auto *padrao = dynamic_cast<const TClassPadrao *>(record.get());
        QVERIFY(padrao);
        QCOMPARE(padrao->JsonString(), mapped ? json : QString());
        // A mapped record is logged under its class name; the envelope never is.
        const bool logged = log.contains(" - " + cls + "]");
        // An ERROR line cannot match this marker, since there the word ERROR stands between the
        // dash and the class name. A failed or refused record must therefore have no ordinary line
        // either.
        QCOMPARE(logged, mapped && cls != QLatin1String("TResponseConsoleMessage"));
    }

    // Large replies are parsed piece by piece; every rule must come out the same that way.
    void rulesPieceByPiece_data() { rules_data(); }
    void rulesPieceByPiece()
    {
        // A threshold of 0 sends even these short texts down the piecewise path.
        SetJsonPieceByPieceFrom(0);
        // The threshold is shared by the process and rules() can stop early on a failed check. The
        // guard puts the default back on every way out, so later tests parse as usual.
        const auto restore = qScopeGuard([] { SetJsonPieceByPieceFrom(JsonPieceByPieceDefault); });
        rules();
    }

    void typeHeaderOnlyAfterSuccessfulMapping_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("kind");
        QTest::newRow("known name") << R"({"name":"getAllChats","result":[]})" << int(Th_GetAllChats);
        QTest::newRow("name in other case") << R"({"NAME":"GETME"})" << int(Th_GetMe);
        QTest::newRow("no name") << R"({"result":[]})" << int(Th_None);
        // The name is mapped before the failing element, as a row in rules_data() shows, but the
        // kind still stays Th_None because it is set only once the mapping has finished.
        QTest::newRow("mapping error") << R"({"name":"getAllChats","result":[{"id":[1]}]})" << int(Th_None);
    }
    void typeHeaderOnlyAfterSuccessfulMapping()
    {
        QFETCH(QString, json);
        QFETCH(int, kind);
        TChatList list(json);
        QCOMPARE(int(list.TypeHeader()), kind);
    }

    // "getMe" is used because it is also a known reply name: if the contact's name leaked into the
    // reply name, the type would come out as Th_GetMe.
    void contactNameIsNotTheReplyName()
    {
        TContactClass contact(R"({"name":"getMe","id":"1@c.us"})");
        QCOMPARE(contact.name(), QStringLiteral("getMe"));
        QVERIFY(contact.Name().isEmpty());
        QCOMPARE(contact.TypeHeader(), Th_None);
    }

    void injectWorkingClearedByDecode()
    {
        // The object on the text field is ignored, so this decode finishes and the flag is read
        // after a complete mapping.
        TResponseConsoleMessage envelope(R"({"name":"getQrCode","result":{"a":1}})");
        QVERIFY(!envelope.InjectWorking());
        // The accessor returns a reference, so the flag can be set from outside after the decode
        // and keeps its value.
        envelope.InjectWorking() = true;
        QVERIFY(envelope.InjectWorking());
    }

    void toJsonStringKeys()
    {
        TButtonsClass button(R"({"ID":"7","DisplayText":"Sim"})");
        const QJsonObject o = QJsonDocument::fromJson(button.ToJsonString().toUtf8()).object();
        // Keys are written in the record's own spelling whatever the input used, and fields absent
        // from the text are written too. QJsonObject returns its keys sorted, so the expected list
        // must be alphabetical.
        QCOMPARE(o.keys(), (QStringList{"displayText", "iD", "name", "selectionId", "subtype"}));
        QCOMPARE(o.value("iD").toString(), QStringLiteral("7"));
    }

    // Positions in the text are compared because a QJsonObject would sort the keys and keep just
    // one of the two "b" entries, hiding what is tested.
    void prettyJsonKeepsOrderAndDuplicates()
    {
        const QString text =
            "{\"b\":1,\"a\":[true,null,{\"c\":\"x\\\"y\"}],\"b\":2,\"e\":{},\"f\":[],\"g\":-1.5e-7}";
        const QString pretty = PrettyJSON(text);
        QVERIFY(pretty.contains('\n'));
        QVERIFY(pretty.indexOf("\"b\": 1") < pretty.indexOf("\"a\""));
        QVERIFY(pretty.indexOf("\"a\"") < pretty.indexOf("\"b\": 2"));
        QVERIFY(pretty.contains("\"c\": \"x\\\"y\""));
        QVERIFY(pretty.contains("\"e\": {}"));
        QVERIFY(pretty.contains("\"f\": []"));
        // Numbers are written anew, not copied: the exponent -7 comes out with two digits, as -07.
        QVERIFY(pretty.contains("\"g\": -1.5e-07"));
        // Text that cannot be parsed comes back unchanged, so a caller can pass in any line.
        QCOMPARE(PrettyJSON("not json"), QStringLiteral("not json"));
        // Pretty text reads back to the same content.
        const QString plain = R"({"x":{"y":[1,"z"]},"w":"Olá"})";
        // Comparing documents ignores blanks and line breaks, so this checks the content alone,
        // including the accented letter.
        QCOMPARE(QJsonDocument::fromJson(PrettyJSON(plain).toUtf8()),
                 QJsonDocument::fromJson(plain.toUtf8()));
    }
};

// Runs the tests without a GUI application object. The class with Q_OBJECT is defined in this
// source file, so the generated .moc must be included after it, or its meta-object code would be
// missing at link time.
QTEST_GUILESS_MAIN(TestRecordsMapping)
#include "tst_records_mapping.moc"

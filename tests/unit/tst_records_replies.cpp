// The reply records as the page sends them: the particular constructors, the chat kind, records
// made in advance versus bare nested ones, real-shaped fixtures, the pause and the log entry.

#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Reads a whole fixture as UTF-8 and trims white space at both ends, so a final newline in the
// file does not reach the constructors or the exact comparisons.
QString Fixture(const QString &name)
{
    // TALVECAST_TEST_DATA must be defined by the build as a quoted string, because it is joined to
    // "/records/" as adjacent literals.
    QFile f(QStringLiteral(TALVECAST_TEST_DATA "/records/") + name);
    // qFatal ends the whole run, so no test goes on with an empty text that some records would
    // quietly accept.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The inner text of a console line, as the intake passes it on.
QString Inner(const QString &line)
{
    return TResponseConsoleMessage(line).Result();
}

// Cuts the wrapper by position, without parsing: the 10 characters of {"result": in front and the
// one closing brace behind. For {"result":{"a":1}}, 18 characters, mid(10, 7) gives {"a":1}. The
// text must therefore start with exactly that wrapper, with no spaces in it.
QString Unwrapped(const QString &inner)
{
    return inner.mid(10, inner.size() - 11);
}

} // namespace

// Most tests build a record straight from text in its constructor, then check its fields and what
// the constructor wrote to the log. The log settings and the pause switch live outside this
// object, so init() sets them afresh before each data row. Functions ending in _data feed the rows
// to the test of the same name.
class TestRecordsReplies : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with the test object. The rows share it,
    // which is why init() has to empty it.
    QTemporaryDir FLogDir;

    // Joins every file in the log folder, so the tests do not depend on how the log names its
    // files. An empty result means that no entry was written there.
    QString Log() const
    {
        QString all;
        for (const QFileInfo &info : QDir(FLogDir.path()).entryInfoList(QDir::Files)) {
            QFile f(info.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(f.readAll());
        }
        return all;
    }

private slots:
    // QtTest calls this before every test function and again for each data row, so each row starts
    // with an empty log folder, logging switched on and the pause enabled.
    void init()
    {
        // Without this, entries from an earlier row would break the checks that expect Log() to be
        // empty, and the parse of the log body in recordLoggedPrettyUnderItsClass().
        for (const QFileInfo &info : QDir(FLogDir.path()).entryInfoList(QDir::Files))
            QFile::remove(info.absoluteFilePath());
        // The three values are, in order, whether a configuration exists, the folder and whether
        // logging is active. The folder is passed with its closing slash.
        ConsoleLogSettings() = TConsoleLogSettings{true, FLogDir.path() + QLatin1Char('/'), true};
        // pauseRunsPendingEvents() switches this off for one of its rows, so it is set again here
        // instead of relying on the order of the tests.
        SetDecodePauseEnabled(true);
    }
    // Puts the default settings back after each row, so that they no longer point into the
    // temporary folder.
    void cleanup() { ConsoleLogSettings() = TConsoleLogSettings{}; }

    // The number is the part of result before the first at sign.
    void myNumber_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chat id") << R"({"result":"5511900000000@c.us"})"
                                 << "5511900000000";
        QTest::newRow("first at sign") << R"({"result":"a@b@c"})"
                                       << "a";
        // A result without an at sign gives an empty number, not the whole text.
        QTest::newRow("no at sign") << R"({"result":"5511900000000"})"
                                    << "";
        // The text holds an at sign but is not JSON, which shows that the number comes from the
        // parsed result and not from a search in the raw text.
        QTest::newRow("not json") << "5511900000000@c.us"
                                  << "";
    }
    void myNumber()
    {
        QFETCH(QString, inner);
        QFETCH(QString, expected);
        QCOMPARE(TResponseMyNumber(inner).Result(), expected);
    }

    // Plain values under result become text, while an object, an array or a missing key gives an
    // empty contact. None of these inputs makes the constructor raise.
    void incomingCall_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("contact");
        QTest::newRow("string") << R"({"result":"5511987654321@c.us"})"
                                << "5511987654321@c.us";
        QTest::newRow("number") << R"({"result":12.5})"
                                << "12.5";
        QTest::newRow("true") << R"({"result":true})"
                              << "true";
        // A JSON null turns into the four letters "null", so an empty contact is not the sign of a
        // null result.
        QTest::newRow("null") << R"({"result":null})"
                              << "null";
        QTest::newRow("object") << R"({"result":{"id":"x"}})"
                                << "";
        QTest::newRow("array") << R"({"result":["x"]})"
                               << "";
        // The accessor is called contact(), but the value is read from the key result; a key named
        // contact is ignored.
        QTest::newRow("no result key") << R"({"contact":"x"})"
                                       << "";
        QTest::newRow("not json") << "chamada"
                                  << "";
    }
    // Besides the contact, this checks that the constructor leaves the inherited fields blank and
    // writes no log entry, although init() has switched logging on.
    void incomingCall()
    {
        QFETCH(QString, inner);
        QFETCH(QString, contact);
        QTimer::singleShot(0, this, [] {});
        const TReturnIncomingCall call(inner);
        QCOMPARE(call.contact(), contact);
        QVERIFY(call.Name().isEmpty());
        QVERIFY(call.JsonString().isEmpty());
        QCOMPARE(call.TypeHeader(), Th_None);
        QVERIFY(Log().isEmpty());
    }

    // The expected texts fit a cut by position: 33 characters off the front and the closing quote
    // and brace off the end. The rows sit on both sides of the shortest text that still holds a
    // picture.
    void profilePicThumb_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base64");
        // The JSON part {"result":" takes 11 of them and the data prefix up to the comma takes 22.
        const QString head = "{\"result\":\"data:image/png;base64,"; // 33 characters
        QTest::newRow("picture") << head + "iVBORw0KGgo=\"}"
                                 << "iVBORw0KGgo=";
        // 33 in front, one character of picture and two behind make 36, the shortest text with
        // something left after the cut.
        QTest::newRow("36 characters") << head + "A\"}"
                                       << "A";
        // 33 and 2 make 35, so nothing lies between prefix and ending and the picture is empty.
        QTest::newRow("35 characters") << head + "\"}"
                                       << "";
        // Far shorter than the prefix, so this must give an empty picture instead of a cut outside
        // the text.
        QTest::newRow("short") << "{}"
                               << "";
    }
    // This record does not keep its source text and writes no log entry, unlike the chat list,
    // which does keep it.
    void profilePicThumb()
    {
        QFETCH(QString, text);
        QFETCH(QString, base64);
        const TResponseGetProfilePicThumb thumb(text);
        QCOMPARE(thumb.Base64(), base64);
        QVERIFY(thumb.JsonString().isEmpty());
        QVERIFY(Log().isEmpty());
    }

    // The admins column chooses which of the two classes reads the row. Text that is not JSON
    // gives an empty list, not an exception.
    void groupLists_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<bool>("admins");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("one group") << R"({"result":["120363012345678901@g.us"]})" << false
                                   << QStringList{"120363012345678901@g.us"};
        // The fixture holds a full console line, so it first goes through the envelope, and only
        // the inner text reaches the list.
        QTest::newRow("fixture") << Inner(Fixture("groups.line")) << false
                                 << QStringList{"120363012345678901@g.us", "5511900000000-1600000000@g.us"};
        // The admins come as an array inside the result array, and Numbers() returns the inner
        // entries as one flat list.
        QTest::newRow("admins") << R"({"result":[["5511900000000@c.us","5511987654321@c.us"]]})" << true
                                << QStringList{"5511900000000@c.us", "5511987654321@c.us"};
        QTest::newRow("not json") << "nada" << false << QStringList{};
    }
    void groupLists()
    {
        QFETCH(QString, inner);
        QFETCH(bool, admins);
        QFETCH(QStringList, numbers);
        if (admins)
            QCOMPARE(TRetornoAllGroupAdmins(inner).Numbers(), numbers);
        else
            QCOMPARE(TRetornoAllGroups(inner).Numbers(), numbers);
    }

    // Compares the two ways to fill this class: the constructor drops empty strings and logs the
    // text, while FromJsonString() applies empty strings and can return null or raise.
    void allGroupContacts()
    {
        // The repeated key makes the drop visible. An empty string that was applied would
        // overwrite "a"; with a single empty result, a dropped value would look the same as an
        // applied one.
        const TClassAllGroupContacts decoded(R"({"result":"a","result":""})");
        QCOMPARE(decoded.result(), QStringLiteral("a")); // the empty string was dropped
        // The entry's header ends with the class name, a bracket, two spaces and CRLF, and the
        // JSON body starts on the next line.
        QVERIFY(Log().contains(" - TClassAllGroupContacts]  \r\n{"));

        // The conversion keeps empty strings: only the date options apply there.
        const auto converted = TClassAllGroupContacts::FromJsonString(R"({"result":"a","result":""})");
        QVERIFY(converted);
        QCOMPARE(converted->result(), QString());
        // Empty text and a JSON null, even with spaces around it, mean that there is no object, so
        // callers must check the pointer.
        QVERIFY(!TClassAllGroupContacts::FromJsonString(QString()));
        QVERIFY(!TClassAllGroupContacts::FromJsonString(QStringLiteral(" null ")));
        // An array is valid JSON but not an object, so it raises just as broken text does.
        QVERIFY_THROWS_EXCEPTION(Exception, TClassAllGroupContacts::FromJsonString(QStringLiteral("[1]")));
        QVERIFY_THROWS_EXCEPTION(Exception, TClassAllGroupContacts::FromJsonString(QStringLiteral("x")));
    }

    // The kind is matched without regard to case. A kind outside the known words, a missing one or
    // a broken text falls back to TypList, not to TypUndefined.
    void chatKind_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("kind");
        QTest::newRow("chat") << R"({"kind":"chat"})" << int(TypContact);
        QTest::newRow("Group") << R"({"kind":"Group"})" << int(TypGroup);
        QTest::newRow("GROUP") << R"({"kind":"GROUP"})" << int(TypGroup);
        QTest::newRow("broadcast") << R"({"kind":"broadcast"})" << int(TypList);
        QTest::newRow("no kind") << R"({"id":"1@c.us"})" << int(TypList);
        QTest::newRow("not json") << "x" << int(TypList);
    }
    void chatKind()
    {
        QFETCH(QString, json);
        QFETCH(int, kind);
        QCOMPARE(int(TChatClass(json).KindTypeNumber()), kind);
    }

    // Decodes the same chat twice. Built on its own it gets some nested records in advance; as an
    // entry of a list it has only what the page sent, so code that walks a list must check these
    // pointers for null.
    void chatAloneVersusInList()
    {
        // The text has no contact, lastReceivedKey or groupMetadata, so any of these found below
        // was made by the constructor.
        const QString chatJson =
            R"({"id":"1@c.us","kind":"group","isGroup":true,"messages":[{"id":"m1","body":"oi"}]})";
        const TChatClass alone(chatJson);
        QVERIFY(alone.contact());
        QVERIFY(alone.lastReceivedKey());
        QVERIFY(alone.groupMetadata());
        QVERIFY(!alone.presence()); // not made in advance
        QCOMPARE(alone.KindTypeNumber(), TypGroup);

        const TChatList list(R"({"result":[)" + chatJson + "]}");
        QCOMPARE(list.result().size(), size_t(1));
        // The list owns its chats, so this reference is good only while the list lives.
        const TChatClass &inList = *list.result().front();
        QVERIFY(!inList.contact());
        QVERIFY(!inList.lastReceivedKey());
        QVERIFY(!inList.groupMetadata());
        // The text says "group", yet the kind number stays undefined for a chat in a list. Code
        // that walks a list has to use isGroup() instead.
        QCOMPARE(inList.KindTypeNumber(), TypUndefined);
        QVERIFY(inList.isGroup());
        QVERIFY(inList.JsonString().isEmpty());
        QCOMPARE(inList.TypeHeader(), Th_None);

        // A message made inside the chat is bare too: no sender unless the page sent one.
        QCOMPARE(alone.messages().size(), size_t(1));
        QVERIFY(!alone.messages().front()->sender());
        // A message decoded on its own does get a sender in advance, even though the text names
        // none.
        QVERIFY(TMessagesClass(R"({"id":"m1"})").sender());
    }

    // In a presence built on its own, result() and chatstates() are two names for one array. A
    // presence nested in a chat keeps two separate arrays.
    void presenceSharesOneArray()
    {
        const TPresenceClass presence(
            R"({"id":"1@c.us","chatstates":[{"teste":"a"},{"teste":"b"}],"result":[{"teste":"c"}]})");
        // Compares addresses, not contents, to prove that both accessors return the same array.
        // Its size of two and its second entry "b" match what was sent under chatstates, not the
        // single "c" under result.
        QCOMPARE(&presence.result(), &presence.chatstates());
        QCOMPARE(presence.result().size(), size_t(2));
        QCOMPARE(presence.result().at(1)->teste(), QStringLiteral("b"));
        // Released once through chatstates; the sanitizer build would report a second release.

        const TChatClass chat(R"({"presence":{"chatstates":[{"teste":"a"}],"result":[{"teste":"c"}]}})");
        QVERIFY(chat.presence());
        QCOMPARE(chat.presence()->chatstates().size(), size_t(1));
        QCOMPARE(chat.presence()->result().size(), size_t(1)); // bare: its own array
        QCOMPARE(chat.presence()->result().front()->teste(), QStringLiteral("c"));
    }

    // Walks a realistic list down to its deepest records. Nested records are not made in advance,
    // so a pointer that is set here shows that the page's data was read.
    void chatListFixture()
    {
        const TChatList list(Fixture("chatlist.json"));
        QVERIFY(!list.JsonString().isEmpty());
        QCOMPARE(list.result().size(), size_t(2));

        const TChatClass &person = *list.result().at(0);
        QCOMPARE(person.id(), QStringLiteral("5511987654321@c.us"));
        QCOMPARE(person.unreadCount(), 2.0);
        QVERIFY(!person.isGroup());
        QCOMPARE(person.lastReceivedKey()->_serialized(), QStringLiteral("false_5511987654321@c.us_3EB0A1"));
        QCOMPARE(person.contact()->name(), QStringLiteral("Maria Souza"));
        QCOMPARE(person.contact()->labels(), QStringList()); // empty array dropped
        QVERIFY(person.presence());
        // The presence was read, but its list of states is an empty array, which can be walked
        // without a null check.
        QVERIFY(person.presence()->chatstates().empty());
        // msgs and messages are separate fields: this one stays empty while the other holds both
        // messages.
        QVERIFY(person.msgs().isEmpty());
        QCOMPARE(person.messages().size(), size_t(2));

        const TMessagesClass &text = *person.messages().at(0);
        QCOMPARE(text.body(), QStringLiteral("Olá, quero saber o preço"));
        QCOMPARE(text.t(), 1702540700.0);
        QVERIFY(text.isNewMsg());
        QCOMPARE(text.sender()->pushname(), QStringLiteral("Maria"));
        QCOMPARE(text.sender()->formattedName(), QStringLiteral("+55 11 98765-4321"));
        QVERIFY(text.sender()->profilePicThumbObj());
        QVERIFY(text.mediaData());
        QVERIFY(!text.mediaData()->preview()); // bare: nothing made in advance
        QVERIFY(text.quotedMsgObj().isEmpty());

        const TMessagesClass &image = *person.messages().at(1);
        QCOMPARE(image.Caption(), QStringLiteral("Foto do produto"));
        QCOMPARE(image.Size(), 48213.0);
        // The second message has no sender, so a reader of nested messages has to allow for null.
        QVERIFY(!image.sender());
        QCOMPARE(image.mediaData()->fullHeight(), 1280);
        QCOMPARE(image.mediaData()->aspectRatio(), 0.75);
        QCOMPARE(image.mediaData()->preview()->_retainCount(), 1);

        const TChatClass &group = *list.result().at(1);
        QVERIFY(group.isGroup());
        QCOMPARE(group.KindTypeNumber(), TypUndefined);
        QCOMPARE(group.groupMetadata()->desc(), QStringLiteral("Clientes VIP"));
        QVERIFY(group.groupMetadata()->restrict());
        QCOMPARE(group.groupMetadata()->participants().size(), size_t(2));
        QVERIFY(group.groupMetadata()->participants().at(0)->isSuperAdmin());
        QVERIFY(group.groupMetadata()->pendingParticipants().empty());
        QVERIFY(group.messages().empty());
    }

    // Filled labels are kept in order, and a contact may have only a pushname. The accented name
    // shows that UTF-8 text survives the decoding.
    void contactsFixture()
    {
        const TRetornoAllContacts contacts(Fixture("contacts.json"));
        QCOMPARE(contacts.result().size(), size_t(3));
        QCOMPARE(contacts.result().at(0)->labels(), (QStringList{"cliente", "vip"}));
        QVERIFY(contacts.result().at(1)->name().isEmpty());
        QCOMPARE(contacts.result().at(1)->pushname(), QStringLiteral("João"));
        QVERIFY(contacts.result().at(2)->isMe());
    }

    void getMeFixture()
    {
        // The line is peeled in three steps: Fixture() reads it, Inner() takes the reply out of
        // the envelope, and Unwrapped() removes the result wrapper, because this class reads the
        // object inside.
        const TGetMeClass me(Unwrapped(Inner(Fixture("getme.line"))), 0);
        QCOMPARE(me.battery(), 87);
        QVERIFY(me.plugged());
        QCOMPARE(me.me(), QStringLiteral("5511900000000@c.us"));
        QCOMPARE(me.phone()->device_model(), QStringLiteral("moto g(8)"));
        QCOMPARE(me.phone()->mcc(), QStringLiteral("724"));
        // No status in the reply: the one made in advance is kept.
        QVERIFY(me.status());
        QVERIFY(me.status()->status().isEmpty());
        // The options given are ignored: empty strings are still dropped.
        const TGetMeClass other(R"({"pushname":"A","pushname":""})", JsonOptionsDatesOnly);
        // Had the date-only options been used, the second, empty pushname would have overwritten
        // "A", as happens in allGroupContacts().
        QCOMPARE(other.pushname(), QStringLiteral("A"));
    }

    // The envelope keeps the raw line, turns the name into a reply kind and hands on the result,
    // which is itself JSON text for a record constructor to decode.
    void envelope()
    {
        const QString line = Fixture("groups.line");
        const TResponseConsoleMessage message(line);
        QCOMPARE(message.JsonString(), line);
        QCOMPARE(message.Name(), QStringLiteral("getAllGroups"));
        QCOMPARE(message.TypeHeader(), Th_getAllGroups);
        QVERIFY(message.Result().startsWith(R"({"result":[)"));
        QVERIFY(Log().isEmpty()); // the intake logs the raw line itself

        const TResponseConsoleMessage emptyResult(R"({"name":"getUnreadMessages","result":""})");
        QVERIFY(emptyResult.Result().isEmpty());
        // The kind comes from the name alone, so it is known even with an empty result. The name
        // starts with a small g and the enum name with a capital one, so the two spellings need
        // not agree in case.
        QCOMPARE(emptyResult.TypeHeader(), Th_GetUnreadMessages);
    }

    void recordLoggedPrettyUnderItsClass()
    {
        const QString inner = Fixture("contacts.json");
        const TRetornoAllContacts contacts(inner);
        const QString log = Log();
        // The check after it wants more than 0 because the header has text before the dash; a
        // missing entry gives -1 and fails too.
        const qsizetype header = log.indexOf(" - TRetornoAllContacts]  \r\n");
        QVERIFY(header > 0);
        // Everything after the header is taken as the body, so the later parse works only while
        // this record's entry is the last one in the log.
        const QString body = log.mid(header + QStringLiteral(" - TRetornoAllContacts]  \r\n").size());
        QVERIFY(body.count('\n') > 10);
        // The log is 7-bit; the accented names come back from their escapes.
        QVERIFY(!log.contains(QStringLiteral("João")));
        // Comparing parsed documents ignores the line breaks and indentation that the log adds,
        // while a lost or changed value still shows.
        QCOMPARE(QJsonDocument::fromJson(body.toUtf8()), QJsonDocument::fromJson(inner.toUtf8()));
    }

    // The ran column says whether a waiting timer fires while the list is being built. That takes
    // both the switch and a successful decode: broken text and a failed mapping end without the
    // pause.
    void pauseRunsPendingEvents_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("pauseOn");
        QTest::addColumn<bool>("ran");
        QTest::newRow("decoded") << R"({"result":[{"id":"1@c.us","contact":{"id":"x"}}]})" << true << true;
        QTest::newRow("switched off") << R"({"result":[]})" << false << false;
        QTest::newRow("not json") << "texto" << true << false;
        // An array stands where id takes a string, so the mapping fails; the constructor still
        // returns normally.
        QTest::newRow("mapping error") << R"({"result":[{"id":[1]}]})" << true << false;
    }
    void pauseRunsPendingEvents()
    {
        QFETCH(QString, json);
        QFETCH(bool, pauseOn);
        QFETCH(bool, ran);
        SetDecodePauseEnabled(pauseOn);
        int runs = 0;
        // A zero timer waits for the next turn of the event loop. Nothing else between here and
        // the first check processes events, so runs tells whether the constructor did.
        QTimer::singleShot(0, this, [&runs] { ++runs; });
        {
            const TChatList list(json);
        }
        // Switched back before the checks, because a failed QCOMPARE leaves the function at once.
        SetDecodePauseEnabled(true);
        // One pause per top-level decode; nested records never pause.
        QCOMPARE(runs, ran ? 1 : 0);
        // In the rows without a pause the timer is still waiting. This fires it while the local
        // counter it refers to still exists, and shows that the event was only delayed, not lost.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    // Each row takes away one of the three conditions for logging and leaves the other two in
    // place.
    void nothingLoggedWithoutConfiguration_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("folder");
        QTest::newRow("no configuration") << false << true << true;
        QTest::newRow("switched off") << true << false << true;
        QTest::newRow("no folder") << true << true << false;
    }
    void nothingLoggedWithoutConfiguration()
    {
        QFETCH(bool, exists);
        QFETCH(bool, active);
        QFETCH(bool, folder);
        ConsoleLogSettings() =
            TConsoleLogSettings{exists, folder ? FLogDir.path() + QLatin1Char('/') : QString(), active};
        // This text fails to map and the next one decodes, so both outcomes are checked for
        // staying out of the log.
        const TChatList list(R"({"result":[{"id":[1]}]})");
        const TChatClass chat(R"({"id":"1"})");
        QVERIFY(Log().isEmpty());
    }
};

// Creates a QCoreApplication without a GUI, which is enough for the timers. The .moc include below
// is needed because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecordsReplies)
#include "tst_records_replies.moc"

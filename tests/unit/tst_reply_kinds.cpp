// The reply-kind table: every kind builds the record its notification carries, and the engine's
// typed cast takes exactly that record back.

#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.ReplyKinds.h"

#include <QtTest>

namespace {

// For every kind whose notification carries a record: a record built through the table comes back
// through the typed cast as the same object.
template <std::size_t... I> QStringList CarriedRoundTrips(std::index_sequence<I...>)
{
    // Names are collected instead of stopping at the first failure, so one run reports every kind
    // that is wrong.
    QStringList failed;
    // The kind arrives as a type, an integral_constant, because a plain function argument could
    // not serve as a template argument. The fold below calls this once for each index, in order.
    const auto one = [&failed](auto kindConstant) {
        constexpr TTypeHeader K = decltype(kindConstant)::value;
        // For other kinds the branch is discarded at compile time, so the typed cast is not even
        // instantiated for them.
        if constexpr (TReplyKindOf<K>::Carries == TReplyCarries::Record) {
            // The record stays owned here; the cast gets and returns a bare pointer, which is
            // compared by address.
            const std::unique_ptr<TJsonRecord> record = MakeReplyRecord(K, QStringLiteral("{}"));
            try {
                // The null test has to come first: the cast passes null through, so a record that
                // was not built would otherwise compare equal and count as a success.
                if (!record || ReplyRecord<K>(record.get()) != record.get())
                    failed << TypeHeaderName(K);
            } catch (const Exception &) {
                // The cast raises when the class does not match. Catching it here lets the
                // remaining kinds still be tried.
                failed << TypeHeaderName(K);
            }
        }
    };
    (one(std::integral_constant<TTypeHeader, TTypeHeader(I)>()), ...);
    return failed;
}

} // namespace

// Checks the table from both sides: through functions that take the kind at run time, and through
// templates that take it at compile time.
class TestReplyKinds : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so building the records here does not stop to process events.
    void initTestCase() { SetDecodePauseEnabled(false); }

    void everyKind_data()
    {
        QTest::addColumn<int>("kind");
        // Relies on the kinds being numbered from 0 without gaps, with TTypeHeader_Count as the
        // last name. A kind added before it is then covered without a change here.
        for (int k = 0; k < TTypeHeader_Count; ++k)
            QTest::newRow(qPrintable(TypeHeaderName(TTypeHeader(k)))) << k;
    }
    void everyKind()
    {
        QFETCH(int, kind);
        const auto k = TTypeHeader(kind);
        const std::unique_ptr<TJsonRecord> record = MakeReplyRecord(k, QStringLiteral("{}"));
        // A kind that hands on a record or its value has a record to read the reply into.
        if (ReplyCarries(k) != TReplyCarries::Nothing)
            QVERIFY(record);
        if (record) {
            // Having a record is not the same as carrying one. A kind that hands on a value also
            // builds a record, but the receiver gets text, so the record must not count as
            // fitting.
            QCOMPARE(ReplyRecordFits(k, record.get()), ReplyCarries(k) == TReplyCarries::Record);
        }
        QVERIFY(ReplyRecordFits(k, nullptr)); // no record stays no record
    }

    void typedCastTakesBackWhatWasBuilt()
    {
        // The sequence 0 to TTypeHeader_Count - 1 is expanded at compile time, so each kind gets
        // its own instance of the check.
        const QStringList failed =
            CarriedRoundTrips(std::make_index_sequence<std::size_t(TTypeHeader_Count)>());
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1String(", "))));
    }

    // States the expected class by name. The round trip above uses the table in both directions,
    // so a kind tied to the wrong class could pass there but fails here. Four of the kinds share
    // TChatList.
    void recordsTheEngineReads_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("className");
        QTest::newRow("chats") << int(Th_GetAllChats) << "TChatList";
        QTest::newRow("unread") << int(Th_GetUnreadMessages) << "TChatList";
        QTest::newRow("unread from me") << int(Th_getUnreadMessagesFromMe) << "TChatList";
        QTest::newRow("group contacts") << int(Th_GetAllGroupContacts) << "TClassAllGroupContacts";
        QTest::newRow("valid number") << int(Th_GetCheckIsValidNumber) << "TResponseCheckIsValidNumber";
        QTest::newRow("connected") << int(Th_GetCheckIsConnected) << "TResponseCheckIsConnected";
        QTest::newRow("picture") << int(Th_GetProfilePicThumb) << "TResponseGetProfilePicThumb";
        QTest::newRow("groups") << int(Th_getAllGroups) << "TRetornoAllGroups";
        QTest::newRow("group admins") << int(Th_getAllGroupAdmins) << "TRetornoAllGroupAdmins";
        QTest::newRow("status message") << int(Th_GetStatusMessage) << "TResponseStatusMessage";
        QTest::newRow("me") << int(Th_GetMe) << "TGetMeClass";
        QTest::newRow("new number check") << int(Th_NewCheckIsValidNumber) << "TReturnCheckNumber";
        QTest::newRow("incoming call") << int(Th_GetIncomingCall) << "TReturnIncomingCall";
        QTest::newRow("chat messages") << int(Th_GetChatMessages) << "TChatList";
        QTest::newRow("battery is a value") << int(Th_GetBatteryLevel) << "TResponseBattery";
        QTest::newRow("contacts go to the owner") << int(Th_GetAllContacts) << "TRetornoAllContacts";
    }
    // An empty object is enough, because the class depends on the kind and not on the content. The
    // null check must come before the record is used.
    void recordsTheEngineReads()
    {
        QFETCH(int, kind);
        QFETCH(QString, className);
        const std::unique_ptr<TJsonRecord> record = MakeReplyRecord(TTypeHeader(kind), QStringLiteral("{}"));
        QVERIFY(record);
        QCOMPARE(record->ClassName(), className);
    }

    // The page host reads each kind's record from the part of the reply the table names and hands
    // on either the record or its text.
    void readAsThePageHostReadsIt_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("result");
        // Holds a piece of the record's JSON, not necessarily all of it; an empty text means that
        // no record is expected. The value column is empty for kinds that hand on no text.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("value");
        QTest::newRow("own number: the text before @")
            << int(Th_GetMyNumber) << R"({"result":"5511900000000@c.us"})"
            << R"({"name":"","result":"5511900000000"})"
            << "5511900000000";
        // The JSON number 77 becomes the string "77" both in the record and in the value.
        QTest::newRow("battery: the number as text") << int(Th_GetBatteryLevel) << R"({"result":77})"
                                                     << R"({"name":"","result":"77"})"
                                                     << "77";
        QTest::newRow("delivery") << int(Th_getIsDelivered) << R"({"result":"5511900000000"})"
                                  << R"({"name":"","result":"5511900000000"})"
                                  << "5511900000000";
        // The fields of the object inside result end up at the top level of the record, beside
        // name.
        QTest::newRow("status message: the value inside result")
            << int(Th_GetStatusMessage) << R"({"result":{"id":"5511900000000@c.us","status":"Oi"}})"
            << R"({"name":"","id":"5511900000000@c.us","status":"Oi"})"
            << "";
        QTest::newRow("new number check: the value inside result")
            << int(Th_NewCheckIsValidNumber) << R"({"result":{"id":"5511900000000@c.us","valid":true}})"
            << R"({"name":"","id":"5511900000000@c.us","valid":true})"
            << "";
        // Only a fragment is given, to be looked for anywhere in the record's JSON.
        QTest::newRow("me: the value inside result") << int(Th_GetMe) << R"({"result":{"pushname":"Ana"}})"
                                                     << "Ana"
                                                     << "";
        // Here the whole reply is read. Reading only the inner value would give true and lose the
        // number beside it.
        QTest::newRow("valid number: the result as it came")
            << int(Th_GetCheckIsValidNumber) << R"({"result":true,"number":"5511900000000@c.us"})"
            << R"({"name":"","result":true,"number":"5511900000000@c.us"})"
            << "";
        QTest::newRow("no record") << int(Th_Connected) << R"({"result":true})"
                                   << ""
                                   << "";
    }
    // Follows the route of a real reply: ReadReplyRecord() picks the part to decode, then
    // ReplyValue() gives the text to hand on.
    void readAsThePageHostReadsIt()
    {
        QFETCH(int, kind);
        QFETCH(QString, result);
        QFETCH(QString, record);
        QFETCH(QString, value);
        const auto k = TTypeHeader(kind);
        const std::unique_ptr<TJsonRecord> read = ReadReplyRecord(k, result);
        QCOMPARE(bool(read), !record.isEmpty());
        // A kind without a record has passed at this point, and the lines below would dereference
        // null.
        if (!read)
            return;
        QVERIFY2(read->ToJsonString().startsWith(record) || read->ToJsonString().contains(record),
                 qPrintable(read->ToJsonString()));
        // For a kind that carries the record itself the value must be empty, so this also catches
        // text handed on by mistake.
        QCOMPARE(ReplyValue(k, *read), value);
        // A value goes straight to the receiver; a record the engine waits for is announced unless
        // the table says otherwise.
        if (ReplyCarries(k) == TReplyCarries::Value)
            QCOMPARE(ReplyDelivery(k), TReplyDelivery::Direct);
    }

    // A record of the wrong class must raise in the typed cast, so that a mismatch cannot be taken
    // for a reply without a record, which is null.
    void mismatchRaisesInsteadOfNull()
    {
        const auto chats = MakeReply<Th_GetAllChats>(QStringLiteral("{}"));
        QVERIFY(!ReplyRecordFits(Th_GetMe, chats.get()));
        QVERIFY(!ReplyRecordFits(Th_Connected, chats.get())); // a kind that carries nothing
        // The fit depends on the class, not on the kind the record was built for: both kinds use
        // TChatList.
        QVERIFY(ReplyRecordFits(Th_GetUnreadMessages, chats.get()));
        QVERIFY_THROWS_EXCEPTION(Exception, ReplyRecord<Th_GetMe>(chats.get()));
        QVERIFY_THROWS_EXCEPTION(Exception, ReplyRecord<Th_GetCheckIsConnected>(chats.get()));
        try {
            // The checks above already prove that this raises. It is repeated to read the message,
            // which must name both the kind asked for and the class that was found.
            ReplyRecord<Th_GetMe>(chats.get());
        } catch (const Exception &e) {
            QVERIFY(e.Message().contains(QLatin1String("Th_GetMe")));
            QVERIFY(e.Message().contains(QLatin1String("TChatList")));
        }
        // Null passes through without raising, so callers still have to check for it.
        QCOMPARE(ReplyRecord<Th_GetMe>(nullptr), nullptr);
    }

    // TTypeHeader_Count is one past the last kind. The run-time functions must treat it as a kind
    // that has no record and carries nothing, instead of reading beyond the table.
    void outsideTheEnum()
    {
        QVERIFY(!MakeReplyRecord(TTypeHeader(TTypeHeader_Count), QStringLiteral("{}")));
        QCOMPARE(ReplyCarries(TTypeHeader(TTypeHeader_Count)), TReplyCarries::Nothing);
        const auto chats = MakeReply<Th_GetAllChats>(QStringLiteral("{}"));
        QVERIFY(!ReplyRecordFits(TTypeHeader(TTypeHeader_Count), chats.get()));
    }
};

// The records need no window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestReplyKinds)
#include "tst_reply_kinds.moc"

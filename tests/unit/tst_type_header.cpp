// Reply name to reply kind, and the kinds' names.

#include "protocol/uZUduvuz.Constant.h"

#include <QtTest>

class TestTypeHeader : public QObject
{
    Q_OBJECT

private slots:
    // Kinds travel as int, so the enum needs no registration as a metatype.
    void strToTypeHeader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("exact") << "GetCheckIsValidNumber" << int(Th_GetCheckIsValidNumber);
        QTest::newRow("any case") << "getcheckisvalidnumber" << int(Th_GetCheckIsValidNumber);
        QTest::newRow("blanks trimmed") << "  getAllChats \t" << int(Th_GetAllChats);
        QTest::newRow("exact beats containment") << "getQrCodeWEB" << int(Th_GetQrCodeWEB);
        // No member has exactly this name, but the names ending in Form and WEB both contain it,
        // so the order of the search decides.
        QTest::newRow("first containing member") << "getQrCode" << int(Th_GetQrCodeForm);
        QTest::newRow("connected is exact") << "connected" << int(Th_Connected);
        // Th_Connected contains this text too. Reordering the members could therefore change the
        // answer.
        QTest::newRow("Connect by containment") << "Connect" << int(Th_OnChangeConnect);
        QTest::newRow("incoming call") << "getIncomingCall" << int(Th_GetIncomingCall);
        QTest::newRow("last member") << "GetChatMessages" << int(Th_GetChatMessages);
        QTest::newRow("unknown") << "sendMessage" << int(Th_None);
        QTest::newRow("empty") << "" << int(Th_None);
        // Trimming leaves an empty text, which every name contains, and it must still give
        // Th_None.
        QTest::newRow("blank") << "   " << int(Th_None);
        QTest::newRow("with prefix is not exact") << "Th_GetMe" << int(Th_GetMe);
        QTest::newRow("none") << "none" << int(Th_None);
    }
    void strToTypeHeader()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QCOMPARE(int(StrToTypeHeader(text)), kind);
    }

    void namesRoundTrip()
    {
        // Pins the valid values to 0 to 44. A new member means changing this number and the 45
        // below, which stands for the first value past the end.
        QCOMPARE(TTypeHeader_Count, 45);
        QCOMPARE(TypeHeaderName(Th_None), QStringLiteral("Th_None"));
        QCOMPARE(TypeHeaderName(Th_getUnreadMessagesFromMe), QStringLiteral("Th_getUnreadMessagesFromMe"));
        QCOMPARE(TypeHeaderName(Th_GetIncomingCall), QStringLiteral("Th_GetIncomingCall"));
        QCOMPARE(TypeHeaderName(Th_GetChatMessages), QStringLiteral("Th_GetChatMessages"));
        QVERIFY(TypeHeaderName(static_cast<TTypeHeader>(45)).isEmpty());
        // Every member is found again from its reply name.
        for (int i = 1; i < TTypeHeader_Count; ++i) {
            const auto kind = static_cast<TTypeHeader>(i);
            // mid(3) cuts the "Th_" prefix, so "Th_GetMe" is looked up as "GetMe". This holds for
            // names that are part of a longer one only because an exact match is preferred.
            QCOMPARE(int(StrToTypeHeader(TypeHeaderName(kind).mid(3))), i);
        }
    }
};

QTEST_GUILESS_MAIN(TestTypeHeader)
#include "tst_type_header.moc"

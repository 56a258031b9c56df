// The chat-id rules side by side: the id a dispatch writes to and the id a number check asks for
// differ for a mobile number by its extra 9 and still share the key an answer is matched by; the
// engine's adjuster makes ids by its settings. The rows show each rule as the program uses it,
// including where a rule misreads a number.

#include "protocol/uZUduvuz.ChatId.h"

#include <QtTest>

class TstChatId : public QObject
{
    Q_OBJECT

private slots:
    void dispatchAndCheck_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("dispatchId");
        QTest::addColumn<QString>("checkId");
        QTest::addColumn<bool>("sameKey");
        QTest::newRow("mobile: the dispatch drops the 9, the check keeps it") << "(11) 98888-0001"
                                                                              << "551188880001@c.us"
                                                                              << "5511988880001@c.us" << true;
        QTest::newRow("landline: both alike") << "21 3333-4444"
                                              << "552133334444@c.us"
                                              << "552133334444@c.us" << true;
        QTest::newRow("a 9 after the third digit stays") << "11 89999-0000"
                                                         << "5511899990000@c.us"
                                                         << "5511899990000@c.us" << true;
        // Eight-digit numbers starting with 9 (older mobiles): the dispatch drops that 9 too, and
        // the two ids no longer name one number.
        QTest::newRow("eight digits starting with 9") << "11 9888-0001"
                                                      << "55118880001@c.us"
                                                      << "551198880001@c.us" << false;
        QTest::newRow("a phone with its country code gets it twice") << "+55 11 98888-0001"
                                                                     << "555511988880001@c.us"
                                                                     << "555511988880001@c.us" << true;
        QTest::newRow("no digits") << "sem telefone"
                                   << "55@c.us"
                                   << "55@c.us" << true;
    }
    void dispatchAndCheck()
    {
        QFETCH(QString, phone);
        QFETCH(QString, dispatchId);
        QFETCH(QString, checkId);
        QFETCH(bool, sameKey);
        QCOMPARE(DispatchChatId(phone), dispatchId);
        QCOMPARE(NumberCheckChatId(phone), checkId);
        // Where both ids name one number, an answer about one is an answer about the other.
        QCOMPARE(ChatIdMatchKey(dispatchId) == ChatIdMatchKey(checkId), sameKey);
    }

    void matchKey_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::newRow("mobile with the 9") << "5511988880001@c.us"
                                           << "551188880001";
        QTest::newRow("mobile without the 9") << "551188880001@c.us"
                                              << "551188880001";
        QTest::newRow("13 digits, no 9 after the area code") << "5511888880001@c.us"
                                                             << "5511888880001";
        QTest::newRow("another country keeps its digits") << "3511988880001@c.us"
                                                          << "3511988880001";
        QTest::newRow("only the part before the @") << "5511988880001@c.us@9"
                                                    << "551188880001";
        QTest::newRow("no digits") << "@c.us"
                                   << "";
    }
    void matchKey()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QCOMPARE(ChatIdMatchKey(id), key);
    }

    // The adjuster as the program sets it up (country code 55, subscriber numbers of 8 digits and
    // one more) and with other settings.
    void adjusted_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("autoAdjust");
        QTest::addColumn<int>("lengthPhone");
        QTest::addColumn<bool>("oneDigitMore");
        QTest::addColumn<QString>("id");
        QTest::newRow("local mobile gets the country code")
            << "(11) 98888-0001" << true << 8 << true << "5511988880001@c.us";
        QTest::newRow("local landline") << "11 3333-4444" << true << 8 << true << "551133334444@c.us";
        QTest::newRow("a country code is kept as it is")
            << "+55 11 98888-0001" << true << 8 << true << "+55 11 98888-0001";
        QTest::newRow("first digits equal to the code are taken for it")
            << "55 98888-0001" << true << 8 << true << "55988880001@c.us";
        QTest::newRow("group id stays")
            << "120363000000000001@g.us" << true << 8 << true << "120363000000000001@g.us";
        QTest::newRow("too short is no number") << "8888-0001" << true << 8 << true << "";
        QTest::newRow("without the extra digit a mobile counts as having a code")
            << "11988880001" << true << 8 << false << "11988880001";
        QTest::newRow("nine-digit subscriber numbers")
            << "11988880001" << true << 9 << false << "5511988880001@c.us";
        QTest::newRow("not adjusted") << "(11) 98888-0001" << false << 8 << true << "(11) 98888-0001";
    }
    void adjusted()
    {
        QFETCH(QString, number);
        QFETCH(bool, autoAdjust);
        QFETCH(int, lengthPhone);
        QFETCH(bool, oneDigitMore);
        QFETCH(QString, id);
        QCOMPARE(AdjustedChatId(number, {autoAdjust, 2, 2, lengthPhone, oneDigitMore, 55}), id);
    }
};

QTEST_GUILESS_MAIN(TstChatId)
#include "tst_chatid.moc"

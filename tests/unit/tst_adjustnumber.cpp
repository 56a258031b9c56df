// The number adjuster: chat ids from typed numbers, the last-number record, the display form.

#include "engine/uZUduvuz.AdjustNumber.h"
#include "platform/Exceptions.h"
#include "platform/FormatMaskText.h"
#include "protocol/uZUduvuz.Diversos.h"

#include <QtTest>
#include <climits>

namespace {

// Written out here as well as looked up by MessageText, so a change in the message table makes a
// test fail.
const QString Invalid = QStringLiteral("Número inválido");

} // namespace

// FormatIn both returns the adjusted id and records it, so most tests check the return value first
// and then the Last... getters. Each test slot builds its own adjuster, which keeps the record of
// one case from reaching the next; the _data slots feed the slot of the same name.
class TestAdjustNumber : public QObject
{
    Q_OBJECT
private slots:
    void settingsAfterConstruction();
    void formatIn_data();
    void formatIn();
    void contactParts();
    void tooShortRaisesAndKeepsRecord_data();
    void tooShortRaisesAndKeepsRecord();
    void otherSettings_data();
    void otherSettings();
    void formatOut_data();
    void formatOut();
    void maskText_data();
    void maskText();
    void trazApenasNumeros_data();
    void trazApenasNumeros();
    void hostileInput_data();
    void hostileInput();
    void absurdSettingsDoNotCrash_data();
    void absurdSettingsDoNotCrash();
};

void TestAdjustNumber::settingsAfterConstruction()
{
    // Declared before the adjuster, so it outlives it.
    QObject owner;
    const ZUduvuzAdjusteNumber a(&owner);
    QCOMPARE(a.Owner(), &owner);
    QCOMPARE(a.AutoAdjust(), true);
    QCOMPARE(a.LengthDDI(), 2);
    QCOMPARE(a.LengthDDD(), 2);
    // With a 2-digit area code, 8 digits plus the optional extra one make local numbers of 10 or
    // 11 digits.
    QCOMPARE(a.LengthPhone(), 8);
    QCOMPARE(a.AllowOneDigitMore(), true);
    QCOMPARE(a.DDIDefault(), 55);
    QCOMPARE(a.LastType(), TypUndefined);
    QVERIFY(a.LastAdjuste().isEmpty());
    QVERIFY(a.LastNumberFormat().isEmpty());
    // An invalid time means that no number has been recorded yet.
    QVERIFY(!a.LastAdjustDt().isValid());

    // The stored defaults are not the constructed values for the subscriber length and country.
    constexpr TAdjustNumberSettings s = ZUduvuzAdjusteNumber::StoredDefaults;
    QCOMPARE(s.AutoAdjust, true);
    QCOMPARE(s.LengthDDI, 2);
    QCOMPARE(s.LengthDDD, 2);
    QCOMPARE(s.LengthPhone, 9);
    QCOMPARE(s.AllowOneDigitMore, true);
    QCOMPARE(s.DDIDefault, 2);
}

void TestAdjustNumber::formatIn_data()
{
    QTest::addColumn<bool>("oneDigitMore");
    QTest::addColumn<bool>("autoAdjust");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("type");
    // For anything but a contact the expected display is the result itself, without a mask.
    QTest::addColumn<QString>("display");

    // 2 + 2 + 8 digits and the 5 characters of "@c.us" make 17, the length at which an id is split
    // into parts. contact9 has 18, which is why it stays TypUndefined under the constructed
    // settings.
    const QString contact8 = QStringLiteral("551190000001@c.us");
    const QString contact9 = QStringLiteral("5511990000001@c.us");
    const QString shown8 = QStringLiteral("+55 (11) 9000-0001");
    const QString group = QStringLiteral("5511990000001-1600000000@g.us");

    // Ten digits are area plus subscriber: 55 goes in front and "@c.us" behind.
    QTest::newRow("local 8 digits") << true << true << "1190000001" << contact8 << "TypContact" << shown8;
    QTest::newRow("local 8 digits typed")
        << true << true << "(11) 9000-0001" << contact8 << "TypContact" << shown8;
    // Eleven digits are accepted because one digit more is allowed, and get the same prefix and
    // suffix. The resulting 18 characters are not a contact's length, so there are no parts and
    // the display repeats the id.
    QTest::newRow("local 9 digits") << true << true << "11990000001" << contact9 << "TypUndefined"
                                    << contact9;
    QTest::newRow("local 9 digits typed")
        << true << true << "(11) 99000-0001" << contact9 << "TypUndefined" << contact9;
    QTest::newRow("id 8 digits") << true << true << contact8 << contact8 << "TypContact" << shown8;
    QTest::newRow("id 9 digits") << true << true << contact9 << contact9 << "TypUndefined" << contact9;
    // Twelve digits are more than a local number can have, so the text comes back as typed. No
    // suffix is added, and without one it is not a contact.
    QTest::newRow("international without suffix") << true << true << "551190000001"
                                                  << "551190000001"
                                                  << "TypUndefined"
                                                  << "551190000001";
    // Ten digits that already start with 55 get the suffix but no second country code. The result
    // has 15 characters, too few for a contact.
    QTest::newRow("local beginning with country code") << true << true << "5590000001"
                                                       << "5590000001@c.us"
                                                       << "TypUndefined"
                                                       << "5590000001@c.us";
    // The "@g.us" ending decides the type, and group ids are never masked.
    QTest::newRow("group") << true << true << group << group << "TypGroup" << group;

    // Without the extra digit the longest local number has 10 digits, so these 11 count as too
    // long and come back unchanged.
    QTest::newRow("no extra digit: 9 digits unchanged") << false << true << "11990000001"
                                                        << "11990000001"
                                                        << "TypUndefined"
                                                        << "11990000001";
    QTest::newRow("no extra digit: 8 digits adjusted")
        << false << true << "1190000001" << contact8 << "TypContact" << shown8;

    // With adjusting off, the same ten digits get neither country code nor suffix.
    QTest::newRow("no auto adjust: local") << true << false << "1190000001"
                                           << "1190000001"
                                           << "TypUndefined"
                                           << "1190000001";
    // Six digits raise an error when adjusting is on, as tooShortRaisesAndKeepsRecord shows; with
    // it off they pass.
    QTest::newRow("no auto adjust: short") << true << false << "119000"
                                           << "119000"
                                           << "TypUndefined"
                                           << "119000";
    // Turning adjusting off does not turn off the recognition of a complete id: the type and the
    // masked display are still worked out.
    QTest::newRow("no auto adjust: id") << true << false << contact8 << contact8 << "TypContact" << shown8;

    // A text of a person id's length is split into parts only when it is one.
    QTest::newRow("17 characters, not an id") << true << true << "+55 (11)9000-0001"
                                              << "+55 (11)9000-0001"
                                              << "TypUndefined"
                                              << "+55 (11)9000-0001";
    QTest::newRow("no auto adjust: 17 letters") << true << false << "abcdefghijklmnopq"
                                                << "abcdefghijklmnopq"
                                                << "TypUndefined"
                                                << "abcdefghijklmnopq";
}

void TestAdjustNumber::formatIn()
{
    QFETCH(bool, oneDigitMore);
    QFETCH(bool, autoAdjust);
    QFETCH(QString, input);
    QFETCH(QString, result);
    QFETCH(QString, type);
    QFETCH(QString, display);

    ZUduvuzAdjusteNumber a;
    // Both settings must be in place before FormatIn, which reads them when it is called.
    a.SetAllowOneDigitMore(oneDigitMore);
    a.SetAutoAdjust(autoAdjust);
    // The recorded time can't be predicted, so it is checked to lie between this moment and the
    // one after the call.
    const QDateTime before = QDateTime::currentDateTime();
    QCOMPARE(a.FormatIn(input), result);
    QCOMPARE(a.LastAdjuste(), result);
    QCOMPARE(TypeNumberName(a.LastType()), type);
    QCOMPARE(a.LastNumberFormat(), display);
    QVERIFY(a.LastAdjustDt() >= before && a.LastAdjustDt() <= QDateTime::currentDateTime());
    // Parts exist only for contacts. Their content is checked in contactParts; here it matters
    // that nothing is left in them for other types.
    if (a.LastType() != TypContact) {
        QVERIFY(a.LastDDI().isEmpty());
        QVERIFY(a.LastDDD().isEmpty());
        QVERIFY(a.LastNumber().isEmpty());
    }
}

void TestAdjustNumber::contactParts()
{
    ZUduvuzAdjusteNumber a;
    a.FormatIn(QStringLiteral("(21) 3000-0002"));
    QCOMPARE(a.LastDDI(), QStringLiteral("55"));
    QCOMPARE(a.LastDDD(), QStringLiteral("21"));
    QCOMPARE(a.LastNumber(), QStringLiteral("30000002"));

    // A later number that is no contact clears the parts of the earlier one.
    a.FormatIn(QStringLiteral("5511990000001@c.us"));
    QCOMPARE(a.LastType(), TypUndefined);
    QVERIFY(a.LastDDI().isEmpty());
    QVERIFY(a.LastDDD().isEmpty());
    QVERIFY(a.LastNumber().isEmpty());
}

void TestAdjustNumber::tooShortRaisesAndKeepsRecord_data()
{
    QTest::addColumn<bool>("autoAdjust");
    QTest::addColumn<QString>("input");
    // Eight digits are a subscriber number without its area code, two short of the ten needed.
    QTest::newRow("8 digits") << true << "9000-0001";
    QTest::newRow("6 digits") << true << "119000";
    QTest::newRow("empty") << true << "";
    // Sixteen characters but no digit: the minimum applies to digits, not to the length of the
    // text.
    QTest::newRow("letters only") << true << "abcdefghijklmnop";
    // An empty text is refused even with adjusting off, where the six digits in formatIn_data are
    // let through.
    QTest::newRow("empty, no auto adjust") << false << "";
}

void TestAdjustNumber::tooShortRaisesAndKeepsRecord()
{
    QFETCH(bool, autoAdjust);
    QFETCH(QString, input);

    ZUduvuzAdjusteNumber a;
    // A good number goes first, so that there is a record which the failing call could spoil.
    a.FormatIn(QStringLiteral("1190000001"));
    const QDateTime recordedAt = a.LastAdjustDt();
    // Set only after the first call; with adjusting already off, 1190000001 would have been
    // recorded without prefix and suffix and the checks below would fail.
    a.SetAutoAdjust(autoAdjust);

    try {
        a.FormatIn(input);
        // Reached only when FormatIn returns normally; QFAIL then ends the test.
        QFAIL("no error raised");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), MessageText(Text_Number_Invalid));
        QCOMPARE(e.Message(), Invalid);
    }
    // The error has to come before anything is recorded: value, type, display and time must all
    // still be those of the first number.
    QCOMPARE(a.LastAdjuste(), QStringLiteral("551190000001@c.us"));
    QCOMPARE(a.LastType(), TypContact);
    QCOMPARE(a.LastNumberFormat(), QStringLiteral("+55 (11) 9000-0001"));
    QCOMPARE(a.LastAdjustDt(), recordedAt);
}

void TestAdjustNumber::otherSettings_data()
{
    QTest::addColumn<int>("ddi");
    QTest::addColumn<int>("ddd");
    QTest::addColumn<int>("phone");
    QTest::addColumn<bool>("oneDigitMore");
    QTest::addColumn<int>("ddiDefault");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("display");

    // A one-digit country code with a three-digit area code and seven-digit numbers.
    QTest::newRow("1+3+7 local") << 1 << 3 << 7 << false << 1 << "(212) 555-0123"
                                 << "12125550123@c.us"
                                 << "+1 (212) 5550-123";
    // Eleven digits exceed 3 + 7 and no extra digit is allowed, so the text is returned with its
    // plus sign and spaces.
    QTest::newRow("1+3+7 international") << 1 << 3 << 7 << false << 1 << "+1 212 555 0123"
                                         << "+1 212 555 0123"
                                         << "+1 212 555 0123";
    // With 9-digit subscriber numbers the mobile id is the one split into parts.
    QTest::newRow("9-digit subscriber") << 2 << 2 << 9 << true << 55 << "(11) 99000-0001"
                                        << "5511990000001@c.us"
                                        << "+55 (11) 9.9000-0001";
}

void TestAdjustNumber::otherSettings()
{
    QFETCH(int, ddi);
    QFETCH(int, ddd);
    QFETCH(int, phone);
    QFETCH(bool, oneDigitMore);
    QFETCH(int, ddiDefault);
    QFETCH(QString, input);
    QFETCH(QString, result);
    QFETCH(QString, display);

    ZUduvuzAdjusteNumber a;
    // The values are positional: auto adjust, country, area and phone lengths, extra digit,
    // default country. Swapped lengths would still compile.
    a.SetSettings({true, ddi, ddd, phone, oneDigitMore, ddiDefault});
    QCOMPARE(a.LengthDDI(), ddi);
    QCOMPARE(a.DDIDefault(), ddiDefault);
    QCOMPARE(a.FormatIn(input), result);
    QCOMPARE(a.LastNumberFormat(), display);
}

void TestAdjustNumber::formatOut_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("display");
    // After two digits of country and two of area, nine digits are shown as 1.4-4, while eight or
    // fewer use 4-4.
    QTest::newRow("9-digit number") << "5511990000001"
                                    << "+55 (11) 9.9000-0001";
    QTest::newRow("8-digit number") << "551190000001"
                                    << "+55 (11) 9000-0001";
    // The mask fills from the left, so the last group is the one that comes up short.
    QTest::newRow("7 digits after the area") << "55119000000"
                                             << "+55 (11) 9000-000";
    // The hyphen appears only once a digit follows it.
    QTest::newRow("4 digits after the area") << "55119000"
                                             << "+55 (11) 9000";
    // Ten digits use the nine-digit mask, and the surplus one is appended to the last group
    // instead of being dropped.
    QTest::newRow("10 digits after the area keep all") << "55111234567890"
                                                       << "+55 (11) 1.2345-67890";
    // Missing parts leave the fixed characters of the pattern standing, including the space after
    // the bracket.
    QTest::newRow("country and area only") << "5511"
                                           << "+55 (11) ";
    QTest::newRow("country only") << "55"
                                  << "+55 () ";
    QTest::newRow("empty") << ""
                           << "+ () ";
}

void TestAdjustNumber::formatOut()
{
    QFETCH(QString, digits);
    QFETCH(QString, display);
    QCOMPARE(ZUduvuzAdjusteNumber().FormatOut(digits), display);
}

void TestAdjustNumber::maskText_data()
{
    // A mask has up to three fields split by semicolons: the pattern, then 1 if the value already
    // holds the literals or 0 if not, then the character for unfilled positions.
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    // In the pattern 0 is a position to fill, and a backslash makes the next character a literal.
    QTest::newRow("exact") << "0000\\-0000;0;"
                           << "12345678"
                           << "1234-5678";
    // With no blank character the text ends at the last digit, so the hyphen is not written.
    QTest::newRow("short stops at its end") << "0000\\-0000;0;"
                                            << "1234"
                                            << "1234";
    // The two digits beyond the last position are appended; the mask never cuts a value.
    QTest::newRow("long keeps the rest") << "0000\\-0000;0;"
                                         << "1234567890"
                                         << "1234-567890";
    // Reads as a literal 0, a literal 9 and two positions, which take 1 and 2.
    QTest::newRow("escaped literal is not a position") << "\\0\\900;0;"
                                                       << "12"
                                                       << "0912";
    // The third field fills the three positions left after 123.
    QTest::newRow("blank character pads") << "(00) 0000;0;_"
                                          << "123"
                                          << "(12) 3___";
    // With 1 in the second field, the brackets and the space in the value meet those of the
    // pattern and are not written twice.
    QTest::newRow("value holds the literals") << "(00) 0000;1;"
                                              << "(12) 3456"
                                              << "(12) 3456";
    QTest::newRow("empty value") << "0000\\-0000;0;"
                                 << ""
                                 << "";
    // Without fields the value is taken to hold no literals, and the unescaped hyphen is still
    // written as one.
    QTest::newRow("no fields") << "00-00"
                               << "1234"
                               << "12-34";
}

void TestAdjustNumber::maskText()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(FormatMaskText(mask, value), text);
}

void TestAdjustNumber::trazApenasNumeros_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("digits");
    QTest::newRow("typed") << "+55 (11) 9.9000-0001"
                           << "5511990000001";
    QTest::newRow("none") << "abc"
                          << "";
    // Arabic-Indic and fullwidth digits satisfy QChar::isDigit, so a filter built on it would keep
    // them; only the plain 9 may remain.
    QTest::newRow("other scripts' digits dropped") << QString::fromUtf8("١٢٣１２３9") << "9";
    QTest::newRow("emoji between digits") << QString::fromUtf8("1😀2\u00A03") << "123";
}

void TestAdjustNumber::trazApenasNumeros()
{
    QFETCH(QString, input);
    QFETCH(QString, digits);
    QCOMPARE(TrazApenasNumeros(input), digits);
}

void TestAdjustNumber::hostileInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result"); // empty: raises
    QTest::addColumn<QString>("type");

    QTest::newRow("emoji around a local number") << QString::fromUtf8("😀11 9000-0001😀") << "551190000001@c.us"
                                                 << "TypContact";
    // The digits left once the letters are dropped are 1190000001, an ordinary ten-digit local
    // number.
    QTest::newRow("letters mixed in") << "a1b1c9d0000001"
                                      << "551190000001@c.us"
                                      << "TypContact";
    // Half a surrogate pair is not valid Unicode text, so it is built from QChar values rather
    // than written in a literal.
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + "1190000001" + QChar(0xDC00)
                                     << "551190000001@c.us"
                                     << "TypContact";
    // \x01 stands last because a hex escape would swallow hex digits that follow it.
    QTest::newRow("control characters") << QStringLiteral("\t11\n9000\r0001\x01") << "551190000001@c.us"
                                        << "TypContact";
    // Far more than 11 digits, so it takes the same path as an international number and comes back
    // unchanged.
    QTest::newRow("100k digits") << QString(100000, QLatin1Char('7')) << QString(100000, QLatin1Char('7'))
                                 << "TypUndefined";
    QTest::newRow("100k letters") << QString(100000, QLatin1Char('x')) << ""
                                  << "";
    // 50000 repeats give 100000 UTF-16 units, with no digit among them.
    QTest::newRow("100k emoji") << QString::fromUtf8("😀").repeated(50000) << ""
                                << "";
    QTest::newRow("long text with a group suffix")
        << QString(100000, QLatin1Char('9')) + "@g.us" << QString(100000, QLatin1Char('9')) + "@g.us"
        << "TypGroup";
}

void TestAdjustNumber::hostileInput()
{
    QFETCH(QString, input);
    QFETCH(QString, result);
    QFETCH(QString, type);

    ZUduvuzAdjusteNumber a;
    // An empty expected result stands for the error. The adjuster is new, so its record must still
    // be empty after the failed call.
    if (result.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Exception, a.FormatIn(input));
        QVERIFY(a.LastAdjuste().isEmpty());
        return;
    }
    QCOMPARE(a.FormatIn(input), result);
    QCOMPARE(TypeNumberName(a.LastType()), type);
}

void TestAdjustNumber::absurdSettingsDoNotCrash_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -7;
    // At the two int limits, a plain sum with another length could overflow or turn negative.
    QTest::newRow("int min") << INT_MIN;
    QTest::newRow("int max") << INT_MAX;
}

void TestAdjustNumber::absurdSettingsDoNotCrash()
{
    // Whatever the lengths are set to, every input gives a result or the invalid-number error.
    QFETCH(int, value);
    const QStringList inputs = {"", "1190000001", "551190000001@c.us", "5511990000001-1600000000@g.us", "x"};
    // One setting at a time takes the extreme value: country length, area length, phone length,
    // then default country.
    for (int which = 0; which < 4; ++which) {
        ZUduvuzAdjusteNumber a;
        // Starting again from the constructed values keeps the other settings normal. The
        // conditional below yields a reference to the chosen field, so the assignment writes into
        // s.
        TAdjustNumberSettings s = ZUduvuzAdjusteNumber::ConstructedValues;
        (which == 0   ? s.LengthDDI
         : which == 1 ? s.LengthDDD
         : which == 2 ? s.LengthPhone
                      : s.DDIDefault) = value;
        a.SetSettings(s);
        for (const QString &input : inputs) {
            // Either outcome passes, but a result must be non-empty and match the record, and an
            // error must carry the invalid-number text.
            try {
                const QString r = a.FormatIn(input);
                QVERIFY(!r.isEmpty());
                QCOMPARE(a.LastAdjuste(), r);
            } catch (const Exception &e) {
                QCOMPARE(e.Message(), Invalid);
            }
            // Stands outside the try block, so an exception from FormatOut would fail the test,
            // also for inputs that FormatIn refused.
            a.FormatOut(input);
        }
    }
}

QTEST_GUILESS_MAIN(TestAdjustNumber)
#include "tst_adjustnumber.moc"

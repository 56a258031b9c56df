// Page commands built from their templates, the text escaping that keeps values inside their
// string literals, and the console line filter.

#include "platform/Exceptions.h"
#include "protocol/uZUduvuz.ConsoleCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Reads a string literal's content back the way the page will: every escape the builder writes
// is also a JSON escape. A null string means the content would not stay inside its literal.
QString LiteralValue(const QString &content)
{
    // The content is wrapped in quotes and a one-element array, so the JSON parser plays the part
    // of the page's script parser.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(("[\"" + content + "\"]").toUtf8(), &error);
    // The size check catches content that ends its literal and still parses: x","y would give two
    // elements. QString treats null and empty as equal, so a row expecting empty text could not
    // tell a failure from a success.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QString();
    return doc.array().at(0).toString();
}

} // namespace

// The class keeps no state. Most tests are a pair, a _data slot with the rows and a slot of the
// same name that runs once per row, so a new case is usually just a new row.
class TestConsoleCommands : public QObject
{
    Q_OBJECT

private slots:
    void alterVar_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // An empty name must leave the script as it is, even though it holds a token.
        QTest::newRow("no name") << "a(<#X#>)"
                                 << ""
                                 << "1"
                                 << "a(<#X#>)";
        // A name given as #MSG_PHONE# is searched for as <#MSG_PHONE#>, so the angle brackets go
        // away together with the token.
        QTest::newRow("brackets added") << "f(\"<#MSG_PHONE#>\")"
                                        << "#MSG_PHONE#"
                                        << "55"
                                        << "f(\"55\")";
        QTest::newRow("brackets kept") << "f(<#A#>)"
                                       << "<#A#>"
                                       << "1"
                                       << "f(1)";
        QTest::newRow("any case, every occurrence") << "g(<#GROUP_ID#>);h(<#group_id#>)"
                                                    << "#Group_Id#"
                                                    << "9@g.us"
                                                    << "g(9@g.us);h(9@g.us)";
        // The whole token has to match, closing bracket included, so #A# does not touch the start
        // of <#AB#>.
        QTest::newRow("other tokens untouched") << "<#A#><#AB#>"
                                                << "#A#"
                                                << "x"
                                                << "x<#AB#>";
    }
    void alterVar()
    {
        QFETCH(QString, script);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(FrmConsole_JS_AlterVar(script, name, value), expected);
        // The script is passed by reference: the caller's string changes and the same text is also
        // returned.
        QCOMPARE(script, expected); // updated in place as well
    }

    // The system's own escaping; the safe form must agree with it wherever the text has no
    // backslash or control character of its own.
    void caractersWeb_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Olá, tudo bem?"
                               << "Olá, tudo bem?";
        // CR LF has to be handled before the single LF. The other way round, the LF would bring
        // its extra space and the result would be the same as in the next row.
        QTest::newRow("CR LF: escape without space") << "a\r\nb"
                                                     << "a\\nb";
        QTest::newRow("LF: space and escape") << "a\nb"
                                              << "a \\nb";
        QTest::newRow("LF LF") << "a\n\nb"
                               << "a \\n \\nb";
        // A lone CR leaves nothing behind, not even a space, so the words on both sides join.
        QTest::newRow("bare CR dropped") << "a\rb"
                                         << "ab";
        QTest::newRow("quote") << "diga \"oi\""
                               << "diga \\\"oi\\\"";
        // The three spellings of the HTML break give what a lone LF gives, a space and the escape.
        QTest::newRow("html breaks") << "a<br>b<br />c<br/>d"
                                     << "a \\nb \\nc \\nd";
        QTest::newRow("typed \\r dropped") << "a\\rb"
                                           << "ab";
        // Removing the typed \r turns <b\rr> into <br>, which then becomes a line break. This
        // fixes the order: the removal comes first and the HTML breaks after it.
        QTest::newRow("break rebuilt by the \\r removal") << "<b\\rr>"
                                                          << " \\n";
    }
    void caractersWeb()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CaractersWeb(text), expected);
        // Both functions share the rows, so a row with any backslash other than a typed \r does
        // not belong here but in caractersWebSafe_data.
        QCOMPARE(CaractersWebSafe(text), expected);
    }

    // The quote gains a backslash and the typed one is not doubled, so a\"b becomes a\\"b.
    // CaractersWebSafe differs on exactly this input, as the next rows show.
    void caractersWebLeavesBackslashes() { QCOMPARE(CaractersWeb("a\\\"b"), QString("a\\\\\"b")); }

    // Whatever the text, the safe form stays inside its literal and reads back as the text with
    // the line-break rules applied.
    void caractersWebSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        // The quote after the backslash must not end the literal, so the whole text has to come
        // back as a single string.
        QTest::newRow("backslash quote") << "a\\\"); alert(1); (\""
                                         << "a\\\"); alert(1); (\"";
        // A final backslash left single would escape the literal's closing quote, and LiteralValue
        // would return null.
        QTest::newRow("trailing backslash") << "fim\\"
                                            << "fim\\";
        // The line-break rules still hold after a backslash: CR LF reads back as a bare break,
        // while the lone LF in the next row brings its space.
        QTest::newRow("backslash before CR LF") << "a\\\r\nb"
                                                << "a\\\nb";
        QTest::newRow("backslash before LF") << "a\\\nb"
                                             << "a\\ \nb";
        // Backslash and n typed as two characters must not turn into a line break on the page.
        QTest::newRow("typed \\n stays typed") << "a\\nb"
                                               << "a\\nb";
        // The typed \r goes before backslashes are doubled: a\\rb loses \r and leaves a\b.
        // Doubling first would leave three backslashes before the b, which read back as a
        // backslash and a backspace.
        QTest::newRow("typed \\\\r") << "a\\\\rb"
                                     << "a\\b";
        // U+2028 and U+2029 are line ends in older JavaScript. JSON accepts them raw as well, so
        // the row fixes the value read back and not how it is written.
        QTest::newRow("line separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029)
                                         << QString("a") + QChar(0x2028) + "b" + QChar(0x2029);
        // The NUL is added as a QChar because a plain C string would end at it.
        QTest::newRow("NUL and tab") << QString("a") + QChar(0) + "\tb" << QString("a") + QChar(0) + "\tb";
        QTest::newRow("script end tag") << "</script><script>alert(1)</script>"
                                        << "</script><script>alert(1)</script>";
        // The emoji takes two UTF-16 units, which have to stay together through the escaping.
        QTest::newRow("emoji") << QString::fromUtf8("oi 😀") << QString::fromUtf8("oi 😀");
    }
    void caractersWebSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        const QString content = CaractersWebSafe(text);
        // The comparison is made on the value the page would read, so the escapes can be spelled
        // differently without changing the rows.
        QCOMPARE(LiteralValue(content), readBack);
    }

    void jsStringContent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << "5511988880001@c.us";
        QTest::newRow("quote and backslash") << "x\\\",alert(1),\"";
        // Unlike CaractersWebSafe, this function has no line-break rules: CR, LF, NUL and the
        // separator must come back one for one.
        QTest::newRow("controls") << QString("a\r\nb") + QChar(0) + QChar(0x2028) + QChar(0x7F);
        QTest::newRow("token") << "<#MSG_CORPO#>";
    }
    void jsStringContent()
    {
        QFETCH(QString, text);
        QCOMPARE(LiteralValue(JsStringContent(text)), text);
    }

    void trimBlanks()
    {
        // Control characters such as \x01 count as blanks at both ends, while the space inside "55
        // 11" stays.
        QCOMPARE(TrimBlanks(QString("\t \r\n 55 11\x01 \n")), QString("55 11"));
        QCOMPARE(TrimBlanks(QString(" \t")), QString());
    }

    // Values follow the order of the command's placeholders, which need not be the order of the
    // call's arguments: SendBase64 takes its data last and writes it first.
    void build_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        // Trimming comes before escaping. The final CR LF would otherwise already be a written \n
        // when the blanks are cut, and it would stay in the message.
        QTest::newRow("Send, trimmed and escaped")
            << int(Cmd_Send) << QStringList{" 5511988880001@c.us\t", " Olá\r\n\"você\" \r\n"}
            << "window.WAPI.sendMessageToID(\"5511988880001@c.us\",\"Olá\\n\\\"você\\\"\")";
        // Text that came in as a value is not searched for tokens again. If it were, the phone
        // value <#MSG_CORPO#> would be replaced by the message.
        QTest::newRow("Send, value holding a later token")
            << int(Cmd_Send) << QStringList{"<#MSG_CORPO#>", "<#MSG_PHONE#> <#msg_base64#>"}
            << R"(window.WAPI.sendMessageToID("<#MSG_CORPO#>","<#MSG_PHONE#> <#msg_base64#>"))";
        // The path is cut after its last separator, leaving promo.png, and the data lines are
        // joined: CR LF and a lone LF both vanish instead of becoming escapes.
        QTest::newRow("SendBase64: file name and joined lines")
            << int(Cmd_SendBase64)
            << QStringList{"5511988880001@c.us", "C:\\fotos\\promo.png", "Veja",
                           "data:image/png;base64,AAA\r\nBBB\nCC"}
            << R"(window.WAPI.sendImage("data:image/png;base64,AAABBBCC","5511988880001@c.us", "promo.png", "Veja"))";
        // Forward slashes separate folders too, and an empty caption is accepted and written as an
        // empty literal.
        QTest::newRow("SendBase64: forward slashes")
            << int(Cmd_SendBase64) << QStringList{"1@c.us", "/tmp/a/b.jpg", "", "x"}
            << R"(window.WAPI.sendImage("x","1@c.us", "b.jpg", ""))";
        // The button list goes in as JSON without quotes around it and loses just its outer
        // blanks, while the lone LF in the text follows the usual rule and becomes a space and \n.
        QTest::newRow("SendButtons: raw buttons, footer plain")
            << int(Cmd_SendButtons)
            << QStringList{"1@c.us", "Escolha\numa", R"( [{"id":"1","text":"Sim"}] )", "rodapé"}
            << R"(window.WAPI.sendButtons("1@c.us","Escolha \numa",[{"id":"1","text":"Sim"}],"rodapé"))";
        // The empty third argument belongs to the template. The command has five values, and none
        // of them fills it.
        QTest::newRow("SendButtonList")
            << int(Cmd_SendButtonList)
            << QStringList{"1@c.us", "T1", "T2", "Ver", R"({"rows":[{"title":"a"}]})"}
            << R"(window.WAPI.sendOptions("1@c.us","T1","","T2","Ver",{"rows":[{"title":"a"}]}))";
        QTest::newRow("SendContact") << int(Cmd_SendContact) << QStringList{"1@c.us", "2@c.us"}
                                     << R"(window.WAPI.sendContact("1@c.us", "2@c.us"))";
        QTest::newRow("SendLinkPreview")
            << int(Cmd_SendLinkPreview) << QStringList{"1@c.us", "https://example.org/?a=1&b=2", "veja"}
            << R"(window.WAPI.sendLinkWithAutoPreview("1@c.us", "https://example.org/?a=1&b=2", "veja"))";
        // The coordinates are written as quoted strings. The line break at the end of the address
        // is trimmed, so no \n reaches the page.
        QTest::newRow("SendLocation")
            << int(Cmd_SendLocation) << QStringList{"1@c.us", "-23.5", "-46.6", "Loja \"A\"", "Rua 1\n"}
            << "window.WAPI.sendLocation(\"1@c.us\",{lat:\"-23.5\",lng:\"-46.6\",name:\"Loja "
               "\\\"A\\\"\",address:\"Rua 1\",});";
        QTest::newRow("SendPool") << int(Cmd_SendPool) << QStringList{"9@g.us", "Qual?", R"(["a","b"])"}
                                  << R"(window.WAPI.sendPool("9@g.us","Qual?", ["a","b"]))";
        QTest::newRow("CheckIsValidNumber")
            << int(Cmd_CheckIsValidNumber) << QStringList{"5511988880001"}
            << R"(window.WAPI.isValidNumber("5511988880001").then(result => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(result))).catch(error => SetConsoleMessage("GetCheckIsValidNumber", JSON.stringify(error)));)";
        QTest::newRow("NewCheckIsValidNumber")
            << int(Cmd_NewCheckIsValidNumber) << QStringList{"5511988880001@c.us"}
            << R"(window.WAPI.checkNumberStatus("5511988880001@c.us");)";
        // One group id fills both places where the template names it, so the delayed query asks
        // about the same group.
        QTest::newRow("group id twice")
            << int(Cmd_GroupAddParticipant) << QStringList{"9@g.us", "1@c.us"}
            << R"(window.WAPI.addParticipant("9@g.us", "1@c.us");setTimeout(function(){ window.WAPI.getGroupParticipantIDs("9@g.us"); }, 3000);)";
        QTest::newRow("setNewName escaped") << int(Cmd_setNewName) << QStringList{"a\");alert(\"1"}
                                            << "window.WAPI.setMyName(\"a\\\");alert(\\\"1\");";
        QTest::newRow("unread messages")
            << int(Cmd_GetUnreadMessages) << QStringList{}
            << R"(window.WAPI.getUnreadMessages(includeMe="True", includeNotifications="True", use_unread_count="True");)";
        QTest::newRow("GetChatMessages") << int(Cmd_GetChatMessages) << QStringList{" 5511988880001@c.us "}
                                         << R"(window.WAPI.getChatMessages("5511988880001@c.us");)";
        // This calls the same page function as the row above, but the value is a JSON array and
        // stands without quotes.
        QTest::newRow("GetChatsMessages")
            << int(Cmd_GetChatsMessages) << QStringList{R"(["5511988880001@c.us","5511988880002@c.us"])"}
            << R"(window.WAPI.getChatMessages(["5511988880001@c.us","5511988880002@c.us"]);)";
        // The seconds are written as a bare number, which is why a value that is not a number is
        // refused further down.
        QTest::newRow("StartMonitor")
            << int(Cmd_StartMonitor) << QStringList{" 10 "} << "startMonitor(intervalSeconds=10)";
        QTest::newRow("Logout") << int(Cmd_Logout) << QStringList{}
                                << "localStorage.clear(); location.reload();";
    }
    void build()
    {
        // Commands travel through the data table as int and are cast back to the enumeration for
        // the call.
        QFETCH(int, command);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(BuildConsoleCommand(TConsoleCommand(command), values), expected);
    }

    void refused_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("buttons as code")
            << int(Cmd_SendButtons) << QStringList{"1@c.us", "t", "alert(1)", "f"};
        // The text starts with [ and ends with ], so looking at the outer characters is not
        // enough. It has to parse as one JSON value.
        QTest::newRow("buttons closing the call")
            << int(Cmd_SendButtons) << QStringList{"1@c.us", "t", R"([1]);alert(1);([2])", "f"};
        // Blanks alone are trimmed to nothing, and an empty text is not JSON.
        QTest::newRow("buttons empty") << int(Cmd_SendButtons) << QStringList{"1@c.us", "t", "  ", "f"};
        // A string is valid JSON, but this place takes an array or an object. The number in the
        // next row is refused for the same reason.
        QTest::newRow("options as a string")
            << int(Cmd_SendButtonList) << QStringList{"1@c.us", "a", "b", "c", R"("rows")"};
        QTest::newRow("survey as a number") << int(Cmd_SendPool) << QStringList{"9@g.us", "t", "12"};
        // Single quotes are fine in JavaScript but not in JSON, so a list written like this is
        // refused.
        QTest::newRow("survey as a JS literal")
            << int(Cmd_SendPool) << QStringList{"9@g.us", "t", "['a','b']"};
        QTest::newRow("monitor seconds not a number") << int(Cmd_StartMonitor) << QStringList{"10);alert(1"};
        // Cmd_Send has two placeholders. A missing value raises an exception instead of leaving
        // its token in the command.
        QTest::newRow("too few values") << int(Cmd_Send) << QStringList{"1@c.us"};
    }
    void refused()
    {
        QFETCH(int, command);
        QFETCH(QStringList, values);
        try {
            BuildConsoleCommand(TConsoleCommand(command), values);
            QFAIL("the command was built");
        } catch (const Exception &e) {
            // The message has to name the routine, so that a caller can tell which command was
            // refused.
            QVERIFY(e.Message().contains(QLatin1String(CommandDef(TConsoleCommand(command)).Routine)));
        }
    }

    // Every template names each of its placeholders, so no value is silently dropped.
    void everyPlaceholderInItsTemplate()
    {
        // The loop needs the commands numbered from 0 without gaps, with TConsoleCommand_Count
        // after the last one. A new command is then covered without touching this test.
        for (int c = 0; c < TConsoleCommand_Count; ++c) {
            const TCommandDef &def = CommandDef(TConsoleCommand(c));
            // This search respects case although FrmConsole_JS_AlterVar ignores it, so a token
            // must be spelled the same in the table and in the template.
            for (int i = 0; i < def.PlaceholderCount(); ++i)
                QVERIFY2(QString::fromUtf8(def.Template).contains(QLatin1String(def.Placeholders[i].Token)),
                         def.Routine);
        }
    }

    // The engine's checks name values the command has, and a command that is read first (or
    // checks a chat id before it is handed over) has its chat as a value.
    void engineChecksNameTheCommandsValues()
    {
        for (int c = 0; c < TConsoleCommand_Count; ++c) {
            const TCommandDef &def = CommandDef(TConsoleCommand(c));
            const int values = def.PlaceholderCount();
            for (const TEngineCheck &check : def.Engine.Checks) {
                // Slots marked None are unused, so their value index and mask are not looked at.
                if (check.Check == TValueCheck::None)
                    continue;
                QVERIFY2(check.Value >= 0 && check.Value < values, def.Routine);
                // Detail is a bit mask with one bit per value. A command with three values allows
                // 1 to 7: zero would name no value, and 8 would name a fourth.
                QVERIFY2(check.Detail != 0 && check.Detail < (1u << values), def.Routine);
            }
            if (def.Engine.ReadsFirst || def.Engine.HandOver == THandOver::Send)
                QVERIFY2(values > 0, def.Routine);
        }
    }

    // A large data text reaches the page through an expression put where the data placeholder
    // stands; that is only sound while the placeholder sits inside a double-quoted literal.
    void dataPlaceholderInsideDoubleQuotes()
    {
        // The pieces path builds its command from this template alone, so this is the one that has
        // to keep its data token in double quotes.
        QVERIFY(PlaceholderInDoubleQuotes(QString::fromUtf8(CommandDef(Cmd_SendBase64).Template),
                                          QStringLiteral("<#MSG_BASE64#>")));
    }

    void placeholderQuotes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("inside");
        QTest::newRow("alone in quotes") << R"(f("<#X#>"))" << true;
        QTest::newRow("with text around, any case") << R"(f("a <#x#> b", 1))" << true;
        // The script is f("a\"<#X#>"): the escaped quote does not close the literal, so the token
        // is still inside.
        QTest::newRow("after an escaped quote") << "f(\"a\\\"<#X#>\")" << true;
        // The script is f("a\\",<#X#>): the two backslashes form a pair, the quote after them is
        // real and closes the literal, and the token stands outside.
        QTest::newRow("after an escaped backslash") << "f(\"a\\\\\",<#X#>)" << false;
        QTest::newRow("bare") << R"(f(<#X#>))" << false;
        // Single quotes and backticks do not count, because the expression put at the token closes
        // and reopens the literal with double quotes.
        QTest::newRow("single quotes") << "f('<#X#>')" << false;
        QTest::newRow("template literal") << "f(`<#X#>`)" << false;
        // One occurrence outside is enough for a no, since the expression would be put at both.
        QTest::newRow("one of two outside") << R"(f("<#X#>", <#X#>))" << false;
        QTest::newRow("after a closed literal") << R"(f("a"+<#X#>))" << false;
        // The scan has to follow single-quoted literals as well. Otherwise the quote inside '"'
        // would seem to open one and the token would look enclosed.
        QTest::newRow("double quote inside single quotes") << "f('\"', <#X#>)" << false;
        QTest::newRow("literal left open") << "f(\"<#X#>)" << false;
        // A script without the token gives false, so a renamed placeholder cannot pass as being
        // inside quotes.
        QTest::newRow("missing") << R"(f("x"))" << false;
    }
    void placeholderQuotes()
    {
        QFETCH(QString, script);
        QFETCH(bool, inside);
        QCOMPARE(PlaceholderInDoubleQuotes(script, QStringLiteral("<#X#>")), inside);
    }

    // Pieces put together give exactly the text the page gets when the data is written into the
    // command: blanks around it trimmed and line breaks removed.
    void pieces_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("head");
        QTest::addColumn<int>("maxChars");
        QByteArray lines = "data:application/pdf;base64,";
        QByteArray body;
        // Ten lines of 76 characters and the four of "QQ==" give a body of 764 characters once the
        // line breaks are out.
        for (int i = 0; i < 10; ++i) {
            const QByteArray line = QByteArray(76, char('A' + i));
            lines += (i ? "\r\n" : "") + line;
            body += line;
        }
        lines += "\r\nQQ==";
        // 7 does not divide 76, so piece limits fall in the middle of lines. 76 puts them at the
        // line ends, and 100000 is more than the whole body.
        QTest::newRow("lines of 76, small pieces") << lines << "data:application/pdf;base64," << 7;
        QTest::newRow("lines of 76, a line per piece") << lines << "data:application/pdf;base64," << 76;
        QTest::newRow("lines of 76, one piece") << lines << "data:application/pdf;base64," << 100000;
        QTest::newRow("blanks around, bare LF")
            << QByteArray(" \r\n\tdata:image/png;base64,AB\nCD\n\nEF== \r\n") << "data:image/png;base64,"
            << 3;
        // Without a comma there is no head, and the data is body from its first character.
        QTest::newRow("no head") << QByteArray("QUJD\r\nREVG") << "" << 5;
        // The break inside the head is removed as well, so Head is a cleaned copy and not simply
        // the first bytes of the data.
        QTest::newRow("line break inside the head")
            << QByteArray("data:image/\r\npng;base64,QUJD") << "data:image/png;base64," << 2;
        // The comma sits one place beyond the longest head allowed. The head and maxChars columns
        // have no part in this row, which ends at the check for a refused split.
        QTest::newRow("comma past the longest head") << QByteArray(Base64MaxHeadChars + 1, 'A') + ",QUJD"
                                                     << "" << 64;
    }
    void pieces()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, head);
        QFETCH(int, maxChars);
        TBase64Body body;
        const bool split = SplitBase64Data(data, body);
        if (QString(QTest::currentDataTag()) == QLatin1String("comma past the longest head")) {
            QVERIFY(!split); // the comma is then part of the body, which is not Base64
            return;
        }
        QVERIFY(split);
        QCOMPARE(body.Head, head);
        QString joined;
        // Start and End are positions in the original data, line breaks included, while Length
        // counts the characters left without them.
        qsizetype pos = body.Start;
        int count = 0;
        while (pos < body.End) {
            const QByteArray piece = NextBase64Piece(data, pos, body.End, maxChars);
            // Each call moves pos forward. A piece may not be empty while pos is before End, so
            // End has to lie ahead of any trailing line breaks.
            QVERIFY(!piece.isEmpty());
            QVERIFY(piece.size() <= maxChars);
            QVERIFY(!piece.contains('\r') && !piece.contains('\n'));
            joined += QString::fromLatin1(piece);
            // This limit ends the loop if pos ever stops moving. The longest row needs roughly 110
            // pieces at 7 characters each.
            QVERIFY(++count < 10000);
        }
        QCOMPARE(joined.size(), body.Length);
        // The expected text is made without the splitter, by trimming the data and removing its
        // line breaks, and so checks head and pieces together.
        QString whole = TrimBlanks(QString::fromLatin1(data));
        whole.remove('\r');
        whole.remove('\n');
        QCOMPARE(body.Head + joined, whole);
    }

    // Only the Base64 alphabet travels in pieces; anything else goes the usual, escaped way.
    void piecesRefuseOtherCharacters_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("double quote") << QByteArray("QUJD\"+alert(1)+\"");
        QTest::newRow("backslash") << QByteArray("QUJD\\");
        // Line breaks inside the body are skipped, but a blank or a tab is not, and it makes the
        // split fail.
        QTest::newRow("blank inside") << QByteArray("QUJD REVG");
        QTest::newRow("tab inside") << QByteArray("QUJD\tREVG");
        QTest::newRow("script end") << QByteArray("QUJD</script>");
        QTest::newRow("second comma") << QByteArray("QUJD,REVG");
        QTest::newRow("non-ASCII") << QByteArray("QUJD\xc3\xa9");
        // The length is given because the constructor would otherwise stop at the NUL: 4 + 1 + 4 =
        // 9 bytes.
        QTest::newRow("NUL") << QByteArray("QUJD\0REVG", 9);
    }
    void piecesRefuseOtherCharacters()
    {
        QFETCH(QByteArray, body);
        TBase64Body split;
        QVERIFY(!SplitBase64Data("data:image/png;base64," + body, split));
        // The same characters are refused twice. The split returns false so that the caller can
        // take the escaped way, and the script builder throws if such a piece reaches it directly.
        QVERIFY_THROWS_EXCEPTION(Exception, Base64PieceScript(1, body, true));
    }

    void pieceScripts()
    {
        const QString piece = Base64PieceScript(7, "QUJD+/==", true);
        // The piece holds the three characters of Base64 that are neither letters nor digits, and
        // they have to arrive unescaped. The boolean is written as 1 or 0.
        QVERIFY(piece.contains(QLatin1String(",7,\"QUJD+/==\",1)")));
        QVERIFY(Base64PieceScript(7, "QUJD", false).endsWith(QLatin1String(",7,\"QUJD\",0)")));
        QVERIFY(Base64TakeExpression(7, 12).endsWith(QLatin1String(",7,12)")));
        QVERIFY(Base64DropScript(7).contains(QLatin1String("delete h[k]")));

        // The head stays escaped as usual; the expression stands between two literals.
        const QString command = BuildSendBase64FromHolder(QStringLiteral("data:x\"y;base64,"), 7, 12,
                                                          " 1@c.us ", "C:\\f\\b.png", "Veja\n\"isto\"");
        // The template's closing quote stays where it was, so the expression is followed by +"",
        // an empty literal. The quote in the head is escaped, the chat id is trimmed and the path
        // is cut to b.png, as in the ordinary command.
        const QString expected = "window.WAPI.sendImage(\"data:x\\\"y;base64,\"+" +
                                 Base64TakeExpression(7, 12) + "+\"\",\"1@c.us\", \"b.png\", \"" +
                                 CaractersWebSafe("Veja\n\"isto\"") + "\")";
        QCOMPARE(command, expected);
    }

    void lineFilter_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("action");
        QTest::newRow("plain text") << "carregando qrcode..." << int(TConsoleLineAction::Ignore);
        QTest::newRow("array") << "[1,2]" << int(TConsoleLineAction::Ignore);
        // The blank after the brace is enough to have the line ignored, so the filter goes by how
        // the text begins and not by whether it is valid JSON.
        QTest::newRow("object with a space") << "{ \"name\":\"x\"}" << int(TConsoleLineAction::Ignore);
        // The result is JSON written as a string inside JSON, so its quotes arrive with
        // backslashes. An empty list is dropped in this form as well as in the plain one of the
        // next row.
        QTest::newRow("empty unread") << "{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}"
                                      << int(TConsoleLineAction::Drop);
        QTest::newRow("empty list") << R"({"result":[]})" << int(TConsoleLineAction::Drop);
        QTest::newRow("unread with a chat") << "{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":"
                                               "[{\\\"id\\\":\\\"1@c.us\\\"}]}\"}"
                                            << int(TConsoleLineAction::Route);
        // The line is cut short but begins like an object, so it is passed on. A reader further
        // along has to cope with text that does not parse.
        QTest::newRow("invalid JSON that looks like an object")
            << R"({"name":)" << int(TConsoleLineAction::Route);
    }
    void lineFilter()
    {
        QFETCH(QString, line);
        QFETCH(int, action);
        // Both sides are compared as int, which QCOMPARE can print when they differ.
        QCOMPARE(int(ConsoleLineAction(line)), action);
    }
};

// No window system or browser is needed, because the tests handle commands as text and never run
// them on a page.
QTEST_GUILESS_MAIN(TestConsoleCommands)
#include "tst_console_commands.moc"

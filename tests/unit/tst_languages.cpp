/*
 * Checks the shared message table behind MessageText: which text each language gives, how the two
 * addresses enter it, and how MessageFormat fills in values. The table is global, so SetTranslator
 * on a temporary object changes what later MessageText calls read, and the tests lean on that.
 * initTestCase copies the table before init first switches it, and that copy is the Portuguese
 * reference for the comparisons. init then puts language and addresses back before each data row,
 * so rows do not depend on their order.
 */
#include "protocol/uZUduvuz.Constant.h"
#include "protocol/uZUduvuz.languages.h"

#include <QtTest>

#include <array>

namespace {

using TTexts = std::array<QString, TMessageId_Count>;

// Copies the whole table as it reads now. Identifiers must run without gaps from 0 to
// TMessageId_Count - 1, since each one is also the index into the array; the copies stay unchanged
// when the language is switched later.
TTexts CurrentTexts()
{
    TTexts texts;
    for (int id = 0; id < TMessageId_Count; ++id)
        texts[id] = MessageText(static_cast<TMessageId>(id));
    return texts;
}

// The table stays in this language after the temporary translator is gone, so a caller that needs
// another language afterwards must set it itself.
TTexts TextsOf(TLanguageInject language)
{
    TTranslatorInject().SetTranslator(language);
    return CurrentTexts();
}

// The value of the language is the index, without a range check: 0 gives "Portugues_BR" and 3
// gives "Farsi". A language added after Farsi needs a name here, and a larger array in
// switchDoesNotDependOnPreviousLanguage, before the loops run up to it.
const char *LanguageName(int language)
{
    static const char *const names[] = {"Portugues_BR", "English", "Espanol", "Farsi"};
    return names[language];
}

// The entries that have no Spanish text.
const TMessageId NoSpanishText[] = {Text_Config_AttachmentFolder, Text_Config_CreateFolderError,
                                    Text_Attachment_SaveError, Text_Inject_GlobalCEFAppMissing};

} // namespace

// Qt Test runs a slot named ..._data first to build a table and then calls the slot of the same
// name once per row. Languages and identifiers cross that table as int, because a value streamed
// into a row must have exactly the type its column was declared with.
class TestLanguages : public QObject
{
    Q_OBJECT

    // What the table holds when the process starts, before anything has switched it.
    TTexts m_startTexts;

private slots:
    // Must run before anything sets a language: Qt Test calls initTestCase once, ahead of the
    // first init, so this copy shows the start state and not the result of a switch to Portuguese.
    void initTestCase() { m_startTexts = CurrentTexts(); }

    // Qt Test calls this before each test function and each data row. An address left by the
    // previous row would otherwise end up in the CEF4 or component message of the next one.
    void init()
    {
        TTranslatorInject().SetTranslator(TL_Portugues_BR);
        SetBrowserLibraryAddress(QString());
        SetComponentAddress(QString());
    }

    void startsInPortugueseWithEveryText()
    {
        for (int id = 0; id < TMessageId_Count; ++id)
            QVERIFY2(!m_startTexts[id].isEmpty(), qPrintable(QString::number(id)));
        QCOMPARE(m_startTexts[Text_Number_Invalid], QStringLiteral("Número inválido"));
        QCOMPARE(m_startTexts[Text_Network_Protocol], QStringLiteral("Protocolo:"));
        // Writing the Portuguese set changes nothing at start.
        QVERIFY(TextsOf(TL_Portugues_BR) == m_startTexts);
    }

    void placeholdersKept_data()
    {
        QTest::addColumn<int>("language");
        for (int language = TL_Portugues_BR; language <= TL_Farsi; ++language)
            QTest::newRow(LanguageName(language)) << language;
    }

    // A text that lost or gained a "%s" would print a wrong value or a raw placeholder.
    void placeholdersKept()
    {
        QFETCH(int, language);
        const TTexts texts = TextsOf(static_cast<TLanguageInject>(language));
        const QLatin1String placeholder("%s");
        for (int id = 0; id < TMessageId_Count; ++id) {
            // Only the number of placeholders is compared, not their position.
            // Text_ConfigCEF_VersionIncompatible holds two in Portuguese, for the required and the
            // found version, so its English and Spanish texts must hold two as well. init has
            // cleared the addresses, so a "%s" inside an address cannot change the count.
            QVERIFY2(texts[id].count(placeholder) == m_startTexts[id].count(placeholder),
                     qPrintable(QStringLiteral("entry %1: %2").arg(id).arg(texts[id])));
            QVERIFY2(!texts[id].contains(QChar(0x1e)) && !texts[id].contains(QChar(0x1f)),
                     qPrintable(QString::number(id)));
        }
    }

    void quotedTexts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("expected");
        const struct
        {
            TMessageId Id;
            const char *Name;
            const char *English;
            const char *Spanish;
        } quoted[] = {
            {Text_Console_NotConnected, "NotConnected", "You are not connected to the service server",
             "No estás conectado al servidor de servicio"},
            {Text_Number_Invalid, "Number_Invalid", "Invalid Number", "Número inválido"},
            {Text_Send_NoContent, "Send_NoContent", "There is no content to send in this message",
             "No hay contenido para enviar en el mensaje"},
            {Text_UnknownError, "UnknownError", "Unknown error", "Error desconocido"},
            {Text_Console_Caption, "Console_Caption", "Brazil ZUduvuz Component",
             "Componente ZUduvuz Brasil"},
            {Text_Inject_ConfirmExit, "ConfirmExit", "Do you want to close the application?",
             "¿Quieres terminar la aplicación?"},
            {Text_QrCode_PointPhone, "PointPhone", "Point your phone now!", "¡Apunte su teléfono ahora!"},
            {Text_QrCode_Loading, "QrCode_Loading", "Loading QRCode...", "Capturando QRCode..."},
            {Text_Status_Initialized, "Status_Initialized",
             "ZUduvuz connected successfully to the service server",
             "ZUduvuz se conectó correctamente al servidor de servicio"},
            {Text_Status_Connected, "Status_Connected", "Connected to service server",
             "Servidor de servicio conectado"},
            {Text_Status_ConnectedDown, "Status_ConnectedDown", "Session terminated via Mobile",
             "Sesión finalizada a través del teléfono"},
            {Text_Status_ConnectingReaderCode, "ConnectingReaderCode", "Waiting QR code scan",
             "En espera a leer el código QR"},
            {Text_Status_TimeOut, "Status_TimeOut", "Unabke to connect (TimeOut)",
             "Error al conectar (TimeOut)"},
            {Text_Memory_Used, "Memory_Used",
             "Total memory used by this application: ", "Memoria total utilizada por esta aplicación: "},
            {Text_Network_Caption, "Network_Caption", "LAN configuration", "Configuración LAN"},
            {Text_Network_Headers, "Network_Headers", " Custom header: ", " Cabeceras personalizadas: "},
            {Text_Config_AttachmentFolder, "AttachmentFolder", "ZUduvuzAttachment", "ZUduvuzAnexos"},
        };
        // Text_Number_Invalid becomes the rows "English Number_Invalid" and "Espanol
        // Number_Invalid". The comparison is exact, so the closing blank in " Custom header: "
        // counts too. ZUduvuzAnexos appears in the Spanish column because that entry keeps its
        // Portuguese text.
        for (const auto &row : quoted) {
            QTest::addRow("English %s", row.Name)
                << int(TL_English) << int(row.Id) << QString::fromUtf8(row.English);
            QTest::addRow("Espanol %s", row.Name)
                << int(TL_Espanol) << int(row.Id) << QString::fromUtf8(row.Spanish);
        }
        // Portuguese texts with quotes, line breaks or trailing blanks, where a slip is easy.
        QTest::newRow("Portugues SslLibrariesMissing")
            << int(TL_Portugues_BR) << int(Text_Download_SslLibrariesMissing)
            << QStringLiteral(
                   "Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para "
                   "continuar coloque as DLL na pasta system ou dentro do diretório da aplicação.");
        QTest::newRow("Portugues Status_Disconnecting")
            << int(TL_Portugues_BR) << int(Text_Status_Disconnecting)
            << QStringLiteral("Desconectado do Servidor de serviço e ZUduvuz ");
        QTest::newRow("Portugues HeaderName")
            << int(TL_Portugues_BR) << int(Text_Network_HeaderName) << QStringLiteral("Nome \"Variável\":");
        QTest::newRow("Portugues Memory_Load")
            << int(TL_Portugues_BR) << int(Text_Memory_Load) << QStringLiteral("Mémoria Carregada: ");
    }

    void quotedTexts()
    {
        QFETCH(int, language);
        QFETCH(int, id);
        QFETCH(QString, expected);
        TTranslatorInject().SetTranslator(static_cast<TLanguageInject>(language));
        QCOMPARE(MessageText(static_cast<TMessageId>(id)), expected);
    }

    // Each switch starts again from Portuguese, so where a language ends up never depends on the
    // language chosen before it.
    void switchDoesNotDependOnPreviousLanguage()
    {
        std::array<TTexts, 4> direct;
        for (int to = TL_Portugues_BR; to <= TL_Farsi; ++to)
            direct[to] = TextsOf(static_cast<TLanguageInject>(to));
        // Without these two checks a SetTranslator that did nothing would pass the loops below, as
        // all tables would be equal. Farsi has no such check because it reads the same as
        // Portuguese.
        QVERIFY(direct[TL_English] != direct[TL_Portugues_BR]);
        QVERIFY(direct[TL_Espanol] != direct[TL_Portugues_BR]);
        // Sixteen pairs, including each language to itself. English to Espanol is the telling one:
        // the entries without Spanish text would still be English if the switch only wrote the
        // texts it has.
        for (int from = TL_Portugues_BR; from <= TL_Farsi; ++from) {
            for (int to = TL_Portugues_BR; to <= TL_Farsi; ++to) {
                TTranslatorInject().SetTranslator(static_cast<TLanguageInject>(from));
                QVERIFY2(TextsOf(static_cast<TLanguageInject>(to)) == direct[to],
                         qPrintable(QStringLiteral("%1 -> %2").arg(LanguageName(from), LanguageName(to))));
            }
        }
    }

    // The table is shared: a second translator (a second engine) setting Portuguese undoes the
    // English chosen by the first, and a message built afterwards reads Portuguese.
    void switchingBackRestoresEveryEntry()
    {
        TTranslatorInject first;
        first.SetTranslator(TL_English);
        QCOMPARE(MessageText(Text_Status_TimeOut), QStringLiteral("Unabke to connect (TimeOut)"));
        TTranslatorInject second;
        second.SetTranslator(TL_Portugues_BR);
        QCOMPARE(MessageText(Text_Status_TimeOut), QStringLiteral("Erro ao conectar (TimeOut)"));
        QVERIFY(CurrentTexts() == m_startTexts);
    }

    // Goes through English first, so that the four entries would show English if the switch to
    // Spanish did not first put Portuguese back.
    void spanishKeepsFourInPortuguese()
    {
        TTranslatorInject translator;
        translator.SetTranslator(TL_English);
        const TTexts english = CurrentTexts();
        translator.SetTranslator(TL_Espanol);
        for (TMessageId id : NoSpanishText) {
            QCOMPARE(MessageText(id), m_startTexts[id]);
            // Rules out an entry whose English and Portuguese texts are equal, for which the line
            // above would prove nothing.
            QVERIFY(MessageText(id) != english[id]);
        }
        QCOMPARE(MessageText(Text_Config_AttachmentFolder), QStringLiteral("ZUduvuzAnexos"));
    }

    void farsiShowsPortuguese()
    {
        TTranslatorInject translator;
        translator.SetTranslator(TL_English);
        translator.SetTranslator(TL_Farsi);
        QVERIFY(CurrentTexts() == m_startTexts);
    }

    void addresses_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("browserLibrary");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("expected");
        const QString cef = QStringLiteral("https://example.com/cef4");
        const QString zud = QStringLiteral("https://example.com/zuduvuz");
        // %1 is filled by QString::arg when a row is built, while each %s stays for MessageFormat.
        // With an address, "biblioteca%1" becomes "biblioteca em " plus the address; without one
        // it becomes "biblioteca" with no stray blank.
        const QString ptVersion =
            QStringLiteral("Sua versão do CEF4 não é compatível, por favor, atualize suas "
                           "biblioteca%1\r\nVersão requerida: %s\r\nVersão identificada: %s");
        const QString ptComponent = QStringLiteral(
            "Sua versão do componente ZUduvuz não é compatível com o novo JavaScript, por favor, "
            "atualize suas biblioteca%1");
        const int pt = TL_Portugues_BR;
        const int version = Text_ConfigCEF_VersionIncompatible;
        const int component = Text_InjectJS_ComponentOutdated;

        QTest::newRow("version with address") << pt << version << cef << zud << ptVersion.arg(" em " + cef);
        QTest::newRow("version without address") << pt << version << QString() << zud << ptVersion.arg("");
        // Two blanks and a tab count as no address, so the " em " must vanish too.
        QTest::newRow("version blank address")
            << pt << version << QStringLiteral("  \t") << zud << ptVersion.arg("");
        QTest::newRow("version address trimmed")
            << pt << version << " " + cef + " " << QString() << ptVersion.arg(" em " + cef);
        QTest::newRow("component with address")
            << pt << component << cef << zud << ptComponent.arg(" em " + zud);
        QTest::newRow("component without address")
            << pt << component << cef << QString() << ptComponent.arg("");
        QTest::newRow("English version")
            << int(TL_English) << version << cef << zud
            << "Your CEF4 version is not compatible, please update your libraries at " + cef +
                   "\r\nRequired version: %s\r\nVersion found: %s";
        QTest::newRow("English component without address")
            << int(TL_English) << component << cef << QString()
            << QStringLiteral(
                   "Your ZUduvuz component version is not compatible with the new JavaScript, please "
                   "update your libraries");
        QTest::newRow("Espanol version")
            << int(TL_Espanol) << version << cef << zud
            << QStringLiteral(
                   "Su versión de CEF4 no es compatible, por favor, actualice sus bibliotecas en ") +
                   cef + QStringLiteral("\r\nVersión requerida: %s\r\nVersión identificada: %s");
        QTest::newRow("Espanol component")
            << int(TL_Espanol) << component << cef << zud
            << QStringLiteral(
                   "Su versión del componente ZUduvuz no es compatible con el nuevo JavaScript, por "
                   "favor, actualice sus bibliotecas en ") +
                   zud;
    }

    void addresses()
    {
        QFETCH(int, language);
        QFETCH(int, id);
        QFETCH(QString, browserLibrary);
        QFETCH(QString, component);
        QFETCH(QString, expected);
        // Here the addresses are set before the language; messageFormat does it the other way
        // round, so both orders must give a message with the address in it.
        SetBrowserLibraryAddress(browserLibrary);
        SetComponentAddress(component);
        QCOMPARE(BrowserLibraryAddress(), browserLibrary.trimmed());
        QCOMPARE(ComponentAddress(), component.trimmed());
        TTranslatorInject().SetTranslator(static_cast<TLanguageInject>(language));
        QCOMPARE(MessageText(static_cast<TMessageId>(id)), expected);
    }

    void messageFormat_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("browserLibrary");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one value") << int(Text_PathInvalid) << QString() << QStringList{"/tmp/anexos"}
                                   << QStringLiteral("O caminho /tmp/anexos é inválido");
        // A value goes in as plain text: the "%s" inside it must neither be replaced nor use up a
        // further value.
        QTest::newRow("value holding placeholders")
            << int(Text_PathInvalid) << QString() << QStringList{"C:\\%s\\100%\\%n"}
            << QStringLiteral("O caminho C:\\%s\\100%\\%n é inválido");
        QTest::newRow("value missing") << int(Text_Inject_FileError) << QString() << QStringList{}
                                       << QStringLiteral("Erro no arquivo repassado (%s)");
        QTest::newRow("extra value ignored")
            << int(Text_Inject_FileError) << QString() << QStringList{"a", "b"}
            << QStringLiteral("Erro no arquivo repassado (a)");
        // The address brings in "%20" and a "%s" of its own ahead of the message's placeholders. A
        // plain search from the left would put 78.3.0 into the address and 77.0.1 behind "Versão
        // requerida"; expected is an untouched address and both values in their own places.
        QTest::newRow("two values after an address with percent signs")
            << int(Text_ConfigCEF_VersionIncompatible) << QStringLiteral("https://example.com/cef%20libs/%s")
            << QStringList{"78.3.0", "77.0.1"}
            << QStringLiteral("Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca em "
                              "https://example.com/cef%20libs/%s\r\nVersão requerida: 78.3.0\r\nVersão "
                              "identificada: 77.0.1");
    }

    void messageFormat()
    {
        QFETCH(int, id);
        QFETCH(QString, browserLibrary);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        // No language switch follows, so the table must show the new address at once in the
        // Portuguese text that init selected.
        SetBrowserLibraryAddress(browserLibrary);
        QCOMPARE(MessageFormat(static_cast<TMessageId>(id), values), expected);
    }

    void outOfRangeIdentifierReadsEmpty()
    {
        QVERIFY(MessageText(static_cast<TMessageId>(-1)).isEmpty());
        QVERIFY(MessageText(TMessageId_Count).isEmpty());
        // Writing past the end must be ignored; comparing the whole table shows that no valid
        // entry took the "x".
        TTranslatorInject().SetResourceString(TMessageId_Count, "x");
        QVERIFY(CurrentTexts() == m_startTexts);
    }
};

QTEST_GUILESS_MAIN(TestLanguages)
#include "tst_languages.moc"

#pragma once
// The language sets of the message table and the switch between them.
//
// The table is process-wide and starts in Portuguese before anything else runs. Each entry refers
// to one constant text of a language set; a switch only swaps those references, so readers on any
// thread always see a whole text of one language or another.

#include "protocol/uZUduvuz.Constant.h"

#include <QString>

// Switches the process-wide message table. Every engine owns one; it has no state of its own, so
// the language chosen last by any engine holds for all of them.
class TTranslatorInject
{
public:
    // Writes the Portuguese set, which restores every entry, then the chosen language's set. An
    // entry the chosen language has no text for therefore shows its Portuguese text, never the text
    // of a language chosen earlier.
    void SetTranslator(TLanguageInject PLanguage);

    void LanguageDefault();
    void LanguageEnglish();
    void LanguageEspanol();
    void LanguageFarsi();

    // Points one entry at a new text. The text must live as long as the process (a string
    // constant): the table keeps the reference, not a copy. A null text reads as empty.
    void SetResourceString(TMessageId xOldResourceString, const char *xValueChanged);
};

// Where users download what the two "please update" messages ask for. They are deployment
// settings with no built-in value, read from ConfZUduvuz.ini at start-up. While an address is
// empty its message leaves out the "at <address>" clause and still reads as a whole sentence.
// Surrounding blanks are dropped. Safe to call from any thread.
void SetBrowserLibraryAddress(const QString &address); // in Text_ConfigCEF_VersionIncompatible
void SetComponentAddress(const QString &address);      // in Text_InjectJS_ComponentOutdated
QString BrowserLibraryAddress();
QString ComponentAddress();

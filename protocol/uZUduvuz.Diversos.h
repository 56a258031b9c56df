#pragma once
// Small text helpers shared by the messaging engine.

#include <QString>

// The text with every character other than the ASCII digits 0 to 9 removed, order kept. Other
// scripts' digits (Arabic-Indic, full-width) are removed too: a chat id holds ASCII digits only.
QString TrazApenasNumeros(const QString &PText);

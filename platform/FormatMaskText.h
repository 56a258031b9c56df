#pragma once
// A small edit-mask formatter for display texts such as "0000\-0000;0;".
//
// A mask has up to three fields separated by ";": the pattern, whether the value already holds the
// pattern's literals ("1") or not ("0", the default), and a blank character.
//
// Pattern: 0 9 # L l A a C c are character positions, each taking the next character of the value
// as it is (no check of its kind: the callers pass digits and a display should never hide what it
// was given); "\x" is the literal x; every other character is a literal too.
//
// Other lengths than the pattern's:
// - a shorter value fills the positions from the left and the text ends after its last character
//   (no trailing literals), unless a blank character is given, which then fills the positions left
//   over, literals included;
// - a longer value fills every position and the characters left over follow the text unchanged, so
//   nothing the caller gave is lost.
// When the value holds the literals ("1"), a value character equal to the literal due is taken as
// that literal.

#include <QString>

QString FormatMaskText(const QString &EditMask, const QString &Value);

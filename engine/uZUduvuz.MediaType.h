#pragma once
// The media type a file's data address announces, chosen by the file's extension. Needs no window.

#include <QString>

// The data-address prefix for a file's Base64 text ("data:image/png;base64,"), chosen by its
// extension without regard to letter case.
QString StrExtFile_Base64Type(const QString &PFileName);

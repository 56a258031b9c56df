#pragma once
// Small routines shared by the campaign application.

#include <QString>

// The program's version, "major.minor.patch.build", as compiled into the executable.
QString VersaoExe();

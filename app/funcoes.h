#pragma once
// Small routines shared by the campaign application.

#include <QString>
#include <QtGlobal>

// The program's version, "major.minor.patch.build", as compiled into the executable.
QString VersaoExe();

// The characters "0" to "9" of the text, in their order; everything else (other scripts' digits
// included) is dropped.
QString SoNumero(const QString &texto);

// Waits `ms` milliseconds while every window event runs (timers, clicks, engine events), without
// keeping a processor busy. Returns early when the application terminates.
void Delay(quint32 ms);

#pragma once
// The demo's login hint. The demo set-up (scripts/demo) writes it into ERP.INI, section [Demo],
// key LoginHint, beside the port and database of the demo's server; the login page shows it while
// ERP.INI still points at that server, so that someone who started the demo from the menu sees
// how to log in. Once the settings page points ERP.INI at another server the hint is gone.

#include <QString>

// The hint of the ERP.INI IniFileName, or an empty text when that file is not the demo's.
QString DicaLoginDemo(const QString &IniFileName);

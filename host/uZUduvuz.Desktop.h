#pragma once
// The desktop side of the engine: what the window-free engine cannot make itself. A program (or a
// test) that drives the real page host calls InstallZUduvuzDesktop() once at start, before an
// engine starts a session; it needs no application object yet.

class QWebEngineProfile;
class TCEFConfig;

// Installs the page host window (TFrmConsole) as the engine's page host factory, the shut-down
// wait window, and the browser runtime's versions in the runtime configuration.
void InstallZUduvuzDesktop();

// Applies the configuration's cache and storage folders and the cookie policy to a profile.
void ConfigureProfile(const TCEFConfig &PConfig, QWebEngineProfile *PProfile);

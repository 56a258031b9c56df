#pragma once
// Browser profiles: where the embedded browser keeps cookies, local storage, IndexedDB and its
// HTTP cache. The program uses one persistent profile so that a web login survives a restart;
// tests use off-the-record ones that leave nothing on disk.
//
// A profile must outlive every TChromium that uses it, and only one profile at a time may use a
// given storage folder in a process.

#include <QString>
#include <memory>

class QWebEngineProfile;

// A profile kept on disk: StoragePath holds cookies and site storage, CachePath the HTTP cache
// (empty: a "cache" folder inside StoragePath). Both folders are created when missing. Raises
// Exception when StoragePath is empty or a folder cannot be created.
std::unique_ptr<QWebEngineProfile> CreatePersistentProfile(const QString &CachePath,
                                                           const QString &StoragePath);

// A profile kept in memory only.
std::unique_ptr<QWebEngineProfile> CreateOffTheRecordProfile();

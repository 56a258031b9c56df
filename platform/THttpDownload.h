#pragma once
// A blocking HTTP(S) GET that keeps the user interface alive while it waits.
//
// The request speaks HTTP/1.1, follows redirects but never from https to http, requires TLS 1.2
// or later and verifies the server's certificate and host name. A transfer that has not finished
// within the time limit is aborted. While waiting, a nested event loop runs every pending event
// (timers, window messages), so the caller blocks but the window does not freeze.

#include <QByteArray>
#include <QString>

struct THttpDownloadResult
{
    bool Ok = false;             // a non-empty body arrived with a success status
    QByteArray Data;             // the body (empty on failure)
    QString ErrorString;         // why it failed; empty on success and for an empty body
    bool TimedOut = false;       // aborted by the time limit
    bool SslUnavailable = false; // the TLS library could not be loaded
    int HttpStatus = 0;          // last HTTP status seen, 0 when none
};

class THttpDownload
{
public:
    QString UserAgent = QStringLiteral("Mozilla/5.0 (compatible; Test)");
    QString Accept = QStringLiteral("text/html, */*");
    int TimeOutSeconds = 10;

    THttpDownloadResult Get(const QString &url) const;

    // A PEM file of extra trusted CA certificates, added to the system's for every download in
    // this process (a private CA of a deployment, or a test CA). Empty = system CAs only.
    static void SetExtraCaFile(const QString &fileName);
    static QString ExtraCaFile();
};

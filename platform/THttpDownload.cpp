/*
 * Fetches one address into memory and returns only once the outcome is known, spinning a local
 * event loop meanwhile. Checks that need no network come first and return early; then the request
 * is built, sent and raced against a single-shot timer. Failures are reported in the result. Since
 * the application's events keep running during the wait, code that calls this can be re-entered
 * before it returns.
 */
#include "platform/THttpDownload.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {
// Built on first use, so it is ready even for a caller that runs during static initialisation.
QString &extraCaFileSetting()
{
    static QString value;
    return value;
}
} // namespace

void THttpDownload::SetExtraCaFile(const QString &fileName)
{
    extraCaFileSetting() = fileName;
}

QString THttpDownload::ExtraCaFile()
{
    return extraCaFileSetting();
}

THttpDownloadResult THttpDownload::Get(const QString &url) const
{
    THttpDownloadResult result;
    const QUrl target(url);
    // A bare "host/page" parses as a valid relative address, so the missing scheme is tested
    // separately.
    if (!target.isValid() || target.scheme().isEmpty()) {
        result.ErrorString = QStringLiteral("Endereço inválido: %1").arg(url);
        return result;
    }
    const bool secure = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (secure && !QSslSocket::supportsSsl()) {
        result.SslUnavailable = true;
        result.ErrorString = QStringLiteral("TLS library not available");
        return result;
    }

    QNetworkAccessManager manager;
    // No cookies and no cache: every fetch starts empty.
    manager.setCookieJar(nullptr);

    QNetworkRequest request(target);
    request.setRawHeader("User-Agent", UserAgent.toUtf8());
    request.setRawHeader("Accept", Accept.toUtf8());
    // The body is stored byte for byte; no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Follow redirects, but a redirect that lowers the protocol (https -> http) is an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = ExtraCaFile();
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (extra.isEmpty()) {
            result.ErrorString = QStringLiteral("Arquivo de certificados inválido: %1").arg(caFile);
            return result;
        }
        // Added to the system's list, never in place of it.
        QList<QSslCertificate> cas = ssl.caCertificates();
        // With an empty list here the extra certificates would become the only trusted ones, so
        // the system's are fetched explicitly.
        if (cas.isEmpty())
            cas = QSslConfiguration::systemCaCertificates();
        cas.append(extra);
        ssl.setCaCertificates(cas);
    }
    request.setSslConfiguration(ssl);

    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    // abort() makes the reply finish, which ends the loop through the connection below. The flag
    // is tested before reply->error(), because an aborted reply also reports an error of its own.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Certificate problems are never ignored: the reply fails with the SSL error.
    limit.start(qMax(1, TimeOutSeconds) * 1000);
    // A quit() sent before exec() is lost, so the loop is not entered for a reply that has already
    // finished.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();

    result.HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        result.TimedOut = true;
        result.ErrorString = QStringLiteral("Tempo limite de %1 s esgotado").arg(TimeOutSeconds);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.ErrorString = reply->errorString();
        // An HTTP failure status is a reply error too: a 404 gives "HTTP 404: ...", while a failed
        // connection, with status 0, gives the bare text.
        if (result.HttpStatus != 0)
            result.ErrorString =
                QStringLiteral("HTTP %1: %2").arg(result.HttpStatus).arg(reply->errorString());
    } else {
        // An empty body is a failed download, but not an error worth a message box.
        result.Data = reply->readAll();
        result.Ok = !result.Data.isEmpty();
    }
    delete reply;
    return result;
}

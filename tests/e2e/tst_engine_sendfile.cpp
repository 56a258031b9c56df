// SendFile of a file of a few MB in real Chromium against the simulated web client: the file
// reaches the page in pieces, the page script gets exactly the data text it would get in one
// piece, a command given right after it arrives after it, a failed transfer is reported and sends
// nothing, and the page keeps no piece afterwards. Closing the engine during a transfer is safe.

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.Desktop.h"
#include "platform/DialogService.h"
#include "platform/TApplication.h"
#include "platform/TChromium.h"
#include "tests/support/ConsolePageEval.h"
#include "tests/support/SimulatedClientTest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Ana = QStringLiteral("5511988880001@c.us");

QVariant Eval(const QString &PCode, int PTimeoutMs = 20000)
{
    return EvalInConsolePage(PCode, PTimeoutMs);
}

QJsonObject EvalJson(const QString &PCode)
{
    return QJsonDocument::fromJson(Eval(PCode).toString().toUtf8()).object();
}

// 32-bit FNV-1a over the UTF-16 code units, as the page computes it below.
quint32 Fnv(const QString &PText)
{
    quint32 h = 0x811c9dc5u;
    for (const QChar c : PText) {
        h ^= c.unicode();
        h *= 0x01000193u;
    }
    return h;
}

// What the page script received: the order of the calls, the data text's length and hash, the
// other arguments of sendImage, and how many entries the piece holder keeps.
const char PageReport[] = R"JS(
(function () {
  var calls = SimHooks.calls();
  var img = calls.findIndex(function (c) { return c.fn === 'sendImage'; });
  var msg = calls.findIndex(function (c) { return c.fn === 'sendMessageToID'; });
  var s = img < 0 ? '' : String(calls[img].args[0]);
  var h = 0x811c9dc5;
  for (var i = 0; i < s.length; i++) { h ^= s.charCodeAt(i); h = Math.imul(h, 0x01000193) >>> 0; }
  var sent = SimHooks.sent().filter(function (e) { return e.op === 'sendMessage'; });
  return JSON.stringify({
    image: img, message: msg, length: s.length, hash: h,
    args: img < 0 ? [] : calls[img].args.slice(1),
    holder: window.__zuduvuzPieces ? Object.keys(window.__zuduvuzPieces).length : 0,
    sent: sent.map(function (e) {
      return e.args.type + ':' + (e.args.type === 'chat' ? e.args.body : e.args.size + ':' + e.args.extra.filehash);
    })
  });
})()
)JS";

} // namespace

class TstEngineSendFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZUduvuz> FEngine;
    QStringList FErrors;
    QList<quint64> FErrorTokens; // ErrorSendToken() of each error
    QTemporaryDir FDir;

    void ClearPage() { Eval(QStringLiteral("SimHooks.clearLogs(); true")); }

    QByteArray WriteFile(const QString &PPath, int PSize)
    {
        QByteArray bytes(PSize, '\0');
        quint32 x = 12345;
        for (int i = 0; i < PSize; ++i) {
            x = x * 1103515245u + 12345u;
            bytes[i] = char(x >> 24);
        }
        QFile f(PPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return bytes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(GlobalCEFApp && GlobalCEFApp->IniFIle());
        Dialogs::SetNonInteractive(true);
        FEngine = std::make_unique<ZUduvuz>();
        FEngine->Config()->SetAutoDelay(0);
        FEngine->OnErroAndWarning = [this](QObject *, const QString &e, const QString &i) {
            FErrors << e + "#" + i;
            FErrorTokens << FEngine->ErrorSendToken();
        };
        FEngine->FormQrCodeStart(true);
        QVERIFY(FrmConsole);
        QTRY_COMPARE_WITH_TIMEOUT(Eval(QStringLiteral("window.SimHooks ? SimHooks.phase() : ''")).toString(),
                                  QString("qr"), 20000);
        Eval(QStringLiteral("SimHooks.pair()"));
        QTRY_VERIFY_WITH_TIMEOUT(FEngine->Authenticated(), 30000);
    }

    void largeFileArrivesWholeAndFirst()
    {
        ClearPage();
        FErrors.clear();
        const QString path = FDir.filePath(QStringLiteral("catalogo.pdf"));
        const QByteArray bytes = WriteFile(path, 3 * 1024 * 1024 + 7);
        // The holder counts how often its entries are read: once per piece, once for the take.
        Eval(QStringLiteral("window.pieceReads = 0; window.__zuduvuzPieces = new Proxy({}, {get(t, k) {"
                            "if (/^[0-9]+$/.test(String(k))) window.pieceReads++; return t[k]; }}); true"));
        FEngine->SendFile(QStringLiteral("11988880001"), path, QStringLiteral("Veja \"o\" catálogo\nnovo"));
        FEngine->Send(QStringLiteral("11988880001"), QStringLiteral("depois do arquivo"));

        QJsonObject report;
        QTRY_VERIFY_WITH_TIMEOUT((report = EvalJson(PageReport)).value("message").toInt() >= 0, 60000);
        QVERIFY(FErrors.isEmpty());
        const QString head = QStringLiteral("data:application/pdf;base64,");
        const QString expected = head + QString::fromLatin1(bytes.toBase64());
        QVERIFY(report.value("image").toInt() >= 0);
        QVERIFY(report.value("image").toInt() < report.value("message").toInt());
        QCOMPARE(report.value("length").toInt(), expected.size());
        QCOMPARE(quint32(report.value("hash").toDouble()), Fnv(expected));
        QCOMPARE(report.value("args").toArray(), (QJsonArray{Ana, QStringLiteral("catalogo.pdf"),
                                                             QStringLiteral("Veja \"o\" catálogo \nnovo")}));
        QCOMPARE(report.value("holder").toInt(), 0);
        QVERIFY(!FrmConsole->TransferRunning());
        const qsizetype pieces = (expected.size() - head.size() + Base64PieceChars - 1) / Base64PieceChars;
        QCOMPARE(Eval(QStringLiteral("window.pieceReads")).toInt(), pieces + 1);
        Eval(QStringLiteral("delete window.__zuduvuzPieces; true"));
        const QString sha256 =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64());
        // The page decoded the file to its full size, and sent it before the text.
        QTRY_COMPARE_WITH_TIMEOUT(EvalJson(PageReport).value("sent").toArray(),
                                  (QJsonArray{QStringLiteral("document:%1:%2").arg(bytes.size()).arg(sha256),
                                              QStringLiteral("chat:depois do arquivo")}),
                                  20000);
    }

    // A data text handed over as text by the caller goes the same way.
    void largeBase64TextGoesInPieces()
    {
        ClearPage();
        const QByteArray bytes = WriteFile(FDir.filePath(QStringLiteral("x.bin")), 400 * 1024);
        const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
        FEngine->SendBase64(data, QStringLiteral("11988880001"), QStringLiteral("C:\\fotos\\x.png"),
                            QString());
        QJsonObject report;
        QTRY_VERIFY_WITH_TIMEOUT((report = EvalJson(PageReport)).value("image").toInt() >= 0, 30000);
        QCOMPARE(report.value("length").toInt(), data.size());
        QCOMPARE(quint32(report.value("hash").toDouble()), Fnv(data));
        QCOMPARE(report.value("holder").toInt(), 0);
    }

    // The page loses the pieces (here: it cannot keep them): nothing is sent, the failure is
    // reported with SendFile's text, and the command given afterwards still arrives.
    void failedTransferIsReported()
    {
        ClearPage();
        FErrors.clear();
        Eval(QStringLiteral("Object.defineProperty(window, '__zuduvuzPieces', "
                            "{value: Object.freeze({}), configurable: true}); true"));
        const QString path = FDir.filePath(QStringLiteral("outro.pdf"));
        WriteFile(path, 1024 * 1024);
        FEngine->SendFile(QStringLiteral("11988880001"), path);
        FEngine->Send(QStringLiteral("11988880001"), QStringLiteral("depois da falha"));
        QTRY_VERIFY_WITH_TIMEOUT(EvalJson(PageReport).value("message").toInt() >= 0, 30000);
        QCOMPARE(FErrors, QStringList{"SendFile: " + MessageText(Text_UnknownError) + "#" + Ana});
        const QJsonObject report = EvalJson(PageReport);
        QCOMPARE(report.value("image").toInt(), -1);
        QCOMPARE(report.value("holder").toInt(), 0);
        Eval(QStringLiteral("delete window.__zuduvuzPieces; true"));
    }

    // The engine closes the page host while a transfer runs and another file and a text wait
    // behind it: no crash, the host goes, and none of the three counts as sent. Each is reported
    // dropped under its own token, the files' errors name their tokens.
    void closingDuringATransfer()
    {
        FErrors.clear();
        FErrorTokens.clear();
        FEngine->TakeHandedSendTokens();
        FEngine->TakeDroppedSendTokens();
        const QString big = FDir.filePath(QStringLiteral("grande.pdf"));
        const QString small = FDir.filePath(QStringLiteral("pequeno.pdf"));
        WriteFile(big, 16 * 1024 * 1024);
        WriteFile(small, 1024 * 1024);
        FEngine->SendFile(QStringLiteral("11988880001"), big);
        const quint64 bigToken = FEngine->AcceptedSends();
        QTRY_VERIFY_WITH_TIMEOUT(FrmConsole && FrmConsole->TransferRunning(), 20000);
        FEngine->SendFile(QStringLiteral("11988880001"), small);
        FEngine->Send(QStringLiteral("11988880001"), QStringLiteral("atrás dos arquivos"));
        const quint64 textToken = FEngine->AcceptedSends();
        QCOMPARE(textToken, bigToken + 2);
        // Their hand-backs put them behind the running transfer.
        QTRY_VERIFY(FEngine->PendingSendTokens().isEmpty());
        QVERIFY(FrmConsole->TransferRunning());
        FEngine->Disconnect();
        QVERIFY(!FrmConsole);
        QCOMPARE(FEngine->Status(), Inject_Destroy);
        const QString failed = "SendFile: " + MessageText(Text_UnknownError) + "#" + Ana;
        QCOMPARE(FErrors, (QStringList{failed, failed}));
        QCOMPARE(FErrorTokens, (QList<quint64>{bigToken, bigToken + 1}));
        QVERIFY(FEngine->TakeHandedSendTokens().isEmpty());
        QStringList dropped;
        for (const TDroppedSend &d : FEngine->TakeDroppedSendTokens())
            dropped << QStringLiteral("%1|%2|%3").arg(d.Token).arg(d.ChatId, d.Reason);
        const QString lost = MessageText(Text_Send_DroppedTransfer);
        QCOMPARE(dropped, (QStringList{QStringLiteral("%1|%2|%3").arg(bigToken).arg(Ana, lost),
                                       QStringLiteral("%1|%2|%3").arg(bigToken + 1).arg(Ana, lost),
                                       QStringLiteral("%1|%2|%3")
                                           .arg(textToken)
                                           .arg(Ana, MessageText(Text_Send_DroppedByPageHost))}));
        QTest::qWait(500); // late answers of the page find nothing to touch
    }

    void cleanupTestCase() { FEngine.reset(); }
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return RunSimulatedClientTest<TstEngineSendFile>(argc, argv, 600000, false);
}

#include "tst_engine_sendfile.moc"

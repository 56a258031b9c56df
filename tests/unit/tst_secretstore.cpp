// Secrets in INI files: encrypted with a per-user key kept outside the file; anything that cannot
// be decrypted reads as empty with a warning.
#include "platform/SecretStore.h"
#include "platform/TIniFile.h"

#include <QtTest>

// The test functions share one temporary folder, so each keeps to key file names of its own. Two
// stores built on the same path are expected to work with the same key.
class TestSecretStore : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

private slots:
    void roundTripNeverLeavesTheSecretInTheFile()
    {
        // Nothing here creates the keys subfolder, so the store has to cope with a key path whose
        // folder is missing.
        const TSecretStore store(FDir.filePath(QStringLiteral("keys/secret.key")));
        const QString ini = FDir.filePath(QStringLiteral("ERP.INI"));
        const QString secret = QStringLiteral("s3nh@ Forte ção");
        {
            // The block ends the TIniFile's life before the file is opened raw, so the checks see
            // what is on disk once the object is gone.
            TIniFile file(ini);
            WriteProtectedString(file, QStringLiteral("BRUNDELIX"), QStringLiteral("PASSWORD"), secret,
                                 store);
        }
        QFile raw(ini);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray text = raw.readAll();
        QVERIFY(!text.contains(secret.toUtf8()));
        QVERIFY(text.contains("PASSWORD=sodium:"));
        QString warning;
        QCOMPARE(ReadProtectedString(TIniFile(ini), QStringLiteral("BRUNDELIX"), QStringLiteral("PASSWORD"),
                                     &warning, store),
                 secret);
        QVERIFY(warning.isEmpty());
        // The key is private to the user.
        const QFileDevice::Permissions perms = QFile::permissions(store.KeyFile());
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
        // Same secret twice gives different stored texts (fresh nonce).
        QVERIFY(store.Protect(secret) != store.Protect(secret));
        QCOMPARE(store.Protect(QString()), QString());
    }

    void undecryptableValuesReadAsEmptyWithAWarning_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("otherKey");
        const TSecretStore store(FDir.filePath(QStringLiteral("mine.key")));
        const QString good = store.Protect(QStringLiteral("segredo"));
        QString tampered = good;
        // Base64 padding takes at most two characters, so the third from the end is always data.
        // Swapping A and B guarantees a change that is still valid base64, which leaves the
        // failure to decryption.
        tampered[tampered.size() - 3] =
            tampered.at(tampered.size() - 3) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QTest::newRow("another user's key") << good << true;
        QTest::newRow("tampered") << tampered << false;
        QTest::newRow("clear text typed by hand") << "segredo" << false;
        // "sodium:" takes 7 of the 12 characters, so only 5 characters of payload are left.
        QTest::newRow("truncated") << good.left(12) << false;
        QTest::newRow("not base64 at all") << "sodium:%%%%" << false;
    }
    void undecryptableValuesReadAsEmptyWithAWarning()
    {
        QFETCH(QString, stored);
        QFETCH(bool, otherKey);
        const TSecretStore store(
            FDir.filePath(otherKey ? QStringLiteral("other.key") : QStringLiteral("mine.key")));
        // Without this call the row would test a missing key file instead of a wrong key.
        if (otherKey)
            store.Protect(QStringLiteral("x")); // creates the other key
        QString warning;
        QCOMPARE(store.Reveal(stored, &warning), QString());
        QVERIFY(!warning.isEmpty());
        // Matters most for the clear text row, where the stored value is itself the secret and
        // must not be quoted back.
        QVERIFY(!warning.contains(QStringLiteral("segredo")));
    }

    void missingKeyFileIsAWarningNotACrash()
    {
        const TSecretStore writer(FDir.filePath(QStringLiteral("gone.key")));
        const QString stored = writer.Protect(QStringLiteral("abc"));
        // The same store object is used after the removal, so a key remembered from Protect must
        // not be enough to decrypt.
        QVERIFY(QFile::remove(writer.KeyFile()));
        QString warning;
        QCOMPARE(writer.Reveal(stored, &warning), QString());
        QVERIFY(warning.contains(QStringLiteral("não existe")));
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"

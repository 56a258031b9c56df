// ERP.INI through its one table: defaults where keys are absent, secrets never in clear text,
// nothing written when a secret cannot be encrypted.
#include "app/uErpIni.h"

#include <QFile>
#include <QSet>
#include <QtTest>

// Lets the key enum travel through the QVariant-based test tables. Both addColumn and QFETCH with
// TChaveErp need it, and it must stand at global scope ahead of them.
Q_DECLARE_METATYPE(TChaveErp)

class TestErpIni : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Counts up on each NewIni call so that files sharing FDir never collide: ERP-1.INI, then
    // ERP-2.INI.
    int FFile = 0;

    // A null text, which is the default, yields a path with no file behind it; that is how the "no
    // file" rows are made. An empty but non-null text would still create an empty file.
    QString NewIni(const QByteArray &text = QByteArray())
    {
        const QString name = FDir.filePath(QStringLiteral("ERP-%1.INI").arg(++FFile));
        if (!text.isNull()) {
            QFile f(name);
            // Aborts through qFatal because QVERIFY expands to a bare return, which does not
            // compile in a function returning QString.
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                qFatal("cannot write %s", qPrintable(name));
        }
        return name;
    }
    // The key path is the same on every call, so a second store can decrypt what an earlier one
    // encrypted. The round trip in secretsAreStoredProtected depends on this.
    TSecretStore Store() const { return TSecretStore(FDir.filePath(QStringLiteral("keys/secret.key"))); }
    // Returns raw bytes, bypassing TErpIni. The marker for a failed open keeps a missing file from
    // passing as an empty one in a comparison.
    static QByteArray Contents(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void tableFollowsTheKeys()
    {
        // DefinicaoErp looks a key up by its position, and a key written twice would be read from
        // one place and written to another.
        const auto &tabela = DefinicoesErp();
        QSet<QString> nomes;
        for (std::size_t i = 0; i < tabela.size(); ++i) {
            const TDefinicaoErp &d = tabela[i];
            QCOMPARE(static_cast<std::size_t>(d.Chave), i);
            // The key name is upper-cased because lookups ignore its case, so Port and PORT in one
            // section count as a duplicate. The section is part of the entry, so PORT may appear
            // under both BRUNDELIX and Demo.
            const QString nome = QString(d.Secao) + QLatin1Char('/') + QString(d.Nome).toUpper();
            QVERIFY2(!nomes.contains(nome), qPrintable(nome));
            nomes.insert(nome);
            // A secret has no built-in value.
            QVERIFY2(!d.Secreta || (d.Padrao.isEmpty() && d.NaTela.isEmpty()), qPrintable(nome));
        }
        // Ties the table's length to the enum: DemoLoginHint must be the last key. Adding a key
        // after it means changing this line too.
        QCOMPARE(static_cast<std::size_t>(TChaveErp::DemoLoginHint), tabela.size() - 1);
    }

    // Column lido is what Le returns and naTela what LeNaTela returns. An inteiro of 0 means that
    // LeInteiro is not checked for that row.
    void readsWithDefaults_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<TChaveErp>("chave");
        QTest::addColumn<QString>("lido");
        QTest::addColumn<QString>("naTela");
        QTest::addColumn<int>("inteiro");
        // Null, not merely empty, so NewIni creates no file for these rows.
        const QByteArray none;
        // The link and the settings page have always differed here; both stay.
        QTest::newRow("no file: database") << none << TChaveErp::Database << "chatbot"
                                           << "brundelix" << 0;
        QTest::newRow("no file: host") << none << TChaveErp::Host << "LOCALHOST"
                                       << "LOCALHOST" << 0;
        QTest::newRow("no file: port") << none << TChaveErp::Port << "3306"
                                       << "3306" << 3306;
        QTest::newRow("no file: tls") << none << TChaveErp::Tls << "preferred"
                                      << "preferred" << 0;
        QTest::newRow("no file: timeout") << none << TChaveErp::Timeout << "30"
                                          << "30" << 30;
        QTest::newRow("no file: validation wait") << none << TChaveErp::TempoValidacao << "60"
                                                  << "60" << 60;
        QTest::newRow("no file: log days") << none << TChaveErp::DiasLogOperador << "30"
                                           << "30" << 30;
        QTest::newRow("no file: user") << none << TChaveErp::User << ""
                                       << "" << 0;
        QTest::newRow("no file: password") << none << TChaveErp::Password << ""
                                           << "" << 0;
        QTest::newRow("written database wins on both")
            << QByteArray("[BRUNDELIX]\nDATABASE=vendas\n") << TChaveErp::Database << "vendas"
            << "vendas" << 0;
        // Covers the section in lower case as well, and the blanks around the equals sign and at
        // the end of the value, which must be trimmed.
        QTest::newRow("key names in any case")
            << QByteArray("[brundelix]\nhost = db.example \n") << TChaveErp::Host << "db.example"
            << "db.example" << 0;
        // The text readers hand back abc unchanged, while LeInteiro falls back to the key's
        // default of 60.
        QTest::newRow("number not a number")
            << QByteArray("[BRUNDELIX]\nTEMPOVALIDACAO=abc\n") << TChaveErp::TempoValidacao << "abc"
            << "abc" << 60;
        QTest::newRow("other section does not count")
            << QByteArray("[Demo]\nPORT=4000\n") << TChaveErp::Port << "3306"
            << "3306" << 3306;
        QTest::newRow("demo key") << QByteArray("[Demo]\nPort=4000\n") << TChaveErp::DemoPort << "4000"
                                  << "4000" << 4000;
    }
    void readsWithDefaults()
    {
        QFETCH(QByteArray, file);
        QFETCH(TChaveErp, chave);
        QFETCH(QString, lido);
        QFETCH(QString, naTela);
        QFETCH(int, inteiro);
        const TErpIni ini(NewIni(file), Store());
        QString aviso;
        QCOMPARE(ini.Le(chave, &aviso), lido);
        QCOMPARE(ini.LeNaTela(chave), naTela);
        // Neither a missing key nor an unparsable number may raise a warning.
        QCOMPARE(aviso, QString());
        if (inteiro != 0)
            QCOMPARE(ini.LeInteiro(chave), inteiro);
        // As written: no default.
        QCOMPARE(ini.Existe(chave), !ini.LeGravado(chave).isEmpty());
        if (!ini.Existe(chave))
            QCOMPARE(ini.LeGravado(chave), QString());
    }

    void secretsAreStoredProtected()
    {
        const QString name = NewIni(QByteArray("; kept\n[BRUNDELIX]\nHOST=db\n"));
        // The space, the @ and the accented letters check that the password survives encryption
        // and decryption byte for byte.
        const QString senha = QStringLiteral("s3nh@ ção");
        TErpIni(name, Store())
            .Grava({{TChaveErp::Login, QStringLiteral("ana")},
                    {TChaveErp::PasswordLogin, senha},
                    {TChaveErp::SenhaAdm, QStringLiteral("adm-123")}});
        const QByteArray text = Contents(name);
        QVERIFY(!text.contains(senha.toUtf8()));
        QVERIFY(!text.contains("adm-123"));
        QVERIFY(text.contains("PASSWORDLOGIN=sodium:"));
        QVERIFY(text.contains("SENHAADM=sodium:"));
        QVERIFY(text.contains("LOGIN=ana\n"));
        // Grava must leave the existing comment, section and HOST line untouched and in place,
        // with the new keys after them.
        QVERIFY(text.startsWith("; kept\n[BRUNDELIX]\nHOST=db\n"));
        // A fresh object and a fresh store, so the values must come from the file and the saved
        // key rather than from memory.
        const TErpIni lido(name, Store());
        QCOMPARE(lido.Le(TChaveErp::PasswordLogin), senha);
        QCOMPARE(lido.Le(TChaveErp::SenhaAdm), QStringLiteral("adm-123"));
        QCOMPARE(lido.Le(TChaveErp::Login), QStringLiteral("ana"));
        QVERIFY(TSecretStore::IsProtected(lido.LeGravado(TChaveErp::PasswordLogin)));
    }

    // Column nome is the key as spelled in the file; it builds the INI line and is then looked for
    // in the warning.
    void undecryptableSecretReadsEmpty_data()
    {
        QTest::addColumn<TChaveErp>("chave");
        QTest::addColumn<QString>("nome");
        QTest::newRow("database password") << TChaveErp::Password << "PASSWORD";
        QTest::newRow("administrator pass code") << TChaveErp::SenhaAdm << "SENHAADM";
    }
    void undecryptableSecretReadsEmpty()
    {
        QFETCH(TChaveErp, chave);
        QFETCH(QString, nome);
        // Typed in clear by hand: ignored, and the warning names the key, never the value.
        const TErpIni ini(NewIni("[BRUNDELIX]\n" + nome.toLatin1() + "=hunter2\n"), Store());
        QString aviso;
        QCOMPARE(ini.Le(chave, &aviso), QString());
        QVERIFY2(aviso.contains(nome), qPrintable(aviso));
        QVERIFY2(!aviso.contains(QStringLiteral("hunter2")), qPrintable(aviso));
        QCOMPARE(ini.LeNaTela(chave), QString());
    }

    void failedEncryptionWritesNothing()
    {
        const QByteArray before("[BRUNDELIX]\nHOST=old\n");
        const QString name = NewIni(before);
        // The key cannot be created under a plain file.
        const QString blocker = FDir.filePath(QStringLiteral("not-a-folder"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The key path treats a plain file as its parent folder, so no key can be made and
        // encryption must fail.
        TErpIni ini(name, TSecretStore(blocker + QStringLiteral("/secret.key")));
        // HOST needs no encryption and comes first in the list on purpose. If Grava wrote entry by
        // entry, HOST=new would reach the disk before PASSWORD failed; the comparison below
        // demands all or nothing.
        QVERIFY_THROWS_EXCEPTION(Exception, ini.Grava({{TChaveErp::Host, QStringLiteral("new")},
                                                       {TChaveErp::Password, QStringLiteral("secret")}}));
        QCOMPARE(Contents(name), before);
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestErpIni)
#include "tst_erpini.moc"

/*
 * Checks reading and writing of INI files on real files in a temporary folder. A slot stores raw
 * bytes, lets TIniFile read or change them and compares the bytes on disk, so comments, spacing,
 * line ends and undecodable bytes count as much as the values. The slots share the folder, and
 * init() removes test.ini before each slot and each data row. The last slots provoke failures,
 * where an error must be raised and the old content must survive.
 */
#include "platform/TIniFile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// A file that cannot be opened gives the same empty array as an empty file. It is opened without
// text mode, so CRLF arrives unchanged.
QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The checks inside leave only this helper when they fail: the failure is recorded, but the
// calling slot goes on. The file closes on return, so a TIniFile created afterwards sees the whole
// content.
void WriteAll(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// The shape of the files the program keeps next to its executable, as people edit them.
const QByteArray HandWritten = "; ligação com o banco\n"
                               "[Banco]\n"
                               "Servidor = 192.168.0.10\n"
                               "Porta=3306\n"
                               "\n"
                               "# última sessão\n"
                               "[Ultima interação]\n"
                               "Data Hora=01/02/2026 10:00\n"
                               "Cliente=\"Açaí & Cia\"\n";

} // namespace

// The temporary folder lives as long as the test object and is removed with it. A slot that leaves
// another file there would break the directory listing in unwritableFileRaisesAndKeepsOldFile,
// which expects test.ini alone.
class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    QString Path(const QString &name = QStringLiteral("test.ini")) const { return FDir.filePath(name); }

private slots:
    // The result is ignored because often there is no file to remove, as before the first slot.
    void init() { QFile::remove(Path()); }

    void readsHandWrittenFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("blanks around = are not part of the value") << HandWritten << "Banco"
                                                                   << "Servidor"
                                                                   << "192.168.0.10";
        QTest::newRow("case-insensitive names") << HandWritten << "BANCO"
                                                << "porta"
                                                << "3306";
        // Ignoring case has to reach Ç and Ã as well; folding ASCII letters alone would miss this
        // section.
        QTest::newRow("accents and spaces, other case") << HandWritten << "ULTIMA INTERAÇÃO"
                                                        << "data hora"
                                                        << "01/02/2026 10:00";
        QTest::newRow("quotes are part of the value") << HandWritten << "Ultima interação"
                                                      << "Cliente"
                                                      << "\"Açaí & Cia\"";
        QTest::newRow("missing key gives the default") << HandWritten << "Banco"
                                                       << "Usuario"
                                                       << "<default>";
        // Asks for the name ";A" itself, which would be found if the comment line were stored as
        // an ordinary key.
        QTest::newRow("comment is not a key") << QByteArray("[S]\n;A=1\n#B=2\n") << "S"
                                              << ";A"
                                              << "<default>";
        QTest::newRow("key before any section belongs to none") << QByteArray("A=1\n[S]\n") << "S"
                                                                << "A"
                                                                << "<default>";
        QTest::newRow("first duplicate wins") << QByteArray("[S]\nA=1\na=2\n") << "S"
                                              << "A"
                                              << "1";
        // [S] and [s] are one section in two blocks, so C must be found although [T] stands
        // between them.
        QTest::newRow("second block of a section is read")
            << QByteArray("[S]\nA=1\n[T]\nB=2\n[s]\nC=3\n") << "S"
            << "C"
            << "3";
        // Left in the text, the mark would stand before the "[" and the header would not be
        // recognised.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[S]\nA=1\n") << "S"
                                   << "A"
                                   << "1";
        QTest::newRow("CRLF line ends") << QByteArray("[S]\r\nA=1\r\nB=x y\r\n") << "S"
                                        << "B"
                                        << "x y";
        QTest::newRow("value may contain =") << QByteArray("[S]\nUrl=a?b=c\n") << "S"
                                             << "Url"
                                             << "a?b=c";
        QTest::newRow("empty value") << QByteArray("[S]\nA=\n") << "S"
                                     << "A"
                                     << "";
        // 0xC3 opens a two-byte sequence that 0x28 does not continue, and 0xFF never occurs in
        // UTF-8. One bad line must not cost the readable ones.
        QTest::newRow("invalid UTF-8 elsewhere") << QByteArray("[S]\nX=\xC3\x28\xFF\nA=1\n") << "S"
                                                 << "A"
                                                 << "1";
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "A"
                                    << "<default>";
    }
    void readsHandWrittenFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        WriteAll(Path(), content);
        TIniFile ini(Path());
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("<default>")), expected);
        // "<default>" stands for a missing key. An existing key without a value reads as an empty
        // string and still counts as present.
        QCOMPARE(ini.ValueExists(section, key), expected != QLatin1String("<default>"));
    }

    void namesAreListedVerbatim()
    {
        // Adds a second block of [Banco] in other case, with one key the first block already has
        // and one new key.
        WriteAll(Path(), HandWritten + "[banco]\nporta=1\nUsuario=x\n");
        TIniFile ini(Path());
        QCOMPARE(ini.ReadSections(), QStringList({"Banco", "Ultima interação"}));
        // Keys of both blocks are merged in file order: "porta" repeats "Porta" and is left out,
        // "Usuario" is added.
        QCOMPARE(ini.ReadSection(QStringLiteral("BANCO")), QStringList({"Servidor", "Porta", "Usuario"}));
        QVERIFY(ini.SectionExists(QStringLiteral("ultima interação")));
        // The beginning of a section name is not a match.
        QVERIFY(!ini.SectionExists(QStringLiteral("Ultima")));
    }

    void writesKeepEverythingElse_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // Only the value is replaced: the line stays "Servidor = " in its old spelling, though the
        // call says SERVIDOR.
        QTest::newRow("update keeps spelling, spacing, comments")
            << HandWritten << "banco"
            << "SERVIDOR"
            << "10.0.0.1" << QByteArray(HandWritten).replace("192.168.0.10", "10.0.0.1");
        QTest::newRow("update through other case of accents")
            << HandWritten << "ULTIMA INTERAÇÃO"
            << "DATA HORA"
            << "03/04/2026 11:30" << QByteArray(HandWritten).replace("01/02/2026 10:00", "03/04/2026 11:30");
        // The key goes before the blank line that closes the section, so the blank line and the
        // comment stay with the next section.
        QTest::newRow("new key after the section's last key")
            << HandWritten << "Banco"
            << "Usuário"
            << "joão" << QByteArray(HandWritten).replace("Porta=3306\n", "Porta=3306\nUsuário=joão\n");
        QTest::newRow("new section at the end after a blank line")
            << HandWritten << "Nova Seção"
            << "Ativo"
            << "1" << HandWritten + "\n[Nova Seção]\nAtivo=1\n";
        // The write must hit the same duplicate that reading returns; changing the second would
        // leave the old value in effect.
        QTest::newRow("first duplicate is updated") << QByteArray("[S]\nA=1\nA=2\n") << "S"
                                                    << "a"
                                                    << "9" << QByteArray("[S]\nA=9\nA=2\n");
        // With nothing before it, the new section gets no blank line in front.
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "A"
                                    << "x" << QByteArray("[S]\nA=x\n");
        // The last line needs its line end first, or the result would be "A=1B=2".
        QTest::newRow("no newline at end") << QByteArray("[S]\nA=1") << "S"
                                           << "B"
                                           << "2" << QByteArray("[S]\nA=1\nB=2\n");
        // New lines, the separating blank one included, take the line end the file already uses.
        QTest::newRow("CRLF stays CRLF") << QByteArray("[S]\r\nA=1\r\n") << "T"
                                         << "B"
                                         << "2" << QByteArray("[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n");
        QTest::newRow("BOM is kept") << QByteArray("\xEF\xBB\xBF[S]\nA=1\n") << "S"
                                     << "A"
                                     << "2" << QByteArray("\xEF\xBB\xBF[S]\nA=2\n");
        // Decoding this line and encoding it again would put replacement characters in place of
        // the bad bytes, so it has to pass through as bytes.
        QTest::newRow("invalid UTF-8 line is kept byte for byte")
            << QByteArray("[S]\nX=\xC3\x28\xFF\nA=1\n") << "S"
            << "A"
            << "2" << QByteArray("[S]\nX=\xC3\x28\xFF\nA=2\n");
        // There is no last key to follow, so the new one goes directly below the header.
        QTest::newRow("section header without keys") << QByteArray("[S]\n\n[T]\n") << "S"
                                                     << "A"
                                                     << "1" << QByteArray("[S]\nA=1\n\n[T]\n");
    }
    void writesKeepEverythingElse()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        WriteAll(Path(), before);
        TIniFile ini(Path());
        ini.WriteString(section, key, value);
        QCOMPARE(ReadAll(Path()), after);
        QCOMPARE(ini.ReadString(section, key, QString()), value);
        // A new object has to load from disk, while the check above asks the object that wrote.
        QCOMPARE(TIniFile(Path()).ReadString(section, key, QString()), value);
    }

    void missingFileReadsEmptyAndIsCreatedOnWrite()
    {
        TIniFile ini(Path());
        // A missing file is no load error, unlike one that exists and cannot be read, as in
        // unreadableFileIsNeverOverwritten.
        QVERIFY(ini.LoadError().isEmpty());
        QVERIFY(ini.ReadSections().isEmpty());
        QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("A"), 7), 7);
        ini.WriteBool(QStringLiteral("S"), QStringLiteral("Ligado"), true);
        QCOMPARE(ReadAll(Path()), QByteArray("[S]\nLigado=1\n"));
    }

    void booleans_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("True") << QByteArray("True") << false << true;
        QTest::newRow("FALSE") << QByteArray("FALSE") << true << false;
        // A number other than 0 counts as true, even a negative one.
        QTest::newRow("other number") << QByteArray("-1") << false << true;
        QTest::newRow("text gives default") << QByteArray("sim") << true << true;
        QTest::newRow("empty gives default") << QByteArray() << true << true;
    }
    void booleans()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        WriteAll(Path(), "[S]\nB=" + stored + "\n");
        TIniFile ini(Path());
        QCOMPARE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("B"), defaultValue), expected);
        // Writing the opposite forces a real change on disk: "True" becomes 0 and "FALSE" becomes
        // 1.
        ini.WriteBool(QStringLiteral("S"), QStringLiteral("B"), !expected);
        QCOMPARE(ReadAll(Path()), QByteArray("[S]\nB=") + (expected ? "0" : "1") + "\n");
    }

    void integers_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("3306") << 3306;
        QTest::newRow("negative") << QByteArray("-5") << -5;
        // 0x1F is 1 * 16 + 15 = 31.
        QTest::newRow("hexadecimal") << QByteArray("0x1F") << 31;
        // The whole text must be a number; the leading 12 is not taken on its own.
        QTest::newRow("text gives default") << QByteArray("12a") << 99;
        // Beyond the 32-bit maximum of 2147483647, the default is returned rather than a wrapped
        // or clipped number.
        QTest::newRow("too large gives default") << QByteArray("99999999999") << 99;
    }
    void integers()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        WriteAll(Path(), "[S]\nN=" + stored + "\n");
        QCOMPARE(TIniFile(Path()).ReadInteger(QStringLiteral("S"), QStringLiteral("N"), 99), expected);
    }

    void invalidUtf8IsReported()
    {
        WriteAll(Path(), "[S]\nA=1\nX=\xC3\x28\n");
        TIniFile ini(Path());
        QVERIFY2(ini.LoadError().contains(QLatin1String("UTF-8")), qPrintable(ini.LoadError()));
        // The bad bytes stand on the third line, and the message is expected to contain that
        // number.
        QVERIFY2(ini.LoadError().contains(QLatin1String("3")), qPrintable(ini.LoadError()));
    }

    void writeOfUnchangedValueLeavesFileAlone()
    {
        WriteAll(Path(), "[S]\nA = 1\n");
        // Five years back, so that a rewrite, which would set the current time, cannot be missed
        // through coarse file times.
        const QDateTime old = QDateTime::currentDateTimeUtc().addYears(-5);
        {
            // Setting the time needs an open file; the block closes it before the object under
            // test loads it.
            QFile file(Path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        TIniFile ini(Path());
        ini.WriteString(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("1"));
        // The integer 1 becomes the same text "1", so this write has nothing to change either.
        ini.WriteInteger(QStringLiteral("S"), QStringLiteral("A"), 1);
        // Whole seconds are compared because file systems keep fractions with different precision.
        QCOMPARE(QFileInfo(Path()).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }

    void writeKeepsWhatAnotherWriterStored()
    {
        // Both objects are created while no file exists, so the second knows nothing of A. Its
        // write must start from what is on disk by then; writing back only its own view would lose
        // "A=1".
        TIniFile first(Path());
        TIniFile second(Path());
        first.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
        second.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2"));
        QCOMPARE(ReadAll(Path()), QByteArray("[S]\nA=1\nB=2\n"));
    }

    void deleteKeyAndEraseSection()
    {
        WriteAll(Path(), "; topo\n[S]\nA=1\nB=2\na=3\n\n[T]\nC=4\n[s]\nA=5\n");
        TIniFile ini(Path());
        // Each duplicate in each block of the section goes: A=1, a=3 and the A=5 under [s].
        // Removing only the first would let the next one show through as the value. The emptied
        // [s] header stays.
        ini.DeleteKey(QStringLiteral("s"), QStringLiteral("a"));
        QCOMPARE(ReadAll(Path()), QByteArray("; topo\n[S]\nB=2\n\n[T]\nC=4\n[s]\n"));
        QVERIFY(!ini.ValueExists(QStringLiteral("S"), QStringLiteral("A")));
        // Both blocks go, together with the blank line that ended the first; the comment above the
        // section stays.
        ini.EraseSection(QStringLiteral("S"));
        QCOMPARE(ReadAll(Path()), QByteArray("; topo\n[T]\nC=4\n"));
        // Nothing to delete: the file is not rewritten (no error even if it could not be).
        ini.DeleteKey(QStringLiteral("X"), QStringLiteral("Y"));
        QCOMPARE(ReadAll(Path()), QByteArray("; topo\n[T]\nC=4\n"));
    }

    void badNamesAndValuesAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it is, this value would become the two lines "A=x" and "B=evil".
        QTest::newRow("line break in value would add a key") << "S"
                                                             << "A"
                                                             << "x\nB=evil";
        // A lone carriage return counts as a line break too.
        QTest::newRow("carriage return in value") << "S"
                                                  << "A"
                                                  << "x\r[T]";
        QTest::newRow("= in key") << "S"
                                  << "A=B"
                                  << "x";
        // The line would begin like a section header.
        QTest::newRow("key starting with [") << "S"
                                             << "[T]"
                                             << "x";
        // The line would read back as a comment and the value would be lost.
        QTest::newRow("key starting with ;") << "S"
                                             << ";A"
                                             << "x";
        // Blanks around a name are not part of it, so nothing would be left here.
        QTest::newRow("blank key") << "S"
                                   << "  "
                                   << "x";
        QTest::newRow("] in section") << "S]x"
                                      << "A"
                                      << "x";
        QTest::newRow("line break in section") << "S\n[T"
                                               << "A"
                                               << "x";
        QTest::newRow("empty section") << ""
                                       << "A"
                                       << "x";
    }
    void badNamesAndValuesAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        WriteAll(Path(), HandWritten);
        TIniFile ini(Path());
        QVERIFY_THROWS_EXCEPTION(EIniFileError, ini.WriteString(section, key, value));
        // The refusal must come before the file is touched, so every byte is still there.
        QCOMPARE(ReadAll(Path()), HandWritten);
    }

    void unwritableFileRaisesAndKeepsOldFile()
    {
        // The folder does not exist, so the file cannot be created; the error has to name it.
        const QString inMissingFolder = FDir.filePath(QStringLiteral("nao existe/conf.ini"));
        TIniFile missing(inMissingFolder);
        try {
            missing.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
            QFAIL("no error raised");
        } catch (const EIniFileError &e) {
            QVERIFY2(e.Message().contains(QLatin1String("conf.ini")), qPrintable(e.Message()));
        }

#ifdef Q_OS_UNIX
        // A full disk, simulated with a file size limit (works for root too): the write of the
        // new content fails half way and the old file must come out whole.
        WriteAll(Path(), HandWritten);
        TIniFile ini(Path());
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an ordinary error that TIniFile can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // 16 bytes is less than HandWritten holds, so the new content cannot fit. Only the soft
        // limit is lowered, which the process may raise again afterwards.
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The outcome is kept in a flag and checked after the limit is restored. A failing check
        // in between would leave the slot with the limit still on and disturb later writes.
        bool raised = false;
        try {
            ini.WriteString(QStringLiteral("Banco"), QStringLiteral("Porta"), QStringLiteral("3307"));
        } catch (const EIniFileError &e) {
            raised = e.Message().contains(QLatin1String("test.ini"));
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(raised);
        QCOMPARE(ReadAll(Path()), HandWritten);
        // The failed attempt may leave no half-written file beside the old one.
        QCOMPARE(QDir(FDir.path()).entryList(QDir::Files), QStringList({"test.ini"}));
#endif
    }

    void unreadableFileIsNeverOverwritten()
    {
        // A folder where the file should be cannot be read by anyone, root included.
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("pasta.ini")));
        const QString folder = FDir.filePath(QStringLiteral("pasta.ini"));
        TIniFile ini(folder);
        QVERIFY(!ini.LoadError().isEmpty());
        // Reading stays usable after a load error and gives the default.
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QVERIFY_THROWS_EXCEPTION(
            EIniFileError, ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
        QVERIFY(QFileInfo(folder).isDir());

#ifdef Q_OS_UNIX
        // Root can read a file whatever its permission bits say, so this part would prove nothing
        // there.
        if (geteuid() != 0) {
            WriteAll(Path(), HandWritten);
            // The file may be written but not read. A write must still be refused, since it would
            // replace content that was never loaded.
            QVERIFY(QFile::setPermissions(Path(), QFileDevice::WriteOwner));
            TIniFile locked(Path());
            QVERIFY(!locked.LoadError().isEmpty());
            QVERIFY_THROWS_EXCEPTION(
                EIniFileError,
                locked.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
            // Read permission has to come back first, or ReadAll would return an empty array and
            // the comparison would fail.
            QVERIFY(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(ReadAll(Path()), HandWritten);
        }
#endif
    }
};

// Supplies main() with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"

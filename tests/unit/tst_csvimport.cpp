// The CSV importer: splitting rules, the table it fills, and failures that leave it empty.

#include "engine/uCSV.Import.h"

#include <QtTest>

namespace {

using TRows = QList<QStringList>;

// Column names in table order, so one QCOMPARE checks both their count and their order.
QStringList Names(const TMemTable &t)
{
    QStringList names;
    for (int i = 0; i < t.FieldCount(); ++i)
        names << t.FieldName(i);
    return names;
}

// Reads by row and column index through a const reference, so the table's current row plays no
// part and isn't moved. fieldByName() covers reading through the current row.
TRows Rows(const TMemTable &t)
{
    TRows rows;
    for (int r = 0; r < t.RecordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.FieldCount(); ++c)
            row << t.Value(r, c);
        rows << row;
    }
    return rows;
}

} // namespace

// Most import tests compare the whole table through Names() and Rows(). The last test drives
// TMemTable directly, to pin the row editing rules without the importer in between.
class TestCSVImport : public QObject
{
    Q_OBJECT
private slots:
    void splitting_data();
    void splitting();
    void failures_data();
    void failures();
    void otherSeparator_data();
    void otherSeparator();
    void failureAfterSuccessEmptiesTable();
    void fieldByName();
    void fromFile();
    void fileMissingOrUnreadable();
    void hugeInput();
    void tableRowEditing();
};

void TestCSVImport::splitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<TRows>("rows");

    const QStringList ab{"a", "b"};
    QTest::newRow("plain") << "a;b\nx;y\nz;w" << ab << TRows{{"x", "y"}, {"z", "w"}};
    // The second line splits into x, an empty value and z. The empty one fills b, and z has no
    // column left, so it is dropped.
    QTest::newRow("empty value between separators, extra value ignored")
        << "a;b\nx;;z" << ab << TRows{{"x", ""}};
    // A separator at the start of a line adds no empty value before it, so y moves into column a
    // and b stays empty.
    QTest::newRow("separator at the start gives no piece") << "a;b\n;y" << ab << TRows{{"y", ""}};
    QTest::newRow("separator at the end gives no piece") << "a;b\nx;" << ab << TRows{{"x", ""}};
    QTest::newRow("missing values stay empty")
        << "a;b;c\nx" << QStringList{"a", "b", "c"} << TRows{{"x", "", ""}};
    // Quotes only shield the separator from splitting. They are not removed, so the stored value
    // still has both of them.
    QTest::newRow("double quotes keep the separator and stay")
        << "a;b\n\"x;1\";y" << ab << TRows{{"\"x;1\"", "y"}};
    // A quote may open in the middle of a value, not just at its start: the separator in x'1;2'x
    // is kept.
    QTest::newRow("single quotes keep the separator and stay")
        << "a;b\nx'1;2'x;y" << ab << TRows{{"x'1;2'x", "y"}};
    // Inside double quotes the apostrophe is plain text. If it opened a quote of its own, that one
    // would never close and the import would be refused.
    QTest::newRow("one kind of quote inside the other")
        << "a;b\n\"it's;\";y" << ab << TRows{{"\"it's;\"", "y"}};
    QTest::newRow("adjacent separators inside quotes untouched")
        << "a;b\n\"x;;1\";y" << ab << TRows{{"\"x;;1\"", "y"}};
    // Trimming takes spaces, tabs, \x01, \x7f and the no-break space from both ends, but the space
    // inside "y z" stays.
    QTest::newRow("values trimmed of blanks and control characters")
        << QString::fromUtf8("a;b\n  x \t;\x01 y z\x7f\u00A0") << ab << TRows{{"x", "y z"}};
    // Unlike values, names are trimmed on the left only, so the second column is called "b " with
    // its trailing space.
    QTest::newRow("header names lose leading spaces only")
        << "  a;   b \n1;2" << QStringList{"a", "b "} << TRows{{"1", "2"}};
    // Empty pieces in the header are skipped and make no column, whereas an empty piece between
    // values takes up a column.
    QTest::newRow("header with separators around") << ";a;;b;\n1;2" << ab << TRows{{"1", "2"}};
    QTest::newRow("header only") << "a;b" << ab << TRows{};
    QTest::newRow("final line break adds no line") << "a;b\nx;y\n" << ab << TRows{{"x", "y"}};
    // CR LF has to count as one break. Taken as two, it would give a blank line, which fails the
    // import.
    QTest::newRow("CR LF and CR line breaks") << "a;b\r\nx;y\r\nz;w\rv;u\r\n"
                                              << ab << TRows{{"x", "y"}, {"z", "w"}, {"v", "u"}};
    QTest::newRow("accents and emoji")
        << QString::fromUtf8("versão;ação\n1.0 😀;não") << QStringList{"versão", "ação"}
        << TRows{{QString::fromUtf8("1.0 😀"), QString::fromUtf8("não")}};
    // 100 characters is the widest value accepted; failures_data() has the matching row with 101,
    // which is refused.
    QTest::newRow("value of exactly the column width")
        << "a\n" + QString(100, 'v') << QStringList{"a"} << TRows{{QString(100, 'v')}};
    QTest::newRow("page script version header")
        << "Version_JS;Version_ZUduvuzMin;Version_CEF4Min\n 3.1.0.7 ; 4.0.2.0 ;78.3.0"
        << QStringList{"Version_JS", "Version_ZUduvuzMin", "Version_CEF4Min"}
        << TRows{{"3.1.0.7", "4.0.2.0", "78.3.0"}};
}

void TestCSVImport::splitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(TRows, rows);

    TCSVImport csv;
    // A new importer starts with the semicolon, and the rows of this test rely on that default.
    QCOMPARE(csv.Separador(), QChar(';'));
    QVERIFY(csv.ImportarCSV_viaTexto(text));
    QCOMPARE(Names(csv.Registros()), names);
    QCOMPARE(Rows(csv.Registros()), rows);
    // Columns get a fixed width of 100 whatever the text holds; the importer doesn't fit them to
    // the data.
    for (int i = 0; i < csv.Registros().FieldCount(); ++i)
        QCOMPARE(csv.Registros().FieldSize(i), 100);
}

void TestCSVImport::failures_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty text") << "";
    QTest::newRow("header without names") << ";;;";
    QTest::newRow("header of spaces") << "   ";
    // One blank line refuses the whole text, even with good lines around it. Only the break that
    // ends the last line is tolerated.
    QTest::newRow("blank line among the data") << "a;b\nx;y\n\nz;w";
    QTest::newRow("blank line after the header") << "a;b\n\nx;y";
    // The separator is at the start and at the end of the line at once, so it yields no value and
    // the line counts as having none.
    QTest::newRow("lone separator line") << "a;b\n;";
    // Column names are compared without regard to case, so a and A clash. FieldByName() looks
    // names up the same way and couldn't tell them apart.
    QTest::newRow("repeated header name, any case") << "a;b;A\n1;2;3";
    QTest::newRow("quote left open in the header") << "a;\"b;c\n1;2";
    QTest::newRow("quote left open in the data") << "a;b\nx;'y;z";
    QTest::newRow("value wider than its column") << "a\n" + QString(101, 'v');
}

void TestCSVImport::failures()
{
    QFETCH(QString, text);
    TCSVImport csv;
    QVERIFY(!csv.ImportarCSV_viaTexto(text));
    // A refused text leaves no columns, no rows and no lines, so a caller that goes on to read the
    // table finds nothing half filled.
    QCOMPARE(csv.Registros().FieldCount(), 0);
    QCOMPARE(csv.Registros().RecordCount(), 0);
    QVERIFY(csv.Linhas().isEmpty());
}

void TestCSVImport::otherSeparator_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<TRows>("rows");
    QTest::newRow("comma") << QChar(',') << "a,b\nx,,y;z" << true << TRows{{"x", ""}};
    // A tab is also among the characters trimmed from values, yet it still works as the separator.
    // The ones around x give no piece, as with the semicolon.
    QTest::newRow("tab") << QChar('\t') << "a\tb\n\tx\t" << true << TRows{{"x", ""}};
    // The three spaces part x and y only once, while the doubled comma in the first row keeps an
    // empty value between its separators.
    QTest::newRow("space does not hang") << QChar(' ') << "a b\nx   y" << true << TRows{{"x", "y"}};
    // A quote, a line break and the null character are accepted by SetSeparador() and read back
    // unchanged; it is the import that refuses them.
    QTest::newRow("quote refused") << QChar('"') << "a\"b\nx\"y" << false << TRows{};
    QTest::newRow("line break refused") << QChar('\n') << "a\nb" << false << TRows{};
    QTest::newRow("null refused") << QChar() << "a\nb" << false << TRows{};
}

void TestCSVImport::otherSeparator()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(TRows, rows);
    TCSVImport csv;
    csv.SetSeparador(separator);
    QCOMPARE(csv.Separador(), separator);
    QCOMPARE(csv.ImportarCSV_viaTexto(text), ok);
    QCOMPARE(Rows(csv.Registros()), rows);
}

void TestCSVImport::failureAfterSuccessEmptiesTable()
{
    TCSVImport csv;
    // Code may hold this reference over several imports: each one empties and refills the same
    // table instead of replacing it.
    TMemTable &table = csv.Registros(); // the same object across imports
    QVERIFY(csv.ImportarCSV_viaTexto("a;b\n1;2"));
    QCOMPARE(table.RecordCount(), 1);

    // Good lines before the failing one are dropped too.
    QVERIFY(!csv.ImportarCSV_viaTexto("c\n1\n2\n\n3"));
    QCOMPARE(table.FieldCount(), 0);
    QCOMPARE(table.RecordCount(), 0);

    QVERIFY(csv.ImportarCSV_viaTexto("c\n7"));
    QCOMPARE(Names(table), QStringList{"c"});
    QCOMPARE(Rows(table), (TRows{{"7"}}));
    // Linhas() holds the lines of the latest import only, header included.
    QCOMPARE(csv.Linhas(), (QStringList{"c", "7"}));
}

void TestCSVImport::fieldByName()
{
    TCSVImport csv;
    QVERIFY(csv.ImportarCSV_viaTexto("Version_JS;Other\n3.1.0.7;x\n3.1.0.8;y"));
    TMemTable &t = csv.Registros();
    QCOMPARE(t.FieldByName("version_js"), QStringLiteral("3.1.0.8")); // stands on the last row added
    t.First();
    QCOMPARE(t.FieldByName("VERSION_JS"), QStringLiteral("3.1.0.7"));
    t.Next();
    QVERIFY(!t.Eof());
    QCOMPARE(t.FieldByName("Other"), QStringLiteral("y"));
    t.Next();
    QVERIFY(t.Eof());
    // An unknown name throws in FieldByName(), while FindField() answers -1, which suits callers
    // that want to ask whether a column exists.
    QVERIFY_THROWS_EXCEPTION(EMemTableError, t.FieldByName("Version_CEF4Min"));
    QCOMPARE(t.FindField("Version_CEF4Min"), -1);
}

void TestCSVImport::fromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("versão.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The three bytes are the UTF-8 byte order mark. It must be dropped, or it would become part
    // of the first column name and "nome" would not match.
    f.write("\xEF\xBB\xBF"
            "nome;versão\r\n\"São Paulo; SP\";1.0\r\n");
    f.close();

    TCSVImport csv;
    QVERIFY(csv.ImportarCSV_viaArquivo(path));
    QCOMPARE(Names(csv.Registros()), (QStringList{"nome", QString::fromUtf8("versão")}));
    QCOMPARE(Rows(csv.Registros()), (TRows{{QString::fromUtf8("\"São Paulo; SP\""), "1.0"}}));
}

void TestCSVImport::fileMissingOrUnreadable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TCSVImport csv;
    // Fills the table first, so that the missing file has something to empty and the zero row
    // count below proves it did.
    QVERIFY(csv.ImportarCSV_viaTexto("a\n1"));
    QVERIFY(!csv.ImportarCSV_viaArquivo(dir.filePath("missing.csv")));
    QCOMPARE(csv.Registros().RecordCount(), 0);
    QVERIFY(!csv.ImportarCSV_viaArquivo(dir.path())); // a folder
    QVERIFY(!csv.ImportarCSV_viaArquivo(QString()));

    const QString empty = dir.filePath("empty.csv");
    QFile f(empty);
    // Opening for writing creates the file with no bytes. It can be read, but fails just as an
    // empty text does.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!csv.ImportarCSV_viaArquivo(empty));
}

void TestCSVImport::hugeInput()
{
    // Many columns and rows.
    QStringList names, values;
    // Value i sits in column ci, so looking up c4999 and getting 4999 shows that no column shifted
    // across 5000 of them.
    for (int i = 0; i < 5000; ++i) {
        names << QStringLiteral("c%1").arg(i);
        values << QString::number(i);
    }
    QString text = names.join(';');
    for (int r = 0; r < 20; ++r)
        text += '\n' + values.join(';');
    TCSVImport csv;
    QVERIFY(csv.ImportarCSV_viaTexto(text));
    QCOMPARE(csv.Registros().FieldCount(), 5000);
    QCOMPARE(csv.Registros().RecordCount(), 20);
    QCOMPARE(csv.Registros().FieldByName("c4999"), QStringLiteral("4999"));

    // A line of a million separators holds empty values; a million-character value is refused.
    QVERIFY(csv.ImportarCSV_viaTexto("a;b\n" + QString(1000000, ';')));
    QCOMPARE(Rows(csv.Registros()), (TRows{{"", ""}}));
    QVERIFY(!csv.ImportarCSV_viaTexto("a\n" + QString(1000000, 'x')));
    // The quote never closes, so the million separators after it are shielded and the text is
    // refused as a whole.
    QVERIFY(!csv.ImportarCSV_viaTexto("a\n\"" + QString(1000000, ';')));
}

void TestCSVImport::tableRowEditing()
{
    TMemTable t;
    // Fields are defined first, then CreateTable() is called, and only then may rows be added.
    QVERIFY_THROWS_EXCEPTION(EMemTableError, t.Append()); // not created
    t.AddFieldDef("a", 3);
    t.AddFieldDef("b", 3);
    t.CreateTable();
    // With no current row the value reads as empty rather than throwing, as long as the column
    // exists.
    QCOMPARE(t.FieldByName("a"), QString()); // no rows yet

    t.Append();
    // The row being appended can be read back by name before Post(). Cancel() then drops it, so
    // the count stays at zero.
    t.SetFieldByName("B", "xyz");
    QCOMPARE(t.FieldByName("b"), QStringLiteral("xyz"));
    t.Cancel();
    QCOMPARE(t.RecordCount(), 0);

    t.Append();
    // "long" has four characters for a width of 3, and index 2 is past the columns 0 and 1.
    // Neither exception ends the append, so the next SetField() and Post() still work on the same
    // row.
    QVERIFY_THROWS_EXCEPTION(EMemTableError, t.SetField(0, "long"));
    QVERIFY_THROWS_EXCEPTION(EMemTableError, t.SetField(2, "x"));
    // The width counts characters, not UTF-16 units: the emoji takes two units, so the string's
    // size is 4 but it fits in 3.
    t.SetField(0, QString::fromUtf8("😀é1")); // three characters
    t.Post();
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.Value(0, 0), QString::fromUtf8("😀é1"));
    // Column b was never set in this row and is stored as empty, not refused by Post().
    QCOMPARE(t.Value(0, 1), QString());
    QVERIFY_THROWS_EXCEPTION(EMemTableError, t.Post()); // nothing being appended
    // The only row has index 0, so index 1 equals the row count and is already out of range.
    QVERIFY_THROWS_EXCEPTION(EMemTableError, t.Value(1, 0));
}

QTEST_GUILESS_MAIN(TestCSVImport)
#include "tst_csvimport.moc"

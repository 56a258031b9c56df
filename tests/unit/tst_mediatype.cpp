/*
 * Pins the data URI prefix that StrExtFile_Base64Type builds from a file name, comparing it
 * exactly with the expected text for names where finding the extension is not straightforward.
 */
#include "engine/uZUduvuz.MediaType.h"

#include <QtTest>

class TestMediaType : public QObject
{
    Q_OBJECT

private slots:
    void prefixByExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("prefix");
        // The common extensions are covered next to the engine (tst_engine); these are the edges.
        QTest::newRow("dotted folder") << "/tmp/a.b/p.png"
                                       << "data:image/png;base64,";
        QTest::newRow("upper-case name") << "FOTO.PNG"
                                         << "data:image/png;base64,";
        // An mp4 file goes under application/, not video/, and the extension is lowered from "Mp4"
        // to "mp4".
        QTest::newRow("mixed-case video") << "Clip.Mp4"
                                          << "data:application/mp4;base64,";
        QTest::newRow("upper-case audio") << "NOTA.MP3"
                                          << "data:audio/mp3;base64,";
        // An extension without a type of its own is copied behind "application/", so docx does not
        // give its registered media type.
        QTest::newRow("unknown") << "notas.docx"
                                 << "data:application/docx;base64,";
        QTest::newRow("unknown upper case") << "NOTAS.XLSX"
                                            << "data:application/xlsx;base64,";
        QTest::newRow("last suffix counts") << "a.png.zip"
                                            << "data:application/zip;base64,";
        // Nothing follows the last dot, so the subtype is empty, but the prefix is still complete
        // up to "base64,".
        QTest::newRow("trailing dot") << "arquivo."
                                      << "data:application/;base64,";
    }
    void prefixByExtension()
    {
        QFETCH(QString, file);
        QFETCH(QString, prefix);
        QCOMPARE(StrExtFile_Base64Type(file), prefix);
    }
};

QTEST_GUILESS_MAIN(TestMediaType)
#include "tst_mediatype.moc"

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
        QTest::newRow("mp4") << "v.mp4"
                             << "data:application/mp4;base64,";
        QTest::newRow("mp3") << "s.mp3"
                             << "data:audio/mp3;base64,";
        QTest::newRow("mpeg") << "v.mpeg"
                              << "data:video/mpeg;base64,";
        QTest::newRow("png") << "/tmp/a.b/p.png"
                             << "data:image/png;base64,";
        QTest::newRow("jpeg") << "p.jpeg"
                              << "data:image/jpeg;base64,";
        QTest::newRow("upper case") << "FOTO.PNG"
                                    << "data:image/png;base64,";
        QTest::newRow("mixed case video") << "Clip.Mp4"
                                          << "data:application/mp4;base64,";
        QTest::newRow("unknown") << "notas.docx"
                                 << "data:application/docx;base64,";
        QTest::newRow("unknown upper case") << "NOTAS.PDF"
                                            << "data:application/pdf;base64,";
        QTest::newRow("last suffix counts") << "a.png.zip"
                                            << "data:application/zip;base64,";
        QTest::newRow("no extension") << "README"
                                      << "data:application/;base64,";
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

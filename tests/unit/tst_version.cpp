/*
 * Pins the text VersaoExe returns, so raising the version means changing this test too.
 */
#include "app/funcoes.h"

#include <QtTest>

class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    void versionIsProjectVersion() { QCOMPARE(VersaoExe(), QStringLiteral("1.0.0.0")); }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"

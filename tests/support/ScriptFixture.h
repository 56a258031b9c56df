#pragma once
// Builds page script texts for the tests: a two-line header (each line behind "//"), the three
// required markers and filler lines up to the wanted line count.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

struct TScriptFixture
{
    QString HeaderNames = QStringLiteral("Version_JS;Version_ZUduvuzMin;Version_CEF4Min");
    QString HeaderValues = QStringLiteral("5.1.0;4.0.2.0;78.3.0");
    QStringList Markers{QStringLiteral("if (!window.Store) { window.Store = {}; }"),
                        QStringLiteral("window.WAPI = {};"),
                        QStringLiteral("window.Store.Chat.find = null;")};
    int Lines = 1400;

    QStringList Build() const
    {
        QStringList lines{QStringLiteral("//") + HeaderNames, QStringLiteral("//") + HeaderValues};
        lines += Markers;
        while (lines.size() < Lines)
            lines << QStringLiteral("var filler%1 = %1;").arg(lines.size());
        while (lines.size() > Lines)
            lines.removeLast();
        return lines;
    }

    QByteArray Bytes(const char *lineEnd = "\n") const
    {
        QByteArray data;
        for (const QString &line : Build())
            data += line.toUtf8() + lineEnd;
        return data;
    }

    bool WriteTo(const QString &path, const char *lineEnd = "\n") const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(Bytes(lineEnd)) >= 0;
    }
};

#pragma once
// How many page (renderer) processes of the embedded browser this process has. Qt WebEngine
// starts its zygote processes as children and forks each page's process from a zygote, so a page
// process is a child of a QtWebEngineProcess that is itself a child of this process. The zygotes
// stay until the application ends; page processes end with their browser.

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

inline int PageProcesses()
{
    QHash<QString, QString> parent;
    QHash<QString, bool> webEngine;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile stat(dir + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList rest = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (rest.size() < 2)
            continue;
        const QString pid = QFileInfo(dir).fileName();
        parent.insert(pid, rest.at(1));
        QFile cmdline(dir + QStringLiteral("/cmdline"));
        webEngine.insert(pid, cmdline.open(QIODevice::ReadOnly) &&
                                  cmdline.readAll().contains("QtWebEngineProcess"));
    }
    const QString self = QString::number(QCoreApplication::applicationPid());
    int n = 0;
    for (auto p = parent.cbegin(); p != parent.cend(); ++p) {
        const QString &zygote = p.value();
        if (webEngine.value(p.key()) && webEngine.value(zygote) && parent.value(zygote) == self)
            ++n;
    }
    return n;
}

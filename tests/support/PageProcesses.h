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

// The parent of every process of the machine, by process id, read from /proc.
inline QHash<qint64, qint64> ProcessParents()
{
    QHash<qint64, qint64> parent;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile stat(dir + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList rest = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (rest.size() >= 2)
            parent.insert(QFileInfo(dir).fileName().toLongLong(), rest.at(1).toLongLong());
    }
    return parent;
}

inline int PageProcesses()
{
    const QHash<qint64, qint64> parent = ProcessParents();
    QHash<qint64, bool> webEngine;
    for (auto p = parent.cbegin(); p != parent.cend(); ++p) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.key()));
        webEngine.insert(p.key(), cmdline.open(QIODevice::ReadOnly) &&
                                      cmdline.readAll().contains("QtWebEngineProcess"));
    }
    const qint64 self = QCoreApplication::applicationPid();
    int n = 0;
    for (auto p = parent.cbegin(); p != parent.cend(); ++p) {
        const qint64 zygote = p.value();
        if (webEngine.value(p.key()) && webEngine.value(zygote) && parent.value(zygote) == self)
            ++n;
    }
    return n;
}

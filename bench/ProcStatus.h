#pragma once

// Memory figures of the running benchmark, read from /proc/self.

#include <QByteArray>
#include <QFile>

// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline qint64 statusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Resets the peak resident size to the current one.
inline void resetPeak()
{
    // Writing 5 to clear_refs does it.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

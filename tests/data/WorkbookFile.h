#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unzip.h>

// One member of a workbook (a zip file), read whole; "<missing>" when it is not there and
// "<no zip>" when the file is no zip.
inline QByteArray unzipMember(const QString &zip, const char *member)
{
    unzFile file = unzOpen(QFile::encodeName(zip).constData());
    if (!file)
        return "<no zip>";
    QByteArray out = "<missing>";
    if (unzLocateFile(file, member, 1) == UNZ_OK && unzOpenCurrentFile(file) == UNZ_OK) {
        out.clear();
        char buffer[8192];
        int n = 0;
        while ((n = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        unzCloseCurrentFile(file);
    }
    unzClose(file);
    return out;
}

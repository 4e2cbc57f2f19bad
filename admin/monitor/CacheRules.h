#pragma once

#include <QString>
#include <QStringList>

// The rules of the Cache Objects window: its statements and its grid.

// The procedure cache with each entry's database name, ordered on the server by a field of the
// grid.
QString cacheStatement(const QString &sortField);
QString freeCacheStatement();

// The grid's fields and titles, in order; the sort field is always one of these fields.
QStringList cacheGridFields();
QStringList cacheGridTitles();

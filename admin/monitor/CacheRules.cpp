#include "admin/monitor/CacheRules.h"

#include <stdexcept>

QString cacheStatement(const QString &sortField)
{
    // Only a field of the grid is put into the statement.
    if (!cacheGridFields().contains(sortField))
        throw std::invalid_argument("not a field of the cache list");
    return QStringLiteral("SELECT *, DB_NAME(dbid) as DBN FROM master..syscacheobjects (NOLOCK) ORDER BY ") +
           sortField;
}

QString freeCacheStatement()
{
    return QStringLiteral("DBCC FREEPROCCACHE");
}

QStringList cacheGridFields()
{
    return {QStringLiteral("DBN"),     QStringLiteral("cacheobjtype"), QStringLiteral("objtype"),
            QStringLiteral("objid"),   QStringLiteral("pagesused"),    QStringLiteral("refcounts"),
            QStringLiteral("setopts"), QStringLiteral("sqlbytes"),     QStringLiteral("status"),
            QStringLiteral("uid"),     QStringLiteral("usecounts"),    QStringLiteral("dbid"),
            QStringLiteral("langid"),  QStringLiteral("dateformat"),   QStringLiteral("bucketid")};
}

QStringList cacheGridTitles()
{
    QStringList titles = cacheGridFields();
    titles[0] = QStringLiteral("DB Name");
    titles[1] = QStringLiteral("Cache Object Type");
    return titles;
}

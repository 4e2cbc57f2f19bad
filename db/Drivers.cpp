#include "Drivers.h"

#include "Odbc.h"

namespace db
{

QStringList installedDrivers()
{
    QStringList names;
    SQLWCHAR name[512];
    SQLWCHAR attrs[2048];
    SQLSMALLINT nameLen = 0, attrLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (odbc::succeeded(
        SQLDriversW(odbc::environment(), direction, name, 512, &nameLen, attrs, 2048, &attrLen))) {
        names << odbc::fromWide(name, qMin<qsizetype>(nameLen, 511));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

QString freeTdsDriver()
{
    static const QString driver = [] {
        for (const QString &name : installedDrivers())
            if (name.compare(u"FreeTDS", Qt::CaseInsensitive) == 0)
                return name;
        return QStringLiteral(BRONTAL_FREETDS_DRIVER);
    }();
    return driver;
}

} // namespace db

#include "db/Drivers.h"

#include "db/Odbc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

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

QStringList freeTdsServerNames(const QString &confText)
{
    static const QRegularExpression section(QStringLiteral("^\\s*\\[([^\\]]*)\\]"));
    QStringList names;
    const QStringList lines = confText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = section.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1).trimmed();
        if (!name.isEmpty() && name.compare(QLatin1String("global"), Qt::CaseInsensitive) != 0)
            names.append(name);
    }
    return names;
}

QStringList defaultFreeTdsConfigFiles()
{
    QString systemFile = qEnvironmentVariable("FREETDSCONF");
    if (systemFile.isEmpty())
        systemFile = QStringLiteral("/etc/freetds/freetds.conf");
    return {systemFile, QDir::homePath() + QStringLiteral("/.freetds.conf")};
}

QStringList freeTdsConfigServers(const QStringList &files)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &name : freeTdsServerNames(QString::fromLocal8Bit(file.readAll()))) {
            if (!seen.contains(name.toLower())) {
                seen.insert(name.toLower());
                names.append(name);
            }
        }
    }
    return names;
}

bool isSqlServerDriver(const QString &driverDescription)
{
    return driverDescription.contains(QLatin1String("tds"), Qt::CaseInsensitive) ||
           driverDescription.contains(QLatin1String("sql server"), Qt::CaseInsensitive);
}

QStringList odbcDataSourceServers()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR dsn[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR driver[256];
    SQLSMALLINT dsnLen = 0;
    SQLSMALLINT driverLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(
        SQLDataSources(env, direction, dsn, sizeof dsn, &dsnLen, driver, sizeof driver, &driverLen))) {
        direction = SQL_FETCH_NEXT;
        const QString driverName = QString::fromLocal8Bit(reinterpret_cast<const char *>(driver));
        if (isSqlServerDriver(driverName))
            names.append(QString::fromLocal8Bit(reinterpret_cast<const char *>(dsn)));
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

} // namespace db

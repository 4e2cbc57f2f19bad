#include "SqlServerList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSet>
#include <QUdpSocket>

#include <sql.h>
#include <sqlext.h>

namespace platform
{

namespace
{

constexpr char ClntBcastEx = 0x02;
constexpr char ClntUcastEx = 0x03;
constexpr char SvrResp = 0x05;

void appendUnique(QStringList &into, QSet<QString> &seen, const QStringList &names)
{
    for (const QString &name : names) {
        const QString key = name.toLower();
        if (name.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        into.append(name);
    }
}

} // namespace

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
        if (file.open(QIODevice::ReadOnly))
            appendUnique(names, seen, freeTdsServerNames(QString::fromLocal8Bit(file.readAll())));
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

QByteArray browserRequest(bool broadcast)
{
    return QByteArray(1, broadcast ? ClntBcastEx : ClntUcastEx);
}

QStringList parseBrowserResponse(const QByteArray &datagram)
{
    if (datagram.size() < 3 || datagram.at(0) != SvrResp)
        return {};
    const int size = quint8(datagram.at(1)) | (quint8(datagram.at(2)) << 8);
    const QString text = QString::fromLocal8Bit(datagram.mid(3, size));

    // One instance is a run of "key;value;" pairs ended by an empty key (";;").
    QStringList names;
    const QStringList instances = text.split(QLatin1String(";;"), Qt::SkipEmptyParts);
    for (const QString &instance : instances) {
        const QStringList parts = instance.split(QLatin1Char(';'));
        QString server;
        QString name;
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            if (parts.at(i).compare(QLatin1String("ServerName"), Qt::CaseInsensitive) == 0)
                server = parts.at(i + 1);
            else if (parts.at(i).compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
                name = parts.at(i + 1);
        }
        if (server.isEmpty())
            continue;
        if (name.isEmpty() || name.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0)
            names.append(server);
        else
            names.append(server + QLatin1Char('\\') + name);
    }
    return names;
}

QStringList queryBrowser(const QHostAddress &target, quint16 port, int timeoutMs)
{
    QStringList names;
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        return names;
    const bool broadcast = target == QHostAddress(QHostAddress::Broadcast);
    if (socket.writeDatagram(browserRequest(broadcast), target, port) < 0)
        return names;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (socket.hasPendingDatagrams())
            names += parseBrowserResponse(socket.receiveDatagram().data());
        // A single host answers once; only a broadcast waits for more.
        if (!broadcast && !names.isEmpty())
            break;
    }
    return names;
}

ServerLookup ServerLookup::system()
{
    ServerLookup lookup;
    lookup.freeTdsFiles = defaultFreeTdsConfigFiles();
    return lookup;
}

QStringList listSqlServers(const ServerLookup &lookup)
{
    QStringList names;
    QSet<QString> seen;
    appendUnique(names, seen, freeTdsConfigServers(lookup.freeTdsFiles));
    if (lookup.odbcDataSources)
        appendUnique(names, seen, odbcDataSourceServers());
    if (!lookup.browserTarget.isNull())
        appendUnique(names, seen,
                     queryBrowser(lookup.browserTarget, lookup.browserPort, lookup.browserTimeoutMs));
    return names;
}

} // namespace platform

#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// The SQL Servers that can be reached from this machine: the servers named in the
// FreeTDS configuration, the ODBC data sources of a SQL Server driver, and the
// instances that answer a SQL Server Browser query (UDP 1434).
namespace platform
{

// Section names of a freetds.conf text, in file order, without "[global]".
QStringList freeTdsServerNames(const QString &confText);

// The FreeTDS configuration files that are read: the system file ($FREETDSCONF, else
// /etc/freetds/freetds.conf) and the user's ~/.freetds.conf.
QStringList defaultFreeTdsConfigFiles();

// Servers named in the given configuration files; files that cannot be read are skipped.
QStringList freeTdsConfigServers(const QStringList &files);

// Names of the ODBC data sources (user and system) whose driver is FreeTDS or another
// SQL Server driver.
QStringList odbcDataSourceServers();

// True for a driver description that speaks TDS ("FreeTDS", "SQL Server", "TDS").
bool isSqlServerDriver(const QString &driverDescription);

// The request a SQL Server Browser understands: CLNT_BCAST_EX for a broadcast address,
// CLNT_UCAST_EX for a single host.
QByteArray browserRequest(bool broadcast);

// Server names in one SVR_RESP datagram: "server" for a default instance,
// "server\instance" for a named one. A datagram that is not a response gives none.
QStringList parseBrowserResponse(const QByteArray &datagram);

// Sends one browser request to target:port and collects the answers that arrive
// within timeoutMs. Fails silently: no network gives an empty list.
QStringList queryBrowser(const QHostAddress &target, quint16 port, int timeoutMs);

// Where the server list looks. The program uses system(); tests point every source
// at files and a responder of their own on loopback.
struct ServerLookup {
    QStringList freeTdsFiles;
    bool odbcDataSources = true;
    QHostAddress browserTarget = QHostAddress::Broadcast;
    quint16 browserPort = 1434;
    int browserTimeoutMs = 1500;

    static ServerLookup system();
};

// Every source in turn, names compared without regard to case, first spelling kept.
QStringList listSqlServers(const ServerLookup &lookup);

} // namespace platform

#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include "db/Drivers.h"

// The SQL Servers that can be reached from this machine: the servers named in the
// FreeTDS configuration, the ODBC data sources of a SQL Server driver, and the
// instances that answer a SQL Server Browser query (UDP 1434).
namespace platform
{

// The configured names (FreeTDS configuration, ODBC data sources) come from the data
// layer, which also reads them to tell a configured name from a host name.
using db::defaultFreeTdsConfigFiles;
using db::freeTdsConfigServers;
using db::freeTdsServerNames;
using db::isSqlServerDriver;
using db::odbcDataSourceServers;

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

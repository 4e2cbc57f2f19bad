#pragma once

#include <QString>
#include <QStringList>

namespace db
{

// The ODBC drivers the driver manager knows, by name, in its order.
QStringList installedDrivers();
// The driver that SQL Server connections use: the driver manager's "FreeTDS" entry when
// present, else the FreeTDS driver library found at build time.
QString freeTdsDriver();

// Section names of a freetds.conf text, in file order, without "[global]".
QStringList freeTdsServerNames(const QString &confText);
// The FreeTDS configuration files that are read: the system file ($FREETDSCONF, else
// /etc/freetds/freetds.conf) and the user's ~/.freetds.conf.
QStringList defaultFreeTdsConfigFiles();
// Servers named in the given configuration files, first spelling kept; files that cannot
// be read are skipped.
QStringList freeTdsConfigServers(const QStringList &files = defaultFreeTdsConfigFiles());
// True for a driver description that speaks TDS ("FreeTDS", "SQL Server", "TDS").
bool isSqlServerDriver(const QString &driverDescription);
// Names of the ODBC data sources (user and system) whose driver speaks TDS.
QStringList odbcDataSourceServers();

} // namespace db

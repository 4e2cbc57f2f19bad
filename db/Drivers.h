#pragma once

#include <QStringList>

namespace db
{

// The ODBC drivers the driver manager knows, by name, in its order.
QStringList installedDrivers();
// The driver that SQL Server connections use: the driver manager's "FreeTDS" entry when
// present, else the FreeTDS driver library found at build time.
QString freeTdsDriver();

} // namespace db

#pragma once

// Small helpers over the ODBC C interface, for the layer's own sources only.

#include <QString>

#include <sql.h>
#include <sqlext.h>

namespace db::odbc
{

// The one environment handle of the process (ODBC 3), created on first use.
SQLHENV environment();

inline bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// UTF-16 text to and from the driver's wide characters.
inline const SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<const SQLWCHAR *>(text.utf16());
}
inline QString fromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString(reinterpret_cast<const QChar *>(text), length);
}

// Reads diagnostic fields from the driver itself rather than through the driver manager.
// The manager copies a driver's records with SQLGetDiagRec, which makes the FreeTDS driver
// rank them (errors before messages); read straight from the driver they keep the order
// in which the server sent them. Falls back to the manager when the driver cannot be
// reached.
class DiagReader
{
public:
    DiagReader(SQLSMALLINT handleType, SQLHANDLE handle, SQLHDBC dbc);
    SQLRETURN field(SQLSMALLINT rec, SQLSMALLINT id, SQLPOINTER buffer, SQLSMALLINT length,
                    SQLSMALLINT *out) const;
    QString text(SQLSMALLINT rec, SQLSMALLINT id) const;

private:
    SQLSMALLINT m_type;
    SQLHANDLE m_handle;
    SQLHANDLE m_driverHandle = nullptr;
};

// Drops the "[vendor][driver]" prefixes that the driver manager and driver put before a
// message.
QString stripPrefixes(const QString &message);

} // namespace db::odbc

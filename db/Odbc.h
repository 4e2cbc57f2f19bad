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

// Drops the "[vendor][driver]" prefixes that the driver manager and driver put before a
// message.
QString stripPrefixes(const QString &message);

} // namespace db::odbc

#include "Odbc.h"

#include <mutex>

namespace db::odbc
{

SQLHENV environment()
{
    static SQLHENV env = SQL_NULL_HENV;
    static std::once_flag once;
    std::call_once(once, [] {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    });
    return env;
}

QString stripPrefixes(const QString &message)
{
    qsizetype pos = 0;
    while (pos < message.size() && message[pos] == u'[') {
        const qsizetype close = message.indexOf(u']', pos);
        if (close < 0)
            break;
        pos = close + 1;
    }
    return message.mid(pos).trimmed();
}

} // namespace db::odbc

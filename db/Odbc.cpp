#include "db/Odbc.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <dlfcn.h>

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

namespace
{

using DiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT,
                                  SQLSMALLINT *);

// The driver library's own entry point, found in the copy the manager has loaded.
DiagFieldFn driverDiagField()
{
    static DiagFieldFn fn = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void *lib = dlopen(BRONTAL_FREETDS_DRIVER, RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen("libtdsodbc.so", RTLD_LAZY | RTLD_NOLOAD);
        if (lib)
            fn = reinterpret_cast<DiagFieldFn>(dlsym(lib, "SQLGetDiagFieldW"));
    });
    return fn;
}

} // namespace

DiagReader::DiagReader(SQLSMALLINT handleType, SQLHANDLE handle, SQLHDBC dbc)
    : m_type(handleType), m_handle(handle)
{
    // Only statements: asking about a connection that failed to open would replace its
    // diagnostics with one of the manager's own.
    if (!driverDiagField() || !dbc || handleType != SQL_HANDLE_STMT)
        return;
    // The manager answers SQL_DRIVER_HSTMT with the driver's handle for the one given.
    SQLHANDLE driver = handle;
    if (succeeded(SQLGetInfoW(dbc, SQL_DRIVER_HSTMT, &driver, sizeof driver, nullptr)) && driver &&
        driver != handle)
        m_driverHandle = driver;
}

SQLRETURN DiagReader::field(SQLSMALLINT rec, SQLSMALLINT id, SQLPOINTER buffer, SQLSMALLINT length,
                            SQLSMALLINT *out) const
{
    if (m_driverHandle)
        return driverDiagField()(m_type, m_driverHandle, rec, id, buffer, length, out);
    return SQLGetDiagFieldW(m_type, m_handle, rec, id, buffer, length, out);
}

QString DiagReader::text(SQLSMALLINT rec, SQLSMALLINT id) const
{
    // Most texts fit the first buffer; a longer one (PRINT carries up to 8,000 characters) is
    // read again into a buffer of its length, up to what the length field can count.
    constexpr qsizetype MaxChars = 0x7FFF / qsizetype(sizeof(SQLWCHAR)) - 1;
    QVarLengthArray<SQLWCHAR, 1024> buf(1024);
    for (;;) {
        SQLSMALLINT len = 0; // in bytes, without the terminating NUL
        const auto room = SQLSMALLINT(buf.size() * qsizetype(sizeof(SQLWCHAR)));
        if (!succeeded(field(rec, id, buf.data(), room, &len)))
            return QString();
        const qsizetype chars = qMax(qsizetype(0), qsizetype(len) / qsizetype(sizeof(SQLWCHAR)));
        if (chars < buf.size() || buf.size() > MaxChars)
            return fromWide(buf.data(), qMin(chars, buf.size() - 1));
        buf.resize(qMin(chars, MaxChars) + 1);
    }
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

#include "OdbcTestClient.h"

#include <sqlucode.h>

namespace
{

QString fromWide(const SQLWCHAR *text, qsizetype chars = -1)
{
    if (chars < 0) {
        chars = 0;
        while (text[chars])
            ++chars;
    }
    return QString(reinterpret_cast<const QChar *>(text), chars);
}

const SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<const SQLWCHAR *>(text.utf16());
}

} // namespace

QStringList OdbcOutcome::errorStates() const
{
    QStringList states;
    for (const OdbcDiag &d : diags)
        states.append(d.state);
    return states;
}

OdbcTestClient::OdbcTestClient()
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
}

OdbcTestClient::~OdbcTestClient()
{
    disconnect();
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcTestClient::diagnostics(SQLSMALLINT type, SQLHANDLE handle, QList<OdbcDiag> *out)
{
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[4096];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message, 4096, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        out->append({fromWide(state, 5), int(native), fromWide(message, qMin<qsizetype>(length, 4095))});
    }
}

bool OdbcTestClient::connect(const QString &connectionString)
{
    m_connectDiags.clear();
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, const_cast<SQLWCHAR *>(wide(connectionString)),
                                           SQL_NTS, out, 1024, &outLength, SQL_DRIVER_NOPROMPT);
    diagnostics(SQL_HANDLE_DBC, m_dbc, &m_connectDiags);
    if (!SQL_SUCCEEDED(rc))
        return false;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
    return true;
}

void OdbcTestClient::disconnect()
{
    if (m_stmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = SQL_NULL_HSTMT;
        SQLDisconnect(m_dbc);
    }
}

bool OdbcTestClient::cancel()
{
    return SQL_SUCCEEDED(SQLCancel(m_stmt));
}

int OdbcTestClient::fetchThenCancel(const QString &sql, int rows)
{
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
    if (!SQL_SUCCEEDED(SQLExecDirectW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS)))
        return -1;
    int fetched = 0;
    while (fetched < rows && SQL_SUCCEEDED(SQLFetch(m_stmt)))
        ++fetched;
    SQLCancel(m_stmt);
    return fetched;
}

OdbcOutcome OdbcTestClient::exec(const QString &sql)
{
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
    const SQLRETURN rc = SQLExecDirectW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS);
    return collect(rc);
}

OdbcOutcome OdbcTestClient::execWithParams(const QString &sql, QList<Param> &params, bool prepare)
{
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
    for (int i = 0; i < params.size(); ++i) {
        Param &p = params[i];
        SQLBindParameter(m_stmt, SQLUSMALLINT(i + 1), p.ioType, p.cType, p.sqlType, p.columnSize, p.digits,
                         p.buffer.data(), p.buffer.size(), &p.indicator);
    }
    SQLRETURN rc;
    if (prepare) {
        rc = SQLPrepareW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(m_stmt);
    } else {
        rc = SQLExecDirectW(m_stmt, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS);
    }
    return collect(rc);
}

OdbcOutcome OdbcTestClient::executeAgain()
{
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    return collect(SQLExecute(m_stmt));
}

OdbcOutcome OdbcTestClient::collect(SQLRETURN rc)
{
    OdbcOutcome outcome;
    outcome.execReturn = rc;
    resultsRead = 0;
    diagnostics(SQL_HANDLE_STMT, m_stmt, &outcome.diags);
    // After an error the batch may go on; a driver that keeps failing is cut off.
    for (int guard = 0; guard < 1000 && rc != SQL_NO_DATA && rc != SQL_INVALID_HANDLE; ++guard) {
        if (rc == SQL_ERROR) {
            outcome.failed = true;
            rc = SQLMoreResults(m_stmt);
            diagnostics(SQL_HANDLE_STMT, m_stmt, &outcome.diags);
            continue;
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        OdbcResult result;
        SQLSMALLINT count = 0;
        SQLNumResultCols(m_stmt, &count);
        for (SQLSMALLINT c = 1; c <= count; ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(m_stmt, SQLUSMALLINT(c), name, 256, &nameLength, &type, &size, &scale, &nullable);
            result.columns.append({fromWide(name, nameLength), type, size, scale, nullable == SQL_NULLABLE});
        }
        if (count > 0) {
            for (;;) {
                const SQLRETURN f = SQLFetch(m_stmt);
                if (f == SQL_NO_DATA)
                    break;
                if (!SQL_SUCCEEDED(f)) {
                    outcome.failed = true;
                    diagnostics(SQL_HANDLE_STMT, m_stmt, &outcome.diags);
                    break;
                }
                QStringList row;
                for (SQLSMALLINT c = 1; c <= count; ++c)
                    row.append(cellText(SQLUSMALLINT(c), &outcome));
                result.rows.append(row);
            }
        } else {
            SQLLEN rows = -1;
            SQLRowCount(m_stmt, &rows);
            result.rowCount = rows;
        }
        outcome.results.append(result);
        ++resultsRead;
        rc = SQLMoreResults(m_stmt);
        diagnostics(SQL_HANDLE_STMT, m_stmt, &outcome.diags);
    }
    return outcome;
}

// One cell of the current row as text, read in parts: a null string for NULL, an empty one
// for an empty value. A failure is added to the outcome.
QString OdbcTestClient::cellText(SQLUSMALLINT column, OdbcOutcome *outcome)
{
    QString value;
    for (;;) {
        SQLWCHAR buffer[4096];
        SQLLEN indicator = 0;
        const SQLRETURN g = SQLGetData(m_stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (g == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(g)) {
            outcome->failed = true;
            diagnostics(SQL_HANDLE_STMT, m_stmt, &outcome->diags);
            break;
        }
        if (indicator == SQL_NULL_DATA)
            return QString();
        const qsizetype room = qsizetype(sizeof buffer / sizeof(SQLWCHAR)) - 1;
        // A part of a longer value fills the buffer up to its terminator, which the driver may
        // set early (binary as hex splits only between bytes).
        qsizetype got = qsizetype(indicator / 2);
        if (indicator == SQL_NO_TOTAL || indicator / 2 > room) {
            got = 0;
            while (got < room && buffer[got])
                ++got;
        }
        if (got == 0 && g == SQL_SUCCESS_WITH_INFO) {
            // A driver that makes no progress would loop for ever.
            outcome->failed = true;
            outcome->diags.append({QStringLiteral("HY000"), 0, QStringLiteral("no progress in SQLGetData")});
            break;
        }
        value += fromWide(buffer, got);
        if (g == SQL_SUCCESS)
            break;
    }
    return value.isNull() ? QLatin1String("") : value;
}

OdbcTestClient::Param OdbcTestClient::intParam(int value, SQLSMALLINT ioType)
{
    Param p;
    p.ioType = ioType;
    p.cType = SQL_C_SLONG;
    p.sqlType = SQL_INTEGER;
    p.buffer = QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    p.indicator = 0;
    return p;
}

OdbcTestClient::Param OdbcTestClient::textParam(const QString &value, SQLSMALLINT ioType, int size)
{
    Param p;
    p.ioType = ioType;
    p.cType = SQL_C_WCHAR;
    p.sqlType = SQL_WVARCHAR;
    const int chars = qMax(size, int(value.size()));
    p.columnSize = qulonglong(qMax(chars, 1));
    p.buffer = QByteArray((chars + 1) * 2, '\0');
    memcpy(p.buffer.data(), value.utf16(), size_t(value.size()) * 2);
    p.indicator = value.isNull() ? SQL_NULL_DATA : SQLLEN(value.size() * 2);
    return p;
}

int OdbcTestClient::intValue(const Param &p)
{
    int v = 0;
    memcpy(&v, p.buffer.constData(), sizeof v);
    return v;
}

QString OdbcTestClient::textValue(const Param &p)
{
    if (p.indicator == SQL_NULL_DATA)
        return QString();
    return fromWide(reinterpret_cast<const SQLWCHAR *>(p.buffer.constData()), p.indicator / 2);
}

#pragma once

// The handles a hand-written ODBC loop needs: an ODBC 3 environment, a connection made with
// a driver connection string, and one statement on it; all freed when it goes.

#include <QString>

#include <sql.h>
#include <sqlext.h>

struct BareOdbc {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    explicit BareOdbc(const QString &connectionString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const QByteArray cs = connectionString.toUtf8();
        if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.constData(), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT)))
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    ~BareOdbc()
    {
        if (stmt != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            SQLDisconnect(dbc);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    BareOdbc(const BareOdbc &) = delete;
    BareOdbc &operator=(const BareOdbc &) = delete;

    bool connected() const { return stmt != SQL_NULL_HSTMT; }
};

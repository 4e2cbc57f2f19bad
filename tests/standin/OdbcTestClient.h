#pragma once

#include <atomic>

// A small raw ODBC client for the stand-in's own tests: connects through unixODBC and the
// FreeTDS driver, runs statements and collects every result, row count and diagnostic.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

struct OdbcDiag {
    QString state;
    int native = 0;
    QString message;
};

struct OdbcColumn {
    QString name;
    int sqlType = 0;
    qulonglong size = 0;
    int scale = 0;
    bool nullable = false;
};

// One result of a statement: a rowset (columns and rows as text, NULL as a null QString)
// or a row count.
struct OdbcResult {
    QList<OdbcColumn> columns;
    QList<QStringList> rows;
    qlonglong rowCount = -1;
    bool hasRows() const { return !columns.isEmpty(); }
};

struct OdbcOutcome {
    SQLRETURN execReturn = SQL_SUCCESS; // what SQLExecDirect returned
    bool failed = false;                // an error at any point
    QList<OdbcResult> results;
    QList<OdbcDiag> diags; // every diagnostic, in order
    QStringList errorStates() const;
};

class OdbcTestClient
{
public:
    OdbcTestClient();
    ~OdbcTestClient();
    OdbcTestClient(const OdbcTestClient &) = delete;
    OdbcTestClient &operator=(const OdbcTestClient &) = delete;

    bool connect(const QString &connectionString);
    void disconnect();
    const QList<OdbcDiag> &connectDiags() const { return m_connectDiags; }

    // SQLExecDirect, then every result through SQLMoreResults. Rows are fetched as text.
    OdbcOutcome exec(const QString &sql);
    // Binds parameters (see OdbcParam) and runs the statement; output parameters get their
    // values back in place.
    struct Param {
        SQLSMALLINT ioType = SQL_PARAM_INPUT;
        SQLSMALLINT cType = SQL_C_SLONG;
        SQLSMALLINT sqlType = SQL_INTEGER;
        qulonglong columnSize = 0;
        SQLSMALLINT digits = 0;
        QByteArray buffer; // holds the value in the C type's layout
        SQLLEN indicator = 0;
    };
    OdbcOutcome execWithParams(const QString &sql, QList<Param> &params, bool prepare = false);
    // Runs the prepared statement again with the parameters bound before.
    OdbcOutcome executeAgain();

    // Cancels the statement that runs on another thread.
    bool cancel();
    // Runs the statement, fetches that many rows of its first result, then cancels on this
    // thread; returns the rows fetched.
    int fetchThenCancel(const QString &sql, int rows);

    SQLHDBC dbc() const { return m_dbc; }

    // Results of the running statement whose rows have all been read; another thread
    // waits on it to cancel only while the driver is not fetching.
    std::atomic<int> resultsRead{0};

    static Param intParam(int value, SQLSMALLINT ioType = SQL_PARAM_INPUT);
    static Param textParam(const QString &value, SQLSMALLINT ioType = SQL_PARAM_INPUT, int size = 0);
    static int intValue(const Param &p);
    static QString textValue(const Param &p);

private:
    OdbcOutcome collect(SQLRETURN rc);
    QString cellText(SQLUSMALLINT column, OdbcOutcome *outcome);
    void diagnostics(SQLSMALLINT type, SQLHANDLE handle, QList<OdbcDiag> *out);

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    QList<OdbcDiag> m_connectDiags;
};

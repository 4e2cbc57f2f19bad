#pragma once

#include "db/Connection.h"
#include "db/Odbc.h"

namespace db
{

// Reads every result of one executed batch: rowsets are fetched whole in blocks of rows
// (row-wise binding with a row array), long columns piece by piece; results without
// rows become closed recordsets with their count; every diagnostic goes to the
// connection's error collection in the order it came.
class ResultReader
{
public:
    ResultReader(Connection *connection, SQLHSTMT stmt, const Connection::FetchHooks &hooks);

    void run(const QString &sql);
    const Results &results() const { return m_results; }
    bool failed() const { return m_failed; }
    bool cancelled() const { return m_cancelled; }
    bool connectionLost() const { return m_lost; }

    // Unique field names: "COLUMN%d" for an unnamed column, "%s_%d" for a repeated name.
    static void makeUniqueNames(FieldList &fields);

private:
    Connection *m_conn;
    SQLHSTMT m_stmt;
    const Connection::FetchHooks &m_hooks;
    Results m_results;
    bool m_failed = false;
    bool m_cancelled = false;
    bool m_lost = false;

    // Records the diagnostics of a call and sets the failure flags; true when the call
    // succeeded.
    bool check(SQLRETURN rc);
    bool stopRequested() const;
    FieldList describe(SQLSMALLINT columns);
    void readRowset(SQLSMALLINT columns);
    void addCountOnly();
};

} // namespace db

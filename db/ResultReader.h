#pragma once

#include "db/Connection.h"
#include "db/Odbc.h"

#include <memory>
#include <vector>

namespace db
{

// How the columns of one rowset are fetched: plain values bound into a row array (row-wise
// binding), long values read piece by piece after each row. Long values allow one row per
// fetch only, so a plan with any of them fetches single rows.
struct BindPlan {
    struct Column {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN bufLen = 0;     // bytes of the value buffer
        SQLLEN offset = 0;     // of the value within a bound row
        SQLLEN indOffset = 0;  // of the length/indicator within a bound row
        bool longData = false; // read with SQLGetData after each row
    };
    std::vector<Column> columns;
    SQLLEN rowSize = 8;    // bytes of one bound row
    SQLULEN blockRows = 1; // rows per fetch
    bool anyLong = false;

    static BindPlan make(const FieldList &fields);
};

// Reads every result of one executed batch: rowsets are fetched in blocks of rows, long
// columns piece by piece; results without rows become closed recordsets with their count;
// every diagnostic goes to the connection's error collection in the order it came.
//
// Without a block hook the rows go straight into each result's recordset. With one, each
// recordset is handed out empty (through resultBegun) before its rows, and every block of
// rows goes to the hook in a store of its own: the reader never touches a recordset it has
// handed out.
class ResultReader
{
public:
    ResultReader(Connection *connection, SQLHSTMT stmt, const Connection::FetchHooks &hooks);
    ~ResultReader();

    void run(const QString &sql);
    const Results &results() const { return m_results; }
    bool failed() const { return m_failed; }
    bool cancelled() const { return m_cancelled; }
    bool connectionLost() const { return m_lost; }

    // Unique field names: "COLUMN%d" for an unnamed column, "%s_%d" for a repeated name.
    static void makeUniqueNames(FieldList &fields);

private:
    class Fetch;
    Connection *m_conn;
    SQLHSTMT m_stmt;
    const Connection::FetchHooks &m_hooks;
    Results m_results;
    std::unique_ptr<Fetch> m_fetch; // the rowset being read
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
    void publish(const RecordsetPtr &rs);
};

} // namespace db

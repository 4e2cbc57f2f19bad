#pragma once

// What the data-layer benchmarks share: the million-row result of six mixed columns the
// stand-in serves, the loop a programmer writes by hand to fetch it over the same driver,
// and the process's memory and CPU figures.

#include "bench/BareOdbc.h"
#include "bench/BenchRows.h"
#include "bench/ProcStatus.h"
#include "standin/StandinScenario.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace BenchRows
{

inline const char *const Query = "SELECT id, name, created, amount, flag, note FROM bench_rows";

// The scenario that answers Query with count rows.
inline Standin::Scenario scenario(qint64 count)
{
    Standin::Scenario s;
    s.rule(Standin::Rule::exact(QString::fromLatin1(Query))
               .reply(Standin::Reply().generate(benchColumns(), count, benchValue)));
    return s;
}

// The memory figures of bench/ProcStatus.h.
using ::resetPeak;
using ::statusKb;

// User and system CPU seconds of the process (RUSAGE_SELF) or of the calling thread.
inline double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct BareResult {
    qint64 rows = 0;
    qint64 rawBytes = 0; // the bytes of the values themselves
    double seconds = 0;
    double cpu = 0;
};

// The loop a programmer writes by hand: bind every column into a row array, fetch blocks,
// touch every value.
inline BareResult bareFetch(const QString &odbcText)
{
    BareResult out;
    BareOdbc odbc(odbcText);
    if (!odbc.connected()) {
        std::fprintf(stderr, "bare loop: cannot connect\n");
        return out;
    }
    const SQLHSTMT stmt = odbc.stmt;
    struct Row {
        SQLINTEGER id;
        SQLLEN idInd;
        char name[31 * 3 + 1];
        SQLLEN nameInd;
        SQL_TIMESTAMP_STRUCT created;
        SQLLEN createdInd;
        double amount;
        SQLLEN amountInd;
        unsigned char flag;
        SQLLEN flagInd;
        SQLWCHAR note[31];
        SQLLEN noteInd;
    };
    constexpr SQLULEN N = 512;
    std::vector<Row> rows(N);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(N), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    const double cpu0 = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    SQLExecDirect(stmt, (SQLCHAR *)Query, SQL_NTS);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idInd);
    SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameInd);
    SQLBindCol(stmt, 3, SQL_C_TYPE_TIMESTAMP, &rows[0].created, 0, &rows[0].createdInd);
    SQLBindCol(stmt, 4, SQL_C_DOUBLE, &rows[0].amount, 0, &rows[0].amountInd);
    SQLBindCol(stmt, 5, SQL_C_BIT, &rows[0].flag, 0, &rows[0].flagInd);
    SQLBindCol(stmt, 6, SQL_C_WCHAR, rows[0].note, sizeof rows[0].note, &rows[0].noteInd);
    qint64 checksum = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        for (SQLULEN r = 0; r < fetched; ++r) {
            const Row &row = rows[r];
            out.rawBytes += (row.idInd > 0 ? 4 : 0) + qMax<SQLLEN>(row.nameInd, 0) +
                            (row.createdInd > 0 ? 8 : 0) + (row.amountInd > 0 ? 8 : 0) +
                            (row.flagInd > 0 ? 1 : 0) + qMax<SQLLEN>(row.noteInd, 0);
            checksum += row.id + row.flag;
        }
        out.rows += qint64(fetched);
    }
    out.seconds = timer.nsecsElapsed() / 1e9;
    out.cpu = cpuSeconds() - cpu0;
    if (checksum == 42)
        std::printf(" ");
    return out;
}

} // namespace BenchRows

// Streams a generated result set from the stand-in and prints rows per second read straight
// off the socket and through unixODBC + FreeTDS, and their ratio: the stand-in should never be
// what a test waits for.
//
//   bench_standin_stream [rows]

#include "bench/BareOdbc.h"
#include "standin/StandinServer.h"
#include "tests/standin/RawTdsClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Standin;
using namespace StandinTest;

namespace
{

const QString Sql = QStringLiteral("SELECT id, name, at, amount FROM big");

Scenario scenario(qint64 rows)
{
    const Columns columns{Column("id", SqlType::Int), Column("name", SqlType::VarChar, 30),
                          Column("at", SqlType::DateTime), Column::decimal("amount", 12, 2)};
    const QDateTime base(QDate(2003, 4, 5), QTime(6, 7, 8), Qt::UTC);
    Scenario s;
    s.rule(Rule::exact(Sql).reply(Reply().generate(columns, rows, [base](qint64 row, int column) -> QVariant {
        switch (column) {
        case 0:
            return row;
        case 1:
            return QStringLiteral("customer %1").arg(row);
        case 2:
            return base.addSecs(row);
        default:
            return QStringLiteral("%1.25").arg(row % 100000);
        }
    })));
    return s;
}

// Milliseconds to read the whole reply off the socket, as fast as it comes; bytes read in
// *bytes.
double rawStream(quint16 port, qint64 *bytes)
{
    RawClient raw;
    logIn(raw, port, "sa", "x", "master");
    QElapsedTimer timer;
    timer.start();
    raw.send(packet(0x01, utf16(Sql)));
    // Walks the packet headers in the stream until the one that ends the message.
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    qint64 skip = 0; // body bytes of the current packet still to come
    uchar header[8];
    int headerBytes = 0;
    bool last = false;
    while (!(last && skip == 0)) {
        const ssize_t n = ::recv(raw.socket(), buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        total += n;
        for (ssize_t at = 0; at < n;) {
            if (skip > 0) {
                const qint64 take = qMin<qint64>(skip, n - at);
                at += take;
                skip -= take;
                continue;
            }
            header[headerBytes++] = uchar(buffer[size_t(at++)]);
            if (headerBytes == 8) {
                last = header[1] & 0x01;
                skip = ((header[2] << 8) | header[3]) - 8;
                headerBytes = 0;
            }
        }
    }
    *bytes = total;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds to fetch every row through the driver with bound columns; rows in *rows.
double odbcStream(const QString &connectionString, qint64 *rows)
{
    BareOdbc odbc(connectionString);
    const SQLHSTMT stmt = odbc.stmt;
    SQLINTEGER id = 0;
    char name[64], at[64], amount[64];
    SQLLEN ind[4];
    QElapsedTimer timer;
    timer.start();
    const QByteArray sql = Sql.toUtf8();
    SQLExecDirect(stmt, (SQLCHAR *)sql.constData(), SQL_NTS);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &ind[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &ind[1]);
    SQLBindCol(stmt, 3, SQL_C_CHAR, at, sizeof at, &ind[2]);
    SQLBindCol(stmt, 4, SQL_C_CHAR, amount, sizeof amount, &ind[3]);
    *rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt)))
        ++*rows;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 500000;
    Server server(scenario(rows));
    if (!server.start())
        return 1;

    qint64 bytes = 0;
    const double rawMs = rawStream(server.port(), &bytes);
    qint64 fetched = 0;
    const double odbcMs = odbcStream(server.odbcConnectionString("sa", "x"), &fetched);
    if (fetched != rows) {
        std::fprintf(stderr, "fetched %lld rows of %lld\n", (long long)fetched, (long long)rows);
        return 1;
    }
    const double rawRate = rows / (rawMs / 1000);
    const double odbcRate = rows / (odbcMs / 1000);
    std::printf("rows                         %lld (%.1f MB on the wire)\n", (long long)rows, bytes / 1e6);
    std::printf("stand-in alone (raw socket)  %10.0f rows/s  %8.1f ms\n", rawRate, rawMs);
    std::printf("through unixODBC + FreeTDS   %10.0f rows/s  %8.1f ms\n", odbcRate, odbcMs);
    std::printf("ratio stand-in / driver      %10.2f\n", rawRate / odbcRate);
    return 0;
}

// Runs long statements on the sample server (in this process, through unixODBC and FreeTDS) at
// doubling lengths and prints, for each, the time and the peak memory it took, and the ratio of
// each time to the one before: a statement twice as long should take about twice as long.
//
//   bench_sample_statements [largest terms, default 16000]

#include "bench/BareOdbc.h"
#include "bench/ProcStatus.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace Standin;

namespace
{

// The first value of the reply, or its first message ("NNN text").
QString answer(SQLHSTMT stmt, SQLRETURN rc)
{
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLWCHAR value[64] = {};
        SQLLEN length = 0;
        SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &length);
        return QString(reinterpret_cast<const QChar *>(value), length < 0 ? 0 : qMin<SQLLEN>(length / 2, 31));
    }
    SQLWCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, text, 512, &length);
    const QString message = QString(reinterpret_cast<const QChar *>(text), length).section(u']', -1);
    return QStringLiteral("%1 %2").arg(native).arg(message.left(40));
}

struct Shape {
    const char *name;
    std::function<QString(int terms)> statement;
};

QString joined(int terms, const std::function<QString(int)> &term, const char *separator)
{
    QStringList list;
    for (int i = 0; i < terms; ++i)
        list << term(i);
    return list.join(QLatin1String(separator));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 16000;
    Server server(SampleServer::scenario(ServerVersion::Sql2000));
    if (!server.start()) {
        std::fprintf(stderr, "the sample server did not start\n");
        return 1;
    }
    BareOdbc odbc(server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"),
                                              QStringLiteral("Sales")));
    if (!odbc.connected()) {
        std::fprintf(stderr, "could not connect\n");
        return 1;
    }
    const QList<Shape> shapes{
        {"IN list of strings",
         [](int n) {
             return "SELECT COUNT(*) FROM Customers WHERE Name IN (" +
                    joined(
                        n, [](int i) { return QStringLiteral("'n%1'").arg(i); }, ", ") +
                    ")";
         }},
        {"OR terms",
         [](int n) {
             return "SELECT COUNT(*) FROM Customers WHERE " +
                    joined(
                        n, [](int i) { return QStringLiteral("CustomerID = %1").arg(i); }, " OR ");
         }},
        {"AND terms, negative numbers",
         [](int n) {
             return "SELECT COUNT(*) FROM Customers WHERE " +
                    joined(
                        n, [](int i) { return QStringLiteral("CustomerID <> -%1").arg(i); }, " AND ");
         }},
        {"strings joined by +",
         [](int n) {
             return "SELECT LEN(" +
                    joined(
                        n, [](int) { return QStringLiteral("'a'"); }, " + ") +
                    ")";
         }},
        {"CASE with WHENs",
         [](int n) {
             return "SELECT MAX(CASE CustomerID " +
                    joined(
                        n, [](int i) { return QStringLiteral("WHEN %1 THEN 'v%1'").arg(i); }, " ") +
                    " END) FROM Customers";
         }},
        {"statements of a batch",
         [](int n) {
             return "DECLARE @i int\r\nSET @i = 0\r\n" + QStringLiteral("SET @i = @i + 1\r\n").repeated(n) +
                    "SELECT @i";
         }},
        {"turns of a loop",
         [](int n) {
             return QStringLiteral(
                        "DECLARE @i int, @s int\r\nSET @i = 0\r\nSET @s = 0\r\nWHILE @i < %1\r\nBEGIN\r\n"
                        "  SET @i = @i + 1\r\n  IF @i % 2 = 0 SET @s = @s + @i\r\nEND\r\nSELECT @s")
                 .arg(n);
         }},
    };
    std::printf("%-28s %7s %10s %9s %7s  %s\n", "statement", "terms", "ms", "peak MB", "ratio", "answer");
    for (const Shape &shape : shapes) {
        double before = 0;
        for (int terms = 1000; terms <= largest; terms *= 2) {
            const QString sql = shape.statement(terms);
            const qint64 rss = statusKb("VmRSS:");
            resetPeak();
            QElapsedTimer timer;
            timer.start();
            const SQLRETURN rc = SQLExecDirectW(odbc.stmt, (SQLWCHAR *)sql.utf16(), SQLINTEGER(sql.size()));
            const QString got = answer(odbc.stmt, rc);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            const double peakMb = double(statusKb("VmHWM:") - rss) / 1024;
            SQLFreeStmt(odbc.stmt, SQL_CLOSE);
            const QString ratio = before > 0 ? QString::number(ms / before, 'f', 2) : QString();
            std::printf("%-28s %7d %10.1f %9.1f %7s  %s\n", shape.name, terms, ms, peakMb, qPrintable(ratio),
                        qPrintable(got));
            std::fflush(stdout);
            before = ms;
        }
    }
    return 0;
}

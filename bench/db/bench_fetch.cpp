// Fetches a million rows of six mixed columns from the stand-in server into a recordset,
// and the same rows with a bare ODBC block-fetch loop over the same driver; prints rows per
// second for both, their ratio, and the recordset's memory against the raw data size.
//
//   bench_db_fetch [rows]

#include "bench/db/BenchRows.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Drivers.h"
#include "db/RecordsetModel.h"
#include "standin/StandinServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    const Standin::Scenario scenario = BenchRows::scenario(count);
    Standin::Server server(scenario);
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "stand-in server: %s\n", qPrintable(error));
        return 1;
    }
    const QString ado = QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;User ID=sa;Password=pw")
                            .arg(server.port());

    db::ConnectionString::OdbcOptions options;
    options.driver = db::freeTdsDriver();
    const QString odbcText = db::ConnectionString(ado).toOdbc(options);

    // Five rounds each, alternating; the best of each counts (the machine may be busy).
    double layerSeconds = 1e9;
    qint64 layerRows = 0, storeBytes = 0, peakKb = 0;
    double modelNsPerCell = 0, sortTextMs = 0, sortNumberMs = 0;
    BenchRows::BareResult bare;
    bare.seconds = 1e9;
    for (int round = 0; round < 5; ++round) {
        {
            db::Connection conn;
            conn.open(ado);
            BenchRows::resetPeak();
            const qint64 before = BenchRows::statusKb("VmRSS:");
            QElapsedTimer timer;
            timer.start();
            db::RecordsetPtr rs = conn.openQuery(QString::fromLatin1(BenchRows::Query), 0);
            layerSeconds = qMin(layerSeconds, timer.nsecsElapsed() / 1e9);
            if (round == 0) // later rounds see memory the earlier ones left to the allocator
                peakKb = BenchRows::statusKb("VmHWM:") - before;
            layerRows = rs ? rs->recordCount() : 0;
            storeBytes = rs ? rs->store().bytesUsed() : 0;
            if (round == 0 && rs && layerRows > 0) {
                // What a view asks while it scrolls: a screenful of cells at random places.
                db::RecordsetModel model(rs);
                std::mt19937 random(1);
                QElapsedTimer view;
                view.start();
                qint64 cells = 0, chars = 0;
                for (int screen = 0; screen < 2000; ++screen) {
                    const int top = int(random() % quint32(qMax<qint64>(1, layerRows - 40)));
                    for (int r = top; r < top + 40 && r < layerRows; ++r)
                        for (int c = 0; c < model.columnCount(); ++c, ++cells)
                            chars += model.data(model.index(r, c)).toString().size();
                }
                modelNsPerCell = double(view.nsecsElapsed()) / qMax<qint64>(1, cells);
                // Client-side sorts, as a click on a column header asks for them.
                QElapsedTimer sortTimer;
                sortTimer.start();
                rs->setSort(QStringLiteral("name"));
                sortTextMs = sortTimer.nsecsElapsed() / 1e6;
                sortTimer.restart();
                rs->setSort(QStringLiteral("amount DESC"));
                sortNumberMs = sortTimer.nsecsElapsed() / 1e6;
                if (chars == 42)
                    std::printf(" ");
            }
        }
        const BenchRows::BareResult b = BenchRows::bareFetch(odbcText);
        if (b.seconds < bare.seconds)
            bare = b;
    }

    const double layerRate = layerRows / layerSeconds;
    const double bareRate = bare.rows / bare.seconds;
    std::printf("rows: layer %lld, bare %lld\n", (long long)layerRows, (long long)bare.rows);
    std::printf("recordset:  %.0f rows/s (%.2f s)\n", layerRate, layerSeconds);
    std::printf("bare ODBC:  %.0f rows/s (%.2f s)\n", bareRate, bare.seconds);
    std::printf("ratio layer/bare: %.3f (target >= 0.9)\n", layerRate / bareRate);
    std::printf(
        "raw data: %.1f MB; recordset store: %.1f MB (%.2fx); peak growth while fetching: %.1f MB (%.2fx)"
        " (target <= 2x)\n",
        bare.rawBytes / 1048576.0, storeBytes / 1048576.0, double(storeBytes) / bare.rawBytes,
        peakKb / 1024.0, peakKb * 1024.0 / bare.rawBytes);
    std::printf("item model: %.0f ns per displayed cell at random rows (%.2f ms per 40-row screen)\n",
                modelNsPerCell, modelNsPerCell * 40 * 6 / 1e6);
    std::printf("client sort of every row: by text %.0f ms, by number %.0f ms\n", sortTextMs, sortNumberMs);
    server.stop();
    return 0;
}

// Opens a million rows of the fetch benchmark's six columns into a grid, as the SQL page and
// every other grid get them from the data layer (AsyncFetch, a recordset that grows block by
// block, its item model in a table view with the grids' cell painter), and compares it with
// a bare ODBC block-fetch loop over the same driver. The stand-in server runs in a child
// process so that the CPU figures are the client's alone. Prints:
// - first rows on screen against the first block's arrival on the window's thread;
// - completion time against the bare loop's;
// - client CPU (user + system) against the bare loop's;
// - peak memory growth against the payload (the bytes of the values themselves);
// - the cost of one displayed cell.
//
//   QT_QPA_PLATFORM=offscreen bench_db_grid [rows]

#include "bench/db/BenchRows.h"
#include "db/AsyncFetch.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Drivers.h"
#include "db/RecordsetModel.h"
#include "standin/StandinServer.h"
#include "workbench/data/GridDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// The server, in a child process: writes its port to the pipe and serves until killed.
[[noreturn]] void serve(qint64 count, int pipeFd)
{
    int argc = 1;
    char name[] = "standin";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const Standin::Scenario scenario = BenchRows::scenario(count);
    Standin::Server server(scenario);
    const quint16 port = server.start() ? server.port() : 0;
    if (write(pipeFd, &port, sizeof port) != sizeof port)
        _exit(1);
    for (;;)
        pause();
}

// Notes the first paint of the view that shows rows.
class PaintProbe : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    QAbstractItemModel *model = nullptr;
    qint64 firstRowsPainted = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && firstRowsPainted < 0 && model->rowCount() > 0) {
            const bool handled = QObject::eventFilter(watched, event);
            firstRowsPainted = clock->nsecsElapsed();
            return handled;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct GridResult {
    qint64 rows = 0;
    double firstBlockMs = 0; // the first block on the window's thread, from the start
    double firstPaintMs = 0; // the first rows painted, from the start
    double seconds = 0;
    double cpu = 0;
    double windowCpu = 0; // of which the window's thread
    qint64 peakKb = 0;
    double nsPerCell = 0;
};

GridResult gridFetch(const QString &ado, bool measureCells)
{
    GridResult out;
    db::Connection conn;
    conn.open(ado);
    QTableView view;
    view.resize(1000, 700);
    setUpDataGrid(&view); // as the SQL page's grids
    db::RecordsetModel model;
    view.setModel(&model);
    view.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    PaintProbe probe;
    probe.clock = &clock;
    probe.model = &model;
    view.viewport()->installEventFilter(&probe);
    db::AsyncFetch fetch(&conn);
    QObject::connect(&fetch, &db::AsyncFetch::resultArrived, &model,
                     [&model](int, const db::RecordsetPtr &rs) {
                         if (rs->isOpen() && !model.recordset())
                             model.setRecordset(rs);
                     });
    // The first block reaches the grid's model as it is taken on the window's thread (no
    // progress receiver: the SQL page has none).
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &view, [&] {
        if (out.firstBlockMs == 0)
            out.firstBlockMs = clock.nsecsElapsed() / 1e6;
    });
    bool done = false;
    QObject::connect(&fetch, &db::AsyncFetch::fetchComplete, &view, [&] { done = true; });
    QObject::connect(&fetch, &db::AsyncFetch::fetchFailed, &view, [&](const QString &message) {
        std::fprintf(stderr, "fetch failed: %s\n", qPrintable(message));
        done = true;
    });

    BenchRows::resetPeak();
    const qint64 before = BenchRows::statusKb("VmRSS:");
    const double cpu0 = BenchRows::cpuSeconds();
    const double window0 = BenchRows::cpuSeconds(RUSAGE_THREAD);
    clock.start();
    fetch.start(QString::fromLatin1(BenchRows::Query), 0);
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out.seconds = clock.nsecsElapsed() / 1e9;
    out.cpu = BenchRows::cpuSeconds() - cpu0;
    out.windowCpu = BenchRows::cpuSeconds(RUSAGE_THREAD) - window0;
    out.peakKb = BenchRows::statusKb("VmHWM:") - before;
    out.firstPaintMs = probe.firstRowsPainted / 1e6;
    const db::RecordsetPtr rs = fetch.recordset();
    out.rows = rs ? rs->recordCount() : 0;

    if (measureCells && out.rows > 0) {
        std::mt19937 random(1);
        QElapsedTimer cells;
        cells.start();
        qint64 n = 0, chars = 0;
        for (int screen = 0; screen < 2000; ++screen) {
            const int top = int(random() % quint32(qMax<qint64>(1, out.rows - 40)));
            for (int r = top; r < top + 40 && r < out.rows; ++r)
                for (int c = 0; c < model.columnCount(); ++c, ++n)
                    chars += model.data(model.index(r, c)).toString().size();
        }
        out.nsPerCell = double(cells.nsecsElapsed()) / qMax<qint64>(1, n);
        if (chars == 42)
            std::printf(" ");
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // The server ends with the benchmark, however the benchmark ends (an abort skips its
        // clean-up); otherwise it would keep serving and hold the output pipe open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        serve(count, fds[1]);
    }
    close(fds[1]);
    quint16 port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "stand-in server did not start\n");
        return 1;
    }
    const auto stopServer = qScopeGuard([child] {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    });

    QApplication app(argc, argv);
    const QString ado =
        QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;User ID=sa;Password=pw").arg(port);
    db::ConnectionString::OdbcOptions options;
    options.driver = db::freeTdsDriver();
    const QString odbcText = db::ConnectionString(ado).toOdbc(options);

    // Alternating rounds, a grid and then a bare loop. On a shared machine the load drifts
    // between rounds, so besides the best of each the ratios of each round's pair are taken,
    // and their median printed. Memory is taken from the first grid round: later ones find
    // the room the earlier results left (as a query run again does), and the first round's
    // CPU ratio is printed on its own.
    GridResult grid;
    grid.seconds = 1e9;
    BenchRows::BareResult bare;
    bare.seconds = 1e9;
    double gridCpu = 1e9, windowCpu = 0, bareCpu = 1e9, firstGapMs = 1e9;
    std::vector<double> timeRatios, cpuRatios;
    for (int round = 0; round < 21; ++round) {
        const GridResult g = gridFetch(ado, round == 0);
        if (round == 0) {
            grid.peakKb = g.peakKb;
            grid.nsPerCell = g.nsPerCell;
        }
        if (g.seconds < grid.seconds) {
            grid.seconds = g.seconds;
            grid.rows = g.rows;
            grid.firstBlockMs = g.firstBlockMs;
            grid.firstPaintMs = g.firstPaintMs;
        }
        if (g.cpu < gridCpu) {
            gridCpu = g.cpu;
            windowCpu = g.windowCpu;
        }
        firstGapMs = qMin(firstGapMs, g.firstPaintMs - g.firstBlockMs);
        const BenchRows::BareResult b = BenchRows::bareFetch(odbcText);
        if (b.seconds < bare.seconds)
            bare = b;
        bareCpu = qMin(bareCpu, b.cpu);
        timeRatios.push_back(g.seconds / b.seconds);
        cpuRatios.push_back(g.cpu / b.cpu);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };

    std::printf("rows: grid %lld, bare %lld\n", (long long)grid.rows, (long long)bare.rows);
    std::printf("first block on the window's thread: %.1f ms; first rows painted: %.1f ms;"
                " painted after the block's arrival: %.1f ms (target <= 50 ms)\n",
                grid.firstBlockMs, grid.firstPaintMs, firstGapMs);
    std::printf("complete: grid %.3f s, bare loop %.3f s (best of each), ratio %.3f; median of the rounds' "
                "ratios %.3f (target <= 1.1)\n",
                grid.seconds, bare.seconds, grid.seconds / bare.seconds, median(timeRatios));
    std::printf(
        "client CPU: grid %.3f s (window's thread %.3f s), bare loop %.3f s (best of each), ratio %.3f;"
        " median of the rounds' ratios %.3f (target <= 1.15); the first round's, in memory fresh from the"
        " system, %.3f\n",
        gridCpu, windowCpu, bareCpu, gridCpu / bareCpu, median(cpuRatios), cpuRatios.front());
    std::printf("client CPU of each round, grid/bare:");
    for (const double ratio : cpuRatios)
        std::printf(" %.3f", ratio);
    std::printf("\n");
    std::printf("payload %.1f MB; peak growth while fetching %.1f MB, ratio %.2f (target <= 2)\n",
                bare.rawBytes / 1048576.0, grid.peakKb / 1024.0, grid.peakKb * 1024.0 / bare.rawBytes);
    std::printf("displayed cell: %.0f ns at random rows\n", grid.nsPerCell);
    return 0;
}

// Opens a table of a million rows on the main window's "View" page, as the user does by
// choosing it, against the stand-in server. The rows come through the growing fetch: prints
// the time from the first block's arrival to the first rows painted on screen, the time until
// every row is in, the time to format and to paint a screen of rows at random places, and
// the peak and settled memory the rows take against their payload.
//
//   QT_QPA_PLATFORM=offscreen bench_data_table [rows]

#include "bench/BenchRows.h"
#include "bench/ProcStatus.h"
#include "db/Connection.h"
#include "db/RecordsetModel.h"
#include "db/Table.h"
#include "standin/StandinServer.h"
#include "workbench/data/TableDataView.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <random>

using Standin::Column;
using Standin::SqlType;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    Standin::Scenario scenario;
    scenario.rule(Standin::Rule::exact(QStringLiteral("SELECT * FROM [dbo].[big]"))
                      .reply(Standin::Reply().generate(benchColumns(), count, benchValue)));
    scenario.rule(
        Standin::Rule::exact(QStringLiteral("EXEC sp_pkeys @table_name = N'big', @table_owner = N'dbo'"))
            .reply(Standin::Reply().resultSet(
                {Column("TABLE_QUALIFIER", SqlType::NVarChar, 128),
                 Column("TABLE_OWNER", SqlType::NVarChar, 128), Column("TABLE_NAME", SqlType::NVarChar, 128),
                 Column("COLUMN_NAME", SqlType::NVarChar, 128), Column("KEY_SEQ", SqlType::SmallInt),
                 Column("PK_NAME", SqlType::NVarChar, 128)},
                {{"bench", "dbo", "big", "id", 1, "PK_big"}})));
    Standin::Server server(scenario);
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "stand-in server: %s\n", qPrintable(error));
        return 1;
    }

    TFrmReview window;
    setAppExceptionHandler(
        [](QObject *, const std::exception &e) { std::fprintf(stderr, "error: %s\n", e.what()); });
    window.resize(1000, 700);
    window.show();
    window.Connect->open(QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,%1;User ID=sa;Password=pw")
                             .arg(server.port()));
    window.cbTables->addItem(QStringLiteral("dbo.big"), QVariant::fromValue(db::ObjectName("dbo", "big")));
    window.cbTables->setCurrentIndex(0);
    window.edMaxRec->setText(QStringLiteral("0"));
    QApplication::processEvents();

    const qint64 rssBefore = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    double firstBlockMs = -1, firstPaintMs = -1;
    QAbstractItemView *grid = window.DBGridEh;
    // The first block reaches the table (before it joins the view); the grid paints it at
    // the next turn of the event loop, as it would on the screen.
    QObject::connect(window.FTableData, &TableDataView::tableOpened, [&](bool) {
        const db::Recordset *rows = window.FTableData->table().get();
        QObject::connect(rows, &db::Recordset::rowsAboutToBeAppended, grid, [&] {
            if (firstBlockMs < 0)
                firstBlockMs = timer.nsecsElapsed() / 1e6;
        });
        QObject::connect(rows, &db::Recordset::rowsAppended, grid, [&] {
            if (firstPaintMs >= 0)
                return;
            firstPaintMs = 0;
            QTimer::singleShot(0, grid, [&] {
                grid->viewport()->repaint();
                firstPaintMs = timer.nsecsElapsed() / 1e6;
            });
        });
    });
    QEventLoop loop;
    QObject::connect(window.FTableData, &TableDataView::fetchEnded, &loop, &QEventLoop::quit);
    window.cbTablesChange();
    const double clickMs = timer.nsecsElapsed() / 1e6;
    if (window.FTableData->isFetching())
        loop.exec();
    const double allRowsMs = timer.nsecsElapsed() / 1e6;
    const qint64 peakKb = statusKb("VmHWM:");
    const qint64 rssAfter = statusKb("VmRSS:");

    // The same read through the data layer alone (whole, before the view sees it), for the
    // view's own share of the time.
    double tableMs = 0;
    {
        db::Table bare;
        bare.setConnection(window.Connect);
        bare.setTableName(db::ObjectName("dbo", "big"));
        QElapsedTimer tableTimer;
        tableTimer.start();
        bare.open();
        tableMs = tableTimer.nsecsElapsed() / 1e6;
    }

    const auto &table = *window.FTableData->table();
    const qint64 rows = table.recordCount();
    // What the rows weigh on the wire's terms: each value's own bytes.
    qint64 payload = 0;
    for (qint64 row = 0; row < rows; ++row)
        payload += benchPayload(row);

    // A screen of rows at random places: formatting its cells as the grid asks for them, and
    // painting it whole.
    QAbstractItemModel *model = window.DBGridEh->model();
    const int screenRows = qMax(1, window.DBGridEh->viewport()->height() /
                                       window.DBGridEh->verticalHeader()->defaultSectionSize());
    std::mt19937 random(1);
    const int screens = 2000;
    QElapsedTimer format;
    format.start();
    qint64 chars = 0;
    for (int screen = 0; screen < screens; ++screen) {
        const int top = int(random() % quint32(qMax<qint64>(1, rows - screenRows)));
        for (int r = top; r < top + screenRows && r < rows; ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                chars += model->data(model->index(r, c)).toString().size();
                chars += model->data(model->index(r, c), Qt::TextAlignmentRole).toInt();
            }
    }
    const double formatMs = format.nsecsElapsed() / 1e6 / screens;
    const int paints = 200;
    QElapsedTimer paint;
    paint.start();
    for (int screen = 0; screen < paints; ++screen) {
        window.DBGridEh->verticalScrollBar()->setValue(int(random() % quint32(qMax<qint64>(1, rows))));
        window.DBGridEh->viewport()->repaint();
    }
    const double paintMs = paint.nsecsElapsed() / 1e6 / paints;

    const double payloadKb = payload / 1024.0;
    std::printf("rows: %lld, columns: %d, screen: %d rows\n", static_cast<long long>(rows),
                model->columnCount(), screenRows);
    std::printf("choosing the table returns after %.1f ms; first block in at %.1f ms\n", clickMs,
                firstBlockMs);
    std::printf("first block to first rows painted: %.1f ms (goal <= 50 ms, ratio %.2f)\n",
                firstPaintMs - firstBlockMs, (firstPaintMs - firstBlockMs) / 50.0);
    std::printf("every row in (key read, editable): %.1f ms; the data layer's whole open alone: %.1f ms "
                "(view/layer %.2f)\n",
                allRowsMs, tableMs, allRowsMs / qMax(1.0, tableMs));
    std::printf(
        "a screen of random rows formatted: %.3f ms (goal < 1 ms, ratio %.2f); painted whole: %.3f ms\n",
        formatMs, formatMs / 1.0, paintMs);
    std::printf("memory: peak %.1f MB, settled %.1f MB above the start for %.1f MB of payload "
                "(peak ratio %.2f, settled ratio %.2f, goal <= 2); store %.1f MB\n",
                (peakKb - rssBefore) / 1024.0, (rssAfter - rssBefore) / 1024.0, payloadKb / 1024.0,
                (peakKb - rssBefore) / payloadKb, (rssAfter - rssBefore) / payloadKb,
                table.store().bytesUsed() / 1048576.0);
    if (chars == 42)
        std::printf(" ");
    return 0;
}

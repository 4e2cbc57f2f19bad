// Opens a table of a million rows on the main window's "View" page, as the user does by
// choosing it, against the stand-in server; prints the time until the grid shows its first
// rows, the time to format and to paint a screen of rows at random places, and the memory
// the rows take against their payload.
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
#include <QFile>
#include <QScrollBar>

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
    QElapsedTimer timer;
    timer.start();
    window.cbTablesChange();
    const double openMs = timer.nsecsElapsed() / 1e6;
    window.DBGridEh->viewport()->repaint();
    const double firstRowsMs = timer.nsecsElapsed() / 1e6;
    const qint64 rssAfter = statusKb("VmRSS:");

    // The same read through the data layer alone, for the view's own share of the time.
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

    std::printf("rows: %lld, columns: %d, screen: %d rows\n", static_cast<long long>(rows),
                model->columnCount(), screenRows);
    std::printf("open (read, key, grid, form view): %.1f ms; first rows painted: %.1f ms\n", openMs,
                firstRowsMs);
    std::printf("the data layer's table open alone: %.1f ms (view/layer %.2f)\n", tableMs,
                openMs / qMax(1.0, tableMs));
    std::printf("a screen of random rows formatted: %.3f ms (goal < 1 ms); painted whole: %.3f ms\n",
                formatMs, paintMs);
    std::printf("memory: %.1f MB resident for %.1f MB of payload (ratio %.2f, goal <= 2); store %.1f MB\n",
                (rssAfter - rssBefore) / 1024.0, payload / 1048576.0,
                double((rssAfter - rssBefore) * 1024) / double(qMax<qint64>(1, payload)),
                table.store().bytesUsed() / 1048576.0);
    if (chars == 42)
        std::printf(" ");
    return 0;
}

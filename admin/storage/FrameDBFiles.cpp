#include "admin/storage/FrameDBFiles.h"

#include "admin/ListColumns.h"
#include "admin/storage/UsageBars.h"
#include "db/Connection.h"
#include "ui_FrameDBFiles.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QHeaderView>
#include <QPainter>
#include <QScopeGuard>
#include <QStyledItemDelegate>

namespace
{

enum FileColumn { ColName, ColFileName, ColFileGroup, ColSize, ColPercent, ColMaxSize, ColGrowth, ColUsage };

const QColor GridGrey(128, 128, 128);

// The grid's cells are drawn by the frame.
class FilesDelegate : public QStyledItemDelegate
{
public:
    explicit FilesDelegate(TFrameDBFiles *frame) : QStyledItemDelegate(frame), m_frame(frame) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == ColPercent)
            m_frame->dbgFilesDrawColumnCell(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }

private:
    TFrameDBFiles *m_frame;
};

} // namespace

TFrameDBFiles::TFrameDBFiles(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TFrameDBFiles>())
{
    ui->setupUi(this);
    QPalette grid = ui->dbgFiles->palette();
    grid.setColor(QPalette::Base, GridGrey);
    grid.setColor(QPalette::AlternateBase, GridGrey);
    grid.setColor(QPalette::Text, Qt::white);
    ui->dbgFiles->setPalette(grid);
    QPalette titles = ui->dbgFiles->horizontalHeader()->palette();
    titles.setColor(QPalette::ButtonText, Qt::black);
    ui->dbgFiles->horizontalHeader()->setPalette(titles);
    QPalette panel = ui->Panel1->palette();
    panel.setColor(QPalette::Window, GridGrey);
    ui->Panel1->setPalette(panel);
    for (QLabel *field : {ui->stSize, ui->stFree}) {
        QPalette p = field->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Window, GridGrey);
        field->setPalette(p);
        field->setAutoFillBackground(true);
    }
    ui->dbgFiles->setItemDelegate(new FilesDelegate(this));
    const int widths[] = {131, 105, 85, 150, 211, 80, 51, 52};
    for (int c = 0; c < 8; ++c)
        ui->dbgFiles->setColumnWidth(c, widths[c]);
    widenToTitles(ui->dbgFiles);
    // "Usage" fills the rest of the grid, or is as wide as its texts when the columns before it
    // take the room.
    keepLastColumnFilled(ui->dbgFiles, widths[ColUsage]);
    ui->pbTrans->installEventFilter(this);
}

TFrameDBFiles::~TFrameDBFiles() = default;

void TFrameDBFiles::LoadFiles(db::Recordset &Files)
{
    mdFiles.clear();
    FOpen = true;
    // The grid shows what was read, also when the statistics fail.
    auto show = qScopeGuard([this] { fillGrid(); });
    int counter = 0;
    if (Files.isOpen()) {
        for (Files.first(); !Files.eof(); Files.next())
            mdFiles.append(fileRowFromListing(Files, ++counter));
    }
    sortFileRows(mdFiles);

    WorkbenchHost *host = Workbench();
    const QString sessionDb = host->options().DBName;
    const QString dbName = DBName;
    const bool switched = dbName.compare(sessionDb, Qt::CaseInsensitive) != 0;
    QList<TFileStat> stats;
    runOnOwnConnection(host->sessionConnection(), [&](db::Connection &cmd) {
        std::exception_ptr failure;
        try {
            if (switched)
                cmd.executeNoRecords(useDatabaseStatement(dbName));
            const db::Results results = cmd.execute(QStringLiteral("DBCC showfilestats"));
            if (!results.isEmpty() && results.at(0) && results.at(0)->isOpen())
                stats = readFileStats(*results.at(0));
        } catch (...) {
            failure = std::current_exception();
        }
        if (switched) {
            try {
                cmd.executeNoRecords(useDatabaseStatement(sessionDb));
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    });
    applyFileStats(mdFiles, stats);
    show.dismiss();
    fillGrid(); // before the log space is read: the grid paints meanwhile
    LoadLogSpace();
}

void TFrameDBFiles::LoadFiles(const db::Results &helpdb, const QString &dbName)
{
    const db::RecordsetPtr files = helpdb.count() > 1 ? helpdb.at(1) : nullptr;
    if (!files || !files->isOpen())
        return;
    DBName = dbName;
    LogUsage = 0;
    LoadFiles(*files);
    files->close();
}

void TFrameDBFiles::LoadLogSpace()
{
    const db::Results results =
        runOffThread(Workbench()->sessionConnection(), QStringLiteral("DBCC SQLPERF ( LOGSPACE )"));
    if (results.isEmpty() || !results.at(0))
        return;
    const TLogSpace space = logSpaceOf(*results.at(0), DBName);
    if (!space.Found)
        return;
    ui->stSize->setText(formatKilobytes2(space.LogSizeKB));
    ui->stFree->setText(formatKilobytes2(space.FreeKB));
    LogUsage = space.Usage;
    ui->pbTrans->update();
}

const TFileRow *TFrameDBFiles::CurrentFile() const
{
    const int row = ui->dbgFiles->currentRow();
    return FOpen && row >= 0 && row < mdFiles.size() ? &mdFiles.at(row) : nullptr;
}

void TFrameDBFiles::fillGrid()
{
    QTableWidget *grid = ui->dbgFiles;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(int(mdFiles.size()));
    for (int r = 0; r < mdFiles.size(); ++r) {
        const TFileRow &f = mdFiles.at(r);
        const QString cells[] = {f.NAME,    f.FILENAME, f.FILEGROUP, f.SIZE,
                                 QString(), f.MAXSIZE,  f.GROWTH,    f.USAGE};
        for (int c = 0; c < 8; ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        grid->item(r, ColSize)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Paths and growth texts read whole: a column grows with its texts, never below the width
    // it was given (the grid scrolls sideways when it outgrows the window).
    widenColumns(grid);
    fillLastColumn(grid);
    if (!mdFiles.isEmpty())
        grid->setCurrentCell(0, 0);
    grid->setUpdatesEnabled(true);
}

void TFrameDBFiles::dbgFilesDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    const int row = index.row();
    if (row < 0 || row >= mdFiles.size())
        return;
    const TFileRow &f = mdFiles.at(row);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = ui->dbgFiles->palette();
    if (f.USAGE == QLatin1String("data only")) {
        DrawUsageBar(*painter, option.rect, selected, f.PERCENT, palette.color(QPalette::Base),
                     palette.color(QPalette::Highlight));
        return;
    }
    painter->save();
    painter->fillRect(option.rect,
                      selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("n/a"));
    painter->restore();
}

void TFrameDBFiles::pbTransPaint()
{
    QPainter canvas(ui->pbTrans);
    DrawUsageBar(canvas, ui->pbTrans->rect(), false, LogUsage, ui->dbgFiles->palette().color(QPalette::Base),
                 palette().color(QPalette::Highlight));
}

bool TFrameDBFiles::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->pbTrans && event->type() == QEvent::Paint) {
        pbTransPaint();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

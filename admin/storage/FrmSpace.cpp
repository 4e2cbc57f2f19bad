#include "admin/storage/FrmSpace.h"

#include "admin/ListColumns.h"
#include "admin/storage/FrameDBFiles.h"
#include "admin/storage/FrmShrink.h"
#include "admin/storage/UsageBars.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrameDBFiles.h"
#include "ui_FrmSpace.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QHorizontalPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QValueAxis>

#include <algorithm>
#include <exception>

namespace
{

// The update and defragment statements may run for a long time.
constexpr int UpdateTimeout = 3000000;

enum TableColumn { TblName, TblRows, TblReserved, TblData, TblIdx, TblUnused };
enum IndexColumn { IdxStatus, IdxTable, IdxName, IdxClustered, IdxSize };

const char *const TableFields[] = {"NAME", "ROWS", "RESERVED", "DATA", "IDX", "UNUSED"};
const char *const IndexFields[] = {"STATUS", "TBLNAME", "IDXNAME", "ISCLUST", "SIZE"};

const QColor SliceColours[] = {Qt::black, QColor(192, 192, 192), Qt::white};

// Cells drawn by the window itself, the others the default way.
class CellPainter : public QStyledItemDelegate
{
public:
    using Draw = std::function<bool(QPainter *, const QStyleOptionViewItem &, const QModelIndex &)>;
    CellPainter(QObject *parent, Draw draw) : QStyledItemDelegate(parent), m_draw(std::move(draw)) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_draw(painter, option, index))
            QStyledItemDelegate::paint(painter, option, index);
    }

private:
    Draw m_draw;
};

// The first result of a reply, when it has rows.
db::RecordsetPtr firstResult(const db::Results &results)
{
    return results.isEmpty() || !results.at(0) || !results.at(0)->isOpen() ? nullptr : results.at(0);
}

QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

void setSortMark(QTableWidget *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, Qt::DescendingOrder);
}

} // namespace

TFrmSpace::TFrmSpace(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Space usage"), launcher), ui(std::make_unique<Ui::TFrmSpace>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Space usage"));
    ui->Frame->ui->dbgFiles->horizontalHeaderItem(3)->setText(QStringLiteral("Allocated : Free space (KB)"));
    widenToTitles(ui->Frame->ui->dbgFiles);
    const QFrame *shapes[] = {ui->Shape1, ui->Shape2, ui->Shape3};
    for (int i = 0; i < 3; ++i) {
        QPalette p = shapes[i]->palette();
        p.setColor(QPalette::Window, SliceColours[i]);
        const_cast<QFrame *>(shapes[i])->setPalette(p);
    }

    // The pie of the database page.
    Series1 = new QPieSeries;
    Series1->setPieStartAngle(5);
    Series1->setPieEndAngle(365);
    auto *pie = new QChart;
    pie->addSeries(Series1);
    pie->legend()->hide();
    pie->setBackgroundVisible(false);
    pie->setMargins(QMargins(0, 0, 0, 0));
    Chart = new QChartView(pie, ui->pnlChart);
    Chart->setRenderHint(QPainter::Antialiasing);
    ui->pnlChart->layout()->addWidget(Chart);

    // The stacked bar of the selected table.
    auto *bars = new QHorizontalPercentBarSeries;
    bars->setBarWidth(1.0);
    for (int i = 0; i < 3; ++i) {
        auto *set = new QBarSet(QString());
        set->setColor(SliceColours[i]);
        set->setBorderColor(Qt::black);
        bars->append(set);
        m_barSets.append(set);
    }
    auto *distribution = new QChart;
    distribution->setTitle(QStringLiteral("Space distribution"));
    distribution->addSeries(bars);
    auto *axis = new QValueAxis;
    axis->setRange(0, 100);
    distribution->addAxis(axis, Qt::AlignBottom);
    bars->attachAxis(axis);
    distribution->legend()->hide();
    distribution->setMargins(QMargins(0, 0, 0, 0));
    chTbl = new QChartView(distribution, ui->pnlTblChart);
    ui->pnlTblChart->layout()->addWidget(chTbl);
    ui->splTables->setSizes({300, 110});

    ui->dbgTables->setItemDelegate(
        new CellPainter(this, [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) {
            if (i.column() != TblRows && i.column() != TblReserved)
                return false;
            dbgTablesDrawColumnCell(p, o, i);
            return true;
        }));
    ui->dbgIdx->setItemDelegate(
        new CellPainter(this, [this](QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) {
            if (i.column() != IdxStatus && i.column() != IdxClustered && i.column() != IdxSize)
                return false;
            dbgIdxDrawColumnCell(p, o, i);
            return true;
        }));
    for (int c = 0; c < 3; ++c)
        ui->dbgTables->setColumnWidth(c, 200);
    const int idxWidths[] = {18, 152, 211, 52, 373};
    for (int c = 0; c < 5; ++c)
        ui->dbgIdx->setColumnWidth(c, idxWidths[c]);
    widenToTitles(ui->dbgIdx);

    connectGuarded(ui->FlatButton4, &QPushButton::clicked, this, &TFrmSpace::FlatButton4Click);
    connectGuarded(ui->FlatButton3, &QPushButton::clicked, this, &TFrmSpace::FlatButton3Click);
    connectGuarded(ui->FlatButton5, &QPushButton::clicked, this, &TFrmSpace::FlatButton5Click);
    connectGuarded(ui->btnEdit, &QPushButton::clicked, this, &TFrmSpace::btnEditClick);
    connectGuarded(ui->btnNew, &QPushButton::clicked, this, &TFrmSpace::btnNewClick);
    connectGuarded(ui->FlatButton1, &QPushButton::clicked, this, &TFrmSpace::FlatButton1Click);
    connectGuarded(ui->FlatButton2, &QPushButton::clicked, this, &TFrmSpace::FlatButton2Click);
    connectGuarded(ui->btnDefr, &QPushButton::clicked, this, &TFrmSpace::btnDefrClick);
    connect(ui->dbgTables->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { dbgTablesTitleBtnClick(column); }, ui->dbgTables));
    connect(ui->dbgIdx->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { dbgIdxTitleBtnClick(column); }, ui->dbgIdx));
    connect(ui->dbgTables, &QTableWidget::currentCellChanged, this,
            guard([this] { mdMainAfterScroll(); }, ui->dbgTables));
    resize(800, 560);
}

TFrmSpace::~TFrmSpace() = default;

void TFrmSpace::Prepare(const QStringList &tables, const QList<db::ObjectName> &names, int serverVersion)
{
    FTableSort.clear();
    FIndexSort.clear();
    for (QBarSet *set : m_barSets) {
        set->remove(0, set->count());
        set->append(0);
    }
    ui->cbTables->clear();
    ui->cbTables->addItem(QStringLiteral("<All>"));
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // The filter matches "owner.name", whether or not the caption shows the owner.
        const db::ObjectName name = i < names.size() ? names.at(i) : db::ObjectName();
        ui->cbTables->addItem(tables.at(i),
                              name.name.isEmpty() ? QVariant() : QVariant(name.owner + u'.' + name.name));
    }
    ui->btnDefr->setEnabled(serverVersion > 7);
}

// ---- the database page

void TFrmSpace::RefreshDatabaseTab()
{
    // The files are listed also when the summary cannot be read (a login that may not run DBCC
    // SHOWFILESTATS gets the server's refusal): the first failure is reported once both have
    // been tried.
    Working working(this);
    std::exception_ptr failure;
    try {
        LoadDatabaseSummary();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        const QString dbName = Workbench()->options().DBName;
        ui->Frame->LoadFiles(runOffThread(m_connection, helpdbStatement(dbName)), dbName);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TFrmSpace::LoadDatabaseSummary()
{
    QList<TFileStat> stats;
    QString dataText, indexText;
    // A connection of its own, on the same database.
    runOnOwnConnection(m_connection, [&](db::Connection &cmd) {
        if (const db::RecordsetPtr rs = firstResult(cmd.execute(QStringLiteral("DBCC showfilestats"))))
            stats = readFileStats(*rs);
        const db::Results used = cmd.execute(QStringLiteral("sp_spaceused"));
        const db::RecordsetPtr second = used.count() > 1 ? used.at(1) : nullptr;
        if (second && second->isOpen() && !second->isEmpty()) {
            second->first();
            indexText = VarToStrNull(second->value(QStringLiteral("index_size")));
            dataText = VarToStrNull(second->value(QStringLiteral("data")));
        }
    });
    const double unused = unusedKilobytes(stats);
    const double data = readKilobytes(dataText);
    const double index = readKilobytes(indexText);
    ui->stData->setText(formatKilobytes(data));
    ui->stIndex->setText(formatKilobytes(index));
    ui->stUnused->setText(formatKilobytes(unused));
    Series1->clear();
    const double values[] = {data, index, unused};
    for (int i = 0; i < 3; ++i) {
        QPieSlice *slice = Series1->append(QString(), values[i]);
        slice->setColor(SliceColours[i]);
        slice->setBorderColor(Qt::black);
    }
}

QList<double> TFrmSpace::PieValues() const
{
    QList<double> values;
    for (const QPieSlice *slice : Series1->slices())
        values << slice->value();
    return values;
}

void TFrmSpace::FlatButton4Click()
{
    if (!IsWorking())
        RefreshDatabaseTab();
}

void TFrmSpace::FlatButton3Click()
{
    if (IsWorking())
        return;
    Working working(this);
    WaitGuard wait(2, QString());
    wait.step();
    runOffThread(m_connection, QStringLiteral("DBCC UPDATEUSAGE (0) WITH NO_INFOMSGS"), UpdateTimeout);
    RefreshDatabaseTab();
}

void TFrmSpace::FlatButton5Click()
{
    const TFileRow *file = ui->Frame->CurrentFile();
    if (!ui->Frame->FilesOpen() || !file || IsWorking())
        return;
    Working working(this);
    const QString name = file->NAME;
    if (ShowShrinkFile(m_connection, name, allocatedKilobytesText(file->SIZE)))
        RefreshDatabaseTab();
}

// ---- the tables page

void TFrmSpace::LoadTableSpace(bool sorted)
{
    FRowsTotal = 1.0;
    FReservedTotal = 1.0;
    mdMain.clear();
    FTablesOpen = true;
    // The grid shows what was read, also when the read fails.
    const auto show = qScopeGuard([this, sorted] {
        if (sorted)
            sortTables();
        fillTables();
    });
    db::Results results;
    {
        Working working(this);
        results = runOffThread(m_connection, tableSpaceBatch());
    }
    for (const db::RecordsetPtr &rs : results.all()) {
        if (!rs || !rs->isOpen())
            continue;
        for (rs->first(); !rs->eof(); rs->next()) {
            const TTableSpace row = tableSpaceRow(*rs);
            FRowsTotal += row.ROWS;
            FReservedTotal += row.RESERVED;
            mdMain.append(row);
        }
        break;
    }
}

void TFrmSpace::fillTables()
{
    QTableWidget *grid = ui->dbgTables;
    const QSignalBlocker quiet(grid);
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(int(mdMain.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < mdMain.size(); ++r) {
        const TTableSpace &t = mdMain.at(r);
        grid->setItem(r, TblName, cell(t.NAME));
        // A table that could not be measured shows "?" for its figures.
        const auto figure = [&t](double value) {
            return t.Measured ? formatKilobytes(value) : QStringLiteral("?");
        };
        grid->setItem(r, TblRows, cell(figure(t.ROWS), right));
        grid->setItem(r, TblReserved, cell(figure(t.RESERVED), right));
        grid->setItem(r, TblData, cell(figure(t.DATA), right));
        grid->setItem(r, TblIdx, cell(figure(t.IDX), right));
        grid->setItem(r, TblUnused, cell(figure(t.UNUSED), right));
    }
    grid->setUpdatesEnabled(true);
    grid->setCurrentCell(mdMain.isEmpty() ? -1 : 0, 0);
    mdMainAfterScroll();
}

void TFrmSpace::sortTables()
{
    const int column =
        FTableSort.isEmpty()
            ? -1
            : int(std::find(std::begin(TableFields), std::end(TableFields), FTableSort.toStdString()) -
                  std::begin(TableFields));
    std::stable_sort(mdMain.begin(), mdMain.end(), [column](const TTableSpace &a, const TTableSpace &b) {
        switch (column) {
        case TblName:
            return a.NAME.compare(b.NAME, Qt::CaseSensitive) > 0;
        case TblRows:
            return a.ROWS > b.ROWS;
        case TblReserved:
            return a.RESERVED > b.RESERVED;
        case TblData:
            return a.DATA > b.DATA;
        case TblIdx:
            return a.IDX > b.IDX;
        case TblUnused:
            return a.UNUSED > b.UNUSED;
        default:
            return false;
        }
    });
    setSortMark(ui->dbgTables, column);
}

void TFrmSpace::btnEditClick()
{
    if (!IsWorking())
        LoadTableSpace(true);
}

void TFrmSpace::dbgTablesTitleBtnClick(int column)
{
    if (column < 0 || column > TblUnused)
        return;
    FTableSort = QString::fromLatin1(TableFields[column]);
    sortTables();
    fillTables();
}

void TFrmSpace::selectTable(const db::ObjectName &table)
{
    for (int r = 0; r < mdMain.size(); ++r) {
        if (mdMain.at(r).Table == table) {
            ui->dbgTables->setCurrentCell(r, 0);
            return;
        }
    }
}

void TFrmSpace::btnNewClick()
{
    const TTableSpace *current = CurrentTableRow();
    if (!current || IsWorking())
        return;
    const db::ObjectName table = current->Table;
    Working working(this);
    WaitGuard wait(2, QString());
    wait.step();
    runOffThread(m_connection, updateTableUsageStatement(table), UpdateTimeout);
    LoadTableSpace();
    selectTable(table);
}

const TTableSpace *TFrmSpace::CurrentTableRow() const
{
    const int row = ui->dbgTables->currentRow();
    return FTablesOpen && row >= 0 && row < mdMain.size() ? &mdMain.at(row) : nullptr;
}

const TIndexSpace *TFrmSpace::CurrentIndexRow() const
{
    const int row = ui->dbgIdx->currentRow();
    return FIndexesOpen && row >= 0 && row < mdIdx.size() ? &mdIdx.at(row) : nullptr;
}

void TFrmSpace::mdMainAfterScroll()
{
    const TTableSpace *current = CurrentTableRow();
    const double values[] = {current ? current->DATA : 0, current ? current->IDX : 0,
                             current ? current->UNUSED : 0};
    for (int i = 0; i < 3; ++i) {
        if (m_barSets[i]->count() == 0)
            m_barSets[i]->append(values[i]);
        else
            m_barSets[i]->replace(0, values[i]);
    }
}

QList<double> TFrmSpace::TableBarValues() const
{
    QList<double> values;
    for (const QBarSet *set : m_barSets)
        values << (set->count() ? set->at(0) : 0);
    return values;
}

void TFrmSpace::dbgTablesDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const int row = index.row();
    if (row < 0 || row >= mdMain.size())
        return;
    const TTableSpace &t = mdMain.at(row);
    if (!t.Measured) {
        QStyledItemDelegate().paint(painter, option, index);
        return;
    }
    const bool rows = index.column() == TblRows;
    const double value = rows ? t.ROWS : t.RESERVED;
    const double total = rows ? FRowsTotal : FReservedTotal;
    const QPalette &palette = ui->dbgTables->palette();
    DrawValueBar(*painter, option.rect, option.state & QStyle::State_Selected, formatKilobytes(value),
                 value / total, palette.color(QPalette::Base), palette.color(QPalette::Highlight));
}

// ---- the indexes page

void TFrmSpace::LoadIndexSpace()
{
    QString rememberedTable, rememberedIndex;
    const TIndexSpace *current = CurrentIndexRow();
    const bool remembered = current != nullptr;
    if (current) {
        rememberedTable = current->TBLNAME;
        rememberedIndex = current->IDXNAME;
    }
    mdIdx.clear();
    FIndexesOpen = true;
    FIndexTotal = 1.0;
    const auto show = qScopeGuard([&] {
        sortIndexes();
        fillIndexes();
        int target = mdIdx.isEmpty() ? -1 : 0;
        if (remembered) {
            for (int r = 0; r < mdIdx.size(); ++r) {
                if (mdIdx.at(r).TBLNAME == rememberedTable && mdIdx.at(r).IDXNAME == rememberedIndex) {
                    target = r;
                    break;
                }
            }
        }
        ui->dbgIdx->setCurrentCell(target, target < 0 ? -1 : IdxTable);
    });
    db::Results results;
    {
        Working working(this);
        results = runOffThread(m_connection, indexSpaceQuery(ui->cbTables->currentData().isValid()
                                                                 ? ui->cbTables->currentData().toString()
                                                                 : ui->cbTables->currentText()));
    }
    const db::RecordsetPtr rs = firstResult(results);
    if (!rs)
        return;
    for (rs->first(); !rs->eof(); rs->next()) {
        const TIndexSpace row = indexSpaceRow(*rs);
        if (!IncludeIndexRow(row.ISCLUST, row.STATUS, ui->cbPrim->isChecked(), ui->cbAuto->isChecked()))
            continue;
        FIndexTotal += row.SIZE;
        mdIdx.append(row);
    }
}

void TFrmSpace::fillIndexes()
{
    QTableWidget *grid = ui->dbgIdx;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(int(mdIdx.size()));
    for (int r = 0; r < mdIdx.size(); ++r) {
        const TIndexSpace &i = mdIdx.at(r);
        grid->setItem(r, IdxStatus, cell(QString()));
        grid->setItem(r, IdxTable, cell(i.TBLNAME));
        grid->setItem(r, IdxName, cell(i.IDXNAME));
        grid->setItem(r, IdxClustered, cell(i.ISCLUST ? QStringLiteral("True") : QStringLiteral("False")));
        grid->setItem(r, IdxSize, cell(formatKilobytes(i.SIZE), Qt::AlignRight | Qt::AlignVCenter));
    }
    grid->setUpdatesEnabled(true);
}

void TFrmSpace::sortIndexes()
{
    const int column =
        FIndexSort.isEmpty()
            ? -1
            : int(std::find(std::begin(IndexFields), std::end(IndexFields), FIndexSort.toStdString()) -
                  std::begin(IndexFields));
    if (column > IdxStatus) {
        std::stable_sort(mdIdx.begin(), mdIdx.end(), [column](const TIndexSpace &a, const TIndexSpace &b) {
            switch (column) {
            case IdxTable:
                return a.TBLNAME.compare(b.TBLNAME, Qt::CaseSensitive) > 0;
            case IdxName:
                return a.IDXNAME.compare(b.IDXNAME, Qt::CaseSensitive) > 0;
            case IdxClustered:
                return a.ISCLUST > b.ISCLUST;
            default:
                return a.SIZE > b.SIZE;
            }
        });
    }
    setSortMark(ui->dbgIdx, column > IdxStatus ? column : -1);
}

void TFrmSpace::dbgIdxTitleBtnClick(int column)
{
    if (column <= IdxStatus || column > IdxSize)
        return;
    const TIndexSpace *current = CurrentIndexRow();
    const QString table = current ? current->TBLNAME : QString();
    const QString index = current ? current->IDXNAME : QString();
    FIndexSort = QString::fromLatin1(IndexFields[column]);
    sortIndexes();
    fillIndexes();
    for (int r = 0; r < mdIdx.size(); ++r) {
        if (mdIdx.at(r).TBLNAME == table && mdIdx.at(r).IDXNAME == index)
            ui->dbgIdx->setCurrentCell(r, IdxTable);
    }
}

void TFrmSpace::FlatButton1Click()
{
    if (!IsWorking())
        LoadIndexSpace();
}

void TFrmSpace::FlatButton2Click()
{
    const TIndexSpace *current = CurrentIndexRow();
    if (!current || IsWorking())
        return;
    const TIndexSpace index = *current;
    Working working(this);
    WaitGuard wait(2, QString());
    wait.step();
    runOffThread(m_connection, updateIndexUsageStatement(index.Table, index.IDXNAME), UpdateTimeout);
    LoadIndexSpace();
}

void TFrmSpace::btnDefrClick()
{
    const TIndexSpace *current = CurrentIndexRow();
    if (!current || IsWorking())
        return;
    const TIndexSpace index = *current;
    Working working(this);
    {
        HourGlass wait;
        const db::Results results =
            runOffThread(m_connection, indexDefragStatement(index.Table, index.IDXNAME), UpdateTimeout);
        if (const db::RecordsetPtr rs = firstResult(results)) {
            rs->first();
            const auto column = [&rs](int c) {
                return c < rs->fieldCount() && !rs->eof() ? VarToStrNull(rs->value(c)) : QString();
            };
            ModalBox::message(this, QMessageBox::Information,
                              indexDefragReport(column(0), column(1), column(2)));
        }
    }
    LoadIndexSpace();
}

void TFrmSpace::dbgIdxDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const int row = index.row();
    if (row < 0 || row >= mdIdx.size())
        return;
    const TIndexSpace &i = mdIdx.at(row);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = ui->dbgIdx->palette();
    if (index.column() == IdxSize) {
        DrawValueBar(*painter, option.rect, selected, formatKilobytes(i.SIZE), i.SIZE / FIndexTotal,
                     palette.color(QPalette::Base), palette.color(QPalette::Highlight));
        return;
    }
    painter->save();
    painter->fillRect(option.rect, palette.color(QPalette::Base));
    if (selected) {
        painter->setPen(palette.color(QPalette::Highlight));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    const int image = index.column() == IdxStatus ? IndexStatusImage(i.STATUS) : (i.ISCLUST ? 5 : 4);
    painter->drawPixmap(option.rect.topLeft(), storageImage(image));
    painter->restore();
}

void ShowSpaceUsage(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmSpace(host->sessionConnection(), launcher);
    form->Prepare(host->tableNames(), host->tableObjectNames(), host->options().ServerVersion);
    // Shown also when the first reading fails (a login that may not read the file statistics):
    // the other pages stay usable, and the window can be closed again.
    form->ShowToolAfter([form] { form->RefreshDatabaseTab(); });
}

#include "objtools/indexes/FrmIdxs.h"

#include "db/Connection.h"
#include "objtools/indexes/FrmIdxDefrag.h"
#include "objtools/indexes/FrmUpdStat.h"
#include "platform/ModalBox.h"
#include "ui_FrmIdxs.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QScopeGuard>
#include <QStyle>

// The compiled-in images live in a static library: their registration is pulled in by name
// (outside any namespace, where the registration function is).
static void loadImages()
{
    Q_INIT_RESOURCE(brontal_images);
}

namespace
{

constexpr int TableRole = Qt::UserRole + 1;
constexpr int StatisticRole = Qt::UserRole + 2;

// An image of the workbench's image list, by its number; the number stays on the cell.
void setImage(QTreeWidgetItem *row, int column, IndexListImage image)
{
    static const QHash<int, QString> files{{IndexImage, "idx_index"},
                                           {AutoStatOffImage, "idx_autostat_off"},
                                           {AutoStatOnImage, "idx_autostat_on"},
                                           {TableImage, "idx_table"},
                                           {ViewImage, "idx_view"},
                                           {StatisticsImage, "idx_statistic"},
                                           {AutoStatisticsImage, "idx_autostatistic"}};
    row->setIcon(column, QIcon(QStringLiteral(":/images/%1.svg").arg(files.value(image))));
    row->setData(column, TFrmIdxs::ImageRole, int(image));
}

// Rows ordered by name, as the lists keep them.
class NameOrderedItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int c = text(0).compare(other.text(0), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : text(0) < other.text(0);
    }
};

void fitColumns(QTreeWidget *list)
{
    for (int c = 0; c < list->columnCount(); ++c)
        list->resizeColumnToContents(c);
}

bool flag(const db::RecordsetPtr &rs, const QString &field)
{
    return VarToStrNull(rs->value(field)) == QLatin1String("1");
}

} // namespace

TFrmIdxs::TFrmIdxs(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Indexes"), launcher), ui(std::make_unique<Ui::TFrmIdxs>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Indexes"));
    for (QTreeWidget *list : {ui->lvIdx, ui->lvStat, ui->lvColDens})
        list->header()->setSectionsClickable(false);
    ui->Splitter1->setSizes({300, 150});
    connectGuarded(ui->btnRefresh, &QPushButton::clicked, this, &TFrmIdxs::btnRefreshClick);
    connect(ui->FlatButton1, &QPushButton::clicked, this,
            guard([this] { btnActionClick(true); }, ui->FlatButton1));
    connect(ui->btnDrop, &QPushButton::clicked, this, guard([this] { btnActionClick(false); }, ui->btnDrop));
    connectGuarded(ui->btnDefr, &QPushButton::clicked, this, &TFrmIdxs::btnDefrClick);
    connectGuarded(ui->FlatButton2, &QPushButton::clicked, this, &TFrmIdxs::FlatButton2Click);
    connectGuarded(ui->btnUpStat, &QPushButton::clicked, this, &TFrmIdxs::btnUpStatClick);
    connectGuarded(ui->btUpdStatEx, &QPushButton::clicked, this, &TFrmIdxs::btUpdStatExClick);
    connect(ui->lvStat, &QTreeWidget::currentItemChanged, this,
            guard([this] { lvStatChange(); }, ui->lvStat));
    resize(760, 460);
}

TFrmIdxs::~TFrmIdxs() = default;

void TFrmIdxs::Prepare(const QStringList &tables, int serverVersion, bool showOwner)
{
    ui->pc->setCurrentWidget(ui->tsGen);
    ui->cbTables->clear();
    ui->cbTables->addItem(QStringLiteral("<All>"));
    ui->cbTables->addItems(tables);
    ui->cbTables->setCurrentIndex(-1);
    ui->btnDefr->setEnabled(serverVersion > 7);
    m_showOwner = showOwner;
}

void TFrmIdxs::RefreshIndexList()
{
    HourGlass wait;
    ui->lvIdx->setUpdatesEnabled(false);
    const QTreeWidgetItem *selected = ui->lvIdx->currentItem();
    const QString remembered = selected && selected->isSelected() ? selected->text(0) : QString();
    ui->lvIdx->clear();
    TFrmWait *waitWindow = nullptr;
    const auto done = qScopeGuard([&] {
        WaitGuard close(waitWindow);
        fitColumns(ui->lvIdx);
        ui->lvIdx->setUpdatesEnabled(true);
        if (!remembered.isEmpty()) {
            for (int i = 0; i < ui->lvIdx->topLevelItemCount(); ++i) {
                if (ui->lvIdx->topLevelItem(i)->text(0) == remembered) {
                    ui->lvIdx->setCurrentItem(ui->lvIdx->topLevelItem(i));
                    break;
                }
            }
        }
    });
    const db::RecordsetPtr rs = m_connection.openQuery(IndexListQuery());
    if (!rs || !rs->isOpen())
        return;
    waitWindow = ShowWait(rs->recordCount(), QStringLiteral("Collecting indexes information..."));
    const QString filter = ui->cbTables->currentText();
    loadImages();
    for (rs->first(); !rs->eof(); rs->next()) {
        const auto step = qScopeGuard([&] { StepWait(waitWindow); });
        IndexEntry entry;
        entry.name = VarToStrNull(rs->value(QStringLiteral("name")));
        entry.table = db::ObjectName(VarToStrNull(rs->value(QStringLiteral("owner"))),
                                     VarToStrNull(rs->value(QStringLiteral("tblname"))));
        entry.isClustered = flag(rs, QStringLiteral("isclust"));
        entry.isUnique = flag(rs, QStringLiteral("isuniq"));
        entry.isPrimaryKey = flag(rs, QStringLiteral("ispk"));
        entry.isAuto = flag(rs, QStringLiteral("isauto"));
        entry.isStatistic = flag(rs, QStringLiteral("isstat"));
        entry.autoStat = VarToStrNull(rs->value(QStringLiteral("isASON")));
        entry.keyCount = VarToIntNull(rs->value(QStringLiteral("keycnt")), 0);
        entry.indexId = VarToIntNull(rs->value(QStringLiteral("indid")), 0);
        entry.isView = VarToIntNull(rs->value(QStringLiteral("IsView")), 0) != 0;
        entry.depth = rs->value(QStringLiteral("Depth"));
        const QString tableText = entry.table.caption(m_showOwner);
        if (!indexEntryShown(entry, tableText, filter, ui->cbAuto->isChecked(), ui->cbUser->isChecked()))
            continue;
        // The key columns of the owner's table: another owner's table of that name has others.
        const QString columns = GetIndexColumnList(m_connection, entry.table, entry.indexId, entry.keyCount);
        auto *row = new NameOrderedItem(
            {entry.name, tableText, cupsText(entry), VarToStrNull(entry.depth), entry.autoStat, columns});
        row->setData(0, TableRole, QVariant::fromValue(entry.table));
        row->setData(0, StatisticRole, entry.isStatistic);
        // The kind of entry, table or view, automatic statistics on or off.
        setImage(row, 0, indexRowImage(entry));
        setImage(row, 1, tableCellImage(entry));
        setImage(row, 4, autoStatCellImage(entry.autoStat));
        ui->lvIdx->addTopLevelItem(row);
    }
    ui->lvIdx->sortItems(0, Qt::AscendingOrder);
}

void TFrmIdxs::openPrivateConnection()
{
    if (cnt && cnt->isOpen())
        return;
    cnt = std::make_unique<db::Connection>();
    cnt->setCommandTimeout(3000000);
    try {
        cnt->setConnectionString(m_connection.connectionString());
        OpenUnderWaitWindow(*cnt);
        m_privateFailure.clear();
    } catch (const std::exception &e) {
        m_privateFailure = QString::fromUtf8(e.what());
    }
}

void TFrmIdxs::ReadStatistics(const QString &IndexName, const db::ObjectName &Table, bool IsStatistic,
                              TStatInfo &Info)
{
    Info = TStatInfo();
    Info.IsStatistic = IsStatistic;
    try {
        openPrivateConnection();
        if (!m_privateFailure.isEmpty())
            throw std::runtime_error(m_privateFailure.toStdString());
        const db::Results results = cnt->execute(ShowStatisticsStatement(Table, IndexName));
        const db::RecordsetPtr header = results.isEmpty() ? nullptr : results.at(0);
        if (!header || !header->isOpen() || header->isEmpty())
            throw std::runtime_error("The server returned no statistics header.");
        header->first();
        Info.Updated = VarToStrNull(header->value(QStringLiteral("Updated")));
        Info.Rows = header->value(QStringLiteral("Rows")).toInt();
        Info.RowsSampled = header->value(QStringLiteral("Rows Sampled")).toInt();
        Info.Steps = header->value(QStringLiteral("Steps")).toInt();
        Info.Density = header->value(QStringLiteral("Density")).toDouble();
        Info.AvgKeyLength = header->value(QStringLiteral("Average Key length")).toDouble();
        if (results.count() > 1 && results.at(1) && results.at(1)->isOpen()) {
            const db::RecordsetPtr vector = results.at(1);
            for (vector->first(); !vector->eof(); vector->next())
                Info.AllDensity.append({vector->value(QStringLiteral("All density")).toDouble(),
                                        VarToStrNull(vector->value(QStringLiteral("Columns")))});
        }
        Info.LowSelectivity = lowSelectivity(Info.Rows, Info.AllDensity);
        const db::RecordsetPtr mod = m_connection.openQuery(RowModCounterStatement(Table, IndexName));
        if (mod && mod->isOpen() && !mod->isEmpty()) {
            mod->first();
            Info.ModRows = VarToIntNull(mod->value(0), 0);
        }
    } catch (const std::exception &e) {
        Info.Rows = -1;
        Info.ErrorText = QString::fromUtf8(e.what());
    }
}

const TStatInfo *TFrmIdxs::StatInfo(const QTreeWidgetItem *row) const
{
    const auto it = m_stats.constFind(row);
    return it == m_stats.constEnd() ? nullptr : &it.value();
}

void TFrmIdxs::UpdateStatRow(QTreeWidgetItem *Item, const TStatInfo &Info)
{
    m_stats.insert(Item, Info);
    const QStringList cells = statisticsCells(Info);
    for (int i = 0; i < cells.size(); ++i)
        Item->setText(2 + i, cells[i]);
    const bool marked = Info.Rows == -1 || Info.LowSelectivity;
    Item->setIcon(0, marked ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

void TFrmIdxs::btnShowStatClick()
{
    WaitGuard wait(ui->lvIdx->topLevelItemCount(), QStringLiteral("Collecting statistic information..."));
    ui->lvStat->setUpdatesEnabled(false);
    ui->lvStat->clear();
    m_stats.clear();
    cnt.reset();
    const auto done = qScopeGuard([this] {
        fitColumns(ui->lvStat);
        ui->lvStat->setUpdatesEnabled(true);
        cnt.reset();
    });
    for (int i = 0; i < ui->lvIdx->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *general = ui->lvIdx->topLevelItem(i);
        auto *row = new NameOrderedItem(ui->lvStat, {general->text(0), general->text(1)});
        row->setData(0, TableRole, general->data(0, TableRole));
        TStatInfo info;
        ReadStatistics(general->text(0), general->data(0, TableRole).value<db::ObjectName>(),
                       general->data(0, StatisticRole).toBool(), info);
        UpdateStatRow(row, info);
        wait.step();
    }
    ui->lvStat->sortItems(0, Qt::AscendingOrder);
    // A private connection that could not open is said once, not read as "no statistics".
    if (!m_privateFailure.isEmpty())
        ShowErrorText(QStringLiteral("The statistics could not be read: %1").arg(m_privateFailure),
                      QString());
}

QList<TFrmIdxs::Acted> TFrmIdxs::actedRows() const
{
    const bool general = ui->pc->currentWidget() == ui->tsGen && !ui->lvIdx->selectedItems().isEmpty();
    QTreeWidget *list = general ? ui->lvIdx : ui->lvStat;
    QList<Acted> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        bool isStatistic = false;
        if (general) {
            isStatistic = row->data(0, StatisticRole).toBool();
        } else if (const TStatInfo *info = StatInfo(row)) {
            isStatistic = info->IsStatistic;
        }
        rows.append({row->text(0), row->data(0, TableRole).value<db::ObjectName>(), isStatistic});
    }
    return rows;
}

void TFrmIdxs::refreshActivePage()
{
    if (ui->pc->currentWidget() == ui->TsStat)
        btnShowStatClick();
    else
        RefreshIndexList();
}

void TFrmIdxs::btnRefreshClick()
{
    refreshActivePage();
}

void TFrmIdxs::btnActionClick(bool rebuild)
{
    const QList<Acted> rows = actedRows();
    if (rows.isEmpty())
        return;
    if (!rebuild) {
        const QString question = rows.size() == 1
                                     ? QStringLiteral("Drop [%1]?").arg(rows.first().name)
                                     : QStringLiteral("Drop %1 indexes and statistics?").arg(rows.size());
        if (ModalBox::message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    for (const Acted &row : rows) {
        const QString sql = rebuild ? ReindexStatement(row.table, row.name)
                                    : DropIndexStatement(row.table, row.name, row.isStatistic);
        // Each entry on its own: a failure is shown and the others still go.
        try {
            HourGlass wait;
            m_connection.executeNoRecords(sql);
        } catch (const std::exception &e) {
            ShowAdoErrors(&e, &m_connection, QString());
        }
    }
    refreshActivePage();
}

void TFrmIdxs::btnDefrClick()
{
    const QList<Acted> rows = actedRows();
    if (rows.isEmpty())
        return;
    HourGlass wait;
    const db::RecordsetPtr rs =
        m_connection.openQuery(IndexDefragStatement(rows.first().table, rows.first().name));
    if (rs && rs->isOpen() && !rs->isEmpty()) {
        rs->first();
        const QString report =
            defragReport(VarToStrNull(rs->value(0)), VarToStrNull(rs->value(1)), VarToStrNull(rs->value(2)));
        ModalBox::message(this, QMessageBox::Information, report);
    }
}

void TFrmIdxs::FlatButton2Click()
{
    const QList<Acted> rows = actedRows();
    if (!rows.isEmpty())
        ShowIndexExtents(rows.first().table, rows.first().name);
}

void TFrmIdxs::btnUpStatClick()
{
    for (int i = 0; i < ui->lvStat->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ui->lvStat->topLevelItem(i);
        if (!row->isSelected())
            continue;
        const db::ObjectName table = row->data(0, TableRole).value<db::ObjectName>();
        try {
            HourGlass wait;
            m_connection.executeNoRecords(UpdateStatisticsStatement(table, row->text(0)));
        } catch (const std::exception &e) {
            ShowAdoErrors(&e, &m_connection, QString());
        }
        TStatInfo info;
        ReadStatistics(row->text(0), table, StatInfo(row) && StatInfo(row)->IsStatistic, info);
        UpdateStatRow(row, info);
    }
    cnt.reset();
}

void TFrmIdxs::btUpdStatExClick()
{
    QTreeWidgetItem *row = ui->lvStat->currentItem();
    if (!row || !row->isSelected())
        return;
    const db::ObjectName table = row->data(0, TableRole).value<db::ObjectName>();
    if (!EditUpdateStatistics(m_connection, table, m_showOwner, row->text(0)))
        return;
    TStatInfo info;
    ReadStatistics(row->text(0), table, StatInfo(row) && StatInfo(row)->IsStatistic, info);
    UpdateStatRow(row, info);
    cnt.reset();
}

void TFrmIdxs::lvStatChange()
{
    const QTreeWidgetItem *row = ui->lvStat->currentItem();
    if (!row)
        return;
    ui->lvColDens->setUpdatesEnabled(false);
    ui->lvColDens->clear();
    const TStatInfo *info = StatInfo(row);
    if (info && row->text(2) != QLatin1String("N/A")) {
        for (const TDensity &d : info->AllDensity)
            new QTreeWidgetItem(ui->lvColDens, {formatDensity(d.Density), d.Columns,
                                                QString::number(predictedRows(info->Rows, d.Density))});
    }
    fitColumns(ui->lvColDens);
    ui->lvColDens->setUpdatesEnabled(true);
    // The General selection follows this row alone, so that a later action there acts on no
    // row the user did not choose.
    ui->lvIdx->clearSelection();
    for (int i = 0; i < ui->lvIdx->topLevelItemCount(); ++i) {
        QTreeWidgetItem *general = ui->lvIdx->topLevelItem(i);
        if (general->text(0) == row->text(0) && general->text(1) == row->text(1)) {
            general->setSelected(true);
            ui->lvIdx->setCurrentItem(general, 0, QItemSelectionModel::NoUpdate);
            break;
        }
    }
}

void ShowIndexes(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmIdxs(host->sessionConnection(), launcher);
    form->Prepare(host->tableNames(), host->options().ServerVersion, host->options().ShowOwner);
    form->ShowTool();
}

#include "admin/monitor/frmLock2.h"

#include "admin/monitor/MonitorImages.h"
#include "admin/monitor/MonitorRows.h"
#include "db/Connection.h"
#include "ui_frmLock2.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/ProcessInfo.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmNBWind.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/StatImages.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyle>

#include <optional>

namespace
{

const int gridWidths[] = {84, 70, 70, 60, 120, 120, 80, 80, 70, 70};

} // namespace

TfrmLock2::TfrmLock2(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Lock Info"), launcher), ui(std::make_unique<Ui::TfrmLock2>()),
      m_connection(connection), m_stat(makeStatImages())
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Lock Info"));
    const QStringList titles = lockGridTitles();
    ui->dbgMain->setColumnCount(titles.size());
    ui->dbgMain->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c)
        ui->dbgMain->setColumnWidth(c, gridWidths[c]);
    ui->dbgMain->verticalHeader()->hide();
    ui->dbgMain->verticalHeader()->setDefaultSectionSize(20);
    ui->dbgMain->setWordWrap(false);
    ui->dbgMain->horizontalHeader()->setSectionsClickable(true);
    ui->dbgMain->horizontalHeader()->setCursor(Qt::PointingHandCursor);
    ui->dbgMain->viewport()->installEventFilter(this);
    ui->splObjects->setSizes({200, 560});

    connectGuarded(ui->btnRefr, &QPushButton::clicked, this, &TfrmLock2::btnRefrClick);
    connectGuarded(ui->btnNames, &QPushButton::clicked, this, &TfrmLock2::btnNamesClick);
    connectGuarded(ui->tvObj, &QTreeWidget::itemSelectionChanged, this, &TfrmLock2::RefilterLocks);
    connectGuarded(ui->cbAllInfo, &QCheckBox::clicked, this, &TfrmLock2::RefilterLocks);
    connectGuarded(ui->cbBlocked, &QCheckBox::clicked, this, &TfrmLock2::RefilterLocks);
    connect(ui->dbgMain->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { dbgMainTitleBtnClick(column); }, this));
    connect(ui->dbgMain, &QTableWidget::cellClicked, this,
            guard([this](int row, int column) { dbgMainCellClick(row, column); }, this));
    resize(760, 460);
}

TfrmLock2::~TfrmLock2() = default;

void TfrmLock2::LoadDatabaseList()
{
    db::RecordsetPtr rs;
    {
        Working working(this);
        HourGlass wait;
        const db::Results results = runOffThread(m_connection, lockDatabasesStatement());
        rs = results.isEmpty() ? nullptr : results.at(0);
    }
    CheckAdoErrors(&m_connection);
    ui->cbDBs->clear();
    ui->cbDBs->addItem(QStringLiteral("<All>"), 0);
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next())
            ui->cbDBs->addItem(rs->value(0).toString(), rs->value(1).toInt());
    }
    ui->cbDBs->setCurrentIndex(0);
}

void TfrmLock2::btnRefrClick()
{
    RefreshLocks();
}

void TfrmLock2::RefreshLocks()
{
    if (IsWorking())
        return;
    HourGlass wait;
    m_loaded = false;
    ui->dbgMain->setRowCount(0);
    ui->dbgMain->setEnabled(false);
    ui->btnRefr->setEnabled(false);
    ui->btnNames->setEnabled(false);
    {
        const QSignalBlocker quiet(ui->tvObj);
        ui->tvObj->clear();
    }
    m_locks.clear();
    const auto done = qScopeGuard([this] {
        ui->dbgMain->setEnabled(true);
        ui->btnRefr->setEnabled(true);
        ui->btnNames->setEnabled(true);
        if (QTreeWidgetItem *first = ui->tvObj->topLevelItem(0)) {
            ui->tvObj->setCurrentItem(first); // the filter follows the selection
            if (ui->cbDBs->currentIndex() > 0)
                first->setExpanded(true);
        } else {
            RefilterLocks();
        }
    });
    try {
        // The statement runs off the window's thread so that the windows keep painting.
        db::Results results;
        {
            Working working(this);
            results = runOffThread(m_connection, locksStatement());
        }
        CheckAdoErrors(&m_connection);
        const db::RecordsetPtr rs = results.firstOpen();
        if (rs && rs->isOpen()) {
            for (rs->first(); !rs->eof(); rs->next())
                m_locks.append(lockRow(recordValues(*rs)));
            m_loaded = true;
            BuildLockTree();
        }
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, &m_connection);
    }
}

void TfrmLock2::BuildLockTree()
{
    const QSignalBlocker quiet(ui->tvObj);
    ui->tvObj->clear();
    QFont bold = ui->tvObj->font();
    bold.setBold(true);
    const auto addDatabase = [&](const QString &text, int dbid) {
        auto *node = new QTreeWidgetItem(ui->tvObj, {text});
        node->setData(0, KindRole, DatabaseNode);
        node->setData(0, NumberRole, dbid);
        node->setFont(0, bold);
        addTypeNodes(dbid, node);
        return node;
    };
    const int chosen = ui->cbDBs->currentIndex();
    if (chosen > 0) {
        QTreeWidgetItem *node = addDatabase(ui->cbDBs->itemText(chosen), ui->cbDBs->itemData(chosen).toInt());
        node->setIcon(0, QIcon(m_stat.at(0)));
        return;
    }
    for (int i = 1; i < ui->cbDBs->count(); ++i) {
        const int dbid = ui->cbDBs->itemData(i).toInt();
        const qint64 count = m_locks.databaseCount(dbid);
        QTreeWidgetItem *node = addDatabase(lockDatabaseNodeText(ui->cbDBs->itemText(i), count), dbid);
        node->setIcon(0, QIcon(m_stat.at(lockDatabaseImage(count, m_locks.total()))));
    }
}

void TfrmLock2::addTypeNodes(int dbid, QTreeWidgetItem *parent)
{
    for (const int type : lockTreeTypes()) {
        auto *node = new QTreeWidgetItem(parent, {lockTypeNodeText(type, m_locks.typeCount(dbid, type))});
        node->setData(0, KindRole, TypeNode);
        node->setData(0, NumberRole, type);
    }
}

LockFilter TfrmLock2::CurrentFilter() const
{
    LockFilter filter;
    filter.allAtDatabase = ui->cbAllInfo->isChecked();
    filter.blockedOnly = ui->cbBlocked->isChecked();
    const QList<QTreeWidgetItem *> selected = ui->tvObj->selectedItems();
    if (selected.isEmpty())
        return filter;
    const QTreeWidgetItem *node = selected.first();
    if (node->data(0, KindRole).toInt() == TypeNode && node->parent()) {
        filter.level = LockFilter::Type;
        filter.type = node->data(0, NumberRole).toInt();
        filter.dbid = node->parent()->data(0, NumberRole).toInt();
    } else {
        filter.level = LockFilter::Database;
        filter.dbid = node->data(0, NumberRole).toInt();
    }
    return filter;
}

void TfrmLock2::RefilterLocks()
{
    if (!m_loaded) {
        m_shown.clear();
        ui->dbgMain->setRowCount(0);
        return;
    }
    HourGlass wait;
    QTableWidget *grid = ui->dbgMain;
    grid->setUpdatesEnabled(false);
    const auto done = qScopeGuard([grid] { grid->setUpdatesEnabled(true); });
    m_shown = m_locks.shownRows(CurrentFilter(), m_sortField);
    const QStringList fields = lockGridFields();
    grid->setRowCount(int(m_shown.size()));
    QFont underlined = grid->font();
    underlined.setUnderline(true);
    for (int r = 0; r < m_shown.size(); ++r) {
        const LockRow &row = m_locks.rows().at(m_shown.at(r));
        for (int c = 0; c < fields.size(); ++c) {
            auto *cell = new QTableWidgetItem(m_locks.text(row, fields.at(c)));
            if (c == 0) {
                cell->setFont(underlined);
                if (!row.type.isEmpty() || lockBlocked(row))
                    cell->setIcon(QIcon(lockSpidImage(lockBlocked(row), row.type.trimmed().toInt())));
            }
            grid->setItem(r, c, cell);
        }
    }
}

QList<LockDatabase> TfrmLock2::chosenDatabases() const
{
    QList<LockDatabase> list;
    for (const auto &[dbid, count] : m_locks.databaseCounts()) {
        if (count == 0)
            continue;
        const int index = ui->cbDBs->findData(dbid);
        if (index > 0)
            list.append({dbid, ui->cbDBs->itemText(index)});
    }
    return list;
}

void TfrmLock2::btnNamesClick()
{
    if (IsWorking())
        return;
    HourGlass wait;
    const QList<LockDatabase> databases = chosenDatabases();
    const int version = Workbench()->options().ServerVersion;
    const QString objects = lockObjectNamesStatement(databases, version);
    const QString indexes = lockIndexNamesStatement(databases, version);
    // Both lists are read off the window's thread, in one turn of the connection.
    std::optional<QList<QPair<QPair<int, int>, QString>>> objectNames;
    std::optional<QList<QPair<QList<int>, QString>>> indexNames;
    {
        Working working(this);
        runOnConnection(m_connection, [&] {
            if (!objects.isEmpty()) {
                const db::RecordsetPtr rs = m_connection.openQuery(objects);
                if (rs && rs->isOpen()) {
                    objectNames.emplace();
                    for (rs->first(); !rs->eof(); rs->next()) {
                        if (!rs->isNull(0))
                            objectNames->append(
                                {{rs->value(0).toInt(), rs->value(1).toInt()}, rs->value(2).toString()});
                    }
                }
            }
            if (!indexes.isEmpty()) {
                const db::RecordsetPtr rs = m_connection.openQuery(indexes);
                if (rs && rs->isOpen()) {
                    indexNames.emplace();
                    for (rs->first(); !rs->eof(); rs->next()) {
                        if (!rs->isNull(0))
                            indexNames->append(
                                {{rs->value(0).toInt(), rs->value(1).toInt(), rs->value(2).toInt()},
                                 rs->value(3).toString()});
                    }
                }
            }
        });
    }
    if (objectNames)
        m_locks.setObjectNames(*objectNames);
    if (indexNames)
        m_locks.setIndexNames(*indexNames);
    RefilterLocks();
}

void TfrmLock2::dbgMainTitleBtnClick(int column)
{
    const QStringList fields = lockGridFields();
    if (column < 0 || column >= fields.size())
        return;
    m_sortField = fields.at(column);
    const QIcon marker = style()->standardIcon(QStyle::SP_ArrowDown);
    for (int c = 0; c < fields.size(); ++c)
        ui->dbgMain->horizontalHeaderItem(c)->setIcon(c == column ? marker : QIcon());
    RefilterLocks();
}

void TfrmLock2::dbgMainCellClick(int row, int column)
{
    if (!m_loaded || column != 0 || row < 0 || row >= m_shown.size())
        return;
    const QVariant spid = m_locks.rows().at(m_shown.at(row)).spid;
    if (spid.isNull() || IsWorking())
        return;
    const QPoint at = m_pressPoint;
    QString text;
    {
        Working working(this);
        HourGlass wait;
        text = GetProcessInfo(m_connection, spid.toInt());
    }
    ShowNoteWindow(at, text);
}

bool TfrmLock2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->dbgMain->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressPoint = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    return TToolWindow::eventFilter(watched, event);
}

void ShowLockInfo(db::Connection &connection, QAction *launcher)
{
    auto *form = new TfrmLock2(connection, launcher);
    form->ShowToolAfter([form] { form->LoadDatabaseList(); });
}

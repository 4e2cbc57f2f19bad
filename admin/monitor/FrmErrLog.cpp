#include "admin/monitor/FrmErrLog.h"

#include "admin/monitor/MonitorImages.h"
#include "db/Connection.h"
#include "ui_FrmErrLog.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/StatImages.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScopeGuard>

namespace
{

// An entry of the list, sorted by the rules of the log list.
class LogItem : public QTreeWidgetItem
{
public:
    explicit LogItem(const ErrorLogEntry &entry)
        : QTreeWidgetItem(QStringList{entry.date, entry.source, entry.message}), entry(entry)
    {
        if (entry.error)
            setIcon(0, errorEntryImage());
    }

    bool operator<(const QTreeWidgetItem &other) const override
    {
        return errorLogLessThan(treeWidget()->sortColumn(), entry, static_cast<const LogItem &>(other).entry);
    }

    ErrorLogEntry entry;
};

} // namespace

TFrmErrLog::TFrmErrLog(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Error Logs"), launcher), ui(std::make_unique<Ui::TFrmErrLog>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Error Log"));
    ui->lvWho->setColumnWidth(0, 170); // the date and, before it, the error mark
    ui->lvWho->setColumnWidth(1, 68);
    ui->lvWho->setColumnWidth(2, 300);
    ui->lvWho->header()->setSectionsClickable(true);
    ui->splMain->setSizes({340, 100});

    connect(ui->cbLogs, &QComboBox::activated, this, guard([this] { cbLogsChange(); }, this));
    connectGuarded(ui->btnRefersh, &QPushButton::clicked, this, &TFrmErrLog::btnRefershClick);
    connectGuarded(ui->lvWho, &QTreeWidget::itemSelectionChanged, this, &TFrmErrLog::lvWhoSelectItem);
    connect(ui->lvWho->header(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { lvWhoColumnClick(column); }, this));
    resize(760, 460);
}

TFrmErrLog::~TFrmErrLog() = default;

void TFrmErrLog::LoadLogList()
{
    ui->cbLogs->clear();
    try {
        db::RecordsetPtr rs;
        {
            Working working(this);
            HourGlass wait;
            const db::Results results = runOffThread(m_connection, enumErrorLogsStatement());
            rs = results.isEmpty() ? nullptr : results.at(0);
        }
        if (rs && rs->isOpen()) {
            for (rs->first(); !rs->eof(); rs->next()) {
                const int archive = rs->value(0).toInt();
                const QVariant size = rs->fieldCount() > 2 ? rs->value(2) : QVariant();
                ui->cbLogs->addItem(
                    errorLogListText(archive, rs->value(1), rs->fieldCount() > 2 ? &size : nullptr), archive);
            }
        }
    } catch (const std::exception &e) {
        // The list stays empty, and the error window says why (a login that may not read the
        // logs gets the server's permission error).
        ShowAdoErrors(&e, &m_connection);
    }
    ui->cbLogs->setCurrentIndex(-1);
}

void TFrmErrLog::LoadErrorLog(int archive)
{
    if (IsWorking())
        return;
    // The whole of it: the rows are split under the wait window, which lets events through.
    Working working(this);
    HourGlass wait;
    ui->cbLogs->setEnabled(false);
    ui->btnRefersh->setEnabled(false);
    QTreeWidget *list = ui->lvWho;
    list->setUpdatesEnabled(false);
    list->clear();
    ui->mmText->clear();
    QList<ErrorLogEntry> entries;
    const auto done = qScopeGuard([&] {
        QList<QTreeWidgetItem *> items;
        items.reserve(entries.size());
        for (const ErrorLogEntry &entry : entries)
            items << new LogItem(entry);
        list->addTopLevelItems(items);
        list->sortItems(m_sortColumn, Qt::AscendingOrder);
        list->setUpdatesEnabled(true);
        ui->cbLogs->setEnabled(true);
        ui->btnRefersh->setEnabled(true);
    });
    try {
        // A long log is read off the window's thread, then split under the wait window.
        const db::RecordsetPtr rs = runOffThread(m_connection, readErrorLogStatement(archive)).firstOpen();
        const int rows = rs ? rs->recordCount() : 0;
        entries.reserve(rows);
        WaitGuard progress(rows, QStringLiteral("Collecting Error Log Information..."));
        CheckAdoErrors(&m_connection);
        if (rs && rs->isOpen()) {
            const bool flagged = rs->fieldCount() > 1;
            int parsed = 0;
            for (rs->first(); !rs->eof(); rs->next()) {
                parseErrorLogRow(entries, rs->value(0), flagged ? rs->value(1) : QVariant());
                progress.setPos(++parsed);
            }
        }
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, &m_connection);
    }
}

void TFrmErrLog::SetSortColumn(int column)
{
    m_sortColumn = column;
    const QIcon mark(makeStatImages().at(StatSortMark));
    for (int c = 0; c < ui->lvWho->columnCount(); ++c)
        ui->lvWho->headerItem()->setIcon(c, c == column ? mark : QIcon());
}

void TFrmErrLog::cbLogsChange()
{
    const int index = ui->cbLogs->currentIndex();
    if (index >= 0)
        LoadErrorLog(ui->cbLogs->itemData(index).toInt());
}

void TFrmErrLog::btnRefershClick()
{
    cbLogsChange();
}

void TFrmErrLog::lvWhoColumnClick(int column)
{
    if (!errorLogSortable(column))
        return;
    SetSortColumn(column);
    ui->lvWho->sortItems(column, Qt::AscendingOrder);
}

void TFrmErrLog::lvWhoSelectItem()
{
    const QList<QTreeWidgetItem *> selected = ui->lvWho->selectedItems();
    if (!selected.isEmpty())
        ui->mmText->setPlainText(static_cast<LogItem *>(selected.first())->entry.message);
}

void ShowErrorLogs(QAction *launcher)
{
    auto *form = new TFrmErrLog(Workbench()->sessionConnection(), launcher);
    form->LoadLogList();
    form->SetSortColumn(0);
    form->ShowTool();
}

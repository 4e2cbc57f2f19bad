#include "admin/monitor/FrmConns.h"

#include "admin/monitor/MonitorImages.h"
#include "admin/monitor/MonitorRows.h"
#include "admin/monitor/MonitorShow.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmConns.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/ProcessInfo.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/StatImages.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTimer>

namespace
{

// A row of the list: its process number, and the list's order.
class ConnsItem : public QTreeWidgetItem
{
public:
    ConnsItem(QTreeWidget *list, const ConnsRow &row) : QTreeWidgetItem(list, row.cells), spid(row.spid) {}

    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget()->sortColumn();
        return connsLessThan(column, text(column), other.text(column), spid,
                             static_cast<const ConnsItem &>(other).spid);
    }

    int spid;
    ConnsState state = NoState;
};

ConnsItem *connsItem(QTreeWidgetItem *item)
{
    return static_cast<ConnsItem *>(item);
}

// The counter columns are wide enough for their bar images beside the number.
const int columnWidths[ConnsColumnCount] = {74, 100, 100, 100, 100, 68, 68, 68, 68, 68, 68, 68, 100};

} // namespace

TFrmConns::TFrmConns(db::Connection &connection, QAction *launcher, int timeoutSeconds)
    : TToolWindow(QStringLiteral("Connections"), launcher), ui(std::make_unique<Ui::TFrmConns>()),
      m_connection(connection), m_timeout(timeoutSeconds), m_stat(makeStatImages())
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Connections"));
    Timer = new QTimer(this);
    ui->lvWho->setColumnCount(ConnsColumnCount);
    ui->lvWho->setHeaderLabels(connsColumnCaptions(false));
    for (int c = 0; c < ConnsColumnCount; ++c)
        ui->lvWho->setColumnWidth(c, columnWidths[c]);
    ui->lvWho->header()->setSectionsClickable(true);
    ui->lvWho->header()->setSortIndicatorShown(false);
    ui->lvWho->installEventFilter(this);
    SetSortColumn(0);

    connectGuarded(ui->btnRefr, &QPushButton::clicked, this, &TFrmConns::btnRefrClick);
    connectGuarded(ui->btnEnable, &QPushButton::clicked, this, &TFrmConns::btnEnableClick);
    connectGuarded(ui->btnTimer, &QPushButton::clicked, this, &TFrmConns::btnTimerClick);
    connectGuarded(Timer, &QTimer::timeout, this, &TFrmConns::TimerTimer);
    connectGuarded(ui->lvWho, &QTreeWidget::itemSelectionChanged, this, &TFrmConns::lvWhoSelectItem);
    connectGuarded(ui->lvWho, &QTreeWidget::itemDoubleClicked, this, &TFrmConns::lvWhoDblClick);
    connect(ui->lvWho->header(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { lvWhoColumnClick(column); }, this));
    resize(760, 480);
}

TFrmConns::~TFrmConns() = default;

bool TFrmConns::DeltaMode() const
{
    return ui->btnTimer->isChecked();
}

void TFrmConns::RefreshConnections()
{
    QTreeWidget *list = ui->lvWho;
    m_busy = true;
    list->setUpdatesEnabled(false);
    const QSignalBlocker quiet(list);
    const auto done = qScopeGuard([this, list] {
        ui->pnlTotal->setText(totalConnectionsText(list->topLevelItemCount()));
        list->sortItems(m_sortColumn, Qt::AscendingOrder);
        list->setUpdatesEnabled(true);
        m_busy = false;
    });
    list->clear();
    m_counters.resetTotals();

    // The statements run off the window's thread so that it keeps painting; user input waits.
    const db::RecordsetPtr own = runOffThread(m_connection, ownSpidStatement(), m_timeout).firstOpen();
    if (own && !own->isEmpty()) {
        own->first();
        m_ownSpid = own->value(0).toInt();
    }
    const db::RecordsetPtr rs = runOffThread(m_connection, connectionsStatement(), m_timeout).firstOpen();
    const bool delta = DeltaMode();
    if (rs) {
        for (rs->first(); !rs->eof(); rs->next()) {
            ConnsRow row = connsRow(recordValues(*rs));
            m_counters.apply(row, delta);
            auto *item = new ConnsItem(list, row);
            item->state = connsState(row.spid, m_ownSpid, row.waiting);
            if (item->state != NoState)
                item->setIcon(ColSpid, monitorStateImage(item->state));
        }
    }

    if (ui->cbWait->isChecked()) {
        QStringList blocking;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            blocking << list->topLevelItem(i)->text(ColBlocking);
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
            ConnsItem *item = connsItem(list->topLevelItem(i));
            if (!keptWhenWaitingOnly(item->state, item->text(ColSpid), blocking))
                delete item;
        }
    }

    static const int counterColumns[3] = {ColIO, ColMemory, ColCPU};
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        for (int counter = 0; counter < 3; ++counter) {
            const int column = counterColumns[counter];
            item->setIcon(column, m_stat.at(counterImage(item->text(column), m_counters.total(counter))));
        }
    }
}

bool TFrmConns::BlocksNobody(const QString &spid) const
{
    QStringList blocking;
    for (int i = 0; i < ui->lvWho->topLevelItemCount(); ++i)
        blocking << ui->lvWho->topLevelItem(i)->text(ColBlocking);
    return ::BlocksNobody(spid, blocking);
}

void TFrmConns::LoadProcessDetails(int spid)
{
    QTreeWidget *list = ui->lvDtls;
    list->setUpdatesEnabled(false);
    const auto done = qScopeGuard([list] {
        for (int c = 0; c < list->columnCount(); ++c)
            list->resizeColumnToContents(c);
        list->setUpdatesEnabled(true);
    });
    list->clear();
    const db::RecordsetPtr rs = m_connection.openQuery(processInfoStatement(spid), m_timeout);
    if (!rs || !rs->isOpen())
        return;
    for (const auto &[name, value] : processDetailRows(*rs))
        new QTreeWidgetItem(list, {name, value});
}

void TFrmConns::LoadInputBuffer(int spid)
{
    ui->mmCmd->setPlainText(GetInputBuffer(m_connection, spid));
}

void TFrmConns::SetSortColumn(int column)
{
    m_sortColumn = column;
    QTreeWidgetItem *header = ui->lvWho->headerItem();
    for (int c = 0; c < ui->lvWho->columnCount(); ++c)
        header->setIcon(c, c == column ? QIcon(m_stat.at(StatSortMark)) : QIcon());
}

void TFrmConns::btnRefrClick()
{
    if (!m_busy)
        RefreshConnections();
}

void TFrmConns::btnEnableClick()
{
    killSelected();
}

QTreeWidgetItem *TFrmConns::selectedRow() const
{
    const QList<QTreeWidgetItem *> selected = ui->lvWho->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TFrmConns::killSelected()
{
    QTreeWidgetItem *item = selectedRow();
    if (!item || m_busy)
        return;
    // The number the list holds for the row, never text read back from a cell.
    const int spid = connsItem(item)->spid;
    const QString spidText = item->text(ColSpid);
    if (ModalBox::message(this, QMessageBox::Question, killQuestion(spidText),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        m_connection.executeNoRecords(killStatement(spid), m_timeout);
        ModalBox::message(this, QMessageBox::Information, killDoneText(spidText));
        RefreshConnections();
    } catch (const std::exception &e) {
        ModalBox::message(this, QMessageBox::Warning, killFailedText(ExceptionMessage(e)));
    }
}

void TFrmConns::setDeltaCaptions(bool delta)
{
    const QStringList captions = connsColumnCaptions(delta);
    for (const int column : {int(ColIO), int(ColMemory), int(ColCPU)})
        ui->lvWho->headerItem()->setText(column, captions.at(column));
}

void TFrmConns::btnTimerClick()
{
    const bool on = ui->btnTimer->isChecked();
    setDeltaCaptions(on);
    Timer->stop();
    if (on) {
        const int interval = timerIntervalMs(ui->edTimer->text());
        // An interval of 0 never fires.
        if (interval > 0) {
            Timer->setInterval(interval);
            Timer->start();
        }
    }
}

void TFrmConns::TimerTimer()
{
    if (m_busy)
        return; // a refresh is under way: this tick is dropped
    Timer->stop();
    try {
        RefreshConnections();
    } catch (const std::exception &) {
        // A failed timed refresh stops the timer without a word and releases the button.
        ui->btnTimer->setChecked(false);
        setDeltaCaptions(false);
        return;
    }
    Timer->start();
}

void TFrmConns::lvWhoSelectItem()
{
    if (ui->cbDblClick->isChecked() || m_busy)
        return;
    if (QTreeWidgetItem *item = selectedRow()) {
        const int spid = connsItem(item)->spid;
        LoadProcessDetails(spid);
        LoadInputBuffer(spid);
    }
}

void TFrmConns::lvWhoDblClick()
{
    if (!ui->cbDblClick->isChecked() || m_busy)
        return;
    if (QTreeWidgetItem *item = selectedRow()) {
        const int spid = connsItem(item)->spid;
        LoadProcessDetails(spid);
        LoadInputBuffer(spid);
    }
}

void TFrmConns::lvWhoColumnClick(int column)
{
    SetSortColumn(column);
    ui->lvWho->sortItems(column, Qt::AscendingOrder);
}

bool TFrmConns::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lvWho && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            guard([this] { killSelected(); }, this)();
            return true;
        }
    }
    return TToolWindow::eventFilter(watched, event);
}

void TFrmConns::closeEvent(QCloseEvent *event)
{
    // A refresh under way fills this window's list: it closes once the refresh has ended.
    if (m_busy) {
        event->ignore();
        return;
    }
    Timer->stop();
    TToolWindow::closeEvent(event);
}

void ShowConnections(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmConns(host->sessionConnection(), launcher, host->options().CmdTimeOut);
    showAfterReading(form, [form] { form->RefreshConnections(); });
}

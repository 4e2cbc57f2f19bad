#include "workbench/sql/SqlPage.h"

#include "db/AsyncFetch.h"
#include "db/RecordsetModel.h"
#include "workbench/data/GridCurrentRow.h"
#include "workbench/data/GridDelegate.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/sql/SqlHistoryPage.h"
#include "workbench/sql/SqlText.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

constexpr int OpenTag = 101;
// ADO's own command timeout, which an Open keeps; the timeout box serves Execute.
constexpr int OpenTimeout = 30;

const QString Idle = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString Busy = QStringLiteral("background-color: rgb(255, 0, 0);");
const QString NoTransaction = QStringLiteral("background-color: rgb(192, 192, 192);");
const QString InTransaction = QStringLiteral("background-color: rgb(255, 0, 0);");

QString tabCaption(int number)
{
    return QStringLiteral("Record Set #") + QString::number(number);
}

} // namespace

TSqlPage::TSqlPage(TFrmReview &window, TSqlHistoryPage *history)
    : QObject(&window), m_window(window), m_history(history)
{
    TFrmReview &w = m_window;
    w.btnOpen->setProperty("Tag", OpenTag);
    w.btnExecute->setProperty("Tag", 102);
    w.btnToGrig->setProperty("Tag", OpenTag);
    w.btnToTxt->setProperty("Tag", 102);
    w.btnOpen->setToolTip(QStringLiteral("Open Query[F5]"));
    w.btnExecute->setToolTip(QStringLiteral("Execute Query[Ctrl+F5]"));
    w.btnToGrig->setToolTip(QStringLiteral("Results in Grid"));
    w.btnToTxt->setToolTip(QStringLiteral("Results in text"));
    auto *group = new QButtonGroup(this);
    group->addButton(w.btnToGrig);
    group->addButton(w.btnToTxt);
    group->setExclusive(true);
    w.btnToGrig->setChecked(true);
    w.btnToGrig->setEnabled(true);
    w.btnToTxt->setEnabled(true);
    w.pnlOpen->setStyleSheet(Idle);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(12);
    w.reResult->setFont(fixed);
    w.reResult->setLineWrapMode(QPlainTextEdit::NoWrap);

    // The View page shows the transaction too.
    auto *viewIndicator = new QLabel(w.tsTbl);
    viewIndicator->setObjectName(QStringLiteral("pnlTransInd1"));
    viewIndicator->setMinimumSize(24, 18);
    viewIndicator->setAlignment(Qt::AlignCenter);
    if (auto *options = w.tsTbl->findChild<QHBoxLayout *>(QStringLiteral("layTblOpts")))
        options->addWidget(viewIndicator);

    m_firstModel = new db::RecordsetModel(this);
    w.dbgSql->setModel(m_firstModel);
    setUpDataGrid(w.dbgSql);
    linkCurrentRow(w.dbgSql, m_firstModel);

    m_fetch = new db::AsyncFetch(w.Connect, this);
    connect(
        m_fetch, &db::AsyncFetch::resultArrived, this,
        guard([this](int position, const db::RecordsetPtr &rs) { resultArrived(position, rs); }, m_fetch));
    connect(m_fetch, &db::AsyncFetch::fetchComplete, this,
            guard([this] { runEnded(true, {}, {}); }, m_fetch));
    connect(m_fetch, &db::AsyncFetch::fetchFailed, this,
            guard([this](const QString &message,
                         const db::ErrorList &errors) { runEnded(false, message, errors); },
                  m_fetch));

    for (QToolButton *button : {w.btnOpen, w.btnExecute})
        connect(button, &QToolButton::clicked, this, guard([this, button] { btnOpenClick(button); }, button));
    for (QToolButton *button : {w.btnToGrig, w.btnToTxt})
        connect(button, &QToolButton::clicked, this,
                guard([this, button] { btnToGrigClick(button); }, button));
    connect(w.btnCancel, &QToolButton::clicked, this, guard([this] { btnCancelClick(); }, w.btnCancel));
    connect(w.pcRecSets, &QTabWidget::currentChanged, this,
            guard([this] { m_window.UpdateRecordsetMenus(); }));
    w.Memo->installEventFilter(this);
    w.Memo->viewport()->installEventFilter(this);

    w.SetToolEntry(w.miSTran, [this](const QString &) { miSTranClick(); });
    w.SetToolEntry(w.miCTran, [this](const QString &) { miCTranClick(); });
    w.SetToolEntry(w.miRTran, [this](const QString &) { miRTranClick(); });
    db::Connection *conn = w.Connect;
    connect(conn, &db::Connection::beginTransComplete, this,
            guard([this](db::Connection *, int level) { ConnectBeginTransComplete(level); }, conn));
    connect(conn, &db::Connection::commitTransComplete, this,
            guard([this] { ConnectCommitTransComplete(); }, conn));
    connect(conn, &db::Connection::rollbackTransComplete, this,
            guard([this] { ConnectCommitTransComplete(); }, conn));
    connect(conn, &db::Connection::afterConnect, this, guard([this] { connectionChanged(); }, conn));
    connect(conn, &db::Connection::afterDisconnect, this, guard([this] { connectionChanged(); }, conn));
    w.QueryDataPresent = [this] { return QueryDataPresent(); };
    w.QueryDataSource = [this] { return CurrentRecordset(); };
    w.QueryDataField = [this] { return CurrentFieldName(); };
    connectionChanged();
}

TSqlPage::~TSqlPage()
{
    // The worker is stopped before the grids it fills go.
    delete m_fetch;
    m_fetch = nullptr;
    if (FrmReview == &m_window) {
        m_window.QueryDataPresent = nullptr;
        m_window.QueryDataSource = nullptr;
        m_window.QueryDataField = nullptr;
    }
}

bool TSqlPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5) {
            try {
                btnOpenClick(key->modifiers() & Qt::ControlModifier ? m_window.btnExecute : m_window.btnOpen);
            } catch (...) {
                reportAppException(watched, std::current_exception());
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TSqlPage::setBusy(bool busy)
{
    TFrmReview &w = m_window;
    w.pnlOpen->setStyleSheet(busy ? Busy : Idle);
    w.pnlOpen->repaint();
    const bool connected = w.Connect->isOpen();
    w.btnOpen->setEnabled(!busy && connected);
    w.btnExecute->setEnabled(!busy && connected);
    w.btnCancel->setEnabled(busy);
}

void TSqlPage::btnOpenClick(QObject *Sender)
{
    if (m_running)
        return;
    TFrmReview &w = m_window;
    const QString whole = w.Memo->text();
    if (whole.trimmed().isEmpty())
        throw db::DbException(QStringLiteral("Nothing to do!!"));
    m_open = Sender->property("Tag").toInt() == OpenTag;
    m_textMode = w.btnToTxt->isChecked();
    m_editorText = whole;
    setBusy(true);
    try {
        ClearRecordsetTabs();
        m_firstModel->setRecordset(nullptr);
        w.pcRecSets->setTabVisible(0, true);
        w.reResult->clear();
        // Sent as it stands: one command, never split at "GO". The editor may report a
        // selection without text (after typing over one): the whole text runs then.
        const QString selected = w.Memo->selectedText();
        const QString text = selected.isEmpty() ? whole : selected;
        if (m_open) {
            w.lblRowAff->setText(QString());
            m_fetch->setKeepRows(true);
            m_fetch->start(text, OpenTimeout);
        } else {
            // The timeout stays the connection's until the next connect sets it again.
            w.Connect->setCommandTimeout(w.edQTime->value());
            m_fetch->setKeepRows(false);
            m_fetch->start(text);
        }
        m_running = true;
    } catch (...) {
        setBusy(false);
        w.UpdateRecordsetMenus();
        throw;
    }
}

void TSqlPage::btnCancelClick()
{
    if (m_running)
        m_fetch->cancel();
}

void TSqlPage::resultArrived(int position, const db::RecordsetPtr &rs)
{
    if (!m_open || !rs)
        return;
    QTabWidget *tabs = m_window.pcRecSets;
    if (position == 1) {
        if (rs->isOpen())
            m_firstModel->setRecordset(rs);
        else
            tabs->setTabVisible(0, false); // a first result without rows has no tab
    } else {
        AddRecordsetTab(rs, position);
    }
    m_window.UpdateRecordsetMenus();
}

void TSqlPage::AddRecordsetTab(const db::RecordsetPtr &rs, int number)
{
    if (!rs->isOpen())
        return;
    QTabWidget *tabs = m_window.pcRecSets;
    Tab tab;
    tab.recordset = rs;
    tab.page = new QWidget;
    auto *layout = new QVBoxLayout(tab.page);
    layout->setContentsMargins(0, 0, 0, 0);
    tab.grid = new QTableView(tab.page);
    setUpDataGrid(tab.grid);
    tab.model = new db::RecordsetModel(rs, tab.grid);
    tab.grid->setModel(tab.model);
    linkCurrentRow(tab.grid, tab.model);
    layout->addWidget(tab.grid);
    tabs->addTab(tab.page, tabCaption(number));
    m_tabs.append(tab);
    if (!tabs->isTabVisible(tabs->currentIndex()))
        tabs->setCurrentWidget(tab.page);
}

void TSqlPage::ClearRecordsetTabs()
{
    QTabWidget *tabs = m_window.pcRecSets;
    while (!m_tabs.isEmpty()) {
        const Tab tab = m_tabs.takeLast();
        tabs->removeTab(tabs->indexOf(tab.page));
        delete tab.page; // the grid and its model with it
    }
}

void TSqlPage::runEnded(bool ok, const QString &message, const db::ErrorList &errors)
{
    TFrmReview &w = m_window;
    m_running = false;
    const db::Results results = m_fetch->results();
    // The messages of the run, before anything else speaks on the connection.
    const db::ErrorList runErrors = ok ? w.Connect->errors() : errors;
    if (m_open && !results.firstOpen())
        w.pcRecSets->setTabVisible(0, true);
    try {
        writeTextOutput(runErrors);
    } catch (...) {
        // What was written stays; the failure is reported once the run is wound up.
        syncTransaction();
        setBusy(false);
        w.UpdateRecordsetMenus();
        emit runFinished(false);
        throw;
    }
    if (!m_open && ok)
        w.lblRowAff->setText(RowsAffectedText(results.recordsAffected()));
    syncTransaction();
    setBusy(false);
    if (ok && m_history)
        m_history->AddHistory(m_editorText);
    w.UpdateRecordsetMenus();
    emit runFinished(ok);
    // A cancel (Cancel, or a disconnect in the middle) keeps what was shown and says nothing.
    if (ok || m_fetch->wasCancelled() || w.Connect->cancelRequested())
        return;
    db::DbException failure(message, errors);
    // A lost link is said once, in its own words.
    if (message == db::ConnectionLostMessage)
        throw failure.setConnectionLost();
    if (!m_open)
        CheckAdoErrors(errors);
    // Also a failure that the server did not explain is reported.
    throw failure;
}

void TSqlPage::writeTextOutput(const db::ErrorList &errors)
{
    QStringList lines;
    const auto flush = [&] { m_window.reResult->setPlainText(lines.join(u'\n')); };
    try {
        const db::Results results = m_fetch->results();
        if (m_open && m_textMode)
            for (const db::RecordsetPtr &rs : results.all())
                if (rs && rs->isOpen())
                    WriteRecordsetAsText(lines, *rs);
    } catch (...) {
        lines << MessageLines(errors);
        flush();
        throw;
    }
    lines << MessageLines(errors);
    flush();
}

void TSqlPage::btnToGrigClick(QObject *Sender)
{
    const bool grid = Sender->property("Tag").toInt() == OpenTag;
    m_window.pcRecSets->setVisible(grid);
    m_window.reResult->setVisible(!grid);
    (grid ? m_window.btnToGrig : m_window.btnToTxt)->setChecked(true);
}

void TSqlPage::miSTranClick()
{
    m_window.Connect->beginTrans();
}

void TSqlPage::miCTranClick()
{
    if (m_window.Connect->inTransaction())
        m_window.Connect->commitTrans();
}

void TSqlPage::miRTranClick()
{
    if (m_window.Connect->inTransaction())
        m_window.Connect->rollbackTrans();
}

void TSqlPage::ConnectBeginTransComplete(int level)
{
    showTransaction(level);
}

void TSqlPage::ConnectCommitTransComplete()
{
    showTransaction(0);
}

void TSqlPage::showTransaction(int level)
{
    TFrmReview &w = m_window;
    auto *viewIndicator = w.tsTbl->findChild<QLabel *>(QStringLiteral("pnlTransInd1"));
    for (QLabel *panel : {w.pnlTransInd, viewIndicator}) {
        if (!panel)
            continue;
        panel->setStyleSheet(level > 0 ? InTransaction : NoTransaction);
        panel->setText(level > 0 ? QString::number(level) : QString());
    }
    w.SetLauncherEnabled(w.miSTran, level == 0);
    w.SetLauncherEnabled(w.miCTran, level > 0);
    w.SetLauncherEnabled(w.miRTran, level > 0);
}

// The user's own batch may begin or end a transaction: the indicators follow the server.
void TSqlPage::syncTransaction()
{
    db::Connection *conn = m_window.Connect;
    if (!conn->isOpen() || conn->isBusy())
        return;
    try {
        conn->syncTransactionLevel();
    } catch (const db::DbException &) {
        // The level stays as it was known; the run's own outcome is what gets reported.
    }
}

void TSqlPage::connectionChanged()
{
    setBusy(m_running);
    showTransaction(m_window.Connect->transactionLevel());
}

db::RecordsetPtr TSqlPage::CurrentRecordset() const
{
    QWidget *page = m_window.pcRecSets->currentWidget();
    if (page == m_window.TabSheet1)
        return m_firstModel->recordset();
    for (const Tab &tab : m_tabs)
        if (tab.page == page)
            return tab.recordset;
    return nullptr;
}

QString TSqlPage::CurrentFieldName() const
{
    QWidget *page = m_window.pcRecSets->currentWidget();
    const QTableView *grid = page == m_window.TabSheet1 ? m_window.dbgSql : nullptr;
    for (const Tab &tab : m_tabs)
        if (tab.page == page)
            grid = tab.grid;
    const db::RecordsetPtr rs = CurrentRecordset();
    if (!grid || !rs || !grid->currentIndex().isValid())
        return {};
    return rs->fieldNames().value(grid->currentIndex().column());
}

bool TSqlPage::QueryDataPresent() const
{
    const db::RecordsetPtr rs = CurrentRecordset();
    return rs && rs->isOpen() && !rs->isEmpty();
}

QList<TSqlPage::ResultTab> TSqlPage::ResultTabs() const
{
    QList<ResultTab> list;
    QTabWidget *tabs = m_window.pcRecSets;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        db::RecordsetPtr rs = i == 0 ? m_firstModel->recordset() : db::RecordsetPtr();
        for (const Tab &tab : m_tabs)
            if (tab.page == tabs->widget(i))
                rs = tab.recordset;
        list.append({tabs->tabText(i), rs});
    }
    return list;
}

void InstallSqlPages(TFrmReview &window)
{
    auto *history = new TSqlHistoryPage(window);
    new TSqlPage(window, history);
}

#include "workbench/shell/FrmReview.h"

#include "db/Connection.h"
#include "db/Drivers.h"
#include "platform/ApplicationTitle.h"
#include "platform/ModalBox.h"
#include "ui_FrmPop.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/data/FrmChkList.h"
#include "workbench/data/FrmFltr.h"
#include "workbench/data/TableDataView.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/FrmOpt.h"
#include "workbench/session/FrmPop.h"
#include "workbench/session/ReviewConnectHost.h"
#include "workbench/session/Session.h"
#include "workbench/shell/AboutBox.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/StatImages.h"
#include "workbench/shell/ToolWindow.h"
#include "workbench/sql/editor/TransactSqlLexer.h"
#include "workbench/tree/ObjectTree.h"
#include "workbench/tree/ObjectTreeRules.h"
#include "workbench/tree/ObjectViews.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmReview *FrmReview = nullptr;

namespace
{
// The enabled state an item has in the form, before any rule touches it.
constexpr const char *DesignEnabled = "designEnabled";
} // namespace

TFrmReview::TFrmReview(QWidget *parent) : QMainWindow(parent)
{
    FrmReview = this;
    SetWorkbench(this);
    setupUi(this);

    Connect = new db::Connection(this);
    Connect->setObjectName(QStringLiteral("Connect"));
    Connect->setCommandTimeout(10);
    connect(Connect, &db::Connection::beforeConnect, this,
            guard([this] { ConnectBeforeConnect(); }, Connect));
    connect(Connect, &db::Connection::afterConnect, this, guard([this] { ConnectAfterConnect(); }, Connect));
    connect(Connect, &db::Connection::afterDisconnect, this,
            guard([this] { ConnectAfterConnect(); }, Connect));
    // Once the statement that found the link gone has ended and been reported.
    connect(Connect, &db::Connection::connectionLost, this, guard([this] { ConnectionLost(); }, Connect),
            Qt::QueuedConnection);

    pnlBigDock = new QMainWindow(TabSheet4);
    pnlBigDock->setWindowFlags(Qt::Widget); // a main window is a window unless told otherwise
    pnlBigDock->setObjectName(QStringLiteral("pnlBigDock"));
    pnlBigDock->setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks |
                               QMainWindow::AnimatedDocks);
    pnlBigDock->setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    pnlBigDock->setDocumentMode(true);
    layDockSite->addWidget(pnlBigDock);

    pnlDocSite = new QMainWindow(pnlDoc);
    pnlDocSite->setWindowFlags(Qt::Widget);
    pnlDocSite->setObjectName(QStringLiteral("pnlDocSite"));
    pnlDocSite->setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    pnlDocSite->setDocumentMode(true);
    layDoc->addWidget(pnlDocSite);

    SynSQLSyn1 = new TTransactSqlLexer(this);
    SynSQLSyn1->setObjectName(QStringLiteral("SynSQLSyn1"));
    Memo->setLexer(SynSQLSyn1);
    mmProcSrc->setLexer(SynSQLSyn1);
    ilStat = makeStatImages();

    ppmTree = new QMenu(this);
    ppmTree->setObjectName(QStringLiteral("ppmTree"));
    for (QAction *item :
         {mipViewData, mipExecute, mipInsert, mipUpdate, mipDelete, mipExeScript, mipDrop, Property1}) {
        if (item == mipInsert || item == mipDrop || item == Property1)
            ppmTree->addSeparator();
        ppmTree->addAction(item);
    }

    connectLaunchers();
    FormCreate();

    SetToolEntry(actOptions, [this](const QString &) {
        ShowOptions(*FOpts, FHistFile, IsConnected(), db::installedDrivers, this);
    });
}

QStringList TFrmReview::tableNames() const
{
    QStringList names;
    for (int i = 0; i < cbTables->count(); ++i)
        names << cbTables->itemText(i);
    return names;
}

QList<db::ObjectName> TFrmReview::tableObjectNames() const
{
    QList<db::ObjectName> names;
    for (int i = 0; i < cbTables->count(); ++i)
        names << TableBoxName(cbTables, i);
    return names;
}

QsciLexer *TFrmReview::sqlHighlighter()
{
    return SynSQLSyn1;
}

TFrmReview::~TFrmReview()
{
    if (FrmReview == this) {
        setAppExceptionHandler({});
        FrmReview = nullptr;
    }
    if (Workbench() == this)
        SetWorkbench(nullptr);
    delete FObjects;
    delete FOpts;
}

// Every item's handler, connected through the guard so that a failure reaches
// HandleAppException. Items whose tool is not built yet stay disabled until one is
// registered for them.
void TFrmReview::connectLaunchers()
{
    connectGuarded(actExit, &QAction::triggered, this, &TFrmReview::Exit1Click);
    connectGuarded(About1, &QAction::triggered, this, &TFrmReview::About1Click);
    connectGuarded(actDatabases, &QAction::triggered, this, &TFrmReview::actDatabasesExecute);
    connectGuarded(actSysinfo, &QAction::triggered, this, &TFrmReview::actSysinfoExecute);
    connectGuarded(actOptions, &QAction::triggered, this, &TFrmReview::actOptionsExecute);
    connectGuarded(miSearch, &QAction::triggered, this, &TFrmReview::miSearchClick);
    connectGuarded(ExtView1, &QAction::triggered, this, &TFrmReview::ExtView1Click);
    connectGuarded(btnSepWnd, &QToolButton::clicked, this, &TFrmReview::btnSepWndClick);
    connectGuarded(Property1, &QAction::triggered, this, &TFrmReview::Property1Click);
    connectGuarded(mipExecute, &QAction::triggered, this, &TFrmReview::mipExecuteClick);
    connectGuarded(btnProcExec, &QToolButton::clicked, this, &TFrmReview::btnProcExecClick);
    connectGuarded(btnPlan, &QToolButton::clicked, this, &TFrmReview::btnPlanClick);
    connectGuarded(btnAss, &QToolButton::clicked, this, &TFrmReview::btnAssClick);

    // Launchers that call their tool's entry routine with no argument.
    for (QAction *item : {actConnect, miTrg, miIdx, ExtendedSPs1, mipAddextSP, miFind, mipCmpObjects,
                          miObjPros, miTblFrag, mipGenScipt, ExecutionPlan1, mipConn, miSecurity, miErrorLogs,
                          miCreateDataBase, miCachedObjects, miLockInfo, miSpaceusage, mipBCPIns})
        connect(item, &QAction::triggered, this, guard([this, item] { RunTool(item); }, item));

    // Items whose work is done by other modules of the workbench: they register an entry too.
    for (QAction *item :
         {miOpenscriptfile, actPrint,   actPrintSetup, miClearSQL, ClearSQLHistory1, ZoomIn1,     ZoomOut1,
          miRange,          miOutputto, miToXls,       miToXml,    miToHTML,         miInsert,    mipSysTbl,
          mipSysSP,         mipStat,    miSTran,       miCTran,    miRTran,          mipViewData, mipInsert,
          mipUpdate,        mipDelete,  mipExeScript,  mipDrop})
        connect(item, &QAction::triggered, this, guard([this, item] { RunTool(item); }, item));

    connect(miWin, &QMenu::triggered, this, guard([this](QAction *item) { miWinClick(item); }, miWin));
    connect(pgCtrl, &QTabWidget::currentChanged, this,
            guard([this](int index) { pgCtrlUserChange(index); }, pgCtrl));

    // Everything whose tool is still to come starts disabled; the form's own state is kept
    // for when the tool is registered.
    const auto all = findChildren<QAction *>();
    for (QAction *item : all) {
        if (item->menu() || item->parent() == miWin)
            continue;
        item->setProperty(DesignEnabled, item->isEnabled());
        SetLauncherEnabled(item, item->isEnabled());
    }
    for (QToolButton *button : {btnSepWnd, btnProcExec, btnPlan}) {
        button->setProperty(DesignEnabled, true);
        SetLauncherEnabled(button, true);
    }
}

void TFrmReview::FormCreate()
{
    // Failures that no handler catches end in the error window.
    setAppExceptionHandler(
        [this](QObject *sender, const std::exception &e) { HandleAppException(sender, e); });
    // The options, owners shown until the stored ones are read; the catalogue, empty.
    FOpts = new TAppOpts;
    FOpts->ShowOwner = true;
    FObjects = new TMSObjects;
    // The program's title, and the "View" page in front.
    setWindowTitle(applicationTitle());
    SetActivePage(tsTbl);
    FViewNote = nullptr;
    // Table edits lock "Optimistic"; the recordset menus follow the (closed) table.
    cbLock->setCurrentIndex(3);
    UpdateRecordsetMenus();
    // The assistant panel starts hidden.
    btnAss->setChecked(false);
    btnAssClick();
    // The table view's filter and field-chooser forms, kept for the whole run, and the
    // view itself on the page's controls.
    FFltForm = new TFrmFltr(this);
    FChkForm = new TFrmChkList(this);
    FTableData = new TableDataView(TableControlsOf(*this, DBGridEh), FFltForm, FChkForm,
                                   TableDataPlace::MainPage, this);
    FTableData->setFormViewReference(pnlMainData);
    TableDataPresent = [this] { return FTableData->hasData(); };
    // The data tools (exports, print, search) read the table once every row is in.
    TableDataSource = [this] {
        return FTableData->isOpen() && !FTableData->isFetching() ? FTableData->table() : db::RecordsetPtr();
    };
    TableDataField = [this] {
        if (!FTableData->isOpen() || !DBGridEh->currentIndex().isValid())
            return QString();
        return FTableData->table()->fieldNames().value(DBGridEh->currentIndex().column());
    };
    connect(FTableData, &TableDataView::tableOpened, this, [this] { UpdateRecordsetMenus(); });
    // The data tools come alive once every row of the table is in.
    connect(FTableData, &TableDataView::fetchEnded, this, [this] { UpdateRecordsetMenus(); });
    // The table box's own handler goes through the window, which updates the menus after.
    cbTables->disconnect(FTableData);
    connect(cbTables, &QComboBox::activated, this, guard([this] { cbTablesChange(); }, cbTables));
    connect(btnGoSrc, &QToolButton::clicked, this,
            guard([this] { GoToTableNode(TableBoxName(cbTables, cbTables->currentIndex())); }, btnGoSrc));
    connectGuarded(btnDocs, &QToolButton::clicked, this, &TFrmReview::btnDocsClick);
    pcTable->setStyleSheet(TableTabsStyle());
    SetToolEntry(mipSysTbl, [this](const QString &) { mipSysTblClick(); });
    SetToolEntry(miRange, [this](const QString &) { miRangeClick(); });
    SetToolEntry(mipViewData, [this](const QString &) { mipViewDataClick(); });
    // The object tree: its root and categories, the history seeded with the root, the
    // popup shown over procedures, tables and views.
    FTree = new ObjectTree(tvSP, FObjects, FOpts, this);
    FTree->setConnection(Connect);
    FTree->setCheckMarks(mipSysTbl, mipStat);
    FTree->setPopupMenu(ppmTree, {mipViewData, mipExecute, mipExeScript, mipInsert, mipUpdate, mipDelete,
                                  mipDrop, Property1});
    // "Show System Stored Proc" refreshes the tree; "Show Statistics" only flips its check
    // mark, which the next expansion of an Indices node reads.
    SetToolEntry(mipSysSP, [this](const QString &) { RefreshObjectTree(); });
    SetToolEntry(mipStat, [](const QString &) {});
    for (QToolButton *button : {btnBack, btnForward})
        connect(button, &QToolButton::clicked, this, guard([this, button] { btnBackClick(button); }, button));
    // The object pages: a selected node shows its view; the toolbar's buttons act on it.
    FViews = new ObjectViews(
        {PgCtrlObj, tsProc, tsNone, tsDep, tsRel, tsCommon, mmProcSrc, tvDeps, lvCommon, sbTotal,
         btnIdxRebuild, btnEnable, btnProcExec, btnDeps, btnDrop},
        FTree, FObjects, FOpts, Connect, [this] { return FDbSetPostfix; }, this);
    connect(FTree, &ObjectTree::tvSPChanging, this,
            guard([this](QTreeWidgetItem *leaving) { FViews->tvSPChanging(leaving); }, tvSP));
    connect(
        FTree, &ObjectTree::nodeSelected, this,
        guard([this](TreeTarget target, QTreeWidgetItem *node) { FViews->ShowNode(target, node); }, tvSP));
    connect(btnDrop, &QToolButton::clicked, this, guard([this] { FViews->btnDropClick(); }, btnDrop));
    connect(btnIdxRebuild, &QToolButton::clicked, this,
            guard([this] { FViews->btnIdxRebuildClick(); }, btnIdxRebuild));
    connect(btnEnable, &QToolButton::clicked, this, guard([this] { FViews->btnEnableClick(); }, btnEnable));
    connect(btnDeps, &QToolButton::clicked, this, guard([this] { FViews->btnDepsClick(); }, btnDeps));
    connect(tvDeps, &QTreeWidget::itemExpanded, this,
            guard([this](QTreeWidgetItem *node) { FViews->tvDepsExpanding(node); }, tvDeps));
    connect(tvDeps, &QTreeWidget::itemClicked, this,
            guard([this](QTreeWidgetItem *node, int) { FViews->tvDepsClick(node); }, tvDeps));
    connect(lvCommon, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row, int) {
        // A row whose node cannot be shown is passed over.
        try {
            FViews->lvCommonDblClick(row);
        } catch (...) {
        }
    });
    SetToolEntry(mipDrop, [this](const QString &) { FViews->miDropClick(); });
    for (QAction *zoom : {ZoomIn1, ZoomOut1})
        SetToolEntry(zoom, [this, zoom](const QString &) { FViews->Zoom(zoom->property("tag").toInt()); });
    // Disconnected: the server menu items and actions are disabled.
    SetConnectedUI(false);
}

void TFrmReview::RefreshObjectTree()
{
    FTree->RefreshObjectTree();
}

// "Back" (Tag -1) and "Forward" (Tag 1) move through the object tree's history.
void TFrmReview::btnBackClick(QObject *Sender)
{
    FTree->NavigateTree(Sender->property("Tag").toInt());
}

// Shows the table's node on the objects page; says so when the tree has no such table.
bool TFrmReview::GoToTableNode(const db::ObjectName &Table)
{
    if (!FTree->GoToTableNode(Table)) {
        ModalBox::message(this, QMessageBox::Information, QStringLiteral("Source code is inaccessible!"));
        return false;
    }
    SetActivePage(tsProcs);
    return true;
}

void TFrmReview::showEvent(QShowEvent *event)
{
    if (!FShownOnce && !event->spontaneous()) {
        FShownOnce = true;
        fsMainRestorePlacement();
    }
    QMainWindow::showEvent(event);
    // A window brought back from the task bar is not shown anew: what is docked stays.
    if (!event->spontaneous())
        FormShow();
}

void TFrmReview::FormShow()
{
    // The table page's dock area opens only when a data window is docked there.
    pnlDoc->hide();
    pnlMainData->show();
}

void TFrmReview::fsMainRestorePlacement()
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    FSettingsUnreadable = settingsFileUnreadable(settings);
    if (FSettingsUnreadable) {
        ModalBox::message(this, QMessageBox::Warning,
                          QStringLiteral("The settings could not be read (%1). The program starts with its "
                                         "defaults and leaves that file as it is.")
                              .arg(QDir::toNativeSeparators(settings.fileName())));
    }
    RestorePlacement(settings, this);
    MainValues values;
    RestoreOptions(settings, *FOpts, values);
    FHistFile = values.HistFile;
    edMaxRec->setText(values.MaxRecords);
    if (QFileInfo::exists(FHistFile) && OnLoadHistory)
        OnLoadHistory();
}

void TFrmReview::fsMainSavePlacement()
{
    // Settings that could not be read are not replaced by what this run knows of them.
    if (FSettingsUnreadable)
        return;
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    SavePlacement(settings, this);
    MainValues values;
    values.HistFile = FHistFile;
    values.MaxRecords = edMaxRec->text();
    SaveOptions(settings, *FOpts, values);
    SyncOwnerOnly(settings);
}

bool TFrmReview::FormCloseQuery()
{
    // Pending table changes are asked about before the connection goes; kept, or not sent
    // for a failure (which is shown), they keep the window open.
    bool released = false;
    try {
        released = ReleaseTableData();
    } catch (...) {
        reportAppException(this, std::current_exception());
    }
    if (!released)
        return false;
    if (OnSaveHistory)
        OnSaveHistory();
    Connect->close();
    return true;
}

void TFrmReview::ConnectBeforeConnect()
{
    const ConnectTimeouts timeouts = BeforeConnectTimeouts(*FOpts);
    Connect->setCommandTimeout(timeouts.command);
    Connect->setConnectionTimeout(timeouts.connection);
}

void TFrmReview::ConnectAfterConnect()
{
    SetConnectedUI(Connect->isOpen());
}

void TFrmReview::closeEvent(QCloseEvent *event)
{
    try {
        if (!FormCloseQuery()) {
            event->ignore();
            return;
        }
        fsMainSavePlacement();
    } catch (...) {
        reportAppException(this, std::current_exception());
    }
    event->accept();
}

void TFrmReview::keyPressEvent(QKeyEvent *event)
{
    guard([this, event] { FormKeyDown(event); }, this)();
    if (!event->isAccepted())
        QMainWindow::keyPressEvent(event);
}

void TFrmReview::FormKeyDown(QKeyEvent *event)
{
    event->ignore();
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier &&
        pgCtrl->currentWidget() == tsTbl && !cbTables->currentText().isEmpty()) {
        event->accept();
        cbTablesChange();
    }
}

QStringList TFrmReview::HistoryEntries() const
{
    QStringList entries;
    for (int row = 0; row < sgHist->rowCount(); ++row) {
        if (const QTableWidgetItem *item = sgHist->item(row, 0))
            entries.append(item->text());
    }
    return entries;
}

void TFrmReview::Exit1Click()
{
    close();
}

void TFrmReview::SetActivePage(QWidget *page)
{
    FPageFromCode = true;
    pgCtrl->setCurrentWidget(page);
    FPageFromCode = false;
}

ReviewPage TFrmReview::ActivePage() const
{
    return static_cast<ReviewPage>(pgCtrl->currentIndex());
}

void TFrmReview::pgCtrlUserChange(int index)
{
    if (!FPageFromCode && !canChangePage(IsConnected())) {
        // Disconnected: the user stays on the current page.
        const QSignalBlocker block(pgCtrl);
        pgCtrl->setCurrentIndex(FCurrentPage);
        return;
    }
    FCurrentPage = index;
    pgCtrlChange(index);
}

void TFrmReview::pgCtrlChange(int index)
{
    const QWidget *page = pgCtrl->widget(index);
    if (OnNavigatorSource)
        OnNavigatorSource(page == tsTbl ? DBGridEh : page == tsSQL ? dbgSql : nullptr);
    UpdateRecordsetMenus();
    if (page == tsSQLHist && OnHistoryPageShown)
        OnHistoryPageShown();
}

db::RecordsetPtr TFrmReview::CurrentData() const
{
    switch (ActivePage()) {
    case ReviewPage::Table:
        return TableDataSource ? TableDataSource() : nullptr;
    case ReviewPage::Sql:
        return QueryDataSource ? QueryDataSource() : nullptr;
    default:
        return nullptr;
    }
}

QString TFrmReview::CurrentField() const
{
    switch (ActivePage()) {
    case ReviewPage::Table:
        return TableDataField ? TableDataField() : QString();
    case ReviewPage::Sql:
        return QueryDataField ? QueryDataField() : QString();
    default:
        return {};
    }
}

void TFrmReview::UpdateRecordsetMenus()
{
    const RecordsetMenuState state = recordsetMenus(ActivePage(), TableDataPresent && TableDataPresent(),
                                                    QueryDataPresent && QueryDataPresent());
    for (QAction *item : {miOutputto, miToXls, miToXml, miToHTML, miInsert, ExtView1})
        SetLauncherEnabled(item, state.hasData);
    for (QAction *item : {miSearch, miRange})
        SetLauncherEnabled(item, state.tableData);
}

void TFrmReview::HandleAppException(QObject *, const std::exception &e)
{
    // A lost link is said in one sentence; the driver's words for it ("Unknown error") say
    // nothing more.
    const auto *dbe = dynamic_cast<const db::DbException *>(&e);
    if (dbe && dbe->connectionLost()) {
        ShowErrorText(dbe->message());
        return;
    }
    ShowAdoErrors(&e, Connect);
}

void TFrmReview::ConnectionLost()
{
    // The session is closed already; the window shows itself disconnected as after Disconnect.
    if (FrmPop && FrmPop->ui()->btnConnect->isChecked())
        Disconnect1Click();
}

void TFrmReview::btnAssClick()
{
    pnlSQLAss->setVisible(btnAss->isChecked());
}

// ---- tools and launchers

void TFrmReview::SetToolEntry(QObject *launcher, ToolEntry entry)
{
    FToolEntries.insert(launcher, std::move(entry));
    if (ServerItems().contains(qobject_cast<QAction *>(launcher)))
        SetLauncherEnabled(launcher, IsConnected());
    else
        SetLauncherEnabled(launcher, launcher->property(DesignEnabled).toBool());
    UpdateRecordsetMenus();
}

bool TFrmReview::HasToolEntry(QObject *launcher) const
{
    return FToolEntries.contains(launcher);
}

void TFrmReview::RunTool(QObject *launcher, const QString &argument)
{
    const auto entry = FToolEntries.constFind(launcher);
    if (entry != FToolEntries.constEnd() && *entry)
        (*entry)(argument);
}

void TFrmReview::SetLauncherEnabled(QObject *launcher, bool enabled)
{
    const bool ready = launcher == actExit || launcher == About1 || HasToolEntry(launcher);
    launcher->setProperty("enabled", enabled && ready);
}

QList<QAction *> TFrmReview::ServerItems() const
{
    return FindServerItems(this);
}

void TFrmReview::SetConnectedUI(bool Enabled)
{
    FConnected = Enabled;
    // A server item whose tool is not built yet stays disabled.
    for (QAction *item : ServerItems())
        SetLauncherEnabled(item, Enabled);
}

void TFrmReview::actDatabasesExecute()
{
    RunTool(actDatabases);
}

void TFrmReview::actSysinfoExecute()
{
    RunTool(actSysinfo); // with an empty database name
}

void TFrmReview::actOptionsExecute()
{
    RunTool(actOptions);
}

void TFrmReview::About1Click()
{
    ShowAboutBox();
}

void TFrmReview::miSearchClick()
{
    const ReviewPage page = ActivePage();
    if (page == ReviewPage::Table || page == ReviewPage::Sql)
        RunTool(miSearch);
}

void TFrmReview::ExtView1Click()
{
    const ReviewPage page = ActivePage();
    if (page == ReviewPage::Table || page == ReviewPage::Sql)
        RunTool(ExtView1);
}

void TFrmReview::btnSepWndClick()
{
    RunTool(btnSepWnd, cbTables->currentText());
}

// The popup's "Property" and "Execute" open on the owner and name of the node's entry, in
// brackets, which db::ObjectName::parse reads back whole: the caption loses the owner while
// owners are hidden, and a dotted text cannot be split again.
void TFrmReview::Property1Click()
{
    QTreeWidgetItem *node = tvSP->currentItem();
    int level = 0;
    for (QTreeWidgetItem *up = node ? node->parent() : nullptr; up; up = up->parent())
        ++level;
    if (node && isObjectNodeLevel(level))
        RunTool(Property1, FObjects->FindByNode(node)->ObjName.quoted());
}

void TFrmReview::mipExecuteClick()
{
    if (QTreeWidgetItem *node = tvSP->currentItem())
        RunTool(mipExecute, FObjects->FindByNode(node)->ObjName.quoted());
}

// The procedure runner opens on the bracketed owner and name of the selected node's entry; a
// node without one is reported as the catalogue reports it.
void TFrmReview::btnProcExecClick()
{
    RunTool(btnProcExec, FObjects->FindByNode(tvSP->currentItem())->ObjName.quoted());
}

void TFrmReview::btnPlanClick()
{
    const QString text = Memo->text();
    if (text.trimmed().isEmpty()) {
        ShowErrorText(QStringLiteral("Nothing to do!!"));
        return;
    }
    RunTool(btnPlan, text);
}

// ---- the Windows menu

void TFrmReview::AddWindowMenuItem(QWidget *form)
{
    QAction *item = miWin->addAction(form->windowTitle());
    item->setData(QVariant::fromValue(static_cast<QObject *>(form)));
}

void TFrmReview::RemoveWindowMenuItem(QWidget *form)
{
    for (QAction *item : miWin->actions()) {
        if (item->data().value<QObject *>() == form) {
            miWin->removeAction(item);
            item->deleteLater();
            return;
        }
    }
}

void TFrmReview::miWinClick(QAction *item)
{
    auto *form = qobject_cast<QWidget *>(item->data().value<QObject *>());
    if (!form)
        return;
    const auto *tool = qobject_cast<TToolWindow *>(form);
    if (tool && tool->IsDocked()) {
        SetActivePage(TabSheet4);
        form->raise();
        return;
    }
    form->show();
    form->raise();
    form->activateWindow();
}

void TFrmReview::CloseAllWindows()
{
    // Each window removes its own item as it closes, and closing one may free others: work
    // from a copy, last to first, and skip what is already gone.
    QList<QPointer<QWidget>> forms;
    for (QAction *item : miWin->actions())
        forms.append(qobject_cast<QWidget *>(item->data().value<QObject *>()));
    for (auto form = forms.crbegin(); form != forms.crend(); ++form) {
        if (*form)
            (*form)->close();
    }
}

QRect TFrmReview::GetUndockBounds() const
{
    return undockBoundsFor(frameGeometry());
}

void TFrmReview::ClaimLauncher(QAction *launcher)
{
    launcher->setEnabled(false);
}

void TFrmReview::ReleaseLauncher(QAction *launcher)
{
    SetLauncherEnabled(launcher, IsConnected());
}

void TFrmReview::Disconnect1Click()
{
    if (FrmPop) {
        FrmPop->ui()->btnConnect->setChecked(false);
        FrmPop->btnConnectClick();
    }
    SetActivePage(tsTbl);
}

// ---- the table page

void TFrmReview::cbTablesChange()
{
    const auto menus = qScopeGuard([this] { UpdateRecordsetMenus(); });
    FTableData->cbTablesChange();
}

void TFrmReview::btnDocsClick()
{
    const bool show = btnDocs->isChecked();
    if (show) {
        const int height = pnlMainData->height();
        pnlDoc->show();
        splDock->setSizes({qMax(0, height - 50), 50});
    } else {
        pnlDoc->hide();
    }
}

void TFrmReview::mipSysTblClick()
{
    // The item is checkable: its check mark has flipped already. The table box: system tables and both kinds
    // of views, or user tables alone.
    const quint8 kinds = mipSysTbl->isChecked() ? quint8(15) : quint8(UserTables);
    FillTableBox(cbTables, *Connect, kinds, FOpts->ShowOwner);
}

void TFrmReview::miRangeClick()
{
    FTableData->ShowFilter();
}

// A table opens on the table page; a view's first hundred rows run on the SQL page.
void TFrmReview::mipViewDataClick()
{
    const TMSObject *entry = FObjects->FindByNode(tvSP->currentItem());
    const db::ObjectName &name = entry->ObjName;
    if (entry->Kind == TMSObjKind::Table) {
        const int index = FindTableBoxEntry(cbTables, name);
        if (index < 0)
            return;
        cbTables->setCurrentIndex(index);
        SetActivePage(tsTbl);
        cbTablesChange();
    } else if (entry->Kind == TMSObjKind::View) {
        Memo->setText(viewDataStatement(name));
        SetActivePage(tsSQL);
        if (btnOpen->isEnabled())
            btnOpen->click();
    }
}

bool TFrmReview::ReleaseTableData()
{
    return TableDataView::ReleaseAll();
}

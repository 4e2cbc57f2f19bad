#pragma once

#include "db/DbError.h"
#include "db/ObjectName.h"
#include "db/Recordset.h"
#include "ui_FrmReview.h"
#include "workbench/shell/ReviewRules.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <exception>
#include <functional>

class ObjectTree;
class ObjectViews;
class QTreeWidgetItem;
class QsciLexerSQL;
class TAppOpts;
class TMSObjects;
namespace db
{
class Connection;
}
class TFrmFltr;
class TFrmChkList;
class TableDataView;
class TFrmViewNote;

// The main window: the hub every tool reaches through the one instance FrmReview. Its
// controls (pages, menus, actions, the tree, the editor) are public members from the form.
class TFrmReview : public QMainWindow, public Ui::TFrmReview, public WorkbenchHost
{
    Q_OBJECT

public:
    explicit TFrmReview(QWidget *parent = nullptr);
    ~TFrmReview() override;

    // The dock site of the "Dock Site" page: docked tool windows are its tabs.
    QMainWindow *pnlBigDock = nullptr;
    // The dock site of the table page's dock area ("Show Dock area"): Data View windows.
    QMainWindow *pnlDocSite = nullptr;
    // The table page's data view: the table of cbTables, its grid, form view and batch.
    TableDataView *FTableData = nullptr;
    // The object tree's popup menu.
    QMenu *ppmTree = nullptr;
    // The SQL highlighter of the editor and the object source view, which tools bind too.
    QsciLexerSQL *SynSQLSyn1 = nullptr;
    // Bar images 0 to 10 and the sort mark 11 (StatImages.h).
    QList<QPixmap> ilStat;

    // The session connection; sixteen tool windows work on it.
    db::Connection *Connect = nullptr;
    // Options and session facts, for the whole run.
    TAppOpts *FOpts = nullptr;
    // The object catalogue, owning its entries.
    TMSObjects *FObjects = nullptr;
    // SET lines of the current database, written at every connect.
    QString FDbSetPostfix;
    // The object tree tvSP: its nodes, catalogue entries, history and popup.
    ObjectTree *FTree = nullptr;
    // The object pages beside the tree: what a selected node shows, and their toolbar.
    ObjectViews *FViews = nullptr;

    // Rebuilds the object tree from the session connection.
    void RefreshObjectTree();
    // Selects the table's node in the object tree and shows the objects page; without such a
    // node it tells the user and returns false.
    bool GoToTableNode(const db::ObjectName &Table);
    void btnBackClick(QObject *Sender);

    // Plug points of the modules that own the work behind parts of this window.
    std::function<void()> OnLoadHistory;                 // the history file exists at the first showing
    std::function<void()> OnSaveHistory;                 // the close query writes the history file
    std::function<void(QTableView *)> OnNavigatorSource; // the connect popup's record navigator
    std::function<void()> OnHistoryPageShown;            // fits the history grid's columns
    std::function<bool()> TableDataPresent;              // the table view's dataset is open, not empty
    std::function<bool()> QueryDataPresent;              // the SQL page's dataset is open, not empty
    // The data the RecordSet menu works on: the open table on "View", the result of the active
    // "Record Set #" tab on "SQL"; CurrentData picks by the active page (null elsewhere).
    std::function<db::RecordsetPtr()> TableDataSource;
    std::function<db::RecordsetPtr()> QueryDataSource;
    db::RecordsetPtr CurrentData() const;
    // The field of the selected grid column of the same data; CurrentField picks by page.
    std::function<QString()> TableDataField;
    std::function<QString()> QueryDataField;
    QString CurrentField() const;
    // The file the last INSERT script went to.
    QString FInsertFileName;

    // Tools. A launcher (menu item, action or button) whose tool has no entry routine yet
    // stays disabled. Entry routines are registered by the program block, which sees every
    // layer; the argument is the launcher's (a table or object name, the editor text).
    using ToolEntry = std::function<void(const QString &argument)>;
    void SetToolEntry(QObject *launcher, ToolEntry entry);
    bool HasToolEntry(QObject *launcher) const;
    void RunTool(QObject *launcher, const QString &argument = {});
    // Enables a launcher or item, or disables it; one without its tool stays disabled.
    void SetLauncherEnabled(QObject *launcher, bool enabled);

    // The twenty server items and actions, in order; enabled only while connected.
    QList<QAction *> ServerItems() const;
    void SetConnectedUI(bool Enabled);
    // The state last given to SetConnectedUI, which follows the session connection.
    bool IsConnected() const { return FConnected; }

    // Tool-window registration in the Windows menu.
    void AddWindowMenuItem(QWidget *form);
    void RemoveWindowMenuItem(QWidget *form);
    void CloseAllWindows();
    QRect GetUndockBounds() const;
    // A single-instance tool's launcher while the tool is open: disabled; after: enabled
    // again only while connected.
    void ClaimLauncher(QAction *launcher);
    void ReleaseLauncher(QAction *launcher);

    // Switches the page from code; the page-change rule applies to the user only.
    void SetActivePage(QWidget *page);
    ReviewPage ActivePage() const;

    // What the tools see of this window.
    db::Connection &sessionConnection() override { return *Connect; }
    TAppOpts &options() override { return *FOpts; }
    TMSObjects &catalog() override { return *FObjects; }
    bool isConnected() const override { return FConnected; }
    QsciScintilla *sqlEditor() override { return Memo; }
    QsciLexer *sqlHighlighter() override;
    QStringList tableNames() const override;
    QList<db::ObjectName> tableObjectNames() const override;
    QWidget *mainWidget() override { return this; }
    QMainWindow *dockSite() override { return pnlBigDock; }
    void showDockSite() override { SetActivePage(TabSheet4); }
    QRect undockBounds() const override { return GetUndockBounds(); }
    void addWindowMenuItem(QWidget *form) override { AddWindowMenuItem(form); }
    void removeWindowMenuItem(QWidget *form) override { RemoveWindowMenuItem(form); }
    void claimLauncher(QAction *launcher) override { ClaimLauncher(launcher); }
    void releaseLauncher(QAction *launcher) override { ReleaseLauncher(launcher); }

    void UpdateRecordsetMenus();
    void HandleAppException(QObject *sender, const std::exception &e);

    // The stored history file; the history module reads and writes its entries.
    QString FHistFile;
    QStringList HistoryEntries() const;

public slots:
    void FormCreate();
    void FormShow();
    void pgCtrlChange(int index);
    void Exit1Click();
    void miWinClick(QAction *item);
    void btnAssClick();
    void fsMainRestorePlacement();
    void fsMainSavePlacement();
    void ConnectBeforeConnect();
    void ConnectAfterConnect();

    void actDatabasesExecute();
    void actSysinfoExecute();
    void actOptionsExecute();
    void About1Click();
    void miSearchClick();
    void ExtView1Click();
    void btnSepWndClick();
    void Property1Click();
    void mipExecuteClick();
    void btnProcExecClick();
    void btnPlanClick();
    // Disconnects through the connect popup, then shows the table page.
    void Disconnect1Click();
    // The session connection found its server gone: the disconnected state, as Disconnect.
    void ConnectionLost();

    // The table page.
    void cbTablesChange();
    void btnDocsClick();
    void mipSysTblClick();
    void miRangeClick();
    void mipViewDataClick();
    // Asks about pending table changes of the table page and every Data View window;
    // false when the user keeps them (or sending them failed).
    bool ReleaseTableData();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool FormCloseQuery();
    void FormKeyDown(QKeyEvent *event);
    void pgCtrlUserChange(int index);
    void connectLaunchers();

    TFrmFltr *FFltForm = nullptr;
    TFrmChkList *FChkForm = nullptr;
    QString FFindText;
    TFrmViewNote *FViewNote = nullptr;

    bool FConnected = false;
    bool FShownOnce = false;
    bool FSettingsUnreadable = false; // the stored settings exist but could not be read
    int FCurrentPage = 0;
    bool FPageFromCode = false;
    QHash<QObject *, ToolEntry> FToolEntries;
};

// The one main window.
extern TFrmReview *FrmReview;

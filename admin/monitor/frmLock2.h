#pragma once

#include "admin/monitor/LockRules.h"
#include "workbench/shell/ToolWindow.h"

#include <QPixmap>
#include <QPoint>

#include <memory>

namespace Ui
{
class TfrmLock2;
}
namespace db
{
class Connection;
}
class QTreeWidgetItem;

// "Lock Info": the locks held and requested on the server, grouped; a tree of databases and
// resource types with their counts filters the grid. Resolves object and index numbers to names
// on request, marks blocked requests and describes a process when its SPID is clicked. One at a
// time; reads nothing until Show/Refresh.
class TfrmLock2 : public TToolWindow
{
    Q_OBJECT

public:
    TfrmLock2(db::Connection &connection, QAction *launcher);
    ~TfrmLock2() override;

    void LoadDatabaseList();
    void RefreshLocks();
    void BuildLockTree();
    void RefilterLocks();
    LockFilter CurrentFilter() const;
    const LockSet &Locks() const { return m_locks; }
    // The rows the grid shows, as indexes into Locks().rows().
    const QList<int> &ShownRows() const { return m_shown; }
    QString SortField() const { return m_sortField; }
    bool Loaded() const { return m_loaded; }

    // Tree node roles: what a node is, and its database or type number.
    enum NodeKind { DatabaseNode = 1, TypeNode = 2 };
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int NumberRole = Qt::UserRole + 2;

    std::unique_ptr<Ui::TfrmLock2> ui;

public slots:
    void btnRefrClick();
    void btnNamesClick();
    void dbgMainTitleBtnClick(int column);
    void dbgMainCellClick(int row, int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addTypeNodes(int dbid, QTreeWidgetItem *parent);
    QList<LockDatabase> chosenDatabases() const;

    db::Connection &m_connection;
    LockSet m_locks;
    bool m_loaded = false; // the grid has its rows (the memory table is open)
    QList<int> m_shown;
    QString m_sortField;
    QPoint m_pressPoint;
    QList<QPixmap> m_stat;
};

// Opens the single Lock Info window on the connection with its list of databases.
void ShowLockInfo(db::Connection &connection, QAction *launcher);

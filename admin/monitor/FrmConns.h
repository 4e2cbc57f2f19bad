#pragma once

#include "admin/monitor/ConnsRules.h"
#include "workbench/shell/ToolWindow.h"

#include <QPixmap>

#include <memory>

namespace Ui
{
class TFrmConns;
}
namespace db
{
class Connection;
}
class QTimer;
class QTreeWidgetItem;

// "Connections": every process of the server with its counters as numbers and bars, who
// blocks whom and what each waits for; kills a process, shows one process's columns and last
// statement, keeps only blocked or waiting processes, and refreshes on a timer showing the
// counters' changes. One at a time; reads over the session connection.
class TFrmConns : public TToolWindow
{
    Q_OBJECT

public:
    TFrmConns(db::Connection &connection, QAction *launcher, int timeoutSeconds);
    ~TFrmConns() override;

    // Reloads the list; the count line is written also when reading fails. The process chosen
    // in the list stays chosen when it is still there.
    void RefreshConnections();
    bool BlocksNobody(const QString &spid) const;
    void LoadProcessDetails(int spid);
    void LoadInputBuffer(int spid);
    void SetSortColumn(int column);
    int SortColumn() const { return m_sortColumn; }
    int OwnSpid() const { return m_ownSpid; }
    bool DeltaMode() const;
    const ConnsCounters &Counters() const { return m_counters; }

    std::unique_ptr<Ui::TFrmConns> ui;
    QTimer *Timer = nullptr;

public slots:
    void btnRefrClick();
    void btnEnableClick();
    void btnTimerClick();
    void TimerTimer();
    void lvWhoSelectItem();
    void lvWhoDblClick();
    void lvWhoColumnClick(int column);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The session's process number and the process list, read off the window's thread; the
    // list is left as it is.
    QList<ConnsRow> readConnections();
    void fillList(QList<ConnsRow> rows);
    void killSelected();
    void timedRefreshFailed(const std::exception &failure);
    void setDeltaCaptions(bool delta);
    void showDetails(QTreeWidgetItem *item);
    QTreeWidgetItem *selectedRow() const;

    db::Connection &m_connection;
    int m_timeout;
    ConnsCounters m_counters;
    QList<QPixmap> m_stat;
    int m_sortColumn = 0;
    int m_ownSpid = 0;
};

// Opens the single Connections window, loaded, on the session connection; the launcher stays
// disabled while it is open.
void ShowConnections(QAction *launcher);

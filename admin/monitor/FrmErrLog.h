#pragma once

#include "admin/monitor/ErrorLogRules.h"
#include "workbench/shell/ToolWindow.h"

#include <memory>

namespace Ui
{
class TFrmErrLog;
}
namespace db
{
class Connection;
}

// "Error Logs": the server's error log files; the chosen one is read and split into entries of
// date, source and message, those reporting an error marked, sortable by date or source, the
// selected entry's message shown in full. One at a time; reads over the session connection.
class TFrmErrLog : public TToolWindow
{
    Q_OBJECT

public:
    TFrmErrLog(db::Connection &connection, QAction *launcher);
    ~TFrmErrLog() override;

    void LoadLogList();
    void LoadErrorLog(int archive);
    void SetSortColumn(int column);
    int SortColumn() const { return m_sortColumn; }
    bool Reading() const { return IsWorking(); }

    std::unique_ptr<Ui::TFrmErrLog> ui;

public slots:
    void cbLogsChange();
    void btnRefershClick();
    void lvWhoColumnClick(int column);
    void lvWhoSelectItem();

private:
    db::Connection &m_connection;
    int m_sortColumn = 0;
};

// Opens the single Error Logs window with the list of logs; no log is read until one is chosen.
void ShowErrorLogs(QAction *launcher);

#pragma once

#include "db/ObjectName.h"
#include "workbench/shell/ToolWindow.h"

#include <memory>

namespace Ui
{
class TFrmTblDens;
}
namespace db
{
class Connection;
}

// "Tables Fragmentation": DBCC SHOWCONTIG for the ticked tables, one row of figures each,
// marks the tables whose average page density is below a limit, and recreates a table's
// clustered index in place. One at a time; works on the session connection.
class TFrmTblDens : public TToolWindow
{
    Q_OBJECT

public:
    TFrmTblDens(db::Connection &connection, QAction *launcher);
    ~TFrmTblDens() override;

    // Lists the user tables of the current database, each kept with its owner and name.
    void FillTables(bool withOwner);
    void AnalyseTable(const db::ObjectName &table);

    std::unique_ptr<Ui::TFrmTblDens> ui;

public slots:
    void btnGoClick();
    void btnFixClick();
    void clbTablesDblClick();
    void SpeedButton1Click(bool select);
    void pcMainChange();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int timeoutSeconds() const;
    void setRunning(bool running);

    db::Connection &m_connection;
    bool m_showOwner = true;
    bool m_running = false;
};

void ShowTableFragmentation(QAction *launcher);

#pragma once

#include "db/ObjectName.h"
#include "objtools/triggers/TriggerRules.h"
#include "workbench/shell/ToolWindow.h"

#include <memory>

class QMenu;

namespace Ui
{
class TFrmTriggers;
}
namespace db
{
class Connection;
}

// "Triggers": every trigger of the database with its table, kinds and state; filters by state
// and kind; enables, disables and drops the selected ones; shows a trigger's source. One at a
// time; works on the session connection.
class TFrmTriggers : public TToolWindow
{
    Q_OBJECT

public:
    TFrmTriggers(db::Connection &connection, QAction *launcher);
    ~TFrmTriggers() override;

    void LoadTriggers();

    std::unique_ptr<Ui::TFrmTriggers> ui;
    QMenu *ppmShow = nullptr;
    QAction *mipAll = nullptr;
    QAction *mipEnable = nullptr;
    QAction *mipDisable = nullptr;
    QAction *mipInsert = nullptr;
    QAction *mipUpdate = nullptr;
    QAction *mipDelete = nullptr;
    QAction *mipScript = nullptr;

public slots:
    void btnIdxRebuildClick(bool enable);
    void btnDropClick();
    void mipScriptClick();
    void lvTrigSelectItem();

private:
    // The selected rows' tables and trigger names, in list order.
    QList<QPair<db::ObjectName, QString>> selectedTriggers() const;
    // Runs one statement per selected trigger; a failure stops there, and the list is read
    // again either way so that it shows what the server now has.
    void forEachSelected(const std::function<QString(const db::ObjectName &, const QString &)> &statement);
    void showScript(bool shown);

    db::Connection &m_connection;
    bool m_showOwner = true;
};

void ShowTriggers(QAction *launcher);

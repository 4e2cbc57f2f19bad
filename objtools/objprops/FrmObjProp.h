#pragma once

#include "db/ObjectName.h"
#include "workbench/shell/ToolWindow.h"

#include <memory>

class QTreeWidgetItem;

namespace Ui
{
class TFrmObjProp;
}
namespace db
{
class Connection;
}

// "Objects Property": every object of the database by type, and the OBJECTPROPERTY values of
// the one selected. One at a time; works on the session connection.
class TFrmObjProp : public TToolWindow
{
    Q_OBJECT

public:
    TFrmObjProp(db::Connection &connection, QAction *launcher);
    ~TFrmObjProp() override;

    void LoadObjectTree();
    void LoadObjectProperties(qint64 objectId);
    // Selects the object's node (owner and name compared exactly); false when there is none.
    bool SelectObject(const db::ObjectName &name);

    std::unique_ptr<Ui::TFrmObjProp> ui;

public slots:
    void tvObjsChange();
    void btnFindClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    db::Connection &m_connection;
    bool m_reading = false;
};

// Opens the window; with a name, that object is selected and its properties shown.
void ShowObjectProperties(QAction *launcher, const db::ObjectName &ObjName = {});

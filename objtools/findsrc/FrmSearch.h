#pragma once

#include "objtools/findsrc/FindRules.h"
#include "workbench/shell/ToolWindow.h"

#include <QList>

#include <memory>

class QCheckBox;
class QTreeWidgetItem;

namespace Ui
{
class TFrmSearch;
}
namespace db
{
class Connection;
}

// "Find in objects": searches the source texts of the chosen kinds of objects for a word or a
// piece of text and lists the objects that hold it, grouped by kind; the selected object's
// text is shown with its matching lines marked. One at a time; reads over the session
// connection. The search pumps events between objects with everything that starts or changes
// it disabled; Stop, closing the window and a connect of the main window end it.
class TFrmSearch : public TToolWindow
{
    Q_OBJECT

public:
    TFrmSearch(db::Connection &connection, QAction *launcher);
    ~TFrmSearch() override;

    std::unique_ptr<Ui::TFrmSearch> ui;
    // The "Find in" boxes in their order; each box's "tag" property holds its kind.
    QList<QCheckBox *> FindInBoxes;

    QList<int> FMatchLines;
    int FFoundCount = 0;
    bool FStop = false;
    bool IsRunning() const { return FRunning; }

    // The object nodes are children of the kind nodes; each keeps its owner and name and kind.
    static constexpr int NameRole = Qt::UserRole;
    static constexpr int TagRole = Qt::UserRole + 1;

public slots:
    void edFindChange();
    void btnFindClick();
    void RxSpeedButton1Click();
    void tvMainChange();
    void cbRulesClick(QCheckBox *box);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SearchKind(const QList<db::ObjectName> &Names, int Tag, QTreeWidgetItem *GroupNode);
    void MarkMatchLines();
    FindOptions options() const;
    void setRunning(bool running);

    db::Connection &m_connection;
    bool FRunning = false;
    bool FClosePending = false;
};

void ShowFindInObjects(QAction *launcher);

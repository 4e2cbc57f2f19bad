#pragma once

#include "db/Connection.h"
#include "workbench/shell/ToolWindow.h"
#include "workbench/sql/plan/PlanRules.h"

#include "ui_FrmPlan.h"

// The estimated execution plan of a statement: the operator tree, the list of every operator
// with its costs and bars, and the details of the selected one. Several may be open at once,
// each numbered in its caption and planning on a connection of its own.
class TFrmPlan : public TToolWindow, public Ui::TFrmPlan
{
    Q_OBJECT

public:
    explicit TFrmPlan(const QString &connectionString);
    ~TFrmPlan() override;

    // The window's own connection, made from a copy of the session's connection string. It
    // is open only while a plan is asked for.
    db::Connection cnt;

    int Number() const { return FNumber; }
    int SortColumn() const { return FSortColumn; }
    const PlanTree &Plan() const { return FPlan; }

    // "Show >>": "Nothing to do!!" for a blank statement, else the plan, shown on its page.
    void RxSpeedButton1Click();
    // Asks the server for the plan of the editor text and fills every view. The statement is
    // only planned: SHOWPLAN_ALL is set (and checked) before it goes and is set off again,
    // and the connection closed, on every way out.
    void BuildPlan();
    // Sorts the operations list by a cost column (1 to 4) and marks its header.
    void SetSortColumn(int column);
    void ShowPlanNodeDetails(const TPlanNode &node);

    // The operations list header (columns other than 1 to 4 do nothing), a row click and a
    // tree selection.
    void lvRelsColumnClick(int column);
    void lvRelsClick(QTreeWidgetItem *item);
    void tvChange(QTreeWidgetItem *node);
    void lvDtlsSelectItem(QTreeWidgetItem *item);

protected:
    // A closed window gives its number back at once.
    void closeEvent(QCloseEvent *event) override;

private:
    TFrmPlan(const QString &connectionString, int number);
    void releaseNumber();
    void LoadPlanTree(const QList<QList<TPlanNode>> &statements);
    void SetPlanImages();
    void FillOperationsList();
    // F5 anywhere in the window (tvKeyDown).
    void tvKeyDown();
    void requireStatement() const;

    QList<QPixmap> m_images;
    PlanTree FPlan;
    int FNumber = 0;
    bool m_numberHeld = true;
    bool m_building = false; // a plan is being asked for
    int FSortColumn = ColCost;
};

// Opens a new plan window on a copy of the connection string, with the statement in its
// editor when it is not blank.
TFrmPlan *ShowExecutionPlan(const QString &ConnectionString, const QString &SqlText);

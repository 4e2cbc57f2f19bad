#pragma once

#include "db/ObjectName.h"
#include "ui_FrmData.h"
#include "workbench/shell/ToolWindow.h"

class QMenu;
class TableDataView;
class TFrmChkList;
class TFrmFltr;

// A Data View window: one table or view, shown and edited like the main window's "View"
// page, so that several tables can be open side by side. Any number may be open; each has
// its own filter form and field chooser, and is numbered in its caption until a table opens.
class TFrmData : public TToolWindow, public Ui::TFrmData
{
    Q_OBJECT

public:
    TFrmData();
    ~TFrmData() override;

    TableDataView *View() const { return m_view; }
    TFrmFltr *FFltForm = nullptr;
    TFrmChkList *FChkForm = nullptr;

    QMenu *ppmActs = nullptr;
    QAction *mipSearch = nullptr;
    QAction *mipFilter = nullptr;
    QAction *ExporttoTXT1 = nullptr;
    QAction *ExporttoXLS1 = nullptr;
    QAction *InsertScript1 = nullptr;

    // How many Data View windows have been created in this run (the next caption's number).
    static int Created();

public slots:
    void cbTablesChange();
    void btnGoSrcClick();
    void btnActionsClick();
    // "Search...": the record search on the window's table.
    void mipSearchClick();
    void mipFilterClick();
    // The table as fixed-width text.
    void ExporttoTXT1Click();
    // The table to a spreadsheet, through the Excel export dialog.
    void ExporttoXLS1Click();
    // INSERT statements for the table's rows, into a file.
    void InsertScript1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The exports read the table once every row is in.
    void updateActions();
    TableDataView *m_view = nullptr;
};

// Creates and shows a Data View window; with a name, opens that table or view. The table
// box lists what the main window's does; with the main window's dock area shown, the window
// is docked there.
TFrmData *ShowDataView(const db::ObjectName &name);

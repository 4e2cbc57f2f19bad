#pragma once

#include "db/ObjectName.h"
#include "db/Table.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QComboBox;
class QDataWidgetMapper;
class QLineEdit;
class QScrollArea;
class QTableView;
class TFrmChkList;
class TFrmFltr;
namespace db
{
class Connection;
class RecordsetModel;
} // namespace db

// The controls of one table data view: the main window's "View" page or a Data View window.
// Buttons a place does not have stay null.
struct TableDataControls {
    QComboBox *cbTables = nullptr;
    QLineEdit *feIdxFields = nullptr;
    QAbstractButton *btnShowFields = nullptr;
    QAbstractButton *btnIdxAppl = nullptr;
    QComboBox *cbLock = nullptr;
    QAbstractButton *btnUpdBatch = nullptr;
    QAbstractButton *btnCancelBatch = nullptr;
    QAbstractButton *btnBatchFlt = nullptr; // "Show Modified": the main window's page only
    QLineEdit *edMaxRec = nullptr;
    QAbstractButton *btnGoSrc = nullptr;
    QAbstractButton *btnViewField = nullptr;
    QTableView *grid = nullptr;
    QScrollArea *sbByField = nullptr;
};

// The controls of a form that names them as the main window's page and the Data View window
// do; the grid is named differently in each. "Show Modified" only where the form has it.
template <typename Form> TableDataControls TableControlsOf(Form &form, QTableView *grid)
{
    TableDataControls c;
    c.cbTables = form.cbTables;
    c.feIdxFields = form.feIdxFields;
    c.btnShowFields = form.btnShowFields;
    c.btnIdxAppl = form.btnIdxAppl;
    c.cbLock = form.cbLock;
    c.btnUpdBatch = form.btnUpdBatch;
    c.btnCancelBatch = form.btnCancelBatch;
    if constexpr (requires { form.btnBatchFlt; })
        c.btnBatchFlt = form.btnBatchFlt;
    c.edMaxRec = form.edMaxRec;
    c.btnGoSrc = form.btnGoSrc;
    c.btnViewField = form.btnViewField;
    c.grid = grid;
    c.sbByField = form.sbByField;
    return c;
}

// Where the view lives decides how it reports an open or index failure: the main window's
// page lets it reach the application's handler, a Data View window shows a message box.
enum class TableDataPlace { MainPage, DataWindow };

// One table data view: opens the table chosen in the table box on the session connection
// with the row limit, edits it under the chosen lock type, sends or cancels batch changes,
// filters (the filter form and "Show Modified"), sorts on the client by index fields, and
// shows the current record in the form view. The main window's page and every Data View
// window each have one, on their own controls, filter form and field chooser.
//
// Pending batch changes are never dropped without the question: another table, a lock-type
// change, a refresh, closing the window and a connect or disconnect all ask first.
class TableDataView : public QObject
{
    Q_OBJECT

public:
    TableDataView(const TableDataControls &controls, TFrmFltr *filter, TFrmChkList *chooser,
                  TableDataPlace place, QWidget *window);
    ~TableDataView() override;

    const std::shared_ptr<db::Table> &table() const { return m_table; }
    db::RecordsetModel *model() const { return m_model; }
    bool isOpen() const { return m_table->isOpen(); }
    // The table is open and has rows.
    bool hasData() const { return m_table->isOpen() && !m_table->isEmpty(); }

    // The form view's editors are as wide as half the client width of the given area (the
    // main window's data panel, where its form view shows) when they are built, and their
    // labels as wide as 31 letters E in its font.
    void setFormViewReference(QWidget *area);

    // Handlers.
    void cbTablesChange();
    void cbLockChange();
    void btnUpdBatchClick();
    void btnCancelBatchClick();
    void btnBatchFltClick();
    void btnIdxApplClick();
    void btnShowFieldsClick();
    void btnViewFieldClick();
    // "Filter...": the filter form, modally.
    void ShowFilter();

    // Asks about pending batch changes: Yes sends them, No cancels them, Cancel keeps them.
    // True when nothing is pending any more; false when the caller must not go on.
    bool ReleasePendingEdits();
    // Asks every table data view in turn; false as soon as one must keep its changes.
    static bool ReleaseAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A table was opened (or the open failed); the window updates menus and caption.
    void tableOpened(bool ok);

private:
    void attachGrid();
    void openTable();
    void setBatchButtons(bool enabled);
    void selectOpenTable();
    void reportBatchFailure(std::exception_ptr failure);
    void buildFormView();
    void freeFormView();
    db::Connection &connection() const;

    TableDataControls m_c;
    QPointer<TFrmFltr> m_filter;
    QPointer<TFrmChkList> m_chooser;
    TableDataPlace m_place;
    QWidget *m_window;
    QPointer<db::Connection> m_session;
    std::shared_ptr<db::Table> m_table;
    db::RecordsetModel *m_model = nullptr;
    QDataWidgetMapper *m_mapper = nullptr;
    QPointer<QWidget> m_formReference;
};

// The table box's entries: tables and views of the kinds as "owner.name" or the name alone,
// each carrying its owner and name (TableBoxName) for the statements.
void FillTableBox(QComboBox *box, db::Connection &connection, quint8 kinds, bool withOwner);
db::ObjectName TableBoxName(const QComboBox *box, int index);
// The entry of that owner and name; -1 when there is none.
int FindTableBoxEntry(const QComboBox *box, const db::ObjectName &name);

// The look of the "Main" and "Extra" tabs over the table box: grey tabs 50 pixels wide, the
// caption 7 pixels from the left edge, bold on the active tab.
QString TableTabsStyle();

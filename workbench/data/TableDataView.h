#pragma once

#include "db/ObjectName.h"
#include "db/Recordset.h"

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
class TableFetch;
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

// Why pending batch changes are asked about: what holds them is about to go (another table,
// a refresh, a window or the program closing), or the session is about to change (connect,
// disconnect), which changes left unsent by a lost link outlive.
enum class PendingRelease { Losing, SessionChange };

// One table data view: opens the table chosen in the table box on the session connection
// with the row limit, edits it under the chosen lock type, sends or cancels batch changes,
// filters (the filter form and "Show Modified"), sorts on the client by index fields, and
// shows the current record in the form view. The main window's page and every Data View
// window each have one, on their own controls, filter form and field chooser.
//
// The grid's current row is the table's current record, whatever moves it (the grid, a search,
// a filter or order, a refresh, a row added or taken away), so that the commands on the current
// row act on the row the grid shows. A new row left without a value typed into it is dropped,
// never written, however it is left; Esc drops any new row.
//
// The rows come through the data layer's growing fetch: the grid shows the first block as
// soon as it is in and grows while the rest arrives; filter and index-field order apply to
// the rows as they come. Edits and write-back wait until every row is in (the recordset is
// read-only until then, the form view disabled); the data tools see the table once the
// fetch has ended. Another table, a refresh, a lock-type change, closing the window or a
// disconnect stops a fetch still running and keeps the window painting meanwhile.
//
// Pending batch changes are never dropped without the question: another table, a lock-type
// change, a refresh, closing the window and a connect or disconnect all ask first. A lost
// link keeps the rows read and the pending changes, marked as before, to be sent once the
// session is connected again to the same server and database.
class TableDataView : public QObject
{
    Q_OBJECT

public:
    TableDataView(const TableDataControls &controls, TFrmFltr *filter, TFrmChkList *chooser,
                  TableDataPlace place, QWidget *window);
    ~TableDataView() override;

    // The open table's rows (a closed recordset when none is open). Each open or refresh
    // reads the table into a new recordset.
    const db::RecordsetPtr &table() const { return m_table; }
    db::RecordsetModel *model() const { return m_model; }
    bool isOpen() const { return m_table->isOpen(); }
    // Rows are still arriving.
    bool isFetching() const;
    // The table is open, every row is in, and it has rows.
    bool hasData() const { return isOpen() && !isFetching() && !m_table->isEmpty(); }
    // The table being shown: owner and name as the table box gave them.
    db::ObjectName tableName() const { return m_name; }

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
    // True when nothing is pending any more, or for a session change when a lost link left
    // them unsent (they stay); false when the caller must not go on.
    bool ReleasePendingEdits(PendingRelease why = PendingRelease::Losing);
    // Asks every table data view in turn; false as soon as one must keep its changes.
    static bool ReleaseAll(PendingRelease why = PendingRelease::Losing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A table was opened (its first rows may still be on their way) or the open failed; the
    // window updates menus and caption.
    void tableOpened(bool ok);
    // Every row is in (ok) or the read failed part way or stopped; the data tools follow.
    void fetchEnded(bool ok);

private:
    // What a refresh of the same table keeps: the current record, the order and the filter.
    struct Carry {
        bool keep = false;
        db::Recordset::Bookmark bookmark = -1;
        QString indexFieldNames;
        bool filtered = false;
    };
    void attachGrid();
    void openTable();
    void reopen();
    void closeTable();
    void startFetch(const Carry &carry);
    void adopt(const db::RecordsetPtr &rows);
    void fetchFinished(bool ok, const QString &message, const db::ErrorList &errors);
    void reportOpenFailure(std::exception_ptr failure);
    void setBatchButtons(bool enabled);
    void selectOpenTable();
    void reportBatchFailure(std::exception_ptr failure);
    // Sends the pending changes (updateBatch), only to the server and database the table was
    // read from.
    void sendBatch();
    void showCurrentRecord(int recNo);
    void buildFormView();
    void freeFormView();
    db::Connection &connection() const;

    TableDataControls m_c;
    QPointer<TFrmFltr> m_filter;
    QPointer<TFrmChkList> m_chooser;
    TableDataPlace m_place;
    QWidget *m_window;
    QPointer<db::Connection> m_session;
    db::RecordsetPtr m_table;
    QList<QMetaObject::Connection> m_links; // to the open table
    db::TableFetch *m_fetch = nullptr;
    db::ObjectName m_name;
    QString m_readOn; // the session's connection string when the table was read
    int m_maxRecords = 0;
    db::LockType m_lockType = db::LockType::Optimistic;
    Carry m_carry;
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

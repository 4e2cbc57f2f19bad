#pragma once

#include "db/DbError.h"
#include "db/Field.h"
#include "db/ObjectName.h"
#include "db/RowStore.h"
#include "db/RowView.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace db
{

class Connection;

// How a recordset's edits are written back. The numbers are the lock-type list's
// item indexes.
enum class LockType { Unspecified = 0, ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };

enum class RecordStatus { Unmodified, Modified, New, Deleted };
enum class EditState { Browse, Edit, Insert };
enum class FilterGroup { None, PendingRecords };

// A result set fetched whole into client memory, with a current record, client-side
// filter and sort, and edits written back to its base table.
//
// Rows are addressed two ways: a bookmark is a row's identity in the store and never
// changes; a record number (0-based) is its place among the visible rows, after filter
// and sort.
class Recordset : public QObject
{
    Q_OBJECT
public:
    using Bookmark = int;
    using FilterFunction = std::function<bool(const Recordset &, Bookmark)>;

    explicit Recordset(QObject *parent = nullptr);
    // An open recordset in memory with these fields and no rows (a memory table).
    explicit Recordset(const FieldList &fields, QObject *parent = nullptr);
    ~Recordset() override;

    // A closed recordset stands for a result without rows (INSERT, UPDATE, SET...).
    bool isOpen() const { return m_open; }
    void close();
    qint64 recordsAffected() const { return m_recordsAffected; }

    // Fields.
    int fieldCount() const { return m_store.columnCount(); }
    const FieldList &fieldInfos() const { return m_store.fields(); }
    // Unique field names: an unnamed column is "COLUMN%d", a repeated name "%s_%d".
    QStringList fieldNames() const;
    Field field(int index) const;
    // Throws DbException when the recordset has no field of that name (case ignored).
    Field field(const QString &name) const;
    Field findField(const QString &name) const;
    int fieldIndex(const QString &name) const;

    // Navigation over the visible rows.
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_cur; }
    void setRecNo(int recNo);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark bookmark);
    Bookmark bookmarkAt(int recNo) const { return m_view.at(size_t(recNo)); }
    int recNoOf(Bookmark bookmark) const;

    // Values of the current record (its edit buffer while editing).
    bool isNull(int col) const;
    QVariant value(int col) const;
    QVariant value(const QString &name) const { return value(field(name).index()); }
    QVariant operator[](const QString &name) const { return value(name); }
    // Values of any visible row, for the item model and the exports.
    bool isNullAt(int recNo, int col) const;
    QVariant valueAt(int recNo, int col) const;
    QString textAt(int recNo, int col) const;        // the exact text (db/Value.h); null gives ""
    QString displayTextAt(int recNo, int col) const; // the user's locale; null gives ""
    // Values by bookmark, for filter functions.
    QVariant valueOf(Bookmark bookmark, int col) const;
    bool isNullOf(Bookmark bookmark, int col) const;
    QString displayTextOf(Bookmark bookmark, int col) const; // as the grid shows it

    // Editing.
    LockType lockType() const { return m_lockType; }
    void setLockType(LockType type) { m_lockType = type; }
    bool canModify() const;
    EditState state() const { return m_editState; }
    void edit();
    void insert(); // a new record before the current one
    void append(); // a new record at the end
    void setValue(int col, const QVariant &value);
    void setValue(const QString &name, const QVariant &value) { setValue(field(name).index(), value); }
    // Writes the record being edited or inserted, a new record even when no field of it was
    // assigned.
    void post();
    void cancel();
    // Ends the edit as leaving the record does: posts what was assigned, and cancels a record
    // in which nothing was, so that a new record nobody typed into is not written.
    void releaseEdit();
    void deleteRecord();
    // Appends a whole row to a memory table or a recordset being filled (no write-back).
    void appendRecord(const QVariantList &values);

    // Batch-optimistic editing: changes wait until updateBatch. A change that touches
    // no row on the server is a conflict: it stays pending and its row is listed in
    // conflicts(); updateBatch then throws with one error entry per conflict.
    void updateBatch();
    void cancelBatch();
    int pendingCount() const { return int(m_pending.size()); }
    RecordStatus recordStatus() const;
    RecordStatus recordStatusAt(int recNo) const;
    QList<Bookmark> conflicts() const { return m_conflicts; }

    // Where edits are written: the connection, the table (owner may be empty) and its
    // key fields. Without keys every original value of the row identifies it.
    void setUpdateTarget(Connection *connection, const ObjectName &table, const QStringList &keyFields = {});
    Connection *connection() const;
    ObjectName updateTarget() const { return m_table; }

    // Client-side filter and sort. The filter function decides per row while filtered()
    // is on; the filter group shows only rows with pending changes.
    void setFilterFunction(FilterFunction filter) { m_filterFn = std::move(filter); }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void setFilterGroup(FilterGroup group);
    FilterGroup filterGroup() const { return m_filterGroup; }
    // Field names separated by ";", each ascending; empty removes the order. Throws
    // DbException for a name that is not a field.
    void setIndexFieldNames(const QString &names);
    QString indexFieldNames() const { return m_indexFieldNames; }
    // ADO's sort text: "a, b DESC".
    void setSort(const QString &sort);
    // Re-applies filter and sort, keeping the current record when it stays visible.
    void refreshView();

    // Takes the rows of a block that a fetch has read (see AsyncFetch), without copying
    // them: they join the view at its end, or the view is made again under a filter or
    // sort. The block is left without rows. Only on the recordset's own thread.
    void appendBlock(RowStore &&block) { appendBlocks({&block}); }
    // Several blocks in order, announced to views as one range.
    void appendBlocks(const std::vector<RowStore *> &blocks);
    // Whether rows are still arriving; set by the fetch that fills the recordset.
    bool isFetching() const { return m_fetching; }
    void setFetching(bool on);

    // Direct access to the packed rows (all of them, by bookmark).
    const RowStore &store() const { return m_store; }

signals:
    void afterOpen();
    void beforeClose();
    void beforeInsert();
    void beforeEdit();
    void beforePost();
    void afterPost();
    void beforeDelete();
    void afterDelete();
    void currentChanged(int recNo);
    // The visible rows change wholesale (open, close, filter, sort, cancel batch).
    void viewAboutToBeReset();
    void viewReset();
    // Announced before and after one visible row comes or goes.
    void rowAboutToBeInserted(int recNo);
    void rowAboutToBeRemoved(int recNo);
    void rowChanged(int recNo);
    void rowInserted(int recNo);
    void rowRemoved(int recNo);
    // Rows first..last (record numbers) arrived at the end of the view.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void fetchingChanged(bool fetching);

protected:
    friend class Connection;
    friend class ResultReader;
    friend class Table;
    RowStore m_store;
    void setOpenState(bool open, qint64 recordsAffected);
    void resetView();

private:
    struct Pending {
        RecordStatus status = RecordStatus::Unmodified;
        QVariantList original; // values as last read or written, for the WHERE clause
    };

    bool m_open = false;
    bool m_fetching = false;
    qint64 m_recordsAffected = -1;
    RowView m_view;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    std::vector<bool> m_dead; // rows deleted or discarded; grows with the store

    LockType m_lockType = LockType::ReadOnly;
    EditState m_editState = EditState::Browse;
    QVariantList m_buffer;
    QList<bool> m_assigned;
    Bookmark m_editRow = -1;
    std::unordered_map<Bookmark, Pending> m_pending;
    QList<Bookmark> m_conflicts;

    QPointer<Connection> m_connection;
    ObjectName m_table;
    QStringList m_keyFields;

    FilterFunction m_filterFn;
    bool m_filtered = false;
    FilterGroup m_filterGroup = FilterGroup::None;
    QString m_indexFieldNames;
    QList<QPair<int, bool>> m_sortKeys; // column, descending

    void requireOpen() const;
    void requireBrowse(const char *what) const;
    // Makes the record current, releasing the edit of the one left (recNo counts the rows as
    // they were before a new record left untouched goes).
    void setCurrent(int recNo);
    // Takes a new record out of the rows; false when the edit was of a stored record.
    bool dropEdit();
    // A new record in edit, before the current one or at the end.
    void startInsert(bool atEnd);
    // The row leaves the recordset for good: no view shows it again.
    void markDead(Bookmark row);
    // Looks up the fields named in text split at separator; withOrder takes "[name] DESC" parts.
    void setSortKeys(const QString &text, QChar separator, bool withOrder);
    bool rowVisible(Bookmark row) const;
    QVariantList rowValues(Bookmark row) const;
    void writeRow(Bookmark row, const QVariantList &values);
    // Sends one change to the server; false when it touched no row.
    bool sendChange(RecordStatus status, const QVariantList &original, const QVariantList &current,
                    const QList<bool> &assigned);
    void sortView();
    RowStore bufferStore(int col) const;
    static QString localeText(const RowStore &store, int row, int col, DataType type);
};

using RecordsetPtr = std::shared_ptr<Recordset>;

} // namespace db

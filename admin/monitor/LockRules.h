#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rules of the Lock Info window: the lock code tables, its statements, the lock groups it
// reads with their counts per database and resource type, the filter that follows the tree and
// the check boxes, the names it resolves and the grid's order.

// Resource types by code - 1, request modes by code, request statuses by code - 1.
extern const QStringList LockResourceTypes;
extern const QStringList LockModeNames;
extern const QStringList LockStatusNames;

// A code's text; "n/a" for a code outside its table or one that is not a whole number.
QString lockResourceTypeText(const QString &code);
QString lockModeText(const QString &code);
QString lockStatusText(const QString &code);

// The field a displayed field is sorted on: the code behind a code's text, the number behind a
// resolved name; any other field itself.
QString lockSortField(const QString &field);

QString lockDatabasesStatement();
QString locksStatement();

struct LockDatabase {
    int dbid = 0;
    QString name;
};
// The user tables and the indexes of the databases, one part a database joined by UNION; empty
// without databases. The name goes in as a literal and bracketed, never as statement text. An
// object's owner comes from its own database; on a server of major version 8 or later the names
// come in one collation, so that databases of different collations may meet in the UNION.
QString lockObjectNamesStatement(const QList<LockDatabase> &databases, int serverVersion);
QString lockIndexNamesStatement(const QList<LockDatabase> &databases, int serverVersion);

// One lock group as the lock statement returns it; codes are kept as text.
struct LockRow {
    QVariant spid;
    QVariant dbid;
    QString dbname;
    QVariant objid;
    QVariant indid;
    QString type;
    QString mode;
    QString status;
    QString ownertype;
    int blockedSpid = 0;
    QVariant refcnt;
    QVariant cnt;
};
// A row of the lock statement from its values keyed by lower-case column name.
LockRow lockRow(const QHash<QString, QVariant> &values);
// A request that waits on another process.
bool lockBlocked(const LockRow &row);

// What the tree's selection and the two check boxes ask for.
struct LockFilter {
    enum Level { All, Database, Type };
    Level level = All;
    int dbid = 0;
    int type = 0;
    bool allAtDatabase = false; // "Show all locks at DataBase level"
    bool blockedOnly = false;   // "Show only blocked resources"
};
bool lockShown(const LockRow &row, const LockFilter &filter);

// The grid's fields and titles, in order.
QStringList lockGridFields();
QStringList lockGridTitles();

// The tree's texts: a database with its lock count, a resource type with its count.
QString lockDatabaseNodeText(const QString &name, qint64 count);
QString lockTypeNodeText(int type, qint64 count);
// The resource types that get a node under a database, in order.
QList<int> lockTreeTypes();
// The bar image of a database's share of all locks.
int lockDatabaseImage(qint64 count, qint64 total);

// The lock groups read, with the counts kept as they were appended, and the names resolved.
class LockSet
{
public:
    void clear();
    // Appends a group; one with a database counts for it, for its type and for the total.
    void append(const LockRow &row);

    const QList<LockRow> &rows() const { return m_rows; }
    qint64 total() const { return m_total; }
    qint64 databaseCount(int dbid) const;
    // The databases counted, in the order they first came, with their counts.
    const QList<QPair<int, qint64>> &databaseCounts() const { return m_perDatabase; }
    qint64 typeCount(int dbid, int type) const;

    // Names of objects by (database, object) and of indexes by (database, table, index); the
    // names are kept to 20 characters. Kept across refreshes.
    void setObjectNames(const QList<QPair<QPair<int, int>, QString>> &names);
    void setIndexNames(const QList<QPair<QList<int>, QString>> &names);
    bool hasNames() const { return m_namesResolved; }

    // A cell of the grid by field name, as it is shown.
    QString text(const LockRow &row, const QString &field) const;
    // The rows shown under the filter, in the order of the sort field (as loaded when empty).
    QList<int> shownRows(const LockFilter &filter, const QString &sortField) const;

private:
    QList<LockRow> m_rows;
    QList<QPair<int, qint64>> m_perDatabase;
    QHash<QPair<int, int>, qint64> m_perType;
    qint64 m_total = 0;
    bool m_objectsOpen = false;
    bool m_indexesOpen = false;
    bool m_namesResolved = false;
    QHash<QPair<int, int>, QString> m_objects;
    QHash<QList<int>, QString> m_indexes;
};

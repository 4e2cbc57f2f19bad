#include "standin/sample/SampleEngine.h"

#include "standin/sample/SampleCompiler.h"
#include "standin/sample/SampleFunctions.h"
#include "standin/sample/SampleLocks.h"
#include "standin/sample/SampleRules.h"
#include "standin/sample/SampleSqlite.h"
#include "standin/sample/SampleStatements.h"
#include "standin/sample/SampleSystemTables.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// The engine's hook before each row changes, with which a transaction keeps what undoes it.
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

namespace Standin
{

using namespace Sql;
using Engine::quotedName;
using Engine::quotedText;
using Engine::Statement;

namespace
{

// What the engine holds and waits for, bounded: a value (text or binary) of the engine at
// most 64 MiB, all its connections together at most 1 GiB of memory, and a session polls its
// client every few milliseconds of a statement.
constexpr int MaxValueBytes = 64 * 1024 * 1024;
constexpr qint64 EngineHeapLimit = 1024LL * 1024 * 1024;
constexpr auto PollInterval = std::chrono::milliseconds(10);

const QString InsufficientMemory = QStringLiteral("There is insufficient system memory to run this query.");

// The rows of a query as text, for the engine's own questions about its schema.
QList<QStringList> queryRows(sqlite3 *db, const QString &sql)
{
    QList<QStringList> rows;
    Statement stmt(db, sql);
    if (!stmt.prepared())
        return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row << QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(stmt, i)),
                           sqlite3_column_bytes16(stmt, i) / 2);
        rows << row;
    }
    return rows;
}

// A table of the engine by schema and name, as its hooks name it.
QString tableKey(const QString &schema, const QString &table)
{
    return schema.toLower() + u'.' + table.toLower();
}

// The columns that the engine keeps in a table's rows (a computed column is not kept), so that
// a row can be put back as it was.
struct StoredTable {
    QString name;         // schema and table, as a statement names it
    QStringList columns;  // the kept columns, quoted, in the table's order
    QList<int> places;    // each one's place among all the table's columns
    QList<bool> writable; // false for a column that the engine computes and keeps
    int allColumns = 0;
};

// A value as the engine stored it.
struct StoredValue {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // text (UTF-8) or binary
};

StoredValue storedValue(sqlite3_value *v)
{
    StoredValue out;
    out.type = sqlite3_value_type(v);
    if (out.type == SQLITE_INTEGER)
        out.integer = sqlite3_value_int64(v);
    else if (out.type == SQLITE_FLOAT)
        out.real = sqlite3_value_double(v);
    else if (out.type == SQLITE_TEXT)
        out.bytes = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    else if (out.type == SQLITE_BLOB)
        out.bytes = QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    return out;
}

void bindStored(sqlite3_stmt *stmt, int index, const StoredValue &v)
{
    switch (v.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(stmt, index, v.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(stmt, index, v.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(stmt, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(stmt, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(stmt, index);
    }
}

// A row that a statement of a transaction changed, with what puts it back.
struct RowChange {
    int op = 0; // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
    const StoredTable *table = nullptr;
    qint64 oldRowid = 0;
    qint64 newRowid = 0;
    QList<StoredValue> before; // UPDATE and DELETE: the kept columns as they were
};

qint64 heldBy(const RowChange &change)
{
    qint64 bytes = sizeof(RowChange);
    for (const StoredValue &v : change.before)
        bytes += qint64(sizeof(StoredValue)) + v.bytes.size();
    return bytes;
}

// A client connection's side of the engine: a connection of its own to the sample's databases,
// its transaction with what undoes it, and the statement it runs now. Used by the client's
// connection thread alone.
struct EngineSession {
    quint64 id = 0;
    sqlite3 *db = nullptr;
    const QHash<QString, StoredTable> *tables = nullptr; // the engine's, by tableKey

    // The transaction: @@TRANCOUNT, the outermost transaction's name, the savepoints (each
    // with how much of the undo list was there when it was saved) and the rows it changed.
    int tranCount = 0;
    QString tranName;
    struct Savepoint {
        QString name;
        size_t mark = 0;
    };
    QList<Savepoint> savepoints;
    std::vector<RowChange> undo;
    StatementSession statements; // @@IDENTITY, @@ROWCOUNT, the batch's variables
    QSet<QString> copies;        // the session's copies of system tables (TEMP tables), made so far

    // The statement that runs now.
    ClientSession *client = nullptr;
    QHash<QString, bool> access; // the tables it reads (false) and writes (true)
    bool capturing = false;      // the rows it changes are kept for the transaction
    std::vector<RowChange> pending;
    qint64 pendingBytes = 0;
    qint64 budget = 0;
    bool overBudget = false; // it holds more than a statement may
    bool unrecorded = false; // a change it made could not be kept
    bool cancelled = false;  // its client cancelled or went
    bool restoring = false;  // the transaction is being undone
    std::chrono::steady_clock::time_point polled;

    ~EngineSession()
    {
        if (db)
            sqlite3_close_v2(db);
    }

    // True once the client of the statement has cancelled it or gone away.
    bool askClient() noexcept
    {
        if (!cancelled && client && !restoring) {
            try {
                cancelled = client->interrupted();
            } catch (...) {
                cancelled = true;
            }
        }
        return cancelled;
    }
};

// Every few thousand steps of a statement: it stops when its client has cancelled or gone, or
// when it holds more than a statement may. An undo runs to its end.
int progressHook(void *data) noexcept
{
    auto *s = static_cast<EngineSession *>(data);
    if (s->restoring)
        return 0;
    if (s->overBudget || s->unrecorded)
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (now - s->polled >= PollInterval) {
        s->polled = now;
        s->askClient();
    }
    return s->cancelled ? 1 : 0;
}

// Another connection is writing the same database file for the length of one statement: wait,
// unless the client goes (an undo waits to its end).
int busyHook(void *data, int count) noexcept
{
    auto *s = static_cast<EngineSession *>(data);
    if (!s->restoring && s->askClient())
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 20 ? 1 : 5));
    return 1;
}

// While a statement is prepared: the tables it reads and writes, views and foreign keys
// followed, as the engine will run it.
int authorizerHook(void *data, int code, const char *table, const char *, const char *schema,
                   const char *) noexcept
{
    auto *s = static_cast<EngineSession *>(data);
    if (s->restoring || !table || !schema ||
        (code != SQLITE_READ && code != SQLITE_INSERT && code != SQLITE_UPDATE && code != SQLITE_DELETE))
        return SQLITE_OK;
    try {
        const QString key = tableKey(QString::fromUtf8(schema), QString::fromUtf8(table));
        if (s->tables->contains(key)) {
            bool &writes = s->access[key];
            writes = writes || code != SQLITE_READ;
        }
        return SQLITE_OK;
    } catch (...) {
        return SQLITE_DENY; // a table not locked is a table not touched
    }
}

// Before each row changes: what puts it back, while a transaction is open.
void preupdateHook(void *data, sqlite3 *db, int op, const char *schema, const char *table,
                   sqlite3_int64 oldRowid, sqlite3_int64 newRowid) noexcept
{
    auto *s = static_cast<EngineSession *>(data);
    if (!s->capturing || s->restoring || s->overBudget || s->unrecorded)
        return;
    try {
        const auto found =
            s->tables->constFind(tableKey(QString::fromUtf8(schema), QString::fromUtf8(table)));
        if (found == s->tables->cend())
            return; // what identity columns gave last is not undone, as on a server
        const StoredTable &t = found.value();
        RowChange change{op, &t, oldRowid, newRowid, {}};
        if (op != SQLITE_INSERT) {
            // Versions of the engine differ: the kept columns are numbered among themselves, or
            // by their place in the table.
            bool amongKept = sqlite3_preupdate_count(db) != t.allColumns;
            if (!amongKept && !t.places.isEmpty() && t.places.last() >= t.columns.size()) {
                sqlite3_value *probe = nullptr;
                amongKept = sqlite3_preupdate_old(db, t.places.last(), &probe) == SQLITE_RANGE;
            }
            for (qsizetype i = 0; i < t.columns.size(); ++i) {
                sqlite3_value *v = nullptr;
                if (sqlite3_preupdate_old(db, amongKept ? int(i) : t.places.at(i), &v) != SQLITE_OK || !v) {
                    s->unrecorded = true;
                    return;
                }
                change.before << storedValue(v);
            }
        }
        s->pendingBytes += heldBy(change);
        s->pending.push_back(std::move(change));
        if (s->pendingBytes > s->budget)
            s->overBudget = true;
    } catch (...) {
        s->overBudget = true;
    }
}

// 1 while the session's transaction is undone: the identity columns' triggers let the rows
// come back as they were.
void undoingFunction(sqlite3_context *context, int, sqlite3_value **) noexcept
{
    const auto *s = static_cast<const EngineSession *>(sqlite3_user_data(context));
    sqlite3_result_int(context, s && s->restoring ? 1 : 0);
}

// 1 when the session's SET IDENTITY_INSERT is on for the table (its key the argument): the
// identity column's triggers let an explicit value in.
void identityInsertFunction(sqlite3_context *context, int, sqlite3_value **argv) noexcept
{
    const auto *s = static_cast<const EngineSession *>(sqlite3_user_data(context));
    bool on = false;
    if (s && !s->statements.identityInsert.isEmpty()) {
        const void *p = sqlite3_value_text16(argv[0]);
        const QStringView key(static_cast<const QChar *>(p), p ? sqlite3_value_bytes16(argv[0]) / 2 : 0);
        on = key == s->statements.identityInsert;
    }
    sqlite3_result_int(context, on ? 1 : 0);
}

// The functions and collations that the sample's statements and tables use; every connection
// of the engine has them.
void registerEngineFunctions(sqlite3 *db, EngineSession *session)
{
    Tsql::registerFunctions(db);
    sqlite3_create_function(db, "sample_undoing", 0, SQLITE_UTF8, session, undoingFunction, nullptr, nullptr);
    sqlite3_create_function(db, "sample_identity_insert", 1, SQLITE_UTF16, session, identityInsertFunction,
                            nullptr, nullptr);
}

} // namespace

struct SampleEngine::Impl : std::enable_shared_from_this<SampleEngine::Impl> {
    std::shared_ptr<const SampleCatalog> catalog; // with the system tables, once built
    SampleRules::ServerState state;               // what the system tables of users, databases and
                                                  // processes read
    // The databases, built once by the first statement that needs them: a file each in a
    // folder of the engine's own, which goes with it.
    std::mutex buildMutex;
    bool built = false;
    QString buildError;
    std::unique_ptr<QTemporaryDir> folder;
    sqlite3 *db = nullptr;                    // the connection that builds them, closed when they are built
    QHash<QString, QString> schemas;          // database name (lower case) to the engine's schema
    QList<std::pair<QString, QString>> files; // each schema and its file
    QHash<QString, StoredTable> tables;       // by tableKey
    SampleLocks locks;
    std::mutex sessionsMutex;
    QHash<quint64, std::shared_ptr<EngineSession>> sessions;

    ~Impl()
    {
        {
            std::lock_guard lock(sessionsMutex);
            sessions.clear();
        }
        if (db)
            sqlite3_close_v2(db);
    }

    bool exec(const QString &sql, QString *error = nullptr) { return Engine::exec(db, sql, error); }

    bool build(ServerVersion version);
    void buildDatabase(const SampleDatabase &database, const QString &schema);
    void readTables();
    std::shared_ptr<EngineSession> session(const Request &request, QString *error);
    void endSession(quint64 id);
    // Puts back the rows of the undo list past the mark, last first.
    void undoTo(EngineSession &s, size_t mark);
    void rollbackTransaction(EngineSession &s);
    void endStatement(EngineSession &s);
    Reply transaction(EngineSession &s, const QString &verb, const QString &name, int line);
    void refreshSystemTables(EngineSession &s, const Request &request, const QList<LiveTable> &live);
    // Runs one statement of the engine's SQL in the session: prepared, waiting for what other
    // sessions' transactions hold, its changes kept for the session's transaction, stopped when
    // its client cancels or goes or when it holds more than a statement may.
    EngineOutcome execute(EngineSession &s, const Request &request, const QString &sql,
                          const QVariantList &parameters, bool dirty);
    StatementEngine engine(EngineSession &s, const Request &request);
};

bool SampleEngine::Impl::build(ServerVersion version)
{
    std::lock_guard lock(buildMutex);
    if (built)
        return buildError.isEmpty();
    built = true;
    catalog =
        std::make_shared<const SampleCatalog>(SampleSystemTables::withSystemTables(*catalog, state, version));
    // However many engines a process has, what they hold together is bounded.
    static std::once_flag heapLimit;
    std::call_once(heapLimit, [] {
        if (sqlite3_hard_heap_limit64(-1) == 0)
            sqlite3_hard_heap_limit64(EngineHeapLimit);
    });
    folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brontal-sample-XXXXXX"));
    if (!folder->isValid()) {
        buildError = folder->errorString();
        return false;
    }
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        buildError = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    registerEngineFunctions(db, nullptr);
    int n = 0;
    for (const SampleDatabase &database : catalog->databases) {
        const QString schema = QStringLiteral("db%1").arg(++n);
        const QString file = folder->filePath(schema + QStringLiteral(".db"));
        // Sessions read while others write; nothing needs to outlive the process.
        if (!exec(QStringLiteral("ATTACH %1 AS %2").arg(quotedText(file), schema), &buildError) ||
            !exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(schema), &buildError) ||
            !exec(QStringLiteral("PRAGMA %1.journal_mode = WAL").arg(schema), &buildError))
            break;
        schemas.insert(database.name.toLower(), schema);
        files.append({schema, file});
        buildDatabase(database, schema);
    }
    readTables();
    sqlite3_close_v2(db);
    db = nullptr;
    return buildError.isEmpty();
}

void SampleEngine::Impl::readTables()
{
    for (const auto &[schema, file] : std::as_const(files)) {
        const QList<QStringList> names = queryRows(
            db,
            QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name <> 'identities' "
                           "AND name NOT LIKE 'sqlite%'")
                .arg(schema));
        for (const QStringList &name : names) {
            StoredTable table;
            table.name = schema + u'.' + quotedName(name.value(0));
            // cid, name, type, notnull, dflt_value, pk, hidden (2 computed and not kept, 3 kept)
            const QList<QStringList> columns = queryRows(
                db, QStringLiteral("PRAGMA %1.table_xinfo(%2)").arg(schema, quotedName(name.value(0))));
            table.allColumns = int(columns.size());
            for (const QStringList &column : columns) {
                const int hidden = column.value(6).toInt();
                if (hidden == 2)
                    continue;
                table.columns << quotedName(column.value(1));
                table.places << column.value(0).toInt();
                table.writable << (hidden == 0);
            }
            tables.insert(tableKey(schema, name.value(0)), table);
        }
    }
}

std::shared_ptr<EngineSession> SampleEngine::Impl::session(const Request &request, QString *error)
{
    // A request made up outside a server is its connection's alone.
    const quint64 id = request.client ? request.client->sessionId()
                                      : (quint64(1) << 63) | quint64(uint(request.connectionId));
    {
        std::lock_guard lock(sessionsMutex);
        if (std::shared_ptr<EngineSession> found = sessions.value(id))
            return found;
    }
    auto s = std::make_shared<EngineSession>();
    s->id = id;
    s->tables = &tables;
    if (sqlite3_open_v2(":memory:", &s->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(s->db));
        return nullptr;
    }
    registerEngineFunctions(s->db, s.get());
    sqlite3_limit(s->db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
    // Attaching reads each file's schema: it waits, as a statement does, for a write of another
    // session to end.
    sqlite3_busy_handler(s->db, busyHook, s.get());
    for (const auto &[schema, file] : std::as_const(files)) {
        if (!Engine::exec(s->db, QStringLiteral("ATTACH %1 AS %2").arg(quotedText(file), schema), error) ||
            !Engine::exec(s->db, QStringLiteral("PRAGMA %1.synchronous = OFF").arg(schema), error))
            return nullptr;
    }
    Engine::exec(s->db, QStringLiteral("PRAGMA foreign_keys = ON"));
    sqlite3_progress_handler(s->db, 1000, progressHook, s.get());
    sqlite3_set_authorizer(s->db, authorizerHook, s.get());
    sqlite3_preupdate_hook(s->db, preupdateHook, s.get());
    {
        std::lock_guard lock(sessionsMutex);
        sessions.insert(id, s);
    }
    // The session ends with its client's connection.
    if (request.client) {
        const std::weak_ptr<Impl> engine = weak_from_this();
        request.client->atEnd([engine, id] {
            if (const std::shared_ptr<Impl> impl = engine.lock())
                impl->endSession(id);
        });
    }
    return s;
}

void SampleEngine::Impl::endSession(quint64 id)
{
    std::shared_ptr<EngineSession> s;
    {
        std::lock_guard lock(sessionsMutex);
        s = sessions.take(id);
    }
    if (!s)
        return;
    // A transaction left open is rolled back, as the server does when its client goes.
    if (s->tranCount > 0)
        rollbackTransaction(*s);
    locks.release(id);
}

void SampleEngine::Impl::undoTo(EngineSession &s, size_t mark)
{
    if (s.undo.size() <= mark)
        return;
    // The rows go back as they were, last change first: no foreign key is checked on the way
    // (the rows were consistent before), no identity is taken, no statement interrupted.
    s.restoring = true;
    Engine::exec(s.db, QStringLiteral("PRAGMA foreign_keys = OFF"));
    QString error;
    bool ok = Engine::exec(s.db, QStringLiteral("BEGIN"), &error);
    QHash<QString, std::shared_ptr<Statement>> statements; // by operation and table
    for (size_t i = s.undo.size(); ok && i > mark; --i) {
        const RowChange &change = s.undo.at(i - 1);
        const StoredTable &t = *change.table;
        const QString key = QString::number(change.op) + t.name;
        std::shared_ptr<Statement> &stmt = statements[key];
        if (!stmt) {
            QStringList columns, marks, sets;
            for (qsizetype c = 0; c < t.columns.size(); ++c) {
                if (!t.writable.at(c))
                    continue;
                columns << t.columns.at(c);
                marks << QStringLiteral("?");
                sets << t.columns.at(c) + QStringLiteral(" = ?");
            }
            QString sql;
            if (change.op == SQLITE_INSERT)
                sql = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(t.name);
            else if (change.op == SQLITE_DELETE)
                sql = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?, %3)")
                          .arg(t.name, columns.join(u','), marks.join(u','));
            else
                sql = QStringLiteral("UPDATE %1 SET rowid = ?, %2 WHERE rowid = ?")
                          .arg(t.name, sets.join(u','));
            stmt = std::make_shared<Statement>(s.db, sql);
            if (!stmt->prepared()) {
                ok = false;
                break;
            }
        }
        sqlite3_reset(*stmt);
        int at = 0;
        sqlite3_bind_int64(*stmt, ++at, change.op == SQLITE_INSERT ? change.newRowid : change.oldRowid);
        if (change.op != SQLITE_INSERT) {
            for (qsizetype c = 0; c < change.before.size(); ++c) {
                if (t.writable.value(c))
                    bindStored(*stmt, ++at, change.before.at(c));
            }
        }
        if (change.op == SQLITE_UPDATE)
            sqlite3_bind_int64(*stmt, ++at, change.newRowid);
        ok = sqlite3_step(*stmt) == SQLITE_DONE;
    }
    if (!ok)
        error = QString::fromUtf8(sqlite3_errmsg(s.db));
    statements.clear();
    if (ok)
        ok = Engine::exec(s.db, QStringLiteral("COMMIT"), &error);
    if (!ok) {
        qWarning("sample engine: a transaction could not be undone: %s", qPrintable(error));
        Engine::exec(s.db, QStringLiteral("ROLLBACK"));
    }
    Engine::exec(s.db, QStringLiteral("PRAGMA foreign_keys = ON"));
    s.restoring = false;
    s.undo.resize(mark);
}

void SampleEngine::Impl::rollbackTransaction(EngineSession &s)
{
    undoTo(s, 0);
    s.tranCount = 0;
    s.tranName.clear();
    s.savepoints.clear();
    locks.release(s.id);
}

void SampleEngine::Impl::endStatement(EngineSession &s)
{
    s.client = nullptr;
    s.capturing = false;
    s.pending.clear();
    s.pendingBytes = 0;
    // Without a transaction, what a statement took it holds to its own end.
    if (s.tranCount == 0)
        locks.release(s.id);
}

// BEGIN, COMMIT, ROLLBACK and SAVE TRANSACTION, as the server keeps @@TRANCOUNT: BEGIN adds one,
// COMMIT takes one and commits at 0, ROLLBACK undoes everything and sets 0, ROLLBACK to a
// savepoint undoes what followed it and keeps the count.
Reply SampleEngine::Impl::transaction(EngineSession &s, const QString &verb, const QString &name, int line)
{
    if (verb == u"BEGIN") {
        if (s.tranCount++ == 0)
            s.tranName = name;
        return Reply().done();
    }
    if (verb == u"SAVE") {
        if (s.tranCount == 0)
            return Reply().error(
                628, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."), 16,
                1, line);
        s.savepoints.append({name, s.undo.size()});
        return Reply().done();
    }
    if (verb == u"COMMIT") {
        if (s.tranCount == 0)
            return Reply().error(
                3902,
                QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."), 16,
                1, line);
        // The name of a COMMIT means nothing to the server.
        if (--s.tranCount == 0) {
            s.undo.clear();
            s.savepoints.clear();
            s.tranName.clear();
            locks.release(s.id);
        }
        return Reply().done();
    }
    if (s.tranCount == 0)
        return Reply().error(
            3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
            16, 1, line);
    if (!name.isEmpty() && name != s.tranName) {
        for (qsizetype i = s.savepoints.size() - 1; i >= 0; --i) {
            if (s.savepoints.at(i).name == name) {
                undoTo(s, s.savepoints.at(i).mark);
                s.savepoints.resize(i + 1);
                return Reply().done();
            }
        }
        return Reply().error(
            6401,
            QStringLiteral("Cannot roll back %1. No transaction or savepoint of that name was found.")
                .arg(name),
            16, 1, line);
    }
    rollbackTransaction(s);
    return Reply().done();
}

void SampleEngine::Impl::buildDatabase(const SampleDatabase &database, const QString &schema)
{
    StatementEngine e;
    e.catalog = catalog.get();
    e.schemas = &schemas;
    exec(QStringLiteral("BEGIN"));
    // What each identity column gave last; the triggers of a schema reach only its own tables.
    exec(QStringLiteral(
             "CREATE TABLE %1.identities (tbl TEXT PRIMARY KEY, last INTEGER, incr INTEGER, seed INTEGER)")
             .arg(schema));
    for (const SampleObject &table : database.objects) {
        if ((table.xtype != u"U" && table.xtype != u"S") || table.columns.isEmpty())
            continue;
        QString error;
        if (!exec(tableDefinition(e, database, table, schema), &error)) {
            qWarning("sample engine: table %s.%s: %s", qPrintable(table.owner), qPrintable(table.name),
                     qPrintable(error));
            continue;
        }
        for (const QString &index : indexDefinitions(table, schema))
            exec(index);
        insertRows(db, schema + u'.' + engineTableName(table.owner, table.name), database, table, table.rows);
        for (const QString &identity : identityDefinitions(table, schema)) {
            if (!exec(identity, &error))
                qWarning("sample engine: identity of %s: %s", qPrintable(table.name), qPrintable(error));
        }
    }
    // Views, their names resolved as their owner's.
    for (const SampleObject &view : database.objects) {
        if (view.xtype != u"V" || view.text.isEmpty())
            continue;
        const QString sql = viewDefinition(e, database, view, schema);
        QString error;
        if (sql.isEmpty() || !exec(sql, &error))
            qWarning("sample engine: view %s: %s", qPrintable(view.name), qPrintable(error));
    }
    exec(QStringLiteral("COMMIT"));
}

// The system tables that follow the running server (users, logins, databases, processes, some of
// them seen as the asking session sees them) are read anew before a statement that reads them,
// into copies of the session's own: no other session's statement, transaction or lock meets them.
void SampleEngine::Impl::refreshSystemTables(EngineSession &s, const Request &request,
                                             const QList<LiveTable> &live)
{
    for (const LiveTable &t : live) {
        const QString copy = liveTableName(t);
        if (!s.copies.contains(copy)) {
            Engine::exec(s.db, QStringLiteral("CREATE TEMP TABLE %1 AS SELECT * FROM %2.%3 WHERE 0")
                                   .arg(copy, t.schema, engineTableName(t.table->owner, t.table->name)));
            s.copies.insert(copy);
        }
        Engine::exec(s.db, QStringLiteral("BEGIN"));
        Engine::exec(s.db, QStringLiteral("DELETE FROM %1").arg(copy));
        insertRows(s.db, copy, *t.db, *t.table,
                   SampleSystemTables::currentRows(state, *t.db, t.table->name.toLower(), request));
        Engine::exec(s.db, QStringLiteral("COMMIT"));
    }
}

EngineOutcome SampleEngine::Impl::execute(EngineSession &s, const Request &request, const QString &sql,
                                          const QVariantList &parameters, bool dirty)
{
    EngineOutcome out;
    // From here on the statement runs in the session's connection, and leaves nothing behind.
    struct Scope {
        Impl *engine;
        EngineSession &session;
        ~Scope() { engine->endStatement(session); }
    } scope{this, s};
    s.client = request.client;
    s.polled = std::chrono::steady_clock::now();
    s.cancelled = s.overBudget = s.unrecorded = false;
    s.access.clear();
    // The engine reads a statement's text no longer than a value: a longer one is more than a
    // statement may hold.
    if (qint64(sql.size()) * 2 > MaxValueBytes) {
        out.status = EngineOutcome::Stopped;
        out.reply = Reply().error(701, InsufficientMemory, 17, 1, request.line);
        return out;
    }
    Statement stmt(s.db, sql);
    if (!stmt.prepared()) {
        if (s.cancelled) {
            out.status = EngineOutcome::Stopped;
            out.reply = Reply(); // the connection acknowledges the cancel
            return out;
        }
        out.status = EngineOutcome::Failed;
        out.message = QString::fromUtf8(sqlite3_errmsg(s.db));
        return out;
    }

    // What another session's transaction holds, the statement waits for, as on a server: until
    // it commits or rolls back, the client cancels, or the wait is a deadlock.
    QList<SampleLocks::Want> wants;
    for (auto it = s.access.cbegin(); it != s.access.cend(); ++it) {
        if (it.value() || !dirty)
            wants << SampleLocks::Want{it.key(), it.value()};
    }
    switch (locks.acquire(s.id, wants, qint64(s.undo.size()), [&s] { return s.askClient(); })) {
    case SampleLocks::Outcome::Granted:
        break;
    case SampleLocks::Outcome::Interrupted:
        out.status = EngineOutcome::Stopped;
        out.reply = Reply();
        return out;
    case SampleLocks::Outcome::Deadlocked:
        rollbackTransaction(s);
        out.status = EngineOutcome::Stopped;
        out.reply =
            Reply().error(1205,
                          QStringLiteral("Transaction (Process ID %1) was deadlocked on lock resources with "
                                         "another process and has been chosen as the deadlock victim. Rerun "
                                         "the transaction.")
                              .arg(SampleRules::ownSpid(request)),
                          13, 50, request.line);
        return out;
    }

    for (qsizetype i = 0; i < parameters.size(); ++i)
        Engine::bind(stmt, int(i) + 1, parameters.at(i));
    // Inside a transaction, what the statement changes is kept so that it can be undone; what
    // it holds, rows and kept changes together, is bounded.
    s.capturing = s.tranCount > 0;
    s.budget = request.maxReplyBytes;
    const int columnCount = sqlite3_column_count(stmt);
    qint64 held = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columnCount);
        held += qint64(sizeof(QVariantList)) + columnCount * qint64(sizeof(QVariant));
        for (int i = 0; i < columnCount; ++i) {
            row << Engine::column(stmt, i);
            const int type = sqlite3_column_type(stmt, i);
            if (type == SQLITE_TEXT)
                held += sqlite3_column_bytes16(stmt, i);
            else if (type == SQLITE_BLOB)
                held += sqlite3_column_bytes(stmt, i);
        }
        out.rows << row;
        if (held + s.pendingBytes > request.maxReplyBytes) {
            s.overBudget = true;
            break;
        }
    }
    if (s.cancelled) {
        out.status = EngineOutcome::Stopped;
        out.reply = Reply();
        return out;
    }
    if (s.overBudget) {
        out.status = EngineOutcome::Stopped;
        out.reply = Reply().error(701, InsufficientMemory, 17, 1, request.line);
        return out;
    }
    if (s.unrecorded) {
        out.status = EngineOutcome::Stopped;
        out.reply = Reply().error(
            50000, QStringLiteral("The sample server could not keep what undoes the statement."), 16, 1,
            request.line);
        return out;
    }
    if (rc != SQLITE_DONE) {
        out.status = EngineOutcome::Failed;
        out.message = QString::fromUtf8(sqlite3_errmsg(s.db));
        return out;
    }
    // The statement has run: what it changed belongs to the transaction now.
    if (s.capturing) {
        for (RowChange &change : s.pending)
            s.undo.push_back(std::move(change));
        s.pending.clear();
    }
    out.changes = columnCount > 0 ? 0 : sqlite3_changes(s.db);
    out.held = held;
    return out;
}

StatementEngine SampleEngine::Impl::engine(EngineSession &s, const Request &request)
{
    StatementEngine e;
    e.catalog = catalog.get();
    e.schemas = &schemas;
    const SampleRules::SecurityPtr security = state.security;
    e.mayUseDatabase = [security](const QString &login, const QString &database) {
        return !security || SampleRules::mayUseDatabase(security, login, database);
    };
    e.execute = [this, &s, &request](const QString &sql, const QVariantList &parameters, bool dirty) {
        return execute(s, request, sql, parameters, dirty);
    };
    e.refresh = [this, &s, &request](const QList<LiveTable> &live) { refreshSystemTables(s, request, live); };
    e.transaction = [this, &s](const QString &verb, const QString &name, int line) {
        return transaction(s, verb, name, line);
    };
    e.tranCount = [&s] { return s.tranCount; };
    return e;
}

SampleEngine::SampleEngine(std::shared_ptr<const SampleCatalog> catalog) : d(std::make_shared<Impl>())
{
    d->state = SampleRules::makeServerState(catalog);
    d->catalog = std::move(catalog);
}

SampleEngine::SampleEngine(std::shared_ptr<const SampleCatalog> catalog,
                           const SampleRules::ServerState &state)
    : d(std::make_shared<Impl>())
{
    d->catalog = std::move(catalog);
    d->state = state;
}

SampleEngine::~SampleEngine() = default;

std::optional<Reply> SampleEngine::run(const Request &request)
{
    const std::shared_ptr<const LexedText> lexed =
        request.lexed ? request.lexed : std::make_shared<const LexedText>(request.sql());
    // A session option that no table and no session keeps is answered without them (SET
    // IDENTITY_INSERT names a table), when it is the whole text.
    QList<Token> first;
    for (const Token &t : lexed->tokens) {
        if (t.kind != TokenKind::Comment && first.size() < 2)
            first << t;
    }
    const auto word = [&](qsizetype k) {
        return k < first.size() && first.at(k).kind == TokenKind::Word
                   ? tokenText(lexed->text, first.at(k)).toUpper()
                   : QString();
    };
    const auto whole = [&] {
        const QList<Token> tokens = withoutComments(lexed->tokens);
        return statementEnd(lexed->text, tokens, 0) == tokens.size();
    };
    if (word(0) == u"SET" && !word(1).isEmpty() && word(1) != u"IDENTITY_INSERT" && whole()) {
        CompileContext context;
        context.line = request.line;
        context.version = request.version;
        const Compiled c = compileStatement(lexed->text, lexed->tokens, context);
        if (c.kind == Compiled::Declined)
            return std::nullopt;
        if (c.kind == Compiled::Failed)
            return c.error;
    }
    if (!d->build(request.version))
        return Reply().error(
            50000, QStringLiteral("The sample server's tables could not be built: %1").arg(d->buildError), 16,
            1, request.line);
    QString error;
    const std::shared_ptr<EngineSession> session = d->session(request, &error);
    if (!session)
        return Reply().error(50000,
                             QStringLiteral("The sample server's tables could not be opened: %1").arg(error),
                             16, 1, request.line);
    try {
        session->statements.tranCount = session->tranCount;
        return runStatement(d->engine(*session, request), session->statements, request, *lexed);
    } catch (const std::bad_alloc &) {
        return Reply().error(701, InsufficientMemory, 17, 1, request.line);
    }
}

std::optional<Reply> SampleEngine::compile(const Request &batch, const QList<BatchStatement> &statements)
{
    QString error;
    const std::shared_ptr<EngineSession> session =
        d->build(batch.version) ? d->session(batch, &error) : nullptr;
    // What cannot be built or opened is said when the statements run.
    if (!session)
        return std::nullopt;
    try {
        return compileBatch(d->engine(*session, batch), session->statements, batch, statements);
    } catch (const std::bad_alloc &) {
        return Reply().error(701, InsufficientMemory, 17, 1, batch.line);
    }
}

} // namespace Standin

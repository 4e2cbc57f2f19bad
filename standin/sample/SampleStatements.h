#pragma once

// The statements of the sample server run on a connection of its engine: a statement compiled
// (SampleCompiler.h), its variables bound, its rows collected and typed as the server types
// them, its errors given as the server words them, and the sample's procedures run from their
// own source. Also the engine's tables and views made from the catalogue.

#include "standin/StandinScenario.h"
#include "standin/sample/SampleCatalog.h"
#include "standin/sample/SampleCompiler.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

struct sqlite3;

namespace Standin
{

// What the statements of one client connection keep between them.
struct StatementSession {
    qint64 identity = -1;      // @@IDENTITY; < 0 is NULL
    qint64 scopeIdentity = -1; // SCOPE_IDENTITY()
    qint64 rowCount = 0;       // @@ROWCOUNT
    int error = 0;             // @@ERROR
    int tranCount = 0;         // @@TRANCOUNT
    int batch = -1;            // the request whose variables `variables` are
    int returned = -1;         // a request that RETURN ended
    SampleVariables variables;
    // SET IDENTITY_INSERT ... ON: the table's key ("db1.dbo.Customers") and its name for
    // messages; SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED.
    QString identityInsert;
    QString identityInsertName;
    bool readUncommitted = false;
};

// What running one statement of the engine's SQL gave.
struct EngineOutcome {
    enum Status {
        Done,
        Failed, // `message` is the engine's complaint
        Stopped // `reply` is the answer instead: a cancel (empty), a deadlock, a statement past the bound
    };
    Status status = Done;
    QString message;
    std::optional<Reply> reply;
    QList<QVariantList> rows; // in the stored forms
    qint64 held = 0;          // bytes the rows hold
    qint64 changes = 0;
};

// Where statements run and what names resolve against.
struct StatementEngine {
    const SampleCatalog *catalog = nullptr;           // with the system tables
    const QHash<QString, QString> *schemas = nullptr; // database (lower case) to the engine's schema
    std::function<bool(const QString &login, const QString &database)> mayUseDatabase;
    // Runs one statement of the engine's SQL with its parameters (?1, ?2 ...) bound; `dirty`: it
    // reads without waiting for other sessions' transactions (NOLOCK).
    std::function<EngineOutcome(const QString &sql, const QVariantList &parameters, bool dirty)> execute;
    // Makes the session's copies of the system tables that follow the running server anew.
    std::function<void(const QList<LiveTable> &tables)> refresh;
    // BEGIN, COMMIT, ROLLBACK or SAVE of the session's transaction, the name given (or empty).
    std::function<Reply(const QString &verb, const QString &name, int line)> transaction;
    // The session's @@TRANCOUNT as its transaction statements have left it.
    std::function<int()> tranCount;
};

// The reply to one statement of a request; std::nullopt for a call of a procedure the sample
// does not hold, or a session option it leaves to the server's own handling (that answer
// follows). A text of several statements (a batch with IF, WHILE, BEGIN ... END or GOTO) is
// run as the server runs a batch: compiled whole first, so that a statement that does not
// compile keeps all of them from running, then statement by statement along its flow.
std::optional<Reply> runStatement(const StatementEngine &engine, StatementSession &session,
                                  const Request &request, const LexedText &lexed);

// The first error that keeps a batch cut into statements from compiling, as the server compiles
// a whole batch before it runs any of it; std::nullopt when nothing keeps it (see runStatement).
std::optional<Reply> compileBatch(const StatementEngine &engine, const StatementSession &session,
                                  const Request &batch, const QList<BatchStatement> &statements);

// The engine's table of a catalogue table (its columns, keys, checks, defaults, computed
// columns), its unique indexes, and the view of a catalogue view; empty when it cannot be made.
QString tableDefinition(const StatementEngine &engine, const SampleDatabase &db, const SampleObject &table,
                        const QString &schema);
QStringList indexDefinitions(const SampleObject &table, const QString &schema);
// The statements that give a table's identity column its values, after its rows are in: what it
// gave last (in the schema's table "identities") and the triggers that read and refuse.
QStringList identityDefinitions(const SampleObject &table, const QString &schema);
QString viewDefinition(const StatementEngine &engine, const SampleDatabase &db, const SampleObject &view,
                       const QString &schema);
// Stores rows of a catalogue's table into the engine's table `target` (schema and name, quoted),
// each value in its column's stored form.
void insertRows(sqlite3 *db, const QString &target, const SampleDatabase &database, const SampleObject &table,
                const QList<QVariantList> &rows);

// The engine's name of a table or view: owner and name in one identifier.
QString engineTableName(const QString &owner, const QString &name);

} // namespace Standin

#pragma once

// Transact-SQL statements of the sample server compiled into the engine's SQL (SQLite): the
// statement is parsed as SQL Server 2000 reads it, every name resolved as the server resolves
// it, every expression typed by the server's rules (SampleTypes.h), and the engine's SQL
// computes through the functions of SampleFunctions.h, so that values, conversions and errors
// are the server's. Valid Transact-SQL that the sample does not run is refused with a clear
// error, never answered as a syntax error or with another value.

#include "standin/StandinScenario.h"
#include "standin/sample/SampleCatalog.h"
#include "standin/sample/SampleTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Standin
{

// A variable of a batch (DECLARE), a procedure's parameter or a parameter of sp_executesql.
struct SampleVariable {
    Tsql::Type type;
    QVariant value; // the stored form; null for NULL
};

// The variables a statement sees, by lower-case name ("@x").
using SampleVariables = QHash<QString, SampleVariable>;

// What a statement is compiled against.
struct CompileContext {
    // The engine's catalogue: the sample's databases with their system tables, and master.
    const SampleCatalog *catalog = nullptr;
    const SampleDatabase *db = nullptr; // the connection's database; nullptr without sample tables
    QString database;                   // the connection's database by name
    // Whether the login may read another database (a user of its own there, or guest).
    std::function<bool(const QString &database)> mayUseDatabase;
    // The engine's schema of a database (by its name, any case); empty when it has none.
    std::function<QString(const QString &database)> schemaOf;
    QString user;  // the login's user in the connection's database (bare names are theirs first)
    QString login; // the login's name
    ServerVersion version = ServerVersion::Sql2000;
    int line = 1; // the line of the batch on which the statement begins
    int spid = 0;
    // The session's state as the @@ functions read it; identity < 0 is NULL.
    qint64 identity = -1;
    qint64 scopeIdentity = -1;
    qint64 rowCount = 0;
    int error = 0;
    int tranCount = 0;
    const SampleVariables *variables = nullptr;
    // The table whose identity column takes explicit values (SET IDENTITY_INSERT ... ON): its
    // engine schema, owner and name ("db1.dbo.Customers"), and database.owner.name.
    QString identityInsert;
    QString identityInsertName;
    // A view's text: names without the engine's schema (a view may reach only its own
    // database's tables).
    bool inView = false;
    // A procedure's body: RETURN may give a status.
    bool inProcedure = false;
    // The most memory compiling a statement may take, as running it may (error 701 past it).
    qint64 maxBytes = 128LL * 1024 * 1024;
};

// One column of a statement's result.
struct CompiledColumn {
    QString name;
    Tsql::Type type;
    // A column of a table or view read as it stands: described as the catalogue declares it.
    std::optional<Column> declared;
};

// An argument of EXEC: a constant, a variable (perhaps OUTPUT) or DEFAULT.
struct CompiledArgument {
    QString name;     // "@p" when given by name; empty when by position
    QString sql;      // the engine's expression of the value (empty for DEFAULT)
    Tsql::Type type;  // of the value
    QString variable; // the variable passed, when it is one
    bool output = false;
    bool isDefault = false;
};

// A system table that follows the running server (users, logins, databases, processes): each
// session reads a copy of its own, made anew before a statement that reads it.
struct LiveTable {
    const SampleDatabase *db = nullptr;
    const SampleObject *table = nullptr;
    QString schema; // the engine's schema of its database
    bool operator==(const LiveTable &o) const = default;
};
// The engine's name of a session's copy of the table.
QString liveTableName(const LiveTable &t);

// A piece of the text that EXEC ( ... ) runs: a character string, or a variable's value.
struct CompiledPiece {
    QString text;
    QString variable; // lower case; empty for a string
};

struct Compiled {
    enum Kind {
        Nothing,     // a statement without effect (an empty text)
        Rows,        // SELECT: `sql` gives the rows of `columns`
        Change,      // INSERT, UPDATE, DELETE: `sql` changes `target`
        Print,       // PRINT: `sql` gives one row with the message's text
        Assign,      // SET @v = ..., SELECT @v = ...: the last row of `sql` goes into `assigned`
        Declare,     // DECLARE: `declared` are added to the batch's variables
        Execute,     // EXEC of one of the sample's procedures
        ExecuteSql,  // EXEC sp_executesql: `arguments` are the statement, the declarations of its
                     // parameters and their values
        Dynamic,     // EXEC of a character string: `pieces` joined are a batch to run
        Return,      // RETURN [value] (in a procedure's body): `sql` gives the status, or is empty
        Truncate,    // TRUNCATE TABLE: `sql` empties `target`
        Declined,    // a call of a procedure the sample does not hold, or a session option the sample
                     // leaves to the server's own handling: that answer follows
        Option,      // a session option the session keeps: `option` set to `optionValue`
        Transaction, // BEGIN, COMMIT, ROLLBACK or SAVE (`option`) of the transaction named
                     // `optionValue`
        Test,        // the condition of IF or WHILE: `sql` gives one row, 1 when it holds
        Failed       // `error` is the server's answer
    };
    Kind kind = Nothing;
    QString sql;
    // The variables whose values are bound to the engine's parameters ?1, ?2 ... in order.
    QStringList parameters;
    QList<CompiledColumn> columns;
    QStringList assigned;
    QList<QPair<QString, Tsql::Type>> declared;
    const SampleObject *target = nullptr;
    const SampleDatabase *targetDatabase = nullptr;
    QString targetSchema;
    QString verb; // INSERT, UPDATE, DELETE, SELECT: as the server's messages name the statement
    bool readUncommitted = false; // a table read WITH (NOLOCK) or READUNCOMMITTED
    QList<LiveTable> liveTables;  // the system tables it reads that follow the running server
    // Execute, ExecuteSql; Declined: the procedure's name when it is a call
    QString procedureName;
    const SampleObject *procedure = nullptr;
    const SampleDatabase *procedureDatabase = nullptr;
    QString statusVariable;
    QList<CompiledArgument> arguments;
    // Dynamic
    QList<CompiledPiece> pieces;
    // Option: IDENTITY_INSERT (the table's key, empty for OFF, and its name for messages) or
    // ISOLATION (READ COMMITTED, READ UNCOMMITTED)
    QString option;
    QString optionValue;
    QString optionName;
    std::optional<Reply> error;
};

// Compiles one statement (comments included in the tokens are skipped).
Compiled compileStatement(const QString &text, const QList<Sql::Token> &tokens,
                          const CompileContext &context);
// Compiles the search condition of IF or WHILE (Test).
Compiled compileCondition(const QString &text, const QList<Sql::Token> &tokens,
                          const CompileContext &context);

// A procedure of the sample read from its source: its parameters and its body's statements.
struct SampleProcedure {
    struct Parameter {
        QString name; // "@CustomerID"
        Tsql::Type type;
        QString defaultSql; // the engine's expression of the default; empty when none
        bool hasDefault = false;
        bool output = false;
    };
    QList<Parameter> parameters;
    QString body; // the text after AS
    int bodyLine = 1;
};
// The procedure's parameters and body; an error for a source the sample cannot run.
Tsql::Result<SampleProcedure> readProcedure(const SampleObject &procedure, const CompileContext &context);

// The parameters a list declares ("@a int, @b nvarchar(10) OUTPUT", as sp_executesql takes them),
// typed as a declaration types them; what does not read as one is left out.
QList<SampleProcedure::Parameter> readParameterList(const QString &text, const CompileContext &context);

// An expression of the catalogue (a column's default, a computed column, a check) as the
// engine's SQL over a table's columns, typed; table names in it are the view-style bare ones.
// Used to build the engine's tables.
struct CompiledExpression {
    QString sql;
    Tsql::Type type;
};
Tsql::Result<CompiledExpression> compileTableExpression(const QString &text, const SampleDatabase &db,
                                                        const SampleObject &table,
                                                        const CompileContext &context,
                                                        bool isCondition = false);
// The default of a column as the catalogue gives it: its own, or the one bound to its type;
// empty when it has none.
QString columnDefault(const SampleDatabase &db, const SampleColumn &column);
// The condition of a rule bound to a column's type, the column in place of its variable; empty
// when it has none.
QString columnRule(const SampleDatabase &db, const SampleColumn &column);

// The engine's SQL of a value of one type converted to another (as it stands when they are one).
QString castSql(const QString &sql, const Tsql::Type &from, const Tsql::Type &to);

// The type of a catalogue column, a domain read as its base type.
Tsql::Type columnType(const SampleDatabase &db, const SampleColumn &column);
// The engine's storage declaration of a column of that type ("INTEGER", "TEXT COLLATE
// tsql_ci" ...).
QString storageDeclaration(const Tsql::Type &type);

} // namespace Standin

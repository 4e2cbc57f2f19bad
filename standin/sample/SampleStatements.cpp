#include "standin/sample/SampleStatements.h"

#include "standin/sample/SampleFlow.h"
#include "standin/sample/SampleFunctions.h"
#include "standin/sample/SampleRules.h"
#include "standin/sample/SampleSqlite.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <chrono>

namespace Standin
{

using namespace Sql;
using Engine::quotedName;
using Engine::quotedText;
using Tsql::Error;
using Tsql::Type;

namespace
{

// An error raised by a trigger of the engine's tables, worded as the functions word theirs.
QString raised(const Error &e)
{
    return quotedText(Tsql::engineMessage(e));
}

// The variables' values bound to a statement's parameters, in order.
QVariantList parameterValues(const QStringList &parameters, const SampleVariables &variables)
{
    QVariantList values;
    for (const QString &p : parameters)
        values << variables.value(p).value;
    return values;
}

QString statementWord(const QString &verb)
{
    return verb == u"INSERT" || verb == u"UPDATE" || verb == u"DELETE" ? verb : QStringLiteral("SELECT");
}

Reply insufficientMemory(int line)
{
    return Reply().error(701, QStringLiteral("There is insufficient system memory to run this query."), 17, 1,
                         line);
}

// The server's answer to a complaint of the engine about a statement.
Reply engineError(const Compiled &c, const QString &message, int line)
{
    const QString verb = statementWord(c.verb);
    const bool changes = c.kind == Compiled::Change;
    const auto terminated = [&](Reply reply) {
        return reply.info(3621, QStringLiteral("The statement has been terminated."), 0, 1, line);
    };
    if (const std::optional<Error> e = Tsql::functionError(message)) {
        // A value that does not convert ends the batch: no statement is left to terminate.
        static const QSet<int> conversions = {245, 8114, 241, 242, 235, 293, 8169};
        Reply reply = Reply().error(e->number, e->message, e->severity, e->state, line);
        return changes && !conversions.contains(e->number) ? terminated(reply) : reply;
    }
    const SampleObject *target = c.target;
    const SampleDatabase *db = c.targetDatabase;
    const QString dbName = db ? db->name : QString();
    static const QRegularExpression unique(QStringLiteral("^UNIQUE constraint failed: (.*)$"));
    static const QRegularExpression notNull(QStringLiteral("^NOT NULL constraint failed: (.*)$"));
    static const QRegularExpression check(QStringLiteral("^CHECK constraint failed: (.*)$"));
    static const QRegularExpression generated(
        QStringLiteral("^cannot (?:INSERT into|UPDATE) generated column \"(.*)\"$"));
    QRegularExpressionMatch m;
    if ((m = unique.match(message)).hasMatch() && target && db) {
        QStringList columns;
        for (const QString &part : m.captured(1).split(QStringLiteral(", ")))
            columns << part.section(u'.', -1);
        for (const SampleObject &o : db->objects) {
            if (o.parentId == target->id && (o.xtype == u"PK" || o.xtype == u"UQ") && o.keyColumns == columns)
                return terminated(Reply().error(
                    2627,
                    QStringLiteral(
                        "Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.")
                        .arg(o.xtype == u"PK" ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"),
                             o.name, target->name),
                    14, 1, line));
        }
        for (const SampleIndex &index : target->indexes) {
            QStringList indexColumns;
            for (const QString &c : index.columns)
                indexColumns << c.section(u' ', 0, 0);
            if (indexColumns == columns)
                return terminated(Reply().error(
                    2601,
                    QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                        .arg(target->name, index.name),
                    14, 1, line));
        }
    }
    if ((m = notNull.match(message)).hasMatch() && target) {
        return terminated(Reply().error(
            515,
            QStringLiteral(
                "Cannot insert the value NULL into column '%1', table '%2.%3.%4'; column does not allow "
                "nulls. %5 fails.")
                .arg(m.captured(1).section(u'.', -1), dbName, target->owner, target->name, verb),
            16, 2, line));
    }
    if ((m = check.match(message)).hasMatch() && target && db) {
        if (m.captured(1) == u"8152")
            return terminated(Reply().error(8152, QStringLiteral("String or binary data would be truncated."),
                                            16, 9, line));
        if (m.captured(1).startsWith(u"rule#"))
            return terminated(Reply().error(
                513,
                QStringLiteral(
                    "A column insert or update conflicts with a rule imposed by a previous CREATE RULE "
                    "statement. The statement was terminated. The conflict occurred in database '%1', "
                    "table '%2', column '%3'.")
                    .arg(dbName, target->name, m.captured(1).mid(5)),
                16, 1, line));
        static const QRegularExpression firstColumn(QStringLiteral("\\[((?:[^\\]]|\\]\\])*)\\]"));
        for (const SampleObject &o : db->objects) {
            if (o.parentId == target->id && o.xtype == u"C" && o.name == m.captured(1)) {
                const QString column =
                    firstColumn.match(o.text).captured(1).replace(QStringLiteral("]]"), QStringLiteral("]"));
                return terminated(Reply().error(
                    547,
                    QStringLiteral(
                        "%1 statement conflicted with COLUMN CHECK constraint '%2'. The conflict occurred "
                        "in database '%3', table '%4', column '%5'.")
                        .arg(verb, o.name, dbName, target->name, column),
                    16, 1, line));
            }
        }
    }
    if (message == u"FOREIGN KEY constraint failed" && target && db) {
        for (const SampleObject &o : db->objects) {
            const bool mine = verb != u"DELETE" && o.xtype == u"F" && o.parentId == target->id;
            const bool theirs =
                verb == u"DELETE" && o.xtype == u"F" && o.referencedId == target->id && !o.deleteCascade;
            if (!mine && !theirs)
                continue;
            const SampleObject *other = db->object(mine ? o.referencedId : o.parentId);
            return terminated(Reply().error(
                547,
                QStringLiteral(
                    "%1 statement conflicted with COLUMN %2 constraint '%3'. The conflict occurred in "
                    "database '%4', table '%5', column '%6'.")
                    .arg(verb, mine ? QStringLiteral("FOREIGN KEY") : QStringLiteral("REFERENCE"), o.name,
                         dbName, other ? other->name : QString(),
                         mine ? o.referencedColumns.value(0) : o.keyColumns.value(0)),
                16, 1, line));
        }
    }
    if ((m = generated.match(message)).hasMatch())
        return Reply().error(271,
                             QStringLiteral("Column '%1' cannot be modified because it is a computed column.")
                                 .arg(m.captured(1)),
                             16, 1, line);
    // The engine's own limits, not the server's: what passes them the sample does not run.
    static const QList<QPair<QString, QString>> limits = {
        {"parser stack overflow", "An expression nested this deeply, or a run of operators this long,"},
        {"Expression tree is too large",
         "An expression nested this deeply, or a run of operators this long,"},
        {"too many terms in compound SELECT", "A UNION of this many queries"},
        {"too many columns", "A result of this many columns"},
        {"at most 64 tables in a join", "A join of this many tables"},
        {"too many FROM clause terms", "A join of this many tables"},
        {"too many terms in ORDER BY clause", "An ORDER BY of this many items"},
        {"too many terms in GROUP BY clause", "A GROUP BY of this many items"},
        {"too many arguments on function", "A function call with this many arguments"}};
    for (const auto &[engine, what] : limits) {
        if (message.startsWith(engine)) {
            const Error e = Tsql::notSupported(what);
            return Reply().error(e.number, e.message, e.severity, e.state, line);
        }
    }
    if (message.contains(QLatin1String("out of memory")) || message.contains(QLatin1String("too big")))
        return insufficientMemory(line);
    // Anything else is a fault of the sample, not an answer of the server's.
    return Reply().error(
        50000, QStringLiteral("The sample server could not run the statement: %1").arg(message), 16, 1, line);
}

// The context statements of a request compile in.
CompileContext contextFor(const StatementEngine &engine, const StatementSession &session,
                          const Request &request, const QString &database)
{
    CompileContext ctx;
    ctx.catalog = engine.catalog;
    ctx.db = engine.catalog->database(database);
    ctx.database = database;
    const QHash<QString, QString> *schemas = engine.schemas;
    ctx.schemaOf = [schemas](const QString &name) { return schemas->value(name.toLower()); };
    if (ctx.db && ctx.schemaOf(ctx.db->name).isEmpty())
        ctx.db = nullptr;
    const QString login = request.login;
    const auto may = engine.mayUseDatabase;
    if (may)
        ctx.mayUseDatabase = [may, login](const QString &name) { return may(login, name); };
    if (ctx.db) {
        const SampleUser *user = ctx.db->userOfLogin(request.login);
        ctx.user = user ? user->name : QStringLiteral("guest");
    }
    ctx.login = request.login;
    ctx.version = request.version;
    ctx.maxBytes = request.maxReplyBytes;
    ctx.line = request.line;
    ctx.spid = SampleRules::ownSpid(request);
    ctx.identity = session.identity;
    ctx.scopeIdentity = session.scopeIdentity;
    ctx.rowCount = session.rowCount;
    ctx.error = session.error;
    ctx.tranCount = session.tranCount;
    ctx.identityInsert = session.identityInsert;
    ctx.identityInsertName = session.identityInsertName;
    return ctx;
}

// The value the identity column of a table gave last.
qint64 lastIdentity(const StatementEngine &engine, const QString &schema, const SampleObject &table)
{
    const EngineOutcome out = engine.execute(
        QStringLiteral("SELECT last FROM %1.identities WHERE tbl = ?1").arg(quotedName(schema)),
        {schema + u'.' + table.owner + u'.' + table.name}, false);
    const QVariant last = out.rows.value(0).value(0);
    return last.isNull() ? -1 : last.toLongLong();
}

bool hasIdentity(const SampleObject &table)
{
    for (const SampleColumn &c : table.columns) {
        if (c.identity)
            return true;
    }
    return false;
}

// A value given to a procedure or to sp_executesql: by name ("@a = 5") or by position, in the
// stored form of its type.
struct GivenArgument {
    QString name; // empty when given by position
    QVariant value;
    Type type;
    bool isDefault = false;
};

// For each parameter, the argument that gives its value (by its name, or by its position among
// the arguments), or -1.
QList<qsizetype> argumentsOf(const QList<SampleProcedure::Parameter> &parameters, const QStringList &names)
{
    QList<qsizetype> of;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        qsizetype at = -1;
        for (qsizetype k = 0; k < names.size(); ++k) {
            if (names.at(k).isEmpty() ? k == i
                                      : names.at(k).compare(parameters.at(i).name, Qt::CaseInsensitive) == 0)
                at = k;
        }
        of << at;
    }
    return of;
}

// The parameters of sp_executesql as its statement sees them, from the list that declares them and
// the values given, whether the call came as an RPC or as EXEC in a batch.
struct ExecuteSqlParameters {
    QList<SampleProcedure::Parameter> declared;
    QList<qsizetype> argumentOf; // for each declared parameter, its value among those given, or -1
    SampleVariables variables;   // each declared parameter typed as declared, with its value
};

// Each parameter the list declares, with the value given for it (by name, or by position)
// converted to its type; 8178 for one that is given none. A value given by a name that the list
// does not declare is a variable of its own type.
Tsql::Result<ExecuteSqlParameters> executeSqlParameters(const QString &declarations, const QString &statement,
                                                        const QList<GivenArgument> &given)
{
    ExecuteSqlParameters out;
    out.declared = readParameterList(declarations, CompileContext());
    QStringList names;
    for (const GivenArgument &a : given)
        names << a.name;
    out.argumentOf = argumentsOf(out.declared, names);
    for (qsizetype i = 0; i < out.declared.size(); ++i) {
        const SampleProcedure::Parameter &param = out.declared.at(i);
        const qsizetype at = out.argumentOf.at(i);
        if (at < 0 || given.at(at).isDefault)
            return Tsql::error(8178,
                               QStringLiteral("Prepared statement '(%1)%2' expects parameter %3, which was "
                                              "not supplied.")
                                   .arg(declarations, statement, param.name));
        const GivenArgument &a = given.at(at);
        const Tsql::Result<QVariant> converted = Tsql::convert(a.value, a.type, param.type);
        if (const Error *e = std::get_if<Error>(&converted))
            return *e;
        out.variables.insert(param.name.toLower(), SampleVariable{param.type, std::get<QVariant>(converted)});
    }
    for (const GivenArgument &a : given) {
        if (!a.name.isEmpty() && !out.variables.contains(a.name.toLower()))
            out.variables.insert(a.name.toLower(), SampleVariable{a.type, a.value});
    }
    return out;
}

class Runner
{
public:
    Runner(const StatementEngine &engine, StatementSession &session, const Request &request)
        : m_engine(engine), m_session(session), m_request(request)
    {
    }

    // One statement, or the condition of IF or WHILE (m_holds says whether it held).
    std::optional<Reply> statement(const QString &text, const QList<Token> &tokens,
                                   SampleVariables &variables, const QString &database, bool inProcedure,
                                   int line, std::optional<int> *returned, bool condition = false);
    // The steps of a text read as its flow, as a server runs a batch: compiled first, then run to
    // the statement that ends the batch, a RETURN (its status in *returned) or a cancel.
    Reply steps(const QString &text, Flow flow, SampleVariables &variables, const QString &database,
                bool inProcedure, std::optional<int> *returned);

private:
    std::optional<Reply> run(const Compiled &c, const CompileContext &ctx, SampleVariables &variables,
                             std::optional<int> *returned);
    Reply procedure(const Compiled &c, const CompileContext &ctx, SampleVariables &variables);
    Reply executeSql(const Compiled &c, const CompileContext &ctx, SampleVariables &variables);
    std::optional<Reply> argumentValues(const Compiled &c, const SampleVariables &variables, int line,
                                        QVariantList *values);
    void giveOutputs(const QList<QPair<QString, QString>> &outputs, const SampleVariables &locals,
                     SampleVariables &variables) const;
    Reply dynamic(const Compiled &c, const CompileContext &ctx, const SampleVariables &variables);
    Reply batchOfItsOwn(const QString &text, SampleVariables &own, std::optional<int> *returned);
    Reply batch(const LexedText &text, SampleVariables &variables, const QString &database, bool inProcedure,
                int firstLine, std::optional<int> *returned);
    bool interrupted();

    const StatementEngine &m_engine;
    StatementSession &m_session;
    const Request &m_request;
    int m_depth = 0;
    bool m_stopped = false;       // a statement was cancelled or ended the batch
    bool m_compileFailed = false; // the last statement did not compile
    QString m_declined;           // the procedure the last statement called, when it was declined
    bool m_holds = false;         // the last condition held
    qint64 m_held = 0;            // what the reply's items and rows hold, in bytes
    std::chrono::steady_clock::time_point m_polled;
};

// The first error that keeps the statements and conditions of a flow from compiling, as the
// server finds them before it runs any: a syntax error anywhere, else a column, table prefix or
// function it cannot find, an aggregate or a subquery where none may be ... A table that is not
// there is looked for only when its statement runs; after a statement the sample refuses, or
// one whose error the server finds only when it runs, nothing more is looked at. The steps'
// texts are read (readStepTexts).
std::optional<Reply> compileErrors(const StatementEngine &engine, const StatementSession &session,
                                   const Request &request, const Flow &flow, SampleVariables variables,
                                   const QString &database, bool inProcedure)
{
    static const QSet<int> compileTime = {
        104, 107, 108,  116,  117,  119,  130,  132,  133,  134,  137,  139,  141,  144, 145, 147,
        155, 157, 164,  174,  178,  189,  195,  205,  206,  207,  209,  213,  257,  263, 264, 402,
        403, 529, 1013, 1033, 1060, 2715, 8116, 8117, 8118, 8120, 8127, 8155, 8156, 8158};
    std::optional<Reply> unbound;
    for (const FlowStep &step : flow.steps) {
        if (step.kind == FlowStep::Jump)
            continue;
        CompileContext ctx = contextFor(engine, session, request, database);
        ctx.variables = &variables;
        ctx.inProcedure = inProcedure;
        ctx.line = step.line;
        const Compiled c = step.kind == FlowStep::Test ? compileCondition(step.text, step.tokens, ctx)
                                                       : compileStatement(step.text, step.tokens, ctx);
        if (c.kind == Compiled::Declare) {
            for (const auto &[name, type] : c.declared)
                variables.insert(name.toLower(), SampleVariable{type, QVariant()});
            continue;
        }
        if (c.kind != Compiled::Failed || step.ruled)
            continue;
        // The whole batch is parsed before any of it is bound to its tables and variables; one
        // that takes more memory to compile than a statement may compiles no further.
        const ReplyItem error = c.error->items().value(0);
        if (error.severity == 15 || error.number == 701)
            return *c.error;
        if (compileTime.contains(error.number) && !unbound)
            unbound = *c.error;
        else if (error.number != 208)
            break;
    }
    return unbound;
}

std::optional<Reply> Runner::statement(const QString &text, const QList<Token> &tokens,
                                       SampleVariables &variables, const QString &database, bool inProcedure,
                                       int line, std::optional<int> *returned, bool condition)
{
    m_compileFailed = false;
    m_declined.clear();
    m_holds = false;
    CompileContext ctx = contextFor(m_engine, m_session, m_request, database);
    ctx.variables = &variables;
    ctx.inProcedure = inProcedure;
    ctx.line = line;
    const Compiled c = condition ? compileCondition(text, tokens, ctx) : compileStatement(text, tokens, ctx);
    return run(c, ctx, variables, returned);
}

std::optional<Reply> Runner::run(const Compiled &c, const CompileContext &ctx, SampleVariables &variables,
                                 std::optional<int> *returned)
{
    const int line = ctx.line;
    switch (c.kind) {
    case Compiled::Nothing:
        return Reply();
    case Compiled::Declined:
        m_declined = c.procedureName;
        return std::nullopt;
    case Compiled::Failed:
        m_session.error = c.error->items().value(0).number;
        m_compileFailed = true;
        return *c.error;
    case Compiled::Declare:
        for (const auto &[name, type] : c.declared)
            variables.insert(name.toLower(), SampleVariable{type, QVariant()});
        return Reply();
    case Compiled::Execute:
        return procedure(c, ctx, variables);
    case Compiled::ExecuteSql:
        return executeSql(c, ctx, variables);
    case Compiled::Dynamic:
        return dynamic(c, ctx, variables);
    case Compiled::Transaction: {
        m_session.rowCount = 0;
        const Reply reply = m_engine.transaction(c.option, c.optionValue, line);
        // The statements after it read the count it left, in EXEC and procedures too.
        m_session.tranCount = m_engine.tranCount();
        return reply;
    }
    case Compiled::Option:
        if (c.option == u"IDENTITY_INSERT") {
            m_session.identityInsert = c.optionValue;
            m_session.identityInsertName = c.optionValue.isEmpty() ? QString() : c.optionName;
        } else {
            m_session.readUncommitted = c.optionValue == u"READ UNCOMMITTED";
        }
        return Reply();
    default:
        break;
    }
    if (c.kind == Compiled::Return && c.sql.isEmpty()) {
        *returned = 0;
        return Reply();
    }
    if (!c.liveTables.isEmpty())
        m_engine.refresh(c.liveTables);
    const EngineOutcome out = m_engine.execute(c.sql, parameterValues(c.parameters, variables),
                                               c.readUncommitted || m_session.readUncommitted);
    if (out.status == EngineOutcome::Stopped) {
        m_stopped = true;
        return out.reply;
    }
    if (out.status == EngineOutcome::Failed) {
        Reply reply = engineError(c, out.message, line);
        m_session.error = reply.items().value(0).number;
        return reply;
    }
    m_session.error = 0;
    switch (c.kind) {
    case Compiled::Rows: {
        Columns columns;
        for (const CompiledColumn &column : c.columns) {
            Column described = column.declared ? *column.declared : Tsql::column(column.name, column.type);
            described.name = column.name;
            columns << described;
        }
        Rows rows;
        rows.reserve(out.rows.size());
        for (const QVariantList &stored : out.rows) {
            Row row;
            row.reserve(stored.size());
            for (qsizetype i = 0; i < stored.size() && i < c.columns.size(); ++i)
                row << Tsql::wireValue(stored.at(i), c.columns.at(i).type);
            rows << row;
        }
        m_session.rowCount = rows.size();
        m_held += out.held;
        return Reply().resultSet(columns, rows);
    }
    case Compiled::Print: {
        const QVariant value = out.rows.value(0).value(0);
        m_session.rowCount = 0;
        m_held += out.held;
        return Reply().info(0, value.isNull() ? QString() : value.toString(), 0, 1, line);
    }
    case Compiled::Assign: {
        // The last row's values go into the variables; without rows they keep theirs.
        if (!out.rows.isEmpty()) {
            const QVariantList &last = out.rows.last();
            for (qsizetype i = 0; i < c.assigned.size() && i < last.size(); ++i)
                variables[c.assigned.at(i).toLower()].value = last.at(i);
        }
        m_session.rowCount = c.verb == u"SELECT" ? out.rows.size() : 1;
        return c.verb == u"SELECT" ? Reply().rowCount(out.rows.size()) : Reply();
    }
    case Compiled::Test:
        // IF and WHILE leave @@ROWCOUNT at 0, as SET of an option does.
        m_holds = out.rows.value(0).value(0).toInt() == 1;
        m_session.rowCount = 0;
        return Reply();
    case Compiled::Return: {
        const QVariant status = out.rows.value(0).value(0);
        *returned = status.isNull() ? 0 : status.toInt();
        return Reply();
    }
    case Compiled::Truncate:
        if (hasIdentity(*c.target))
            m_engine.execute(QStringLiteral("UPDATE %1.identities SET last = seed - incr WHERE tbl = ?1")
                                 .arg(quotedName(c.targetSchema)),
                             {c.targetSchema + u'.' + c.target->owner + u'.' + c.target->name}, false);
        m_session.rowCount = 0;
        return Reply();
    case Compiled::Change:
        if (c.verb == u"INSERT" && out.changes > 0 && hasIdentity(*c.target)) {
            m_session.identity = lastIdentity(m_engine, c.targetSchema, *c.target);
            m_session.scopeIdentity = m_session.identity;
        }
        m_session.rowCount = out.changes;
        return Reply().rowCount(out.changes);
    default:
        return Reply();
    }
}

// EXEC of a character string: the text its pieces make is a batch of its own, with variables of
// its own, parsed and run statement by statement as the server runs a batch.
Reply Runner::dynamic(const Compiled &c, const CompileContext &, const SampleVariables &variables)
{
    QString text;
    for (const CompiledPiece &piece : c.pieces)
        text += piece.variable.isEmpty() ? piece.text : variables.value(piece.variable).value.toString();
    SampleVariables own;
    std::optional<int> returned;
    return batchOfItsOwn(text, own, &returned);
}

// Text run as a batch of its own (EXEC of a string, the statement of sp_executesql) with the
// variables it starts with: what does not parse or compile in it ends that batch alone, and the
// caller's goes on.
Reply Runner::batchOfItsOwn(const QString &text, SampleVariables &own, std::optional<int> *returned)
{
    const LexedText whole(text);
    Reply reply;
    const QList<SyntaxError> errors = syntaxErrors(whole.text, whole.tokens);
    for (const SyntaxError &e : errors)
        reply.error(e.number, e.message, 15, 1, e.line);
    if (errors.isEmpty())
        reply = batch(whole, own, m_request.database, false, 1, returned);
    if (reply.endsBatch() && (!errors.isEmpty() || m_compileFailed))
        reply.endScope();
    return reply;
}

// The text of EXEC or a procedure's body, as a server runs a batch.
Reply Runner::batch(const LexedText &text, SampleVariables &variables, const QString &database,
                    bool inProcedure, int firstLine, std::optional<int> *returned)
{
    if (m_depth >= 32)
        return Reply().error(
            217,
            QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level "
                           "exceeded (limit 32)."),
            16, 1, firstLine);
    ++m_depth;
    const Reply reply = steps(text.text, readFlow(text.text, text.tokens, firstLine), variables, database,
                              inProcedure, returned);
    --m_depth;
    return reply;
}

Reply Runner::steps(const QString &text, Flow flow, SampleVariables &variables, const QString &database,
                    bool inProcedure, std::optional<int> *returned)
{
    std::optional<Reply> error = flow.error;
    if (!error) {
        readStepTexts(flow, text);
        error = compileErrors(m_engine, m_session, m_request, flow, variables, database, inProcedure);
    }
    if (error) {
        m_compileFailed = true;
        m_session.error = error->items().value(0).number;
        return *error;
    }
    Reply reply;
    QSet<qsizetype> declared; // a DECLARE that a loop or GOTO comes back to declares nothing again
    for (qsizetype at = 0; at < flow.steps.size();) {
        const FlowStep &step = flow.steps.at(at);
        if (step.kind == FlowStep::Jump) {
            // A loop goes round until it ends or its client cancels or goes.
            if (step.target <= at && interrupted()) {
                m_stopped = true;
                break;
            }
            at = step.target;
            continue;
        }
        const bool test = step.kind == FlowStep::Test;
        const bool declaration = !test && firstWord(step.text, step.tokens) == u"DECLARE";
        if (declaration && declared.contains(at)) {
            ++at;
            continue;
        }
        if (declaration)
            declared.insert(at);
        const std::optional<Reply> r =
            statement(step.text, step.tokens, variables, database, inProcedure, step.line, returned, test);
        ++at;
        if (!r) {
            // A session option the server keeps is taken; a procedure the sample does not hold is not there.
            if (!m_declined.isEmpty())
                reply.error(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(m_declined), 16,
                            62, step.line);
            continue;
        }
        // Inside EXEC or a procedure a statement ends with DONEINPROC.
        reply.append(Reply(*r).endFailedStatement(m_depth > 0 ? DoneKind::DoneInProc : DoneKind::Done));
        for (const ReplyItem &item : r->items())
            m_held += qint64(sizeof(ReplyItem)) + item.text.size() * qint64(sizeof(QChar));
        if (r->endsBatch() || *returned || m_stopped)
            break;
        if (m_held > m_request.maxReplyBytes) {
            reply.append(insufficientMemory(step.line));
            m_stopped = true;
            break;
        }
        if (test && !m_holds)
            at = step.target;
    }
    return reply;
}

bool Runner::interrupted()
{
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    if (!m_request.client || now - m_polled < milliseconds(5))
        return false;
    m_polled = now;
    return m_request.client->interrupted();
}

// EXEC of one of the sample's procedures: its parameters from the arguments and defaults, its
// body's statements run in its database, its OUTPUT parameters back into the caller's
// variables, its return status into the caller's.
Reply Runner::procedure(const Compiled &c, const CompileContext &ctx, SampleVariables &variables)
{
    const int line = ctx.line;
    const SampleObject &proc = *c.procedure;
    const auto fail = [line](int number, const QString &message, int severity = 16, int state = 1) {
        return Reply().error(number, message, severity, state, line);
    };
    const Tsql::Result<SampleProcedure> read = readProcedure(proc, ctx);
    if (const Error *e = std::get_if<Error>(&read))
        return fail(e->number, e->message, e->severity, e->state);
    const SampleProcedure &p = std::get<SampleProcedure>(read);

    QVariantList given;
    if (std::optional<Reply> failed = argumentValues(c, variables, line, &given))
        return *failed;
    if (p.parameters.isEmpty() && !c.arguments.isEmpty())
        return fail(
            8146,
            QStringLiteral("Procedure %1 has no parameters and arguments were supplied.").arg(proc.name));
    if (c.arguments.size() > p.parameters.size())
        return fail(
            8144,
            QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(proc.name));
    // An argument named for no parameter is told first.
    QStringList names;
    for (const CompiledArgument &a : c.arguments) {
        names << a.name;
        if (a.name.isEmpty())
            continue;
        bool known = false;
        for (const SampleProcedure::Parameter &param : p.parameters)
            known = known || param.name.compare(a.name, Qt::CaseInsensitive) == 0;
        if (!known)
            return fail(8145,
                        QStringLiteral("%1 is not a parameter for procedure %2.").arg(a.name, proc.name));
    }
    const QList<qsizetype> argumentOf = argumentsOf(p.parameters, names);
    SampleVariables locals;
    QList<QPair<QString, QString>> outputs; // parameter, caller's variable
    for (qsizetype i = 0; i < p.parameters.size(); ++i) {
        const SampleProcedure::Parameter &param = p.parameters.at(i);
        const qsizetype at = argumentOf.at(i);
        QVariant value;
        if (at >= 0 && !c.arguments.at(at).isDefault) {
            const CompiledArgument &a = c.arguments.at(at);
            const Tsql::Result<QVariant> converted = Tsql::convert(given.value(at), a.type, param.type);
            if (const Error *e = std::get_if<Error>(&converted))
                return fail(e->number, e->message, e->severity, e->state);
            value = std::get<QVariant>(converted);
            if (a.output && param.output && !a.variable.isEmpty())
                outputs << qMakePair(param.name.toLower(), a.variable.toLower());
        } else if (param.hasDefault) {
            const EngineOutcome out =
                m_engine.execute(QStringLiteral("SELECT ") + param.defaultSql, {}, false);
            if (out.status == EngineOutcome::Stopped) {
                m_stopped = true;
                return out.reply.value_or(Reply());
            }
            if (out.status == EngineOutcome::Failed)
                return engineError(c, out.message, line);
            value = out.rows.value(0).value(0);
        } else {
            return fail(201,
                        QStringLiteral("Procedure '%1' expects parameter '%2', which was not supplied.")
                            .arg(proc.name, param.name),
                        16, 4);
        }
        locals.insert(param.name.toLower(), SampleVariable{param.type, value});
    }

    // The body, statement by statement, in the procedure's database.
    std::optional<int> status;
    Reply reply = batch(LexedText(p.body), locals, c.procedureDatabase->name, true, p.bodyLine, &status);
    giveOutputs(outputs, locals, variables);
    const int result = status.value_or(0);
    if (!c.statusVariable.isEmpty())
        variables[c.statusVariable.toLower()].value = qint64(result);
    return reply.returnStatus(result);
}

// EXEC sp_executesql statement [, declarations [, values]]: the statement a batch of its own whose
// variables are the parameters it declares, given their values as its RPC gives them; OUTPUT
// parameters back into the caller's variables.
Reply Runner::executeSql(const Compiled &c, const CompileContext &ctx, SampleVariables &variables)
{
    const int line = ctx.line;
    QVariantList given;
    if (std::optional<Reply> failed = argumentValues(c, variables, line, &given))
        return *failed;
    if (c.arguments.isEmpty())
        return Reply().error(201,
                             QStringLiteral("Procedure '%1' expects parameter '@statement', which was not "
                                            "supplied.")
                                 .arg(c.procedureName),
                             16, 4, line);
    // The statement and the declarations are Unicode text (or NULL).
    for (qsizetype i = 0; i < 2 && i < c.arguments.size(); ++i) {
        const CompiledArgument &a = c.arguments.at(i);
        const bool null = given.value(i).isNull() && a.variable.isEmpty() && !a.isDefault;
        if (!null && !a.type.isUnicode())
            return Reply().error(
                214,
                QStringLiteral("Procedure expects parameter '%1' of type "
                               "'ntext/nchar/nvarchar'.")
                    .arg(i == 0 ? QStringLiteral("@statement") : QStringLiteral("@parameters")),
                16, 2, line);
    }
    const QString statement = given.value(0).toString();
    const QString declarations = c.arguments.size() > 1 ? given.value(1).toString() : QString();
    QList<GivenArgument> values;
    for (qsizetype i = 2; i < c.arguments.size(); ++i) {
        const CompiledArgument &a = c.arguments.at(i);
        values << GivenArgument{a.name, given.value(i), a.type, a.isDefault};
    }
    const Tsql::Result<ExecuteSqlParameters> bound = executeSqlParameters(declarations, statement, values);
    if (const Error *e = std::get_if<Error>(&bound))
        return Reply().error(e->number, e->message, e->severity, e->state, line);
    const ExecuteSqlParameters &parameters = std::get<ExecuteSqlParameters>(bound);
    QList<QPair<QString, QString>> outputs; // parameter, caller's variable
    for (qsizetype i = 0; i < parameters.declared.size(); ++i) {
        const qsizetype at = parameters.argumentOf.at(i);
        const CompiledArgument &a = c.arguments.at(at + 2);
        if (a.output && parameters.declared.at(i).output && !a.variable.isEmpty())
            outputs << qMakePair(parameters.declared.at(i).name.toLower(), a.variable.toLower());
    }
    SampleVariables own = parameters.variables;
    std::optional<int> status;
    Reply reply = statement.isEmpty() ? Reply() : batchOfItsOwn(statement, own, &status);
    giveOutputs(outputs, own, variables);
    const int result = status.value_or(0);
    if (!c.statusVariable.isEmpty())
        variables[c.statusVariable.toLower()].value = qint64(result);
    return reply.returnStatus(result);
}

// The values of EXEC's arguments (NULL for DEFAULT), computed in the caller's variables; the
// reply instead when computing them fails or is stopped.
std::optional<Reply> Runner::argumentValues(const Compiled &c, const SampleVariables &variables, int line,
                                            QVariantList *values)
{
    QStringList sql;
    for (const CompiledArgument &a : c.arguments)
        sql << (a.isDefault ? QStringLiteral("NULL") : a.sql);
    if (sql.isEmpty())
        return std::nullopt;
    const EngineOutcome out = m_engine.execute(QStringLiteral("SELECT ") + sql.join(QStringLiteral(", ")),
                                               parameterValues(c.parameters, variables), false);
    if (out.status == EngineOutcome::Stopped) {
        m_stopped = true;
        return out.reply.value_or(Reply());
    }
    if (out.status == EngineOutcome::Failed)
        return engineError(c, out.message, line);
    *values = out.rows.value(0);
    return std::nullopt;
}

// OUTPUT parameters' values back into the caller's variables, converted to their types.
void Runner::giveOutputs(const QList<QPair<QString, QString>> &outputs, const SampleVariables &locals,
                         SampleVariables &variables) const
{
    for (const auto &[param, variable] : outputs) {
        const SampleVariable &from = locals.value(param);
        SampleVariable &to = variables[variable];
        const Tsql::Result<QVariant> converted = Tsql::convert(from.value, from.type, to.type);
        if (const QVariant *v = std::get_if<QVariant>(&converted))
            to.value = *v;
    }
}

} // namespace

namespace
{

// The parameters of sp_executesql, sp_prepexec and sp_execute into the variables, typed as their
// parameter list declares them (or as the client sent them); their names, or the error that keeps
// them from binding.
Tsql::Result<QSet<QString>> bindParameters(const Request &request, SampleVariables &variables)
{
    QSet<QString> parameters;
    if (request.kind != Request::Rpc)
        return parameters;
    const QString proc = request.text.toLower();
    int declarationsAt = -1, firstValue = -1;
    if (proc == u"sp_executesql") {
        declarationsAt = 1;
        firstValue = 2;
    } else if (proc == u"sp_prepexec") {
        declarationsAt = 1;
        firstValue = 3;
    } else if (proc == u"sp_execute") {
        firstValue = 1;
    }
    QList<GivenArgument> given;
    for (qsizetype i = qMax(0, firstValue); firstValue >= 0 && i < request.params.size(); ++i) {
        const Param &p = request.params.at(i);
        const Type type = Type::of(p.type.type, p.type.size, p.type.precision, p.type.scale);
        const Tsql::Result<QVariant> stored = Tsql::storedValue(p.value, type);
        given << GivenArgument{
            p.name, std::holds_alternative<QVariant>(stored) ? std::get<QVariant>(stored) : QVariant(), type};
    }
    const QString declarations = declarationsAt >= 0 && declarationsAt < request.params.size()
                                     ? request.params.at(declarationsAt).value.toString()
                                     : QString();
    const Tsql::Result<ExecuteSqlParameters> bound =
        executeSqlParameters(declarations, request.statement, given);
    if (const Error *e = std::get_if<Error>(&bound))
        return *e;
    const SampleVariables &values = std::get<ExecuteSqlParameters>(bound).variables;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        variables.insert(it.key(), it.value());
        parameters.insert(it.key());
    }
    return parameters;
}

} // namespace

std::optional<Reply> runStatement(const StatementEngine &engine, StatementSession &session,
                                  const Request &request, const LexedText &lexed)
{
    // A batch's variables live until its end.
    if (session.batch != request.batch) {
        session.batch = request.batch;
        session.variables.clear();
    }
    if (session.returned == request.batch && request.batch > 0)
        return Reply();
    SampleVariables variables = session.variables;
    const Tsql::Result<QSet<QString>> bound = bindParameters(request, variables);
    if (const Error *e = std::get_if<Error>(&bound))
        return Reply().error(e->number, e->message, e->severity, e->state, request.line);
    const QSet<QString> &parameters = std::get<QSet<QString>>(bound);
    Runner runner(engine, session, request);
    std::optional<int> returned;
    Flow flow = readFlow(lexed.text, lexed.tokens, request.line);
    std::optional<Reply> reply =
        flow.single()
            ? runner.statement(lexed.text, lexed.tokens, variables, request.database, false, request.line,
                               &returned)
            : runner.steps(lexed.text, std::move(flow), variables, request.database, false, &returned);
    // What the statement declared and set stays for the rest of its batch.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (!parameters.contains(it.key()))
            session.variables.insert(it.key(), it.value());
    }
    if (returned)
        session.returned = request.batch;
    return reply;
}

std::optional<Reply> compileBatch(const StatementEngine &engine, const StatementSession &session,
                                  const Request &batch, const QList<BatchStatement> &statements)
{
    Flow flow;
    for (const BatchStatement &statement : statements) {
        FlowStep step;
        step.range = statement.range;
        step.line = batch.line + statement.range.line - 1;
        step.ruled = statement.ruled;
        if (statement.lexed) {
            step.text = statement.lexed->text;
            step.tokens = statement.lexed->tokens;
        }
        flow.steps << step;
    }
    readStepTexts(flow, batch.sql());
    // Parameters that do not bind are told when the statements run.
    SampleVariables variables;
    bindParameters(batch, variables);
    return compileErrors(engine, session, batch, flow, variables, batch.database, false);
}

QString engineTableName(const QString &owner, const QString &name)
{
    return quotedName(owner + u'.' + name);
}

QString tableDefinition(const StatementEngine &engine, const SampleDatabase &db, const SampleObject &table,
                        const QString &schema)
{
    CompileContext ctx;
    ctx.catalog = engine.catalog;
    ctx.db = &db;
    ctx.database = db.name;
    QStringList parts;
    for (const SampleColumn &c : table.columns) {
        const Type type = columnType(db, c);
        QString def = quotedName(c.name) + u' ' + storageDeclaration(type);
        if (!c.computed.isEmpty()) {
            const Tsql::Result<CompiledExpression> e = compileTableExpression(c.computed, db, table, ctx);
            QString expression = QStringLiteral("NULL");
            if (const CompiledExpression *ok = std::get_if<CompiledExpression>(&e))
                expression = castSql(ok->sql, ok->type, type);
            parts << def + QStringLiteral(" GENERATED ALWAYS AS (%1) VIRTUAL").arg(expression);
            continue;
        }
        if (!c.nullable && !c.identity)
            def += QStringLiteral(" NOT NULL");
        const QString defaultText = columnDefault(db, c);
        if (!defaultText.isEmpty()) {
            const Tsql::Result<CompiledExpression> e = compileTableExpression(defaultText, db, table, ctx);
            if (const CompiledExpression *ok = std::get_if<CompiledExpression>(&e))
                def += QStringLiteral(" DEFAULT (t_assign(%1, '%2', '%3'))")
                           .arg(ok->sql, ok->type.code(), type.code());
        }
        // A rule bound to the column's type: its condition with the column for its variable.
        if (const QString rule = columnRule(db, c); !rule.isEmpty()) {
            const Tsql::Result<CompiledExpression> e = compileTableExpression(rule, db, table, ctx, true);
            if (const CompiledExpression *ok = std::get_if<CompiledExpression>(&e))
                def += QStringLiteral(" CONSTRAINT %1 CHECK (%2)")
                           .arg(quotedName(QStringLiteral("rule#") + c.name), ok->sql);
        }
        if (type.length > 0 && (type.isString() || type.isBinary()) && !type.isLarge())
            def += QStringLiteral(" CONSTRAINT \"8152\" CHECK (length(%1) <= %2)")
                       .arg(quotedName(c.name))
                       .arg(type.length);
        parts << def;
    }
    for (const SampleObject &o : db.objects) {
        if (o.parentId != table.id)
            continue;
        QStringList columns;
        for (const QString &c : o.keyColumns)
            columns << quotedName(c);
        if (o.xtype == u"PK" || o.xtype == u"UQ") {
            parts << QStringLiteral("CONSTRAINT %1 %2 (%3)")
                         .arg(quotedName(o.name),
                              o.xtype == u"PK" ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"),
                              columns.join(u','));
        } else if (o.xtype == u"F") {
            const SampleObject *target = db.object(o.referencedId);
            if (!target)
                continue;
            QStringList referenced;
            for (const QString &c : o.referencedColumns)
                referenced << quotedName(c);
            parts << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)%5%6")
                         .arg(quotedName(o.name), columns.join(u','),
                              engineTableName(target->owner, target->name), referenced.join(u','),
                              o.deleteCascade ? QStringLiteral(" ON DELETE CASCADE") : QString(),
                              o.updateCascade ? QStringLiteral(" ON UPDATE CASCADE") : QString());
        } else if (o.xtype == u"C") {
            // A check that calls a user function is the server's alone.
            const Tsql::Result<CompiledExpression> e = compileTableExpression(o.text, db, table, ctx, true);
            if (const CompiledExpression *ok = std::get_if<CompiledExpression>(&e))
                parts << QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(quotedName(o.name), ok->sql);
        }
    }
    return QStringLiteral("CREATE TABLE %1.%2 (%3)")
        .arg(quotedName(schema), engineTableName(table.owner, table.name), parts.join(QStringLiteral(", ")));
}

QStringList indexDefinitions(const SampleObject &table, const QString &schema)
{
    QStringList out;
    for (const SampleIndex &index : table.indexes) {
        if (!(index.status & SampleIndex::Unique) ||
            (index.status & (SampleIndex::PrimaryKey | SampleIndex::UniqueKey)))
            continue;
        QStringList columns;
        for (const QString &c : index.columns)
            columns << quotedName(c.section(u' ', 0, 0));
        out << QStringLiteral("CREATE UNIQUE INDEX %1.%2 ON %3 (%4)")
                   .arg(quotedName(schema), quotedName(table.owner + u'.' + index.name),
                        engineTableName(table.owner, table.name), columns.join(u','));
    }
    return out;
}

QStringList identityDefinitions(const SampleObject &table, const QString &schema)
{
    const SampleColumn *identity = nullptr;
    for (const SampleColumn &c : table.columns) {
        if (c.identity)
            identity = &c;
    }
    if (!identity)
        return {};
    const QString s = quotedName(schema);
    const QString name = engineTableName(table.owner, table.name);
    const QString key = quotedText(schema + u'.' + table.owner + u'.' + table.name);
    const QString column = quotedName(identity->name);
    const QString explicitValue = raised(
        Tsql::error(544, QStringLiteral("Cannot insert explicit value for identity column in table '%1' when "
                                        "IDENTITY_INSERT is set to OFF.")
                             .arg(table.name)));
    const QString update =
        raised(Tsql::error(8102, QStringLiteral("Cannot update identity column '%1'.").arg(identity->name)));
    // An explicit value (IDENTITY_INSERT on) past what the column gave moves it on.
    const QString further = identity->increment >= 0 ? QStringLiteral("max") : QStringLiteral("min");
    return {
        QStringLiteral(
            "INSERT INTO %1.identities VALUES (%2, coalesce((SELECT max(%3) FROM %1.%4), %5), %6, %7)")
            .arg(s, key, column, name)
            .arg(identity->seed - identity->increment)
            .arg(identity->increment)
            .arg(identity->seed),
        QStringLiteral(
            "CREATE TRIGGER %1.%2 AFTER INSERT ON %3 WHEN NEW.%4 IS NULL BEGIN UPDATE identities SET last = "
            "last + incr WHERE tbl = %5; UPDATE %3 SET %4 = (SELECT last FROM identities WHERE tbl = %5) "
            "WHERE "
            "rowid = NEW.rowid; END")
            .arg(s, quotedName(table.owner + u'.' + table.name + QStringLiteral("#identity")), name, column,
                 key),
        QStringLiteral(
            "CREATE TRIGGER %1.%2 BEFORE INSERT ON %3 WHEN NEW.%4 IS NOT NULL AND NOT sample_undoing() "
            "AND NOT sample_identity_insert(%6) BEGIN SELECT RAISE(ABORT, %5); END")
            .arg(s, quotedName(table.owner + u'.' + table.name + QStringLiteral("#explicit")), name, column,
                 explicitValue, key),
        QStringLiteral(
            "CREATE TRIGGER %1.%2 AFTER INSERT ON %3 WHEN NEW.%4 IS NOT NULL AND NOT sample_undoing() "
            "AND sample_identity_insert(%5) BEGIN UPDATE identities SET last = %6(last, NEW.%4) WHERE "
            "tbl = %5; END")
            .arg(s, quotedName(table.owner + u'.' + table.name + QStringLiteral("#explicitly")), name, column,
                 key, further),
        QStringLiteral(
            "CREATE TRIGGER %1.%2 BEFORE UPDATE OF %4 ON %3 WHEN OLD.%4 IS NOT NULL AND NOT sample_undoing() "
            "BEGIN SELECT RAISE(ABORT, %5); END")
            .arg(s, quotedName(table.owner + u'.' + table.name + QStringLiteral("#update")), name, column,
                 update)};
}

QString viewDefinition(const StatementEngine &engine, const SampleDatabase &db, const SampleObject &view,
                       const QString &schema)
{
    const QList<Token> tokens = tokenize(view.text);
    qsizetype as = -1;
    for (qsizetype k = 0; k < tokens.size() && as < 0; ++k) {
        if (tokens.at(k).kind == TokenKind::Word && tokenText(view.text, tokens.at(k)).toUpper() == u"AS")
            as = k;
    }
    if (as < 0 || as + 1 >= tokens.size())
        return {};
    const QString body = view.text.mid(tokens.at(as + 1).start);
    CompileContext ctx;
    ctx.catalog = engine.catalog;
    ctx.db = &db;
    ctx.database = db.name;
    ctx.user = view.owner;
    ctx.inView = true;
    const QHash<QString, QString> *schemas = engine.schemas;
    ctx.schemaOf = [schemas](const QString &name) { return schemas->value(name.toLower()); };
    const Compiled c = compileStatement(body, tokenize(body), ctx);
    if (c.kind != Compiled::Rows || c.columns.size() != view.columns.size() || !c.parameters.isEmpty())
        return {};
    QStringList columns;
    for (qsizetype i = 0; i < view.columns.size(); ++i) {
        const Type type = columnType(db, view.columns.at(i));
        const QString value = castSql(QStringLiteral("c%1").arg(i + 1), c.columns.at(i).type, type);
        columns << value + QStringLiteral(" AS ") + quotedName(view.columns.at(i).name);
    }
    return QStringLiteral("CREATE VIEW %1.%2 AS SELECT %3 FROM (%4)")
        .arg(quotedName(schema), engineTableName(view.owner, view.name), columns.join(QStringLiteral(", ")),
             c.sql);
}

void insertRows(sqlite3 *db, const QString &target, const SampleDatabase &database, const SampleObject &table,
                const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    QStringList marks, names;
    for (const SampleColumn &c : table.columns) {
        if (c.computed.isEmpty()) {
            marks << QStringLiteral("?");
            names << quotedName(c.name);
        }
    }
    Engine::Statement insert(
        db,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, names.join(u','), marks.join(u',')));
    if (!insert.prepared()) {
        qWarning("sample engine: rows of %s: %s", qPrintable(table.name), qPrintable(insert.error()));
        return;
    }
    for (const QVariantList &row : rows) {
        sqlite3_reset(insert.handle());
        int bound = 0;
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const SampleColumn &c = table.columns.at(i);
            if (!c.computed.isEmpty())
                continue;
            const Tsql::Result<QVariant> stored = Tsql::storedValue(row.value(i), columnType(database, c));
            Engine::bind(insert.handle(), ++bound,
                         std::holds_alternative<QVariant>(stored) ? std::get<QVariant>(stored) : QVariant());
        }
        if (sqlite3_step(insert.handle()) != SQLITE_DONE)
            qWarning("sample engine: row of %s: %s", qPrintable(table.name), qPrintable(insert.error()));
    }
}

} // namespace Standin

/*
 * Turns one tokenized T-SQL statement, condition, parameter list or procedure header into SQL for
 * SQLite, with the types and errors of the server it answers for. A recursive-descent parser reads
 * the tokens; the expression methods return an Expr with finished SQL, its type and what the
 * grouping checks need. A SELECT stays a Spec inside a Query until the types of its UNION are
 * known, and writeQuery then writes it. Position, limits and the result m_out are shared by the
 * methods of one Compiler. An error leaves as a thrown Failure, which the entry points turn into a
 * result.
 */
#include "standin/sample/SampleCompiler.h"

#include "standin/sample/SampleFunctions.h"
#include "standin/sample/SampleRules.h"
#include "standin/sample/SampleSqlite.h"
#include "standin/sample/SampleSystemTables.h"

#include <QSet>

namespace Standin
{

using namespace Sql;
using Engine::quotedName;
using Engine::quotedText;
using Tsql::Error;
using Tsql::Type;

namespace
{

// Thrown inside the compiler with the server's answer; caught where a statement is compiled.
struct Failure {
    Reply reply;
};

// The engine's own functions work on T-SQL types that SQLite does not have, so a type is passed to
// them as one more argument: the quoted code of the type beside the value it belongs to.
QString typeCode(const Type &type)
{
    return quotedText(type.code());
}

// A stored value as a literal of the engine.
QString literalSql(const QVariant &value)
{
    // An invalid variant and a null one both mean SQL NULL. systemVariable() and systemFunction()
    // rely on this when they pass an empty QVariant for an identity that was not set or an object
    // that was not found.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    // SQLite has no boolean storage class, so a bit is written as the integer it is compared with.
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        // Seventeen significant digits are enough to read a double back exactly. A whole number
        // prints without a point, and "5" would be an integer to the engine, so it becomes "5.0";
        // "2.5" and "1e+20" are real already and stay as they are.
        const QString text = QString::number(value.toDouble(), 'g', 17);
        return text.contains(u'.') || text.contains(u'e') || text.contains(u'n') || text.contains(u'i')
                   ? text
                   : text + QStringLiteral(".0");
    }
    case QMetaType::QByteArray:
        // The bytes are written as hex digits, so the two bytes 0A FF become X'0aff' and no byte
        // needs quoting.
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        // Exact numbers come here too when they are held as text: an identity of 42 is passed as
        // the string "42" and written as a quoted literal, which keeps its digits whatever their
        // number.
        return quotedText(value.toString());
    }
}

// The collation a value of the type is compared and sorted in, as a clause to append.
QString collation(const Type &type)
{
    // The result begins with a blank and may be empty, so callers append it without a test. They
    // put it after a parenthesis or a finished value, because COLLATE binds tighter than the
    // operators and would otherwise apply to the last operand alone.
    if (type.isString() && !type.isLarge())
        return QStringLiteral(" COLLATE tsql_ci");
    // storageDeclaration() keeps exact numbers other than integers as TEXT. In plain text order
    // '10' would come before '9', so a comparison or sort of such values must name this collation.
    if (type.isExact())
        return QStringLiteral(" COLLATE tsql_num");
    return {};
}

Reply errorReply(const Error &e, int line)
{
    return Reply().error(e.number, e.message, e.severity, e.state, line);
}

// A column that a query can name: of a table, a view, a derived table.
struct SourceColumn {
    QString name;
    Type type;
    QString sql; // how the engine's SQL names it
    // Set for the columns of tables and views, empty for those of a derived table.
    // selectStatement() passes it on to describe a result column that is read unchanged.
    std::optional<Column> declared;
};

// A table, view or derived table of a FROM clause.
struct Source {
    QString exposed; // the name a column's prefix gives: the alias, or the table's own name
    // Changes how the source may be named: with an alias, prefixes of two or three parts no longer
    // match it (matchesPrefix), and an UPDATE or DELETE can name it as its target by that alias
    // (changedTable).
    bool aliased = false;
    QString database; // a table's or view's: where it lives and whose it is
    QString owner;
    QString table;
    QString engineAlias; // how the engine's SQL names it: "t1"
    QList<SourceColumn> columns;
};

// The names one query (a SELECT of a statement, a subquery) sees.
struct Level {
    // Numbered by the Compiler from 1 and copied into the column references found here.
    // checkGrouped() and references() compare it to tell this query's own columns from those of a
    // query around it.
    int id = 0;
    QList<Source> sources;
    // Not owned: it points at the level of the enclosing query, which lives on while its subquery
    // is compiled. It is null for a statement's own query and for a derived table, which therefore
    // cannot read the names beside it.
    const Level *outer = nullptr;
};

// A run of operators of one precedence (a + b - c ...), as the engine's SQL gives each of its
// first steps: a + b, a + b - c ... A GROUP BY expression may be one of them.
class Run
{
public:
    // The engine's SQL of the first steps (from 1); "NULL" where an operand NULL made them NULL.
    QString text(qsizetype steps) const;
    // Its length, without writing it.
    qsizetype length(qsizetype steps) const;
    qsizetype steps() const { return m_steps.size(); }

private:
    friend class RunWriter;
    // The steps after the first operand or a NULL: in the operator's own call while there is
    // one, then in calls of t_ops.
    struct Segment {
        // Kept apart from body because a run of one step is written as the operator's own call.
        // The text must equal what binary() writes for the same operands, since GROUP BY
        // expressions are matched by their SQL.
        QString single; // the first step: "t_add(a, aT, b, bT, rT)"
        QString body;   // every step as the arguments of t_ops, the calls of earlier chunks closed
    };
    // For a + b - c the two steps share one segment with index 1 and 2. As the body only grows at
    // its end, body.left(end) is what it held after that step, so one stored text serves every
    // first part of the run.
    struct Step {
        qsizetype segment = -1; // -1: the step is NULL
        qsizetype index = 0;    // its place in the segment, from 1
        qsizetype end = 0;      // where its arguments end in the segment's body
    };
    // A NULL operand ends a segment, and the next step opens a new one that starts from the text
    // NULL. A run without NULL operands has a single segment.
    QList<Segment> m_segments;
    QList<Step> m_steps;
};

// An expression as compiled: the engine's SQL and the type the server gives it, with what the
// checks of a grouped query need to know.
struct Expr {
    // Null is the bare word NULL, which takes the type of whatever it meets; CAST(NULL AS int) is
    // Plain, as it has a type of its own. Literal lets later code read the value while compiling,
    // and Aggregate stops the walk of checkGrouped().
    enum Kind { Plain, ColumnRef, Aggregate, Literal, Null };
    Kind kind = Plain;
    QString sql;
    Type type;
    QString name; // the result column's name when it is selected as it stands
    std::optional<Column> declared;
    // The operands, kept so that checkGrouped() and references() can walk down to the columns.
    // Aggregates and scalar subqueries are built with an empty list: the columns inside them
    // follow other rules and must not be met on that walk.
    QList<Expr> parts;
    int level = -1;          // ColumnRef: the level of its source
    QString written;         // ColumnRef: prefix and name, as the server's messages give it
    QVariant value;          // Literal: its stored form
    bool inText = false;     // Literal: written in the statement (not a value such as @@ROWCOUNT)
    bool aggregated = false; // an aggregate of the query's own level is in it
    bool subquery = false;   // a subquery is in it
    // A run of operators: parts are its operands, in order, and this the SQL of its steps.
    std::shared_ptr<const Run> run;
};

// A binary operator's operands as it takes them (an integer written beside a decimal made one),
// the types it works in (its operands converted to them), and whether it gives NULL outright: an
// operand is NULL itself.
struct Operation {
    Expr a, b;
    Type left, right, result;
    bool null = false;
};

// The engine's call of a binary operator's own function: "t_add(a, aT, b, bT, rT)".
QString operatorCall(QChar op, const QString &a, const Operation &o, const QString &b)
{
    // The left SQL is a parameter of its own because in a run it is the text of the steps so far
    // and not that of one operand. The form of arg() that takes several strings replaces the
    // markers in one pass, so a percent sign and digit inside an operand's SQL is not taken for a
    // marker.
    return QStringLiteral("%1(%2, %3, %4, %5, %6)")
        .arg(Tsql::operatorFunction(op, false), a, typeCode(o.left), b, typeCode(o.right),
             typeCode(o.result));
}

// Writes a run of operators as the engine computes it: one step as the operator's own call,
// more as calls of t_ops of at most Chunk steps each (the most arguments the engine takes),
// whose first argument is the call of the steps before. A long run is so written once, and
// nests in the engine's SQL a level for each Chunk steps, not for each step.
class RunWriter
{
public:
    // Thirty-one steps give 2 + 31 * 4 = 126 arguments. One more would make 130, past SQLite's
    // usual limit of 127 arguments for a function.
    static constexpr qsizetype Chunk = 31; // t_ops(a, aT, then four a step)

    explicit RunWriter(const Expr &first) : m_start(first.sql) { m_parts << first; }

    void step(QChar op, const Expr &operand, const Operation &o)
    {
        // The operand is recorded even when the step comes out NULL, so there is one part more
        // than there are steps. checkGrouped() counts on this when it turns a number of steps into
        // the parts they cover.
        m_parts << operand;
        m_result = o.result;
        if (o.null) {
            // A NULL operand makes the result NULL, so the text of the earlier steps is not needed
            // any more. The segment count goes back to 0 so that the next step opens a new segment
            // starting from NULL.
            m_run->m_steps << Run::Step{};
            m_start = QStringLiteral("NULL");
            m_inSegment = 0;
            return;
        }
        const QString left = typeCode(o.left), right = typeCode(o.right), result = typeCode(o.result);
        // The first step after the start is written in two forms: as a single call for when just
        // this step is wanted, and as the opening arguments of t_ops (value and type, without the
        // function's name) for when more steps follow.
        if (m_inSegment == 0)
            m_run->m_segments << Run::Segment{operatorCall(op, m_start, o, operand.sql),
                                              m_start + QStringLiteral(", ") + left};
        Run::Segment &segment = m_run->m_segments.last();
        // Counted from 1 before the test below. Step 32 gives (32 - 1) % 31 == 0, so it closes the
        // first t_ops call and adds the left type that the next call needs; steps 2 to 31 just add
        // their arguments.
        ++m_inSegment;
        // A step that begins a chunk: the call of the chunk before is its first argument.
        if (m_inSegment > 1 && (m_inSegment - 1) % Chunk == 0)
            segment.body += QStringLiteral("), ") + left;
        // Four arguments a step: operator, operand, the operand's type and the result's type. The
        // left type is not repeated, because the left side of a later step is the result of the
        // step before it and has that type.
        segment.body += QStringLiteral(", %1, %2, %3, %4").arg(quotedText(op), operand.sql, right, result);
        // Recorded after the arguments are added, as end must include them.
        m_run->m_steps << Run::Step{m_run->m_segments.size() - 1, m_inSegment, segment.body.size()};
    }

    // The run as an expression: its SQL is that of all its steps, its parts are its operands.
    Expr finish()
    {
        Expr e;
        e.kind = Expr::Plain;
        e.sql = m_run->text(m_run->steps());
        e.type = m_result;
        e.parts = m_parts;
        // Carries the two flags up from the operands as combine() does. A run does not pass
        // through combine(), and without this an aggregate inside a + sum(b) + c would go
        // unnoticed.
        for (const Expr &p : std::as_const(m_parts)) {
            e.aggregated = e.aggregated || p.aggregated;
            e.subquery = e.subquery || p.subquery;
        }
        e.run = m_run;
        return e;
    }

    // The number of t_ops calls a step lies in, rounded up: 31 steps give 30 / 31 + 1 = 1 and 32
    // give 31 / 31 + 1 = 2.
    static qsizetype chunks(qsizetype steps) { return (steps - 1) / Chunk + 1; }

private:
    std::shared_ptr<Run> m_run = std::make_shared<Run>();
    QList<Expr> m_parts;
    QString m_start;           // the SQL the segment being written starts from
    qsizetype m_inSegment = 0; // its steps so far
    Type m_result;
};

QString Run::text(qsizetype steps) const
{
    // steps counts from 1, so a caller must pass a value from 1 to steps().
    const Step &step = m_steps.at(steps - 1);
    if (step.segment < 0)
        return QStringLiteral("NULL");
    const Segment &segment = m_segments.at(step.segment);
    if (step.index == 1)
        return segment.single;
    // The calls nest to the left, so their openings stand together in front. For step 33 that is
    // "t_ops(t_ops(" and then the body, which holds the parenthesis that closes the first call;
    // the last one is added here.
    return QStringLiteral("t_ops(").repeated(RunWriter::chunks(step.index)) + segment.body.left(step.end) +
           u')';
}

// Must give exactly the size of what text() returns: 4 for "NULL", 6 for each "t_ops(" and 1 for
// the last parenthesis. checkGrouped() compares this number first and builds the text just for a
// length that some GROUP BY expression has.
qsizetype Run::length(qsizetype steps) const
{
    const Step &step = m_steps.at(steps - 1);
    if (step.segment < 0)
        return 4;
    if (step.index == 1)
        return m_segments.at(step.segment).single.size();
    return 6 * RunWriter::chunks(step.index) + step.end + 1;
}

// One SELECT ... of a query: its items and clauses, compiled but not yet written, since a
// UNION decides the types its columns are written in.
struct Spec {
    // The levels of subqueries point to this one, so a Spec stays where its shared_ptr made it
    // while its clauses are compiled.
    Level level;
    bool distinct = false;
    QString top;        // the engine's LIMIT clause of TOP, or empty
    QString topPercent; // TOP n PERCENT: n
    QList<Expr> items;
    QStringList names; // each item's result name
    // from is kept without its keyword. The others, like top, hold the keyword and a leading blank
    // or are empty, so writeSpec() can append them as they are.
    QString from, where, groupBy, having, orderBy;
    // Set when there is an aggregate, a GROUP BY or a HAVING. orderBy() may still set it later,
    // for an aggregate that appears in the ORDER BY alone.
    bool grouped = false;
    // Chooses the error number and wording in checkGrouped(): the server words the error
    // differently when there is no GROUP BY at all.
    bool hasGroupBy = false;
    QSet<QString> keys;         // the GROUP BY expressions' SQL
    QSet<qsizetype> keyLengths; // and their lengths, to look for them among the steps of a run
    QStringList assigned;       // SELECT @v = ...: the variable of each item
};

// A query: a SELECT or a UNION of them, with its ORDER BY.
struct Query {
    QList<std::shared_ptr<Spec>> specs;
    QList<bool> unionAll; // between specs[i] and specs[i + 1]
    // Known once all members of the UNION are compiled; writeQuery() casts the members' items to
    // the types it is given.
    QList<Type> types;    // the result columns' types
    QStringList names;
    QString orderBy; // of a UNION
    bool ordered = false;
    bool hasTop = false;
};

// The stored procedures and extended procedures that SQL Server 2000 ships with.
bool isSystemProcedure(const QString &name)
{
    // The set is built on the first call, and C++ makes that safe when several threads arrive at
    // once. Names are looked up in lower case, so a new entry has to be written in lower case to
    // be found.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *n : {"sp_addalias",
                              "sp_addapprole",
                              "sp_addextendedproc",
                              "sp_addextendedproperty",
                              "sp_addgroup",
                              "sp_addlinkedserver",
                              "sp_addlinkedsrvlogin",
                              "sp_addlogin",
                              "sp_addmessage",
                              "sp_addremotelogin",
                              "sp_addrole",
                              "sp_addrolemember",
                              "sp_addserver",
                              "sp_addsrvrolemember",
                              "sp_addtype",
                              "sp_addumpdevice",
                              "sp_adduser",
                              "sp_altermessage",
                              "sp_approlepassword",
                              "sp_attach_db",
                              "sp_attach_single_file_db",
                              "sp_autostats",
                              "sp_bindefault",
                              "sp_bindrule",
                              "sp_bindsession",
                              "sp_catalogs",
                              "sp_certify_removable",
                              "sp_change_users_login",
                              "sp_changedbowner",
                              "sp_changegroup",
                              "sp_changeobjectowner",
                              "sp_column_privileges",
                              "sp_columns",
                              "sp_configure",
                              "sp_create_removable",
                              "sp_createstats",
                              "sp_cursor",
                              "sp_cursorclose",
                              "sp_cursorfetch",
                              "sp_cursoropen",
                              "sp_cycle_errorlog",
                              "sp_databases",
                              "sp_datatype_info",
                              "sp_dbcmptlevel",
                              "sp_dbfixedrolepermission",
                              "sp_dboption",
                              "sp_dbremove",
                              "sp_defaultdb",
                              "sp_defaultlanguage",
                              "sp_denylogin",
                              "sp_depends",
                              "sp_describe_cursor",
                              "sp_detach_db",
                              "sp_dropalias",
                              "sp_dropapprole",
                              "sp_dropdevice",
                              "sp_dropextendedproc",
                              "sp_dropextendedproperty",
                              "sp_dropgroup",
                              "sp_droplinkedsrvlogin",
                              "sp_droplogin",
                              "sp_dropmessage",
                              "sp_dropremotelogin",
                              "sp_droprole",
                              "sp_droprolemember",
                              "sp_dropserver",
                              "sp_dropsrvrolemember",
                              "sp_droptype",
                              "sp_dropuser",
                              "sp_dropwebtask",
                              "sp_enumcodepages",
                              "sp_fkeys",
                              "sp_foreignkeys",
                              "sp_fulltext_catalog",
                              "sp_fulltext_column",
                              "sp_fulltext_database",
                              "sp_fulltext_service",
                              "sp_fulltext_table",
                              "sp_getapplock",
                              "sp_getbindtoken",
                              "sp_grantdbaccess",
                              "sp_grantlogin",
                              "sp_help",
                              "sp_helpconstraint",
                              "sp_helpdb",
                              "sp_helpdbfixedrole",
                              "sp_helpdevice",
                              "sp_helpextendedproc",
                              "sp_helpfile",
                              "sp_helpfilegroup",
                              "sp_helpgroup",
                              "sp_helpindex",
                              "sp_helplanguage",
                              "sp_helplinkedsrvlogin",
                              "sp_helplogins",
                              "sp_helpntgroup",
                              "sp_helpremotelogin",
                              "sp_helprole",
                              "sp_helprolemember",
                              "sp_helprotect",
                              "sp_helpserver",
                              "sp_helpsort",
                              "sp_helpsrvrole",
                              "sp_helpsrvrolemember",
                              "sp_helpstats",
                              "sp_helptext",
                              "sp_helptrigger",
                              "sp_helpuser",
                              "sp_indexes",
                              "sp_indexoption",
                              "sp_invalidate_textptr",
                              "sp_linkedservers",
                              "sp_lock",
                              "sp_makewebtask",
                              "sp_monitor",
                              "sp_password",
                              "sp_pkeys",
                              "sp_primarykeys",
                              "sp_procoption",
                              "sp_recompile",
                              "sp_refreshview",
                              "sp_releaseapplock",
                              "sp_remoteoption",
                              "sp_rename",
                              "sp_renamedb",
                              "sp_resetstatus",
                              "sp_revokedbaccess",
                              "sp_revokelogin",
                              "sp_runwebtask",
                              "sp_server_info",
                              "sp_serveroption",
                              "sp_setapprole",
                              "sp_setnetname",
                              "sp_spaceused",
                              "sp_special_columns",
                              "sp_sproc_columns",
                              "sp_statistics",
                              "sp_stored_procedures",
                              "sp_table_privileges",
                              "sp_tableoption",
                              "sp_tables",
                              "sp_tables_ex",
                              "sp_unbindefault",
                              "sp_unbindrule",
                              "sp_updateextendedproperty",
                              "sp_updatestats",
                              "sp_validname",
                              "sp_who",
                              "sp_who2",
                              "sp_xml_preparedocument",
                              "sp_xml_removedocument",
                              "xp_availablemedia",
                              "xp_cmdshell",
                              "xp_dirtree",
                              "xp_enumerrorlogs",
                              "xp_enumgroups",
                              "xp_fileexist",
                              "xp_fixeddrives",
                              "xp_grantlogin",
                              "xp_logevent",
                              "xp_loginconfig",
                              "xp_logininfo",
                              "xp_msver",
                              "xp_readerrorlog",
                              "xp_revokelogin",
                              "xp_sendmail",
                              "xp_servicecontrol",
                              "xp_sprintf",
                              "xp_sscanf",
                              "xp_startmail",
                              "xp_stopmail",
                              "xp_subdirs"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return names.contains(name.toLower());
}

// One object compiles one text and is then used up, as its position, counters and m_out are not
// reset. The text and the context are held by reference and must outlive it; the functions at the
// end of the file create it for the length of one call.
class Compiler
{
public:
    Compiler(const QString &text, const QList<Token> &tokens, const CompileContext &context)
        : m_text(text), m_ctx(context)
    {
        for (const Token &t : tokens) {
            if (t.kind != TokenKind::Comment)
                m_t << t;
        }
        // A statement may end with a semicolon.
        while (!m_t.isEmpty() && m_t.last().kind == TokenKind::Punct && m_text.at(m_t.last().start) == u';')
            m_t.removeLast();
        // A bound that moves: within() narrows it to one clause or one pair of parentheses, and
        // the token helpers treat what lies beyond it as the end.
        m_end = m_t.size();
    }

    Compiled statement();
    Compiled searchCondition();
    // Lets a Failure pass to its caller, unlike the methods above. defaultSql() depends on that,
    // so that an error in a column's default becomes the error of the statement that uses it.
    CompiledExpression tableExpression(const SampleDatabase &db, const SampleObject &table, bool isCondition);
    Tsql::Result<SampleProcedure> procedure(const SampleObject &procedure);
    QList<SampleProcedure::Parameter> parameterList();

private:
    // ---- Tokens ----
    bool atEnd(qsizetype k = 0) const { return m_p + k >= m_end; }
    // Does not test the bound. Callers check atEnd(k) or the kind first, or use text() and kind(),
    // which give an empty string and Invalid past the end.
    const Token &tok(qsizetype k = 0) const { return m_t.at(m_p + k); }
    QString text(qsizetype k = 0) const { return atEnd(k) ? QString() : tokenText(m_text, tok(k)); }
    TokenKind kind(qsizetype k = 0) const { return atEnd(k) ? TokenKind::Invalid : tok(k).kind; }
    // The word at k in upper case; empty for anything else.
    QString word(qsizetype k = 0) const { return kind(k) == TokenKind::Word ? text(k).toUpper() : QString(); }
    // w must be in upper case, as word() is. A bracketed or quoted name is not a Word, so [select]
    // does not pass for the keyword.
    bool isWord(QStringView w, qsizetype k = 0) const { return word(k) == w; }
    bool isPunct(char16_t c, qsizetype k = 0) const
    {
        return kind(k) == TokenKind::Punct && m_text.at(tok(k).start) == QChar(c);
    }
    bool isOp(QStringView o, qsizetype k = 0) const { return kind(k) == TokenKind::Operator && text(k) == o; }
    bool accept(QStringView w)
    {
        if (!isWord(w))
            return false;
        ++m_p;
        return true;
    }
    bool acceptPunct(char16_t c)
    {
        if (!isPunct(c))
            return false;
        ++m_p;
        return true;
    }
    void expect(QStringView w)
    {
        if (!accept(w))
            syntaxError();
    }
    void expectPunct(char16_t c)
    {
        if (!acceptPunct(c))
            syntaxError();
    }
    // A name part: a word that is not reserved, a bracketed or a quoted name.
    bool isName(qsizetype k = 0) const
    {
        const TokenKind t = kind(k);
        return (t == TokenKind::Word && !isReservedWord(text(k))) || t == TokenKind::Bracketed ||
               t == TokenKind::Quoted;
    }
    QString nameText(qsizetype k = 0) const { return bareName(m_text, tok(k)); }
    int lineAt(qsizetype k = 0) const
    {
        if (m_t.isEmpty())
            return m_ctx.line;
        const qsizetype at = qMin(m_p + k, m_t.size() - 1);
        return m_ctx.line + m_t.at(at).line - 1;
    }

    // ---- Failures ----
    static Compiled failed(const Failure &f);
    [[noreturn]] void fail(const Error &e, int line = -1) const
    {
        // Without a line the error is placed at the current token. A method that has read on by
        // the time it finds an error notes the line first and passes it.
        throw Failure{errorReply(e, line < 0 ? lineAt() : line)};
    }
    [[noreturn]] void fail(int number, const QString &message, int severity = 16, int state = 1) const
    {
        fail(Error{number, severity, state, message});
    }
    [[noreturn]] void refuse(const QString &what) const { fail(Tsql::notSupported(what)); }
    // The server's syntax error near the token at k (near the last one at the end).
    [[noreturn]] void syntaxError(qsizetype k = 0) const
    {
        // Past the tokens being read, the statement's next token is where the server stops.
        qsizetype at = qMin(m_p + k, m_t.size() - 1);
        // An empty text has no token to quote, so the message names nothing and gives the line the
        // text starts on.
        if (at < 0 || m_t.isEmpty())
            fail(170, QStringLiteral("Line %1: Incorrect syntax near ''.").arg(m_ctx.line), 15);
        const Token &t = m_t.at(at);
        const int line = m_ctx.line + t.line - 1;
        // A string is quoted by its value, without the quotes around it; other tokens are quoted
        // as written.
        QString near = t.kind == TokenKind::String || t.kind == TokenKind::NString ? stringValue(m_text, t)
                                                                                   : tokenText(m_text, t);
        if (t.kind == TokenKind::Word && isReservedWord(near))
            fail(Error{156, 15, 1, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(near)},
                 line);
        fail(Error{170, 15, 1, QStringLiteral("Line %1: Incorrect syntax near '%2'.").arg(line).arg(near)},
             line);
    }
    // An expression, condition, query or joined table inside another is one level deeper; past
    // MaxNesting levels the statement is the server's error 191. The compiler's recursion, and
    // the stack it takes on the connection's thread, is bounded so whatever the text.
    static constexpr int MaxNesting = 128;
    class Nested
    {
    public:
        explicit Nested(Compiler &c) : m_c(c)
        {
            // The test comes before the count is raised. When it throws, the destructor does not
            // run and the count is still right; once the object stands, its destructor gives the
            // level back on return and on an exception alike.
            if (m_c.m_nesting == MaxNesting)
                m_c.fail(Tsql::nestedTooDeeply());
            ++m_c.m_nesting;
        }
        ~Nested() { --m_c.m_nesting; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Compiler &m_c;
    };
    // What compiling takes of memory, about: the expressions it builds and their SQL. Past the
    // context's most, the statement is the server's error 701.
    void spend(qint64 bytes) const
    {
        // The counter is mutable because const methods such as castTo() build expressions too. It
        // only grows, so it limits what a statement builds in total and not what it holds at one
        // moment.
        m_bytes += bytes;
        if (m_bytes > m_ctx.maxBytes)
            fail(Error{701, 17, 1, QStringLiteral("There is insufficient system memory to run this query.")});
    }
    // Unwraps a result of the type rules: the value is returned, and an error is thrown with the
    // line of the current token.
    template <typename T> T check(const Tsql::Result<T> &r) const
    {
        if (const Error *e = std::get_if<Error>(&r))
            fail(*e);
        return std::get<T>(r);
    }

    // Runs a parse over the tokens [from, to) and requires it to take them all.
    template <typename F> auto within(qsizetype from, qsizetype to, F parse)
    {
        // Position and bound are put back by a local guard, so that they are right again after a
        // Failure as well. Since the position returns to where it was, a caller that has read a
        // pair of parentheses sets m_p behind the closing one itself.
        const qsizetype savedP = m_p, savedEnd = m_end;
        m_p = from;
        m_end = to;
        struct Restore {
            Compiler *c;
            qsizetype p, end;
            ~Restore()
            {
                c->m_p = p;
                c->m_end = end;
            }
        } restore{this, savedP, savedEnd};
        // Some parses, such as the SET list of an UPDATE, work by their effects and return
        // nothing, so there is no result to hold while the end is checked.
        if constexpr (std::is_void_v<decltype(parse())>) {
            parse();
            if (!atEnd())
                syntaxError();
        } else {
            auto result = parse();
            if (!atEnd())
                syntaxError();
            return result;
        }
    }

    // The index (absolute) of the token that closes the parenthesis at open.
    qsizetype closing(qsizetype open) const
    {
        // Just punctuation tokens are counted, so a parenthesis inside a string or a bracketed
        // name does not disturb the depth.
        int depth = 0;
        for (qsizetype k = open; k < m_end; ++k) {
            if (m_t.at(k).kind != TokenKind::Punct)
                continue;
            const QChar c = m_text.at(m_t.at(k).start);
            if (c == u'(')
                ++depth;
            else if (c == u')' && --depth == 0)
                return k;
        }
        return m_end;
    }

    // ---- Statements ----
    void selectStatement();
    void insertStatement();
    void updateStatement();
    void deleteStatement();
    void printStatement();
    void declareStatement();
    void setStatement();
    void transactionStatement();
    void sessionOption();
    void executeStatement();
    void executeArguments();
    void parameterDeclarations(QList<SampleProcedure::Parameter> &list);
    void dynamicStatement();
    void returnStatement();
    void truncateStatement();
    void queryTail();

    // ---- Queries ----
    enum class QueryUse { Statement, Subquery, Derived, Insert, Exists, In, Scalar };
    // use settles two questions: variables can be assigned in a Statement alone, and a Statement
    // or an Insert may have an ORDER BY without TOP.
    Query query(const Level *outer, QueryUse use);
    std::shared_ptr<Spec> specification(const Level *outer, QueryUse use, bool first);
    void orderBy(Query &q, QueryUse use);
    QString writeQuery(const Query &q, const QList<Type> &types, const QStringList &names) const;
    QString writeSpec(const Spec &s, const QList<Type> &types, const QStringList &names) const;
    QStringList internalNames(qsizetype n) const;

    // ---- FROM ----
    QString fromClause(Level &level);
    QString tableReference(Level &level);
    QString tablePrimary(Level &level);
    void tableHints();
    struct Table {
        const SampleObject *object = nullptr;
        const SampleDatabase *db = nullptr;
        // database is the name as the server knows it, for messages and the right to use it.
        // schema is the prefix of the table in the engine's SQL; resolveTable() answers 208 when
        // it is empty.
        QString database, schema;
        bool live = false; // a system table that follows the running server: the session's own copy
    };
    Table resolveTable(QStringList parts, int line, bool forChange);
    Table changedTable(const QStringList &parts, int line, Level &level, QString &from, const QString &verb,
                       qsizetype *source);
    QString whereClause(Level &level);
    QString tableSql(const Table &t) const;
    static QString identityKey(const Table &t)
    {
        // The session keeps this string for IDENTITY_INSERT and insertStatement() compares it as
        // plain text. Owner and name are taken from the catalogue and not from the statement, so
        // "Orders" and "ORDERS" give the same key.
        return t.schema + u'.' + t.object->owner + u'.' + t.object->name;
    }
    void addSource(Level &level, const Source &s);
    bool tableHintWord(qsizetype k) const;
    QStringList dottedName(int max);
    Source tableSource(const Table &t, const QString &alias, const QString &engineAlias);

    // ---- Expressions ----
    struct Scope {
        Level *level = nullptr;  // nullptr: no columns (SELECT without FROM, a catalogue's text)
        bool aggregates = false; // aggregates of this level may appear
        // Set on a copy of the scope while an aggregate's argument is read, so that an aggregate
        // inside it is found at once and the caller's scope stays as it was.
        bool inAggregate = false;
        QString clause; // for the messages of misplaced aggregates: WHERE, ON, GROUP BY
    };
    Expr expression(Scope &s);
    Expr additive(Scope &s);
    QChar operatorAhead(QStringView ops) const;
    Expr multiplicative(Scope &s);
    Expr operators(Scope &s, QStringView ops, Expr (Compiler::*operand)(Scope &));
    Operation operation(QChar op, const Expr &a, const Expr &b) const;
    Expr unary(Scope &s);
    Expr primary(Scope &s);
    Expr literal();
    Expr variable(Scope &s);
    Expr systemVariable();
    Expr columnReference(Scope &s);
    Expr functionCall(Scope &s);
    Expr aggregate(Scope &s, const QString &name);
    Expr systemFunction(Scope &s, const QString &name, QList<Expr> args);
    Expr caseExpression(Scope &s);
    Expr castExpression(Scope &s, bool convert);
    Expr subqueryValue(Scope &s);
    Expr binary(QChar op, const Expr &a, const Expr &b);
    Expr besideDecimal(const Expr &e, const Expr &other) const;
    Expr collated(const Expr &e);
    QList<Expr> arguments(Scope &s);

    Expr condition(Scope &s);
    Expr conjunction(Scope &s);
    Expr joined(Scope &s, QStringView op, Expr (Compiler::*next)(Scope &));
    static QString balanced(const QList<Expr> &terms, QStringView op);
    Expr negation(Scope &s);
    Expr predicate(Scope &s);
    Expr comparison(const QString &op, const Expr &a, const Expr &b);
    QString assignSql(const Expr &e, const Type &to) const;
    QString implicitSql(const Expr &e, const Type &to) const;
    QString defaultSql(const SampleDatabase &db, const SampleObject &table, const SampleColumn &c);
    Expr inPredicate(Scope &s, const Expr &a, bool negated);

    Type parseType(bool forCast);
    Expr castTo(const Expr &e, const Type &to) const;
    Expr constant(const QVariant &stored, const Type &type) const;
    QString parameter(const QString &variable);
    Expr combine(Expr::Kind kind, const QString &sql, const Type &type, const QList<Expr> &parts) const;
    void checkGrouped(const Expr &e, const Spec &sp, const QString &clause) const;
    static bool references(const Expr &e, int level);
    void selectList(Spec &sp, Scope &scope, QueryUse use, bool first);
    bool starAhead() const;
    void starColumns(Spec &sp, const Source &s);
    bool matchesPrefix(const Source &s, const QStringList &prefix) const;
    static Type integer();
    const SampleObject *objectNamed(const QString &written) const;

    const QString &m_text;
    const CompileContext &m_ctx;
    QList<Token> m_t;
    qsizetype m_p = 0;
    qsizetype m_end = 0;
    // Numbers the engine aliases t1, t2 and so on through the whole text. A subquery so gets other
    // aliases than the query around it, and a correlated column cannot be caught by the wrong
    // table.
    int m_aliases = 0;
    int m_levels = 0;
    int m_nesting = 0;
    mutable qint64 m_bytes = 0;
    QSet<qsizetype> m_notConditions; // where a parenthesis opens what is not a condition
    // Filled while parsing, also by methods deep in an expression (parameters, live tables,
    // readUncommitted). After an error it is dropped, and failed() returns a fresh result.
    Compiled m_out;
};

// ---- Statements ----------------------------------------------------------------------------

Compiled Compiler::statement()
{
    try {
        // A text with no tokens but comments or semicolons is no error: it gives the result as it
        // was first set up, without SQL.
        if (m_t.isEmpty())
            return m_out;
        const QString first = word();
        // BEGIN belongs here only with TRAN, TRANSACTION or DISTRIBUTED behind it, so the second
        // word is tested too. Words that start a known statement are tried before plain names,
        // because a plain name at the start is read as a call of a procedure.
        if (first == u"COMMIT" || first == u"ROLLBACK" || first == u"SAVE" ||
            (first == u"BEGIN" &&
             (isWord(u"TRAN", 1) || isWord(u"TRANSACTION", 1) || isWord(u"DISTRIBUTED", 1)))) {
            transactionStatement();
        } else if (first == u"SELECT" || isPunct(u'(')) {
            selectStatement();
        } else if (first == u"INSERT") {
            insertStatement();
        } else if (first == u"UPDATE") {
            updateStatement();
        } else if (first == u"DELETE") {
            deleteStatement();
        } else if (first == u"PRINT") {
            printStatement();
        } else if (first == u"DECLARE") {
            declareStatement();
        } else if (first == u"SET") {
            setStatement();
        } else if (first == u"EXEC" || first == u"EXECUTE") {
            executeStatement();
        } else if (first == u"RETURN") {
            returnStatement();
        } else if (first == u"TRUNCATE") {
            truncateStatement();
        } else if (kind() == TokenKind::Word && !isReservedWord(text())) {
            // A procedure called by its name alone.
            executeStatement();
        } else if (kind() == TokenKind::Bracketed || kind() == TokenKind::Quoted) {
            executeStatement();
        } else if (kind() == TokenKind::Word) {
            // A reserved word that starts no statement handled above is refused by name, with a
            // second word where that tells more: "CREATE TABLE" and not just "CREATE".
            QString what = first;
            if (first == u"CREATE" || first == u"ALTER" || first == u"DROP")
                what += u' ' + word(1);
            else if (first == u"BEGIN")
                what = word(1).isEmpty() ? QStringLiteral("BEGIN ... END") : first + u' ' + word(1);
            refuse(what);
        } else {
            syntaxError();
        }
    } catch (const Failure &f) {
        return failed(f);
    }
    return m_out;
}

Compiled Compiler::searchCondition()
{
    try {
        if (m_t.isEmpty())
            syntaxError();
        // The scope has no level, so a column outside a subquery is an invalid name here.
        // Subqueries make levels of their own and can read tables.
        Scope scope;
        const Expr e = condition(scope);
        if (!atEnd())
            syntaxError();
        m_out.kind = Compiled::Test;
        // A condition can be true, false or unknown. The CASE sends unknown to ELSE, so the answer
        // is 1 or 0 and not NULL.
        m_out.sql = QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(e.sql);
    } catch (const Failure &f) {
        return failed(f);
    }
    return m_out;
}

Compiled Compiler::failed(const Failure &f)
{
    Compiled failed;
    failed.kind = Compiled::Failed;
    failed.error = f.reply;
    return failed;
}

// BEGIN, COMMIT, ROLLBACK and SAVE TRAN[SACTION] [name], COMMIT and ROLLBACK WORK: what the
// session's transaction is to do, with the name it is given.
void Compiler::transactionStatement()
{
    const QString verb = word();
    ++m_p;
    if (verb == u"BEGIN" && isWord(u"DISTRIBUTED"))
        refuse(QStringLiteral("BEGIN DISTRIBUTED TRANSACTION"));
    const bool tran = accept(u"TRAN") || accept(u"TRANSACTION");
    if (!tran && verb == u"SAVE")
        syntaxError();
    // WORK is optional and takes no name: in "COMMIT WORK x" the x is left over and the test for
    // the end below reports it.
    if (!tran)
        accept(u"WORK");
    QString name;
    if (tran && kind() == TokenKind::Variable)
        refuse(QStringLiteral("A transaction name in a variable"));
    if (tran && isName()) {
        // Names are told apart by their first 32 characters, in any collation by case.
        name = nameText().left(32);
        ++m_p;
    }
    // WITH MARK and its description are read and dropped; what is kept of a named BEGIN is its
    // name.
    if (verb == u"BEGIN" && !name.isEmpty() && isWord(u"WITH") && isWord(u"MARK", 1)) {
        m_p += 2;
        if (kind() == TokenKind::String || kind() == TokenKind::NString)
            ++m_p;
    }
    if (!atEnd() || (verb == u"SAVE" && name.isEmpty()))
        syntaxError();
    m_out.kind = Compiled::Transaction;
    // The verb and the name go out as an option and its value; an empty name means the statement
    // gave none.
    m_out.option = verb;
    m_out.optionValue = name;
}

// SELECT ...: rows, or values for variables (SELECT @v = ...).
void Compiler::selectStatement()
{
    Query q = query(nullptr, QueryUse::Statement);
    queryTail();
    if (!atEnd())
        syntaxError();
    const Spec &first = *q.specs.first();
    m_out.verb = QStringLiteral("SELECT");
    if (!first.assigned.isEmpty()) {
        m_out.kind = Compiled::Assign;
        m_out.assigned = first.assigned;
        QList<Type> types;
        // The items are cast to the types of the variables and not to their own, so the values
        // arrive ready to be stored. selectList() has already checked that the variables exist and
        // that the conversions are allowed.
        for (const QString &v : first.assigned)
            types << m_ctx.variables->value(v.toLower()).type;
        m_out.sql = writeQuery(q, types, internalNames(types.size()));
        return;
    }
    m_out.kind = Compiled::Rows;
    // The SQL uses c1, c2 and so on because a result's real names may be empty or occur twice. The
    // real names travel in m_out.columns.
    m_out.sql = writeQuery(q, q.types, internalNames(q.types.size()));
    for (qsizetype i = 0; i < q.types.size(); ++i) {
        CompiledColumn c;
        c.name = q.names.at(i);
        c.type = q.types.at(i);
        // A column read as it stands is described as the catalogue declares it.
        if (q.specs.size() == 1) {
            // Looked at for a single SELECT, as a UNION mixes the values of several columns. The
            // type must also be unchanged: a converted column is no longer what the catalogue
            // declares. The name is replaced so that an alias wins.
            const Expr &item = first.items.at(i);
            if (item.kind == Expr::ColumnRef && item.declared && item.type == c.type) {
                c.declared = item.declared;
                c.declared->name = c.name;
            }
        }
        m_out.columns << c;
    }
}

// What may follow a query at the end of a statement: COMPUTE, FOR, OPTION.
void Compiler::queryTail()
{
    if (isWord(u"COMPUTE"))
        refuse(QStringLiteral("COMPUTE"));
    if (isWord(u"FOR")) {
        if (isWord(u"XML", 1))
            refuse(QStringLiteral("FOR XML"));
        if (isWord(u"BROWSE", 1))
            refuse(QStringLiteral("FOR BROWSE"));
        syntaxError(1);
    }
    if (isWord(u"OPTION")) {
        // Query hints change how a server finds the rows, not which rows it gives.
        ++m_p;
        if (!isPunct(u'('))
            syntaxError();
        // The hints are skipped as a whole without being looked at.
        m_p = closing(m_p) + 1;
    }
}

QStringList Compiler::internalNames(qsizetype n) const
{
    // The names count from 1. SQL that wraps a query reads its columns by this very spelling, as
    // in q.c1 of an INSERT, t2.c1 of a derived table or max(c1) of a scalar subquery.
    QStringList names;
    for (qsizetype i = 1; i <= n; ++i)
        names << QStringLiteral("c%1").arg(i);
    return names;
}

void Compiler::insertStatement()
{
    const int line = lineAt();
    expect(u"INSERT");
    accept(u"INTO");
    const QStringList parts = dottedName(3);
    const Table table = resolveTable(parts, line, true);
    tableHints();
    const SampleDatabase &db = *table.db;
    const SampleObject &target = *table.object;
    m_out.kind = Compiled::Change;
    m_out.verb = QStringLiteral("INSERT");
    // The result keeps pointers into the catalogue, so the catalogue must live as long as the
    // result is used.
    m_out.target = &target;
    m_out.targetDatabase = table.db;
    m_out.targetSchema = table.schema;

    // The columns the values go to: those named, or every column but the identity and
    // computed ones.
    QList<const SampleColumn *> columns;
    // A parenthesis opens a column list unless SELECT follows it; then it opens the query whose
    // rows are inserted.
    const bool listed = isPunct(u'(') && !isWord(u"SELECT", 1);
    if (listed) {
        ++m_p;
        for (;;) {
            if (!isName())
                syntaxError();
            const QString name = nameText();
            const SampleColumn *found = nullptr;
            for (const SampleColumn &c : target.columns) {
                if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                    found = &c;
            }
            if (!found)
                fail(207, QStringLiteral("Invalid column name '%1'.").arg(name));
            // found points into target.columns, so comparing pointers is enough to see that a
            // column is named twice, however its letters are written.
            if (columns.contains(found))
                fail(264, QStringLiteral("Column name '%1' appears more than once in the result column list.")
                              .arg(found->name));
            columns << found;
            ++m_p;
            if (acceptPunct(u')'))
                break;
            expectPunct(u',');
        }
    } else {
        for (const SampleColumn &c : target.columns) {
            if (!c.identity && c.computed.isEmpty())
                columns << &c;
        }
    }
    for (const SampleColumn *c : columns) {
        if (!c->computed.isEmpty())
            fail(271, QStringLiteral("Column '%1' cannot be modified because it is a computed column.")
                          .arg(c->name));
    }
    // With IDENTITY_INSERT on for the table, its identity column's value is given in a list.
    if (!m_ctx.identityInsert.isEmpty() && m_ctx.identityInsert == identityKey(table)) {
        // Without a list the identity column was left out of columns above, so no value could
        // reach it; the server asks for a list in that case.
        if (!listed)
            fail(8101, QStringLiteral(
                           "An explicit value for the identity column in table '%1' can only be specified "
                           "when a column list is used and IDENTITY_INSERT is ON.")
                           .arg(target.name));
        bool identity = false;
        for (const SampleColumn *c : columns)
            identity = identity || c->identity;
        if (!identity)
            fail(545,
                 QStringLiteral("Explicit value must be specified for identity column in table '%1' when "
                                "IDENTITY_INSERT is set to ON.")
                     .arg(target.name));
    }
    QStringList names;
    for (const SampleColumn *c : columns)
        names << quotedName(c->name);
    const QString into = QStringLiteral("INSERT INTO %1 (%2) ").arg(tableSql(table), names.join(u','));
    const auto mismatch = [this] {
        fail(213, QStringLiteral("Insert Error: Column name or number of supplied values does not match "
                                 "table definition."));
    };

    if (accept(u"DEFAULT")) {
        expect(u"VALUES");
        m_out.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableSql(table));
    } else if (accept(u"VALUES")) {
        expectPunct(u'(');
        QStringList values;
        // VALUES has no tables to read, so the scope has no level and a column name here is an
        // invalid name.
        Scope scope;
        for (qsizetype i = 0;; ++i) {
            // Tested before a value is read, since columns.at(i) needs a valid index. Too many
            // values end here, too few at the comparison after the loop.
            if (i >= columns.size())
                mismatch();
            const SampleColumn &c = *columns.at(i);
            const Type type = columnType(db, c);
            if (accept(u"DEFAULT")) {
                values << (c.defaultText.isEmpty() ? QStringLiteral("NULL") : defaultSql(db, target, c));
            } else {
                const Expr e = expression(scope);
                values << assignSql(e, type);
            }
            if (acceptPunct(u')'))
                break;
            expectPunct(u',');
        }
        if (values.size() != columns.size())
            mismatch();
        m_out.sql = into + QStringLiteral("VALUES (%1)").arg(values.join(QStringLiteral(", ")));
    } else if (isWord(u"SELECT") || isPunct(u'(')) {
        Query q = query(nullptr, QueryUse::Insert);
        if (q.types.size() != columns.size())
            mismatch();
        // The query is put into a subquery named q, so that each of its columns can be converted
        // by its position: the first value is t_assign(q.c1, ...) with the type of the first
        // target column.
        QStringList values;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            Expr e;
            e.sql = QStringLiteral("q.c%1").arg(i + 1);
            e.type = q.types.at(i);
            values << assignSql(e, columnType(db, *columns.at(i)));
        }
        m_out.sql = into + QStringLiteral("SELECT %1 FROM (%2) AS q")
                               .arg(values.join(QStringLiteral(", ")),
                                    writeQuery(q, q.types, internalNames(q.types.size())));
    } else if (isWord(u"EXEC") || isWord(u"EXECUTE")) {
        refuse(QStringLiteral("INSERT ... EXECUTE"));
    } else {
        syntaxError();
    }
    queryTail();
    if (!atEnd())
        syntaxError();
}

// A value converted as an assignment to a variable converts it: implicitly, a string cut to
// the variable's length without a word.
QString Compiler::implicitSql(const Expr &e, const Type &to) const
{
    // A bare NULL fits every type, and the int it carries is a stand-by that must not be held
    // against the target.
    if (e.kind == Expr::Null)
        return QStringLiteral("NULL");
    // The last argument false asks for the implicit rules; castExpression() passes true for the
    // explicit ones, which allow more.
    if (const std::optional<Error> error = Tsql::conversionError(e.type, to, false))
        fail(*error);
    return castTo(e, to).sql;
}

// A value stored into a column: converted implicitly, and a string or binary value longer
// than the column is refused (8152) instead of cut.
QString Compiler::assignSql(const Expr &e, const Type &to) const
{
    if (e.kind == Expr::Null)
        return QStringLiteral("NULL");
    if (const std::optional<Error> error = Tsql::conversionError(e.type, to, false))
        fail(*error);
    // Called even when both types are equal, unlike castTo(): whether a value fits is found when
    // the statement runs.
    return QStringLiteral("t_assign(%1, %2, %3)").arg(e.sql, typeCode(e.type), typeCode(to));
}

QString Compiler::defaultSql(const SampleDatabase &db, const SampleObject &table, const SampleColumn &c)
{
    const QString text = columnDefault(db, c);
    if (text.isEmpty())
        return QStringLiteral("NULL");
    // The default is a text of its own, with its own token positions, so it gets its own Compiler.
    // Just the SQL and the type come back; tableExpression() refuses variables, so no parameter
    // numbers of the inner text could clash with those of this statement.
    Compiler inner(text, tokenize(text), m_ctx);
    const CompiledExpression e = inner.tableExpression(db, table, false);
    Expr value;
    value.sql = e.sql;
    value.type = e.type;
    return assignSql(value, columnType(db, c));
}

// The table an UPDATE or DELETE (the verb) changes, and its place among the sources of the
// statement's own FROM clause (read into level and from): the source whose alias is the name
// written, the table itself where the clause names it without an alias, else one more table of the
// join. Without a FROM clause the table is the statement's only source, named "u" or "d".
Compiler::Table Compiler::changedTable(const QStringList &parts, int line, Level &level, QString &from,
                                       const QString &verb, qsizetype *source)
{
    // updateStatement() and deleteStatement() write this alias into their SQL as a fixed "AS u" or
    // "AS d", so the names here and there have to agree.
    const QString alias = verb == u"UPDATE" ? QStringLiteral("u") : QStringLiteral("d");
    qsizetype found = -1;
    // An alias is a single word, so a name with an owner or database is not looked for among the
    // aliases.
    if (!from.isEmpty() && parts.size() == 1) {
        for (qsizetype i = 0; i < level.sources.size(); ++i) {
            if (level.sources.at(i).aliased &&
                level.sources.at(i).exposed.compare(parts.first(), Qt::CaseInsensitive) == 0)
                found = i;
        }
    }
    Table table;
    if (found >= 0) {
        const Source &s = level.sources.at(found);
        // The alias has led to a table; it is looked up again by its full name because forChange
        // applies the rules for a target, which refuse views and system tables.
        table = resolveTable({s.database, s.owner, s.table}, line, true);
    } else {
        table = resolveTable(parts, line, true);
        for (qsizetype i = 0; i < level.sources.size() && found < 0; ++i) {
            const Source &s = level.sources.at(i);
            if (!s.aliased && s.table.compare(table.object->name, Qt::CaseInsensitive) == 0 &&
                s.owner.compare(table.object->owner, Qt::CaseInsensitive) == 0)
                found = i;
        }
    }
    if (from.isEmpty()) {
        level.sources << tableSource(table, QString(), alias);
        // The target becomes a source before the caller reads the WHERE clause and the SET list,
        // which is what lets them name its columns.
        found = level.sources.size() - 1;
    } else if (found < 0) {
        const QString joined = QStringLiteral("t%1").arg(++m_aliases);
        level.sources << tableSource(table, QString(), joined);
        // The target is not part of the FROM clause, so it is joined to all its rows. The WHERE
        // clause, which can now name its columns, decides which pairs count.
        from += QStringLiteral(" CROSS JOIN %1 AS %2").arg(tableSql(table), quotedName(joined));
        found = level.sources.size() - 1;
    }
    *source = found;
    m_out.kind = Compiled::Change;
    m_out.verb = verb;
    m_out.target = table.object;
    m_out.targetDatabase = table.db;
    m_out.targetSchema = table.schema;
    return table;
}

// WHERE condition, or nothing.
QString Compiler::whereClause(Level &level)
{
    // Returns the bare condition without the keyword, unlike Spec::where, because the UPDATE with
    // a FROM clause has to put it inside a longer condition.
    if (!accept(u"WHERE"))
        return {};
    Scope scope;
    scope.level = &level;
    scope.clause = QStringLiteral("WHERE");
    return condition(scope).sql;
}

void Compiler::updateStatement()
{
    const int line = lineAt();
    expect(u"UPDATE");
    const QStringList parts = dottedName(3);
    tableHints();
    expect(u"SET");
    // The SET list is read once the FROM clause, which may name the target, is known.
    const qsizetype setStart = m_p;
    qsizetype setEnd = m_p;
    {
        // Finds the end of the SET list without compiling it. Words inside parentheses are passed
        // over: in SET a = (SELECT max(b) FROM t) FROM u, the second FROM ends the list.
        int depth = 0;
        for (qsizetype k = m_p; k < m_end; ++k) {
            const Token &t = m_t.at(k);
            if (t.kind == TokenKind::Punct && m_text.at(t.start) == u'(')
                ++depth;
            else if (t.kind == TokenKind::Punct && m_text.at(t.start) == u')')
                --depth;
            const QString w = t.kind == TokenKind::Word ? tokenText(m_text, t).toUpper() : QString();
            if (depth == 0 && (w == u"FROM" || w == u"WHERE" || w == u"OPTION"))
                break;
            setEnd = k + 1;
        }
    }
    m_p = setEnd;
    Level level;
    level.id = ++m_levels;
    level.outer = nullptr;
    QString from;
    if (accept(u"FROM"))
        from = fromClause(level);
    const bool joined = !from.isEmpty();
    qsizetype targetSource = -1;
    // Has to come between the FROM and the WHERE clause: it looks for the target among the sources
    // just read, and where it adds the target as a source, the condition must already see it.
    const Table table = changedTable(parts, line, level, from, QStringLiteral("UPDATE"), &targetSource);
    const SampleObject &target = *table.object;
    const QString where = whereClause(level);
    queryTail();
    if (!atEnd())
        syntaxError();
    const qsizetype after = m_p;

    // SET column = value, ...
    QStringList sets;
    // Goes back to the tokens skipped above, now that the level holds every table a value may
    // read.
    within(setStart, setEnd, [&] {
        for (;;) {
            if (kind() == TokenKind::Variable)
                refuse(QStringLiteral("SET of a variable in UPDATE"));
            QStringList column = dottedName(4);
            if (!isOp(u"="))
                syntaxError();
            ++m_p;
            const QString name = column.last();
            const SampleColumn *c = nullptr;
            for (const SampleColumn &each : target.columns) {
                if (each.name.compare(name, Qt::CaseInsensitive) == 0)
                    c = &each;
            }
            if (!c)
                fail(207, QStringLiteral("Invalid column name '%1'.").arg(name));
            if (!c->computed.isEmpty())
                fail(271, QStringLiteral("Column '%1' cannot be modified because it is a computed column.")
                              .arg(c->name));
            if (c->identity)
                fail(8102, QStringLiteral("Cannot update identity column '%1'.").arg(c->name));
            QString value;
            if (accept(u"DEFAULT")) {
                value = defaultSql(*table.db, target, *c);
            } else {
                // The values can read all sources of the statement. An aggregate is refused, and
                // the clause SET gives it the server's message for an UPDATE.
                Scope scope;
                scope.level = &level;
                scope.clause = QStringLiteral("SET");
                const Expr e = expression(scope);
                value = assignSql(e, columnType(*table.db, *c));
            }
            sets << QStringLiteral("%1 = %2").arg(quotedName(c->name), value);
            if (!acceptPunct(u','))
                break;
        }
    });
    m_p = after;

    if (!joined) {
        m_out.sql = QStringLiteral("UPDATE %1 AS u SET %2%3")
                        .arg(tableSql(table), sets.join(QStringLiteral(", ")),
                             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        return;
    }
    // With a FROM clause: each row of the target that the join finds takes the values of the
    // first joined row that names it.
    const QString alias = level.sources.at(targetSource).engineAlias;
    // Ties the target's copy in the join, say t1, to the row being updated. That row is named by
    // the full table name, as the outer UPDATE is written without an alias.
    const QString condition = QStringLiteral("%1.rowid = %2.rowid").arg(alias, tableSql(table));
    // The condition of the statement stands in parentheses, so that an OR in it does not escape
    // the test of the row's number.
    const QString filter =
        QStringLiteral(" FROM %1 WHERE %2%3")
            .arg(from, condition, where.isEmpty() ? QString() : QStringLiteral(" AND (") + where + u')');
    QStringList correlated;
    for (const QString &set : sets) {
        const qsizetype eq = set.indexOf(QStringLiteral(" = "));
        correlated << QStringLiteral("%1 = (SELECT %2%3 LIMIT 1)").arg(set.left(eq), set.mid(eq + 3), filter);
    }
    // The outer WHERE keeps the update to rows the join finds. Without it the other rows would be
    // updated too, with NULL, because their subqueries find no row.
    m_out.sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid IN (SELECT %3.rowid%4)")
                    .arg(tableSql(table), correlated.join(QStringLiteral(", ")), alias,
                         QStringLiteral(" FROM %1%2")
                             .arg(from, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
}

void Compiler::deleteStatement()
{
    const int line = lineAt();
    expect(u"DELETE");
    // This FROM is a filler before the table's name. A second one opens the join, as in DELETE
    // FROM a FROM a JOIN b ON ...
    accept(u"FROM");
    const QStringList parts = dottedName(3);
    tableHints();
    Level level;
    level.id = ++m_levels;
    QString from;
    if (accept(u"FROM"))
        from = fromClause(level);
    const bool joined = !from.isEmpty();
    qsizetype targetSource = -1;
    const Table table = changedTable(parts, line, level, from, QStringLiteral("DELETE"), &targetSource);
    const QString where = whereClause(level);
    queryTail();
    if (!atEnd())
        syntaxError();
    if (!joined) {
        m_out.sql =
            QStringLiteral("DELETE FROM %1 AS d%2")
                .arg(tableSql(table), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        return;
    }
    // The join gives the numbers of the rows to delete. A row that several joined rows match
    // appears more than once in the list and is still deleted once.
    m_out.sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3%4)")
                    .arg(tableSql(table), level.sources.at(targetSource).engineAlias, from,
                         where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

void Compiler::truncateStatement()
{
    const int line = lineAt();
    expect(u"TRUNCATE");
    expect(u"TABLE");
    const qsizetype first = m_p;
    const QStringList parts = dottedName(3);
    if (!atEnd() && !isPunct(u';'))
        syntaxError();
    // The name as written is what the server's messages quote.
    const QString written = parts.isEmpty()
                                ? QString()
                                : m_text.mid(m_t.at(first).start, m_t.at(m_p - 1).end - m_t.at(first).start);
    Table table;
    try {
        // The answers of resolveTable(), a missing table as well as a refused view, are replaced
        // by the one error that TRUNCATE gives for a name it cannot use.
        table = resolveTable(parts, line, true);
    } catch (const Failure &) {
        fail(4701, QStringLiteral("Cannot find the object '%1', because it does not exist or you do not have "
                                  "permission.")
                       .arg(written));
    }
    if (table.object->xtype != u"U")
        fail(4701, QStringLiteral("Cannot find the object '%1', because it does not exist or you do not have "
                                  "permission.")
                       .arg(written));
    // A table that a foreign key references cannot be truncated, even when empty.
    for (const SampleObject &o : table.db->objects) {
        if (o.xtype == u"F" && o.referencedId == table.object->id)
            fail(4712,
                 QStringLiteral("Cannot truncate table '%1' because it is being referenced by a FOREIGN "
                                "KEY constraint.")
                     .arg(parts.join(u'.')));
    }
    m_out.kind = Compiled::Truncate;
    m_out.verb = QStringLiteral("TRUNCATE TABLE");
    m_out.target = table.object;
    m_out.targetDatabase = table.db;
    m_out.targetSchema = table.schema;
    // SQLite has no TRUNCATE, so a DELETE without a condition empties the table. The kind of the
    // result tells it apart from a DELETE statement.
    m_out.sql = QStringLiteral("DELETE FROM %1").arg(tableSql(table));
}

void Compiler::printStatement()
{
    expect(u"PRINT");
    Scope scope;
    const Expr e = expression(scope);
    if (!atEnd())
        syntaxError();
    // What is printed becomes text of the longest length its kind allows. The conversion is an
    // implicit one, so a type that has none to text gives the server's error and no output.
    const Type to = e.type.isUnicode() ? Type::nvarchar(4000) : Type::varchar(8000);
    m_out.kind = Compiled::Print;
    m_out.sql = QStringLiteral("SELECT %1").arg(implicitSql(e, to));
}

void Compiler::declareStatement()
{
    expect(u"DECLARE");
    // DECLARE name [INSENSITIVE] [SCROLL] CURSOR ...
    if (isName() && (isWord(u"CURSOR", 1) || isWord(u"INSENSITIVE", 1) || isWord(u"SCROLL", 1)))
        refuse(QStringLiteral("DECLARE CURSOR"));
    m_out.kind = Compiled::Declare;
    QSet<QString> seen;
    for (;;) {
        if (kind() != TokenKind::Variable || text().startsWith(QStringLiteral("@@")))
            syntaxError();
        const QString name = text();
        ++m_p;
        if (isWord(u"CURSOR") || (isWord(u"INSENSITIVE") || isWord(u"SCROLL")))
            refuse(QStringLiteral("DECLARE CURSOR"));
        accept(u"AS");
        if (isWord(u"CURSOR"))
            refuse(QStringLiteral("DECLARE CURSOR"));
        if (isWord(u"TABLE"))
            refuse(QStringLiteral("A table variable"));
        const Type type = parseType(false);
        if (isOp(u"="))
            fail(Error{139, 15, 1, QStringLiteral("Cannot assign a default value to a local variable.")});
        const QString key = name.toLower();
        // Names are compared in lower case. The context knows the variables declared so far, and
        // seen adds those of this very statement, so that DECLARE @a int, @A int is caught as
        // well.
        if (seen.contains(key) || (m_ctx.variables && m_ctx.variables->contains(key)))
            fail(134,
                 QStringLiteral("The variable name '%1' has already been declared. Variable names must be "
                                "unique within a query batch or stored procedure.")
                     .arg(name),
                 15);
        seen.insert(key);
        m_out.declared << qMakePair(name, type);
        if (!acceptPunct(u','))
            break;
    }
    if (!atEnd())
        syntaxError();
}

void Compiler::setStatement()
{
    expect(u"SET");
    // Names with @@ cannot be assigned. They go on to sessionOption(), which finds no word there
    // and reports the syntax error.
    if (kind() != TokenKind::Variable || text().startsWith(QStringLiteral("@@"))) {
        sessionOption();
        return;
    }
    const QString name = text();
    if (!m_ctx.variables || !m_ctx.variables->contains(name.toLower()))
        fail(137, QStringLiteral("Must declare the variable '%1'.").arg(name), 15, 2);
    ++m_p;
    if (!isOp(u"="))
        syntaxError();
    ++m_p;
    Scope scope;
    const Expr e = expression(scope);
    if (!atEnd())
        syntaxError();
    m_out.kind = Compiled::Assign;
    m_out.verb = QStringLiteral("SET");
    m_out.assigned = QStringList{name};
    m_out.sql = QStringLiteral("SELECT %1").arg(implicitSql(e, m_ctx.variables->value(name.toLower()).type));
}

// SET of a session option. What changes nothing the sample answers is left to the server's own
// handling of options (Declined); IDENTITY_INSERT and the isolation level are kept by the
// session (Option); a setting that would change answers in a way the sample does not follow is
// refused.
void Compiler::sessionOption()
{
    const QString option = word();
    if (option.isEmpty())
        syntaxError();
    // The outcome unless something below changes it: a setting the session keeps makes it Option,
    // and a refused one throws.
    m_out.kind = Compiled::Declined;
    if (option == u"IDENTITY_INSERT") {
        const int line = lineAt();
        ++m_p;
        const qsizetype first = m_p;
        const QStringList parts = dottedName(3);
        if (parts.isEmpty())
            syntaxError();
        const QString written = m_text.mid(m_t.at(first).start, m_t.at(m_p - 1).end - m_t.at(first).start);
        const bool on = isWord(u"ON");
        if (!on && !isWord(u"OFF"))
            syntaxError();
        ++m_p;
        if (!atEnd())
            syntaxError();
        Table table;
        try {
            // Looked up as for reading, so that a view comes back and gets error 8106 below; asked
            // for as a target it would be refused before that.
            table = resolveTable(parts, line, false);
        } catch (const Failure &) {
            fail(Error{208, 16, 1, QStringLiteral("Invalid object name '%1'.").arg(written)}, line);
        }
        bool identity = false;
        for (const SampleColumn &c : table.object->columns)
            identity = identity || c.identity;
        if (table.object->xtype != u"U" || !identity)
            fail(8106, QStringLiteral(
                           "Table '%1' does not have the identity property. Cannot perform SET operation.")
                           .arg(written));
        const QString key = identityKey(table);
        // One table at a time can have the option on. Turning it on again for the same table
        // passes, as the keys are then equal.
        if (on && !m_ctx.identityInsert.isEmpty() && m_ctx.identityInsert != key)
            fail(8107, QStringLiteral(
                           "IDENTITY_INSERT is already ON for table '%1'. Cannot perform SET operation for "
                           "table '%2'.")
                           .arg(m_ctx.identityInsertName, written));
        m_out.kind = Compiled::Option;
        m_out.option = QStringLiteral("IDENTITY_INSERT");
        m_out.optionValue = on ? key : QString();
        // The readable name, kept beside the key because the message of error 8107 quotes it when
        // another table is tried later.
        m_out.optionName = table.database + u'.' + table.object->owner + u'.' + table.object->name;
        if (!on && m_ctx.identityInsert != key) {
            // Off for a table that is not on changes nothing.
            m_out.optionValue = m_ctx.identityInsert;
            m_out.optionName = m_ctx.identityInsertName;
        }
        return;
    }
    if (option == u"TRANSACTION") {
        ++m_p;
        expect(u"ISOLATION");
        expect(u"LEVEL");
        // A level is one word (SERIALIZABLE) or two (READ COMMITTED). The words are joined by one
        // blank, so the spacing in the text does not matter to the comparisons.
        QString level = word();
        ++m_p;
        if (!atEnd()) {
            level += u' ' + word();
            ++m_p;
        }
        if (!atEnd())
            syntaxError();
        if (level == u"READ COMMITTED" || level == u"READ UNCOMMITTED") {
            m_out.kind = Compiled::Option;
            m_out.option = QStringLiteral("ISOLATION");
            m_out.optionValue = level;
            return;
        }
        if (level == u"REPEATABLE READ" || level == u"SERIALIZABLE")
            refuse(QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + level);
        syntaxError(-1);
    }
    // Options of their own value.
    static const QSet<QString> valued = {
        "ROWCOUNT",    "TEXTSIZE",     "DATEFORMAT",        "LANGUAGE",
        "DATEFIRST",   "LOCK_TIMEOUT", "DEADLOCK_PRIORITY", "QUERY_GOVERNOR_COST_LIMIT",
        "CONTEXT_INFO"};
    if (valued.contains(option)) {
        ++m_p;
        if (atEnd())
            syntaxError();
        QString value =
            kind() == TokenKind::String || kind() == TokenKind::NString ? stringValue(m_text, tok()) : text();
        if (kind() == TokenKind::Variable)
            refuse(QStringLiteral("SET ") + option + QStringLiteral(" of a variable"));
        // The tokens give the minus sign and the number apart. They are put together so that the
        // value can be compared with "-1", the one setting of LOCK_TIMEOUT that is accepted.
        if (option == u"LOCK_TIMEOUT" && isOp(u"-") && kind(1) == TokenKind::Number) {
            ++m_p;
            value += text();
        }
        ++m_p;
        if (!atEnd())
            syntaxError();
        // True when the value asked for is the one the sample works by anyway, so that passing
        // over the statement is harmless. SET DATEFIRST 7 passes, while SET DATEFIRST 1 is
        // refused, because later answers would not follow it.
        const auto keeps = [&]() {
            if (option == u"ROWCOUNT")
                return value == u"0";
            if (option == u"DATEFORMAT")
                return value.compare(u"mdy", Qt::CaseInsensitive) == 0;
            if (option == u"LANGUAGE")
                return value.compare(u"us_english", Qt::CaseInsensitive) == 0 ||
                       value.compare(u"english", Qt::CaseInsensitive) == 0;
            if (option == u"DATEFIRST")
                return value == u"7";
            if (option == u"LOCK_TIMEOUT")
                return value == u"-1";
            // Text, ntext and image values are sent whole.
            if (option == u"TEXTSIZE")
                return value == u"2147483647";
            if (option == u"DEADLOCK_PRIORITY")
                return value.compare(u"NORMAL", Qt::CaseInsensitive) == 0;
            return option != u"CONTEXT_INFO";
        };
        if (!keeps())
            refuse(QStringLiteral("SET ") + option + u' ' + value);
        return;
    }
    // ON and OFF options, one or several.
    QStringList options;
    for (;;) {
        QString name = word();
        if (name.isEmpty())
            syntaxError();
        ++m_p;
        // STATISTICS needs the word behind it to name an option, so both are joined, as in
        // "STATISTICS IO", the form the sets below use.
        if (name == u"STATISTICS") {
            name += u' ' + word();
            ++m_p;
        }
        options << name;
        if (!acceptPunct(u','))
            break;
    }
    const bool on = isWord(u"ON");
    if (!on && !isWord(u"OFF"))
        syntaxError();
    ++m_p;
    if (!atEnd())
        syntaxError();
    // What the sample keeps as a server does with the default, and not otherwise.
    static const QSet<QString> onlyOn = {"ANSI_NULLS", "ANSI_WARNINGS", "CONCAT_NULL_YIELDS_NULL",
                                         "QUOTED_IDENTIFIER", "ANSI_PADDING"};
    static const QSet<QString> onlyOff = {
        "NOEXEC",     "SHOWPLAN_TEXT",      "PARSEONLY",     "FMTONLY",         "IMPLICIT_TRANSACTIONS",
        "XACT_ABORT", "NUMERIC_ROUNDABORT", "STATISTICS IO", "STATISTICS TIME", "STATISTICS PROFILE"};
    for (const QString &name : std::as_const(options)) {
        // Refused is turning on what must stay off and turning off what must stay on: SET
        // ANSI_NULLS ON passes, SET ANSI_NULLS OFF does not. An option in neither set is left
        // Declined either way.
        if (name == u"ANSI_DEFAULTS" || (on ? onlyOff.contains(name) : onlyOn.contains(name)))
            refuse(QStringLiteral("SET %1 %2").arg(name, on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    }
}

void Compiler::returnStatement()
{
    expect(u"RETURN");
    m_out.kind = Compiled::Return;
    // A RETURN without a value is allowed everywhere and leaves the SQL empty; a value needs a
    // procedure to return from.
    if (atEnd())
        return;
    if (!m_ctx.inProcedure)
        fail(178, QStringLiteral("A RETURN statement with a return value cannot be used in this context."),
             15);
    Scope scope;
    const Expr e = expression(scope);
    if (!atEnd())
        syntaxError();
    m_out.sql = QStringLiteral("SELECT %1").arg(implicitSql(e, Type::of(SqlType::Int)));
}

// EXEC ('text' + @variable + N'text' ...): a batch of its own, made of character strings and
// variables of a character type joined without a limit of length.
void Compiler::dynamicStatement()
{
    expectPunct(u'(');
    for (;;) {
        // A piece is either fixed text or the key of a variable. The pieces are handed on in order
        // and no SQL is written, since the batch's text is not known before the variables have
        // their values.
        CompiledPiece piece;
        if (kind() == TokenKind::String || kind() == TokenKind::NString) {
            piece.text = Tsql::literalValue(kind(), text()).toString();
        } else if (kind() == TokenKind::Variable && !text().startsWith(QStringLiteral("@@"))) {
            const QString key = text().toLower();
            if (!m_ctx.variables || !m_ctx.variables->contains(key))
                fail(137, QStringLiteral("Must declare the variable '%1'.").arg(text()), 15, 2);
            if (!m_ctx.variables->value(key).type.isString())
                syntaxError();
            piece.variable = key;
        } else {
            syntaxError();
        }
        ++m_p;
        m_out.pieces << piece;
        if (acceptPunct(u')'))
            break;
        if (!isOp(u"+"))
            syntaxError();
        ++m_p;
    }
    if (!atEnd())
        syntaxError();
    m_out.kind = Compiled::Dynamic;
}

// EXEC [@status =] procedure [arguments]: one of the sample's procedures, with constants,
// variables and DEFAULT as arguments; any other procedure is declined.
void Compiler::executeStatement()
{
    const int line = lineAt();
    if (accept(u"EXEC") || accept(u"EXECUTE")) {
        if (isPunct(u'(')) {
            dynamicStatement();
            return;
        }
        if (kind() == TokenKind::Variable && isOp(u"=", 1)) {
            m_out.statusVariable = text();
            if (!m_ctx.variables || !m_ctx.variables->contains(text().toLower()))
                fail(137, QStringLiteral("Must declare the variable '%1'.").arg(text()), 15, 2);
            m_p += 2;
        } else if (kind() == TokenKind::Variable) {
            refuse(QStringLiteral("EXECUTE of a procedure named by a variable"));
        }
    }
    QStringList parts = dottedName(3);
    if (parts.isEmpty())
        syntaxError();
    if (isPunct(u';'))
        refuse(QStringLiteral("A numbered procedure"));
    // The sample's own procedures; the server's system procedures are answered elsewhere.
    QString database = parts.size() == 3 ? parts.first() : QString();
    const QString owner = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    const QString name = parts.last();
    const SampleDatabase *db = database.isEmpty() ? m_ctx.db : m_ctx.catalog->database(database);
    const SampleObject *proc = nullptr;
    if (db) {
        // The kind and the version are tested within each lookup. An object of another kind under
        // the user's own name therefore does not hide a procedure of dbo.
        const auto usable = [this](const SampleObject *o) {
            return o && o->xtype == u"P" && SampleRules::visible(*o, m_ctx.version) ? o : nullptr;
        };
        if (!owner.isEmpty())
            proc = usable(db->object(owner, name));
        else if (!(proc = usable(db->object(m_ctx.user, name))))
            proc = usable(db->object(QStringLiteral("dbo"), name));
    }
    // Asked after the sample's own procedures, so one of that name in the database would be called
    // first.
    if (!proc && name.compare(u"sp_executesql", Qt::CaseInsensitive) == 0 &&
        (owner.isEmpty() || owner.compare(u"dbo", Qt::CaseInsensitive) == 0) &&
        (database.isEmpty() || database.compare(u"master", Qt::CaseInsensitive) == 0)) {
        m_out.kind = Compiled::ExecuteSql;
        m_out.procedureName = name;
        executeArguments();
        return;
    }
    if (!proc) {
        // One of the server's own procedures that no rule of the sample answers is refused;
        // any other name is the server's 2812.
        if (parts.size() <= 2 && isSystemProcedure(name))
            refuse(QStringLiteral("The system procedure ") + name);
        m_out.kind = Compiled::Declined;
        m_out.procedureName = name;
        return;
    }
    Q_UNUSED(line)
    m_out.kind = Compiled::Execute;
    m_out.procedure = proc;
    m_out.procedureDatabase = db;
    executeArguments();
}

// The arguments of EXEC: by position, then by name (@p = value); constants, variables (perhaps
// OUTPUT) and DEFAULT.
void Compiler::executeArguments()
{
    // Once an argument has a name the ones after it must have one too, since a position no longer
    // says which parameter is meant.
    bool named = false;
    while (!atEnd()) {
        CompiledArgument a;
        if (kind() == TokenKind::Variable && isOp(u"=", 1)) {
            a.name = text();
            m_p += 2;
            named = true;
        } else if (named) {
            fail(119,
                 QStringLiteral("Must pass parameter number %1 and subsequent parameters as '@name = "
                                "value'. After the form '@name = value' has been used, all subsequent "
                                "parameters must be passed in the form '@name = value'.")
                     .arg(m_out.arguments.size() + 1),
                 15);
        }
        if (accept(u"DEFAULT")) {
            a.isDefault = true;
        } else if (kind() == TokenKind::Variable && !text().startsWith(QStringLiteral("@@"))) {
            a.variable = text();
            const QString key = a.variable.toLower();
            if (!m_ctx.variables || !m_ctx.variables->contains(key))
                fail(137, QStringLiteral("Must declare the variable '%1'.").arg(a.variable), 15, 2);
            a.type = m_ctx.variables->value(key).type;
            // A variable is passed as a numbered parameter, and its name is kept beside it because
            // an OUTPUT argument is written back to it.
            a.sql = parameter(a.variable);
            ++m_p;
            if (accept(u"OUTPUT") || accept(u"OUT"))
                a.output = true;
        } else if (isOp(u"-") || isOp(u"+")) {
            const bool minus = isOp(u"-");
            ++m_p;
            if (kind() != TokenKind::Number)
                syntaxError();
            Expr e = literal();
            // The sign is a token of its own, so -5 is compiled as 0 - 5. parameterDeclarations()
            // treats the defaults of parameters the same way.
            if (minus)
                e = binary(u'-', constant(0, Type::of(SqlType::Int)), e);
            a.sql = e.sql;
            a.type = e.type;
        } else if (kind() == TokenKind::Number || kind() == TokenKind::String ||
                   kind() == TokenKind::NString || kind() == TokenKind::Binary) {
            const Expr e = literal();
            a.sql = e.sql;
            a.type = e.type;
        } else if (isWord(u"NULL")) {
            ++m_p;
            a.sql = QStringLiteral("NULL");
            a.type = Type::of(SqlType::Int);
        } else if (isName()) {
            // A word alone is read as a character string.
            const QString value = nameText();
            ++m_p;
            a.sql = quotedText(value);
            // The type is as long as the word, and at least 1, so an empty quoted name still gives
            // a usable type: EXEC p abc passes 'abc' as nvarchar(3).
            a.type = Type::nvarchar(qMax<int>(1, int(value.size())));
        } else {
            syntaxError();
        }
        m_out.arguments << a;
        if (!acceptPunct(u','))
            break;
    }
    if (!atEnd())
        syntaxError();
}

// ---- Queries -------------------------------------------------------------------------------

Query Compiler::query(const Level *outer, QueryUse use)
{
    const Nested nested(*this);
    Query q;
    const auto term = [&](bool first) -> std::shared_ptr<Spec> {
        if (isPunct(u'(')) {
            const qsizetype close = closing(m_p);
            // Inside the parentheses the query counts as a Subquery, so it can assign no variable
            // and can have an ORDER BY only together with TOP.
            Query inner = within(m_p + 1, close, [&] { return query(outer, QueryUse::Subquery); });
            m_p = close + 1;
            // A single SELECT is taken out of its parentheses and joins the UNION like any other.
            // A UNION or an ORDER BY inside would need its own order of work, which a flat list of
            // specs cannot hold.
            if (inner.specs.size() != 1 || inner.ordered)
                refuse(QStringLiteral("A UNION of a query in parentheses that holds a UNION or ORDER BY"));
            return inner.specs.first();
        }
        return specification(outer, use, first);
    };
    q.specs << term(true);
    while (accept(u"UNION")) {
        q.unionAll << accept(u"ALL");
        q.specs << term(false);
    }
    const Spec &first = *q.specs.first();
    if (q.specs.size() > 1 && !first.assigned.isEmpty())
        fail(141, QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                 "with data-retrieval operations."));
    // The result's columns: the first query's names, types that hold every query's values.
    const qsizetype n = first.items.size();
    for (const auto &spec : std::as_const(q.specs)) {
        if (spec->items.size() != n)
            fail(205,
                 QStringLiteral("All queries in an SQL statement containing a UNION operator must have an "
                                "equal number of expressions in their target lists."));
    }
    q.names = first.names;
    for (qsizetype i = 0; i < n; ++i) {
        // A bare NULL has no say in the type: NULL in one member and varchar(5) in the other give
        // varchar(5). When every member has NULL in the column, it is int.
        std::optional<Type> type;
        for (const auto &spec : std::as_const(q.specs)) {
            const Expr &item = spec->items.at(i);
            if (item.kind == Expr::Null)
                continue;
            type = type ? check(Tsql::commonType(*type, item.type)) : item.type;
        }
        q.types << type.value_or(Type::of(SqlType::Int));
    }
    // Gathered before orderBy() is called, which allows an ORDER BY in a subquery just when there
    // is a TOP.
    for (const auto &spec : std::as_const(q.specs))
        q.hasTop = q.hasTop || !spec->top.isEmpty() || !spec->topPercent.isEmpty();
    orderBy(q, use);
    return q;
}

// One SELECT: its clauses are read in the order the server binds names (FROM first), each
// within its own tokens.
std::shared_ptr<Spec> Compiler::specification(const Level *outer, QueryUse use, bool first)
{
    auto spec = std::make_shared<Spec>();
    Spec &sp = *spec;
    sp.level.id = ++m_levels;
    sp.level.outer = outer;
    expect(u"SELECT");
    if (!accept(u"ALL"))
        sp.distinct = accept(u"DISTINCT");
    if (accept(u"TOP")) {
        // A number that starts with a currency sign is a Number token as well, and TOP does not
        // take one.
        if (kind() != TokenKind::Number || text().startsWith(u'$'))
            syntaxError();
        const QString n = text();
        ++m_p;
        if (accept(u"PERCENT")) {
            bool ok = false;
            const double percent = n.toDouble(&ok);
            if (!ok || percent < 0 || percent > 100)
                fail(1031, QStringLiteral("Percent values must be between 0 and 100."));
            // Kept as written and put into the SQL later; the test above has made sure that it is
            // a number from 0 to 100.
            sp.topPercent = n;
        } else {
            bool ok = false;
            const qint64 count = n.toLongLong(&ok);
            if (!ok || count < 0)
                fail(1060, QStringLiteral("The number of rows in the TOP clause must be an integer."), 15);
            sp.top = QStringLiteral(" LIMIT %1").arg(count);
        }
        if (isWord(u"WITH") && isWord(u"TIES", 1))
            refuse(QStringLiteral("TOP ... WITH TIES"));
    }
    // Where each clause begins.
    const qsizetype listStart = m_p;
    qsizetype intoAt = -1, fromAt = -1, whereAt = -1, groupAt = -1, havingAt = -1, specEnd = m_end;
    {
        // A first pass finds where the clauses start without compiling anything. Words in
        // parentheses belong to subqueries: in SELECT (SELECT a FROM t) FROM u, the second FROM is
        // the one recorded.
        int depth = 0;
        for (qsizetype k = m_p; k < m_end; ++k) {
            const Token &t = m_t.at(k);
            if (t.kind == TokenKind::Punct) {
                const QChar c = m_text.at(t.start);
                if (c == u'(')
                    ++depth;
                else if (c == u')')
                    --depth;
                continue;
            }
            if (depth != 0 || t.kind != TokenKind::Word)
                continue;
            const QString w = tokenText(m_text, t).toUpper();
            qsizetype *clause = w == u"INTO"     ? &intoAt
                                : w == u"FROM"   ? &fromAt
                                : w == u"WHERE"  ? &whereAt
                                : w == u"GROUP"  ? &groupAt
                                : w == u"HAVING" ? &havingAt
                                                 : nullptr;
            if (clause) {
                // The first place counts. A clause word that comes again stays inside the tokens
                // of some clause, whose own parse then reports it.
                if (*clause < 0)
                    *clause = k;
                continue;
            }
            // These words end the SELECT. They are left unread for query(), orderBy() and
            // queryTail().
            if (w == u"ORDER" || w == u"UNION" || w == u"COMPUTE" || w == u"FOR" || w == u"OPTION") {
                specEnd = k;
                break;
            }
        }
    }
    // A clause runs to the nearest later start of another. With FROM at token 5, WHERE at 9 and
    // the end at 14, the FROM clause has the tokens 6 to 8 and the WHERE clause 10 to 13.
    const auto nextClause = [&](qsizetype after) {
        qsizetype end = specEnd;
        for (qsizetype at : {intoAt, fromAt, whereAt, groupAt, havingAt}) {
            if (at > after && at < end)
                end = at;
        }
        return end;
    };
    // One less than the start, so that a clause word standing right there is found too. SELECT
    // FROM t then has an empty list, and the syntax error is reported near FROM.
    const qsizetype listEnd = nextClause(listStart - 1);
    if (intoAt >= 0)
        refuse(QStringLiteral("SELECT ... INTO"));
    if (fromAt >= 0)
        sp.from = within(fromAt + 1, nextClause(fromAt), [&] { return fromClause(sp.level); });
    Scope scope;
    scope.level = &sp.level;
    if (whereAt >= 0) {
        scope.clause = QStringLiteral("WHERE");
        sp.where = QStringLiteral(" WHERE ") +
                   within(whereAt + 1, nextClause(whereAt), [&] { return condition(scope).sql; });
    }
    // Stays empty without a GROUP BY, and then no expression passes checkGrouped() as a key.
    QSet<QString> keys;
    if (groupAt >= 0) {
        within(groupAt + 1, nextClause(groupAt), [&] {
            expect(u"BY");
            if (isWord(u"ALL"))
                refuse(QStringLiteral("GROUP BY ALL"));
            scope.clause = QStringLiteral("GROUP BY");
            QStringList terms;
            for (;;) {
                const Expr e = expression(scope);
                if (e.aggregated || e.subquery)
                    fail(144,
                         QStringLiteral("Cannot use an aggregate or a subquery in an expression used for "
                                        "the group by list of a GROUP BY clause."));
                if (!references(e, sp.level.id))
                    fail(164,
                         QStringLiteral("Each GROUP BY expression must contain at least one column that "
                                        "is not an outer reference."),
                         15);
                // Expressions are recognised by their SQL, so the same T-SQL has to compile to the
                // same text here and in the select list. Anything that varied between two
                // compilations of one expression would break grouped queries.
                keys.insert(e.sql);
                // The parentheses make the collation apply to the whole expression. It decides
                // which values fall into one group, such as 'A' and 'a', which the server treats
                // as equal.
                terms << u'(' + e.sql + u')' + collation(e.type);
                if (!acceptPunct(u','))
                    break;
            }
            if (isWord(u"WITH") && (isWord(u"CUBE", 1) || isWord(u"ROLLUP", 1)))
                refuse(QStringLiteral("GROUP BY ... WITH ") + word(1));
            sp.groupBy = QStringLiteral(" GROUP BY ") + terms.join(QStringLiteral(", "));
        });
    }
    // Aggregates may appear from here on, in HAVING and the select list; the WHERE and GROUP BY
    // clauses were read while this was false.
    scope.aggregates = true;
    Expr having;
    if (havingAt >= 0) {
        scope.clause = QStringLiteral("HAVING");
        having = within(havingAt + 1, nextClause(havingAt), [&] { return condition(scope); });
        sp.having = QStringLiteral(" HAVING ") + having.sql;
    }
    scope.clause = QStringLiteral("SELECT");
    within(listStart, listEnd, [&] { selectList(sp, scope, use, first); });
    // within() has put the position back to the start of the list, so it is moved to the end of
    // this SELECT, where the caller looks for UNION or ORDER BY.
    m_p = specEnd;

    // A HAVING alone makes a query grouped, with the whole table as its one group, even if no
    // aggregate is used.
    bool aggregated = having.aggregated || !keys.isEmpty() || havingAt >= 0;
    for (const Expr &item : std::as_const(sp.items))
        aggregated = aggregated || item.aggregated;
    sp.grouped = aggregated;
    sp.keys = keys;
    for (const QString &key : std::as_const(keys))
        sp.keyLengths.insert(key.size());
    sp.hasGroupBy = groupAt >= 0;
    if (aggregated) {
        for (const Expr &item : std::as_const(sp.items))
            checkGrouped(item, sp, QStringLiteral("select list"));
        if (havingAt >= 0)
            checkGrouped(having, sp, QStringLiteral("HAVING clause"));
    }
    return spec;
}

// Whether an expression reads a column of the level.
bool Compiler::references(const Expr &e, int level)
{
    // A column reference ends the walk: it counts if it belongs to this level, and one from an
    // outer query does not.
    if (e.kind == Expr::ColumnRef)
        return e.level == level;
    for (const Expr &part : e.parts) {
        if (references(part, level))
            return true;
    }
    return false;
}

// The items of a select list: *, table.*, expressions with or without a name, and
// assignments to variables.
void Compiler::selectList(Spec &sp, Scope &scope, QueryUse use, bool first)
{
    // Both flags may be set along the list and are compared at its end, because a statement either
    // gives rows or sets variables.
    bool assigning = false, retrieving = false;
    for (;;) {
        const int line = lineAt();
        if (isOp(u"*")) {
            ++m_p;
            if (sp.level.sources.isEmpty())
                fail(263, QStringLiteral("Must specify table to select from."));
            for (const Source &s : std::as_const(sp.level.sources))
                starColumns(sp, s);
            retrieving = true;
        } else if (isName() && starAhead()) {
            const QStringList prefix = dottedName(3);
            ++m_p; // the *
            const Source *found = nullptr;
            for (const Source &s : std::as_const(sp.level.sources)) {
                if (matchesPrefix(s, prefix))
                    found = &s;
            }
            if (!found)
                fail(107,
                     QStringLiteral("The column prefix '%1' does not match with a table name or alias name "
                                    "used in the query.")
                         .arg(prefix.join(u'.')));
            starColumns(sp, *found);
            retrieving = true;
        } else if (kind() == TokenKind::Variable && !text().startsWith(QStringLiteral("@@")) &&
                   isOp(u"=", 1)) {
            const QString name = text();
            if (!m_ctx.variables || !m_ctx.variables->contains(name.toLower()))
                fail(137, QStringLiteral("Must declare the variable '%1'.").arg(name), 15, 2);
            if (use != QueryUse::Statement || !first)
                fail(141, QStringLiteral("A SELECT statement that assigns a value to a variable must not be "
                                         "combined with data-retrieval operations."));
            m_p += 2;
            Expr e = expression(scope);
            if (e.kind != Expr::Null) {
                // Checked here, where the item and its variable are both known; selectStatement()
                // casts later without asking again.
                if (const std::optional<Error> error =
                        Tsql::conversionError(e.type, m_ctx.variables->value(name.toLower()).type, false))
                    fail(*error);
            }
            sp.items << e;
            sp.names << name;
            sp.assigned << name;
            assigning = true;
        } else if ((isName() || kind() == TokenKind::String) && isOp(u"=", 1)) {
            const QString alias = kind() == TokenKind::String ? stringValue(m_text, tok()) : nameText();
            m_p += 2;
            sp.items << expression(scope);
            sp.names << alias;
            retrieving = true;
        } else {
            Expr e = expression(scope);
            // A column read as it stands gives its name to the result; any other expression has an
            // empty name unless one is written behind it.
            QString name = e.kind == Expr::ColumnRef ? e.name : QString();
            bool named = false;
            if (accept(u"AS")) {
                if (!isName() && kind() != TokenKind::String)
                    syntaxError();
                named = true;
            } else {
                named = isName() || kind() == TokenKind::String;
            }
            if (named) {
                name = kind() == TokenKind::String ? stringValue(m_text, tok()) : nameText();
                ++m_p;
            }
            sp.items << e;
            sp.names << name;
            retrieving = true;
        }
        Q_UNUSED(line)
        if (!acceptPunct(u','))
            break;
    }
    if (assigning && retrieving)
        fail(141, QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                 "with data-retrieval operations."));
}

// Whether the tokens ahead are a dotted name followed by ".*".
bool Compiler::starAhead() const
{
    qsizetype k = 0;
    while (isName(k) && isPunct(u'.', k + 1)) {
        if (isOp(u"*", k + 2))
            return true;
        k += 2;
    }
    return false;
}

void Compiler::starColumns(Spec &sp, const Source &s)
{
    // Makes the same kind of reference columnReference() would, with level and written name, so
    // the columns of a star are checked against GROUP BY like those written out.
    for (const SourceColumn &c : s.columns) {
        Expr e;
        e.kind = Expr::ColumnRef;
        e.sql = c.sql;
        e.type = c.type;
        e.name = c.name;
        e.declared = c.declared;
        e.level = sp.level.id;
        e.written = s.exposed + u'.' + c.name;
        sp.items << e;
        sp.names << c.name;
    }
}

// A grouped query gives values of groups: a column outside an aggregate must be one of the
// groups' expressions.
void Compiler::checkGrouped(const Expr &e, const Spec &sp, const QString &clause) const
{
    // A whole expression that is a GROUP BY key ends the walk, and so does an aggregate. With
    // GROUP BY a + b, the item (a + b) * 2 is not a key itself, but its first part is, so a and b
    // are not looked at.
    if (e.kind == Expr::Aggregate || sp.keys.contains(e.sql))
        return;
    if (e.kind == Expr::ColumnRef) {
        // A column of an outer query has one value while this query runs, so it needs no group.
        if (e.level != sp.level.id)
            return;
        // For each clause two error numbers: the first for a query without GROUP BY, the second
        // for one with it.
        static const QHash<QString, QPair<int, int>> numbers = {{"select list", {8118, 8120}},
                                                                {"HAVING clause", {8119, 8121}},
                                                                {"ORDER BY clause", {8126, 8127}}};
        const QPair<int, int> n = numbers.value(clause);
        if (sp.hasGroupBy)
            fail(n.second,
                 QStringLiteral("Column '%1' is invalid in the %2 because it is not contained in either "
                                "an aggregate function or the GROUP BY clause.")
                     .arg(e.written, clause));
        fail(n.first, QStringLiteral("Column '%1' is invalid in the %2 because it is not contained in an "
                                     "aggregate function and there is no GROUP BY clause.")
                          .arg(e.written, clause));
    }
    qsizetype from = 0;
    if (e.run) {
        // A run of operators: the most of its first steps that are a GROUP BY expression stand
        // for the operands they take (as they would in nested operators).
        for (qsizetype steps = e.run->steps() - 1; steps > 0 && from == 0; --steps) {
            // With GROUP BY a + b, the run a + b + c has two steps, and the text of the first is
            // the key. from becomes 2, so just c is checked. The longest match is tried first, and
            // the cheap comparison of lengths spares building texts that cannot match.
            if (sp.keyLengths.contains(e.run->length(steps)) && sp.keys.contains(e.run->text(steps)))
                from = steps + 1;
        }
    }
    for (qsizetype i = from; i < e.parts.size(); ++i)
        checkGrouped(e.parts.at(i), sp, clause);
}

void Compiler::orderBy(Query &q, QueryUse use)
{
    if (!isWord(u"ORDER"))
        return;
    const bool statementLevel = use == QueryUse::Statement || use == QueryUse::Insert;
    // The order of a subquery's rows means nothing by itself. TOP gives it a meaning, as the order
    // then decides which rows are kept.
    if (!statementLevel && !q.hasTop)
        fail(1033,
             QStringLiteral("The ORDER BY clause is invalid in views, inline functions, derived tables, and "
                            "subqueries, unless TOP is also specified."),
             15);
    ++m_p;
    expect(u"BY");
    q.ordered = true;
    Spec &sp = *q.specs.first();
    const bool single = q.specs.size() == 1;
    QStringList terms;
    for (;;) {
        QString term;
        int position = 0;
        // A whole number is a position in the select list, from 1. Forms such as 1.5, 1e0 or $1
        // are constants and go on to the error for those.
        if (kind() == TokenKind::Number && !text().contains(u'.') &&
            !text().contains(u'e', Qt::CaseInsensitive) && !text().startsWith(u'$')) {
            position = text().toInt();
            if (position < 1 || position > q.types.size())
                fail(108,
                     QStringLiteral(
                         "The ORDER BY position number %1 is out of range of the number of items in "
                         "the select list.")
                         .arg(text()),
                     15);
            ++m_p;
        } else if (isName() && (atEnd(1) || isPunct(u',', 1) || isWord(u"ASC", 1) || isWord(u"DESC", 1))) {
            // A name of the select list comes before a column of the tables.
            const QString name = nameText();
            // The first item of that name is taken. When none has it, position stays 0, the token
            // is not consumed and the name is read as a column below.
            for (qsizetype i = 0; i < q.names.size() && !position; ++i) {
                if (q.names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                    position = int(i) + 1;
            }
            if (position)
                ++m_p;
        }
        if (position) {
            // The position goes to the engine as a number, with the collation of the column's
            // final type, which for a UNION may differ from that of the first member.
            term = QString::number(position) + collation(q.types.at(position - 1));
        } else if (!single) {
            fail(104,
                 QStringLiteral("ORDER BY items must appear in the select list if the statement contains a "
                                "UNION operator."),
                 15);
        } else {
            Scope scope;
            scope.level = &sp.level;
            scope.aggregates = true;
            scope.clause = QStringLiteral("ORDER BY");
            const Expr e = expression(scope);
            // Sorting by a constant is an error on the server. A variable passes, as it is
            // compiled to a parameter and not to a literal.
            if (e.kind == Expr::Literal || e.kind == Expr::Null)
                fail(
                    408,
                    QStringLiteral("A constant expression was encountered in the ORDER BY list, position %1.")
                        .arg(terms.size() + 1),
                    15);
            // With DISTINCT a row may stand for several that differ in other columns, so an
            // expression outside the list would have no single value to sort by. Listed means
            // having the same SQL.
            if (sp.distinct) {
                bool listed = false;
                for (const Expr &item : std::as_const(sp.items))
                    listed = listed || item.sql == e.sql;
                if (!listed)
                    fail(145,
                         QStringLiteral("ORDER BY items must appear in the select list if SELECT DISTINCT is "
                                        "specified."),
                         15);
            }
            // An aggregate here can turn a plain query into a grouped one after its select list
            // was accepted, so the list is checked again under the stricter rule.
            if (sp.grouped || e.aggregated) {
                sp.grouped = true;
                checkGrouped(e, sp, QStringLiteral("ORDER BY clause"));
                for (const Expr &item : std::as_const(sp.items))
                    checkGrouped(item, sp, QStringLiteral("select list"));
            }
            term = u'(' + e.sql + u')' + collation(e.type);
        }
        if (accept(u"DESC"))
            term += QStringLiteral(" DESC");
        else
            accept(u"ASC");
        terms << term;
        if (!acceptPunct(u','))
            break;
    }
    const QString clause = QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    if (single)
        sp.orderBy = clause;
    else
        q.orderBy = clause;
}

QString Compiler::writeSpec(const Spec &s, const QList<Type> &types, const QStringList &names) const
{
    QStringList items;
    for (qsizetype i = 0; i < s.items.size(); ++i) {
        const Type &type = types.at(i);
        // The item takes its column's final type here. The collation is written with it because
        // DISTINCT and UNION compare rows by it. types and names must have an entry for every
        // item.
        items << castTo(s.items.at(i), type).sql + collation(type) + QStringLiteral(" AS ") +
                     quotedName(names.at(i));
    }
    QString sql = QStringLiteral("SELECT ") + (s.distinct ? QStringLiteral("DISTINCT ") : QString()) +
                  items.join(QStringLiteral(", "));
    if (!s.from.isEmpty())
        sql += QStringLiteral(" FROM ") + s.from;
    sql += s.where + s.groupBy + s.having;
    if (!s.topPercent.isEmpty()) {
        // TOP n PERCENT: the count of rows, rounded up.
        const QString all = sql;
        // The copy for counting was taken before the ORDER BY was added, as the order does not
        // change how many rows there are.
        sql += s.orderBy;
        // For 25 rows and 10 percent x is 25 * 10 / 100.0 = 2.5; its whole part 2 is smaller, so
        // the limit is 3. For 30 rows x is 3.0 and the limit is 3 as well.
        sql +=
            QStringLiteral(" LIMIT (SELECT CASE WHEN x > CAST(x AS INTEGER) THEN CAST(x AS INTEGER) + 1 ELSE "
                           "CAST(x AS INTEGER) END FROM (SELECT count(*) * %1 / 100.0 AS x FROM (%2)))")
                .arg(s.topPercent, all);
        return sql;
    }
    return sql + s.orderBy + s.top;
}

QString Compiler::writeQuery(const Query &q, const QList<Type> &types, const QStringList &names) const
{
    if (q.specs.size() == 1)
        return writeSpec(*q.specs.first(), types, names);
    QString sql;
    for (qsizetype i = 0; i < q.specs.size(); ++i) {
        const Spec &s = *q.specs.at(i);
        QString one = writeSpec(s, types, names);
        // SQLite takes ORDER BY and LIMIT just at the end of a whole UNION. A member that has its
        // own is put into a subquery, so that its limit applies to it alone.
        if (!s.top.isEmpty() || !s.topPercent.isEmpty() || !s.orderBy.isEmpty())
            one = QStringLiteral("SELECT * FROM (%1)").arg(one);
        if (i > 0)
            sql += q.unionAll.at(i - 1) ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ");
        sql += one;
    }
    // The order of a single SELECT is in its Spec; this one is for the result of a UNION.
    return sql + q.orderBy;
}

// ---- FROM ----------------------------------------------------------------------------------

QString Compiler::fromClause(Level &level)
{
    QStringList references;
    do {
        references << tableReference(level);
    } while (acceptPunct(u','));
    return references.join(QStringLiteral(", "));
}

QString Compiler::tableReference(Level &level)
{
    const Nested nested(*this);
    QString sql = tablePrimary(level);
    for (;;) {
        QString join;
        if (accept(u"CROSS")) {
            // A cross join has no ON, so it is written at once and the loop goes on with the next
            // join.
            expect(u"JOIN");
            sql += QStringLiteral(" CROSS JOIN ") + tablePrimary(level);
            continue;
        }
        if (accept(u"INNER")) {
            join = QStringLiteral("JOIN");
        } else if (accept(u"LEFT")) {
            accept(u"OUTER");
            join = QStringLiteral("LEFT JOIN");
        } else if (accept(u"RIGHT")) {
            accept(u"OUTER");
            join = QStringLiteral("RIGHT JOIN");
        } else if (accept(u"FULL")) {
            accept(u"OUTER");
            join = QStringLiteral("FULL JOIN");
        } else if (isWord(u"JOIN")) {
            join = QStringLiteral("JOIN");
        } else {
            break;
        }
        // A join hint says how to join, not what.
        if (isWord(u"LOOP") || isWord(u"HASH") || isWord(u"MERGE") || isWord(u"REMOTE"))
            ++m_p;
        expect(u"JOIN");
        const qsizetype before = level.sources.size();
        // Reads the right side with the joins nested in it: in a JOIN b JOIN c ON x ON y, the call
        // takes b JOIN c ON x and leaves ON y for this join. In a JOIN b ON x JOIN c ON y it stops
        // at the first ON.
        QString right = tableReference(level);
        // The parentheses are needed when the right side brought in more than one table, to keep
        // the nested join together; a single table does without them.
        if (level.sources.size() - before > 1)
            right = u'(' + right + u')';
        expect(u"ON");
        Scope scope;
        scope.level = &level;
        scope.clause = QStringLiteral("ON");
        // Sees the tables read so far in this FROM clause; a table that comes later is not known
        // yet.
        const Expr on = condition(scope);
        sql += u' ' + join + u' ' + right + QStringLiteral(" ON ") + on.sql;
    }
    return sql;
}

QString Compiler::tablePrimary(Level &level)
{
    const int line = lineAt();
    if (isPunct(u'(')) {
        const qsizetype close = closing(m_p);
        if (isWord(u"SELECT", 1) || (isPunct(u'(', 1) && isWord(u"SELECT", 2))) {
            // A derived table: its own query, its columns by the names it gives them.
            Query q = within(m_p + 1, close, [&] { return query(nullptr, QueryUse::Derived); });
            m_p = close + 1;
            accept(u"AS");
            if (!isName())
                syntaxError();
            Source s;
            s.exposed = nameText();
            s.aliased = true;
            ++m_p;
            // The names of the query's columns, unless a list behind the alias replaces them.
            // Either way each must be there and differ from the others, as the outer query finds
            // the columns by name.
            QStringList names = q.names;
            if (isPunct(u'(')) {
                ++m_p;
                QStringList given;
                for (;;) {
                    if (!isName())
                        syntaxError();
                    given << nameText();
                    ++m_p;
                    if (acceptPunct(u')'))
                        break;
                    expectPunct(u',');
                }
                if (given.size() != names.size())
                    fail(8158, QStringLiteral("'%1' has more columns than were specified in the column list.")
                                   .arg(s.exposed));
                names = given;
            }
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (names.at(i).isEmpty())
                    fail(8155, QStringLiteral("No column was specified for column %1 of '%2'.")
                                   .arg(i + 1)
                                   .arg(s.exposed));
                for (qsizetype j = 0; j < i; ++j) {
                    if (names.at(j).compare(names.at(i), Qt::CaseInsensitive) == 0)
                        fail(8156, QStringLiteral("The column '%1' was specified multiple times for '%2'.")
                                       .arg(names.at(i), s.exposed));
                }
            }
            tableHints();
            // Taken after the inner query was compiled, so its tables have the lower numbers.
            const QString alias = QStringLiteral("t%1").arg(++m_aliases);
            s.engineAlias = quotedName(alias);
            for (qsizetype i = 0; i < names.size(); ++i)
                s.columns << SourceColumn{names.at(i), q.types.at(i),
                                          s.engineAlias + QStringLiteral(".c%1").arg(i + 1), std::nullopt};
            addSource(level, s);
            return QStringLiteral("(%1) AS %2")
                .arg(writeQuery(q, q.types, internalNames(q.types.size())), s.engineAlias);
        }
        // A join in parentheses adds its tables to this same level, so their names can be used
        // outside the parentheses.
        const QString joined = within(m_p + 1, close, [&] { return tableReference(level); });
        m_p = close + 1;
        return u'(' + joined + u')';
    }
    if (kind() == TokenKind::Variable)
        refuse(QStringLiteral("A table variable"));
    static const QSet<QString> rowsets = {"OPENROWSET",     "OPENQUERY",     "OPENXML",
                                          "OPENDATASOURCE", "CONTAINSTABLE", "FREETEXTTABLE"};
    if (rowsets.contains(word()))
        refuse(word());
    const QStringList parts = dottedName(4);
    if (parts.isEmpty())
        syntaxError();
    // A parenthesis behind a name is a table hint when a hint word follows; otherwise it would be
    // the arguments of a function.
    if (isPunct(u'(') && !tableHintWord(1))
        refuse(QStringLiteral("A table-valued function"));
    const Table table = resolveTable(parts, line, false);
    QString alias;
    if (accept(u"AS")) {
        if (!isName())
            syntaxError();
        alias = nameText();
        ++m_p;
    } else if (isName() && !(isPunct(u'(', 1) && tableHintWord(1))) {
        alias = nameText();
        ++m_p;
    }
    tableHints();
    const QString engineAlias = QStringLiteral("t%1").arg(++m_aliases);
    addSource(level, tableSource(table, alias, engineAlias));
    return tableSql(table) + QStringLiteral(" AS ") + quotedName(engineAlias);
}

void Compiler::addSource(Level &level, const Source &s)
{
    // Names are compared by what the query can call them. Two uses of one table need an alias on
    // at least one of them, or a prefix could not say which is meant.
    for (const Source &other : std::as_const(level.sources)) {
        if (other.exposed.compare(s.exposed, Qt::CaseInsensitive) == 0)
            fail(1013,
                 QStringLiteral("Tables or functions '%1' and '%2' have the same exposed names. Use "
                                "correlation names to distinguish them.")
                     .arg(other.exposed, s.exposed),
                 15);
    }
    level.sources << s;
}

bool Compiler::tableHintWord(qsizetype k) const
{
    static const QSet<QString> hints = {
        "NOLOCK",         "READUNCOMMITTED", "UPDLOCK",  "HOLDLOCK",     "ROWLOCK", "TABLOCK",
        "TABLOCKX",       "PAGLOCK",         "READPAST", "NOWAIT",       "XLOCK",   "SERIALIZABLE",
        "REPEATABLEREAD", "READCOMMITTED",   "INDEX",    "FASTFIRSTROW", "NOEXPAND"};
    return hints.contains(word(k));
}

// Table hints say how to lock and read, not what: WITH (NOLOCK), (NOLOCK).
void Compiler::tableHints()
{
    if ((isWord(u"WITH") && isPunct(u'(', 1)) || (isPunct(u'(') && tableHintWord(1))) {
        if (isWord(u"WITH"))
            ++m_p;
        // The words inside are looked at just for the two that allow reading without locks. The
        // flag belongs to the whole statement, so such a hint on one table sets it for all.
        const qsizetype close = closing(m_p);
        // A table read without locks waits for no one's transaction.
        for (++m_p; m_p < close; ++m_p)
            m_out.readUncommitted = m_out.readUncommitted || isWord(u"NOLOCK") || isWord(u"READUNCOMMITTED");
        m_p = close + 1;
    }
}

// A dotted name of up to max parts; an empty part where two dots meet (Sales..Customers).
QStringList Compiler::dottedName(int max)
{
    QStringList parts;
    if (!isName())
        return parts;
    parts << nameText();
    ++m_p;
    while (isPunct(u'.') && !isOp(u"*", 1)) {
        ++m_p;
        if (isName()) {
            parts << nameText();
            ++m_p;
        } else if (isPunct(u'.')) {
            // The second dot is not consumed here; the next turn of the loop takes it.
            // Sales..Customers so gives the parts "Sales", "" and "Customers".
            parts << QString();
        } else {
            syntaxError();
        }
    }
    if (parts.size() > max)
        fail(117,
             QStringLiteral("The number name '%1' contains more than the maximum number of prefixes. The "
                            "maximum is %2.")
                 .arg(parts.join(u'.'))
                 .arg(max - 1),
             15);
    return parts;
}

// A table or view as the server finds it: [[database.]owner.]name, a name alone the login's
// user's, then dbo's; 208 when there is none.
Compiler::Table Compiler::resolveTable(QStringList parts, int line, bool forChange)
{
    const QString written = parts.join(u'.');
    if (parts.size() == 4) {
        if (!parts.first().isEmpty())
            refuse(QStringLiteral("A table of a linked server"));
        // Four parts with the first one empty name no other server, so the rest is read as a name
        // of three parts.
        parts.removeFirst();
    }
    const QString name = parts.value(parts.size() - 1);
    const QString owner = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    const QString database = parts.size() >= 3 ? parts.at(parts.size() - 3) : QString();
    const auto invalid = [&] {
        fail(Error{208, 16, 1, QStringLiteral("Invalid object name '%1'.").arg(written)}, line);
    };
    Table t;
    t.database = database.isEmpty() ? m_ctx.database : database;
    t.db = database.isEmpty() ? m_ctx.db : m_ctx.catalog->database(database);
    // From here on the name is spelled as the catalogue has it, which keeps messages and
    // comparisons the same however the statement wrote it.
    if (t.db)
        t.database = t.db->name;
    t.schema = m_ctx.schemaOf ? m_ctx.schemaOf(t.database) : QString();
    if (m_ctx.inView && t.db != m_ctx.db)
        refuse(QStringLiteral("A view that reads another database"));
    // Tables and views, and the system tables the engine holds (of dbo).
    const auto usable = [this](const SampleObject *o) {
        // A system table counts when the catalogue holds columns for it. One without columns is
        // treated as not found, and the tests below give it a fitting answer.
        return o && (o->xtype == u"U" || o->xtype == u"V" || (o->xtype == u"S" && !o->columns.isEmpty())) &&
                       SampleRules::visible(*o, m_ctx.version)
                   ? o
                   : nullptr;
    };
    if (t.db) {
        // A given owner is looked up strictly. Without one the user's own object comes before that
        // of dbo, and an object that is not usable does not stop the search.
        if (!owner.isEmpty())
            t.object = usable(t.db->object(owner, name));
        else if (!(t.object = usable(t.db->object(m_ctx.user, name))))
            t.object = usable(t.db->object(QStringLiteral("dbo"), name));
    }
    // Another database is open to a login that has a user there, or guest.
    if (t.object && t.db != m_ctx.db && m_ctx.mayUseDatabase && !m_ctx.mayUseDatabase(t.database))
        fail(Error{916, 14, 1,
                   QStringLiteral("Server user '%1' is not a valid user in database '%2'.")
                       .arg(m_ctx.login, t.database)},
             line);
    // A name that was not found is compared with the server's own system tables first, so that a
    // known one is answered as not held and not as an invalid name. The plain 208 comes after
    // these tests.
    if (!t.object && (owner.isEmpty() || owner.compare(u"dbo", Qt::CaseInsensitive) == 0) &&
        SampleSystemTables::isSystemTableName(name, t.database))
        throw Failure{SampleSystemTables::notHeld(written, line)};
    if (!t.object && owner.compare(u"INFORMATION_SCHEMA", Qt::CaseInsensitive) == 0 &&
        SampleSystemTables::isInformationSchemaView(name, m_ctx.version))
        fail(Tsql::notSupported(QStringLiteral("The view %1").arg(written)), line);
    if (!t.object || t.schema.isEmpty())
        invalid();
    // A target has to be a table. The verb is not known here, so the refusal names the three
    // statements together.
    if (forChange && t.object->xtype == u"V")
        refuse(QStringLiteral("INSERT, UPDATE or DELETE through a view"));
    if (forChange && t.object->xtype == u"S")
        throw Failure{SampleSystemTables::adHocUpdate(line)};
    if (t.object->xtype == u"S" && !m_ctx.inView && SampleSystemTables::changesWhileRunning(t.object->name)) {
        // The content of such a table changes while the server runs, so the SQL reads a copy in
        // the session. The table is entered once in the result, which tells the caller which
        // copies the SQL needs.
        t.live = true;
        LiveTable live{t.db, t.object, t.schema};
        if (!m_out.liveTables.contains(live))
            m_out.liveTables << live;
    }
    return t;
}

QString Compiler::tableSql(const Table &t) const
{
    if (t.live)
        return liveTableName(LiveTable{t.db, t.object, t.schema});
    // Owner and table together are one name for the engine, with the dot inside the quotes:
    // dbo.Orders is a single identifier. Within a view's text the schema is left out.
    const QString name = quotedName(t.object->owner + u'.' + t.object->name);
    return m_ctx.inView ? name : quotedName(t.schema) + u'.' + name;
}

Source Compiler::tableSource(const Table &t, const QString &alias, const QString &engineAlias)
{
    static const SampleDatabase none;
    const SampleDatabase &db = t.db ? *t.db : none;
    Source s;
    s.exposed = alias.isEmpty() ? t.object->name : alias;
    s.aliased = !alias.isEmpty();
    s.database = t.database;
    s.owner = t.object->owner;
    s.table = t.object->name;
    s.engineAlias = quotedName(engineAlias);
    for (const SampleColumn &c : t.object->columns) {
        // Kept beside the type so that a result column can be described with what the catalogue
        // says of it.
        Column declared = SampleRules::resultColumn(db, c);
        s.columns << SourceColumn{c.name, columnType(db, c), s.engineAlias + u'.' + quotedName(c.name),
                                  declared};
    }
    return s;
}

bool Compiler::matchesPrefix(const Source &s, const QStringList &prefix) const
{
    const auto same = [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    // A table with an alias can be named by the alias alone, so the longer forms demand a source
    // without one.
    switch (prefix.size()) {
    case 1:
        return same(s.exposed, prefix.at(0));
    case 2:
        return !s.aliased && same(s.table, prefix.at(1)) && same(s.owner, prefix.at(0));
    case 3:
        // An empty owner, as in Sales..Orders.Id, matches any owner.
        return !s.aliased && same(s.table, prefix.at(2)) &&
               (prefix.at(1).isEmpty() || same(s.owner, prefix.at(1))) && same(s.database, prefix.at(0));
    default:
        return false;
    }
}

// ---- Expressions ---------------------------------------------------------------------------

Expr Compiler::combine(Expr::Kind kind, const QString &sql, const Type &type, const QList<Expr> &parts) const
{
    // Each new expression is paid for before it is built; a character of a QString takes two
    // bytes. The flags come from the parts, so a caller that passes none, such as aggregate() or
    // subqueryValue(), sets them itself.
    spend(qint64(sizeof(Expr)) * (1 + parts.size()) + sql.size() * 2);
    Expr e;
    e.kind = kind;
    e.sql = sql;
    e.type = type;
    e.parts = parts;
    for (const Expr &p : parts) {
        e.aggregated = e.aggregated || p.aggregated;
        e.subquery = e.subquery || p.subquery;
    }
    return e;
}

Expr Compiler::constant(const QVariant &stored, const Type &type) const
{
    // inText stays false here. literal() sets it afterwards, which is how a number written in the
    // statement differs from one such as @@ROWCOUNT.
    Expr e;
    e.kind = Expr::Literal;
    e.value = stored;
    e.type = type;
    e.sql = literalSql(stored);
    spend(qint64(sizeof(Expr)) + e.sql.size() * 2);
    return e;
}

QString Compiler::parameter(const QString &variable)
{
    const QString key = variable.toLower();
    // A variable used twice keeps one number: @a + @b + @a becomes ?1, ?2 and ?1. The caller has
    // to bind the values in the order of m_out.parameters.
    qsizetype at = m_out.parameters.indexOf(key);
    if (at < 0) {
        m_out.parameters << key;
        at = m_out.parameters.size() - 1;
    }
    return QStringLiteral("?%1").arg(at + 1);
}

// The value converted to the type (no conversion when it has it already); NULL has every type.
Expr Compiler::castTo(const Expr &e, const Type &to) const
{
    // The text stays NULL and no cast is written; the copy is given the type so that the code
    // around it can read it.
    if (e.kind == Expr::Null) {
        Expr n = e;
        n.type = to;
        return n;
    }
    if (e.type == to)
        return e;
    Expr c = e;
    // An aggregate stays one after the cast, so that checkGrouped() still stops at it. Any other
    // kind becomes Plain: a converted literal or column must not be taken for the original.
    c.kind = e.kind == Expr::Aggregate ? Expr::Aggregate : Expr::Plain;
    c.sql = castSql(e.sql, e.type, to);
    c.type = to;
    // The original is the only part, so a walk through the cast reaches its columns. The
    // declaration and the run are dropped because they describe the value before the conversion.
    c.parts = {e};
    c.declared.reset();
    c.run.reset();
    spend(2 * qint64(sizeof(Expr)) + c.sql.size() * 2);
    return c;
}

Expr Compiler::expression(Scope &s)
{
    const Nested nested(*this);
    return additive(s);
}

// The one-character operator of ops at the token ahead, or 0.
QChar Compiler::operatorAhead(QStringView ops) const
{
    // Comparison signs of two characters do not match, because the token must be one character
    // long.
    return kind() == TokenKind::Operator && text().size() == 1 && ops.contains(text().at(0)) ? text().at(0)
                                                                                             : QChar();
}

Expr Compiler::additive(Scope &s)
{
    // In T-SQL the bit operators & | ^ have the same rank as + and -, so they are read in one run
    // with them.
    return operators(s, u"+-&|^", &Compiler::multiplicative);
}

Expr Compiler::multiplicative(Scope &s)
{
    return operators(s, u"*/%", &Compiler::unary);
}

// Operators of one precedence, computed left to right: a + b - c is (a + b) - c.
Expr Compiler::operators(Scope &s, QStringView ops, Expr (Compiler::*operand)(Scope &))
{
    const Expr first = (this->*operand)(s);
    std::optional<RunWriter> run;
    Expr e = first; // the steps so far, as the next step's left operand
    for (QChar op; !(op = operatorAhead(ops)).isNull();) {
        // a *= b: the old outer join.
        if (op == u'*' && isOp(u"=", 1) && tok(1).start == tok().end)
            refuse(QStringLiteral("An outer join written with *= or =*"));
        ++m_p;
        const Expr b = (this->*operand)(s);
        // Type rules are applied step by step, with the type of the steps so far on the left, so a
        // + b + c is typed as the server does it and not by all operands at once.
        const Operation o = operation(op, e, b);
        if (!run) {
            // One operator is the operator's own call, as binary() writes it.
            if (operatorAhead(ops).isNull())
                return binary(op, e, b);
            // The run starts with the operand as operation() returned it, as besideDecimal() may
            // have turned a written integer into a decimal.
            run.emplace(o.a);
        }
        run->step(op, o.b, o);
        // Four bytes a character: the operand's text is held once in the operand and once more in
        // the segment, at two bytes each.
        spend(qint64(sizeof(Expr)) + o.b.sql.size() * 4);
        // The next step needs just the type of what stands on its left, so no SQL is carried
        // along, which would grow with every step. The kind is Plain, so the result is taken
        // neither for a bare NULL nor for a literal.
        e = Expr();
        e.type = o.result;
    }
    return run ? run->finish() : first;
}

Expr Compiler::unary(Scope &s)
{
    const QChar op = operatorAhead(u"-+~");
    if (op.isNull())
        return collated(primary(s));
    ++m_p;
    // unary() calls itself for each sign without passing through expression(), so a long row of
    // signs has to be counted here.
    const Nested nested(*this);
    const Expr e = unary(s);
    const Type operand = e.kind == Expr::Null ? Type::of(SqlType::Int) : e.type;
    const Type result = check(Tsql::unaryType(op, operand));
    // The sign is checked against the type and then dropped; the operand is returned as it is, so
    // +3 is still a literal.
    if (op == u'+')
        return e;
    if (e.kind == Expr::Null)
        return castTo(e, result);
    const QString fn = Tsql::operatorFunction(op, true);
    return combine(Expr::Plain,
                   QStringLiteral("%1(%2, %3, %4)").arg(fn, e.sql, typeCode(e.type), typeCode(result)),
                   result, {e});
}

// expression COLLATE name: the sample compares text in one collation, letter case ignored and
// accents not; a collation of that kind changes nothing, any other is not the sample's.
Expr Compiler::collated(const Expr &e)
{
    if (!isWord(u"COLLATE"))
        return e;
    ++m_p;
    if (kind() != TokenKind::Word)
        syntaxError();
    const QString name = text();
    ++m_p;
    // Accepts any collation whose name ends in _CI_AS, such as Latin1_General_CI_AS, and the
    // database's default.
    if (name.compare(u"database_default", Qt::CaseInsensitive) != 0 &&
        !name.endsWith(u"_CI_AS", Qt::CaseInsensitive))
        refuse(QStringLiteral("COLLATE ") + name);
    if (e.kind != Expr::Null && !e.type.isString())
        fail(447,
             QStringLiteral("Expression type %1 is invalid for COLLATE clause.").arg(e.type.messageName()));
    return e;
}

// An integer written in the text that meets a decimal becomes a decimal of as many digits as it
// has (3 is decimal(1,0)), not of int's ten; the decimal's kind (decimal or numeric) is kept.
Expr Compiler::besideDecimal(const Expr &e, const Expr &other) const
{
    // With price as decimal(10,2), the 3 in price + 3 becomes decimal(1,0). As an int it would
    // count as ten digits and make the result's precision larger than the server's.
    const bool decimal = other.type.kind == SqlType::Decimal || other.type.kind == SqlType::Numeric;
    if (e.kind != Expr::Literal || !e.inText || e.type.kind != SqlType::Int || other.kind == Expr::Null ||
        !decimal)
        return e;
    const Tsql::Decimal value = Tsql::Decimal::fromInteger(e.value.toLongLong());
    // Zero has no digits before the point but a decimal needs a precision of at least 1, hence the
    // qMax.
    return constant(value.text(), Type::of(other.type.kind, 0, qMax(1, value.integerDigits()), 0));
}

Operation Compiler::operation(QChar op, const Expr &left, const Expr &right) const
{
    // The remainder and the bit operators leave a written integer an int.
    const bool arithmetic = op == u'+' || op == u'-' || op == u'*' || op == u'/';
    Operation o;
    o.a = arithmetic ? besideDecimal(left, right) : left;
    o.b = arithmetic ? besideDecimal(right, left) : right;
    const bool aNull = o.a.kind == Expr::Null, bNull = o.b.kind == Expr::Null;
    // A bare NULL takes the type of the other operand, and int when both are NULL. The result so
    // has a proper type even where its value is NULL.
    o.left = aNull ? (bNull ? Type::of(SqlType::Int) : o.b.type) : o.a.type;
    o.right = bNull ? o.left : o.b.type;
    o.result = check(Tsql::binaryType(op, o.left, o.right));
    o.null = aNull || bNull;
    return o;
}

Expr Compiler::binary(QChar op, const Expr &left, const Expr &right)
{
    const Operation o = operation(op, left, right);
    // The result is known, so no call is written. It is Plain with a type of its own and no longer
    // a bare NULL that would adapt to its surroundings.
    if (o.null)
        return combine(Expr::Plain, QStringLiteral("NULL"), o.result, {o.a, o.b});
    return combine(Expr::Plain, operatorCall(op, o.a.sql, o, o.b.sql), o.result, {o.a, o.b});
}

Expr Compiler::literal()
{
    const TokenKind k = kind();
    const QString t = text();
    const Type type = check(Tsql::literalType(k, t));
    const QVariant value = Tsql::literalValue(k, t);
    ++m_p;
    Expr e = constant(value, type);
    e.inText = true;
    return e;
}

Expr Compiler::primary(Scope &s)
{
    switch (kind()) {
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::NString:
    case TokenKind::Binary:
        return literal();
    case TokenKind::Variable:
        return text().startsWith(QStringLiteral("@@")) ? systemVariable() : variable(s);
    case TokenKind::Punct:
        if (isPunct(u'(')) {
            // Both ( SELECT and (( SELECT open a subquery used as a value; the inner parentheses
            // are taken off by query().
            if (isWord(u"SELECT", 1) || (isPunct(u'(', 1) && isWord(u"SELECT", 2)))
                return subqueryValue(s);
            ++m_p;
            Expr e = expression(s);
            expectPunct(u')');
            // Returned without its parentheses, which is safe because operators are written as
            // function calls. It also gives (a) the same SQL as a, which the matching with GROUP
            // BY needs.
            return e;
        }
        syntaxError();
    case TokenKind::Word: {
        const QString w = word();
        // A word before a parenthesis is a function even if it is a reserved word, such as CONVERT
        // or LEFT, so this comes before the test for reserved words. NULL and CASE can stand
        // before a parenthesis without being functions.
        if (isPunct(u'(', 1) && w != u"NULL" && w != u"CASE")
            return functionCall(s);
        if (w == u"NULL") {
            ++m_p;
            Expr e;
            e.kind = Expr::Null;
            e.sql = QStringLiteral("NULL");
            e.type = Type::of(SqlType::Int);
            return e;
        }
        if (w == u"CASE")
            return caseExpression(s);
        if (w == u"CURRENT_TIMESTAMP") {
            ++m_p;
            return combine(Expr::Plain,
                           QStringLiteral("t_call('GETDATE', %1)").arg(typeCode(Type::of(SqlType::DateTime))),
                           Type::of(SqlType::DateTime), {});
        }
        if (w == u"CURRENT_USER" || w == u"SESSION_USER" || w == u"USER" || w == u"SYSTEM_USER") {
            ++m_p;
            const QString value = w == u"SYSTEM_USER" ? m_ctx.login : m_ctx.user;
            return constant(value, Type::nvarchar(128));
        }
        if (isReservedWord(text()))
            syntaxError();
        return columnReference(s);
    }
    case TokenKind::Bracketed:
    case TokenKind::Quoted:
        return columnReference(s);
    default:
        syntaxError();
    }
}

Expr Compiler::variable(Scope &)
{
    const QString name = text();
    const QString key = name.toLower();
    if (!m_ctx.variables || !m_ctx.variables->contains(key))
        fail(137, QStringLiteral("Must declare the variable '%1'.").arg(name), 15, 2);
    ++m_p;
    Expr e;
    e.kind = Expr::Plain;
    e.sql = parameter(name);
    // The value is bound when the statement runs, so the SQL depends on the variable's type and
    // not on its content.
    e.type = m_ctx.variables->value(key).type;
    return e;
}

// The @@ functions: the session's state and the server's settings.
Expr Compiler::systemVariable()
{
    const QString name = text();
    const QString v = name.toUpper();
    ++m_p;
    const Type integer = Type::of(SqlType::Int);
    // A negative number means that no identity was given yet, which the server shows as NULL.
    // Otherwise the digits are passed as text, the stored form of a decimal.
    const auto identity = [](qint64 value) {
        return value < 0 ? QVariant() : QVariant(QString::number(value));
    };
    if (v == u"@@IDENTITY")
        return constant(identity(m_ctx.identity), Type::decimal(38, 0));
    // The session's values are written into the SQL as they are now, so a statement has to be
    // compiled anew for each time it runs.
    if (v == u"@@ROWCOUNT")
        return constant(m_ctx.rowCount, integer);
    if (v == u"@@ERROR")
        return constant(m_ctx.error, integer);
    if (v == u"@@TRANCOUNT")
        return constant(m_ctx.tranCount, integer);
    if (v == u"@@SPID")
        return constant(m_ctx.spid, Type::of(SqlType::SmallInt));
    if (v == u"@@NESTLEVEL")
        return constant(m_ctx.inProcedure ? 1 : 0, integer);
    if (v == u"@@PROCID")
        return constant(0, integer);
    if (v == u"@@DATEFIRST")
        return constant(7, Type::of(SqlType::TinyInt));
    if (v == u"@@MAX_PRECISION")
        return constant(38, Type::of(SqlType::TinyInt));
    if (v == u"@@LOCK_TIMEOUT")
        return constant(-1, integer);
    if (v == u"@@MAX_CONNECTIONS")
        return constant(32767, integer);
    if (v == u"@@LANGID")
        return constant(0, Type::of(SqlType::SmallInt));
    if (v == u"@@LANGUAGE")
        return constant(QStringLiteral("us_english"), Type::nvarchar(128));
    if (v == u"@@SERVERNAME")
        return constant(QStringLiteral("STANDIN"), Type::nvarchar(128));
    if (v == u"@@SERVICENAME")
        return constant(QStringLiteral("MSSQLSERVER"), Type::nvarchar(128));
    if (v == u"@@VERSION") {
        const QString version = m_ctx.version == ServerVersion::Sql70
                                    ? QStringLiteral("Microsoft SQL Server  7.00 - 7.00.1063 (Intel X86)")
                                    : QStringLiteral("Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)");
        return constant(version, Type::nvarchar(int(version.size())));
    }
    // Names the server knows but the sample does not answer are refused as such; an unknown name
    // gets the error of an undeclared variable.
    static const QSet<QString> known = {
        "@@CONNECTIONS", "@@CPU_BUSY",    "@@CURSOR_ROWS",     "@@DBTS",          "@@FETCH_STATUS",
        "@@IDLE",        "@@IO_BUSY",     "@@OPTIONS",         "@@PACKET_ERRORS", "@@PACK_RECEIVED",
        "@@PACK_SENT",   "@@REMSERVER",   "@@TEXTSIZE",        "@@TIMETICKS",     "@@TOTAL_ERRORS",
        "@@TOTAL_READ",  "@@TOTAL_WRITE", "@@MICROSOFTVERSION"};
    if (known.contains(v))
        refuse(v);
    fail(137, QStringLiteral("Must declare the variable '%1'.").arg(name), 15, 2);
}

// A column of a table of the query or of a query around it: [[[database.]owner.]table.]column.
Expr Compiler::columnReference(Scope &s)
{
    const int line = lineAt();
    const QStringList parts = dottedName(5);
    if (isPunct(u'(')) {
        // owner.function(...): a function of the sample's users.
        refuse(QStringLiteral("A user-defined function"));
    }
    const QString column = parts.last();
    const QStringList prefix = parts.mid(0, parts.size() - 1);
    if (prefix.size() > 3)
        fail(117,
             QStringLiteral("The number name '%1' contains more than the maximum number of prefixes. The "
                            "maximum is 3.")
                 .arg(parts.join(u'.')),
             15);
    // Goes from the innermost query outwards, and the first level that has the column wins: a
    // subquery's own column hides one of the same name outside.
    for (const Level *level = s.level; level; level = level->outer) {
        QList<QPair<const Source *, const SourceColumn *>> found;
        bool prefixFound = false;
        for (const Source &source : level->sources) {
            if (!prefix.isEmpty() && !matchesPrefix(source, prefix))
                continue;
            prefixFound = true;
            for (const SourceColumn &c : source.columns) {
                if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                    found << qMakePair(&source, &c);
            }
        }
        // Two tables of one level have the column and nothing chooses between them. With a prefix
        // that fits one of them, the other is skipped above.
        if (found.size() > 1)
            fail(Error{209, 16, 1, QStringLiteral("Ambiguous column name '%1'.").arg(column)}, line);
        if (found.size() == 1) {
            const Source &source = *found.first().first;
            const SourceColumn &c = *found.first().second;
            Expr e;
            e.kind = Expr::ColumnRef;
            e.sql = c.sql;
            e.type = c.type;
            e.name = c.name;
            e.declared = c.declared;
            e.level = level->id;
            e.written = source.exposed + u'.' + c.name;
            return e;
        }
        // The prefix has named a table at this level, so the search ends here with an error and
        // does not go on to a table of the same name further out.
        if (prefixFound && !prefix.isEmpty())
            fail(Error{207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(column)}, line);
    }
    if (!prefix.isEmpty())
        fail(Error{107, 16, 1,
                   QStringLiteral(
                       "The column prefix '%1' does not match with a table name or alias name used in the "
                       "query.")
                       .arg(prefix.join(u'.'))},
             line);
    fail(Error{207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(column)}, line);
}

QList<Expr> Compiler::arguments(Scope &s)
{
    QList<Expr> args;
    // The opening parenthesis has been read by the caller. An empty list is allowed; the number of
    // arguments is checked by whoever knows the function.
    if (acceptPunct(u')'))
        return args;
    for (;;) {
        args << expression(s);
        if (acceptPunct(u')'))
            return args;
        expectPunct(u',');
    }
}

Expr Compiler::functionCall(Scope &s)
{
    const QString name = word();
    const QString written = text();
    const int line = lineAt();
    if (name == u"CAST" || name == u"CONVERT")
        return castExpression(s, name == u"CONVERT");
    if (name == u"CONTAINS" || name == u"FREETEXT")
        refuse(name);
    m_p += 2; // the name and its parenthesis
    if (Tsql::isAggregate(name))
        return aggregate(s, name);
    QString part;
    // The first argument of these functions is a bare word such as day, which would otherwise be
    // read as a column. It is turned into its canonical form and passed on as text.
    if (Tsql::takesDatePart(name)) {
        if (kind() != TokenKind::Word)
            syntaxError();
        const std::optional<QString> canonical = Tsql::datePart(text());
        if (!canonical)
            fail(155, QStringLiteral("'%1' is not a recognized %2 option.").arg(text(), name.toLower()), 15);
        part = *canonical;
        ++m_p;
        if (isPunct(u')'))
            syntaxError();
        expectPunct(u',');
    }
    const QList<Expr> args = arguments(s);
    static const QSet<QString> system = {"DB_NAME",        "DB_ID",         "USER_NAME", "USER_ID",
                                         "SUSER_SNAME",    "SUSER_NAME",    "OBJECT_ID", "OBJECT_NAME",
                                         "SCOPE_IDENTITY", "IDENT_CURRENT", "ISNULL",    "COALESCE",
                                         "NULLIF",         "HOST_NAME",     "APP_NAME"};
    if (system.contains(name))
        return systemFunction(s, name, args);
    QList<Type> types;
    for (const Expr &a : args)
        types << (a.kind == Expr::Null ? Type::of(SqlType::Int) : a.type);
    const Tsql::Result<Type> typed = Tsql::functionType(written, types);
    if (const Error *e = std::get_if<Error>(&typed))
        fail(*e, line);
    const Type result = std::get<Type>(typed);
    // The call has a fixed layout: the function's name, the result's type, then pairs of value and
    // type. LEN('abc') becomes t_call('LEN', type, 'abc', type). A date part takes the place of a
    // first pair, with the word datepart where a type would stand.
    QStringList sql{quotedText(name), typeCode(result)};
    if (!part.isEmpty())
        sql << quotedText(part) << quotedText(QStringLiteral("datepart"));
    for (qsizetype i = 0; i < args.size(); ++i)
        sql << args.at(i).sql << typeCode(types.at(i));
    return combine(Expr::Plain, QStringLiteral("t_call(%1)").arg(sql.join(QStringLiteral(", "))), result,
                   args);
}

Expr Compiler::aggregate(Scope &s, const QString &name)
{
    // Set by the aggregate around this one. A subquery inside an aggregate has a scope of its own
    // and is caught after the argument is read, by its flag.
    if (s.inAggregate)
        fail(130, QStringLiteral(
                      "Cannot perform an aggregate function on an expression containing an aggregate or a "
                      "subquery."));
    // The message depends on the clause being read, which is why the scope carries its name.
    if (!s.aggregates) {
        if (s.clause == u"GROUP BY")
            fail(144, QStringLiteral(
                          "Cannot use an aggregate or a subquery in an expression used for the group by "
                          "list of a GROUP BY clause."));
        if (s.clause == u"SET")
            fail(157, QStringLiteral("An aggregate may not appear in the set list of an UPDATE statement."));
        fail(147, QStringLiteral(
                      "An aggregate may not appear in the WHERE clause unless it is in a subquery "
                      "contained in a HAVING clause or a select list, and the column being aggregated is "
                      "an outer reference."));
    }
    const bool count = name == u"COUNT" || name == u"COUNT_BIG";
    const Type countType = Type::of(name == u"COUNT" ? SqlType::Int : SqlType::BigInt);
    if (count && isOp(u"*")) {
        ++m_p;
        expectPunct(u')');
        Expr e = combine(Expr::Aggregate, QStringLiteral("count(*)"), countType, {});
        e.aggregated = true;
        return e;
    }
    bool distinct = false;
    if (!accept(u"ALL"))
        distinct = accept(u"DISTINCT");
    Scope inner = s;
    inner.inAggregate = true;
    const Expr arg = expression(inner);
    expectPunct(u')');
    if (arg.aggregated || arg.subquery)
        fail(130, QStringLiteral(
                      "Cannot perform an aggregate function on an expression containing an aggregate or a "
                      "subquery."));
    // A bare NULL is typed int so that the type rules have something to work with.
    const Type argType = arg.kind == Expr::Null ? Type::of(SqlType::Int) : arg.type;
    const Type result = count ? countType : check(Tsql::functionType(name, {argType}));
    const QString d = distinct ? QStringLiteral("DISTINCT ") : QString();
    QString sql;
    if (count) {
        // The collation decides what DISTINCT counts as equal. MIN and MAX below need it to find
        // the right end of the order.
        sql = QStringLiteral("count(%1(%2)%3)").arg(d, arg.sql, collation(argType));
    } else if (name == u"MIN" || name == u"MAX") {
        sql = QStringLiteral("%1((%2)%3)").arg(name.toLower(), arg.sql, collation(argType));
    } else if (name == u"SUM" || name == u"AVG") {
        QString kind;
        // The engine has one function for each kind of result, so that a sum keeps to the type the
        // server gives it: SUM of an int column becomes t_sum_int, and kinds not listed go to the
        // decimal one.
        switch (result.kind) {
        case SqlType::Int:
            kind = QStringLiteral("int");
            break;
        case SqlType::BigInt:
            kind = QStringLiteral("bigint");
            break;
        case SqlType::Float:
            kind = QStringLiteral("float");
            break;
        case SqlType::Money:
            kind = QStringLiteral("money");
            break;
        default:
            kind = QStringLiteral("dec");
            break;
        }
        sql = QStringLiteral("t_%1_%2(%3%4)").arg(name.toLower(), kind, d, arg.sql);
    } else {
        refuse(name);
    }
    // Built without parts, because the columns in the argument need not be grouped. The flag is
    // therefore set by hand on the next line.
    Expr e = combine(Expr::Aggregate, sql, result, {});
    e.aggregated = true;
    return e;
}

// Functions the compiler answers itself: from the session and the catalogue, or written as
// the engine's own expressions.
Expr Compiler::systemFunction(Scope &, const QString &name, QList<Expr> args)
{
    const auto count = [&](int n) {
        if (args.size() != n)
            fail(174, QStringLiteral("The %1 function requires %2 arguments.").arg(name.toLower()).arg(n),
                 15);
    };
    const auto typeOf = [](const Expr &e) { return e.kind == Expr::Null ? Type::of(SqlType::Int) : e.type; };
    if (name == u"ISNULL") {
        count(2);
        // ISNULL has the type of its first argument, and the replacement is converted to it, so a
        // longer string is cut. COALESCE below takes the common type of all its arguments instead.
        const Type type = args.at(0).kind == Expr::Null ? typeOf(args.at(1)) : args.at(0).type;
        const QString replacement = implicitSql(args.at(1), type);
        return combine(Expr::Plain,
                       QStringLiteral("coalesce(%1, %2)").arg(castTo(args.at(0), type).sql, replacement),
                       type, args);
    }
    if (name == u"COALESCE") {
        if (args.size() < 2)
            fail(189, QStringLiteral("The coalesce function requires 2 to 254 arguments."), 15);
        // Starts empty and grows over the arguments that are not a bare NULL; with none of them it
        // ends as int.
        std::optional<Type> type;
        for (const Expr &a : std::as_const(args)) {
            if (a.kind != Expr::Null)
                type = type ? check(Tsql::commonType(*type, a.type)) : a.type;
        }
        const Type t = type.value_or(Type::of(SqlType::Int));
        QStringList values;
        for (const Expr &a : std::as_const(args))
            values << castTo(a, t).sql;
        return combine(Expr::Plain, QStringLiteral("coalesce(%1)").arg(values.join(QStringLiteral(", "))), t,
                       args);
    }
    if (name == u"NULLIF") {
        count(2);
        // The first argument is written twice, once in the comparison and once as the result, so
        // the engine may compute it twice.
        const Expr equal = comparison(QStringLiteral("="), args.at(0), args.at(1));
        const Type type = typeOf(args.at(0));
        return combine(
            Expr::Plain,
            QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(equal.sql, castTo(args.at(0), type).sql),
            type, args);
    }
    // These functions are answered from the catalogue while compiling, so the argument's value
    // must be known now. A missing argument gives nullopt, a NULL an empty value, and anything
    // that is not a constant is refused.
    const auto constantArgument = [&](int i) -> std::optional<QVariant> {
        if (i >= args.size())
            return std::nullopt;
        if (args.at(i).kind == Expr::Literal)
            return args.at(i).value;
        if (args.at(i).kind == Expr::Null)
            return QVariant();
        refuse(name + QStringLiteral(" of a value that is not a constant"));
    };
    const QString dbName = m_ctx.db ? m_ctx.db->name : m_ctx.database;
    if (name == u"DB_NAME") {
        if (args.isEmpty())
            return constant(dbName, Type::nvarchar(128));
        refuse(QStringLiteral("DB_NAME of a database id"));
    }
    if (name == u"DB_ID")
        refuse(QStringLiteral("DB_ID"));
    if (name == u"USER_NAME") {
        if (args.isEmpty())
            return constant(m_ctx.user, Type::nvarchar(256));
        refuse(QStringLiteral("USER_NAME of a user id"));
    }
    if (name == u"SUSER_SNAME" || name == u"SUSER_NAME") {
        if (args.isEmpty())
            return constant(m_ctx.login, Type::nvarchar(256));
        refuse(name + QStringLiteral(" of a login's id"));
    }
    if (name == u"USER_ID")
        refuse(QStringLiteral("USER_ID"));
    if (name == u"SCOPE_IDENTITY") {
        count(0);
        return constant(m_ctx.scopeIdentity < 0 ? QVariant() : QVariant(QString::number(m_ctx.scopeIdentity)),
                        Type::decimal(38, 0));
    }
    if (name == u"OBJECT_ID") {
        count(1);
        const std::optional<QVariant> value = constantArgument(0);
        if (!value || value->isNull())
            return constant(QVariant(), integer());
        const SampleObject *o = objectNamed(value->toString());
        return constant(o ? QVariant(o->id) : QVariant(), integer());
    }
    if (name == u"OBJECT_NAME") {
        count(1);
        const std::optional<QVariant> value = constantArgument(0);
        const SampleObject *o =
            value && !value->isNull() && m_ctx.db ? m_ctx.db->object(value->toInt()) : nullptr;
        return constant(o ? QVariant(o->name) : QVariant(), Type::nvarchar(128));
    }
    // Names in the caller's list without an answer above, such as HOST_NAME and IDENT_CURRENT, end
    // here.
    refuse(name);
}

Type Compiler::integer()
{
    return Type::of(SqlType::Int);
}

// OBJECT_ID of a name: [[database.]owner.]name in the connection's database, each part as
// written (brackets keep their blanks); without owner the login's user's, then dbo's.
const SampleObject *Compiler::objectNamed(const QString &written) const
{
    const QList<Token> tokens = tokenize(written);
    // Starts with one empty part, and each dot adds another. "dbo.Orders" gives two parts and
    // "Sales..Orders" three with an empty one in the middle.
    QStringList parts{QString()};
    for (const Token &t : tokens) {
        if (t.kind == TokenKind::Punct && written.at(t.start) == u'.') {
            parts << QString();
        } else if (t.kind == TokenKind::Word || t.kind == TokenKind::Bracketed ||
                   t.kind == TokenKind::Quoted) {
            // Two names without a dot between them are no object's name, and the function answers
            // NULL for them as for other malformed text.
            if (!parts.last().isEmpty())
                return nullptr;
            parts.last() = bareName(written, t);
        } else if (t.kind != TokenKind::Comment) {
            return nullptr;
        }
    }
    if (parts.size() > 3)
        return nullptr;
    const SampleDatabase *db =
        parts.size() == 3 && !parts.first().isEmpty() ? m_ctx.catalog->database(parts.first()) : m_ctx.db;
    if (!db || (parts.size() == 3 && !parts.first().isEmpty() && db != m_ctx.db))
        return nullptr;
    const QString owner = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    const QString name = parts.last();
    if (!owner.isEmpty())
        return db->object(owner, name);
    if (const SampleObject *mine = db->object(m_ctx.user, name))
        return mine;
    return db->object(QStringLiteral("dbo"), name);
}

Expr Compiler::caseExpression(Scope &s)
{
    expect(u"CASE");
    std::optional<Expr> input;
    if (!isWord(u"WHEN"))
        input = expression(s);
    QList<QPair<Expr, Expr>> whens;
    QList<Expr> parts;
    if (input)
        parts << *input;
    while (accept(u"WHEN")) {
        // The simple form is rewritten as the other one: CASE x WHEN 1 becomes CASE WHEN ((x) =
        // (1)). The input's SQL is repeated for every WHEN, and each comparison finds its own
        // type.
        const Expr when = input ? comparison(QStringLiteral("="), *input, expression(s)) : condition(s);
        expect(u"THEN");
        const Expr then = expression(s);
        whens << qMakePair(when, then);
        // Conditions and results both go into the parts, so that columns in either are checked in
        // a grouped query.
        parts << when << then;
    }
    if (whens.isEmpty())
        syntaxError();
    std::optional<Expr> otherwise;
    if (accept(u"ELSE")) {
        otherwise = expression(s);
        parts << *otherwise;
    }
    expect(u"END");
    std::optional<Type> type;
    // The result's type comes from the THEN and ELSE values together; a bare NULL among them does
    // not count. The values are cast to it afterwards, when it is known.
    const auto meet = [&](const Expr &e) {
        if (e.kind != Expr::Null)
            type = type ? check(Tsql::commonType(*type, e.type)) : e.type;
    };
    for (const auto &w : std::as_const(whens))
        meet(w.second);
    if (otherwise)
        meet(*otherwise);
    const Type t = type.value_or(Type::of(SqlType::Int));
    QString sql = QStringLiteral("CASE");
    for (const auto &w : std::as_const(whens))
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(w.first.sql, castTo(w.second, t).sql);
    if (otherwise)
        sql += QStringLiteral(" ELSE ") + castTo(*otherwise, t).sql;
    return combine(Expr::Plain, sql + QStringLiteral(" END"), t, parts);
}

Expr Compiler::castExpression(Scope &s, bool convert)
{
    ++m_p; // CAST or CONVERT
    expectPunct(u'(');
    Type to;
    Expr value;
    QString style;
    // The two forms differ in order: CONVERT has the type first and may end with a style, CAST has
    // the value first and the type after AS.
    if (convert) {
        to = parseType(true);
        expectPunct(u',');
        value = expression(s);
        if (acceptPunct(u',')) {
            const Expr e = expression(s);
            if (!e.type.isInteger() && e.kind != Expr::Null)
                fail(8116,
                     QStringLiteral("Argument data type %1 is invalid for argument 3 of convert function.")
                         .arg(e.type.messageName()));
            style = e.sql;
        }
    } else {
        value = expression(s);
        expect(u"AS");
        to = parseType(true);
    }
    expectPunct(u')');
    // CAST(NULL AS type) is a NULL of that type, no longer a bare NULL.
    if (value.kind == Expr::Null)
        return combine(Expr::Plain, QStringLiteral("NULL"), to, {});
    // The last argument true asks for the explicit rules, which allow conversions that an
    // assignment would refuse.
    if (const std::optional<Error> error = Tsql::conversionError(value.type, to, true))
        fail(*error);
    const QString sql =
        style.isEmpty()
            ? QStringLiteral("t_cast(%1, %2, %3)").arg(value.sql, typeCode(value.type), typeCode(to))
            : QStringLiteral("t_convert(%1, %2, %3, %4)")
                  .arg(value.sql, typeCode(value.type), typeCode(to), style);
    return combine(Expr::Plain, sql, to, {value});
}

// A data type as a declaration or CAST writes it: a name of one or more words (national
// character varying), a length or precision and scale, or a user-defined type of the database.
Type Compiler::parseType(bool forCast)
{
    // Some type names are reserved words, which isName() does not accept, so any word is let
    // through and judged later.
    if (!isName() && kind() != TokenKind::Word)
        syntaxError();
    QString code = kind() == TokenKind::Word ? text() : nameText();
    const QString first = word();
    ++m_p;
    static const QSet<QString> joins = {"NATIONAL", "CHAR", "CHARACTER", "DOUBLE"};
    static const QSet<QString> follows = {"CHAR", "CHARACTER", "VARYING", "PRECISION", "TEXT"};
    QString previous = first;
    // Puts a name of several words together, one pair at a time: NATIONAL takes CHARACTER, and
    // CHARACTER then takes VARYING. The loop stops at the first word that does not continue the
    // name.
    while (joins.contains(previous) && follows.contains(word())) {
        previous = word();
        code += u' ' + text();
        ++m_p;
    }
    QStringList numbers;
    if (isPunct(u'(')) {
        ++m_p;
        for (;;) {
            if (kind() != TokenKind::Number)
                syntaxError();
            numbers << text();
            ++m_p;
            if (acceptPunct(u')'))
                break;
            expectPunct(u',');
        }
    }
    // A user-defined type is written without a length, so this is tried just then, and before the
    // built-in types. A made-up column of that type lets columnType() find what it stands for.
    if (m_ctx.db && numbers.isEmpty()) {
        if (const SampleDomain *d = m_ctx.db->domain(code)) {
            SampleColumn c;
            c.type = d->name;
            return columnType(*m_ctx.db, c);
        }
    }
    // The code is put together again in the form fromCode() reads, such as decimal(10,2), without
    // the blanks of the text.
    std::optional<Type> type =
        Type::fromCode(numbers.isEmpty() ? code : code + u'(' + numbers.join(u',') + u')');
    if (!type)
        fail(2715, QStringLiteral("Column or parameter #1: Cannot find data type %1.").arg(code));
    // CAST and CONVERT to a type without its length take 30.
    if (forCast && numbers.isEmpty())
        return Tsql::castType(type->kind, 0, type->precision, type->scale);
    return *type;
}

Expr Compiler::subqueryValue(Scope &s)
{
    const qsizetype close = closing(m_p);
    // The level is passed as the outer one, so the subquery can read the columns of the query
    // around it.
    const Query q = within(m_p + 1, close, [&] { return query(s.level, QueryUse::Scalar); });
    m_p = close + 1;
    if (q.types.size() != 1)
        fail(116, QStringLiteral(
                      "Only one expression can be specified in the select list when the subquery is not "
                      "introduced with EXISTS."));
    // The SQL below fetches two rows at most, enough to know that there is more than one. With one
    // row max(c1) is its value, and with none it is NULL, as the server has it.
    const Type type = q.types.first();
    // More than one row is the server's error 512.
    const QString sql =
        QStringLiteral(
            "(SELECT CASE WHEN count(*) > 1 THEN t_error(512, 16, 1, 'Subquery returned more than 1 "
            "value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the "
            "subquery is used as an expression.') ELSE max(c1) END FROM (SELECT c1 FROM (%1) LIMIT 2))")
            .arg(writeQuery(q, {type}, {QStringLiteral("c1")}));
    Expr e = combine(Expr::Plain, sql, type, {});
    e.subquery = true;
    return e;
}

// ---- Conditions ----------------------------------------------------------------------------

// Conditions joined by OR, each of conditions joined by AND.
Expr Compiler::condition(Scope &s)
{
    const Nested nested(*this);
    return joined(s, u"OR", &Compiler::conjunction);
}

Expr Compiler::conjunction(Scope &s)
{
    return joined(s, u"AND", &Compiler::negation);
}

Expr Compiler::joined(Scope &s, QStringView op, Expr (Compiler::*next)(Scope &))
{
    QList<Expr> terms{(this->*next)(s)};
    while (accept(op))
        terms << (this->*next)(s);
    if (terms.size() == 1)
        return terms.first();
    return combine(Expr::Plain, balanced(terms, op), Type::of(SqlType::Bit), terms);
}

// Conditions joined by AND or OR, in parentheses, written as a balanced tree: AND and OR give the
// same however their terms are grouped, and the engine reads a tree only so deep.
QString Compiler::balanced(const QList<Expr> &terms, QStringView op)
{
    QString sql;
    // A lambda cannot call itself by name, so it is handed itself as its first argument. The range
    // is from (included) to to (excluded) and holds at least one term.
    const auto write = [&](const auto &self, qsizetype from, qsizetype to) -> void {
        if (to - from == 1) {
            sql += terms.at(from).sql;
            return;
        }
        // The larger half goes left: three terms have their middle at (3 + 1) / 2 = 2 and give ((a
        // AND b) AND c). A thousand terms nest ten levels deep and not a thousand.
        const qsizetype middle = from + (to - from + 1) / 2;
        sql += u'(';
        self(self, from, middle);
        sql += u' ';
        sql += op;
        sql += u' ';
        self(self, middle, to);
        sql += u')';
    };
    if (terms.size() == 1)
        return u'(' + terms.first().sql + u')';
    write(write, 0, terms.size());
    return sql;
}

Expr Compiler::negation(Scope &s)
{
    if (accept(u"NOT")) {
        // NOT NOT NOT x calls negation() again without passing through condition(), so the depth
        // is counted here.
        const Nested nested(*this);
        const Expr e = negation(s);
        return combine(Expr::Plain, QStringLiteral("(NOT %1)").arg(e.sql), Type::of(SqlType::Bit), {e});
    }
    return predicate(s);
}

Expr Compiler::predicate(Scope &s)
{
    const Type bit = Type::of(SqlType::Bit);
    if (accept(u"EXISTS")) {
        if (!isPunct(u'('))
            syntaxError();
        const qsizetype close = closing(m_p);
        // Compiled with the outer level in reach. The number of columns does not matter, since
        // just the existence of a row is asked for.
        const Query q = within(m_p + 1, close, [&] { return query(s.level, QueryUse::Exists); });
        m_p = close + 1;
        Expr e = combine(
            Expr::Plain,
            QStringLiteral("(EXISTS (%1))").arg(writeQuery(q, q.types, internalNames(q.types.size()))), bit,
            {});
        e.subquery = true;
        return e;
    }
    if (isWord(u"CONTAINS") || isWord(u"FREETEXT"))
        refuse(word());
    if (isPunct(u'(') && !isWord(u"SELECT", 1) && !m_notConditions.contains(m_p)) {
        // A condition in parentheses, or an expression that begins with one. What is not a
        // condition is remembered, so that parentheses inside it are not tried again each time
        // it is read (which would take time exponential in their depth).
        const qsizetype start = m_p;
        const qsizetype close = closing(m_p);
        try {
            // Tried as a condition first. In (a + b) * 2 > 5 the inside ends without a comparison,
            // which is a syntax error, and the parenthesis is then read as the start of an
            // expression.
            const Expr inner = within(start + 1, close, [&] { return condition(s); });
            m_p = close + 1;
            return combine(Expr::Plain, u'(' + inner.sql + u')', bit, {inner});
        } catch (const Failure &f) {
            const QList<ReplyItem> items = f.reply.items();
            // Just the two syntax errors mean that the text may be something else. Any other
            // error, such as an unknown column, comes from a text that was understood, and is
            // passed on.
            const bool syntax =
                !items.isEmpty() && (items.first().number == 170 || items.first().number == 156);
            if (!syntax)
                throw;
            // Remembered by the token's index, which stays valid for the whole text. Variables met
            // in the failed try remain in m_out.parameters, and parameter() finds them again by
            // name.
            m_notConditions.insert(start);
            m_p = start;
        }
    }
    const Expr a = expression(s);
    // NOT may stand before LIKE, BETWEEN and IN. Before a comparison sign it falls through to the
    // syntax error at the end.
    bool negated = accept(u"NOT");
    if (kind() == TokenKind::Operator && !negated) {
        QString op = text();
        static const QSet<QString> comparisons = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
        if (!comparisons.contains(op))
            syntaxError();
        if (op == u"=" && isOp(u"*", 1) && tok(1).start == tok().end)
            refuse(QStringLiteral("An outer join written with *= or =*"));
        ++m_p;
        if (isWord(u"ALL") || isWord(u"ANY") || isWord(u"SOME"))
            refuse(QStringLiteral("A comparison with ") + word());
        return comparison(op, a, expression(s));
    }
    if (accept(u"IS")) {
        if (negated)
            syntaxError(-1);
        const bool not_ = accept(u"NOT");
        expect(u"NULL");
        return combine(Expr::Plain,
                       QStringLiteral("(%1 IS %2NULL)").arg(a.sql, not_ ? QStringLiteral("NOT ") : QString()),
                       bit, {a});
    }
    Expr e;
    if (accept(u"LIKE")) {
        const Expr pattern = expression(s);
        // A bare NULL is treated as a short string here, and not as an int as elsewhere, because
        // LIKE works on text.
        const auto typeOf = [](const Expr &x) { return x.kind == Expr::Null ? Type::varchar(1) : x.type; };
        QString sql = QStringLiteral("t_like(%1, %2, %3, %4")
                          .arg(a.sql, typeCode(typeOf(a)), pattern.sql, typeCode(typeOf(pattern)));
        QList<Expr> parts{a, pattern};
        if (accept(u"ESCAPE")) {
            const Expr escape = expression(s);
            sql += QStringLiteral(", %1, %2").arg(escape.sql, typeCode(typeOf(escape)));
            parts << escape;
        }
        e = combine(Expr::Plain, sql + u')', bit, parts);
    } else if (accept(u"BETWEEN")) {
        const Expr low = additive(s);
        expect(u"AND");
        const Expr high = additive(s);
        // Two separate comparisons, so each bound is compared in the type it shares with the
        // value. The value's SQL appears twice.
        const Expr above = comparison(QStringLiteral(">="), a, low);
        const Expr below = comparison(QStringLiteral("<="), a, high);
        e = combine(Expr::Plain, QStringLiteral("(%1 AND %2)").arg(above.sql, below.sql), bit,
                    {above, below});
    } else if (accept(u"IN")) {
        e = inPredicate(s, a, false);
    } else {
        syntaxError();
    }
    // The negation goes around the finished test. NOT of an unknown result is still unknown, so a
    // NULL is found neither by LIKE nor by NOT LIKE.
    if (negated)
        return combine(Expr::Plain, QStringLiteral("(NOT %1)").arg(e.sql), bit, {e});
    return e;
}

Expr Compiler::comparison(const QString &op, const Expr &a, const Expr &b)
{
    // A NULL takes the type of the other side, and two of them count as int, so that a comparison
    // with NULL compiles and gives unknown when it runs.
    const Type ta = a.kind == Expr::Null ? (b.kind == Expr::Null ? Type::of(SqlType::Int) : b.type) : a.type;
    const Type tb = b.kind == Expr::Null ? ta : b.type;
    const Type type = check(Tsql::comparisonType(ta, tb));
    static const QHash<QString, QString> spelled = {{"!=", "<>"}, {"!<", ">="}, {"!>", "<="}};
    const QString sqlOp = spelled.value(op, op);
    // Binary values compare as if the shorter were padded with zero bytes.
    if (type.isBinary() && !type.isLarge())
        return combine(Expr::Plain,
                       QStringLiteral("(t_bintrim(%1) %2 t_bintrim(%3))")
                           .arg(castTo(a, type).sql, sqlOp, castTo(b, type).sql),
                       Type::of(SqlType::Bit), {a, b});
    // Both sides are cast to the common type. The collation follows the left side, and SQLite uses
    // an explicit one there for the whole comparison.
    return combine(Expr::Plain,
                   QStringLiteral("((%1)%2 %3 (%4))")
                       .arg(castTo(a, type).sql, collation(type), sqlOp, castTo(b, type).sql),
                   Type::of(SqlType::Bit), {a, b});
}

// The last parameter has no name because predicate() puts the NOT around the result itself.
Expr Compiler::inPredicate(Scope &s, const Expr &a, bool)
{
    if (!isPunct(u'('))
        syntaxError();
    const qsizetype close = closing(m_p);
    if (isWord(u"SELECT", 1)) {
        const Query q = within(m_p + 1, close, [&] { return query(s.level, QueryUse::In); });
        m_p = close + 1;
        if (q.types.size() != 1)
            fail(116, QStringLiteral(
                          "Only one expression can be specified in the select list when the subquery is not "
                          "introduced with EXISTS."));
        // The value and the subquery's column meet in one type, and writeQuery() is given it so
        // that the rows are already converted when they are compared.
        const Type ta = a.kind == Expr::Null ? q.types.first() : a.type;
        const Type type = check(Tsql::comparisonType(ta, q.types.first()));
        Expr e = combine(
            Expr::Plain,
            QStringLiteral("((%1)%2 IN (%3))")
                .arg(castTo(a, type).sql, collation(type), writeQuery(q, {type}, {QStringLiteral("c1")})),
            Type::of(SqlType::Bit), {a});
        e.subquery = true;
        return e;
    }
    ++m_p;
    QList<Expr> alternatives;
    for (;;) {
        const Expr e = expression(s);
        // A list is an OR of single comparisons, each with its own common type, so that 1 IN ('1',
        // 2.5) compares first as one type and then as another.
        alternatives << comparison(QStringLiteral("="), a, e);
        if (acceptPunct(u')'))
            break;
        expectPunct(u',');
    }
    // Written as a balanced tree like other ORs, so a list of many values does not nest too deep
    // for the engine. The value is also named as a part, beside the comparisons that contain it.
    return combine(Expr::Plain, balanced(alternatives, u"OR"), Type::of(SqlType::Bit),
                   QList<Expr>{a} + alternatives);
}

// ---- Catalogue texts -----------------------------------------------------------------------

// An expression of a table's definition over its columns, named as they stand.
CompiledExpression Compiler::tableExpression(const SampleDatabase &db, const SampleObject &table,
                                             bool isCondition)
{
    Level level;
    level.id = ++m_levels;
    Source s;
    s.exposed = table.name;
    s.owner = table.owner;
    s.table = table.name;
    s.database = db.name;
    // The columns have no alias in front, as the text is used where the table's own columns can be
    // named directly.
    for (const SampleColumn &c : table.columns)
        s.columns << SourceColumn{c.name, columnType(db, c), quotedName(c.name), std::nullopt};
    level.sources << s;
    Scope scope;
    scope.level = &level;
    scope.clause = QStringLiteral("CHECK");
    const Expr e = isCondition ? condition(scope) : expression(scope);
    if (!atEnd())
        syntaxError();
    // A definition is compiled once for the table and not for one batch, so there would be no
    // variable to bind.
    if (!m_out.parameters.isEmpty())
        refuse(QStringLiteral("A variable in a table's definition"));
    return CompiledExpression{e.kind == Expr::Null ? QStringLiteral("NULL") : e.sql, e.type};
}

Tsql::Result<SampleProcedure> Compiler::procedure(const SampleObject &object)
{
    try {
        expect(u"CREATE");
        if (!accept(u"PROC"))
            expect(u"PROCEDURE");
        // The name is read to get past it; the catalogue object already says which procedure this
        // is.
        if (dottedName(2).isEmpty())
            syntaxError();
        if (isPunct(u';'))
            refuse(QStringLiteral("A numbered procedure"));
        SampleProcedure p;
        // The parameters may stand in parentheses, and then the closing one is required.
        const bool parenthesized = acceptPunct(u'(');
        parameterDeclarations(p.parameters);
        if (parenthesized)
            expectPunct(u')');
        if (accept(u"WITH")) {
            do {
                if (!accept(u"RECOMPILE") && !accept(u"ENCRYPTION"))
                    syntaxError();
            } while (acceptPunct(u','));
        }
        if (accept(u"FOR"))
            expect(u"REPLICATION");
        expect(u"AS");
        if (atEnd())
            syntaxError();
        // Just the header is compiled. The body is kept as written, from its first token on, with
        // its comments and layout.
        p.body = m_text.mid(tok().start);
        // The body's lines are counted from its first line in the source.
        p.bodyLine = tok().line;
        const qsizetype bodyStart = tok().start;
        p.bodyLine = m_text.left(bodyStart).count(u'\n') + 1;
        Q_UNUSED(object)
        return p;
    } catch (const Failure &f) {
        // The reply is turned back into a plain Error, as this result type wants it; value(0)
        // gives a default item and does not fail if the reply were empty.
        const ReplyItem first = f.reply.items().value(0);
        return Error{first.number, first.severity, first.state, first.text};
    }
}

// "@a int, @b nvarchar(10) = N'x' OUTPUT": the parameters a procedure or sp_executesql declares,
// into `list` as they are read.
void Compiler::parameterDeclarations(QList<SampleProcedure::Parameter> &list)
{
    // The loop runs as long as a variable stands ahead, so a procedure without parameters gives an
    // empty list and consumes nothing.
    while (kind() == TokenKind::Variable) {
        SampleProcedure::Parameter param;
        param.name = text();
        ++m_p;
        accept(u"AS");
        param.type = parseType(false);
        accept(u"VARYING");
        if (isOp(u"=")) {
            ++m_p;
            Scope scope;
            Expr value;
            if (isOp(u"-")) {
                ++m_p;
                // A negative default is computed as 0 - value, because the sign and the number are
                // separate tokens. Apart from that a default is a single literal or NULL.
                value = binary(u'-', constant(0, integer()), literal());
            } else if (isWord(u"NULL")) {
                value = primary(scope);
            } else {
                value = literal();
            }
            param.hasDefault = true;
            // Stored already converted to the parameter's type, so a default that does not convert
            // is reported when the header is read and not at a call.
            param.defaultSql = implicitSql(value, param.type);
        }
        if (accept(u"OUTPUT") || accept(u"OUT"))
            param.output = true;
        list << param;
        if (!acceptPunct(u','))
            break;
    }
}

// A list of parameters alone, as far as it reads.
QList<SampleProcedure::Parameter> Compiler::parameterList()
{
    QList<SampleProcedure::Parameter> list;
    try {
        // An error ends the reading but is not reported. The parameters before it are kept,
        // because they were added to the list one at a time.
        parameterDeclarations(list);
    } catch (const Failure &) {
    }
    return list;
}

} // namespace

Compiled compileStatement(const QString &text, const QList<Token> &tokens, const CompileContext &context)
{
    // The Compiler lives until the end of this line, and so do the references it holds to the
    // arguments.
    return Compiler(text, tokens, context).statement();
}

Compiled compileCondition(const QString &text, const QList<Token> &tokens, const CompileContext &context)
{
    return Compiler(text, tokens, context).searchCondition();
}

QList<SampleProcedure::Parameter> readParameterList(const QString &text, const CompileContext &context)
{
    return Compiler(text, tokenize(text), context).parameterList();
}

Tsql::Result<SampleProcedure> readProcedure(const SampleObject &procedure, const CompileContext &context)
{
    return Compiler(procedure.text, tokenize(procedure.text), context).procedure(procedure);
}

Tsql::Result<CompiledExpression> compileTableExpression(const QString &text, const SampleDatabase &db,
                                                        const SampleObject &table,
                                                        const CompileContext &context, bool isCondition)
{
    try {
        // A changed copy of the context: inView drops the schema from table names and refuses
        // tables of other databases, as a definition must keep its meaning wherever its database
        // is attached.
        CompileContext inView = context;
        inView.inView = true;
        return Compiler(text, tokenize(text), inView).tableExpression(db, table, isCondition);
    } catch (const Failure &f) {
        const ReplyItem first = f.reply.items().value(0);
        return Error{first.number, first.severity, first.state, first.text};
    }
}

namespace
{

// The source of a default or rule bound to a type ("dbo.dfZero"), and where what follows its AS
// begins (-1 when there is no such object).
QString boundSource(const SampleDatabase &db, const QString &bound, qsizetype *from)
{
    *from = -1;
    // The bound name has the form owner.name and is split at its first dot.
    const qsizetype dot = bound.indexOf(u'.');
    const SampleObject *o = bound.isEmpty() ? nullptr : db.object(bound.left(dot), bound.mid(dot + 1));
    if (!o)
        return {};
    // The search goes by tokens, so an AS within a comment, a string or a longer word is not taken
    // for the keyword. The first one ends the header of the object.
    for (const Token &t : tokenize(o->text)) {
        if (t.kind == TokenKind::Word && tokenText(o->text, t).compare(u"AS", Qt::CaseInsensitive) == 0) {
            *from = t.end;
            break;
        }
    }
    return o->text;
}

} // namespace

QString castSql(const QString &sql, const Tsql::Type &from, const Tsql::Type &to)
{
    // Equal types need no call, which keeps the SQL short and leaves a plain column plain.
    return from == to ? sql
                      : QStringLiteral("t_cast(%1, %2, %3)")
                            .arg(sql, quotedText(from.code()), quotedText(to.code()));
}

QString liveTableName(const LiveTable &t)
{
    // temp is SQLite's schema for temporary tables, which belong to one connection, so each
    // session reads its own copy. Schema, owner and table are joined into one name, so tables of
    // the same name in two databases stay apart.
    return QStringLiteral("temp.") + quotedName(t.schema + u'.' + t.table->owner + u'.' + t.table->name);
}

QString columnDefault(const SampleDatabase &db, const SampleColumn &column)
{
    // A default of the column itself comes before one bound to its type.
    if (!column.defaultText.isEmpty())
        return column.defaultText;
    const SampleDomain *d = db.domain(column.type);
    qsizetype from = -1;
    const QString source = d ? boundSource(db, d->defaultName, &from) : QString();
    // What stands after AS is the default's expression; a type without a bound default gives an
    // empty text, which callers take as none.
    return from < 0 ? QString() : source.mid(from).trimmed();
}

QString columnRule(const SampleDatabase &db, const SampleColumn &column)
{
    const SampleDomain *d = db.domain(column.type);
    qsizetype from = -1;
    const QString source = d ? boundSource(db, d->rule, &from) : QString();
    if (from < 0)
        return {};
    // The rule's variable is the column.
    const QString bracketed = u'[' + QString(column.name).replace(u']', QStringLiteral("]]")) + u']';
    // The rule's text is copied piece by piece with the variables exchanged: a rule "@v > 0" on a
    // column qty becomes "[qty] > 0". A closing bracket in the column's name is doubled so that it
    // does not end the name.
    QString condition;
    qsizetype at = from;
    // Going by tokens leaves an @ inside a string alone. The positions count from the start of the
    // source, so what comes before the AS is skipped.
    for (const Token &t : tokenize(source)) {
        if (t.start < from || t.kind != TokenKind::Variable)
            continue;
        condition += source.mid(at, t.start - at) + bracketed;
        at = t.end;
    }
    return (condition + source.mid(at)).trimmed();
}

Tsql::Type columnType(const SampleDatabase &db, const SampleColumn &column)
{
    // Goes through resultColumn() so that the type agrees with what clients are told about the
    // column.
    const Column c = SampleRules::resultColumn(db, column);
    // A decimal without a precision gets 18, which is T-SQL's default.
    if (c.type == SqlType::Decimal || c.type == SqlType::Numeric)
        return Type::of(c.type, 0, c.precision > 0 ? c.precision : 18, c.scale);
    return Type::of(c.type, c.size > 0 ? c.size : 0);
}

QString storageDeclaration(const Tsql::Type &type)
{
    // "INT", not "INTEGER": a key of one INTEGER column would be the engine's row number.
    if (type.isInteger())
        return QStringLiteral("INT");
    if (type.isApprox())
        return QStringLiteral("REAL");
    // Exact numbers are kept as text because REAL is a double and would lose digits beyond about
    // 15. The collation makes the text compare by value.
    if (type.isExact())
        return QStringLiteral("TEXT COLLATE tsql_num");
    if (type.isBinary())
        return QStringLiteral("BLOB");
    if (type.isString() && !type.isLarge())
        return QStringLiteral("TEXT COLLATE tsql_ci");
    // What is left, large strings among it, is kept as text in SQLite's own order.
    return QStringLiteral("TEXT");
}

} // namespace Standin

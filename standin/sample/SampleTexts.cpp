// The sample server's answers to the statements that read and change single objects: sources
// (sp_helptext, syscomments), creation texts (columns, keys, checks, sp_MStablekeys,
// sp_MStablerefs, domains), the script generator's list of every index,
// settings (OBJECTPROPERTY), index keys, dependencies, and the drops, trigger switches and
// index rebuilds that the object pages send.
#include "standin/sample/SampleRules.h"

#include <QMutex>
#include <QSet>

#include <algorithm>

namespace Standin::SampleRules
{

namespace
{

// A bracketed identifier, "]]" inside for "]".
const QString Bracketed = QStringLiteral("\\[(?:[^\\]]|\\]\\])*\\]");
// A string literal, N prefix allowed, its text captured.
const QString Literal = QStringLiteral("N?'((?:[^']|'')*)'");

// What the statements change while the server runs: which triggers are disabled.
struct SampleState {
    // Held by triggerDisabled and setTriggerDisabled for as long as they touch the two sets below.
    // New code that reads or changes the sets has to take it too, because the rules that share
    // this state each have their own copy of the pointer and not of the sets.
    QMutex mutex;
    // Triggers that a DISABLE statement switched off. The database name in the key is in lower
    // case, so that the spelling a connection used does not matter, and it keeps a trigger apart
    // from one with the same id in another database.
    QSet<QPair<QString, int>> disabled;   // database, trigger id
    // Needed because the catalogue's own flag is only read here and never reset: without this set
    // a trigger that the catalogue marks as disabled would stay so after an ENABLE.
    QSet<QPair<QString, int>> switchedOn; // triggers the sample disables but a statement enabled
};

using StatePtr = std::shared_ptr<SampleState>;

// Joins the catalogue's flag with what statements have changed since. A trigger with the flag set
// and in neither set counts as disabled; after ENABLE its key is in switchedOn and the answer is
// false; after a later DISABLE its key is in disabled, which is looked at first, and the answer is
// true again.
bool triggerDisabled(const StatePtr &state, const QString &database, const SampleObject &trigger)
{
    // The lock lasts until the function returns, so both lookups see the sets as one statement
    // left them and not halfway through a switch.
    QMutexLocker lock(&state->mutex);
    const QPair<QString, int> key{database.toLower(), trigger.id};
    return state->disabled.contains(key) || (trigger.disabled && !state->switchedOn.contains(key));
}

// Records the last switch of a trigger. After a call the key is in exactly one of the two sets,
// whatever was there before, so that repeating a switch changes nothing more. The catalogue's
// object is used for its id only.
void setTriggerDisabled(const StatePtr &state, const QString &database, const SampleObject &trigger, bool off)
{
    QMutexLocker lock(&state->mutex);
    const QPair<QString, int> key{database.toLower(), trigger.id};
    // Both sets change under the same lock. If ENABLE left the key in disabled, triggerDisabled
    // would go on answering true, since it looks there before it looks at switchedOn.
    if (off) {
        state->disabled.insert(key);
        state->switchedOn.remove(key);
    } else {
        state->disabled.remove(key);
        state->switchedOn.insert(key);
    }
}

// Makes a rule for statements typed in any case and spacing: "i" ignores case, "s" lets a dot
// match line ends, and blanks are allowed at both ends. The pattern is joined in without a group
// around it, so a choice with "|" at its top level needs its own group, and a group that is not to
// shift the capture numbers must be written "(?:".
Rule regexRule(const QString &pattern)
{
    return Rule::regex(QStringLiteral("(?is)\\s*") + pattern + QStringLiteral("\\s*"));
}

// Looks up an object in the request's current database. It gives null when there is no such
// database, when the object is not there and when the object is not visible to the request's
// server version, so that the callers treat all three as an object that does not exist.
const SampleObject *byOwnerAndName(const CatalogPtr &catalog, const Request &request, const QString &owner,
                                   const QString &name)
{
    const SampleDatabase *db = currentDatabase(catalog, request);
    const SampleObject *o = db ? db->object(owner, name) : nullptr;
    return o && visible(*o, request.version) ? o : nullptr;
}

// The object a bracketed two-part name (or one part, then dbo's) names.
const SampleObject *byQuotedName(const CatalogPtr &catalog, const Request &request, const QString &quoted)
{
    // The parts decide where to look: "[sales].[orders]" is searched under sales, "[orders]" alone
    // under dbo. A name with three parts or more, or none, falls through to null.
    const QStringList parts = splitObjectName(quoted);
    if (parts.size() == 2)
        return byOwnerAndName(catalog, request, parts.at(0), parts.at(1));
    if (parts.size() == 1)
        return byOwnerAndName(catalog, request, QStringLiteral("dbo"), parts.at(0));
    return nullptr;
}

// Finds an index of a table by name without regard to case. A null table gives null, so a failed
// table lookup can be passed straight in; a result that is not null therefore also proves that the
// table was found, which indexInfoRule relies on.
const SampleIndex *indexOf(const SampleObject *table, const QString &name)
{
    if (!table)
        return nullptr;
    for (const SampleIndex &index : table->indexes) {
        if (index.name.compare(name, Qt::CaseInsensitive) == 0)
            return &index;
    }
    return nullptr;
}

// Finds a column by name without regard to case. As with indexOf, a null table is allowed and
// gives null, which lets isIdentityRule pass on the result of objectId unchecked.
const SampleColumn *columnOf(const SampleObject *table, const QString &name)
{
    if (!table)
        return nullptr;
    for (const SampleColumn &c : table->columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Collects the objects of one xtype that belong to a parent: "TR" for its triggers, "C" for its
// checks, "F" for its foreign keys. The current database is used without a test, so call this only
// after the parent has been found in it. The pointers lead into the catalogue's list and keep its
// order.
QList<const SampleObject *> children(const CatalogPtr &catalog, const Request &request,
                                     const SampleObject &parent, const QString &xtype)
{
    QList<const SampleObject *> list;
    for (const SampleObject &o : currentDatabase(catalog, request)->objects) {
        if (o.parentId == parent.id && o.xtype == xtype)
            list << &o;
    }
    return list;
}

// The rows sp_helptext gives: the source line by line, each with its own line end, a line
// longer than 255 characters cut into rows of 255.
Rows helpTextRows(const QString &text)
{
    // Stays empty for an empty text, because the loop below is then never entered; helpTextRule
    // answers such an object with an error before it comes here.
    Rows rows;
    qsizetype at = 0;
    while (at < text.size()) {
        // The end is put one past the line feed, so the line feed stays with its line. A last line
        // without one ends at the end of the text. In both cases the end lies beyond the start, so
        // the outer loop moves on each time.
        qsizetype end = text.indexOf(u'\n', at);
        end = end < 0 ? text.size() : end + 1;
        // Cuts one line at a time, so a row never holds parts of two lines. A line of 600
        // characters, its line feed included, gives rows of 255, 255 and 90; qMin keeps the last
        // piece from reaching into the next line.
        for (qsizetype piece = at; piece < end; piece += 255)
            rows << Row{text.mid(piece, qMin<qsizetype>(255, end - piece))};
        at = end;
    }
    return rows;
}

// Answers sp_helptext with or without exec in front. An unknown object is told apart from one that
// has no text: the first gets error 15009, the second 15197, and only then are rows built. The
// optional exec is in a group that does not capture, so capture 1 is the object's name.
Rule helpTextRule(const CatalogPtr &catalog)
{
    return regexRule(QStringLiteral("(?:exec(?:ute)?\\s+)?sp_helptext\\s+") + Literal)
        .respond([catalog](const Request &request) {
            // The capture still has its quotes doubled as in the statement. The unquoted form is
            // for the messages; objectId is given the capture as it was typed.
            const QString name = unquote(request.captures.value(1));
            const SampleObject *o = objectId(catalog, request, request.captures.value(1));
            if (!o) {
                return Reply().error(15009, QStringLiteral("The object '%1' does not exist in database '%2'.")
                                                .arg(name, request.database));
            }
            if (o->text.isEmpty())
                return Reply().error(15197, QStringLiteral("There is no text for object '%1'.").arg(name));
            return Reply().resultSet({Column(QStringLiteral("Text"), SqlType::NVarChar, 255)},
                                     helpTextRows(o->text));
        });
}

// The pattern is made from the statement's own text, with the '%s' as capture 1. Each of the
// object's comment rows becomes a row of the result with the object's name repeated beside it. An
// unknown object gives the two columns without rows and not an error, as a SELECT that finds
// nothing does.
Rule ruleTextRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select o.name, cast(c.ctext as varchar(8000)) as stext from sysobjects o inner join "
                   "syscomments c on c.id = o.id where o.id = object_id('%s')")))
        .respond([catalog](const Request &request) {
            Rows rows;
            if (const SampleObject *o = objectId(catalog, request, request.captures.value(1))) {
                for (const QString &row : o->commentRows())
                    rows << Row{o->name, row};
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("stext"), SqlType::VarChar, 8000)},
                                     rows);
        });
}

// Answers the source of a default that stands on its own, found by name and owner. The rows come
// from commentRows as in ruleTextRule, but in the fixed width that the statement's cast to
// char(500) asks for.
Rule defaultTextRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select o.name, cast(c.ctext as char(500)) as stext from sysobjects o inner join "
                   "syscomments c on c.id = o.id where o.name = '%s' and type = 'D' and parent_obj = 0 and "
                   "o.uid = (select uid from sysusers where name = '%s')")))
        .respond([catalog](const Request &request) {
            Rows rows;
            // The statement names the object first and the owner second, while byOwnerAndName
            // wants the owner first, hence capture 2 before capture 1.
            const SampleObject *o = byOwnerAndName(catalog, request, unquote(request.captures.value(2)),
                                                   unquote(request.captures.value(1)));
            // Carries out the statement's "type = 'D' and parent_obj = 0". A default that belongs
            // to a column is a "D" object too, but has its table as parent, and must not be found
            // here.
            if (o && o->xtype == QLatin1String("D") && o->parentId == 0) {
                // A char(500) value has its full width: a row of 40 characters gets 460 blanks
                // added, and one of 700 keeps its first 500, because the last argument of
                // leftJustified allows it to cut.
                for (const QString &row : o->commentRows())
                    rows << Row{o->name, row.leftJustified(500, u' ', true)};
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("stext"), SqlType::Char, 500)},
                                     rows);
        });
}

// True if either bit is set. indexInfoRule reports it as isstat, and dropRule uses it to decide
// whether an entry belongs to DROP STATISTICS or to DROP INDEX, so a change here alters both.
bool isStatistics(const SampleIndex &index)
{
    return index.status & (SampleIndex::Hypothetical | SampleIndex::AutoStatistics);
}

// Answers one index of one table. The statement gives the index name first and the table second,
// so capture 1 is looked up among the indexes of the object in capture 2.
Rule indexInfoRule(const CatalogPtr &catalog)
{
    return Rule::
        regex(templatePattern(QStringLiteral(
                  "select (si.status & 2) as status, si.indid, so.name as relname, si.name as idname, (case  "
                  "when ((si.status & 32) > 0) or ((si.status & 8388608) > 0) then 1 else 0 end) as isstat "
                  "from "
                  "sysindexes si left join sysobjects so on si.id = so.id where si.name = '%s' and so.id = "
                  "OBJECT_ID('%s')")))
            .respond([catalog](const Request &request) {
                Rows rows;
                const SampleObject *table = objectId(catalog, request, request.captures.value(2));
                // A table that was not found makes indexOf return null, so inside this block the
                // table can be used without another test. Otherwise the result has its columns and
                // no rows.
                if (const SampleIndex *index = indexOf(table, unquote(request.captures.value(1)))) {
                    // The status column holds the masked bit itself, as the statement's "si.status
                    // & 2" does, and not 0 or 1 as isstat does.
                    rows << Row{index->status & SampleIndex::Unique, index->indid, table->name, index->name,
                                isStatistics(*index) ? 1 : 0};
                }
                return Reply().resultSet({Column(QStringLiteral("status"), SqlType::Int),
                                          Column(QStringLiteral("indid"), SqlType::SmallInt),
                                          Column(QStringLiteral("relname"), SqlType::NVarChar, 128),
                                          Column(QStringLiteral("idname"), SqlType::NVarChar, 128),
                                          Column(QStringLiteral("isstat"), SqlType::Int)},
                                         rows);
            });
}

// INDEX_COL of a key position, with INDEXKEY_PROPERTY's IsDescending beside it when asked.
Rule indexColumnRule(const CatalogPtr &catalog)
{
    // Both %1 are replaced by the literal's pattern, and each captures. Captures 1 to 3 are the
    // table, the index id and the key position of INDEX_COL; capture 4 is the whole second
    // expression and is empty if the statement leaves it out. The answer takes both columns from
    // captures 1 to 3 and uses capture 4 only to see whether the direction was asked for.
    return regexRule(
               QStringLiteral("select\\s+INDEX_COL\\s*\\(\\s*%1\\s*,\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*\\)"
                              "(\\s*,\\s*INDEXKEY_PROPERTY\\s*\\(\\s*OBJECT_ID\\s*\\(\\s*%1\\s*\\)\\s*,\\s*"
                              "(-?\\d+)\\s*,\\s*(-?\\d+)\\s*,\\s*'IsDescending'\\s*\\))?")
                   .arg(Literal))
        .respond([catalog](const Request &request) {
            // Keys stored descending and the function that reports them came with SQL Server 2000.
            if (!request.captures.value(4).isEmpty() && request.version == ServerVersion::Sql70)
                return Reply().error(
                    195, QStringLiteral("'INDEXKEY_PROPERTY' is not a recognized function name."), 15);
            const SampleObject *table = objectId(catalog, request, request.captures.value(1));
            const int indid = request.captures.value(2).toInt();
            const int position = request.captures.value(3).toInt();
            // Both values start as NULL and stay so when the table, the index id or the position
            // does not exist. The answer still has its one row, since a SELECT of functions
            // without a FROM gives one in any case.
            QVariant name;
            QVariant descending;
            if (table) {
                for (const SampleIndex &index : table->indexes) {
                    // Positions count from 1 and the list from 0, so position 2 reads
                    // columns.at(1). The range test has to come before at(), which must not be
                    // given an index outside the list; 0, negative numbers and positions past the
                    // last key leave NULL.
                    if (index.indid == indid && position >= 1 && position <= index.columns.size()) {
                        name = index.columns.at(position - 1);
                        // Uses value() and not at(), so a position that has no entry in the list
                        // of directions counts as ascending and gives 0.
                        descending = index.descending.value(position - 1) ? 1 : 0;
                    }
                }
            }
            Columns columns{Column(QString(), SqlType::NVarChar, 128)};
            Row row{name};
            // The second column and its value are added together, so the row has as many values as
            // there are columns in either form of the statement.
            if (!request.captures.value(4).isEmpty()) {
                columns << Column(QString(), SqlType::Int);
                row << descending;
            }
            return Reply().resultSet(columns, {row});
        });
}

// ExecIsQuotedIdentOn, ExecIsAnsiNullsOn and ExecIsTriggerDisabled of an object; NULL for an
// object without such settings or none at all.
QVariant objectProperty(const StatePtr &state, const Request &request, const SampleObject *o,
                        const QString &property)
{
    if (!o || !o->hasExecSettings())
        return {};
    // This setting and the next come from the catalogue alone. Property names are compared without
    // regard to case, as they reach here the way the statement spelled them.
    if (property.compare(QLatin1String("ExecIsQuotedIdentOn"), Qt::CaseInsensitive) == 0)
        return o->quotedIdentifier ? 1 : 0;
    if (property.compare(QLatin1String("ExecIsAnsiNullsOn"), Qt::CaseInsensitive) == 0)
        return o->ansiNulls ? 1 : 0;
    // The one property that follows the running state: triggerDisabled adds the switches made by
    // ALTER TABLE to the catalogue's flag. Procedures, views and other objects that are not
    // triggers get NULL and not 0.
    if (property.compare(QLatin1String("ExecIsTriggerDisabled"), Qt::CaseInsensitive) == 0)
        return o->xtype == QLatin1String("TR")
                   ? QVariant(triggerDisabled(state, request.database, *o) ? 1 : 0)
                   : QVariant();
    // A property name that is none of the three also gives NULL and no error.
    return {};
}

// Capture 1 is the object and capture 2 the property's name. The answer is always one row, with
// NULL in it when the object is not found, because objectProperty accepts a null object.
Rule objectPropertyRule(const CatalogPtr &catalog, const StatePtr &state)
{
    return regexRule(QStringLiteral(
                         "select\\s+OBJECTPROPERTY\\s*\\(\\s*object_id\\s*\\(\\s*%1\\s*\\)\\s*,\\s*'(\\w+)'"
                         "\\s*\\)")
                         .arg(Literal))
        .respond([catalog, state](const Request &request) {
            const SampleObject *o = objectId(catalog, request, request.captures.value(1));
            return Reply().resultSet({Column(QString(), SqlType::Int)},
                                     {Row{objectProperty(state, request, o, request.captures.value(2))}});
        });
}

// The longer form of the question for triggers, with the property fixed. It has to be given the
// same state as triggerSwitchRule: after a DISABLE of a trigger this statement must answer 1, and
// after an ENABLE 0.
Rule triggerStateRule(const CatalogPtr &catalog, const StatePtr &state)
{
    return Rule::regex(templatePattern(QStringLiteral("declare @id int set @id= object_id('%s') select "
                                                      "OBJECTPROPERTY( @id, 'ExecIsTriggerDisabled')")))
        .respond([catalog, state](const Request &request) {
            const SampleObject *o = objectId(catalog, request, request.captures.value(1));
            return Reply().resultSet(
                {Column(QString(), SqlType::Int)},
                {Row{objectProperty(state, request, o, QStringLiteral("ExecIsTriggerDisabled"))}});
        });
}

// Carries out ALTER TABLE ... ENABLE or DISABLE TRIGGER by writing to the shared state, where
// objectProperty reads it. The catalogue itself is not changed. The table is checked before the
// trigger, so a statement with both names wrong gets the table's error 4902.
Rule triggerSwitchRule(const CatalogPtr &catalog, const StatePtr &state)
{
    // The pattern for a bracketed name has no capture of its own, so the numbers are simple: 1 is
    // the table with or without its owner, 2 the word ENABLE or DISABLE, 3 the trigger.
    return regexRule(QStringLiteral("ALTER\\s+TABLE\\s+((?:%1\\.)?%1)\\s+(ENABLE|DISABLE)\\s+TRIGGER\\s+(%1)")
                         .arg(Bracketed))
        .respond([catalog, state](const Request &request) {
            const SampleObject *table = byQuotedName(catalog, request, request.captures.value(1));
            if (!table) {
                return Reply().error(4902,
                                     QStringLiteral("Cannot alter table '%1' because this table does not "
                                                    "exist in database '%2'.")
                                         .arg(request.captures.value(1), request.database));
            }
            // Takes the brackets off the name, since the catalogue's names are compared without
            // them. A trigger written with brackets would otherwise never match.
            const QString trigger = splitObjectName(request.captures.value(3)).value(0);
            // Only the triggers of this table are searched. A trigger that exists on another table
            // is answered with error 3701 and keeps its state.
            for (const SampleObject *o : children(catalog, request, *table, QStringLiteral("TR"))) {
                if (o->name.compare(trigger, Qt::CaseInsensitive) == 0) {
                    // The pattern matches the word in any case, so it is compared without regard
                    // to case as well. "disable" gives true and switches the trigger off; the only
                    // other word the pattern lets through is ENABLE, which gives false.
                    setTriggerDisabled(state, request.database, *o,
                                       request.captures.value(2).compare(QLatin1String("DISABLE"),
                                                                         Qt::CaseInsensitive) == 0);
                    return Reply();
                }
            }
            return Reply().error(3701, QStringLiteral("Cannot find the trigger '%1'.").arg(trigger));
        });
}

// DROP of an object named [owner].[name], of an index or statistics named
// [owner].[table].[index], and sp_droptype of a type named in a literal.
Rule dropRule(const CatalogPtr &catalog)
{
    // Answers a DROP by checking that the named object exists and is of the named kind. Nothing is
    // taken out of the catalogue, so the object is still found by later statements and the same
    // DROP succeeds again. Capture 2 is the whole name of one to three parts.
    return regexRule(
               QStringLiteral("DROP\\s+(TABLE|PROCEDURE|VIEW|FUNCTION|DEFAULT|RULE|TRIGGER|INDEX|STATISTICS)"
                              "\\s+((?:%1\\.){0,2}%1)")
                   .arg(Bracketed))
        .respond([catalog](const Request &request) {
            // The xtypes that each word may drop; FUNCTION covers three of them. INDEX and
            // STATISTICS are left out because they are not objects with an xtype but entries of a
            // table's index list, and have a branch of their own below.
            static const QMap<QString, QStringList> kinds{
                {"TABLE", {"U"}},   {"PROCEDURE", {"P"}},
                {"VIEW", {"V"}},    {"FUNCTION", {"FN", "IF", "TF"}},
                {"DEFAULT", {"D"}}, {"RULE", {"R"}},
                {"TRIGGER", {"TR"}}};
            // The pattern accepts any case, while the map's keys and the comparisons below are in
            // capitals.
            const QString kind = request.captures.value(1).toUpper();
            const QString name = request.captures.value(2);
            const QStringList parts = splitObjectName(name);
            bool found = false;
            if (kind == QLatin1String("INDEX") || kind == QLatin1String("STATISTICS")) {
                // An index is named by owner, table and index. With fewer parts nothing is looked
                // up, found stays false and the statement ends in error 3701.
                if (parts.size() == 3) {
                    const SampleIndex *index =
                        indexOf(byOwnerAndName(catalog, request, parts.at(0), parts.at(1)), parts.at(2));
                    // The entry must be of the kind that the statement names. For an ordinary
                    // index isStatistics is false: DROP INDEX compares false with false and finds
                    // it, DROP STATISTICS compares false with true and does not.
                    found = index && isStatistics(*index) == (kind == QLatin1String("STATISTICS"));
                }
            } else if (parts.size() <= 2) {
                const SampleObject *o = byQuotedName(catalog, request, name);
                // An object of the wrong kind counts as missing, so DROP VIEW with the name of a
                // table gets the same error 3701 as a name that does not exist.
                found = o && kinds.value(kind).contains(o->xtype);
            }
            if (!found) {
                return Reply().error(3701,
                                     QStringLiteral("Cannot drop the %1 '%2', because it does not exist in "
                                                    "the system catalog.")
                                         .arg(kind.toLower(), name));
            }
            return Reply();
        });
}

// Like dropRule, this only checks and answers; the domain stays in the catalogue. Success is
// reported by a message and not by a silent reply.
Rule dropTypeRule(const CatalogPtr &catalog)
{
    return regexRule(QStringLiteral("(?:exec(?:ute)?\\s+)?sp_droptype\\s+") + Literal)
        .respond([catalog](const Request &request) {
            const QString name = unquote(request.captures.value(1));
            const SampleDatabase *db = currentDatabase(catalog, request);
            if (!db || !db->domain(name))
                return Reply().error(15109, QStringLiteral("The type '%1' does not exist.").arg(name));
            return Reply().info(0, QStringLiteral("Type has been dropped."));
        });
}

// Checks the table first and then the index among the table's own, so that a wrong table gives
// error 2501 and a wrong index 2727. Nothing is rebuilt; a match is answered with the DBCC
// completion message.
Rule reindexRule(const CatalogPtr &catalog)
{
    // Capture 1 is the table as a string literal and capture 2 the index in brackets. That is why
    // the two go different ways below: the first through objectId, the second through
    // splitObjectName.
    return regexRule(
               QStringLiteral("DBCC\\s+DBREINDEX\\s*\\(\\s*%1\\s*,\\s*(%2)\\s*\\)").arg(Literal, Bracketed))
        .respond([catalog](const Request &request) {
            const SampleObject *table = objectId(catalog, request, request.captures.value(1));
            if (!table) {
                return Reply().error(2501,
                                     QStringLiteral("Could not find a table or object named '%1'. Check "
                                                    "sysobjects.")
                                         .arg(unquote(request.captures.value(1))));
            }
            const QString index = splitObjectName(request.captures.value(2)).value(0);
            if (!indexOf(table, index)) {
                return Reply().error(2727, QStringLiteral("Cannot find index '%1'.").arg(index));
            }
            return Reply().info(2528, DbccCompleted, 10);
        });
}

// ---- table texts

int typeLength(const SampleColumn &c, const SampleDatabase &db)
{
    // Looks in three places, and the first that knows wins: the column's own length, then the
    // domain that the column has as its type, then the fixed sizes. A varchar column with length
    // 40 gives 40, an int column without one gives 4, and a type in none of them gives 0, the
    // default of QMap::value.
    if (c.length)
        return c.length;
    if (const SampleDomain *d = db.domain(c.type))
        return d->length;
    static const QMap<QString, int> sizes{
        {"int", 4},      {"smallint", 2},      {"tinyint", 1}, {"bit", 1},    {"money", 8},
        {"datetime", 8}, {"smalldatetime", 4}, {"text", 16},   {"ntext", 16}, {"image", 16},
        {"float", 8},    {"decimal", 9},       {"numeric", 9}, {"real", 4}};
    return sizes.value(c.type.toLower());
}

// Increment and seed are both read from the table in capture 1. The answer always has one row,
// with NULL in both columns if the table is not found or has no identity column.
Rule identityRule(const CatalogPtr &catalog)
{
    return regexRule(QStringLiteral(
                         "select\\s+IDENT_INCR\\s*\\(\\s*%1\\s*\\)\\s*,\\s*IDENT_SEED\\s*\\(\\s*%1\\s*\\)")
                         .arg(Literal))
        .respond([catalog](const Request &request) {
            QVariant increment;
            QVariant seed;
            if (const SampleObject *table = objectId(catalog, request, request.captures.value(1))) {
                for (const SampleColumn &c : table->columns) {
                    if (c.identity) {
                        increment = c.increment;
                        seed = c.seed;
                    }
                }
            }
            return Reply().resultSet({Column::decimal(QString(), 38, 0), Column::decimal(QString(), 38, 0)},
                                     {Row{increment, seed}});
        });
}

// Answers the columns of a table with one row each, in the catalogue's order. The result columns
// have to keep the order of the values in the row below, since they are matched by position only.
Rule columnsRule(const CatalogPtr &catalog)
{
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select c.id, name, colorder as pos, case isnullable when 0 then 'NO' else 'YES' end as "
                   "isnull, (select text from syscomments where id = cdefault and text not like '%create "
                   "default%' ) as dflt, object_name(cdefault) as dfltname, (case  when xusertype in (231, "
                   "239) then length/2 else length end) as len, xscale as scale, xprec as pres, "
                   "type_name(xusertype) as type, (select text from syscomments where id = c.id and "
                   "number=c.colorder) as cmpt from syscolumns c (nolock)where id = object_id(%l)")))
        .respond([catalog](const Request &request) {
            Rows rows;
            // The statement's %l leaves two captures for its one literal, and codePageText makes
            // the name from the pair. The patterns with '%s' leave only one.
            if (const SampleObject *table = objectId(
                    catalog, request, codePageText(request.captures.value(1), request.captures.value(2)))) {
                const SampleDatabase &db = *currentDatabase(catalog, request);
                // Counts the columns from 1. It is raised inside the row itself, so the first
                // column gets 1, and it starts again for each request.
                int pos = 0;
                for (const SampleColumn &c : table->columns) {
                    // Precision and scale are filled in for few types: decimal(12,2) gives 12 and
                    // 2, int gives 10 and 0, and other types give 0 and 0. A column whose type is
                    // a domain is compared by the domain's name and so gets 0 for both.
                    const bool isDecimal =
                        c.type.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0 ||
                        c.type.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;
                    const bool isInt = c.type.compare(QLatin1String("int"), Qt::CaseInsensitive) == 0;
                    // Default text, default name and computed text are empty strings in the
                    // catalogue when a column has none. They are turned into NULL, which is what
                    // the statement's subqueries give when they find no row.
                    rows << Row{table->id,
                                c.name,
                                ++pos,
                                c.nullable ? QStringLiteral("YES") : QStringLiteral("NO"),
                                c.defaultText.isEmpty() ? QVariant() : QVariant(c.defaultText),
                                c.defaultName.isEmpty() ? QVariant() : QVariant(c.defaultName),
                                typeLength(c, db),
                                isDecimal ? c.scale : 0,
                                isDecimal ? c.precision
                                : isInt   ? 10
                                          : 0,
                                c.type,
                                c.computed.isEmpty() ? QVariant() : QVariant(c.computed)};
                }
            }
            return Reply().resultSet({Column(QStringLiteral("id"), SqlType::Int),
                                      Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("pos"), SqlType::SmallInt),
                                      Column(QStringLiteral("isnull"), SqlType::VarChar, 3),
                                      Column(QStringLiteral("dflt"), SqlType::NVarChar, 4000),
                                      Column(QStringLiteral("dfltname"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("len"), SqlType::Int),
                                      Column(QStringLiteral("scale"), SqlType::TinyInt),
                                      Column(QStringLiteral("pres"), SqlType::TinyInt),
                                      Column(QStringLiteral("type"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("cmpt"), SqlType::NVarChar, 4000)},
                                     rows);
        });
}

// Capture 1 is the table and capture 2 the column. There are three answers, in one row each time:
// 1 for an identity column, 0 for another column, and NULL if the table or the column is not
// found.
Rule isIdentityRule(const CatalogPtr &catalog)
{
    return regexRule(QStringLiteral(
                         "select\\s+COLUMNPROPERTY\\s*\\(\\s*OBJECT_ID\\s*\\(\\s*%1\\s*\\)\\s*,\\s*%1\\s*,"
                         "\\s*'IsIdentity'\\s*\\)")
                         .arg(Literal))
        .respond([catalog](const Request &request) {
            const SampleColumn *c = columnOf(objectId(catalog, request, request.captures.value(1)),
                                             unquote(request.captures.value(2)));
            return Reply().resultSet({Column(QString(), SqlType::Int)},
                                     {Row{c ? QVariant(c->identity ? 1 : 0) : QVariant()}});
        });
}

// Gives the name and text of each check that belongs to the table, found as its children of xtype
// "C". A table without checks and a table that does not exist look the same: columns without rows.
Rule checksRule(const CatalogPtr &catalog)
{
    return Rule::regex(templatePattern(QStringLiteral(
                           "select cc.CONSTRAINT_NAME as name, cc.CHECK_CLAUSE as src from "
                           "INFORMATION_SCHEMA.CHECK_CONSTRAINTS cc left join "
                           "INFORMATION_SCHEMA.CONSTRAINT_TABLE_USAGE "
                           "cu on cu.CONSTRAINT_NAME = cc.CONSTRAINT_NAME where cu.TABLE_NAME = %l and "
                           "cu.TABLE_SCHEMA = %l")))
        .respond([catalog](const Request &request) {
            Rows rows;
            // Each %l takes two captures, so the table's name starts at capture 1 and the schema
            // at capture 3. The schema is passed first because byOwnerAndName expects the owner
            // first.
            if (const SampleObject *table =
                    byOwnerAndName(catalog, request, literalAt(request, 3), literalAt(request, 1))) {
                for (const SampleObject *check : children(catalog, request, *table, QStringLiteral("C")))
                    rows << Row{check->name, check->text};
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("src"), SqlType::NVarChar, 4000)},
                                     rows);
        });
}

// Makes the rule for one of two statements that differ only in their last condition. The status
// bit that belongs to that condition is chosen here and copied into the answer, so that the
// statement matched and the indexes returned stay in step.
Rule keysRule(const CatalogPtr &catalog, bool primary)
{
    const QString head =
        QStringLiteral("select si.name as name,  (case  when (si.status & 16) > 0 then 1 else 0 end) as "
                       "isclust, si.keycnt as "
                       "keycnt, si.indid as indid from sysindexes si left join sysobjects so on so.id = "
                       "si.id where  si.indid > 0 "
                       "and  si.indid < 255 and so.xtype <> 'S' and so.id = OBJECT_ID(%l) and ");
    // The index of the primary key, or those of the UNIQUE constraints.
    const qint32 kind = primary ? SampleIndex::PrimaryKey : SampleIndex::UniqueKey;
    const QString tail = primary ? QStringLiteral("(si.status & 2048) > 0")
                                 : QStringLiteral("(si.status & 4096) > 0 order by si.name");
    return Rule::regex(templatePattern(head + tail)).respond([catalog, kind](const Request &request) {
        QList<const SampleIndex *> found;
        if (const SampleObject *table = objectId(
                catalog, request, codePageText(request.captures.value(1), request.captures.value(2)))) {
            for (const SampleIndex &index : table->indexes) {
                // Keeps only indexes with the chosen bit, so an index that is merely unique,
                // without being a constraint's, is in neither list.
                if (index.status & kind)
                    found << &index;
            }
        }
        // Follows the "order by si.name" of the UNIQUE statement, without regard to case. For the
        // primary key, whose statement has no order, the sort does no harm.
        std::stable_sort(found.begin(), found.end(), [](const SampleIndex *a, const SampleIndex *b) {
            return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
        });
        Rows rows;
        // The key count is taken from the list of columns, so it always agrees with the columns
        // that the catalogue gives the index.
        for (const SampleIndex *index : found)
            rows << Row{index->name, index->status & SampleIndex::Clustered ? 1 : 0,
                        int(index->columns.size()), index->indid};
        return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                  Column(QStringLiteral("isclust"), SqlType::Int),
                                  Column(QStringLiteral("keycnt"), SqlType::SmallInt),
                                  Column(QStringLiteral("indid"), SqlType::SmallInt)},
                                 rows);
    });
}

// sp_MStablekeys with type 8: the foreign keys of a table, with the cascade columns on 2000.
Rule tableKeysRule(const CatalogPtr &catalog)
{
    return regexRule(QStringLiteral("(?:exec(?:ute)?\\s+)?sp_MStablekeys\\s+%1\\s*,\\s*null\\s*,\\s*8")
                         .arg(Literal))
        .respond([catalog](const Request &request) {
            // Every version other than 7.0 counts as 2000 here. The flag is used twice, for the
            // columns and for each row, and both have to follow it or the rows would no longer fit
            // the columns.
            const bool sql2000 = request.version != ServerVersion::Sql70;
            Columns columns{Column(QStringLiteral("cType"), SqlType::Int),
                            Column(QStringLiteral("cName"), SqlType::NVarChar, 128),
                            Column(QStringLiteral("cFlags"), SqlType::Int),
                            Column(QStringLiteral("cColCount"), SqlType::Int),
                            Column(QStringLiteral("cRefTable"), SqlType::NVarChar, 270),
                            Column(QStringLiteral("cRefKey"), SqlType::NVarChar, 128)};
            // Adds cKeyCol1 to cKeyCol16 and then cRefCol1 to cRefCol16. With the 6 columns before
            // them that makes 38, or 40 with the two cascade columns.
            for (const char *group : {"cKeyCol", "cRefCol"}) {
                for (int k = 1; k <= 16; ++k)
                    columns << Column(QString::fromLatin1(group) + QString::number(k), SqlType::NVarChar,
                                      128);
            }
            if (sql2000) {
                columns << Column(QStringLiteral("cUpdateCascade"), SqlType::Bit)
                        << Column(QStringLiteral("cDeleteCascade"), SqlType::Bit);
            }
            Rows rows;
            const SampleObject *table = objectId(catalog, request, request.captures.value(1));
            const SampleDatabase *db = currentDatabase(catalog, request);
            if (table) {
                for (const SampleObject *fk : children(catalog, request, *table, QStringLiteral("F"))) {
                    // The table that the key refers to is used without a test below, so the
                    // catalogue must hold the referenced table of every foreign key.
                    const SampleObject *target = db->object(fk->referencedId);
                    // The unique index whose keys the foreign key refers to: the primary key, a
                    // UNIQUE constraint or a plain unique index.
                    QString refKey;
                    for (const SampleIndex &index : target->indexes) {
                        // The order of the columns does not matter: an index on (b, a) fits a key
                        // that refers to (a, b). The sizes are compared first because an index on
                        // (a) alone would otherwise pass, as each of its columns is contained.
                        const bool sameKeys =
                            index.columns.size() == fk->referencedColumns.size() &&
                            std::all_of(index.columns.begin(), index.columns.end(), [fk](const QString &c) {
                                return fk->referencedColumns.contains(c, Qt::CaseInsensitive);
                            });
                        // The first fitting index in the catalogue's order wins; the test for an
                        // empty name keeps later ones from replacing it. If none fits, the name
                        // stays an empty string.
                        if ((index.status & SampleIndex::Unique) && sameKeys && refKey.isEmpty())
                            refKey = index.name;
                    }
                    Row row{8,
                            fk->name,
                            0,
                            int(fk->keyColumns.size()),
                            bracket(target->owner) + u'.' + bracket(target->name),
                            refKey};
                    // Writes the two groups in the order in which their columns were declared, the
                    // table's own columns first.
                    for (const QStringList *group : {&fk->keyColumns, &fk->referencedColumns}) {
                        // Each group fills 16 places whatever the key's size, or the values after
                        // it would move into the wrong columns. A key of two columns gives two
                        // names and 14 NULLs.
                        for (int k = 0; k < 16; ++k)
                            row << (k < group->size() ? QVariant(group->at(k)) : QVariant());
                    }
                    if (sql2000)
                        row << fk->updateCascade << fk->deleteCascade;
                    rows << row;
                }
            }
            return Reply().resultSet(columns, rows);
        });
}

// sp_MStablerefs with 'actualkeys' and 'foreign': the foreign keys of other tables that refer
// to the table, each with its table as owner and name in brackets.
Rule tableRefsRule(const CatalogPtr &catalog)
{
    // Answers the opposite question to tableKeysRule: not which keys a table has, but which keys
    // point at it. Both names in each row are written as bracketed owner and table, and an unknown
    // table gives no rows.
    return regexRule(
               QStringLiteral("(?:exec(?:ute)?\\s+)?sp_MStablerefs\\s+%1\\s*,\\s*N?'actualkeys'\\s*,\\s*"
                              "N?'foreign'")
                   .arg(Literal))
        .respond([catalog](const Request &request) {
            Rows rows;
            const SampleObject *table = objectId(catalog, request, request.captures.value(1));
            const SampleDatabase *db = currentDatabase(catalog, request);
            if (table) {
                // Goes through all the database's objects and does not use children, because these
                // keys have other tables as parents.
                for (const SampleObject &fk : db->objects) {
                    const SampleObject *referring = db->object(fk.parentId);
                    // Passes foreign keys whose target is this table and whose own table is known,
                    // since that table's owner and name are needed for the row. A key by which the
                    // table refers to itself passes as well.
                    if (fk.xtype != QLatin1String("F") || fk.referencedId != table->id || !referring)
                        continue;
                    rows << Row{bracket(referring->owner) + u'.' + bracket(referring->name), fk.name,
                                bracket(table->owner) + u'.' + bracket(table->name)};
                }
            }
            return Reply().resultSet({Column(QStringLiteral("candidate_table"), SqlType::NVarChar, 517),
                                      Column(QStringLiteral("candidate_key"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("referenced_table"), SqlType::NVarChar, 517)},
                                     rows);
        });
}

// Every index of the database's tables and views that the script generator writes: no primary
// keys, no statistics, by index name.
Rule scriptIndexesRule(const CatalogPtr &catalog)
{
    return Rule::
        regex(templatePattern(QStringLiteral(
                  "select si.name as name, (CASE  WHEN (si.status & 16) > 0 THEN 1 ELSE 0 END) as isclust, "
                  "(CASE  WHEN (si.status & 2) > 0 THEN 1 ELSE 0 END) as isuniq, (CASE  WHEN (si.status & "
                  "4096) > 0 THEN 1 ELSE 0 END) as isuqkey, (CASE  WHEN (si.status & "
                  "2048) > 0 THEN 1 ELSE 0 END) as ispk, (CASE  WHEN (si.status & 8388608) > 0 THEN 1 ELSE 0 "
                  "END) as isauto, si.keycnt as keycnt, si.indid as indid, USER_NAME(so.uid) as tblowner, "
                  "so.name as tblname, OBJECTPROPERTY ( so.id ,'IsView') as isView from sysindexes si left "
                  "join sysobjects so on so.id = si.id where  si.indid > 0 and  si.indid < 255 and so.xtype "
                  "<> 'S' and not ((si.status & 8388608)> 0 ) and not ((si.status & 2048) > 0) and not "
                  "((si.status & 32) > 0) order by  si.name")))
            .respond([catalog](const Request &request) {
                // Keeps an index together with the object it belongs to. The sort mixes the
                // indexes of all tables, and each row still needs the owner, name and kind of its
                // own table.
                struct Found {
                    const SampleObject *object;
                    const SampleIndex *index;
                };
                QList<Found> found;
                if (const SampleDatabase *db = currentDatabase(catalog, request)) {
                    for (const SampleObject &o : db->objects) {
                        // Leaves out what the request's version does not have, and system tables,
                        // as the statement's "so.xtype <> 'S'" does.
                        if (!visible(o, request.version) || o.xtype == QLatin1String("S"))
                            continue;
                        for (const SampleIndex &index : o.indexes) {
                            // One mask for the three "not" conditions at the end of the statement:
                            // an index with any of these bits is dropped. Indexes of UNIQUE
                            // constraints are kept and marked by isuqkey.
                            if (!(index.status & (SampleIndex::AutoStatistics | SampleIndex::PrimaryKey |
                                                  SampleIndex::Hypothetical)))
                                found << Found{&o, &index};
                        }
                    }
                }
                // Index names are unique only within a table. A stable sort leaves those with the
                // same name in the catalogue's order, so the answer is the same each time.
                std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
                    return a.index->name.compare(b.index->name, Qt::CaseInsensitive) < 0;
                });
                Rows rows;
                for (const Found &f : found) {
                    const qint32 status = f.index->status;
                    // The two fixed zeros are ispk and isauto: the filter above has already
                    // removed every index for which they would be 1. If that filter changes, they
                    // have to be worked out from the status.
                    rows << Row{f.index->name,
                                status & SampleIndex::Clustered ? 1 : 0,
                                status & SampleIndex::Unique ? 1 : 0,
                                status & SampleIndex::UniqueKey ? 1 : 0,
                                0,
                                0,
                                int(f.index->columns.size()),
                                f.index->indid,
                                f.object->owner,
                                f.object->name,
                                f.object->xtype == QLatin1String("V") ? 1 : 0};
                }
                return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                          Column(QStringLiteral("isclust"), SqlType::Int),
                                          Column(QStringLiteral("isuniq"), SqlType::Int),
                                          Column(QStringLiteral("isuqkey"), SqlType::Int),
                                          Column(QStringLiteral("ispk"), SqlType::Int),
                                          Column(QStringLiteral("isauto"), SqlType::Int),
                                          Column(QStringLiteral("keycnt"), SqlType::SmallInt),
                                          Column(QStringLiteral("indid"), SqlType::SmallInt),
                                          Column(QStringLiteral("tblowner"), SqlType::NVarChar, 128),
                                          Column(QStringLiteral("tblname"), SqlType::NVarChar, 128),
                                          Column(QStringLiteral("isView"), SqlType::Int)},
                                         rows);
            });
}

// ---- domains

Rule domainRule(const CatalogPtr &catalog)
{
    // Describes one domain by its base type. An unknown domain, or a request without a current
    // database, gives the columns without rows.
    return Rule::regex(
               templatePattern(QStringLiteral(
                   "select DOMAIN_NAME as name, DATA_TYPE as type, CHARACTER_MAXIMUM_LENGTH as len, "
                   "NUMERIC_PRECISION as prec, NUMERIC_SCALE as scale, allownulls as isnull from "
                   "INFORMATION_SCHEMA.DOMAINS  i left join systypes s on i.DOMAIN_NAME = s.name where "
                   "DOMAIN_NAME = '%s'")))
        .respond([catalog](const Request &request) {
            Rows rows;
            const SampleDatabase *db = currentDatabase(catalog, request);
            if (const SampleDomain *d = db ? db->domain(unquote(request.captures.value(1))) : nullptr) {
                // What INFORMATION_SCHEMA.DOMAINS reports: a length for the character, binary and
                // text types, a precision and scale for every numeric type.
                static const QMap<QString, QPair<int, int>> numeric{
                    {"int", {10, 0}},   {"smallint", {5, 0}},    {"tinyint", {3, 0}}, {"bigint", {19, 0}},
                    {"money", {19, 4}}, {"smallmoney", {10, 4}}, {"float", {53, 0}},  {"real", {24, 0}}};
                // The lengths for types that have none of their own in the domain; they are used
                // only if the domain's length is 0.
                static const QMap<QString, int> longText{
                    {"text", 2147483647}, {"ntext", 1073741823}, {"image", 2147483647}};
                const QString type = d->type.toLower();
                // All three start as NULL and are set only where they apply. A varchar(20) domain
                // gives 20, NULL, NULL; one on money gives NULL, 19, 4; one on datetime keeps all
                // three NULL.
                QVariant len;
                QVariant prec;
                QVariant scale;
                if (d->length)
                    len = d->length;
                else if (longText.contains(type))
                    len = longText.value(type);
                // Only these two types have their precision and scale chosen by the domain. For
                // the other numeric types they are fixed and come from the table above, the
                // precision first in each pair.
                if (type == QLatin1String("decimal") || type == QLatin1String("numeric")) {
                    prec = d->precision;
                    scale = d->scale;
                } else if (numeric.contains(type)) {
                    prec = numeric.value(type).first;
                    scale = numeric.value(type).second;
                }
                rows << Row{d->name, type, len, prec, scale, d->nullable};
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("type"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("len"), SqlType::Int),
                                      Column(QStringLiteral("prec"), SqlType::TinyInt),
                                      Column(QStringLiteral("scale"), SqlType::Int),
                                      Column(QStringLiteral("isnull"), SqlType::Bit)},
                                     rows);
        });
}

// The rule or default bound to a domain, as its name and owner.
Rule domainBindingRule(const CatalogPtr &catalog, bool rule)
{
    // The word that sets the two statements apart. It is put in by arg() before templatePattern
    // runs; arg() replaces only %1 and leaves the '%s' for templatePattern to turn into the
    // capture.
    const QString column = rule ? QStringLiteral("domain") : QStringLiteral("tdefault");
    return Rule::regex(
               templatePattern(QStringLiteral("select o.name, (select name from sysusers where uid = o.uid) "
                                              "from sysobjects o where o.id = (select %1 from systypes where "
                                              "name = '%s')")
                                   .arg(column)))
        .respond([catalog, rule](const Request &request) {
            Rows rows;
            const SampleDatabase *db = currentDatabase(catalog, request);
            if (const SampleDomain *d = db ? db->domain(unquote(request.captures.value(1))) : nullptr) {
                // Holds the owner and name joined by a dot, or nothing if the domain has no such
                // binding. An empty text is not looked up, and the answer then has no rows.
                const QString bound = rule ? d->rule : d->defaultName;
                if (const SampleObject *o =
                        bound.isEmpty() ? nullptr
                                        : db->object(bound.section(u'.', 0, 0), bound.section(u'.', 1)))
                    rows << Row{o->name, o->owner};
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QString(), SqlType::NVarChar, 128)},
                                     rows);
        });
}

// ---- dependencies

const SampleObject *usedObject(const SampleDatabase &db, const QString &qualified)
{
    // Splits at the first dot only: "dbo.a.b" is the object "a.b" of dbo. The text must have its
    // owner in front; without a dot the whole of it would be taken as the owner and the name would
    // be empty.
    return db.object(qualified.section(u'.', 0, 0), qualified.section(u'.', 1));
}

// Makes the rule for one direction of the same relation: down lists what an object uses, up lists
// what uses it. Only the list of used names is stored in the catalogue, so the upward answer has
// to be worked out by a search.
Rule dependenciesRule(const CatalogPtr &catalog, bool down)
{
    const QString text =
        down ? QStringLiteral(
                   "select  distinct  s1.name+'.'+o1.name as name, o1.type as deptype \r\n"
                   "from (sysdepends d inner join sysobjects o on o.id = d.id) \r\n"
                   "inner join sysobjects o1 on o1.id = d.depid, sysusers s1\r\n"
                   "where o.name = '%s' and o.uid = (select uid from sysusers where name = '%s')\r\n"
                   "and s1.uid=o1.uid")
             : QStringLiteral(
                   "select  distinct  s1.name +'.'+o.name  as name, o1.type as deptype\r\n"
                   "from (sysdepends d inner join sysobjects o on o.id = d.id) inner join sysobjects o1 on "
                   "o1.id = d.depid, sysusers s1\r\n"
                   "where o1.name = '%s' and o1.uid = (select uid from sysusers where name = '%s')\r\n"
                   "and s1.uid = o.uid");
    return Rule::regex(templatePattern(text)).respond([catalog, down](const Request &request) {
        Rows rows;
        const SampleDatabase *db = currentDatabase(catalog, request);
        // In both statements the name comes before the owner, so the captures are passed in
        // reverse.
        const SampleObject *self = byOwnerAndName(catalog, request, unquote(request.captures.value(2)),
                                                  unquote(request.captures.value(1)));
        if (db && self) {
            QList<const SampleObject *> found;
            if (down) {
                // Reads the object's own list in its order. A name that the database does not hold
                // is passed over, as the statement's inner join would do.
                for (const QString &used : self->uses) {
                    if (const SampleObject *o = usedObject(*db, used))
                        found << o;
                }
            } else {
                // Looks through the list of every object for one that names this object, and
                // leaves out users that the request's version does not have.
                for (const SampleObject &o : db->objects) {
                    for (const QString &used : o.uses) {
                        // Comparing the pointers is enough, because both come from lookups in the
                        // same database and lead to the same entry of its list. A name that is not
                        // found gives null, which never equals self.
                        if (usedObject(*db, used) == self && visible(o, request.version))
                            found << &o;
                    }
                }
            }
            // Both statements select o1.type, and o1 is the used object in each. Going down that
            // is the object in the row; going up it is the object asked about, so that every row
            // then has the same type.
            for (const SampleObject *o : found)
                rows << Row{o->owner + u'.' + o->name, down ? o->type() : self->type()};
        }
        return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 257),
                                  Column(QStringLiteral("deptype"), SqlType::Char, 2)},
                                 rows);
    });
}

// Finds the columns that have the domain as their type, in every table of the database. It rests
// on the same rule as typeLength: a column's type field holds the domain's name and not its base
// type.
Rule domainUsageRule(const CatalogPtr &catalog)
{
    return Rule::regex(templatePattern(QStringLiteral(
                           "select TABLE_NAME as tname, COLUMN_NAME as cname, TABLE_SCHEMA as owner from "
                           "INFORMATION_SCHEMA.COLUMN_DOMAIN_USAGE where DOMAIN_NAME = '%s'")))
        .respond([catalog](const Request &request) {
            Rows rows;
            const QString domain = unquote(request.captures.value(1));
            if (const SampleDatabase *db = currentDatabase(catalog, request)) {
                for (const SampleObject &o : db->objects) {
                    for (const SampleColumn &c : o.columns) {
                        if (c.type.compare(domain, Qt::CaseInsensitive) == 0)
                            rows << Row{o.name, c.name, o.owner};
                    }
                }
            }
            return Reply().resultSet({Column(QStringLiteral("tname"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("cname"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("owner"), SqlType::NVarChar, 128)},
                                     rows);
        });
}

} // namespace

// The column names of a table or view in column order, as the editor's assistant and its
// templates read them. Procedures and functions have no parameters in the sample.
Rule columnNamesRule(const CatalogPtr &catalog)
{
    // Capture 1 is the object's name. The rows follow the order of the catalogue's column list,
    // which stands for the statement's "order by colorder"; an unknown object gives no rows.
    return regexRule(
               QStringLiteral("select\\s+name\\s+as\\s+objname\\s+from\\s+syscolumns\\s+where\\s+id\\s*=\\s*"
                              "OBJECT_ID\\(") +
               Literal + QStringLiteral("\\)\\s+order\\s+by\\s+colorder"))
        .respond([catalog](const Request &request) {
            Rows rows;
            if (const SampleObject *object = objectId(catalog, request, request.captures.value(1))) {
                for (const SampleColumn &c : object->columns)
                    rows << Row{c.name};
            }
            return Reply().resultSet({Column(QStringLiteral("objname"), SqlType::NVarChar, 128)}, rows);
        });
}

// Builds the whole set of rules for one catalogue. Each rule keeps its own copy of the catalogue
// pointer, so the rules do not depend on the caller's variable once this returns.
RuleSet objectTextRules(const CatalogPtr &catalog)
{
    // One state for the two rules that read trigger settings and the one that changes them; with a
    // state each, a switch would never show in the answers. The rules share its ownership, so it
    // lives as long as they do. Each call starts with a new one, in which no trigger has been
    // switched.
    const auto state = std::make_shared<SampleState>();
    RuleSet set;
    // The functions that take a bool are added twice, once for each value, because each call makes
    // the rule for one statement only: primary and UNIQUE keys, bound rule and default,
    // dependencies down and up. A new rule that needs the trigger switches must be given this same
    // state.
    set.add(helpTextRule(catalog))
        .add(ruleTextRule(catalog))
        .add(defaultTextRule(catalog))
        .add(indexInfoRule(catalog))
        .add(indexColumnRule(catalog))
        .add(objectPropertyRule(catalog, state))
        .add(triggerStateRule(catalog, state))
        .add(triggerSwitchRule(catalog, state))
        .add(dropRule(catalog))
        .add(dropTypeRule(catalog))
        .add(reindexRule(catalog))
        .add(identityRule(catalog))
        .add(columnsRule(catalog))
        .add(isIdentityRule(catalog))
        .add(checksRule(catalog))
        .add(keysRule(catalog, true))
        .add(keysRule(catalog, false))
        .add(tableKeysRule(catalog))
        .add(tableRefsRule(catalog))
        .add(scriptIndexesRule(catalog))
        .add(domainRule(catalog))
        .add(domainBindingRule(catalog, true))
        .add(domainBindingRule(catalog, false))
        .add(dependenciesRule(catalog, true))
        .add(dependenciesRule(catalog, false))
        .add(domainUsageRule(catalog))
        .add(columnNamesRule(catalog));
    return set;
}

} // namespace Standin::SampleRules

#include "workbench/sql/editor/EditorRules.h"

#include "db/Connection.h"
#include "db/Recordset.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/catalog/TableDDL.h"
#include "workbench/shell/VarNull.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

// ---- Transact-SQL words

const char *transactSqlKeywords()
{
    return "add all alter and any as asc authorization backup begin between break browse bulk by "
           "cascade case check checkpoint close clustered collate column commit compute constraint "
           "contains containstable continue convert create cross current current_date current_time "
           "current_timestamp current_user cursor database dbcc deallocate declare default delete deny "
           "desc disk distinct distributed double drop dummy dump else end errlvl escape except exec "
           "execute exists exit fetch file fillfactor for foreign freetext freetexttable from full "
           "function go goto grant group having holdlock identity identity_insert identitycol if in "
           "index inner insert intersect into is join key kill left like lineno load national nocheck "
           "nonclustered not null nullif of off offsets on open opendatasource openquery openrowset "
           "openxml option or order outer output over percent plan precision primary print proc "
           "procedure public raiserror read readtext reconfigure references replication restore "
           "restrict return returns revoke right rollback rowcount rowguidcol rule save schema select "
           "session_user set setuser shutdown some statistics system_user table textsize then to top "
           "tran transaction trigger truncate tsequal union unique update updatetext use user values "
           "varying view waitfor when where while with writetext nocount noexec ansi_nulls "
           "quoted_identifier showplan_all showplan_text xact_abort isolation level committed "
           "uncommitted repeatable serializable local global forward_only static keyset dynamic "
           "fast_forward read_only scroll_locks optimistic type_warning insensitive scroll after "
           "instead encryption recompile schemabinding returns_null_on_null_input called nolock "
           "readpast readcommitted readuncommitted repeatableread rowlock tablock tablockx updlock "
           "xlock paglock";
}

const char *transactSqlFunctions()
{
    return "abs acos app_name ascii asin atan atn2 avg binary_checksum cast ceiling char charindex "
           "checksum checksum_agg coalesce col_length col_name columnproperty cos cot count "
           "count_big current_timestamp cursor_status databaseproperty databasepropertyex datalength "
           "dateadd datediff datename datepart day db_id db_name degrees difference exp "
           "file_id file_name filegroup_id filegroup_name filegroupproperty fileproperty floor "
           "fn_helpcollations fn_listextendedproperty fn_virtualfilestats formatmessage "
           "fulltextcatalogproperty "
           "fulltextserviceproperty getansinull getdate getutcdate grouping has_dbaccess host_id "
           "host_name ident_current ident_incr ident_seed index_col indexproperty is_member "
           "is_srvrolemember isdate isnull isnumeric left len log log10 lower ltrim max min month "
           "newid nchar object_id object_name objectproperty parsename patindex permissions pi power "
           "quotename radians rand replace replicate reverse right round rowcount_big rtrim "
           "scope_identity serverproperty sessionproperty sign sin soundex space sqrt square "
           "stats_date stdev stdevp str stuff substring sum suser_id suser_name suser_sid suser_sname "
           "tan textptr textvalid typeproperty unicode upper user_id user_name var varp year "
           "@@connections @@cpu_busy @@cursor_rows @@datefirst @@dbts @@error @@fetch_status "
           "@@identity @@idle @@io_busy @@langid @@language @@lock_timeout @@max_connections "
           "@@max_precision @@nestlevel @@options @@pack_received @@pack_sent @@packet_errors "
           "@@procid @@remserver @@rowcount @@servername @@servicename @@spid @@textsize "
           "@@timeticks @@total_errors @@total_read @@total_write @@trancount @@version";
}

const char *transactSqlTypes()
{
    return "bigint binary bit char cursor datetime decimal float image int money nchar ntext numeric "
           "nvarchar real smalldatetime smallint smallmoney sql_variant sysname table text timestamp "
           "tinyint uniqueidentifier varbinary varchar";
}

const char *transactSqlSystemProcedures()
{
    return "sp_add_job sp_add_jobstep sp_addalias sp_addapprole sp_addextendedproc sp_addgroup "
           "sp_addlinkedserver sp_addlogin sp_addmessage sp_addremotelogin sp_addrole "
           "sp_addrolemember sp_addserver sp_addsrvrolemember sp_addtype sp_addumpdevice sp_adduser "
           "sp_attach_db sp_attach_single_file_db sp_bindefault sp_bindrule sp_changedbowner "
           "sp_changeobjectowner sp_column_privileges sp_columns sp_configure sp_cursor_list "
           "sp_databases sp_dboption sp_defaultdb sp_defaultlanguage sp_depends sp_detach_db "
           "sp_dropalias sp_dropapprole sp_dropextendedproc sp_dropgroup sp_droplogin sp_dropmessage "
           "sp_droprole sp_droprolemember sp_dropserver sp_dropsrvrolemember sp_droptype "
           "sp_dropuser sp_executesql sp_fkeys sp_grantdbaccess sp_grantlogin sp_help sp_helpconstraint "
           "sp_helpdb sp_helpdevice sp_helpextendedproc sp_helpfile sp_helpfilegroup sp_helpindex "
           "sp_helplogins sp_helprole sp_helprolemember sp_helprotect sp_helpserver sp_helpsort "
           "sp_helpsrvrole sp_helpsrvrolemember sp_helpstats sp_helptext sp_helptrigger sp_helpuser "
           "sp_indexoption sp_lock sp_monitor sp_password sp_pkeys sp_procoption sp_recompile "
           "sp_refreshview sp_rename sp_renamedb sp_revokedbaccess sp_revokelogin sp_server_info "
           "sp_serveroption sp_setapprole sp_settriggerorder sp_spaceused sp_special_columns "
           "sp_sproc_columns sp_statistics sp_stored_procedures sp_table_privileges sp_tableoption "
           "sp_tables sp_unbindefault sp_unbindrule sp_updatestats sp_validname sp_who sp_who2 "
           "xp_cmdshell xp_dirtree xp_enumgroups xp_fixeddrives xp_grantlogin xp_logevent "
           "xp_loginconfig xp_logininfo xp_msver xp_readerrorlog xp_revokelogin xp_sprintf "
           "xp_sqlmaint xp_sscanf";
}

bool isTransactSqlWord(const QString &word)
{
    static const QSet<QString> words = [] {
        QSet<QString> all;
        for (const char *list : {transactSqlKeywords(), transactSqlFunctions(), transactSqlTypes(),
                                 transactSqlSystemProcedures()}) {
            for (const QString &w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
                all.insert(w);
        }
        return all;
    }();
    return words.contains(word.toLower());
}

// ---- Templates

namespace
{
QString TargetName(const db::ObjectName &object)
{
    return object.quoted();
}

QString Joined(const QStringList &columns, QString (*each)(const QString &), const QString &separator)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << each(c);
    return parts.join(separator);
}

QString Placeholder(const QString &column)
{
    return u'<' + column + u'>';
}

QString Assignment(const QString &column)
{
    return db::quoteIdentifier(column) + QStringLiteral(" = ") + Placeholder(column);
}

const QString CrLf = QStringLiteral("\r\n");
const QString SearchConditions = QStringLiteral("WHERE <Search conditions,,>");
} // namespace

QString columnListStatement(const db::ObjectName &object)
{
    return QStringLiteral("select name as objname from syscolumns where id = OBJECT_ID(%1) order by colorder")
        .arg(db::quoteLiteral(TargetName(object)));
}

QStringList GetColumnList(db::Connection &Connection, const db::ObjectName &object)
{
    QStringList columns;
    const db::RecordsetPtr rs = Connection.openQuery(columnListStatement(object));
    if (!rs || !rs->isOpen())
        return columns;
    for (rs->first(); !rs->eof(); rs->next())
        columns << VarToStrNull(rs->value(0));
    rs->close();
    return columns;
}

QString insertTemplateText(const db::ObjectName &object, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO ") + TargetName(object) + CrLf + QStringLiteral("( ") +
           Joined(columns, db::quoteIdentifier, QStringLiteral(",")) + QStringLiteral(" )") + CrLf +
           QStringLiteral("VALUES") + CrLf + QStringLiteral("( ") +
           Joined(columns, Placeholder, QStringLiteral(",")) + QStringLiteral(" )");
}

QString updateTemplateText(const db::ObjectName &object, const QStringList &columns)
{
    return QStringLiteral("UPDATE ") + TargetName(object) + CrLf + QStringLiteral("SET ") +
           Joined(columns, Assignment, QStringLiteral(",") + CrLf) + CrLf + SearchConditions;
}

QString deleteTemplateText(const db::ObjectName &object)
{
    return QStringLiteral("DELETE FROM ") + TargetName(object) + CrLf + SearchConditions;
}

QString sprocColumnsStatement(const db::ObjectName &object)
{
    QString sql = QStringLiteral("EXEC sp_sproc_columns %1 ").arg(db::quoteLiteral(object.name));
    if (!object.owner.isEmpty())
        sql += QStringLiteral(", ") + db::quoteLiteral(object.owner);
    return sql;
}

QString execTemplateText(const db::ObjectName &object, const QList<ProcParameter> &parameters)
{
    const QString target = TargetName(object);
    QString declarations;
    QString call;
    QString selectList;
    bool returnValue = false;
    for (const ProcParameter &p : parameters) {
        if (p.columnType == 5) {
            call = QStringLiteral("EXEC ") + p.name + u'=' + target;
            returnValue = true;
        }
        if (!declarations.isEmpty())
            declarations += u',';
        declarations += CrLf + u'\t' + p.name + u' ' + p.typeText;
    }
    if (!declarations.isEmpty())
        declarations.prepend(QStringLiteral("DECLARE"));
    if (!returnValue)
        call = QStringLiteral("EXEC ") + target + u' ';
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const ProcParameter &p = parameters.at(i);
        if (p.columnType != 5)
            call += u' ' + p.name;
        if (p.columnType == 2 || p.columnType == 5) {
            if (!selectList.isEmpty())
                selectList += u',';
            selectList += p.name;
        }
        if (p.columnType == 2)
            call += QStringLiteral(" OUT");
        if (i + 1 < parameters.size() && p.columnType != 5)
            call += u',';
    }
    QString text = declarations + CrLf + call;
    if (!selectList.isEmpty())
        text += CrLf + QStringLiteral("SELECT ") + selectList;
    return text;
}

QString BuildInsertTemplate(db::Connection &Connection, const db::ObjectName &object)
{
    return insertTemplateText(object, GetColumnList(Connection, object));
}

QString BuildUpdateTemplate(db::Connection &Connection, const db::ObjectName &object)
{
    return updateTemplateText(object, GetColumnList(Connection, object));
}

QString BuildDeleteTemplate(const db::ObjectName &object)
{
    return deleteTemplateText(object);
}

QString BuildExecTemplate(db::Connection &Connection, const db::ObjectName &object)
{
    try {
        QList<ProcParameter> parameters;
        const db::RecordsetPtr rs = Connection.openQuery(sprocColumnsStatement(object));
        if (rs && rs->isOpen()) {
            for (rs->first(); !rs->eof(); rs->next()) {
                QString name = VarToStrNull(rs->value(QStringLiteral("COLUMN_NAME")));
                if (!name.startsWith(u'@'))
                    name.prepend(u'@');
                parameters.append(
                    {name, VarToIntNull(rs->value(QStringLiteral("COLUMN_TYPE")), 0),
                     FieldTypeText(rs->value(QStringLiteral("TYPE_NAME")),
                                   rs->value(QStringLiteral("LENGTH")), rs->value(QStringLiteral("SCALE")),
                                   rs->value(QStringLiteral("PRECISION")))});
            }
            rs->close();
        }
        return execTemplateText(object, parameters);
    } catch (...) {
        return QStringLiteral("EXEC ") + TargetName(object);
    }
}

// ---- Completion

namespace
{
// Letters, digits and the other characters of a name, the dot of a qualified name too.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$' || c == u'.';
}
} // namespace

QStringList matchingEntries(const QStringList &entries, const QString &typed)
{
    QStringList matching;
    for (const QString &entry : entries) {
        if (entry.startsWith(typed, Qt::CaseInsensitive))
            matching << entry;
    }
    return matching;
}

QString tokenBefore(const QString &line, int index, const QString &endChars)
{
    int start = qBound(0, index, int(line.size()));
    const int end = start;
    while (start > 0) {
        const QChar c = line.at(start - 1);
        if (!IsNameChar(c) || endChars.contains(c))
            break;
        --start;
    }
    return line.mid(start, end - start);
}

QList<db::ObjectName> tablesNamedInText(const QString &text, const TMSObjects &catalog)
{
    // Each distinct word is looked up once.
    QList<db::ObjectName> tables;
    QSet<QString> seenWords;
    QSet<const TMSObject *> seenTables;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto separator = [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u',';
    };
    while (i < n) {
        while (i < n && separator(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < n && !separator(text.at(i)))
            ++i;
        if (i == start)
            continue;
        const QString word = text.mid(start, i - start);
        if (seenWords.contains(word))
            continue;
        seenWords.insert(word);
        if (isTransactSqlWord(word))
            continue;
        const TMSObject *found = catalog.FindTableOrView(word);
        if (found && !seenTables.contains(found)) {
            seenTables.insert(found);
            tables << found->ObjName;
        }
    }
    return tables;
}

QStringList mergeFieldNames(const QList<QStringList> &perTable)
{
    QStringList merged;
    QSet<QString> seen;
    for (const QStringList &fields : perTable) {
        for (const QString &f : fields) {
            const QString key = f.toLower();
            if (!seen.contains(key)) {
                seen.insert(key);
                merged << f;
            }
        }
    }
    return merged;
}

// ---- Ctrl+click

QString nameAt(const QString &line, int index)
{
    if (index < 0 || index > line.size())
        return {};
    int start = index;
    int end = index;
    while (start > 0 && IsNameChar(line.at(start - 1)))
        --start;
    while (end < line.size() && IsNameChar(line.at(end)))
        ++end;
    return line.mid(start, end - start);
}

QString objectNodeKey(const QString &word)
{
    QString key = word.toUpper().trimmed();
    if (!key.isEmpty() && !key.contains(u'.'))
        key.prepend(QStringLiteral("DBO."));
    return key;
}

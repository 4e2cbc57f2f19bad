#include "workbench/catalog/SourceTexts.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ReservedWords.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/TextLines.h"
#include "workbench/shell/VarNull.h"

#include <memory>

namespace
{

bool isRegularIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    if (!first.isLetter() && first != u'_')
        return false;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != u'_' && c != u'@' && c != u'#' && c != u'$')
            return false;
    }
    return !db::isReservedWord(name);
}

// The source rows of sp_helptext joined into Lines, with the wait window while asked.
void readHelpText(db::Connection &connection, const QString &sql, QStringList &lines, bool showProgress)
{
    const db::RecordsetPtr rs = connection.openQuery(sql);
    QStringList rows;
    if (rs && rs->isOpen() && rs->fieldCount() > 0) {
        std::unique_ptr<WaitGuard> wait;
        if (showProgress)
            wait = std::make_unique<WaitGuard>(rs->recordCount());
        for (rs->first(); !rs->eof(); rs->next()) {
            rows << VarToStrNull(rs->value(0));
            if (wait)
                wait->setPos(int(rows.size()));
        }
    }
    lines = JoinSourceRows(rows);
}

// Set on a connection whose server has no INDEXKEY_PROPERTY (before SQL Server 2000 no key is
// stored descending): its key columns are read with INDEX_COL alone from then on.
constexpr const char *NoKeyProperty = "brontalNoIndexKeyProperty";
// "'INDEXKEY_PROPERTY' is not a recognized function name."
constexpr qint32 UnknownFunction = 195;

bool unknownFunction(const db::DbException &e)
{
    for (const db::ErrorEntry &entry : e.errors()) {
        if (entry.nativeError == UnknownFunction)
            return true;
    }
    return false;
}

db::RecordsetPtr readKeyColumn(db::Connection &connection, const db::ObjectName &table, int indexId,
                               int position)
{
    if (!connection.property(NoKeyProperty).toBool()) {
        try {
            return connection.openQuery(IndexColumnStatement(table, indexId, position));
        } catch (const db::DbException &e) {
            if (!unknownFunction(e))
                throw;
            connection.setProperty(NoKeyProperty, true);
        }
    }
    return connection.openQuery(IndexColumnStatement(table, indexId, position, false));
}

// "Name" or "Name DESC" of one key position; empty past the last key column.
QString keyColumn(db::Connection &connection, const db::ObjectName &table, int indexId, int position,
                  bool bracketed)
{
    const db::RecordsetPtr rs = readKeyColumn(connection, table, indexId, position);
    if (!rs || !rs->isOpen() || rs->eof())
        return {};
    const QString name = VarToStrNull(rs->value(0));
    if (name.isEmpty())
        return {};
    const bool descending = rs->fieldCount() > 1 && VarToIntNull(rs->value(1), 0) == 1;
    return (bracketed ? db::quoteIdentifier(name) : ScriptName(name)) +
           (descending ? QStringLiteral(" DESC") : QString());
}

// Every key column of an index, each followed by ","; the last comma made a blank.
QString keyColumns(db::Connection &connection, const db::ObjectName &table, int indexId, int keyCount,
                   bool bracketed)
{
    QString list;
    for (int k = 1; k <= keyCount; ++k) {
        const QString column = keyColumn(connection, table, indexId, k, bracketed);
        if (column.isEmpty())
            break;
        list += column + u',';
    }
    if (list.endsWith(u','))
        list[list.size() - 1] = u' ';
    return list;
}

// The index's row in sysindexes.
struct IndexInfo {
    bool found = false;
    bool unique = false;
    int indid = 0;
    bool statistics = false;
};

IndexInfo readIndexInfo(db::Connection &connection, const QString &indexName, const db::ObjectName &table)
{
    IndexInfo info;
    const db::RecordsetPtr rs = connection.openQuery(IndexInfoStatement(indexName, table));
    if (!rs || !rs->isOpen() || rs->eof())
        return info;
    info.found = true;
    info.unique = TrimText(VarToStrNull(rs->value(QStringLiteral("status")))) == QLatin1String("2");
    info.indid = VarToIntNull(rs->value(QStringLiteral("indid")), 0);
    info.statistics = TrimText(VarToStrNull(rs->value(QStringLiteral("isstat")))) != QLatin1String("0");
    return info;
}

} // namespace

QString TrimText(const QString &Text)
{
    qsizetype start = 0;
    qsizetype end = Text.size();
    while (start < end && Text.at(start).unicode() <= 32)
        ++start;
    while (end > start && Text.at(end - 1).unicode() <= 32)
        --end;
    return Text.mid(start, end - start);
}

QString ScriptName(const QString &Name)
{
    return isRegularIdentifier(Name) ? Name : db::quoteIdentifier(Name);
}

QStringList JoinSourceRows(const QStringList &Rows)
{
    const QString text = Rows.join(QString());
    if (text.isEmpty())
        return {};
    QStringList lines = splitLines(text);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString HelpTextStatement(const db::ObjectName &ObjName, bool WithExec)
{
    return (WithExec ? QStringLiteral("EXEC sp_helptext ") : QStringLiteral("sp_helptext ")) +
           ObjName.literal();
}

QString RuleTextStatement(const db::ObjectName &ObjName)
{
    return QStringLiteral("select o.name, cast(c.ctext as varchar(8000)) as stext\r\n"
                          "from sysobjects o inner join syscomments c on c.id = o.id\r\n"
                          "where o.id = object_id(%1)")
        .arg(ObjName.literal());
}

QString DefaultTextStatement(const db::ObjectName &ObjName)
{
    return QStringLiteral(
               "select o.name, cast(c.ctext as char(500)) as stext from sysobjects o inner join "
               "syscomments c on c.id = o.id where o.name = %1 and type = 'D' and parent_obj = 0 and "
               "o.uid = (select uid from sysusers where name = %2)")
        .arg(db::quoteLiteral(ObjName.name), db::quoteLiteral(ObjName.owner));
}

QString IndexInfoStatement(const QString &IndexName, const db::ObjectName &Table)
{
    return QStringLiteral(
               "select (si.status & 2) as status, si.indid, so.name as relname, si.name as idname, "
               "(case  when ((si.status & 32) > 0) or ((si.status & 8388608) > 0) then 1 else 0 end) "
               "as isstat from sysindexes si left join sysobjects so on si.id = so.id where si.name = "
               "%1 and so.id = OBJECT_ID(%2)")
        .arg(db::quoteLiteral(IndexName), Table.literal());
}

QString IndexColumnStatement(const db::ObjectName &Table, int IndexId, int Position, bool WithOrder)
{
    if (!WithOrder)
        return QStringLiteral("select INDEX_COL(%1, %2, %3)").arg(Table.literal()).arg(IndexId).arg(Position);
    return QStringLiteral("select INDEX_COL(%1, %2, %3), INDEXKEY_PROPERTY(OBJECT_ID(%1), %2, %3, "
                          "'IsDescending')")
        .arg(Table.literal())
        .arg(IndexId)
        .arg(Position);
}

QString ObjectPropertyStatement(const db::ObjectName &ObjName, const QString &Property)
{
    return QStringLiteral("select OBJECTPROPERTY ( object_id(%1) , '%2' )").arg(ObjName.literal(), Property);
}

void GetRuleText(QStringList &Lines, const db::ObjectName &ObjName, db::Connection &Connection)
{
    Lines.clear();
    const db::RecordsetPtr rs = Connection.openQuery(RuleTextStatement(ObjName));
    QStringList rows;
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next())
            rows << VarToStrNull(rs->value(QStringLiteral("stext")));
    }
    const QString text = TrimText(rows.join(QString()));
    if (!text.isEmpty())
        Lines = splitLines(text);
}

void GetViewText(db::Connection &Connection, const db::ObjectName &ObjName, QStringList &Lines, bool)
{
    readHelpText(Connection, HelpTextStatement(ObjName, true), Lines, false);
}

void GetProcSource(db::Connection &Connection, QStringList &Lines, const db::ObjectName &ObjName,
                   bool ShowProgress)
{
    readHelpText(Connection, HelpTextStatement(ObjName, false), Lines, ShowProgress);
}

db::ObjectName TriggerSourceName(const db::ObjectName &TriggerName, const db::ObjectName &TableName)
{
    if (!TriggerName.owner.isEmpty() || TableName.isEmpty())
        return TriggerName;
    return db::ObjectName(TableName.owner, TriggerName.name);
}

void GetTriggerText(db::Connection &Connection, const db::ObjectName &TriggerName,
                    const db::ObjectName &TableName, QStringList &Lines, bool ShowProgress)
{
    readHelpText(Connection, HelpTextStatement(TriggerSourceName(TriggerName, TableName), false), Lines,
                 ShowProgress);
}

void GetDefaultText(db::Connection &Connection, const db::ObjectName &QualifiedName, QStringList &Lines)
{
    Lines.clear();
    const db::RecordsetPtr rs = Connection.openQuery(DefaultTextStatement(QualifiedName));
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    rs->first();
    const QString text = TrimText(VarToStrNull(rs->value(QStringLiteral("stext"))));
    if (!text.isEmpty())
        Lines = splitLines(text);
}

void GetIndexDDL(db::Connection &Connection, const QString &IndexName, const db::ObjectName &TableName,
                 QStringList &Lines)
{
    Lines.clear();
    const IndexInfo info = readIndexInfo(Connection, IndexName, TableName);
    if (!info.found)
        return;
    QString text = QStringLiteral("CREATE ");
    if (!info.statistics) {
        if (info.unique)
            text += QStringLiteral("UNIQUE ");
        text += info.indid == 1 ? QStringLiteral("CLUSTERED ") : QStringLiteral("NONCLUSTERED ");
        text += QStringLiteral("INDEX ") + ScriptName(IndexName) + QStringLiteral(" ON ") +
                TableName.quoted() + QStringLiteral(" ( ");
    }
    text += keyColumns(Connection, TableName, info.indid, MaxIndexKeys, false);
    Lines << text + QStringLiteral(" );");
}

void GetStatisticsDDL(db::Connection &Connection, const QString &StatName, const db::ObjectName &TableName,
                      QStringList &Lines)
{
    Lines.clear();
    const IndexInfo info = readIndexInfo(Connection, StatName, TableName);
    if (!info.found)
        return;
    QString text = QStringLiteral("CREATE STATISTICS ") + ScriptName(StatName) + QStringLiteral(" ON ") +
                   TableName.quoted() + QStringLiteral(" ( ");
    text += keyColumns(Connection, TableName, info.indid, MaxIndexKeys, false);
    Lines << text + QStringLiteral(" );");
}

QString IndexKeyColumns(db::Connection &Connection, const db::ObjectName &TableName, int IndexId,
                        int KeyCount, bool Bracketed)
{
    return keyColumns(Connection, TableName, IndexId, KeyCount, Bracketed);
}

QString GetIndexColumnList(db::Connection &Connection, const db::ObjectName &TableName, int IndexId,
                           int KeyCount)
{
    return keyColumns(Connection, TableName, IndexId, qMin(KeyCount, MaxIndexKeys), true);
}

QString ReindexStatement(const db::ObjectName &Table, const QString &Index)
{
    return QStringLiteral("DBCC DBREINDEX  ( %1 , %2 )").arg(Table.literal(), db::quoteIdentifier(Index));
}

QString GetSetOptionsHeader(db::Connection &Connection, const db::ObjectName &ObjName, bool WithAnsiNulls,
                            bool WithQuotedIdent)
{
    const auto isOn = [&](const char *property) {
        const db::RecordsetPtr rs =
            Connection.openQuery(ObjectPropertyStatement(ObjName, QString::fromLatin1(property)));
        return rs && rs->isOpen() && !rs->eof() && VarToIntNull(rs->value(0), 0) == 1;
    };
    QString text;
    if (WithQuotedIdent) {
        text += isOn("ExecIsQuotedIdentOn") ? QStringLiteral("SET QUOTED_IDENTIFIER ON\r\nGO\r\n")
                                            : QStringLiteral("SET QUOTED_IDENTIFIER OFF\r\nGO\r\n");
    }
    if (WithAnsiNulls) {
        text += isOn("ExecIsAnsiNullsOn") ? QStringLiteral("SET ANSI_NULLS ON\r\nGO\r\n")
                                          : QStringLiteral("SET ANSI_NULLS OFF\r\nGO\r\n");
    }
    return text;
}

QStringList ReadTextOrNothing(db::Connection &Connection, const std::function<void(QStringList &)> &Reader)
{
    QStringList lines;
    try {
        Reader(lines);
    } catch (const db::DbException &) {
        if (!Connection.isOpen())
            throw;
        lines.clear();
    }
    return lines;
}

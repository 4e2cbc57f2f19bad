#include "admin/monitor/LockRules.h"

#include "db/ObjectName.h"
#include "workbench/shell/ReviewRules.h"
#include "workbench/shell/VarNull.h"

#include <algorithm>

const QStringList LockResourceTypes{
    QStringLiteral("NULL"),  QStringLiteral("Database"),   QStringLiteral("File"), QStringLiteral("Index"),
    QStringLiteral("Table"), QStringLiteral("Page"),       QStringLiteral("Key"),  QStringLiteral("Extent"),
    QStringLiteral("RID"),   QStringLiteral("Application")};

const QStringList LockModeNames{
    QStringLiteral("NULL"),     QStringLiteral("Sch-S"),    QStringLiteral("Sch-M"),
    QStringLiteral("S"),        QStringLiteral("U"),        QStringLiteral("X"),
    QStringLiteral("IS"),       QStringLiteral("IU"),       QStringLiteral("IX"),
    QStringLiteral("SIU"),      QStringLiteral("SIX"),      QStringLiteral("UIX"),
    QStringLiteral("BU"),       QStringLiteral("RangeS_S"), QStringLiteral("RangeS_U"),
    QStringLiteral("RangeI_N"), QStringLiteral("RangeI_S"), QStringLiteral("RangeI_U"),
    QStringLiteral("RangeI_X"), QStringLiteral("RangeX_S"), QStringLiteral("RangeX_U"),
    QStringLiteral("RangeX_X")};

const QStringList LockStatusNames{QStringLiteral("Granted"), QStringLiteral("Converting"),
                                  QStringLiteral("Waiting")};

namespace
{

const QString NotAvailable = QStringLiteral("n/a");

QString codeText(const QStringList &table, const QString &code, int first)
{
    bool ok = false;
    const int value = code.trimmed().toInt(&ok);
    if (!ok || value < first || value - first >= table.size())
        return NotAvailable;
    return table.at(value - first);
}

int whole(const QVariant &value)
{
    return value.isNull() ? 0 : value.toInt();
}

QString joinedParts(const QList<LockDatabase> &databases, const QString &pattern)
{
    QStringList parts;
    for (const LockDatabase &db : databases)
        parts << pattern.arg(db::quoteLiteral(db.name), db::quoteIdentifier(db.name));
    return parts.join(QStringLiteral("\r\nUNION\r\n"));
}

// The fields whose values are numbers; the others sort as text.
bool numericField(const QString &field)
{
    static const QStringList numbers{QStringLiteral("spid"),       QStringLiteral("dbid"),
                                     QStringLiteral("objid"),      QStringLiteral("indid"),
                                     QStringLiteral("refcnt"),     QStringLiteral("cnt"),
                                     QStringLiteral("blockedspid")};
    return numbers.contains(field.toLower());
}

QVariant sortValue(const LockRow &row, const QString &field)
{
    const QString f = field.toLower();
    if (f == u"spid")
        return row.spid;
    if (f == u"dbid")
        return row.dbid;
    if (f == u"objid")
        return row.objid;
    if (f == u"indid")
        return row.indid;
    if (f == u"refcnt")
        return row.refcnt;
    if (f == u"cnt")
        return row.cnt;
    if (f == u"blockedspid")
        return row.blockedSpid;
    if (f == u"dbname")
        return row.dbname;
    if (f == u"type")
        return row.type;
    if (f == u"mode")
        return row.mode;
    if (f == u"status")
        return row.status;
    if (f == u"ownertype")
        return row.ownertype;
    return {};
}

} // namespace

QString lockResourceTypeText(const QString &code)
{
    return codeText(LockResourceTypes, code, 1);
}

QString lockModeText(const QString &code)
{
    return codeText(LockModeNames, code, 0);
}

QString lockStatusText(const QString &code)
{
    return codeText(LockStatusNames, code, 1);
}

QString lockSortField(const QString &field)
{
    static const QList<QPair<QString, QString>> LockSortFields{
        {QStringLiteral("strtype"), QStringLiteral("type")},
        {QStringLiteral("strstatus"), QStringLiteral("status")},
        {QStringLiteral("strmode"), QStringLiteral("mode")},
        {QStringLiteral("ObjName"), QStringLiteral("objid")},
        {QStringLiteral("IndName"), QStringLiteral("indid")}};
    for (const auto &[shown, sorted] : LockSortFields) {
        if (shown.compare(field, Qt::CaseInsensitive) == 0)
            return sorted;
    }
    return field;
}

QString lockDatabasesStatement()
{
    return QStringLiteral("select name, dbid from master..sysdatabases order by name");
}

QString locksStatement()
{
    // Joined with one row a process: the process table has a row for every execution context
    // of a parallel query, which would count each lock once a context. The process waits on the
    // one any of its contexts waits on (a context that waits on its own process blocks nobody).
    return QStringLiteral(
        "SELECT req_spid as spid,rsc_dbid as dbid,DB_NAME(rsc_dbid) as dbname,rsc_indid as indid,rsc_objid "
        "as objid, rsc_type as type, req_mode as mode,req_status as status, case req_ownertype when 1 then "
        "'Transaction' when 2 then 'Cursor' when 3 then 'Session' when 4 then 'ExSession' end as ownertype, "
        "p.blocked as blockedspid, sum(req_refcnt) as refcnt, count(*) as cnt FROM master..syslockinfo "
        "with(nolock), (select spid, max(case when blocked <> spid then blocked else 0 end) as blocked from "
        "master..sysprocesses with(nolock) group by spid) p where req_spid=p.spid group by "
        "req_spid,rsc_dbid,rsc_indid,rsc_objid,rsc_type,req_mode,req_status,req_ownertype,p.blocked");
}

namespace
{

// On a 2000 server each database's names carry its own collation, and a UNION of two that
// differ fails (446): the names go out in the collation of the connection's database. A 7.0
// server has one collation and no COLLATE.
QString oneCollation(int serverVersion)
{
    return serverVersion >= 8 ? QStringLiteral(" COLLATE database_default") : QString();
}

} // namespace

QString lockObjectNamesStatement(const QList<LockDatabase> &databases, int serverVersion)
{
    // The owner is read in the object's own database: USER_NAME(uid) would read the users of
    // the connection's database.
    return joinedParts(databases, QStringLiteral("select db_id(%1) as dbid, o.id as objid, (u.name + '.' + "
                                                 "o.name)") +
                                      oneCollation(serverVersion) +
                                      QStringLiteral(" as objname from %2..sysobjects o join %2..sysusers u "
                                                     "on u.uid = o.uid where o.xtype = 'U'"));
}

QString lockIndexNamesStatement(const QList<LockDatabase> &databases, int serverVersion)
{
    return joinedParts(databases,
                       QStringLiteral("select  db_id(%1) as dbid, id as tblid, indid as idxid, name") +
                           oneCollation(serverVersion) +
                           QStringLiteral(" as idxname from %2..sysindexes with(nolock) where indid "
                                          "< 255"));
}

LockRow lockRow(const QHash<QString, QVariant> &values)
{
    const auto value = [&values](const char *name) { return values.value(QLatin1String(name)); };
    LockRow row;
    row.spid = value("spid");
    row.dbid = value("dbid");
    row.dbname = VarToStrNull(value("dbname"));
    row.objid = value("objid");
    row.indid = value("indid");
    row.type = VarToStrNull(value("type"));
    row.mode = VarToStrNull(value("mode"));
    row.status = VarToStrNull(value("status"));
    row.ownertype = VarToStrNull(value("ownertype"));
    row.blockedSpid = whole(value("blockedspid"));
    row.refcnt = value("refcnt");
    row.cnt = value("cnt");
    return row;
}

bool lockBlocked(const LockRow &row)
{
    return row.blockedSpid != 0 && row.status.trimmed() == QLatin1String("3");
}

bool lockShown(const LockRow &row, const LockFilter &filter)
{
    const int type = row.type.trimmed().toInt();
    switch (filter.level) {
    case LockFilter::All:
        break;
    case LockFilter::Database:
        if (row.dbid.isNull() || whole(row.dbid) != filter.dbid)
            return false;
        if (!filter.allAtDatabase && type != 2)
            return false;
        break;
    case LockFilter::Type:
        if (row.dbid.isNull() || whole(row.dbid) != filter.dbid || type != filter.type)
            return false;
        break;
    }
    return !filter.blockedOnly || lockBlocked(row);
}

QStringList lockGridFields()
{
    return {QStringLiteral("spid"),    QStringLiteral("BlockedSPID"), QStringLiteral("strstatus"),
            QStringLiteral("strmode"), QStringLiteral("ObjName"),     QStringLiteral("IndName"),
            QStringLiteral("strtype"), QStringLiteral("Ownertype"),   QStringLiteral("refcnt"),
            QStringLiteral("cnt")};
}

QStringList lockGridTitles()
{
    return {QStringLiteral("SPID"),     QStringLiteral("Blocked By"), QStringLiteral("Status"),
            QStringLiteral("Mode"),     QStringLiteral("Object"),     QStringLiteral("Index"),
            QStringLiteral("Type"),     QStringLiteral("Ownertype"),  QStringLiteral("Ref Count"),
            QStringLiteral("Num locks")};
}

QString lockDatabaseNodeText(const QString &name, qint64 count)
{
    return name + QStringLiteral(" [") + QString::number(count) + QLatin1Char(']');
}

QString lockTypeNodeText(int type, qint64 count)
{
    return lockResourceTypeText(QString::number(type)) + QLatin1Char('[') + QString::number(count) +
           QLatin1Char(']');
}

QList<int> lockTreeTypes()
{
    return {3, 4, 5, 6, 7, 8, 9, 10};
}

int lockDatabaseImage(qint64 count, qint64 total)
{
    if (total == 0)
        return 0;
    return PercentToImageIndex(double(count) * 100 / double(total));
}

void LockSet::clear()
{
    m_rows.clear();
    m_perDatabase.clear();
    m_perType.clear();
    m_total = 0;
}

void LockSet::append(const LockRow &row)
{
    m_rows.append(row);
    if (VarToStrNull(row.dbid).isEmpty())
        return;
    const int dbid = whole(row.dbid);
    const qint64 cnt = row.cnt.isNull() ? 0 : row.cnt.toLongLong();
    auto found = std::find_if(m_perDatabase.begin(), m_perDatabase.end(),
                              [dbid](const QPair<int, qint64> &entry) { return entry.first == dbid; });
    if (found == m_perDatabase.end())
        m_perDatabase.append({dbid, cnt});
    else
        found->second += cnt;
    m_total += cnt;
    m_perType[{dbid, row.type.trimmed().toInt()}] += cnt;
}

qint64 LockSet::databaseCount(int dbid) const
{
    for (const auto &[id, count] : m_perDatabase) {
        if (id == dbid)
            return count;
    }
    return 0;
}

qint64 LockSet::typeCount(int dbid, int type) const
{
    return m_perType.value({dbid, type});
}

void LockSet::setObjectNames(const QList<QPair<QPair<int, int>, QString>> &names)
{
    m_objects.clear();
    for (const auto &[key, name] : names) {
        if (!m_objects.contains(key))
            m_objects.insert(key, name.left(20));
    }
    m_objectsOpen = true;
    m_namesResolved = true;
}

void LockSet::setIndexNames(const QList<QPair<QList<int>, QString>> &names)
{
    m_indexes.clear();
    for (const auto &[key, name] : names) {
        if (!m_indexes.contains(key))
            m_indexes.insert(key, name.left(20));
    }
    m_indexesOpen = true;
    m_namesResolved = true;
}

QString LockSet::text(const LockRow &row, const QString &field) const
{
    const QString f = field.toLower();
    if (f == u"strtype")
        return lockResourceTypeText(row.type);
    if (f == u"strmode")
        return lockModeText(row.mode);
    if (f == u"strstatus")
        return lockStatusText(row.status);
    if (f == u"objname") {
        const auto found = m_objects.constFind({whole(row.dbid), whole(row.objid)});
        if (m_objectsOpen && !row.dbid.isNull() && found != m_objects.constEnd())
            return *found;
        return VarToStrNull(row.objid);
    }
    if (f == u"indname") {
        const auto found = m_indexes.constFind({whole(row.dbid), whole(row.objid), whole(row.indid)});
        if (m_indexesOpen && !row.dbid.isNull() && found != m_indexes.constEnd())
            return *found;
        return VarToStrNull(row.indid);
    }
    return VarToStrNull(sortValue(row, field));
}

QList<int> LockSet::shownRows(const LockFilter &filter, const QString &sortField) const
{
    QList<int> shown;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (lockShown(m_rows.at(i), filter))
            shown << i;
    }
    if (sortField.isEmpty())
        return shown;
    const QString field = lockSortField(sortField);
    const bool numeric = numericField(field);
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
        const QVariant x = sortValue(m_rows.at(a), field), y = sortValue(m_rows.at(b), field);
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        if (numeric)
            return x.toLongLong() < y.toLongLong();
        return x.toString().compare(y.toString(), Qt::CaseInsensitive) < 0;
    });
    return shown;
}

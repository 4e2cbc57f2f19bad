#include "objtools/tablefrag/ShowContig.h"

#include "workbench/shell/SQLErrors.h"

#include <stdexcept>

const QStringList &showContigCaptions()
{
    static const QStringList captions{QStringLiteral("Pages Scanned"),
                                      QStringLiteral("Extents Scanned"),
                                      QStringLiteral("Extent Switches"),
                                      QStringLiteral("Avg. Pages per Extent"),
                                      QStringLiteral("Scan Density [Best Count:Actual Count]"),
                                      QStringLiteral("Extent Scan Fragmentation"),
                                      QStringLiteral("Avg. Bytes Free per Page"),
                                      QStringLiteral("Avg. Page Density (full)")};
    return captions;
}

QString ShowContigStatement(const db::ObjectName &table)
{
    return QStringLiteral("DECLARE @ID int SET @ID = OBJECT_ID(%1) DBCC SHOWCONTIG (@ID)")
        .arg(table.literal());
}

QString GetShowContigValue(const QString &Caption, const TSQLErrors &Messages)
{
    for (int i = 0; i < Messages.Count(); ++i) {
        const QString &text = Messages.GetError(i).Description();
        if (!text.contains(Caption))
            continue;
        const qsizetype mark = text.indexOf(QLatin1String(".:"));
        return mark < 0 ? QString() : text.mid(mark + 2).trimmed();
    }
    return {};
}

double densityValue(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QString number = text.left(text.indexOf(u'%')).trimmed();
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid floating point value").arg(number).toStdString());
    return value;
}

bool showContigMarked(const QString &scanDensity, const QString &pageDensity, int limit, bool requireScan)
{
    const double scan = densityValue(scanDensity);
    const double page = densityValue(pageDensity);
    return page < limit && (!requireScan || scan < 100);
}

QString ClusteredIndexStatement(const db::ObjectName &table)
{
    return QStringLiteral(
               "select name, OrigFillFactor, status & 2 from sysindexes where id = object_id (%1) and "
               "(status & 16) > 0")
        .arg(table.literal());
}

QString ClusteredKeysStatement(const db::ObjectName &table, int serverVersion)
{
    const QString descending =
        serverVersion >= 8 ? QStringLiteral("INDEXKEY_PROPERTY(k.id, k.indid, k.keyno, 'IsDescending')")
                           : QStringLiteral("0");
    return QStringLiteral(
               "select c.name, %1 from sysindexkeys k join syscolumns c on c.id = k.id and c.colid = "
               "k.colid where k.id = object_id (%2) and k.indid = 1 order by k.keyno")
        .arg(descending, table.literal());
}

QString RecreateClusteredIndexStatement(const db::ObjectName &table, const ClusteredIndex &index)
{
    if (index.name.trimmed().isEmpty())
        throw std::invalid_argument("The clustered index has no name.");
    if (index.keys.isEmpty())
        throw std::invalid_argument(
            QStringLiteral("The key columns of index [%1] could not be read.").arg(index.name).toStdString());
    QStringList keys;
    for (const IndexKey &key : index.keys)
        keys << db::quoteIdentifier(key.column) + (key.descending ? QStringLiteral(" DESC") : QString());
    QString with;
    if (index.fillFactor > 0)
        with = QStringLiteral("FILLFACTOR = %1, ").arg(index.fillFactor);
    return QStringLiteral("CREATE %1CLUSTERED INDEX %2 ON %3 (%4) WITH %5DROP_EXISTING")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), db::quoteIdentifier(index.name),
             table.quoted(), keys.join(QStringLiteral(", ")), with);
}

#include "objtools/indexes/IndexRules.h"

#include "workbench/tree/ObjectViewRules.h"

#include <QLocale>
#include <QStringList>

#include <cfenv>
#include <cmath>
#include <stdexcept>

QString IndexListQuery()
{
    static const QStringList lines{
        QStringLiteral("select si.name as name,"),
        QStringLiteral("(case  when (si.status & 16) > 0 then 1 else 0 end) as isclust,"),
        QStringLiteral("(case  when (si.status & 2) > 0 then 1 else 0 end) as isuniq,"),
        QStringLiteral("(case  when (si.status & 2048) > 0 then 1 else 0 end) as ispk,"),
        QStringLiteral("(case  when (si.status & 8388608) > 0 then 1 else 0 end) as isauto,"),
        QStringLiteral(
            "(case  when ( ((si.status & 32) > 0) or ((si.status & 8388608) > 0)) and ((si.status & "
            "8388704) <> 32) then 1 else 0 end) as isstat,"),
        QStringLiteral("(case  when (si.status & 16777216) <> 16777216 then 'On' else 'Off' end) as isASON,"),
        QStringLiteral("so.name as tblname,"),
        QStringLiteral("si.keycnt as keycnt,"),
        QStringLiteral("si.indid as indid,"),
        QStringLiteral("OBJECTPROPERTY(so.id, 'IsView') as IsView,"),
        QStringLiteral("INDEXPROPERTY (so.id,  si.name, 'IndexDepth') AS Depth,"),
        QStringLiteral("rowmodctr as modrows,"),
        QStringLiteral("(select name from sysusers u where u.uid=so.uid) as owner"),
        QString(),
        QStringLiteral("from sysindexes si left join sysobjects so on so.id = si.id"),
        // 'S' as the server stores it: a case-sensitive sort order would not match 's'.
        QStringLiteral("where  si.indid > 0 and  si.indid < 255 and so.xtype <> 'S'"),
        QStringLiteral("order by  si.name"),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString cupsText(const IndexEntry &entry)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringList{flag(entry.isClustered), flag(entry.isUnique), flag(entry.isPrimaryKey),
                       flag(entry.isStatistic)}
        .join(u' ');
}

IndexListImage indexRowImage(const IndexEntry &entry)
{
    if (entry.isAuto)
        return AutoStatisticsImage;
    return entry.isStatistic ? StatisticsImage : IndexImage;
}

IndexListImage tableCellImage(const IndexEntry &entry)
{
    return entry.isView ? ViewImage : TableImage;
}

IndexListImage autoStatCellImage(const QString &autoStat)
{
    return autoStat == QLatin1String("On") ? AutoStatOnImage : AutoStatOffImage;
}

bool indexEntryShown(const IndexEntry &entry, const QString &tableText, const QString &tableFilter,
                     bool autoStat, bool userStat)
{
    if (!tableFilter.isEmpty() && tableFilter != QLatin1String("<All>") && tableFilter.trimmed() != tableText)
        return false;
    if (entry.isStatistic)
        return (autoStat && entry.isAuto) || (userStat && !entry.isAuto);
    return true;
}

QString DropIndexStatement(const db::ObjectName &table, const QString &entry, bool isStatistic)
{
    // The object views drop an index or statistics entry with the same statement.
    const DropKind kind = isStatistic ? DropKind::Statistics : DropKind::Index;
    return DropStatement(kind, DropName(kind, table, entry));
}

QString IndexDefragStatement(const db::ObjectName &table, const QString &entry)
{
    return QStringLiteral("DBCC INDEXDEFRAG (0, %1, %2)").arg(table.literal(), db::quoteIdentifier(entry));
}

QString defragReport(const QString &scanned, const QString &moved, const QString &removed)
{
    return QStringLiteral("Pages scanned:") + scanned + QStringLiteral("\r\nPages Pages Moved:") + moved +
           QStringLiteral("\r\nPages Pages Removed:") + removed;
}

QString ShowStatisticsStatement(const db::ObjectName &table, const QString &entry)
{
    return QStringLiteral("DBCC SHOW_STATISTICS (%1,%2 )").arg(table.literal(), db::quoteIdentifier(entry));
}

QString RowModCounterStatement(const db::ObjectName &table, const QString &entry)
{
    return QStringLiteral(
               "select rowmodctr from sysindexes si left join sysobjects so on so.id = si.id  where  so.id "
               "= OBJECT_ID(%1) and si.name = %2")
        .arg(table.literal(), db::quoteLiteral(entry));
}

QString UpdateStatisticsStatement(const db::ObjectName &table, const QString &entry)
{
    return QStringLiteral("UPDATE STATISTICS %1 %2").arg(table.quoted(), db::quoteIdentifier(entry));
}

qint64 predictedRows(qint64 rows, double density)
{
    // The default rounding mode rounds halves to the even neighbour.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(double(rows) * density);
    std::fesetround(mode);
    return qint64(rounded);
}

bool lowSelectivity(qint64 rows, const QList<TDensity> &densities)
{
    for (const TDensity &d : densities) {
        if (!(d.Density > 0.1) || predictedRows(rows, d.Density) <= 1)
            return false;
    }
    return true;
}

QString formatDensity(double density)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(density, 'f', 13);
}

QStringList statisticsCells(const TStatInfo &info)
{
    if (info.Rows == -1)
        return {QStringLiteral("N/A"), QString(), QString(), QString(), QString(), QString(), QString()};
    return {formatDensity(info.Density),
            info.Updated,
            QString::number(info.Rows),
            QString::number(info.RowsSampled),
            QString::number(info.Steps),
            QString::number(std::max<qint64>(1, predictedRows(info.Rows, info.Density))),
            QString::number(info.ModRows)};
}

QString UpdateStatisticsStatement(const db::ObjectName &table, const QString &entry,
                                  const UpdateStatisticsOptions &options)
{
    QString sql = QStringLiteral("UPDATE STATISTICS ") + table.quoted();
    if (options.affect == UpdateStatisticsOptions::Index)
        sql += u' ' + db::quoteIdentifier(entry);
    sql += QStringLiteral(" WITH ");
    if (options.fullScan) {
        sql += QStringLiteral(" FULLSCAN ");
    } else {
        bool ok = false;
        const int percent = options.samplePercent.trimmed().toInt(&ok);
        if (!ok || percent < 1 || percent > 100)
            throw std::invalid_argument(
                QStringLiteral("The sample must be a whole number of percent from 1 to 100, not '%1'.")
                    .arg(options.samplePercent)
                    .toStdString());
        sql += QStringLiteral("SAMPLE %1 PERCENT ").arg(percent);
    }
    switch (options.affect) {
    case UpdateStatisticsOptions::Index:
        sql += QStringLiteral(", INDEX ");
        break;
    case UpdateStatisticsOptions::Columns:
        sql += QStringLiteral(", COLUMNS ");
        break;
    case UpdateStatisticsOptions::All:
        sql += QStringLiteral(", ALL ");
        break;
    }
    if (options.noRecompute)
        sql += QStringLiteral(", NORECOMPUTE");
    if (options.recompileProcedures)
        sql += QStringLiteral("\r\nEXEC sp_recompile ") + table.literal();
    return sql;
}

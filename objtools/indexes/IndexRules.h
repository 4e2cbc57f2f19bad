#pragma once

#include "db/ObjectName.h"
#include "workbench/catalog/SourceTexts.h" // ReindexStatement

#include <QList>
#include <QString>
#include <QVariant>

// What the indexes window sends, reads and shows, without widgets.

// Every index and statistics entry of the user tables and views.
QString IndexListQuery();

// One row of the list query.
struct IndexEntry {
    QString name;
    db::ObjectName table;
    bool isClustered = false;
    bool isUnique = false;
    bool isPrimaryKey = false;
    bool isAuto = false;
    bool isStatistic = false;
    QString autoStat; // "On" or "Off"
    int keyCount = 0;
    int indexId = 0;
    bool isView = false;
    QVariant depth;
    qint64 modRows = 0;
};

// "1 1 1 0": clustered, unique, primary key, statistics.
QString cupsText(const IndexEntry &entry);
// The images of a General row, as numbers of the workbench's image list: the row's own image
// (15 automatic statistics, 14 other statistics, 0 an index), its "Table/View" cell (10 a view,
// 8 a table) and its "Auto Stat" cell (5 "On", 4 anything else).
enum IndexListImage {
    IndexImage = 0,
    AutoStatOffImage = 4,
    AutoStatOnImage = 5,
    TableImage = 8,
    ViewImage = 10,
    StatisticsImage = 14,
    AutoStatisticsImage = 15
};
IndexListImage indexRowImage(const IndexEntry &entry);
IndexListImage tableCellImage(const IndexEntry &entry);
IndexListImage autoStatCellImage(const QString &autoStat);
// The General list's filters: the table box (empty or "<All>": every table) compared with the
// table text exactly, and statistics entries only when their kind is ticked.
bool indexEntryShown(const IndexEntry &entry, const QString &tableText, const QString &tableFilter,
                     bool autoStat, bool userStat);

QString DropIndexStatement(const db::ObjectName &table, const QString &entry, bool isStatistic);
QString IndexDefragStatement(const db::ObjectName &table, const QString &entry);
// "Pages scanned:1\r\nPages Pages Moved:2\r\nPages Pages Removed:3".
QString defragReport(const QString &scanned, const QString &moved, const QString &removed);

// The statistics of one entry.
struct TDensity {
    double Density = 0;
    QString Columns;
};
struct TStatInfo {
    QString Updated;
    qint32 Rows = -1; // -1: the read failed
    qint32 RowsSampled = 0;
    qint32 Steps = 0;
    double Density = 0;
    double AvgKeyLength = 0;
    bool LowSelectivity = true;
    qint32 ModRows = 0;
    bool IsStatistic = false;
    QList<TDensity> AllDensity;
    QString ErrorText;
};

QString ShowStatisticsStatement(const db::ObjectName &table, const QString &entry);
QString RowModCounterStatement(const db::ObjectName &table, const QString &entry);
QString UpdateStatisticsStatement(const db::ObjectName &table, const QString &entry);

// Rows x density, rounded to the nearest integer with ties to even.
qint64 predictedRows(qint64 rows, double density);
// The mark stays on only while every density is above 0.1 and predicts more than one row.
bool lowSelectivity(qint64 rows, const QList<TDensity> &densities);
// "0.0000000000000".
QString formatDensity(double density);
// The statistics row's cells after "Table": Density, Updated, Rows, Sampled, Steps, PRows,
// ModRows; "N/A" and empty cells after a failed read.
QStringList statisticsCells(const TStatInfo &info);

// The options of one UPDATE STATISTICS statement.
struct UpdateStatisticsOptions {
    enum Affect { Index = 0, Columns = 1, All = 2 };
    bool fullScan = true;
    QString samplePercent = QStringLiteral("100");
    Affect affect = Index;
    bool noRecompute = false;
    bool recompileProcedures = false;
};
// The statement the options dialog runs. Throws std::invalid_argument for a sample percentage
// that is not a whole number from 1 to 100, before anything is sent.
QString UpdateStatisticsStatement(const db::ObjectName &table, const QString &entry,
                                  const UpdateStatisticsOptions &options);

#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <QStringList>

class TSQLErrors;

// What the table fragmentation window sends and reads, without widgets.

// The captions of the result columns after "Table", in order; each is also the caption of
// the DBCC SHOWCONTIG line that fills it.
const QStringList &showContigCaptions();

// Runs DBCC SHOWCONTIG for one table.
QString ShowContigStatement(const db::ObjectName &table);

// The value of the first message whose text contains the caption: what follows its first
// ".:", trimmed; empty when no message has the caption.
QString GetShowContigValue(const QString &Caption, const TSQLErrors &Messages);

// A density text ("87.50% [7:8]") as a number: the part before its first "%"; an empty text
// is 0. Throws std::invalid_argument when that part is not a number.
double densityValue(const QString &text);

// Whether a row is marked: page density below the limit and, when required, scan density
// below 100.
bool showContigMarked(const QString &scanDensity, const QString &pageDensity, int limit, bool requireScan);

// An index key column and its order.
struct IndexKey {
    QString column;
    bool descending = false;
};

// A table's clustered index as it is recreated in place.
struct ClusteredIndex {
    QString name;
    bool unique = false;
    int fillFactor = 0; // 0: the server's default
    QList<IndexKey> keys;
};

// The statements that read a table's clustered index: its name, uniqueness and fill factor,
// then its key columns in key order (the descending flag from version 8 on).
QString ClusteredIndexStatement(const db::ObjectName &table);
QString ClusteredKeysStatement(const db::ObjectName &table, int serverVersion);

// CREATE [UNIQUE] CLUSTERED INDEX ... WITH [FILLFACTOR = n, ]DROP_EXISTING, every name
// bracketed. Throws std::invalid_argument for an index without a name or without keys, so
// that no partial statement is ever run.
QString RecreateClusteredIndexStatement(const db::ObjectName &table, const ClusteredIndex &index);

#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

// What the object comparison sends, how it normalises and compares texts, how it marks lines
// and writes its report, without widgets.

// The kinds of objects, in the order of their tabs.
enum CompareKind : int {
    CmpRules = 0,
    CmpDefaults = 1,
    CmpDomains = 2,
    CmpTables = 3,
    CmpProcedures = 4,
    CmpTriggers = 5,
    CmpIndexes = 6,
    CmpViews = 7,
    CmpFunctions = 8,
};
constexpr int CompareKindCount = 9;
// "Rules", "Defaults", ... in tab order.
const QStringList &CompareTabCaptions();

// One object to compare: its owner and name, and for triggers and indexes its table.
struct CompareItem {
    db::ObjectName name;
    db::ObjectName table;

    // The name as the lists and the result show it: a trigger or index name is followed by
    // " -> " and its table.
    QString caption(bool showOwner) const;
};

// The triggers and the indexes of the current database, each with its table's owner and name.
QString CompareTriggerListStatement();
QString CompareIndexListStatement();
QList<CompareItem> ReadTriggerItems(db::Connection &Connection);
QList<CompareItem> ReadIndexItems(db::Connection &Connection);

// The statement that answers with a row when the object exists on the other side.
QString ExistsStatement(int Kind, const CompareItem &Item);

struct CompareOptions {
    bool caseInsensitive = true;
    bool formatInsensitive = true;
    bool ignoreComments = true;
};

// Letter case, then comments, then layout, as the options say.
QStringList NormalizeText(const QStringList &Lines, const CompareOptions &Options);
// Empty lines removed, the others trimmed, all joined into one line with single blanks.
QStringList NormalizeFormat(const QStringList &Lines);

enum class CompareOutcome { Equal, Missing, Different, Unreadable };
// The outcome of two normalised texts; a side without text cannot be compared.
CompareOutcome CompareTexts(const QStringList &Master, const QStringList &Slave);
// "Object does not exist", "Objects don't match", "text not readable"; empty for Equal.
QString OutcomeText(CompareOutcome outcome);

// The object's text read over the connection. An object whose text the server will not give
// (an encrypted one) gives no lines; other failures reach the caller.
QStringList GetObjectText(db::Connection &Connection, int Kind, const CompareItem &Item);

// For each line: whether it is to be marked, that is whether, trimmed, it is not empty and
// occurs nowhere in the other text.
QList<bool> MarkUniqueLines(const QStringList &Lines, const QString &OtherText);

// One row of the result: a group row (">>>Rules") or an object row with its reason.
struct CompareResultRow {
    bool group = false;
    QString caption;
    QString reason;
};
// The report, lines ending with CR LF; the sides as server and database only.
QString CompareReport(const QString &MasterServer, const QString &MasterDb, const QString &SlaveServer,
                      const QString &SlaveDb, const QList<CompareResultRow> &Rows);

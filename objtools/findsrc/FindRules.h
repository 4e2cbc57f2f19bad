#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

// What "Find in objects" searches and how a text matches, without widgets.

// The kinds of the "Find in" boxes, by their Tag.
enum FindKindTag : int {
    FindRules = 101,
    FindDefaults = 102,
    FindDomains = 103,
    FindTables = 104,
    FindProcedures = 105,
    FindTriggers = 106,
    FindIndexes = 107,
    FindViews = 108,
    FindFunctions = 109,
};

struct FindKindInfo {
    int tag;
    QString caption;
    bool searchable; // domains and indexes have no text source
};
// The nine boxes in their order.
const QList<FindKindInfo> &FindKinds();

struct FindOptions {
    bool wholeWord = true;
    bool caseInsensitive = true;
};

// The characters that cut a text into words for "Whole word only".
bool IsFindDelimiter(QChar c);
// Whether the text holds the find text: anywhere, or with "Whole word only" as a whole word.
// A find text with delimiters in it ("dbo.Orders") is matched as a phrase whose ends fall on
// word boundaries. An empty find text matches nothing.
bool TextMatches(const QString &Text, const QString &FindText, const FindOptions &options);
// The numbers (from 1) of the lines that match.
QList<int> MarkMatchLines(const QStringList &Lines, const QString &FindText, const FindOptions &options);

// The objects of a kind, with their owners, in list order; empty for kinds without a source.
QList<db::ObjectName> FillSearchNames(db::Connection &Connection, int Tag, bool AvoidDtProc);
// The text of one object of a kind. An object whose text the server will not give (an
// encrypted one) gives no lines; other failures, a lost connection among them, reach the caller.
QStringList GetSearchText(db::Connection &Connection, int Tag, const db::ObjectName &Name);

#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <QStringList>

// The queries that list a database's objects from the system tables. Each returns two
// columns, name and owner; an entry is "owner.name" or the name alone, both parts trimmed.

namespace db
{
class Connection;
}

// The kinds of GetTableViewList, one bit each; the statements run in the order listed here.
enum TableViewKind : quint8 {
    UserTables = 2,
    SystemTables = 1,
    UserViews = 4,   // views with a positive status
    SystemViews = 8, // views with a negative status
};

QString procedureListStatement(bool avoidDtProc);
QString functionListStatement();
// One statement for each kind in the mask, user tables first, then system tables, user views
// and system views.
QStringList tableViewListStatements(quint8 kinds);
QString ruleListStatement();
QString defaultListStatement();
// The triggers of one table.
QString triggerListStatement(const db::ObjectName &table);
// The user-defined data types.
QString domainListStatement();
// The indexes of one table or view; with statistics, the statistics entries too (isstat 1).
QString indexListStatement(const db::ObjectName &table, bool withStatistics);

// One list entry: "owner.name" when withOwner, else the name; both parts trimmed.
QString catalogEntry(const QString &owner, const QString &name, bool withOwner);
// Sorts entries as the procedure and function lists show them: whole entries compared
// without regard to case, in the user's locale.
void sortCatalogList(QStringList &list);

// Sorts rows as their owner.name entries sort in sortCatalogList.
void sortCatalogRows(QList<db::ObjectName> &names);

// Runs a catalogue query and appends its rows (name first, owner second, as the server gave
// them: statements are built from them) in server order.
// Errors reach the caller; what was appended before stays.
void readCatalogRows(db::Connection &Connection, const QString &sql, QList<db::ObjectName> &names);
// The tables and views of the kinds in the mask, in the order of tableViewListStatements.
QList<db::ObjectName> getTableViewNames(db::Connection &Connection, quint8 Kinds);

// The list routines. Each clears the list first; an error reaches the caller and leaves
// the entries added before it.
// Stored procedures as owner.name, sorted; "dt_" procedures left out when avoidDtProc.
void GetProcedureList(db::Connection &Connection, QStringList &List, bool AvoidDtProc);
// Functions as owner.name, sorted.
void GetFunctionList(db::Connection &Connection, QStringList &List);
// Tables and views of the kinds in the mask, as owner.name or the name alone.
void GetTableViewList(db::Connection &Connection, QStringList &List, quint8 Kinds, bool WithOwner);
// Rules and stand-alone defaults as owner.name, in server order.
void GetRuleList(db::Connection &Connection, QStringList &List);
void GetDefaultList(db::Connection &Connection, QStringList &List);
// The triggers of one table, or of every user table (read on the same connection) when the
// table name is empty; table by table, server order within a table.
void GetTriggerList(db::Connection &Connection, QStringList &List, const db::ObjectName &Table,
                    bool WithOwner);

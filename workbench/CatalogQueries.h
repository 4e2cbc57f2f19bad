#pragma once

#include <QString>
#include <QStringList>

// The queries that list a database's objects from the system tables. Each returns two
// columns, name and owner; an entry is "owner.name" or the name alone, both parts trimmed.

// The kinds of GetTableViewList, one bit each; the statements run in the order listed here.
enum TableViewKind : quint8 {
    UserTables = 2,
    SystemTables = 1,
    UserViews = 4,   // views with a positive status
    SystemViews = 8, // views with a negative status
};

QString ProcedureListStatement(bool avoidDtProc);
QString FunctionListStatement();
// One statement for each kind in the mask, user tables first, then system tables, user views
// and system views.
QStringList TableViewListStatements(quint8 kinds);
QString RuleListStatement();
QString DefaultListStatement();
// The triggers of one table.
QString TriggerListStatement(const QString &tableOwner, const QString &tableName);
// The user-defined data types.
QString DomainListStatement();
// The indexes of one table or view; with statistics, the statistics entries too (isstat 1).
QString IndexListStatement(const QString &owner, const QString &name, bool withStatistics);

// One list entry: "owner.name" when withOwner, else the name; both parts trimmed.
QString CatalogEntry(const QString &owner, const QString &name, bool withOwner);
// Sorts entries as the procedure and function lists show them: whole entries compared
// without regard to case, in the user's locale.
void SortCatalogList(QStringList &list);

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db
{
class Connection;
}

// What the object properties window reads, without widgets.

// The OBJECTPROPERTY names, in the order they are read and listed.
const QStringList &ObjectPropertyNames();

// Every object of the database with its owner and name, grouped by type.
QString ObjectTreeStatement();
// One property of the object with this id.
QString ObjectPropertyByIdStatement(qint64 objectId, const QString &property);

// One property and its value as text; null when the server gave NULL (no permission, or a
// property that does not apply to the object) or a blank.
struct PropertyValue {
    QString name;
    QString value;
    bool empty = true;
};

// Reads every property of the object, one query each, in ObjectPropertyNames order.
QList<PropertyValue> readObjectProperties(db::Connection &connection, qint64 objectId);

// The find's walk over the nodes of a tree flattened in order: from the node after `start`
// (-1: none selected), wrapping, to the first whose text begins with `text` (letter case
// ignored) and that `isObject`; -1 when none does. The start node itself is not examined.
int findNextObject(const QStringList &texts, const QList<bool> &isObject, int start, const QString &text);

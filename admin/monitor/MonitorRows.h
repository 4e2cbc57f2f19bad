#pragma once

#include "db/Recordset.h"

#include <QHash>
#include <QString>
#include <QVariant>

// The values of a recordset's current record keyed by lower-case field name, the form the
// monitoring windows' rules read a server row in.
QHash<QString, QVariant> recordValues(const db::Recordset &rs);

// The process details list: each field of the first row, its name in upper case and its value
// as trimmed text.
QList<QPair<QString, QString>> processDetailRows(const db::Recordset &rs);

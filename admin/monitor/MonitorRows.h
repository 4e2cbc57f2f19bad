#pragma once

#include "db/Recordset.h"
#include "workbench/session/ProcessInfo.h" // recordValues

#include <QHash>
#include <QString>
#include <QVariant>

// The process details list: each field of the first row, its name in upper case and its value
// as trimmed text.
QList<QPair<QString, QString>> processDetailRows(const db::Recordset &rs);

#pragma once

// The exact catalogue list statements the workbench sends, as the tests that run them
// against the stand-in expect to see them recorded.

#include <QString>

inline const QString Objects =
    QStringLiteral("select o.name as name, u.name as owner from sysobjects o, sysusers u where ");
inline const QString SqlUserTables = Objects + QStringLiteral("o.type = 'U' and o.uid = u.uid order by name");
inline const QString SqlSystemTables =
    Objects + QStringLiteral("o.type = 'S' and o.uid = u.uid order by name");
inline const QString SqlUserViews =
    Objects + QStringLiteral("o.type = 'V' and o.uid = u.uid and o.status > 0");
// The triggers of one table; %1 is the table's quoted name.
inline const QString SqlTriggers = QStringLiteral(
    "select s1.name as name ,(select u.name from sysusers u where u.uid=s1.uid) as owner from sysobjects s1 "
    "left "
    "join sysobjects s2 on s1.parent_obj = s2.id where s1.type = 'TR' and s2.id = OBJECT_ID('%1')");

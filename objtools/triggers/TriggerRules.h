#pragma once

#include "db/ObjectName.h"

#include <QString>

// What the triggers window sends and how it filters, without widgets.

// Every trigger of the database: name, table, table owner, kinds and whether disabled.
QString TriggerListQuery();

// Which triggers the list shows.
enum class TriggerState { All, EnabledOnly, DisabledOnly };
struct TriggerKinds {
    bool insert = true;
    bool update = true;
    bool remove = true;
};
bool TriggerFilter(const QString &TriggerType, bool Disabled, TriggerState state, const TriggerKinds &kinds);

// ALTER TABLE [o].[t] ENABLE|DISABLE TRIGGER [name].
QString TriggerStateStatement(const db::ObjectName &table, const QString &trigger, bool enable);
// DROP TRIGGER [o].[name]: a trigger belongs to its table's owner.
QString DropTriggerStatement(const db::ObjectName &table, const QString &trigger);

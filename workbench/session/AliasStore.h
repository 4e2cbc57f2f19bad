#pragma once

#include "workbench/session/LoginFields.h"

#include "workbench/session/Scrambler.h"

#include <QList>
#include <QString>

#include <optional>

class QSettings;

// One saved connection alias. Number is the suffix of its six stored values ("alias1",
// "server1", ...); it identifies the alias, so two aliases of the same name never mix.
struct TAliasRec : LoginFields {
    QString Alias;
    QString Number;
};

// The saved aliases under "Main/Aliases" of the settings: per alias the values "alias",
// "server", "db", "user", "pwd" and "isnt" followed by its number, user name and password
// scrambled. Value names are looked up without regard to case.
class AliasStore
{
public:
    AliasStore(QSettings &settings, ScramblerKeys keys);

    static QString groupName() { return QStringLiteral("Main/Aliases"); }

    // Every alias whose "server" value exists, by number; keys whose suffix is not a number
    // belong to no alias.
    QList<TAliasRec> LoadAliases() const;

    // Stores a new alias under 1 + the largest number in use and returns it with its
    // number; nothing when the settings cannot be written.
    std::optional<TAliasRec> AddAlias(const TAliasRec &fields);

    // Removes the six values of the alias with this number.
    void DeleteAlias(const QString &number);

    // Writes the new name of the alias with this number; false when no such alias is
    // stored any more (nothing is written then).
    bool RenameAlias(const QString &number, const QString &newName);

private:
    QString storedName(const QStringList &keys, const QString &name) const;

    QSettings &m_settings;
    ScramblerKeys m_keys;
};

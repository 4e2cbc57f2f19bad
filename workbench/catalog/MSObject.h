#pragma once

#include "db/ObjectName.h"

#include <QString>

#include <memory>
#include <vector>

class QTreeWidgetItem;

// The kind of a catalogue entry.
enum class TMSObjKind : quint8 {
    Procedure = 0,
    Table = 1,
    View = 2,
    Function = 3,
    Trigger = 4,
    Default = 5,
    Rule = 6,
    Domain = 7,
};

// One catalogue entry: the object's owner and name as the catalogue returned them (not
// bracketed, whatever the show-owners option says), the tree node that shows it and its kind.
class TMSObject
{
public:
    db::ObjectName ObjName;
    QTreeWidgetItem *Node = nullptr; // not owned
    TMSObjKind Kind = TMSObjKind::Procedure;

    const QString &Name() const { return ObjName.name; }
    const QString &Owner() const { return ObjName.owner; }
    // Owner + "." + Name; the dot is there even when the owner is empty.
    QString GetFullName() const;
};

// The owning list of catalogue entries, in the order they were added.
class TMSObjects
{
public:
    TMSObject *AddObject(const QString &Name, const QString &Owner, TMSObjKind Kind);
    TMSObject *AddObject(const db::ObjectName &Name, TMSObjKind Kind);
    // Splits "owner.name" with ExtractObjOwner and ExtractObjName.
    TMSObject *AddQualified(const QString &QualifiedName, TMSObjKind Kind);
    // The first entry shown by the node; throws "Item not found in collection." when none.
    TMSObject *FindByNode(const QTreeWidgetItem *Node) const;
    // The first table or view of that name; with no owner given, of any owner.
    TMSObject *FindTableOrView(const QString &Name) const;
    // The first entry of any kind whose owner and name both match; a name without "."
    // matches only entries without an owner.
    TMSObject *FindByName(const QString &Name) const;
    // The entry at a 0-based index; throws std::out_of_range outside the list.
    TMSObject *GetItem(int Index) const;

    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    // Frees every entry of the kind (a category refilled alone); returns how many went.
    int RemoveKind(TMSObjKind Kind);

private:
    std::vector<std::unique_ptr<TMSObject>> m_items;
};

// "owner.name" helpers. The owner is the text before the first "."; the name is the second
// word, where runs of "." separate words and a leading "." opens no empty word.
QString ExtractObjOwner(const QString &S);
QString ExtractObjName(const QString &S);

// The name trimmed and quoted with db::quoteIdentifier, unless it is already one bracketed
// identifier. An empty or blank name gives the empty text. These three read text a user
// typed; a name the server listed is quoted as it stands, with db::quoteIdentifier or
// db::ObjectName::quoted(), since "[Orders]" or " Orders " is another object than Orders.
QString BracketName(const QString &Name);
// The bracketed owner, ".", the bracketed name; the bracketed name alone without an owner.
QString MakeQuotedName(const QString &Owner, const QString &Name);
// MakeQuotedName of the owner and name parts of an "owner.name" text.
QString QuoteQualifiedName(const QString &S);
// The text with every single quote doubled, for use between single quotes in a statement
// (db::quoteLiteral without its quotes).
QString QuoteSqlText(const QString &S);

// The text without its comments; the line end that closes a line comment stays.
QString StripSqlComments(const QString &Text);
// The text from its first character outside comments that is not a line break; empty when
// there is none.
QString StripLeadingComments(const QString &Text);

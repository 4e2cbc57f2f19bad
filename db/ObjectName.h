#pragma once

#include <QMetaType>
#include <QString>

namespace db
{

// An identifier in square brackets with every "]" doubled: "[Order Details]", "[a]]b]".
QString quoteIdentifier(const QString &name);

// The text with every single quote doubled: the body of a string literal.
QString doubleQuotes(const QString &text);

// A text as a string literal: single quotes doubled, in quotes, with the N prefix when it holds
// a character outside ASCII (so that a name outside the server's code page is not read as
// "???"); plain ASCII texts come out as before: 'Orders', 'O''Brien', N'日本語'.
QString quoteLiteral(const QString &text);

// A schema object's owner and name, held apart as the catalogue returned them (unbracketed).
// Statements are built from it with quoted(); the screen shows caption(). A dotted caption is
// never split again to build a statement.
struct ObjectName {
    QString owner;
    QString name;

    ObjectName() = default;
    ObjectName(QString owner, QString name) : owner(std::move(owner)), name(std::move(name)) {}

    bool isEmpty() const { return name.isEmpty(); }

    // "[owner].[name]", or "[name]" without an owner: the form statements use.
    QString quoted() const;
    // quoted() as a string literal, for object_id('...') and sp_helptext '...'.
    QString literal() const { return quoteLiteral(quoted()); }
    // "owner.name", or the name alone without an owner or when owners are hidden.
    QString caption(bool showOwner = true) const;

    // Reads a typed "owner.name" text in which either part may be bracketed ("[dbo].[a.b]",
    // "dbo.Orders", "Orders"); for text a user typed, never for a caption the program made.
    static ObjectName parse(const QString &text);

    friend bool operator==(const ObjectName &, const ObjectName &) = default;
};

} // namespace db

Q_DECLARE_METATYPE(db::ObjectName)

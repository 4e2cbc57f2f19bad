#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QObject;
class QVariant;
class TAppOpts;

namespace db
{
class Connection;
}

// The connection string of the session: application name, provider, initial catalog, data
// source, then integrated security or the user name and password, each only when given. A value
// that could end early or add a key (";", "=", quotes, braces, blanks at its ends) is quoted as
// the data layer reads it back; any other value stands as typed.
QString BuildConnectionString(const QString &provider, const QString &database, const QString &server,
                              bool integrated, const QString &userName, const QString &password);
// The value of one key of a connection string, the key compared without regard to case;
// empty when the key is absent.
QString GetDelimitedValue(const QString &connectionText, const QString &keyName);

// The statement that reads the server's product version.
QString ServerVersionStatement();
// The major version in a product version text such as "8.00.760"; 7 when it cannot be read.
int MajorVersionFromProductVersion(const QVariant &productVersion);

// The statements that read a database's "ANSI nulls" and "quoted identifier" settings.
QString AnsiNullsOptionStatement(const QString &dbName);
QString QuotedIdentifierOptionStatement(const QString &dbName);
// The SET line of a database option and its "GO", from the option's current setting.
QString AnsiNullsSetLine(const QString &currentSetting);
QString QuotedIdentifierSetLine(const QString &currentSetting);

// The timeouts applied to the session connection before every open.
struct ConnectTimeouts {
    int command = 0;    // seconds
    int connection = 0; // seconds
};
ConnectTimeouts BeforeConnectTimeouts(const TAppOpts &opts);

// The object names of the twenty server menu items and actions, in the order they are set.
const QStringList &ServerItemNames();
// The server items among a window's actions, in that order; a missing one is left out.
QList<QAction *> FindServerItems(const QObject *window);

// The database the session is in, as the server names it (DB_NAME()). An error of the
// statement reaches the caller.
QString GetCurrentDatabase(db::Connection &Connect);
// The connected server's major version: 7 when the product version cannot be read. An error of
// the statement reaches the caller.
int GetServerMajorVersion(db::Connection &Connect);
// The SET lines of a database's "ANSI nulls" and "quoted identifier" settings, each followed
// by a line "GO". Errors of the statements reach the caller.
QString GetPostfix(db::Connection &Connect, const QString &dbName);

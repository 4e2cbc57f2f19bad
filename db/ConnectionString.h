#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace db
{

// A connection string in ADO's vocabulary ("Provider", "Data Source", "Initial Catalog",
// "User ID", "Password", "Integrated Security", "Application Name"). It is kept as an
// ordered list of keys and values; values are read and changed by key, never by editing
// the text. toString() writes it back, quoting any value that could otherwise add a key.
class ConnectionString
{
public:
    ConnectionString() = default;
    explicit ConnectionString(const QString &text) { parse(text); }

    // Parses "key=value;key={va;lue};key=\"x\"" text. Empty parts are skipped.
    void parse(const QString &text);

    bool contains(const QString &key) const;
    // The value of a key compared without regard to case; empty when absent.
    QString value(const QString &key) const;
    // Sets a key's value, keeping its place when present, appending it otherwise.
    void setValue(const QString &key, const QString &value);
    void remove(const QString &key);
    QStringList keys() const;
    bool isEmpty() const { return m_items.isEmpty(); }

    // The canonical text: "key=value" joined with ";", values quoted where needed.
    QString toString() const;
    // The same with the password replaced by asterisks, for anything shown or traced.
    QString displayText() const;

    // True when the string already names an ODBC driver or data source and passes
    // through unchanged.
    bool isOdbc() const;

    // The login timeout is not a key here: the driver's "Timeout" key is a query timeout.
    struct OdbcOptions {
        QString driver;     // the driver manager's entry or a driver library path
        QString tdsVersion; // "7.1" unless asked otherwise
        // Names that are not host names: sections of the FreeTDS configuration and ODBC
        // data sources, compared without regard to case.
        QStringList configuredServers;
        QStringList dataSources;
    };
    // The driver's connection string: Provider becomes DRIVER, "host,port" gives SERVER
    // and PORT, "host\instance" SERVER alone (the driver asks the host for the port), a
    // configured server SERVERNAME, an ODBC data source DSN; Initial Catalog DATABASE,
    // User ID and Password UID and PWD, Application Name APP. A string that already names
    // DRIVER= or DSN= passes through.
    QString toOdbc(const OdbcOptions &options) const;

    // Writes one value so that no character of it can end the value or add a key.
    static QString quoteValue(const QString &value);
    // Writes one value in the driver's brace quoting ("{...}" with "}" doubled).
    static QString quoteOdbcValue(const QString &value);
    // Whether a provider name is one of the OLE DB providers for SQL Server that the
    // FreeTDS driver stands in for.
    static bool isSqlServerProvider(const QString &provider);

private:
    QList<QPair<QString, QString>> m_items;
    int indexOf(const QString &key) const;
};

} // namespace db

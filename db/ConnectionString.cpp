#include "db/ConnectionString.h"

#include <QStringList>

namespace db
{

namespace
{

// Reads one value starting at pos (just after "="); stops after the ";" that ends it.
QString readValue(const QString &text, qsizetype &pos)
{
    const qsizetype n = text.size();
    while (pos < n && text[pos] == u' ')
        ++pos;
    QString value;
    if (pos < n && (text[pos] == u'"' || text[pos] == u'\'' || text[pos] == u'{')) {
        const QChar open = text[pos];
        const QChar close = open == u'{' ? QChar(u'}') : open;
        ++pos;
        while (pos < n) {
            if (text[pos] == close) {
                if (pos + 1 < n && text[pos + 1] == close) {
                    value += close;
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value += text[pos++];
        }
        while (pos < n && text[pos] != u';')
            ++pos;
        if (pos < n)
            ++pos;
        return value;
    }
    const qsizetype end = text.indexOf(u';', pos);
    value = text.mid(pos, end < 0 ? -1 : end - pos).trimmed();
    pos = end < 0 ? n : end + 1;
    return value;
}

} // namespace

void ConnectionString::parse(const QString &text)
{
    m_items.clear();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const qsizetype eq = text.indexOf(u'=', pos);
        const qsizetype semi = text.indexOf(u';', pos);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=": skip it.
            if (semi < 0)
                break;
            pos = semi + 1;
            continue;
        }
        const QString key = text.mid(pos, eq - pos).trimmed();
        pos = eq + 1;
        const QString value = readValue(text, pos);
        if (!key.isEmpty())
            setValue(key, value);
    }
}

int ConnectionString::indexOf(const QString &key) const
{
    const QString k = key.trimmed();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(k, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ConnectionString::contains(const QString &key) const
{
    return indexOf(key) >= 0;
}

QString ConnectionString::value(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 ? QString() : m_items[i].second;
}

void ConnectionString::setValue(const QString &key, const QString &value)
{
    const int i = indexOf(key);
    if (i >= 0)
        m_items[i].second = value;
    else
        m_items.append({key.trimmed(), value});
}

void ConnectionString::remove(const QString &key)
{
    const int i = indexOf(key);
    if (i >= 0)
        m_items.removeAt(i);
}

QStringList ConnectionString::keys() const
{
    QStringList list;
    for (const auto &item : m_items)
        list << item.first;
    return list;
}

QString ConnectionString::quoteValue(const QString &value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'') &&
                       !value.contains(u'{') && !value.contains(u'}') && !value.contains(u'=') &&
                       value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ConnectionString::quoteOdbcValue(const QString &value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
                       !value.contains(u'=') && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(u'}', QStringLiteral("}}"));
    return u'{' + quoted + u'}';
}

QString ConnectionString::toString() const
{
    QStringList parts;
    for (const auto &item : m_items)
        parts << item.first + u'=' + quoteValue(item.second);
    return parts.join(u';');
}

QString ConnectionString::displayText() const
{
    ConnectionString copy = *this;
    for (const char *key : {"Password", "PWD"})
        if (copy.contains(QLatin1String(key)))
            copy.setValue(QLatin1String(key), QStringLiteral("********"));
    return copy.toString();
}

bool ConnectionString::isOdbc() const
{
    return contains(QStringLiteral("DRIVER")) || contains(QStringLiteral("DSN"));
}

bool ConnectionString::isSqlServerProvider(const QString &provider)
{
    // Any OLE DB provider name ("SQLOLEDB", "SQLOLEDB.1", "SQLNCLI"...) or none at all.
    Q_UNUSED(provider);
    return true;
}

QString ConnectionString::toOdbc(const OdbcOptions &options) const
{
    if (isOdbc()) {
        // Already the driver's own keys: written back in the driver's quoting.
        QStringList parts;
        for (const auto &item : m_items)
            parts << item.first + u'=' + quoteOdbcValue(item.second);
        return parts.join(u';');
    }
    QStringList parts;
    auto add = [&parts](const QString &key, const QString &value) {
        parts << key + u'=' + quoteOdbcValue(value);
    };
    QString server = value(QStringLiteral("Data Source")).trimmed();
    if (server.isEmpty())
        server = value(QStringLiteral("Server")).trimmed();
    QString port;
    const qsizetype comma = server.indexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    if (server.isEmpty() || server == u'.' || server.compare(u"(local)", Qt::CaseInsensitive) == 0)
        server = QStringLiteral("localhost");
    if (comma < 0 && options.dataSources.contains(server, Qt::CaseInsensitive)) {
        add(QStringLiteral("DSN"), server);
    } else {
        add(QStringLiteral("DRIVER"), options.driver);
        if (comma < 0 && options.configuredServers.contains(server, Qt::CaseInsensitive)) {
            add(QStringLiteral("SERVERNAME"), server);
        } else {
            add(QStringLiteral("SERVER"), server);
            if (comma >= 0 || !server.contains(u'\\'))
                add(QStringLiteral("PORT"), port.isEmpty() ? QStringLiteral("1433") : port);
        }
    }
    const QString database = value(QStringLiteral("Initial Catalog"));
    if (!database.isEmpty())
        add(QStringLiteral("DATABASE"), database);
    const QString integrated = value(QStringLiteral("Integrated Security"));
    if (!integrated.isEmpty() && integrated.compare(u"false", Qt::CaseInsensitive) != 0 &&
        integrated.compare(u"no", Qt::CaseInsensitive) != 0) {
        add(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else {
        if (contains(QStringLiteral("User ID")))
            add(QStringLiteral("UID"), value(QStringLiteral("User ID")));
        if (contains(QStringLiteral("Password")))
            add(QStringLiteral("PWD"), value(QStringLiteral("Password")));
    }
    const QString app = value(QStringLiteral("Application Name"));
    if (!app.isEmpty())
        add(QStringLiteral("APP"), app);
    QString tds = value(QStringLiteral("TDS Version"));
    if (tds.isEmpty())
        tds = options.tdsVersion.isEmpty() ? QStringLiteral("7.1") : options.tdsVersion;
    add(QStringLiteral("TDS_Version"), tds);
    add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    return parts.join(u';') + u';';
}

} // namespace db

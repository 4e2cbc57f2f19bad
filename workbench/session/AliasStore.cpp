#include "workbench/session/AliasStore.h"

#include "workbench/session/AppOpts.h"

#include <QSettings>

#include <algorithm>

namespace
{

const QString ServerPrefix = QStringLiteral("server");

const QStringList ValueWords = {QStringLiteral("server"), QStringLiteral("alias"), QStringLiteral("user"),
                                QStringLiteral("db"),     QStringLiteral("isnt"),  QStringLiteral("pwd")};

// Opens the alias group for the lifetime of the object.
class GroupScope
{
public:
    explicit GroupScope(QSettings &settings) : m_settings(settings)
    {
        m_settings.beginGroup(AliasStore::groupName());
    }
    ~GroupScope() { m_settings.endGroup(); }
    GroupScope(const GroupScope &) = delete;
    GroupScope &operator=(const GroupScope &) = delete;

private:
    QSettings &m_settings;
};

// An alias's number: the digits after "server" (at most 18, so that it counts as a number).
bool isAliasNumber(const QString &suffix)
{
    if (suffix.isEmpty() || suffix.size() > 18)
        return false;
    return std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The numbers of the stored aliases, in ascending order. A key that is not "server" and a
// number ("serverabc", a value another program left) belongs to no alias and is passed by.
QStringList aliasNumbers(const QStringList &keys)
{
    QStringList numbers;
    for (const QString &key : keys) {
        if (key.startsWith(ServerPrefix) && isAliasNumber(key.mid(ServerPrefix.size())))
            numbers.append(key.mid(ServerPrefix.size()));
    }
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    return numbers;
}

} // namespace

AliasStore::AliasStore(QSettings &settings, ScramblerKeys keys) : m_settings(settings), m_keys(keys) {}

QString AliasStore::storedName(const QStringList &keys, const QString &name) const
{
    for (const QString &key : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return name;
}

QList<TAliasRec> AliasStore::LoadAliases() const
{
    GroupScope scope(m_settings);
    const QStringList keys = m_settings.childKeys();
    auto read = [&](const QString &word, const QString &number) {
        return m_settings.value(storedName(keys, word + number)).toString();
    };
    QList<TAliasRec> aliases;
    for (const QString &n : aliasNumbers(keys)) {
        TAliasRec rec;
        rec.Number = n;
        rec.Alias = read(QStringLiteral("Alias"), n);
        rec.Server = read(QStringLiteral("server"), n);
        rec.DBName = read(QStringLiteral("db"), n);
        rec.UserName = decodeText(m_keys.userName, read(QStringLiteral("user"), n));
        rec.Password = decodeText(m_keys.password, read(QStringLiteral("pwd"), n));
        rec.IntegratedSecurity = read(QStringLiteral("isnt"), n) == QLatin1String("1");
        aliases.append(rec);
    }
    return aliases;
}

std::optional<TAliasRec> AliasStore::AddAlias(const TAliasRec &fields)
{
    if (!m_settings.isWritable())
        return std::nullopt;
    GroupScope scope(m_settings);
    qlonglong largest = 0;
    for (const QString &n : aliasNumbers(m_settings.childKeys()))
        largest = std::max(largest, n.toLongLong());
    TAliasRec rec = fields;
    rec.Number = QString::number(largest + 1);
    m_settings.setValue(QStringLiteral("alias") + rec.Number, rec.Alias);
    m_settings.setValue(QStringLiteral("server") + rec.Number, rec.Server);
    m_settings.setValue(QStringLiteral("db") + rec.Number, rec.DBName);
    m_settings.setValue(QStringLiteral("user") + rec.Number, encodeText(m_keys.userName, rec.UserName));
    m_settings.setValue(QStringLiteral("pwd") + rec.Number, encodeText(m_keys.password, rec.Password));
    m_settings.setValue(QStringLiteral("isnt") + rec.Number,
                        rec.IntegratedSecurity ? QStringLiteral("1") : QStringLiteral("0"));
    SyncOwnerOnly(m_settings);
    return rec;
}

void AliasStore::DeleteAlias(const QString &number)
{
    if (number.isEmpty() || !m_settings.isWritable())
        return;
    GroupScope scope(m_settings);
    const QStringList keys = m_settings.childKeys();
    for (const QString &word : ValueWords) {
        const QString name = word + number;
        for (const QString &key : keys) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                m_settings.remove(key);
        }
    }
    SyncOwnerOnly(m_settings);
}

bool AliasStore::RenameAlias(const QString &number, const QString &newName)
{
    if (number.isEmpty() || !m_settings.isWritable())
        return false;
    GroupScope scope(m_settings);
    const QStringList keys = m_settings.childKeys();
    if (!keys.contains(storedName(keys, ServerPrefix + number)))
        return false;
    m_settings.setValue(storedName(keys, QStringLiteral("alias") + number), newName);
    SyncOwnerOnly(m_settings);
    return true;
}

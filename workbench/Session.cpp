#include "Session.h"

#include "AppOpts.h"
#include "MSObject.h"

#include <QAction>
#include <QVariant>

namespace
{

// A value as it goes into a connection string: as it stands when it cannot be misread,
// otherwise in double quotes (single quotes when it holds a double quote but no single one),
// with the enclosing quote doubled inside.
QString connectionValue(const QString &value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')) &&
                       !value.startsWith(QLatin1Char('\'')) && value.trimmed() == value;
    if (plain)
        return value;
    if (value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString setLine(const char *option, const QString &currentSetting)
{
    const bool off = currentSetting.toUpper() == QLatin1String("OFF");
    return QStringLiteral("SET %1 %2\r\nGO\r\n")
        .arg(QLatin1String(option), off ? QLatin1String("OFF") : QLatin1String("ON"));
}

QString dbOptionStatement(const QString &dbName, const char *optName)
{
    return QStringLiteral("sp_dboption @dbname='%1', @optname='%2'")
        .arg(QuoteSqlText(dbName), QLatin1String(optName));
}

} // namespace

QString BuildConnectionString(const QString &provider, const QString &database, const QString &server,
                              bool integrated, const QString &userName, const QString &password)
{
    QString result = QStringLiteral("Application Name=Brontal[MS SQL];Provider=") + connectionValue(provider);
    result += QStringLiteral(";Initial Catalog=") + connectionValue(database);
    result += QStringLiteral(";Data Source=") + connectionValue(server);
    if (integrated) {
        result += QStringLiteral(";Integrated Security=SSPI;Persist Security Info=False");
    } else {
        if (!userName.isEmpty())
            result += QStringLiteral(";User ID=") + connectionValue(userName);
        if (!password.isEmpty())
            result += QStringLiteral(";Password=") + connectionValue(password);
    }
    return result;
}

QString GetDelimitedValue(const QString &connectionText, const QString &keyName)
{
    const qsizetype n = connectionText.size();
    qsizetype i = 0;
    while (i < n) {
        // One part: a key, "=", a value that may be quoted; parts are separated by ";".
        const qsizetype partEnd = [&] {
            qsizetype j = i;
            while (j < n && connectionText[j] != QLatin1Char(';') && connectionText[j] != QLatin1Char('='))
                ++j;
            return j;
        }();
        const QString key = connectionText.mid(i, partEnd - i);
        if (partEnd >= n || connectionText[partEnd] == QLatin1Char(';')) {
            i = partEnd + 1; // a part without "=" has no value
            continue;
        }
        qsizetype j = partEnd + 1;
        QString value;
        const QChar quote = j < n ? connectionText[j] : QChar();
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            ++j;
            while (j < n) {
                if (connectionText[j] == quote) {
                    if (j + 1 < n && connectionText[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += connectionText[j++];
            }
            while (j < n && connectionText[j] != QLatin1Char(';'))
                ++j;
        } else {
            const qsizetype start = j;
            while (j < n && connectionText[j] != QLatin1Char(';'))
                ++j;
            value = connectionText.mid(start, j - start);
        }
        if (key.compare(keyName, Qt::CaseInsensitive) == 0)
            return value;
        i = j + 1;
    }
    return {};
}

QString ServerVersionStatement()
{
    return QStringLiteral("EXEC master.dbo.xp_msver ProductVersion");
}

int MajorVersionFromProductVersion(const QVariant &productVersion)
{
    if (productVersion.isNull())
        return 7;
    const QString text = productVersion.toString().trimmed();
    bool ok = false;
    const int major = text.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok && major > 0 ? major : 7;
}

QString AnsiNullsOptionStatement(const QString &dbName)
{
    return dbOptionStatement(dbName, "ANSI nulls");
}

QString QuotedIdentifierOptionStatement(const QString &dbName)
{
    return dbOptionStatement(dbName, "quoted identifier");
}

QString AnsiNullsSetLine(const QString &currentSetting)
{
    return setLine("ANSI_NULLS", currentSetting);
}

QString QuotedIdentifierSetLine(const QString &currentSetting)
{
    return setLine("QUOTED_IDENTIFIER", currentSetting);
}

ConnectTimeouts BeforeConnectTimeouts(const TAppOpts &opts)
{
    return {opts.CmdTimeOut, opts.ConTimeOut};
}

const QStringList &ServerItemNames()
{
    static const QStringList names{
        QStringLiteral("actSysinfo"),
        QStringLiteral("miTrg"),
        QStringLiteral("miIdx"),
        QStringLiteral("ExtendedSPs1"),
        QStringLiteral("mipAddextSP"),
        QStringLiteral("miTblFrag"),
        QStringLiteral("mipGenScipt"),
        QStringLiteral("mipCmpObjects"),
        QStringLiteral("miFind"),
        QStringLiteral("ExecutionPlan1"),
        QStringLiteral("mipConn"),
        QStringLiteral("miObjPros"),
        QStringLiteral("miSecurity"),
        QStringLiteral("miErrorLogs"),
        QStringLiteral("miCreateDataBase"),
        QStringLiteral("miCachedObjects"),
        QStringLiteral("actDatabases"),
        QStringLiteral("miLockInfo"),
        QStringLiteral("miSpaceusage"),
        QStringLiteral("mipBCPIns"),
    };
    return names;
}

QList<QAction *> FindServerItems(const QObject *window)
{
    QList<QAction *> items;
    for (const QString &name : ServerItemNames()) {
        if (auto *action = window->findChild<QAction *>(name))
            items += action;
    }
    return items;
}

void SetConnectedUI(const QList<QAction *> &items, bool Enabled)
{
    for (QAction *item : items)
        item->setEnabled(Enabled);
}

#include "workbench/session/Session.h"

#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"

#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/ObjectName.h"
#include "workbench/shell/VarNull.h"

#include <QAction>
#include <QVariant>

namespace
{

QString setLine(const char *option, const QString &currentSetting)
{
    const bool off = currentSetting.toUpper() == QLatin1String("OFF");
    return QStringLiteral("SET %1 %2\r\nGO\r\n")
        .arg(QLatin1String(option), off ? QLatin1String("OFF") : QLatin1String("ON"));
}

QString dbOptionStatement(const QString &dbName, const char *optName)
{
    return QStringLiteral("sp_dboption @dbname=%1, @optname='%2'")
        .arg(db::quoteLiteral(dbName), QLatin1String(optName));
}

} // namespace

QString BuildConnectionString(const QString &provider, const QString &database, const QString &server,
                              bool integrated, const QString &userName, const QString &password)
{
    QString result = QStringLiteral("Application Name=Brontal[MS SQL];Provider=") +
                     db::ConnectionString::quoteValue(provider);
    result += QStringLiteral(";Initial Catalog=") + db::ConnectionString::quoteValue(database);
    result += QStringLiteral(";Data Source=") + db::ConnectionString::quoteValue(server);
    if (integrated) {
        result += QStringLiteral(";Integrated Security=SSPI;Persist Security Info=False");
    } else {
        if (!userName.isEmpty())
            result += QStringLiteral(";User ID=") + db::ConnectionString::quoteValue(userName);
        if (!password.isEmpty())
            result += QStringLiteral(";Password=") + db::ConnectionString::quoteValue(password);
    }
    return result;
}

QString GetDelimitedValue(const QString &connectionText, const QString &keyName)
{
    return db::ConnectionString(connectionText).value(keyName);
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

QString GetCurrentDatabase(db::Connection &Connect)
{
    const db::RecordsetPtr rs = Connect.openQuery(QStringLiteral("SELECT DB_NAME()"));
    if (!rs || !rs->isOpen() || rs->eof())
        return {};
    const QString name = VarToStrNull(rs->value(0));
    rs->close();
    return name;
}

int GetServerMajorVersion(db::Connection &Connect)
{
    const db::RecordsetPtr rs = Connect.openQuery(ServerVersionStatement());
    if (!rs || !rs->isOpen())
        return 7;
    int version = 7;
    try {
        if (!rs->eof())
            version = MajorVersionFromProductVersion(rs->value(QStringLiteral("Character_Value")));
    } catch (const db::DbException &) {
        // A result without the column reads as an unknown version.
    }
    rs->close();
    return version;
}

QString GetPostfix(db::Connection &Connect, const QString &dbName)
{
    const auto currentSetting = [&Connect](const QString &sql, bool *found) {
        const db::RecordsetPtr rs = Connect.openQuery(sql);
        *found = rs && rs->isOpen();
        if (!*found)
            return QString();
        const QString setting =
            rs->eof() ? QString() : VarToStrNull(rs->value(QStringLiteral("CurrentSetting")));
        rs->close();
        return setting;
    };
    QString result;
    bool found = false;
    const QString ansiNulls = currentSetting(AnsiNullsOptionStatement(dbName), &found);
    if (found)
        result += AnsiNullsSetLine(ansiNulls);
    const QString quotedIdentifier = currentSetting(QuotedIdentifierOptionStatement(dbName), &found);
    if (found)
        result += QuotedIdentifierSetLine(quotedIdentifier);
    return result;
}

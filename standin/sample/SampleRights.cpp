// What a login of the sample server may do beyond reading: the fixed server roles that
// security.json gives it (sysadmin holds every one), whether it acts as the owner of a
// database, and the errors SQL Server 2000 gives a login without the right.

#include "standin/sample/SampleRules.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Standin::SampleRules
{

namespace
{

// The fixed server roles of each login, by its name in lower case.
const QHash<QString, QStringList> &serverRoles()
{
    static const QHash<QString, QStringList> roles = [] {
        QFile file(QStringLiteral(":/standin/security.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the sample server's security is not compiled in");
        QHash<QString, QStringList> byLogin;
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue &v : root.value(QLatin1String("logins")).toArray()) {
            QStringList list;
            for (const QJsonValue &r : v.toObject().value(QLatin1String("roles")).toArray())
                list << r.toString().toLower();
            byLogin.insert(v.toObject().value(QLatin1String("name")).toString().toLower(), list);
        }
        return byLogin;
    }();
    return roles;
}

} // namespace

bool inServerRole(const Request &request, const QString &role)
{
    const QStringList roles = serverRoles().value(request.login.toLower());
    return roles.contains(QLatin1String("sysadmin")) || roles.contains(role.toLower());
}

bool actsAsDbo(const CatalogPtr &catalog, const Request &request)
{
    if (inServerRole(request, QStringLiteral("sysadmin")))
        return true;
    const SampleDatabase *db = catalog->database(request.database);
    const SampleUser *dbo = db ? db->user(1) : nullptr;
    return dbo && dbo->login.compare(request.login, Qt::CaseInsensitive) == 0;
}

QString databaseUserName(const CatalogPtr &catalog, const Request &request)
{
    const SampleDatabase *db = catalog->database(request.database);
    const SampleUser *user = db ? db->userOfLogin(request.login) : nullptr;
    return user ? user->name : QStringLiteral("guest");
}

Reply dbccDenied(const CatalogPtr &catalog, const Request &request, const QString &command)
{
    return Reply().error(2571,
                         QStringLiteral("User '%1' does not have permission to run DBCC %2.")
                             .arg(databaseUserName(catalog, request), command),
                         14);
}

Reply executeDenied(const QString &procedure)
{
    return Reply().error(
        229,
        QStringLiteral("EXECUTE permission denied on object '%1', database 'master', owner 'dbo'.")
            .arg(procedure),
        14);
}

} // namespace Standin::SampleRules

// The sample server's answers to the administration windows of logins, users, roles and permissions.
//
// The database users, roles, members and object permissions start from the catalogue
// (sample.json, their one store), the logins' details, server roles and languages from
// security.json; every database also has the fixed roles a server makes in each. They change
// as statements arrive: a login added, dropped, granted or denied, a user or role added or
// dropped, a member added or dropped, a permission granted, revoked or denied shows in every
// list read afterwards, the script generator's and the databases' answers included (they read
// the same state). The state lives as long as the rule set.
//
// Read: master..syslogins (the list and one login), sysusers (the lists, one row, the
// candidates), sysmembers joined with sysusers, sp_helpsrvrole, sp_helpsrvrolemember,
// master..syslanguages, and the permissions grid's sysobjects and sysprotects query (the names
// of master..sysdatabases come from the database rules, which know the databases created since).
// Changed, one statement a line of a batch: sp_addlogin, sp_droplogin, sp_grantlogin,
// sp_denylogin, sp_revokelogin, sp_defaultdb, sp_defaultlanguage, sp_password,
// sp_addsrvrolemember, sp_dropsrvrolemember, sp_adduser, sp_grantdbaccess, sp_revokedbaccess,
// sp_addrole, sp_droprole, sp_dropapprole, sp_addrolemember, sp_droprolemember, GRANT, REVOKE
// and DENY.
// Logins and server roles may be changed by members of sysadmin and securityadmin, users,
// roles and permissions also by a database's dbo.

#include "standin/sample/SampleRules.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <functional>

namespace Standin::SampleRules
{

namespace
{

enum Action {
    ActSelect = 193,
    ActInsert = 195,
    ActDelete = 196,
    ActUpdate = 197,
    ActReferences = 26,
    ActExecute = 224
};
enum Protect { GrantWithGrant = 204, Granted = 205, Denied = 206 };

struct SecLogin {
    QString name;
    QString password;
    int type = 3; // 1 Windows user, 2 Windows group, 3 standard
    QString dbname;
    QString language;
    bool hasAccess = true;
    QDateTime created;
    QDateTime updated;
    QStringList roles; // fixed server roles
};

struct SecUser {
    int uid = 0;
    int gid = 0; // a role's is its uid, a user's 0
    QString name;
    QString login;
    bool isRole = false;
    bool isAppRole = false;
    bool hasDbAccess = true;
    bool sql2000Only = false;
    QDateTime created;
    QDateTime updated;

    // Public and the fixed database roles, which a server makes in every database.
    bool fixed() const { return isRole && !isAppRole && (uid == 0 || (uid >= 16384 && uid < 16400)); }
    bool sqlRole() const { return isRole && !isAppRole; }
};

// The entry of that name, letter case ignored; nullptr when none.
template <typename T> T *byName(QList<T> &list, const QString &name)
{
    for (T &entry : list) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

struct SecDatabase {
    QString name;
    const SampleDatabase *catalog = nullptr;
    QList<SecUser> users;           // by uid
    QList<QPair<int, int>> members; // group uid, member uid
    QList<SamplePermission> permissions;

    SecUser *user(const QString &userName) { return byName(users, userName); }
    const SecUser *user(int uid) const
    {
        for (const SecUser &u : users) {
            if (u.uid == uid)
                return &u;
        }
        return nullptr;
    }
    void sortUsers()
    {
        std::sort(users.begin(), users.end(),
                  [](const SecUser &a, const SecUser &b) { return a.uid < b.uid; });
    }
};

struct ServerRole {
    QString name;
    QString description;
    bool sql2000Only = false;
};

} // namespace

// The sample server's security as it stands (declared in SampleRules.h).
struct SecurityState {
    QMutex mutex;
    QList<SecLogin> logins;
    QList<ServerRole> serverRoles;
    QStringList languages;
    QStringList windowsGroups;
    QList<SecDatabase> databases;

    SecLogin *login(const QString &name) { return byName(logins, name); }
    SecDatabase *database(const QString &name) { return byName(databases, name); }
    const ServerRole *serverRole(const QString &name, ServerVersion version) const
    {
        for (const ServerRole &r : serverRoles) {
            if (r.name.compare(name, Qt::CaseInsensitive) == 0 &&
                !(r.sql2000Only && version == ServerVersion::Sql70))
                return &r;
        }
        return nullptr;
    }
    void sortLogins()
    {
        std::sort(logins.begin(), logins.end(), [](const SecLogin &a, const SecLogin &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    }
};

namespace
{

QJsonObject securityJson()
{
    QFile file(QStringLiteral(":/standin/security.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

int actionCode(const QString &word)
{
    static const QHash<QString, int> codes{
        {QStringLiteral("SELECT"), ActSelect},         {QStringLiteral("INSERT"), ActInsert},
        {QStringLiteral("DELETE"), ActDelete},         {QStringLiteral("UPDATE"), ActUpdate},
        {QStringLiteral("REFERENCES"), ActReferences}, {QStringLiteral("EXECUTE"), ActExecute},
        {QStringLiteral("EXEC"), ActExecute}};
    return codes.value(word.trimmed().toUpper(), 0);
}

// The roles a server makes in every database, with their uids.
const QList<QPair<int, const char *>> FixedRoles{{0, "public"},
                                                 {16384, "db_owner"},
                                                 {16385, "db_accessadmin"},
                                                 {16386, "db_securityadmin"},
                                                 {16387, "db_ddladmin"},
                                                 {16389, "db_backupoperator"},
                                                 {16390, "db_datareader"},
                                                 {16391, "db_datawriter"},
                                                 {16392, "db_denydatareader"},
                                                 {16393, "db_denydatawriter"}};

} // namespace

SecurityPtr makeSecurityState(const CatalogPtr &catalog)
{
    auto state = std::make_shared<SecurityState>();
    const QJsonObject json = securityJson();
    for (const QJsonValue v : json.value(QStringLiteral("languages")).toArray())
        state->languages.append(v.toString());
    for (const QJsonValue v : json.value(QStringLiteral("windowsGroups")).toArray())
        state->windowsGroups.append(v.toString());
    for (const QJsonValue v : json.value(QStringLiteral("serverRoles")).toArray()) {
        const QJsonObject o = v.toObject();
        state->serverRoles.append({o.value(QStringLiteral("name")).toString(),
                                   o.value(QStringLiteral("description")).toString(),
                                   o.value(QStringLiteral("since")).toString() == QLatin1String("2000")});
    }
    for (const QJsonValue v : json.value(QStringLiteral("logins")).toArray()) {
        const QJsonObject o = v.toObject();
        SecLogin login;
        login.name = o.value(QStringLiteral("name")).toString();
        login.type = o.value(QStringLiteral("type")).toInt(3);
        login.dbname = o.value(QStringLiteral("dbname")).toString();
        login.language = o.value(QStringLiteral("language")).toString(QStringLiteral("us_english"));
        login.hasAccess = o.value(QStringLiteral("hasaccess")).toInt(1) != 0;
        login.created = QDateTime::fromString(o.value(QStringLiteral("created")).toString(), Qt::ISODate);
        login.updated = login.created;
        for (const QJsonValue r : o.value(QStringLiteral("roles")).toArray())
            login.roles.append(r.toString());
        state->logins.append(login);
    }
    // What the catalogue adds was made with its users.
    const QDateTime made = QDateTime(QDate(2026, 1, 5), QTime(9, 15));
    for (const SampleLogin &known : catalog->logins) {
        SecLogin *login = state->login(known.name);
        if (!login) {
            SecLogin added;
            added.name = known.name;
            added.dbname = known.defaultDatabase;
            added.language = QStringLiteral("us_english");
            added.created = added.updated = made;
            state->logins.append(added);
            login = &state->logins.last();
        }
        login->password = known.password;
    }
    state->sortLogins();

    for (const SampleDatabase &catalogDb : catalog->databases) {
        SecDatabase db;
        db.name = catalogDb.name;
        db.catalog = &catalogDb;
        for (const SampleUser &u : catalogDb.users) {
            db.users.append(SecUser{u.uid, u.isRole ? u.uid : 0, u.name, u.login, u.isRole, u.isAppRole,
                                    u.hasDbAccess, u.sql2000Only, made, made});
        }
        // The fixed roles the catalogue does not list are there all the same, without members.
        for (const auto &[uid, name] : FixedRoles) {
            if (!db.user(uid) && !db.user(QLatin1String(name)))
                db.users.append(
                    SecUser{uid, uid, QLatin1String(name), QString(), true, false, false, false, made, made});
        }
        db.sortUsers();
        for (const SampleUser &u : catalogDb.users) {
            for (const QString &member : u.members) {
                if (const SecUser *m = db.user(member))
                    db.members.append({u.uid, m->uid});
            }
        }
        db.permissions = catalogDb.permissions;
        state->databases.append(db);
    }
    return state;
}

std::optional<SampleDatabase> liveDatabase(const SecurityPtr &security, const QString &name)
{
    QMutexLocker lock(&security->mutex);
    const SecDatabase *db = security->database(name);
    if (!db)
        return std::nullopt;
    SampleDatabase live = *db->catalog;
    live.users.clear();
    for (const SecUser &u : db->users) {
        SampleUser user;
        user.uid = u.uid;
        user.name = u.name;
        user.login = u.login;
        user.isRole = u.isRole;
        user.isAppRole = u.isAppRole;
        user.hasDbAccess = u.hasDbAccess;
        user.sql2000Only = u.sql2000Only;
        for (const auto &[group, member] : db->members) {
            if (group == u.uid) {
                if (const SecUser *m = db->user(member))
                    user.members.append(m->name);
            }
        }
        live.users.append(user);
    }
    live.permissions = db->permissions;
    return live;
}

namespace
{

Column sysname(const QString &name)
{
    return Column(name, SqlType::NVarChar, 128);
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

bool hasServerRole(const SecLogin &login, const QString &role)
{
    return login.roles.contains(role, Qt::CaseInsensitive);
}

Row loginPropertiesRow(const SecLogin &login, ServerVersion version)
{
    Q_UNUSED(version);
    const auto flag = [&login](const char *role) {
        return hasServerRole(login, QLatin1String(role)) ? 1 : 0;
    };
    return Row{
        login.created,           login.updated,          textOrNull(login.language), login.name,
        flag("dbcreator"),       flag("diskadmin"),      flag("processadmin"),       flag("securityadmin"),
        flag("serveradmin"),     flag("setupadmin"),     flag("sysadmin"),           textOrNull(login.dbname),
        login.type == 3 ? 0 : 1, login.hasAccess ? 1 : 0};
}

Columns loginPropertiesColumns()
{
    return {Column(QStringLiteral("createdate"), SqlType::DateTime),
            Column(QStringLiteral("updatedate"), SqlType::DateTime),
            sysname(QStringLiteral("language")),
            sysname(QStringLiteral("name")),
            Column(QStringLiteral("dbcreator"), SqlType::Int),
            Column(QStringLiteral("diskadmin"), SqlType::Int),
            Column(QStringLiteral("processadmin"), SqlType::Int),
            Column(QStringLiteral("securityadmin"), SqlType::Int),
            Column(QStringLiteral("serveradmin"), SqlType::Int),
            Column(QStringLiteral("setupadmin"), SqlType::Int),
            Column(QStringLiteral("sysadmin"), SqlType::Int),
            sysname(QStringLiteral("dbname")),
            Column(QStringLiteral("isntname"), SqlType::Int),
            Column(QStringLiteral("hasaccess"), SqlType::Int)};
}

Columns sysusersColumns()
{
    return {Column(QStringLiteral("uid"), SqlType::SmallInt),
            Column(QStringLiteral("status"), SqlType::SmallInt),
            sysname(QStringLiteral("name")),
            Column(QStringLiteral("sid"), SqlType::VarBinary, 85),
            Column(QStringLiteral("roles"), SqlType::VarBinary, 2048),
            Column(QStringLiteral("createdate"), SqlType::DateTime),
            Column(QStringLiteral("updatedate"), SqlType::DateTime),
            Column(QStringLiteral("altuid"), SqlType::SmallInt),
            Column(QStringLiteral("password"), SqlType::VarBinary, 256),
            Column(QStringLiteral("gid"), SqlType::SmallInt),
            Column(QStringLiteral("environ"), SqlType::VarChar, 255),
            Column(QStringLiteral("hasdbaccess"), SqlType::Int),
            Column(QStringLiteral("islogin"), SqlType::Int),
            Column(QStringLiteral("isntname"), SqlType::Int),
            Column(QStringLiteral("isntgroup"), SqlType::Int),
            Column(QStringLiteral("isntuser"), SqlType::Int),
            Column(QStringLiteral("issqluser"), SqlType::Int),
            Column(QStringLiteral("isaliased"), SqlType::Int),
            Column(QStringLiteral("issqlrole"), SqlType::Int),
            Column(QStringLiteral("isapprole"), SqlType::Int)};
}

Row sysusersRow(const SecUser &user, SecurityState &state)
{
    const SecLogin *login = user.login.isEmpty() ? nullptr : state.login(user.login);
    const int type = login ? login->type : 0;
    const bool hasLogin = login != nullptr;
    const bool guest = user.name.compare(QLatin1String("guest"), Qt::CaseInsensitive) == 0;
    return Row{user.uid,
               user.isAppRole ? 32
               : user.isRole  ? 0
                              : 2,
               user.name,
               hasLogin ? QVariant(loginSid(login->name))
               : guest  ? QVariant(QByteArray(1, '\0'))
                        : QVariant(),
               QVariant(),
               user.created,
               user.updated,
               0,
               QVariant(),
               user.gid,
               QVariant(),
               !user.isRole && user.hasDbAccess && (hasLogin || guest) ? 1 : 0,
               hasLogin ? 1 : 0,
               type == 1 || type == 2 ? 1 : 0,
               type == 2 ? 1 : 0,
               type == 1 ? 1 : 0,
               !user.isRole && type != 1 && type != 2 ? 1 : 0,
               0,
               user.sqlRole() ? 1 : 0,
               user.isAppRole ? 1 : 0};
}

bool userVisible(const SecUser &user, ServerVersion version)
{
    return !(user.sql2000Only && version == ServerVersion::Sql70);
}

// ---- statements that change the state

struct Outcome {
    Reply reply;
    bool failed = false;
    void info(const QString &text) { reply.info(0, text, 0); }
    void error(int number, const QString &text, int severity = 16)
    {
        reply.error(number, text, severity);
        failed = true;
    }
};

bool mayAdministerServer(SecurityState &state, const Request &request)
{
    const SecLogin *login = state.login(request.login);
    return login && (hasServerRole(*login, QStringLiteral("sysadmin")) ||
                     hasServerRole(*login, QStringLiteral("securityadmin")));
}

bool mayAdministerDatabase(SecurityState &state, SecDatabase &db, const Request &request)
{
    if (mayAdministerServer(state, request))
        return true;
    for (const SecUser &u : db.users) {
        if (!u.isRole && u.uid == 1 && u.login.compare(request.login, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const QString NoPermission = QStringLiteral("User does not have permission to perform this action.");

bool windowsName(const QString &name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('\\'));
    return slash > 0 && slash < name.size() - 1;
}

void addLogin(SecurityState &state, const Request &request, const QString &name, const QString &password,
              Outcome &out)
{
    if (!mayAdministerServer(state, request))
        return out.error(15247, NoPermission);
    if (state.login(name))
        return out.error(15025, QStringLiteral("The login '%1' already exists.").arg(name));
    if (name.contains(QLatin1Char('\\')))
        return out.error(
            15006,
            QStringLiteral("'%1' is not a valid name because it contains invalid characters.").arg(name));
    const QDateTime now = QDateTime::currentDateTime();
    state.logins.append(SecLogin{
        name, password, 3, QStringLiteral("master"), QStringLiteral("us_english"), true, now, now, {}});
    state.sortLogins();
    out.info(QStringLiteral("New login created."));
}

void windowsAccess(SecurityState &state, const Request &request, const QString &name, bool grant,
                   Outcome &out)
{
    if (!mayAdministerServer(state, request))
        return out.error(15247, NoPermission);
    if (!windowsName(name))
        return out.error(15407, QStringLiteral("'%1' is not a valid Windows NT name. Give the complete name: "
                                               "<domain\\username>.")
                                    .arg(name));
    if (SecLogin *login = state.login(name)) {
        login->hasAccess = grant;
        login->updated = QDateTime::currentDateTime();
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        const int type = state.windowsGroups.contains(name, Qt::CaseInsensitive) ? 2 : 1;
        state.logins.append(SecLogin{
            name, {}, type, QStringLiteral("master"), QStringLiteral("us_english"), grant, now, now, {}});
        state.sortLogins();
    }
    out.info(grant ? QStringLiteral("Granted login access to '%1'.").arg(name)
                   : QStringLiteral("Denied login access to '%1'.").arg(name));
}

void dropLogin(SecurityState &state, const Request &request, const QString &name, bool windows, Outcome &out)
{
    if (!mayAdministerServer(state, request))
        return out.error(15247, NoPermission);
    SecLogin *login = state.login(name);
    if (!login || (login->type == 3) == windows) {
        if (windows)
            return out.error(
                15401,
                QStringLiteral("Windows NT user or group '%1' not found. Check the name again.").arg(name));
        return out.error(15007, QStringLiteral("The login '%1' does not exist.").arg(name));
    }
    if (login->name.compare(request.login, Qt::CaseInsensitive) == 0)
        return out.error(
            15434, QStringLiteral("Could not drop login '%1' as the user is currently logged in.").arg(name));
    for (const SecDatabase &db : state.databases) {
        for (const SecUser &u : db.users) {
            if (u.login.compare(login->name, Qt::CaseInsensitive) == 0)
                return out.error(15175,
                                 QStringLiteral("Login '%1' is aliased or mapped to a user in one or more "
                                                "database(s). Drop the user or alias before dropping the "
                                                "login.")
                                     .arg(name));
        }
    }
    const QString kept = login->name;
    state.logins.removeIf([&kept](const SecLogin &l) { return l.name == kept; });
    out.info(windows ? QStringLiteral("Revoked login access from '%1'.").arg(name)
                     : QStringLiteral("Login dropped."));
}

// A login whose own settings the caller may change: an administrator any, others their own.
SecLogin *ownSettingsOf(SecurityState &state, const Request &request, const QString &name, Outcome &out)
{
    SecLogin *login = state.login(name);
    if (!login)
        out.error(15007,
                  QStringLiteral("'%1' is not a valid login or you do not have permission.").arg(name));
    else if (!mayAdministerServer(state, request) &&
             login->name.compare(request.login, Qt::CaseInsensitive) != 0)
        out.error(15247, NoPermission);
    return out.failed ? nullptr : login;
}

void setDefaultDb(SecurityState &state, const Request &request, const QString &name, const QString &database,
                  Outcome &out)
{
    SecLogin *login = ownSettingsOf(state, request, name, out);
    if (!login)
        return;
    const QStringList system{QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("msdb"),
                             QStringLiteral("tempdb")};
    if (!system.contains(database, Qt::CaseInsensitive) && !state.database(database))
        return out.error(15010, QStringLiteral("The database '%1' does not exist.").arg(database));
    login->dbname = database;
    out.info(QStringLiteral("Default database changed."));
}

void setLanguage(SecurityState &state, const Request &request, const QString &name, const QString &language,
                 Outcome &out)
{
    SecLogin *login = ownSettingsOf(state, request, name, out);
    if (!login)
        return;
    if (!state.languages.contains(language, Qt::CaseInsensitive))
        return out.error(15033, QStringLiteral("'%1' is not a valid official language name.").arg(language));
    login->language = language;
    out.info(QStringLiteral("%1's default language is changed to %2.").arg(name, language));
}

void setPassword(SecurityState &state, const Request &request, const QVariant &password, const QString &name,
                 Outcome &out)
{
    SecLogin *login = state.login(name);
    if (!login || login->type != 3)
        return out.error(15007, QStringLiteral("The login '%1' does not exist.").arg(name));
    if (!mayAdministerServer(state, request))
        return out.error(15210,
                         QStringLiteral("Old (current) password incorrect for user. The password was not "
                                        "changed."));
    login->password = password.toString();
    login->updated = QDateTime::currentDateTime();
    out.info(QStringLiteral("Password changed."));
}

void serverRoleMember(SecurityState &state, const Request &request, const QString &name, const QString &role,
                      bool add, Outcome &out)
{
    if (!mayAdministerServer(state, request))
        return out.error(15247, NoPermission);
    const ServerRole *known = state.serverRole(role, request.version);
    if (!known)
        return out.error(15412, QStringLiteral("'%1' is not a known fixed role.").arg(role));
    SecLogin *login = state.login(name);
    if (!login)
        return out.error(
            15007, QStringLiteral("'%1' is not a valid login or you do not have permission.").arg(name));
    if (add) {
        if (!hasServerRole(*login, known->name))
            login->roles.append(known->name);
        out.info(QStringLiteral("'%1' added to role '%2'.").arg(login->name, known->name));
    } else {
        login->roles.removeIf(
            [known](const QString &r) { return r.compare(known->name, Qt::CaseInsensitive) == 0; });
        out.info(QStringLiteral("'%1' dropped from role '%2'.").arg(login->name, known->name));
    }
}

SecDatabase *databaseFor(SecurityState &state, const Request &request, Outcome &out)
{
    SecDatabase *db = state.database(request.database);
    if (!db)
        out.error(
            50000,
            QStringLiteral("The sample server keeps no users for the database '%1'.").arg(request.database));
    else if (!mayAdministerDatabase(state, *db, request))
        out.error(15247, NoPermission);
    return out.failed ? nullptr : db;
}

void addUser(SecurityState &state, const Request &request, const QString &loginName, const QString &userName,
             Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    const SecLogin *login = state.login(loginName);
    if (!login)
        return out.error(
            15007, QStringLiteral("'%1' is not a valid login or you do not have permission.").arg(loginName));
    const QString name = userName.isEmpty() ? login->name : userName;
    if (db->user(name))
        return out.error(
            15023, QStringLiteral("User or role '%1' already exists in the current database.").arg(name));
    for (const SecUser &u : db->users) {
        if (u.login.compare(login->name, Qt::CaseInsensitive) == 0)
            return out.error(15063,
                             QStringLiteral("The login already has an account under a different user name."));
    }
    int uid = 5;
    for (const SecUser &u : db->users) {
        if (u.uid < 16384)
            uid = qMax(uid, u.uid + 1);
    }
    const QDateTime now = QDateTime::currentDateTime();
    db->users.append(SecUser{uid, 0, name, login->name, false, false, true, false, now, now});
    db->sortUsers();
    out.info(QStringLiteral("Granted database access to '%1'.").arg(login->name));
}

bool ownsObjects(const SecDatabase &db, const QString &userName)
{
    for (const SampleObject &o : db.catalog->objects) {
        if (o.owner.compare(userName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void removeUser(SecDatabase &db, int uid)
{
    const SecUser *gone = db.user(uid);
    const QString name = gone ? gone->name : QString();
    db.permissions.removeIf(
        [&name](const SamplePermission &p) { return p.grantee.compare(name, Qt::CaseInsensitive) == 0; });
    db.members.removeIf([uid](const QPair<int, int> &m) { return m.first == uid || m.second == uid; });
    db.users.removeIf([uid](const SecUser &u) { return u.uid == uid; });
}

void revokeDbAccess(SecurityState &state, const Request &request, const QString &name, Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    const SecUser *user = db->user(name);
    if (!user || user->isRole)
        return out.error(15008,
                         QStringLiteral("User '%1' does not exist in the current database.").arg(name));
    if (user->uid == 1)
        return out.error(15150, QStringLiteral("Cannot drop the 'dbo' user."));
    if (ownsObjects(*db, user->name))
        return out.error(15183,
                         QStringLiteral("The user owns objects in the database and cannot be dropped."));
    removeUser(*db, user->uid);
    out.info(QStringLiteral("User has been dropped from current database."));
}

void addRole(SecurityState &state, const Request &request, const QString &name, Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    if (db->user(name))
        return out.error(
            15023, QStringLiteral("User or role '%1' already exists in the current database.").arg(name));
    int uid = 16400;
    for (const SecUser &u : db->users) {
        if (u.uid >= 16400)
            uid = qMax(uid, u.uid + 1);
    }
    const QDateTime now = QDateTime::currentDateTime();
    db->users.append(SecUser{uid, uid, name, QString(), true, false, false, false, now, now});
    db->sortUsers();
    out.info(QStringLiteral("New role added."));
}

void dropRole(SecurityState &state, const Request &request, const QString &name, Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    const SecUser *role = db->user(name);
    if (!role || !role->sqlRole())
        return out.error(15014,
                         QStringLiteral("The role '%1' does not exist in the current database.").arg(name));
    if (role->fixed())
        return out.error(15142, QStringLiteral("Cannot drop the role '%1'.").arg(role->name));
    const int uid = role->uid;
    if (std::any_of(db->members.cbegin(), db->members.cend(),
                    [uid](const QPair<int, int> &m) { return m.first == uid; }))
        return out.error(15144,
                         QStringLiteral("The role has members. It must be empty before it can be dropped."));
    removeUser(*db, uid);
    out.info(QStringLiteral("Role dropped."));
}

void dropAppRole(SecurityState &state, const Request &request, const QString &name, Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    const SecUser *role = db->user(name);
    if (!role || !role->isAppRole)
        return out.error(15014,
                         QStringLiteral("The role '%1' does not exist in the current database.").arg(name));
    removeUser(*db, role->uid);
    out.info(QStringLiteral("Application role dropped."));
}

void roleMember(SecurityState &state, const Request &request, const QString &roleName,
                const QString &memberName, bool add, Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    const SecUser *role = db->user(roleName);
    if (!role || !role->sqlRole())
        return out.error(
            15014, QStringLiteral("The role '%1' does not exist in the current database.").arg(roleName));
    // An application role is no member of anything.
    const SecUser *member = db->user(memberName);
    if (!member || member->isAppRole)
        return out.error(
            15410, QStringLiteral("User or role '%1' does not exist in this database.").arg(memberName));
    const QPair<int, int> link{role->uid, member->uid};
    if (add) {
        if (!db->members.contains(link))
            db->members.append(link);
        out.info(QStringLiteral("'%1' added to role '%2'.").arg(member->name, role->name));
    } else {
        db->members.removeAll(link);
        out.info(QStringLiteral("'%1' dropped from role '%2'.").arg(member->name, role->name));
    }
}

// The actions that ALL stands for on an object of the kind, and those the object takes at all,
// as SQL Server 2000's GRANT accepts them.
QList<int> actionsFor(const QString &xtype)
{
    if (xtype == QLatin1String("P") || xtype == QLatin1String("X") || xtype == QLatin1String("RF"))
        return {ActExecute};
    if (xtype == QLatin1String("FN"))
        return {ActExecute, ActReferences};
    if (xtype == QLatin1String("TF"))
        return {ActSelect, ActReferences};
    if (xtype == QLatin1String("U") || xtype == QLatin1String("V") || xtype == QLatin1String("IF"))
        return {ActSelect, ActInsert, ActUpdate, ActDelete, ActReferences};
    return {};
}

QString bracketed(const QString &text)
{
    QString inner = text.mid(1, text.size() - 2);
    return inner.replace(QStringLiteral("]]"), QStringLiteral("]"));
}

void permission(SecurityState &state, const Request &request, const QRegularExpressionMatch &m, Outcome &out)
{
    SecDatabase *db = databaseFor(state, request, out);
    if (!db)
        return;
    const QString verb = m.captured(1).toUpper();
    const bool grantOptionFor = !m.captured(2).isEmpty();
    const QString owner = m.captured(5).isEmpty() ? QString() : bracketed(m.captured(4));
    const QString name = bracketed(m.captured(5).isEmpty() ? m.captured(4) : m.captured(5));
    const SampleObject *object = ownedObject(db->catalog, request, owner, name);
    if (!object)
        return out.error(208, QStringLiteral("Invalid object name '%1'.").arg(name));
    const QString granteeName = bracketed(m.captured(7));
    const SecUser *grantee = db->user(granteeName);
    if (!grantee || !userVisible(*grantee, request.version))
        return out.error(4604, QStringLiteral("There is no such user or group '%1'.").arg(granteeName));
    const QList<int> applicable = actionsFor(object->xtype.trimmed());
    QList<int> actions;
    if (m.captured(3).trimmed().compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0) {
        if (applicable.isEmpty())
            return out.error(
                4606, QStringLiteral("Granted or revoked privilege ALL is not compatible with object."));
        actions = applicable;
    } else {
        for (const QString &word : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int code = actionCode(word);
            if (!applicable.contains(code))
                return out.error(
                    4606, QStringLiteral("Granted or revoked privilege %1 is not compatible with object.")
                              .arg(word.trimmed().toUpper()));
            actions.append(code);
        }
    }
    const bool withGrant = !m.captured(8).isEmpty();
    for (const int action : actions) {
        // The object-level entries of the grantee for the action.
        const auto same = [&](const SamplePermission &p) {
            return p.action == action && p.everyColumn && p.columns.isEmpty() &&
                   p.grantee.compare(grantee->name, Qt::CaseInsensitive) == 0 &&
                   p.owner.compare(object->owner, Qt::CaseInsensitive) == 0 &&
                   p.object.compare(object->name, Qt::CaseInsensitive) == 0;
        };
        if (verb == QLatin1String("REVOKE") && grantOptionFor) {
            for (SamplePermission &p : db->permissions) {
                if (same(p) && p.protectType == GrantWithGrant)
                    p.protectType = Granted;
            }
            continue;
        }
        db->permissions.removeIf(same);
        if (verb == QLatin1String("REVOKE"))
            continue;
        SamplePermission entry;
        entry.grantee = grantee->name;
        entry.owner = object->owner;
        entry.object = object->name;
        entry.action = action;
        entry.protectType = verb == QLatin1String("DENY") ? Denied : withGrant ? GrantWithGrant : Granted;
        db->permissions.append(entry);
    }
}

// One line of an action batch: a procedure call or a permission statement.
void runLine(SecurityState &state, const Request &request, const QString &line, Outcome &out)
{
    static const QString L = QStringLiteral("N?'((?:[^']|'')*)'");
    static const QString Ident = QStringLiteral("(\\[(?:[^\\]]|\\]\\])*\\])");
    const auto match = [&line](const QString &pattern) {
        return QRegularExpression(
                   QRegularExpression::anchoredPattern(QStringLiteral("\\s*(?:exec(?:ute)?\\s+)?") + pattern +
                                                       QStringLiteral("\\s*")),
                   NoCase)
            .match(line);
    };
    QRegularExpressionMatch m;
    const auto is = [&](const QString &pattern) {
        m = match(pattern);
        return m.hasMatch();
    };
    const auto arg = [&m](int n) { return unquote(m.captured(n)); };
    if (is(QStringLiteral("sp_addlogin\\b\\s*") + L + QStringLiteral("(?:\\s*,\\s*@passwd\\s*=\\s*") + L +
           QStringLiteral(")?")))
        addLogin(state, request, arg(1), arg(2), out);
    else if (is(QStringLiteral("sp_droplogin\\b\\s*") + L))
        dropLogin(state, request, arg(1), false, out);
    else if (is(QStringLiteral("sp_revokelogin\\b\\s*") + L))
        dropLogin(state, request, arg(1), true, out);
    else if (is(QStringLiteral("sp_(grant|deny)login\\b\\s*") + L))
        windowsAccess(state, request, arg(2),
                      m.captured(1).compare(QLatin1String("grant"), Qt::CaseInsensitive) == 0, out);
    else if (is(QStringLiteral("sp_defaultdb\\b\\s*") + L + QStringLiteral("\\s*,\\s*") + L))
        setDefaultDb(state, request, arg(1), arg(2), out);
    else if (is(QStringLiteral("sp_defaultlanguage\\b\\s*") + L + QStringLiteral("\\s*,\\s*") + L))
        setLanguage(state, request, arg(1), arg(2), out);
    else if (is(QStringLiteral("sp_password\\s+@new\\s*=\\s*(NULL|") + L +
                QStringLiteral(")\\s*,\\s*@loginame\\s*=\\s*") + L))
        setPassword(state, request,
                    m.captured(1).compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QVariant()
                                                                                           : QVariant(arg(2)),
                    arg(3), out);
    else if (is(QStringLiteral("sp_(add|drop)srvrolemember\\b\\s*") + L + QStringLiteral("\\s*,\\s*") + L))
        serverRoleMember(state, request, arg(2), arg(3),
                         m.captured(1).compare(QLatin1String("add"), Qt::CaseInsensitive) == 0, out);
    else if (is(QStringLiteral("sp_adduser\\b\\s*") + L + QStringLiteral("(?:\\s*,\\s*") + L +
                QStringLiteral(")?")))
        addUser(state, request, arg(1), arg(2), out);
    else if (is(QStringLiteral("sp_grantdbaccess\\b\\s*") + L + QStringLiteral("(?:\\s*,\\s*") + L +
                QStringLiteral(")?")))
        addUser(state, request, arg(1), arg(2), out);
    else if (is(QStringLiteral("sp_revokedbaccess\\b\\s*") + L))
        revokeDbAccess(state, request, arg(1), out);
    else if (is(QStringLiteral("sp_addrole\\b\\s*") + L))
        addRole(state, request, arg(1), out);
    else if (is(QStringLiteral("sp_droprole\\b\\s*") + L))
        dropRole(state, request, arg(1), out);
    else if (is(QStringLiteral("sp_dropapprole\\b\\s*") + L))
        dropAppRole(state, request, arg(1), out);
    else if (is(QStringLiteral("sp_(add|drop)rolemember\\b\\s*") + L + QStringLiteral("\\s*,\\s*") + L))
        roleMember(state, request, arg(2), arg(3),
                   m.captured(1).compare(QLatin1String("add"), Qt::CaseInsensitive) == 0, out);
    else if (is(QStringLiteral(
                    "(GRANT|REVOKE|DENY)\\s+(GRANT\\s+OPTION\\s+FOR\\s+)?(ALL|[A-Z, ]+?)\\s+ON\\s+") +
                Ident + QStringLiteral("(?:\\.") + Ident + QStringLiteral(")?\\s+(TO|FROM)\\s+") + Ident +
                QStringLiteral("(\\s+WITH\\s+GRANT\\s+OPTION)?(\\s+CASCADE)?")))
        permission(state, request, m, out);
    else if (is(QStringLiteral("(sp_\\w+)N'.*")))
        // A literal glued to the procedure's name makes another name, as a server reads it.
        out.error(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(m.captured(1) + u'N'));
    else
        out.error(50000, QStringLiteral("The sample server cannot answer: %1").arg(line));
}

const QString ActionWords =
    QStringLiteral("(?:exec(?:ute)?\\s+)?sp_(?:addlogin|droplogin|revokelogin|grantlogin|denylogin|defaultdb|"
                   "defaultlanguage|password|addsrvrolemember|dropsrvrolemember|adduser|grantdbaccess|"
                   "revokedbaccess|addrole|droprole|dropapprole|addrolemember|droprolemember)(?:\\b|(?=N'))|("
                   "?:GRANT|REVOKE|DENY)\\s");

Rule actionBatchRule(const SecurityPtr &state)
{
    return Rule::regex(QStringLiteral("(?is)\\s*(?:(?:%1)[^\\r\\n]*(?:\\r?\\n\\s*|$))+").arg(ActionWords))
        .respond([state](const Request &request) {
            QMutexLocker lock(&state->mutex);
            Reply reply;
            for (const QString &line : request.text.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
                if (line.trimmed().isEmpty())
                    continue;
                Outcome out;
                runLine(*state, request, line, out);
                reply.append(out.reply);
                reply.done(DoneKind::Done);
            }
            return reply;
        });
}

// ---- reads

Rule textRule(const QString &statement, Responder responder)
{
    return Rule::regex(templatePattern(statement)).respond(std::move(responder));
}

Reply loginList(SecurityState &state, const Request &)
{
    Rows rows;
    for (const SecLogin &l : state.logins) {
        rows.append({l.name, textOrNull(l.dbname), l.hasAccess ? 1 : 0, l.type});
    }
    return Reply().resultSet({sysname(QStringLiteral("loginname")), sysname(QStringLiteral("dbname")),
                              Column(QStringLiteral("hasaccess"), SqlType::Int),
                              Column(QStringLiteral("type"), SqlType::Int)},
                             rows);
}

Reply usersWhere(SecurityState &state, const Request &request,
                 const std::function<bool(const SecUser &)> &keep, bool withGid)
{
    SecDatabase *db = state.database(request.database);
    if (!db)
        return cannotAnswer(QStringLiteral("the users of a database outside the sample's"));
    Rows rows;
    for (const SecUser &u : db->users) {
        if (!userVisible(u, request.version) || !keep(u))
            continue;
        const Row row = sysusersRow(u, state);
        rows.append(withGid ? Row{u.name, u.uid, u.gid, row.at(11), row.at(19)} : Row{u.name, u.uid});
    }
    Columns columns{sysname(QStringLiteral("name")), Column(QStringLiteral("uid"), SqlType::SmallInt)};
    if (withGid)
        columns << Column(QStringLiteral("gid"), SqlType::SmallInt)
                << Column(QStringLiteral("hasdbaccess"), SqlType::Int)
                << Column(QStringLiteral("isapprole"), SqlType::Int);
    return Reply().resultSet(columns, rows);
}

Reply membership(SecurityState &state, const Request &request, int uid, bool ofMember)
{
    SecDatabase *db = state.database(request.database);
    if (!db)
        return cannotAnswer(QStringLiteral("the members of a database outside the sample's"));
    Rows rows;
    for (const auto &[group, member] : db->members) {
        if ((ofMember ? member : group) != uid)
            continue;
        const SecUser *u = db->user(ofMember ? group : member);
        rows.append(u ? Row{u->name, u->uid} : Row{QVariant(), QVariant()});
    }
    return Reply().resultSet(
        {sysname(QStringLiteral("name")), Column(QStringLiteral("uid"), SqlType::SmallInt)}, rows);
}

// The permissions grid: every object outside the excluded kinds that passes the filter, with
// the grantee's object-level entries.
Reply permissionsGrid(SecurityState &state, const Request &request, const QString &grantee,
                      const QString &filter)
{
    SecDatabase *db = state.database(request.database);
    if (!db)
        return cannotAnswer(QStringLiteral("the permissions of a database outside the sample's"));
    static const QRegularExpression like(
        QStringLiteral("AND\\s+o\\.name\\s+LIKE\\s*\\(\\s*N?'((?:[^']|'')*)'\\s*\\)"), NoCase);
    static const QRegularExpression notLike(
        QStringLiteral("AND\\s+o\\.name\\s+NOT\\s+LIKE\\s*\\(\\s*N?'((?:[^']|'')*)'\\s*\\)"), NoCase);
    static const QRegularExpression kind(QStringLiteral("AND\\s+o\\.xtype\\s*=\\s*'(\\w+)'"), NoCase);
    QString rest = filter;
    const QRegularExpressionMatch notMatch = notLike.match(rest);
    const QString excluded = notMatch.hasMatch() ? unquote(notMatch.captured(1)) : QString();
    rest.remove(notLike);
    const QRegularExpressionMatch likeMatch = like.match(rest);
    const QString mask = likeMatch.hasMatch() ? unquote(likeMatch.captured(1)) : QString();
    const QRegularExpressionMatch kindMatch = kind.match(rest);
    const QString onlyKind = kindMatch.captured(1);
    const QRegularExpression maskPattern = likePattern(mask);
    const QRegularExpression excludedPattern = likePattern(excluded);

    const SecUser *user = db->user(grantee);
    static const QStringList hidden{QStringLiteral("PK"), QStringLiteral("F"), QStringLiteral("TR"),
                                    QStringLiteral("C"),  QStringLiteral("D"), QStringLiteral("S"),
                                    QStringLiteral("UQ")};
    QList<const SampleObject *> objects;
    for (const SampleObject &o : db->catalog->objects) {
        const QString x = o.xtype.trimmed();
        if (!visible(o, request.version) || hidden.contains(x) || o.name.isEmpty())
            continue;
        if (!mask.isEmpty() && !maskPattern.match(o.name).hasMatch())
            continue;
        if (!excluded.isEmpty() && excludedPattern.match(o.name).hasMatch())
            continue;
        if (!onlyKind.isEmpty() && x != onlyKind)
            continue;
        objects.append(&o);
    }
    std::sort(objects.begin(), objects.end(), [](const SampleObject *a, const SampleObject *b) {
        const int byType = a->xtype.trimmed().compare(b->xtype.trimmed(), Qt::CaseInsensitive);
        return byType != 0 ? byType < 0 : a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    const auto cell = [db, user](const SampleObject *o, int action) -> QVariant {
        if (!user)
            return {};
        for (const SamplePermission &p : db->permissions) {
            if (p.action == action && (action == ActExecute || (p.everyColumn && p.columns.isEmpty())) &&
                p.grantee.compare(user->name, Qt::CaseInsensitive) == 0 &&
                p.owner.compare(o->owner, Qt::CaseInsensitive) == 0 &&
                p.object.compare(o->name, Qt::CaseInsensitive) == 0)
                return p.protectType;
        }
        return {};
    };
    Rows rows;
    for (const SampleObject *o : objects)
        rows.append({o->name, o->xtype, o->owner, cell(o, ActSelect), cell(o, ActInsert), cell(o, ActDelete),
                     cell(o, ActUpdate), cell(o, ActReferences), cell(o, ActExecute)});
    return Reply().resultSet(
        {sysname(QStringLiteral("name")), Column(QStringLiteral("type"), SqlType::Char, 2),
         sysname(QStringLiteral("owner")), Column(QStringLiteral("sel"), SqlType::TinyInt),
         Column(QStringLiteral("ins"), SqlType::TinyInt), Column(QStringLiteral("del"), SqlType::TinyInt),
         Column(QStringLiteral("upd"), SqlType::TinyInt), Column(QStringLiteral("ref"), SqlType::TinyInt),
         Column(QStringLiteral("exe"), SqlType::TinyInt)},
        rows);
}

} // namespace

bool mayUseDatabase(const SecurityPtr &security, const QString &loginName, const QString &database)
{
    QMutexLocker lock(&security->mutex);
    const SecLogin *login = security->login(loginName);
    if (!login)
        return false;
    if (hasServerRole(*login, QStringLiteral("sysadmin")))
        return true;
    // Guest may use master, tempdb and msdb.
    static const QStringList guestOpen{QStringLiteral("master"), QStringLiteral("tempdb"),
                                       QStringLiteral("msdb")};
    if (guestOpen.contains(database, Qt::CaseInsensitive))
        return true;
    const SecDatabase *db = security->database(database);
    if (!db)
        return false;
    for (const SecUser &u : db->users) {
        if (u.isRole || !u.hasDbAccess)
            continue;
        if (u.login.compare(login->name, Qt::CaseInsensitive) == 0 ||
            u.name.compare(QLatin1String("guest"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray loginSid(const QString &login)
{
    if (login.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0)
        return QByteArray(1, '\x01');
    return QCryptographicHash::hash(login.toLower().toUtf8(), QCryptographicHash::Md5);
}

SystemTable sysloginsTable(const SecurityPtr &security, ServerVersion version)
{
    const bool sql2000 = version == ServerVersion::Sql2000;
    SystemTable table;
    const auto add = [&table](const QString &name, SqlType type, int size = 0, bool nullable = true) {
        Column c(name, type, size);
        c.nullable = nullable;
        table.columns << c;
    };
    add(QStringLiteral("suid"), SqlType::SmallInt);
    add(QStringLiteral("sid"), SqlType::VarBinary, 85);
    add(QStringLiteral("status"), SqlType::SmallInt);
    add(QStringLiteral("createdate"), SqlType::DateTime, 0, false);
    add(QStringLiteral("updatedate"), SqlType::DateTime, 0, false);
    add(QStringLiteral("accdate"), SqlType::DateTime, 0, false);
    for (const char *limit : {"totcpu", "totio", "spacelimit", "timelimit", "resultlimit"})
        add(QLatin1String(limit), SqlType::Int);
    for (const char *name : {"name", "dbname", "password", "language"})
        add(QLatin1String(name), SqlType::NVarChar, 128);
    static const QStringList roles{"sysadmin",     "securityadmin", "serveradmin", "setupadmin",
                                   "processadmin", "diskadmin",     "dbcreator",   "bulkadmin"};
    for (const char *flag : {"denylogin", "hasaccess", "isntname", "isntgroup", "isntuser"})
        add(QLatin1String(flag), SqlType::Int);
    for (const QString &role : roles) {
        if (sql2000 || role != QLatin1String("bulkadmin"))
            add(role, SqlType::Int);
    }
    add(QStringLiteral("loginname"), SqlType::NVarChar, 128);

    QMutexLocker lock(&security->mutex);
    int suid = 1;
    for (const SecLogin &login : std::as_const(security->logins)) {
        const bool sa = login.name.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0;
        const bool windows = login.type == 1 || login.type == 2;
        Row row{sa ? 1 : ++suid,
                loginSid(login.name),
                windows ? 10 : 9,
                login.created,
                login.updated,
                login.created,
                0,
                0,
                0,
                0,
                0,
                login.name,
                textOrNull(login.dbname),
                QVariant(),
                textOrNull(login.language),
                windows && !login.hasAccess ? 1 : 0,
                login.hasAccess ? 1 : 0,
                windows ? 1 : 0,
                login.type == 2 ? 1 : 0,
                login.type == 1 ? 1 : 0};
        // Each flag is the login's own membership: a sysadmin is not shown in the other roles.
        for (const QString &role : roles) {
            if (sql2000 || role != QLatin1String("bulkadmin"))
                row << (hasServerRole(login, role) ? 1 : 0);
        }
        row << login.name;
        table.rows << row;
    }
    return table;
}

namespace
{

// A table made of one database's users, members or permissions as they stand; nullopt for a
// database the sample keeps no users for.
std::optional<SystemTable>
databaseTable(const SecurityPtr &security, const QString &database,
              const std::function<SystemTable(SecurityState &, SecDatabase &)> &make)
{
    QMutexLocker lock(&security->mutex);
    SecDatabase *db = security->database(database);
    if (!db)
        return std::nullopt;
    return make(*security, *db);
}

// The columns bitmap of a permission on a table or view: bit 0 for every column, then a bit for
// each column by its number.
QByteArray permissionColumns(const SamplePermission &p, const SampleObject &o)
{
    QByteArray bits(int(o.columns.size() / 8 + 1), '\0');
    const auto set = [&bits](qsizetype bit) {
        bits[int(bit / 8)] = char(bits.at(int(bit / 8)) | (1 << (bit % 8)));
    };
    if (p.everyColumn)
        set(0);
    for (const QString &name : p.columns) {
        for (qsizetype i = 0; i < o.columns.size(); ++i) {
            if (o.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                set(i + 1);
        }
    }
    return bits;
}

} // namespace

std::optional<SystemTable> sysusersTable(const SecurityPtr &security, const QString &database,
                                         ServerVersion version)
{
    return databaseTable(security, database, [version](SecurityState &state, SecDatabase &db) {
        SystemTable table{sysusersColumns(), {}};
        for (const SecUser &u : db.users) {
            if (userVisible(u, version))
                table.rows << sysusersRow(u, state);
        }
        return table;
    });
}

std::optional<SystemTable> sysmembersTable(const SecurityPtr &security, const QString &database)
{
    return databaseTable(security, database, [](SecurityState &, SecDatabase &db) {
        SystemTable table{{Column(QStringLiteral("memberuid"), SqlType::SmallInt),
                           Column(QStringLiteral("groupuid"), SqlType::SmallInt)},
                          {}};
        for (const auto &[group, member] : db.members)
            table.rows << Row{member, group};
        return table;
    });
}

std::optional<SystemTable> sysprotectsTable(const SecurityPtr &security, const QString &database)
{
    return databaseTable(security, database, [](SecurityState &, SecDatabase &db) {
        SystemTable table{{Column(QStringLiteral("id"), SqlType::Int),
                           Column(QStringLiteral("uid"), SqlType::SmallInt),
                           Column(QStringLiteral("action"), SqlType::TinyInt),
                           Column(QStringLiteral("protecttype"), SqlType::TinyInt),
                           Column(QStringLiteral("columns"), SqlType::VarBinary, 4000),
                           Column(QStringLiteral("grantor"), SqlType::SmallInt)},
                          {}};
        for (int i : {0, 1, 2, 3, 5})
            table.columns[i].nullable = false;
        for (const SamplePermission &p : db.permissions) {
            const SampleObject *o = db.catalog->object(p.owner, p.object);
            const SecUser *grantee = db.user(p.grantee);
            const SecUser *owner = db.user(p.owner);
            if (!o || !grantee)
                continue;
            const bool columns = o->xtype == QLatin1String("U") || o->xtype == QLatin1String("V");
            table.rows << Row{o->id,
                              grantee->uid,
                              p.action,
                              p.protectType,
                              columns ? QVariant(permissionColumns(p, *o)) : QVariant(),
                              owner ? owner->uid : 1};
        }
        return table;
    });
}

RuleSet securityRules(const SecurityPtr &state)
{
    const auto locked = [state](auto f) {
        return [state, f](const Request &request) {
            QMutexLocker lock(&state->mutex);
            return f(*state, request);
        };
    };
    RuleSet set;
    set.add(textRule(
        QStringLiteral("select loginname, dbname, hasaccess, case isntname when 1 then (case isntuser "
                       "when 1 then 1 else 2 end ) else 3 end as type from master..syslogins "
                       "with(nolock) order by loginname"),
        locked(loginList)));
    set.add(textRule(
        QStringLiteral("select  createdate, updatedate,  language, isnull(loginname,name) as name , "
                       "dbcreator, diskadmin,  processadmin, securityadmin, serveradmin, setupadmin,  "
                       "sysadmin, dbname, isntname, hasaccess from master..syslogins with(nolock) "
                       "where loginname = %l"),
        locked([](SecurityState &s, const Request &request) {
            Rows rows;
            if (const SecLogin *login = s.login(unquote(request.captures.value(2))))
                rows.append(loginPropertiesRow(*login, request.version));
            return Reply().resultSet(loginPropertiesColumns(), rows);
        })));
    // The users list of the Security window: users, application roles and the database's own
    // roles; then public and the fixed roles.
    set.add(textRule(
        QStringLiteral("select name, uid, gid, hasdbaccess, isapprole from sysusers with(nolock) "
                       "where issqlrole = 0 or (issqlrole = 1 and uid = gid and uid <> 0 and uid "
                       "not between 16384 and 16399)"),
        locked([](SecurityState &s, const Request &request) {
            return usersWhere(
                s, request, [](const SecUser &u) { return !u.sqlRole() || (u.uid == u.gid && !u.fixed()); },
                true);
        })));
    set.add(
        textRule(QStringLiteral("select name, uid from sysusers with(nolock) where issqlrole = 1 and (uid = "
                                "0 or uid between 16384 and 16399)"),
                 locked([](SecurityState &s, const Request &request) {
                     return usersWhere(
                         s, request, [](const SecUser &u) { return u.fixed(); }, false);
                 })));
    set.add(Rule::regex(
                QStringLiteral(
                    "(?is)\\s*select \\* from sysusers with\\s*\\(nolock\\) where uid\\s*=\\s*(-?\\d+)\\s*"))
                .respond(locked([](SecurityState &s, const Request &request) {
                    SecDatabase *db = s.database(request.database);
                    if (!db)
                        return cannotAnswer(QStringLiteral("the users of a database outside the sample's"));
                    Rows rows;
                    if (const SecUser *u = db->user(request.captures.value(1).toInt());
                        u && userVisible(*u, request.version))
                        rows.append(sysusersRow(*u, s));
                    return Reply().resultSet(sysusersColumns(), rows);
                })));
    for (const bool ofMember : {true, false}) {
        const QString pattern =
            ofMember
                ? QStringLiteral(
                      "(?is)\\s*select u\\.name, u\\.uid from sysmembers m with\\s*\\(nolock\\s*\\) left "
                      "join sysusers u on m\\.groupuid\\s*=\\s*u\\.uid where "
                      "m\\.memberuid\\s*=\\s*(-?\\d+)\\s*")
                : QStringLiteral(
                      "(?is)\\s*select u\\.name, u\\.uid from sysmembers m with\\s*\\(nolock\\s*\\) left "
                      "join sysusers u on m\\.memberuid\\s*=\\s*u\\.uid where "
                      "m\\.groupuid\\s*=\\s*(-?\\d+)\\s*");
        set.add(Rule::regex(pattern).respond(locked([ofMember](SecurityState &s, const Request &request) {
            return membership(s, request, request.captures.value(1).toInt(), ofMember);
        })));
    }
    // The user editor's candidates: every role for a user, every user for a role.
    for (const bool roles : {true, false}) {
        set.add(textRule(
            roles ? QStringLiteral("select name from sysusers with(nolock) where issqlrole = 1")
                  : QStringLiteral(
                        "select name from sysusers with(nolock) where issqlrole = 0 and isapprole = 0"),
            locked([roles](SecurityState &s, const Request &request) {
                SecDatabase *db = s.database(request.database);
                if (!db)
                    return cannotAnswer(QStringLiteral("the users of a database outside the sample's"));
                Rows rows;
                for (const SecUser &u : db->users) {
                    if ((roles ? u.sqlRole() : !u.isRole) && userVisible(u, request.version))
                        rows.append({u.name});
                }
                return Reply().resultSet({sysname(QStringLiteral("name"))}, rows);
            })));
    }
    set.add(Rule::regex(QStringLiteral("(?is)\\s*(?:exec\\s+)?sp_helpsrvrole\\s*"))
                .respond(locked([](SecurityState &s, const Request &request) {
                    Rows rows;
                    for (const ServerRole &r : s.serverRoles) {
                        if (s.serverRole(r.name, request.version))
                            rows.append({r.name, r.description});
                    }
                    return Reply().resultSet({sysname(QStringLiteral("ServerRole")),
                                              Column(QStringLiteral("Description"), SqlType::NVarChar, 128)},
                                             rows);
                })));
    set.add(
        Rule::regex(QStringLiteral("(?is)\\s*(?:exec\\s+)?sp_helpsrvrolemember\\s*N?'((?:[^']|'')*)'\\s*"))
            .respond(locked([](SecurityState &s, const Request &request) {
                const ServerRole *role = s.serverRole(unquote(request.captures.value(1)), request.version);
                if (!role)
                    return Reply().error(15412, QStringLiteral("'%1' is not a known fixed role.")
                                                    .arg(unquote(request.captures.value(1))));
                Rows rows;
                for (const SecLogin &l : s.logins) {
                    if (hasServerRole(l, role->name))
                        rows.append({role->name, l.name, QVariant()});
                }
                return Reply().resultSet({sysname(QStringLiteral("ServerRole")),
                                          sysname(QStringLiteral("MemberName")),
                                          Column(QStringLiteral("MemberSID"), SqlType::VarBinary, 85)},
                                         rows);
            })));
    set.add(textRule(QStringLiteral("select name from master..syslanguages"),
                     locked([](SecurityState &s, const Request &) {
                         Rows rows;
                         for (const QString &name : s.languages)
                             rows.append({name});
                         return Reply().resultSet({sysname(QStringLiteral("name"))}, rows);
                     })));
    set.add(
        Rule::regex(
            QStringLiteral("(?is)\\s*declare @id int\\s+select @id\\s*=\\s*uid from sysusers where name = "
                           "N?'((?:[^']|'')*)'\\s+select distinct o\\.name as name,.*?from sysobjects o "
                           "\\(nolock\\) where o\\.name is not null and o\\.xtype<>'PK'.*?o\\.xtype<>'UQ'(.*)"
                           "order by o\\.xtype,o\\.name\\s*"))
            .respond(locked([](SecurityState &s, const Request &request) {
                return permissionsGrid(s, request, unquote(request.captures.value(1)),
                                       request.captures.value(2));
            })));
    set.add(actionBatchRule(state));
    return set;
}

} // namespace Standin::SampleRules

// The sample server's answers to the script generator: the Users tab's list, the two temporary
// procedures the generator creates, runs and drops on a connection of its own, and the columns
// of a table that its data section leaves out, and the dependencies it orders the objects by.
// A temporary procedure lives on the connection that created it: another connection does not
// find it. Running one answers the lines the procedure builds from the users, logins, role
// members and permissions as they stand (the security windows' statements change them).

#include "standin/sample/SampleRules.h"

#include <QMutex>
#include <QSet>

#include <algorithm>

namespace Standin::SampleRules
{

namespace
{

// The procedures each connection has created, names folded.
struct TempProcedures {
    QMutex mutex;
    QSet<QPair<int, QString>> created;
};

using TempPtr = std::shared_ptr<TempProcedures>;

const QString ProcedureName = QStringLiteral("(#_________(?:USERGRANT|ROLEGRANT))");

// A literal of a name, N prefix for a character outside ASCII.
QString literalOf(const QString &name)
{
    const bool wide = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 127; });
    return (wide ? QStringLiteral("N'") : QStringLiteral("'")) +
           QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
}

bool fixedRole(const SampleUser &u)
{
    return u.uid >= 16384 && u.uid <= 16393;
}

Rule usersListRule(const SecurityPtr &security)
{
    return Rule::normalized(
               QStringLiteral(
                   "select name, issqlrole from sysusers with(nolock) where (issqlrole = 1 and gid != 0 "
                   "and uid not between 16384 and 16393) or (issqlrole = 0 and hasdbaccess = 1 and name "
                   "not in ('dbo', 'guest')) order by issqlrole desc, name asc"))
        .respond([security](const Request &request) {
            const std::optional<SampleDatabase> db = liveDatabase(security, request.database);
            if (!db)
                return cannotAnswer(QStringLiteral("the users outside the sample's databases"));
            QList<const SampleUser *> roles, users;
            for (const SampleUser &u : db->users) {
                if (u.sql2000Only && request.version == ServerVersion::Sql70)
                    continue;
                if (u.isRole && u.uid != 0 && !fixedRole(u))
                    roles << &u;
                else if (!u.isRole && u.hasDbAccess && u.name != QLatin1String("dbo") &&
                         u.name != QLatin1String("guest"))
                    users << &u;
            }
            const auto byName = [](const SampleUser *a, const SampleUser *b) {
                return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
            };
            std::stable_sort(roles.begin(), roles.end(), byName);
            std::stable_sort(users.begin(), users.end(), byName);
            Rows rows;
            for (const SampleUser *u : roles + users)
                rows << Row{u->name, u->isRole ? 1 : 0};
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("issqlrole"), SqlType::Int)},
                                     rows);
        });
}

// The permission lines of a grantee: object permissions, then per column, ordered by object,
// column (none first), action and kind; then "GO".
QStringList permissionLines(const SampleDatabase &db, ServerVersion version, const QString &grantee)
{
    struct Line {
        QString object;
        QString column; // empty: the whole object
        int action;
        int type;
    };
    QList<Line> lines;
    for (const SamplePermission &p : db.permissions) {
        if (p.grantee.compare(grantee, Qt::CaseInsensitive) != 0)
            continue;
        const SampleObject *o = db.object(p.owner, p.object);
        if (!o || !visible(*o, version))
            continue;
        const QString object = bracket(o->owner) + u'.' + bracket(o->name);
        const bool columnAction = p.action == SamplePermission::Select ||
                                  p.action == SamplePermission::Update ||
                                  p.action == SamplePermission::References;
        const bool tableOrView = o->xtype == QLatin1String("U") || o->xtype == QLatin1String("V");
        if (!columnAction || !tableOrView || (p.everyColumn && p.columns.isEmpty())) {
            lines << Line{object, QString(), p.action, p.protectType};
            continue;
        }
        for (const SampleColumn &c : o->columns) {
            if (p.columns.contains(c.name, Qt::CaseInsensitive) != p.everyColumn)
                lines << Line{object, bracket(c.name), p.action, p.protectType};
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
        if (const int c = a.object.compare(b.object, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = a.column.compare(b.column, Qt::CaseInsensitive))
            return c < 0;
        return a.action != b.action ? a.action < b.action : a.type < b.type;
    });
    static const QHash<int, QString> words{
        {SamplePermission::Select, " SELECT "},   {SamplePermission::Insert, " INSERT "},
        {SamplePermission::Update, " UPDATE "},   {SamplePermission::Delete, " DELETE "},
        {SamplePermission::Execute, " EXECUTE "}, {SamplePermission::References, " REFERENCES "}};
    QStringList out;
    for (const Line &l : lines) {
        out << (l.type == SamplePermission::Deny ? QStringLiteral("DENY ") : QStringLiteral("GRANT ")) +
                   words.value(l.action) + QStringLiteral("ON ") + l.object +
                   (l.column.isEmpty() ? QString() : QStringLiteral(" (") + l.column + u')') +
                   QStringLiteral(" TO ") + bracket(grantee) +
                   (l.type == SamplePermission::GrantWithGrant ? QStringLiteral(" WITH GRANT OPTION")
                                                               : QString());
    }
    out << QStringLiteral("GO");
    return out;
}

// The rows a procedure returns: one nvarchar column, a line a row.
Reply linesReply(const QStringList &lines)
{
    Rows rows;
    for (const QString &line : lines)
        rows << Row{line};
    return Reply().resultSet({Column(QStringLiteral("a"), SqlType::NVarChar, 4000)}, rows);
}

// What #_________USERGRANT returns for a user: the access line, the memberships and the
// permissions; "User not found!" for a name without a user whose login exists.
Reply userLines(const SampleDatabase &db, ServerVersion version, const QString &name)
{
    const SampleUser *user = db.userByName(name);
    if (!user || user->isRole || user->login.isEmpty() ||
        (user->sql2000Only && version == ServerVersion::Sql70))
        return Reply().error(50000, QStringLiteral("User not found!"), 18, 1);
    QStringList lines{QStringLiteral("EXEC sp_grantdbaccess @loginame= ") + literalOf(user->login) +
                          QStringLiteral(",@name_in_db=") + literalOf(user->name),
                      QStringLiteral("GO")};
    QList<const SampleUser *> roles;
    for (const SampleUser &r : db.users) {
        if (r.isRole && r.members.contains(user->name, Qt::CaseInsensitive))
            roles << &r;
    }
    std::stable_sort(roles.begin(), roles.end(), [](const SampleUser *a, const SampleUser *b) {
        return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    for (const SampleUser *r : roles) {
        lines << QStringLiteral("EXEC sp_addrolemember @rolename=") + literalOf(r->name) +
                     QStringLiteral(", @membername=") + literalOf(user->name);
    }
    lines << QStringLiteral("GO") << permissionLines(db, version, user->name);
    return linesReply(lines);
}

// What #_________ROLEGRANT returns for a role: its creation (an application role's password
// left as a placeholder) and its permissions; "Role not found" for any other name.
Reply roleLines(const SampleDatabase &db, ServerVersion version, const QString &name)
{
    const SampleUser *role = db.userByName(name);
    if (!role || !role->isRole)
        return Reply().error(50000, QStringLiteral("Role not found"), 18, 1);
    QStringList lines;
    if (role->isAppRole)
        lines << QStringLiteral("EXEC sp_addapprole @rolename=") + literalOf(role->name) +
                     QStringLiteral(", @password= {password}");
    else
        lines << QStringLiteral("EXEC sp_addrole @rolename=") + literalOf(role->name);
    lines << QStringLiteral("GO") << permissionLines(db, version, role->name);
    return linesReply(lines);
}

Rule createRule(const TempPtr &temp)
{
    return Rule::regex(QStringLiteral("(?is)\\s*CREATE\\s+PROCEDURE\\s+") + ProcedureName +
                       QStringLiteral("\\s*\\(.*"))
        .respond([temp](const Request &request) {
            const QString name = request.captures.value(1);
            QMutexLocker lock(&temp->mutex);
            const QPair<int, QString> key{request.connectionId, name.toUpper()};
            if (temp->created.contains(key)) {
                return Reply().error(
                    2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
            }
            temp->created.insert(key);
            return Reply().done();
        });
}

Rule dropRule(const TempPtr &temp)
{
    return Rule::regex(QStringLiteral("(?is)\\s*DROP\\s+PROCEDURE\\s+") + ProcedureName +
                       QStringLiteral("\\s*"))
        .respond([temp](const Request &request) {
            const QString name = request.captures.value(1);
            QMutexLocker lock(&temp->mutex);
            if (!temp->created.remove({request.connectionId, name.toUpper()})) {
                return Reply().error(
                    3701,
                    QStringLiteral(
                        "Cannot drop the procedure '%1', because it does not exist in the system catalog.")
                        .arg(name),
                    11);
            }
            return Reply().done();
        });
}

Rule execRule(const SecurityPtr &security, const TempPtr &temp)
{
    return Rule::regex(QStringLiteral("(?is)\\s*EXEC(?:UTE)?\\s+") + ProcedureName +
                       QStringLiteral("\\s+(N?)'((?:[^']|'')*)'\\s*"))
        .respond([security, temp](const Request &request) {
            const QString procedure = request.captures.value(1);
            {
                QMutexLocker lock(&temp->mutex);
                if (!temp->created.contains({request.connectionId, procedure.toUpper()}))
                    return Reply().error(
                        2812, QStringLiteral("Could not find stored procedure '%1'.").arg(procedure));
            }
            const std::optional<SampleDatabase> db = liveDatabase(security, request.database);
            if (!db)
                return cannotAnswer(QStringLiteral("the users outside the sample's databases"));
            const QString name = unquote(codePageText(request.captures.value(2), request.captures.value(3)));
            return procedure.compare(QLatin1String("#_________ROLEGRANT"), Qt::CaseInsensitive) == 0
                       ? roleLines(*db, request.version, name)
                       : userLines(*db, request.version, name);
        });
}

// The computed and timestamp columns of a table, and its identity column when asked, in
// column order.
Rule unwritableColumnsRule(const CatalogPtr &catalog, bool withIdentity)
{
    return Rule::regex(
               templatePattern(QStringLiteral("select name from syscolumns where id = object_id(%l) and "
                                              "(iscomputed = 1 or xtype = 189%1) order by colid")
                                   .arg(withIdentity
                                            ? QStringLiteral(" or COLUMNPROPERTY(id, name, 'IsIdentity') = 1")
                                            : QString())))
        .respond([catalog, withIdentity](const Request &request) {
            Rows rows;
            if (const SampleObject *table = objectId(
                    catalog, request, codePageText(request.captures.value(1), request.captures.value(2)))) {
                for (const SampleColumn &c : table->columns) {
                    if (!c.computed.isEmpty() || (withIdentity && c.identity) ||
                        c.type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0)
                        rows << Row{c.name};
                }
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128)}, rows);
        });
}

// Every dependency of the database as sysdepends holds it: the object (a check or trigger with
// the name of its table), and what it uses.
Rule dependenciesRule(const CatalogPtr &catalog)
{
    return Rule::normalized(
               QStringLiteral(
                   "select distinct USER_NAME(o.uid) as owner, o.name as name, o.xtype as xtype, p.name as "
                   "parent, USER_NAME(r.uid) as refowner, r.name as refname, r.xtype as refxtype from "
                   "sysdepends d inner join sysobjects o on o.id = d.id inner join sysobjects r on r.id = "
                   "d.depid left join sysobjects p on p.id = o.parent_obj order by 1, 2, 5, 6"))
        .respond([catalog](const Request &request) {
            const SampleDatabase *db = currentDatabase(catalog, request);
            if (!db)
                return cannotAnswer(QStringLiteral("the dependencies outside the sample's databases"));
            struct Found {
                const SampleObject *object;
                const SampleObject *used;
            };
            QList<Found> found;
            for (const SampleObject &o : db->objects) {
                if (!visible(o, request.version))
                    continue;
                for (const QString &name : o.uses) {
                    const SampleObject *used = db->object(name.section(u'.', 0, 0), name.section(u'.', 1));
                    if (used && visible(*used, request.version))
                        found << Found{&o, used};
                }
            }
            const auto order = [](const Found &f) {
                return QStringList{f.object->owner, f.object->name, f.used->owner, f.used->name};
            };
            std::stable_sort(found.begin(), found.end(), [&order](const Found &a, const Found &b) {
                return order(a).join(QChar(0)).compare(order(b).join(QChar(0)), Qt::CaseInsensitive) < 0;
            });
            Rows rows;
            for (const Found &f : found) {
                const SampleObject *parent = f.object->parentId ? db->object(f.object->parentId) : nullptr;
                rows << Row{f.object->owner,
                            f.object->name,
                            f.object->xtype.leftJustified(2),
                            parent ? QVariant(parent->name) : QVariant(),
                            f.used->owner,
                            f.used->name,
                            f.used->xtype.leftJustified(2)};
            }
            return Reply().resultSet({Column(QStringLiteral("owner"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("xtype"), SqlType::Char, 2),
                                      Column(QStringLiteral("parent"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("refowner"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("refname"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("refxtype"), SqlType::Char, 2)},
                                     rows);
        });
}

} // namespace

RuleSet scriptGenRules(const CatalogPtr &catalog, const SecurityPtr &security)
{
    const auto temp = std::make_shared<TempProcedures>();
    RuleSet set;
    set.add(usersListRule(security))
        .add(createRule(temp))
        .add(dropRule(temp))
        .add(execRule(security, temp))
        .add(unwritableColumnsRule(catalog, false))
        .add(unwritableColumnsRule(catalog, true))
        .add(dependenciesRule(catalog));
    return set;
}

} // namespace Standin::SampleRules

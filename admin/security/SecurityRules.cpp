#include "admin/security/SecurityRules.h"

#include "db/ObjectName.h"

#include <algorithm>

namespace
{

const QString CrLf = QStringLiteral("\r\n");

QString lit(const QString &text)
{
    return db::quoteLiteral(text);
}

} // namespace

// ---- logins

QString loginListQuery()
{
    return QStringLiteral(
        "select loginname, dbname, hasaccess, case isntname when 1 then (case isntuser when 1 "
        "then 1 else 2 end ) else 3 end as type from master..syslogins with(nolock) order by "
        "loginname");
}

QString loginPropertiesQuery(const QString &login, bool withBulkAdmin)
{
    return QStringLiteral(
               "select  createdate, updatedate,  language, isnull(loginname,name) as name , dbcreator, "
               "diskadmin,  processadmin, securityadmin, serveradmin, setupadmin,  sysadmin, %1dbname, "
               "isntname, hasaccess from master..syslogins with(nolock) where loginname = %2")
        .arg(withBulkAdmin ? QStringLiteral("bulkadmin, ") : QString(), lit(login));
}

QString loginTypeText(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("NT User");
    case 2:
        return QStringLiteral("NT Group");
    default:
        return QStringLiteral("Standard");
    }
}

int loginTypeImage(int type)
{
    switch (type) {
    case 1:
        return ImgUser;
    case 2:
        return ImgGroup;
    default:
        return ImgStandard;
    }
}

QString dropLoginStatement(const QString &login, bool standard)
{
    return (standard ? QStringLiteral("sp_droplogin ") : QStringLiteral("sp_revokelogin ")) + lit(login);
}

// ---- database users and roles

QString userListQuery()
{
    return QStringLiteral(
        "select name, uid, gid, hasdbaccess, isapprole from sysusers with(nolock) where issqlrole = 0 or "
        "(issqlrole = 1 and uid = gid and uid <> 0 and uid not between 16384 and 16399)");
}

QString fixedRoleListQuery()
{
    return QStringLiteral(
        "select name, uid from sysusers with(nolock) where issqlrole = 1 and (uid = 0 or uid between 16384 "
        "and 16399)");
}

QString userPropertiesQuery(int uid)
{
    return QStringLiteral("select * from sysusers with(nolock) where uid= %1").arg(uid);
}

QString membershipQuery(int uid, bool isUser)
{
    return isUser ? QStringLiteral(
                        "select u.name, u.uid from sysmembers m with(nolock ) left join sysusers u on "
                        "m.groupuid= u.uid where m.memberuid = %1")
                        .arg(uid)
                  : QStringLiteral(
                        "select u.name, u.uid from sysmembers m with(nolock ) left join sysusers u on "
                        "m.memberuid= u.uid where m.groupuid = %1")
                        .arg(uid);
}

QString dropUserOrRoleStatement(const QString &name, bool isRole, bool isAppRole)
{
    if (isAppRole)
        return QStringLiteral("EXEC sp_dropapprole ") + lit(name);
    return (isRole ? QStringLiteral("EXEC sp_droprole ") : QStringLiteral("EXEC sp_revokedbaccess ")) +
           lit(name);
}

FlagText flagText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {QStringLiteral("N/A"), false};
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok && number == 1)
        return {QStringLiteral("Yes"), true};
    return {QStringLiteral("No"), false};
}

// ---- server roles

QString serverRoleListQuery()
{
    return QStringLiteral("sp_helpsrvrole");
}

QString serverRoleMembersQuery(const QString &role)
{
    return QStringLiteral("sp_helpsrvrolemember ") + lit(role);
}

QString addServerRoleMembersBatch(const QStringList &logins, const QString &role)
{
    QString batch;
    for (const QString &login : logins)
        batch += QStringLiteral("EXEC sp_addsrvrolemember %1, %2").arg(lit(login), lit(role)) + CrLf;
    return batch;
}

QString dropServerRoleMembersBatch(const QStringList &members, const QString &role)
{
    QString batch;
    for (const QString &member : members)
        batch += QStringLiteral("EXEC sp_dropsrvrolemember  %1, %2").arg(lit(member), lit(role)) + CrLf;
    return batch;
}

QStringList serverRoleCandidates(const QStringList &logins, const QStringList &members)
{
    QStringList candidates;
    for (const QString &login : logins) {
        if (!members.contains(login))
            candidates.append(login);
    }
    return candidates;
}

// ---- permissions grid

QStringList objectKindEntries()
{
    return {QStringLiteral("<All>"),
            QStringLiteral("Scalar function"),
            QStringLiteral("Inlined table-function"),
            QStringLiteral("Stored procedure"),
            QStringLiteral("Table function"),
            QStringLiteral("User table"),
            QStringLiteral("View"),
            QStringLiteral("Extended stored procedure")};
}

QString objectKindCondition(int index)
{
    static const char *const codes[] = {nullptr, "FN", "IF", "P", "TF", "U", "V", "X"};
    if (index <= 0 || index >= int(std::size(codes)))
        return {};
    return QStringLiteral(" AND o.xtype='%1'").arg(QLatin1String(codes[index]));
}

QString permissionFilterText(const PermissionFilter &filter)
{
    QString text;
    if (!filter.mask.isEmpty())
        text += QStringLiteral(" AND  o.name LIKE (%1)").arg(lit(filter.mask));
    if (filter.avoidDtProc)
        text += QStringLiteral(" AND o.name NOT LIKE ('dt[_]%')");
    return text + objectKindCondition(filter.kindIndex);
}

QString permissionsQuery(const QString &grantee, const PermissionFilter &filter)
{
    // The owner is read as well: statements name an object by owner and name, since two
    // owners may each have an object of the same name.
    return QStringLiteral(
               "declare @id int  select @id=uid from sysusers where name = %1 select distinct o.name as "
               "name, "
               "o.xtype as type, user_name(o.uid) as owner, (select top 1 p.protecttype from sysprotects p "
               "(nolock) where p.id=o.id   and p.action=193 and p.columns = 0x01 and p.uid = @id) as sel, "
               "(select top 1 p1.protecttype from sysprotects p1 (nolock) where p1.id=o.id and p1.action = "
               "195 "
               "and p1.columns = 0x01 and p1.uid = @id) as ins, (select top 1 p2.protecttype from "
               "sysprotects p2 "
               "(nolock) where p2.id=o.id and p2.action = 196 and p2.columns = 0x01 and p2.uid = @id) as "
               "del, "
               "(select top 1 p3.protecttype from sysprotects p3 (nolock) where p3.id=o.id and p3.action = "
               "197 "
               "and p3.columns = 0x01 and p3.uid = @id) as upd, (select top 1 p4.protecttype from "
               "sysprotects p4 "
               "(nolock) where p4.id=o.id and p4.action = 26  and p4.columns = 0x01 and p4.uid = @id) as "
               "ref, "
               "(select top 1 p101.protecttype from sysprotects p101 (nolock) where p101.id=o.id and "
               "p101.action = 224  and p101.uid = @id) as exe from sysobjects o (nolock) where o.name is not "
               "null "
               "and o.xtype<>'PK' and o.xtype<>'F' and o.xtype<>'TR' and o.xtype<>'C' and o.xtype<>'D' and "
               "o.xtype<>'S' and o.xtype<>'UQ' %2 order by o.xtype,o.name ")
        .arg(lit(grantee), permissionFilterText(filter));
}

QString protectTypeText(const QVariant &protectType)
{
    if (!protectType.isValid() || protectType.isNull())
        return {};
    switch (protectType.toInt()) {
    case 204:
        return QStringLiteral("GwG");
    case 205:
        return QStringLiteral("G");
    case 206:
        return QStringLiteral("R");
    default:
        return {};
    }
}

ObjectKind objectKindOf(const QString &xtype)
{
    const QString code = xtype.trimmed();
    if (code == QLatin1String("P") || code == QLatin1String("FN") || code == QLatin1String("IF"))
        return KindExecutable;
    if (code == QLatin1String("V"))
        return KindView;
    return KindOther;
}

// ---- permissions dialog

int permissionsAccepted(const QString &xtype)
{
    const QString code = xtype.trimmed().toUpper();
    constexpr int rows = PermSelect | PermInsert | PermUpdate | PermDelete | PermReferences;
    if (code == QLatin1String("U") || code == QLatin1String("IF"))
        return rows;
    if (code == QLatin1String("V"))
        return PermSelect | PermUpdate;
    if (code == QLatin1String("TF"))
        return PermSelect | PermReferences;
    if (code == QLatin1String("P") || code == QLatin1String("FN") || code == QLatin1String("X") ||
        code == QLatin1String("RF"))
        return PermExecute;
    return 0;
}

int permissionsChosen(const PermChoice &choice)
{
    return (choice.select ? PermSelect : 0) | (choice.insert ? PermInsert : 0) |
           (choice.update ? PermUpdate : 0) | (choice.remove ? PermDelete : 0) |
           (choice.execute ? PermExecute : 0) | (choice.references ? PermReferences : 0);
}

QString PermissionList(const PermChoice &choice, const QString &xtype)
{
    static const QList<QPair<Permission, const char *>> words{
        {PermSelect, "SELECT,"}, {PermInsert, "INSERT,"},   {PermUpdate, "UPDATE,"},
        {PermDelete, "DELETE,"}, {PermExecute, "EXECUTE,"}, {PermReferences, "REFERENCES,"}};
    const int applies = permissionsChosen(choice) & permissionsAccepted(xtype);
    QString list;
    for (const auto &[permission, word] : words) {
        if (applies & permission)
            list += QLatin1String(word);
    }
    if (!list.isEmpty())
        list[list.size() - 1] = QLatin1Char(' ');
    return list;
}

QString permissionScript(PermAction action, const PermChoice &choice, const QList<PermObject> &objects,
                         const QString &grantee)
{
    QString script;
    for (const PermObject &object : objects) {
        const QString permissions = !choice.all                         ? PermissionList(choice, object.xtype)
                                    : permissionsAccepted(object.xtype) ? QStringLiteral("ALL ")
                                                                        : QString();
        if (permissions.isEmpty())
            continue;
        const QString on = QStringLiteral(" ON ") + object.name.quoted() + QLatin1Char(' ');
        const QString who = db::quoteIdentifier(grantee);
        switch (action) {
        case PermAction::Grant:
            script += QStringLiteral("GRANT ") + permissions + on + QStringLiteral("TO ") + who;
            if (choice.grantOption)
                script += QStringLiteral(" WITH GRANT OPTION");
            break;
        case PermAction::Revoke:
            script += QStringLiteral("REVOKE ");
            if (choice.grantOption)
                script += QStringLiteral("GRANT OPTION FOR ");
            script += permissions + on + QStringLiteral("FROM ") + who;
            if (choice.cascade)
                script += QStringLiteral(" CASCADE  ");
            break;
        case PermAction::Deny:
            script += QStringLiteral("DENY ") + permissions + on + QStringLiteral("TO ") + who;
            if (choice.cascade)
                script += QStringLiteral(" CASCADE  ");
            break;
        }
        script += CrLf;
    }
    return script;
}

// ---- user and role editor

QString memberCandidatesQuery(bool forRole)
{
    return forRole ? QStringLiteral(
                         "select name from sysusers with(nolock) where issqlrole = 0 and isapprole = 0")
                   : QStringLiteral("select name from sysusers with(nolock) where  issqlrole = 1");
}

QString MembershipScript(const QList<MemberChange> &changes, const QString &name, bool isRole)
{
    QString script;
    for (const MemberChange &change : changes) {
        const QString role = isRole ? name : change.entry;
        const QString member = isRole ? change.entry : name;
        script += (change.ticked ? QStringLiteral("EXEC sp_addrolemember %1, %2")
                                 : QStringLiteral("EXEC sp_droprolemember %1 ,%2"))
                      .arg(lit(role), lit(member)) +
                  CrLf;
    }
    return script;
}

QString newUserStatement(const QString &login, const QString &name)
{
    return QStringLiteral("EXEC sp_adduser %1, %2").arg(lit(login), lit(name)) + CrLf;
}

QString newRoleStatement(const QString &name)
{
    return QStringLiteral("EXEC sp_addrole %1").arg(lit(name)) + CrLf;
}

// ---- login editor

QString databaseNamesQuery()
{
    return QStringLiteral("select name from master..sysdatabases order by name");
}

QString languageNamesQuery()
{
    return QStringLiteral("select name from master..syslanguages");
}

QStringList serverRoleNames()
{
    return {QStringLiteral("sysadmin"),      QStringLiteral("serveradmin"),  QStringLiteral("setupadmin"),
            QStringLiteral("securityadmin"), QStringLiteral("processadmin"), QStringLiteral("dbcreator"),
            QStringLiteral("diskadmin"),     QStringLiteral("bulkadmin")};
}

QString createLoginStatement(const QString &name, bool windows, bool deny, const QString &password)
{
    if (!windows) {
        QString statement = QStringLiteral("sp_addlogin ") + lit(name);
        if (!password.isEmpty())
            statement += QStringLiteral(", @passwd =") + lit(password);
        return statement;
    }
    return accessStatement(name, deny);
}

QString accessStatement(const QString &name, bool deny)
{
    return (deny ? QStringLiteral("sp_denylogin ") : QStringLiteral("sp_grantlogin ")) + lit(name);
}

QString defaultDbStatement(const QString &name, const QString &database)
{
    return QStringLiteral("sp_defaultdb %1, %2").arg(lit(name), lit(database));
}

QString defaultLanguageStatement(const QString &name, const QString &language)
{
    return QStringLiteral("sp_defaultlanguage %1, %2").arg(lit(name), lit(language));
}

QString typedOverPlaceholder(const QString &placeholder, const QString &edited)
{
    const qsizetype shorter = std::min(placeholder.size(), edited.size());
    qsizetype before = 0;
    while (before < shorter && placeholder.at(before) == edited.at(before))
        ++before;
    qsizetype after = 0;
    while (after < shorter - before &&
           placeholder.at(placeholder.size() - 1 - after) == edited.at(edited.size() - 1 - after))
        ++after;
    return edited.mid(before, edited.size() - before - after);
}

QString passwordStatement(const QString &name, const QString &password)
{
    const QString newValue = password.isEmpty() ? QStringLiteral("NULL") : lit(password);
    return QStringLiteral("sp_password @new=%1, @loginame=%2").arg(newValue, lit(name));
}

QString serverRoleStatement(const QString &login, const QString &role, bool add)
{
    return (add ? QStringLiteral("sp_addsrvrolemember %1, %2")
                : QStringLiteral("sp_dropsrvrolemember %1, %2"))
        .arg(lit(login), lit(role));
}

#pragma once

#include "db/ObjectName.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// What the Security window and its dialogs send, and the rules of their lists, without
// widgets. Names and texts reach a statement only as string literals (quotes doubled, the N
// prefix for text outside ASCII) or bracketed.

// ---- logins

// Every login: loginname, dbname, hasaccess and type (1 Windows user, 2 Windows group,
// 3 standard).
QString loginListQuery();
// One login's dates, language, name, server-role flags, default database, isntname and
// hasaccess. The bulkadmin flag only when asked: a 7.0 server's syslogins has no such column.
QString loginPropertiesQuery(const QString &login, bool withBulkAdmin = false);

// The "Type" text of a login list row and its image.
QString loginTypeText(int type);
int loginTypeImage(int type);

// The images of the window's own list (users, roles, logins).
enum SecurityImage { ImgUser = 0, ImgGroup = 1, ImgDenied = 2, ImgStandard = 3, ImgFixedRole = 4 };

// sp_droplogin for a standard login, sp_revokelogin for a Windows one.
QString dropLoginStatement(const QString &login, bool standard);

// ---- database users and roles

// Users, application roles and the roles of the database's own (a role's uid is its gid), with
// whether a row is an application role.
QString userListQuery();
// Public and the fixed database roles, which a server makes in every database (uid 0 and 16384
// to 16399): they cannot be dropped.
QString fixedRoleListQuery();
// Every column of one sysusers row.
QString userPropertiesQuery(int uid);
// For a user the roles it belongs to; for a role its members (name, uid).
QString membershipQuery(int uid, bool isUser);
// sp_droprole for a role, sp_dropapprole for an application role, sp_revokedbaccess for a user.
QString dropUserOrRoleStatement(const QString &name, bool isRole, bool isAppRole = false);

// How a flag column reads in the property panels: "N/A" for null, "Yes" (bold) for 1, "No"
// otherwise.
struct FlagText {
    QString text;
    bool bold = false;
};
FlagText flagText(const QVariant &value);

// ---- server roles

QString serverRoleListQuery();
QString serverRoleMembersQuery(const QString &role);
// One "EXEC sp_addsrvrolemember" line per login, each followed by CR LF.
QString addServerRoleMembersBatch(const QStringList &logins, const QString &role);
// One "EXEC sp_dropsrvrolemember" line per member, each followed by CR LF.
QString dropServerRoleMembersBatch(const QStringList &members, const QString &role);
// The logins that may be added: those of the list that are not already members, in order.
QStringList serverRoleCandidates(const QStringList &logins, const QStringList &members);

// ---- permissions grid

// The "Show only" entries and the condition each adds.
QStringList objectKindEntries();
QString objectKindCondition(int index);

struct PermissionFilter {
    QString mask;             // a LIKE pattern as typed; empty for none
    bool avoidDtProc = false; // hide "dt_" procedures
    int kindIndex = 0;        // an entry of objectKindEntries()
};
// The conditions the filter adds to the permissions query.
QString permissionFilterText(const PermissionFilter &filter);
// Every object of the database with the grantee's object permission states (sel, ins, del,
// upd, ref, exe: a protecttype or null), with the object's owner.
QString permissionsQuery(const QString &grantee, const PermissionFilter &filter);

// The text of a permission cell: "" for null, "GwG" 204, "G" 205, "R" 206.
QString protectTypeText(const QVariant &protectType);

// The kind of an object as the permissions dialog needs it.
enum ObjectKind { KindExecutable = 0, KindView = 1, KindOther = 2 };
ObjectKind objectKindOf(const QString &xtype);

// ---- permissions dialog

enum class PermAction { Grant = 0, Revoke = 1, Deny = 2 };

struct PermChoice {
    bool all = true;
    bool select = true;
    bool insert = true;
    bool update = true;
    bool remove = true;
    bool execute = true;
    bool references = true;
    bool grantOption = false;
    bool cascade = false;
};

struct PermObject {
    db::ObjectName name;
    QString xtype; // sysobjects.xtype
};

// The object permissions as bits.
enum Permission {
    PermSelect = 1,
    PermInsert = 2,
    PermUpdate = 4,
    PermDelete = 8,
    PermExecute = 16,
    PermReferences = 32
};
// The permissions offered on an object of the type, each one a server's GRANT accepts there:
// tables and inline table functions SELECT, INSERT, UPDATE, DELETE and REFERENCES; views
// SELECT and UPDATE; multi-statement table functions SELECT and REFERENCES; procedures, scalar
// functions, extended and replication filter procedures EXECUTE; none for any other kind (a
// rule takes no permission).
int permissionsAccepted(const QString &xtype);
// The checked permissions of the choice as bits.
int permissionsChosen(const PermChoice &choice);

// The checked permissions that an object of the type accepts, each followed by ",", the last
// "," turned into a blank; empty when none applies.
QString PermissionList(const PermChoice &choice, const QString &xtype);
// One GRANT, REVOKE or DENY line per object that gets a permission, each followed by CR LF.
// ALL goes to every object that accepts any permission.
QString permissionScript(PermAction action, const PermChoice &choice, const QList<PermObject> &objects,
                         const QString &grantee);

// ---- user and role editor

// The membership candidates: every role for a user, every user for a role (an application role
// is neither).
QString memberCandidatesQuery(bool forRole);

struct MemberChange {
    QString entry;
    bool ticked = false;
};
// sp_addrolemember for a ticked entry, sp_droprolemember for an unticked one, each line
// followed by CR LF. In a role's dialog the name is the role and the entries are members; in
// a user's dialog the entries are roles and the name is the member.
QString MembershipScript(const QList<MemberChange> &changes, const QString &name, bool isRole);
// The first line of a new user's or role's batch, followed by CR LF.
QString newUserStatement(const QString &login, const QString &name);
QString newRoleStatement(const QString &name);

// ---- login editor

QString databaseNamesQuery();
QString languageNamesQuery();
// The fixed server roles in the order of the editor's list.
QStringList serverRoleNames();

// The login statement of a new login: sp_addlogin (with the password only when one was
// typed), or sp_grantlogin / sp_denylogin for a Windows login.
QString createLoginStatement(const QString &name, bool windows, bool deny, const QString &password);
// Access, default database and language of a login (a new one's too, once it exists).
QString accessStatement(const QString &name, bool deny);
QString defaultDbStatement(const QString &name, const QString &database);
QString defaultLanguageStatement(const QString &name, const QString &language);
// What the user typed into a box that showed the placeholder: the edited text without the
// placeholder's characters kept before and after the change ("" when they only deleted).
QString typedOverPlaceholder(const QString &placeholder, const QString &edited);
// sp_password with the new password, or NULL when the box was emptied.
QString passwordStatement(const QString &name, const QString &password);
// sp_addsrvrolemember or sp_dropsrvrolemember without EXEC.
QString serverRoleStatement(const QString &login, const QString &role, bool add);

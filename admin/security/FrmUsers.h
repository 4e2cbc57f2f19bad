#pragma once

#include "workbench/shell/ToolWindow.h"

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui
{
class TFrmUsers;
}
namespace db
{
class Connection;
}

// "Security": the server's logins, the current database's users and roles with their
// properties, memberships and object permissions, and the fixed server roles with their
// members. One at a time; works on the session connection.
class TFrmUsers : public TToolWindow
{
    Q_OBJECT

public:
    TFrmUsers(db::Connection &connection, QAction *launcher);
    ~TFrmUsers() override;

    // The roles a list row keeps: its uid (users) or object kind (permissions), its image
    // (the row's kind), its state image (a login denied access), an object's owner and name,
    // an object's type code, and whether a user list row is an application role.
    static constexpr int DataRole = Qt::UserRole;
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr int StateRole = Qt::UserRole + 2;
    static constexpr int OwnerRole = Qt::UserRole + 3;
    static constexpr int TypeRole = Qt::UserRole + 4;
    static constexpr int AppRoleRole = Qt::UserRole + 5;

    void FillLogins();
    void FillUsers();
    void FillServerRoles();
    void FillPermissions(const QString &Grantee);

    std::unique_ptr<Ui::TFrmUsers> ui;

public slots:
    void btnNewClick();
    void btnEditClick();
    void btnDropClick();
    void btnRefreshClick();
    void pcMainChange();
    void pcUsersChange();
    void lvLoginsSelectItem();
    void lvUsersSelectItem();
    void edMaskExit();
    void tvSrvRolesClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The permissions grid again, for the selected user or role.
    void refreshPermissions();
    void ShowLoginProperties(const QString &loginName, QTreeWidgetItem *item);
    void ShowUserProperties(int uid);
    void FillMembership(int uid, bool isUser);
    bool DropLogin();
    bool DropUserOrRole();
    bool AddServerRoleMembers(const QString &Role);
    bool DropServerRoleMembers();
    QStringList GetServerRoleMembers(const QString &Role);
    QTreeWidgetItem *selectedLogin() const;
    QTreeWidgetItem *selectedUser() const;
    void refreshByTag(int tag);

    db::Connection &m_connection;
};

// Tools, Security: opens the window (its launcher stays disabled while it exists), fills it
// and shows it, docked when AutoDock is on.
void ShowSecurity(QAction *launcher);

// The glyph of an image index of the window's lists, with the denied mark over it when asked.
QIcon securityIcon(int image, bool denied = false);

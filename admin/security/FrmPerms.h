#pragma once

#include "admin/security/SecurityRules.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmPerms;
}
namespace db
{
class Connection;
}

// "Permissions for [grantee]": grants, revokes or denies object permissions of one user or
// role on the objects chosen in the Security window's permissions grid, in one batch.
class TFrmPerms : public QDialog
{
    Q_OBJECT

public:
    TFrmPerms(db::Connection &connection, const QString &grantee, QWidget *parent = nullptr);
    ~TFrmPerms() override;

    // The objects to apply, with the captions the list shows, in grid order.
    void CollectSelectedObjects(const QList<PermObject> &objects, const QStringList &captions);
    // The batch Apply sends for the current choices.
    QString BuildScript() const;

    std::unique_ptr<Ui::TFrmPerms> ui;

public slots:
    void cbAllClick();
    void rgActClick();
    void btnApplyClick();

private:
    bool ApplyPermissions();
    PermChoice choice() const;
    int action() const; // -1 while none is chosen

    db::Connection &m_connection;
    QString Grantee;
    QList<PermObject> ObjectKinds;
};

// Shows the dialog modally for the grantee and the chosen objects.
void ShowPermsDialog(const QString &Grantee, const QList<PermObject> &objects, const QStringList &captions);

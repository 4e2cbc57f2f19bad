#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmUserEdit;
}
namespace db
{
class Connection;
}

// "New" or "Edit": creates a database user for a login or a new role, and changes which roles
// a user belongs to or which users a role has. One Apply sends one batch.
class TFrmUserEdit : public QDialog
{
    Q_OBJECT

public:
    TFrmUserEdit(db::Connection &connection, bool isEdit, bool isRole, int uid, const QString &name,
                 QWidget *parent = nullptr);
    ~TFrmUserEdit() override;

    // The logins of the Login box; the membership candidates, ticked as the server holds them.
    void FillLoginCombo();
    void FillMemberList();

    bool Applied = false;
    std::unique_ptr<Ui::TFrmUserEdit> ui;

public slots:
    void cbRoleClick();
    void cbLoginChange();
    void edNameChange();
    void clbMemClickCheck(int row);
    void btnApplyClick();

private:
    QString MembershipScript() const;
    bool ApplyNewUser();
    bool ApplyEditUser();
    void runGuarded(const QString &batch);
    void captionMemberPage();

    db::Connection &m_connection;
    bool IsEdit = false;
    bool IsRole = false;
    int Uid = 0;
    QList<bool> MemberChanged;
};

// Shows the editor modally; true when Apply succeeded.
bool EditUserDialog(bool IsEdit, bool IsRole, int Uid, const QString &Name);

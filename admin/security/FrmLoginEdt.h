#pragma once

#include <QDialog>

#include <array>
#include <memory>

namespace Ui
{
class TFrmLoginEdt;
}
namespace db
{
class Connection;
}

// "New Login" or "Edit Login": a server login with Windows or SQL Server authentication, its
// access or password, default database and language, and its fixed server roles. Editing sends
// only what the user changed. The password goes into its statement and nowhere else.
class TFrmLoginEdt : public QDialog
{
    Q_OBJECT

public:
    // serverVersion: the major version of the connection's server (7 or 8).
    TFrmLoginEdt(db::Connection &connection, int serverVersion, QWidget *parent = nullptr);
    ~TFrmLoginEdt() override;

    // Fills the lists, and when editing loads the login.
    void Prepare(const QString &LoginName, bool isEdit);
    // Whether the dialog ended through its Close button.
    bool ClosedByButton() const { return m_closedByButton; }

    std::unique_ptr<Ui::TFrmLoginEdt> ui;

public slots:
    void rgTypeClick();
    void rgAccessClick();
    void edNameChange();
    void edPassChange();
    void edPassEdited(const QString &text);
    void cbDBChange();
    void cbLangChange();
    void clbRolesClickCheck(int row);
    void btnApplyClick();

private:
    void FillStringsFromQuery(QStringList &Strings, const QString &SQL);
    void LoadLogin(const QString &LoginName);
    bool CreateLogin();
    bool UpdateLogin();
    bool ApplyServerRoles();
    bool windowsAuthentication() const;
    QString chosen(const class QComboBox *box) const;

    db::Connection &m_connection;
    int m_serverVersion;
    bool IsEdit = false;
    std::array<bool, 8> RoleChanged{};
    bool PasswordChanged = false;
    bool DBChanged = false;
    bool LangChanged = false;
    bool AccessChanged = false;
    bool m_closedByButton = false;
    bool m_placeholderShown = false; // the box still shows the placeholder of an existing login
};

// Shows the editor modally; false when it was ended with its Close button.
bool EditLoginDialog(const QString &LoginName, bool IsEdit);

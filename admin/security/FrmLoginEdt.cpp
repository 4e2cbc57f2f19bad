#include "admin/security/FrmLoginEdt.h"

#include "admin/security/SecurityRules.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmLoginEdt.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QSignalBlocker>

namespace
{

// What the password box shows for an existing login: nine mask characters. It is never sent.
const QString PasswordPlaceholder(9, QLatin1Char('*'));

} // namespace

TFrmLoginEdt::TFrmLoginEdt(db::Connection &connection, int serverVersion, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmLoginEdt>()), m_connection(connection),
      m_serverVersion(serverVersion)
{
    ui->setupUi(this);
    setFixedSize(QSize(340, 401).expandedTo(sizeHint()));
    for (const QString &role : serverRoleNames()) {
        auto *item = new QListWidgetItem(role, ui->clbRoles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The password box: no echo of its text anywhere, no copy out of it.
    ui->edPass->setEchoMode(QLineEdit::Password);
    ui->edPass->setContextMenuPolicy(Qt::NoContextMenu);
    rgTypeClick();
    connectGuarded(ui->rbNT, &QRadioButton::clicked, this, &TFrmLoginEdt::rgTypeClick);
    connectGuarded(ui->rbSQL, &QRadioButton::clicked, this, &TFrmLoginEdt::rgTypeClick);
    connectGuarded(ui->rbGrantAccess, &QRadioButton::clicked, this, &TFrmLoginEdt::rgAccessClick);
    connectGuarded(ui->rbDenyAccess, &QRadioButton::clicked, this, &TFrmLoginEdt::rgAccessClick);
    connectGuarded(ui->edName, &QLineEdit::textChanged, this, &TFrmLoginEdt::edNameChange);
    connectGuarded(ui->edPass, &QLineEdit::textChanged, this, &TFrmLoginEdt::edPassChange);
    connect(ui->edPass, &QLineEdit::textEdited, this,
            guard([this](const QString &text) { edPassEdited(text); }, ui->edPass));
    connectGuarded(ui->cbDB, &QComboBox::currentIndexChanged, this, &TFrmLoginEdt::cbDBChange);
    connectGuarded(ui->cbLang, &QComboBox::currentIndexChanged, this, &TFrmLoginEdt::cbLangChange);
    connect(
        ui->clbRoles, &QListWidget::itemChanged, this,
        guard([this](QListWidgetItem *item) { clbRolesClickCheck(ui->clbRoles->row(item)); }, ui->clbRoles));
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmLoginEdt::btnApplyClick);
    connect(ui->Button2, &QPushButton::clicked, this, [this] {
        m_closedByButton = true;
        reject();
    });
}

TFrmLoginEdt::~TFrmLoginEdt()
{
    // The typed password goes with the dialog.
    ui->edPass->clear();
}

void TFrmLoginEdt::FillStringsFromQuery(QStringList &Strings, const QString &SQL)
{
    Strings.clear();
    const db::RecordsetPtr rs = m_connection.openQuery(SQL);
    if (!rs || !rs->isOpen())
        return;
    for (rs->first(); !rs->eof(); rs->next()) {
        if (!rs->isNull(0))
            Strings.append(VarToStrNull(rs->value(0)));
    }
}

void TFrmLoginEdt::Prepare(const QString &LoginName, bool isEdit)
{
    RoleChanged.fill(false);
    QStringList names;
    FillStringsFromQuery(names, databaseNamesQuery());
    {
        const QSignalBlocker quiet(ui->cbDB);
        ui->cbDB->addItems(names);
        ui->cbDB->setCurrentIndex(-1);
    }
    FillStringsFromQuery(names, languageNamesQuery());
    {
        const QSignalBlocker quiet(ui->cbLang);
        ui->cbLang->addItems(names);
        ui->cbLang->setCurrentIndex(-1);
    }
    IsEdit = isEdit;
    if (IsEdit) {
        setWindowTitle(QStringLiteral("Edit Login"));
        const QSignalBlocker quiet(ui->edPass);
        ui->edPass->setText(PasswordPlaceholder);
        m_placeholderShown = true;
        LoadLogin(LoginName);
    } else {
        setWindowTitle(QStringLiteral("New Login"));
    }
    ui->edName->setEnabled(!IsEdit);
    ui->rgType->setEnabled(!IsEdit);
}

void TFrmLoginEdt::LoadLogin(const QString &LoginName)
{
    // bulkadmin is a column of syslogins from SQL Server 2000 on.
    const db::RecordsetPtr rs = m_connection.openQuery(loginPropertiesQuery(LoginName, m_serverVersion >= 8));
    if (!rs || !rs->isOpen())
        return;
    rs->first();
    if (rs->eof())
        throw db::DbException(QStringLiteral("The login '%1' no longer exists.").arg(LoginName));
    ui->edName->setText(VarToStrNull(rs->value(QStringLiteral("name"))));
    ui->cbLang->setCurrentIndex(
        ui->cbLang->findText(VarToStrNull(rs->value(QStringLiteral("language"))), Qt::MatchExactly));
    ui->cbDB->setCurrentIndex(
        ui->cbDB->findText(VarToStrNull(rs->value(QStringLiteral("dbname"))), Qt::MatchExactly));
    // A role ticks when the row has its column and the value is 1; loading is no click.
    {
        const QSignalBlocker quiet(ui->clbRoles);
        for (const char *column : {"dbcreator", "diskadmin", "processadmin", "securityadmin", "serveradmin",
                                   "setupadmin", "sysadmin", "bulkadmin"}) {
            const int index = rs->fieldIndex(QLatin1String(column));
            if (index < 0 || rs->isNull(index) || VarToIntNull(rs->value(index), 0) != 1)
                continue;
            const auto found = ui->clbRoles->findItems(QLatin1String(column), Qt::MatchExactly);
            if (!found.isEmpty())
                found.first()->setCheckState(Qt::Checked);
        }
    }
    const bool windows = VarToIntNull(rs->value(QStringLiteral("isntname")), 0) == 1;
    (windows ? ui->rbNT : ui->rbSQL)->setChecked(true);
    rgTypeClick();
    const bool denied = VarToIntNull(rs->value(QStringLiteral("hasaccess")), 1) == 0;
    (denied ? ui->rbDenyAccess : ui->rbGrantAccess)->setChecked(true);
    PasswordChanged = false;
    DBChanged = false;
    LangChanged = false;
    AccessChanged = false;
}

bool TFrmLoginEdt::windowsAuthentication() const
{
    return ui->rbNT->isChecked();
}

QString TFrmLoginEdt::chosen(const QComboBox *box) const
{
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

void TFrmLoginEdt::rgTypeClick()
{
    // Windows authentication shows the access choice; SQL Server authentication the password.
    ui->stAccess->setCurrentWidget(windowsAuthentication() ? static_cast<QWidget *>(ui->rgAccess)
                                                           : ui->pnlPwd);
    edNameChange();
}

void TFrmLoginEdt::rgAccessClick()
{
    AccessChanged = true;
}

void TFrmLoginEdt::edNameChange()
{
    ui->btnApply->setEnabled(!ui->edName->text().isEmpty());
}

void TFrmLoginEdt::edPassChange()
{
    PasswordChanged = true;
    edNameChange();
}

void TFrmLoginEdt::edPassEdited(const QString &text)
{
    if (!m_placeholderShown)
        return;
    // The first change replaces the placeholder: the box keeps only what the user typed.
    m_placeholderShown = false;
    const QString typed = typedOverPlaceholder(PasswordPlaceholder, text);
    if (typed != text)
        ui->edPass->setText(typed);
}

void TFrmLoginEdt::cbDBChange()
{
    DBChanged = true;
    edNameChange();
}

void TFrmLoginEdt::cbLangChange()
{
    LangChanged = true;
    edNameChange();
}

void TFrmLoginEdt::clbRolesClickCheck(int row)
{
    if (row >= 0 && row < int(RoleChanged.size()))
        RoleChanged[size_t(row)] = !RoleChanged[size_t(row)];
    edNameChange();
}

bool TFrmLoginEdt::CreateLogin()
{
    const QString name = ui->edName->text();
    try {
        m_connection.executeNoRecords(createLoginStatement(
            name, windowsAuthentication(), ui->rbDenyAccess->isChecked(), ui->edPass->text()));
        CheckAdoErrors(&m_connection);
    } catch (...) {
        CheckAdoErrors(&m_connection);
        throw; // a failure without server errors, as it is
    }
    // The login exists: the rest of this Apply, and any Apply after a failure, changes it.
    IsEdit = true;
    setWindowTitle(QStringLiteral("Edit Login"));
    ui->edName->setEnabled(false);
    ui->rgType->setEnabled(false);
    PasswordChanged = AccessChanged = false;
    DBChanged = !chosen(ui->cbDB).isEmpty();
    LangChanged = !chosen(ui->cbLang).isEmpty();
    return UpdateLogin();
}

bool TFrmLoginEdt::UpdateLogin()
{
    const QString name = ui->edName->text();
    try {
        if (AccessChanged) {
            m_connection.executeNoRecords(accessStatement(name, ui->rbDenyAccess->isChecked()));
            AccessChanged = false;
        }
        if (DBChanged) {
            m_connection.executeNoRecords(defaultDbStatement(name, chosen(ui->cbDB)));
            DBChanged = false;
        }
        if (LangChanged) {
            m_connection.executeNoRecords(defaultLanguageStatement(name, chosen(ui->cbLang)));
            LangChanged = false;
        }
        if (PasswordChanged) {
            m_connection.executeNoRecords(passwordStatement(name, ui->edPass->text()));
            PasswordChanged = false;
        }
    } catch (...) {
        CheckAdoErrors(&m_connection);
        throw; // a failure without server errors, as it is
    }
    return true;
}

bool TFrmLoginEdt::ApplyServerRoles()
{
    const QString name = ui->edName->text();
    for (int i = 0; i < ui->clbRoles->count() && i < int(RoleChanged.size()); ++i) {
        if (!RoleChanged[size_t(i)])
            continue;
        const QListWidgetItem *item = ui->clbRoles->item(i);
        try {
            m_connection.executeNoRecords(
                serverRoleStatement(name, item->text(), item->checkState() == Qt::Checked));
            CheckAdoErrors(&m_connection);
            // Gone through: a later Apply does not send it again.
            RoleChanged[size_t(i)] = false;
        } catch (...) {
            CheckAdoErrors(&m_connection);
            throw; // a failure without server errors, as it is
        }
    }
    return true;
}

void TFrmLoginEdt::btnApplyClick()
{
    const bool applied = IsEdit ? UpdateLogin() : CreateLogin();
    if (applied && ApplyServerRoles())
        accept();
}

bool EditLoginDialog(const QString &LoginName, bool IsEdit)
{
    WorkbenchHost *host = Workbench();
    TFrmLoginEdt dialog(host->sessionConnection(), host->options().ServerVersion, host->mainWidget());
    dialog.Prepare(LoginName, IsEdit);
    ModalBox::exec(&dialog);
    return !dialog.ClosedByButton();
}

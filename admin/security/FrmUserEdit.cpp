#include "admin/security/FrmUserEdit.h"

#include "admin/security/SecurityRules.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmUserEdit.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QSignalBlocker>

TFrmUserEdit::TFrmUserEdit(db::Connection &connection, bool isEdit, bool isRole, int uid, const QString &name,
                           QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmUserEdit>()), m_connection(connection), IsEdit(isEdit),
      IsRole(isRole), Uid(uid)
{
    ui->setupUi(this);
    setFixedSize(QSize(385, 309).expandedTo(sizeHint()));
    ui->btnApply->setDefault(true);
    connectGuarded(ui->cbRole, &QCheckBox::clicked, this, &TFrmUserEdit::cbRoleClick);
    connectGuarded(ui->cbLogin, &QComboBox::currentIndexChanged, this, &TFrmUserEdit::cbLoginChange);
    connectGuarded(ui->edName, &QLineEdit::textChanged, this, &TFrmUserEdit::edNameChange);
    connect(ui->clbMem, &QListWidget::itemChanged, this,
            guard([this](QListWidgetItem *item) { clbMemClickCheck(ui->clbMem->row(item)); }, ui->clbMem));
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmUserEdit::btnApplyClick);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    if (IsEdit) {
        setWindowTitle(QStringLiteral("Edit"));
        ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->tsMain), false);
        ui->PageControl1->setCurrentWidget(ui->tsMem);
        ui->edName->setText(name);
    } else {
        setWindowTitle(QStringLiteral("New"));
    }
    captionMemberPage();
}

TFrmUserEdit::~TFrmUserEdit() = default;

void TFrmUserEdit::captionMemberPage()
{
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(ui->tsMem),
                                 IsRole ? QStringLiteral("Members") : QStringLiteral("Member of"));
}

void TFrmUserEdit::FillLoginCombo()
{
    const db::RecordsetPtr rs = m_connection.openQuery(loginListQuery());
    if (!rs || !rs->isOpen())
        return;
    const QSignalBlocker quiet(ui->cbLogin);
    for (rs->first(); !rs->eof(); rs->next())
        ui->cbLogin->addItem(VarToStrNull(rs->value(QStringLiteral("loginname"))));
    ui->cbLogin->setCurrentIndex(-1);
}

void TFrmUserEdit::FillMemberList()
{
    const QSignalBlocker quiet(ui->clbMem);
    ui->clbMem->clear();
    db::RecordsetPtr rs = m_connection.openQuery(memberCandidatesQuery(IsRole));
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next()) {
            auto *item = new QListWidgetItem(VarToStrNull(rs->value(0)).trimmed(), ui->clbMem);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    if (IsEdit) {
        rs = m_connection.openQuery(membershipQuery(Uid, !IsRole));
        if (rs && rs->isOpen()) {
            for (rs->first(); !rs->eof(); rs->next()) {
                // A member that is not among the entries (a role in a role) is skipped.
                const auto found = ui->clbMem->findItems(VarToStrNull(rs->value(0)), Qt::MatchExactly);
                if (!found.isEmpty())
                    found.first()->setCheckState(Qt::Checked);
            }
        }
    }
    MemberChanged = QList<bool>(ui->clbMem->count(), false);
}

void TFrmUserEdit::cbRoleClick()
{
    const bool role = ui->cbRole->isChecked();
    ui->cbLogin->setVisible(!role);
    ui->lblLogin->setVisible(!role);
    IsRole = role;
    captionMemberPage();
    FillMemberList();
}

void TFrmUserEdit::cbLoginChange()
{
    ui->edName->setText(ui->cbLogin->currentText());
    ui->btnApply->setEnabled(true);
}

void TFrmUserEdit::edNameChange()
{
    ui->btnApply->setEnabled(true);
}

void TFrmUserEdit::clbMemClickCheck(int row)
{
    if (row >= 0 && row < MemberChanged.size())
        MemberChanged[row] = !MemberChanged[row];
    ui->btnApply->setEnabled(true);
}

QString TFrmUserEdit::MembershipScript() const
{
    QList<MemberChange> changes;
    for (int i = 0; i < ui->clbMem->count(); ++i) {
        if (MemberChanged.value(i))
            changes.append({ui->clbMem->item(i)->text(), ui->clbMem->item(i)->checkState() == Qt::Checked});
    }
    return ::MembershipScript(changes, ui->edName->text(), IsRole);
}

// Runs the batch. A failure with server errors leaves as "Execute SQL Error!" for the error
// window; one without them goes there as it is. Either way the dialog stays open.
void TFrmUserEdit::runGuarded(const QString &batch)
{
    try {
        m_connection.executeNoRecords(batch);
    } catch (...) {
        CheckAdoErrors(&m_connection);
        throw;
    }
}

bool TFrmUserEdit::ApplyNewUser()
{
    const QString first = IsRole ? newRoleStatement(ui->edName->text())
                                 : newUserStatement(ui->cbLogin->currentText(), ui->edName->text());
    runGuarded(first + MembershipScript());
    return true;
}

bool TFrmUserEdit::ApplyEditUser()
{
    const QString batch = MembershipScript();
    if (batch.isEmpty())
        return true;
    runGuarded(batch);
    return true;
}

void TFrmUserEdit::btnApplyClick()
{
    Applied = IsEdit ? ApplyEditUser() : ApplyNewUser();
    if (Applied)
        accept();
}

bool EditUserDialog(bool IsEdit, bool IsRole, int Uid, const QString &Name)
{
    WorkbenchHost *host = Workbench();
    TFrmUserEdit dialog(host->sessionConnection(), IsEdit, IsRole, Uid, Name, host->mainWidget());
    dialog.FillLoginCombo();
    dialog.FillMemberList();
    dialog.Applied = false;
    ModalBox::exec(&dialog);
    return dialog.Applied;
}

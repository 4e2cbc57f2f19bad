#include "admin/security/FrmPerms.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmPerms.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

TFrmPerms::TFrmPerms(db::Connection &connection, const QString &grantee, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmPerms>()), m_connection(connection), Grantee(grantee)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Permissions for [") + Grantee + QStringLiteral("]"));
    setFixedSize(sizeHint().expandedTo(QSize(450, 276)));
    connectGuarded(ui->cbAll, &QCheckBox::clicked, this, &TFrmPerms::cbAllClick);
    const QList<QAbstractButton *> choices{ui->rbGrant, ui->rbRevoke, ui->rbDeny, ui->cbSel,
                                           ui->cbIns,   ui->cbUpd,    ui->cbDel,  ui->cbExe,
                                           ui->cbRef,   ui->cbGrant,  ui->cbCasc};
    for (QAbstractButton *button : choices)
        connectGuarded(button, &QAbstractButton::clicked, this, &TFrmPerms::rgActClick);
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmPerms::btnApplyClick);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmPerms::~TFrmPerms() = default;

void TFrmPerms::CollectSelectedObjects(const QList<PermObject> &objects, const QStringList &captions)
{
    for (qsizetype i = 0; i < objects.size(); ++i) {
        ui->lbObj->addItem(captions.value(i, objects.at(i).name.name));
        ObjectKinds.append(objects.at(i));
    }
}

void TFrmPerms::cbAllClick()
{
    // Each permission is offered when some chosen object takes it.
    int offered = 0;
    for (const PermObject &object : ObjectKinds)
        offered |= permissionsAccepted(object.xtype);
    const bool each = !ui->cbAll->isChecked();
    const QList<QPair<QCheckBox *, Permission>> boxes{{ui->cbSel, PermSelect},  {ui->cbIns, PermInsert},
                                                      {ui->cbUpd, PermUpdate},  {ui->cbDel, PermDelete},
                                                      {ui->cbExe, PermExecute}, {ui->cbRef, PermReferences}};
    for (const auto &[box, permission] : boxes)
        box->setEnabled(each && (offered & permission));
    rgActClick();
}

int TFrmPerms::action() const
{
    if (ui->rbGrant->isChecked())
        return int(PermAction::Grant);
    if (ui->rbRevoke->isChecked())
        return int(PermAction::Revoke);
    if (ui->rbDeny->isChecked())
        return int(PermAction::Deny);
    return -1;
}

void TFrmPerms::rgActClick()
{
    const int chosen = action();
    ui->cbCasc->setEnabled(chosen == int(PermAction::Revoke) || chosen == int(PermAction::Deny));
    ui->btnApply->setEnabled(chosen >= 0);
}

PermChoice TFrmPerms::choice() const
{
    PermChoice c;
    c.all = ui->cbAll->isChecked();
    c.select = ui->cbSel->isChecked();
    c.insert = ui->cbIns->isChecked();
    c.update = ui->cbUpd->isChecked();
    c.remove = ui->cbDel->isChecked();
    c.execute = ui->cbExe->isChecked();
    c.references = ui->cbRef->isChecked();
    c.grantOption = ui->cbGrant->isChecked();
    c.cascade = ui->cbCasc->isChecked();
    return c;
}

QString TFrmPerms::BuildScript() const
{
    const int chosen = action();
    if (chosen < 0)
        return {};
    return permissionScript(PermAction(chosen), choice(), ObjectKinds, Grantee);
}

bool TFrmPerms::ApplyPermissions()
{
    const QString batch = BuildScript();
    // No checked permission applies to any chosen object: nothing is sent.
    if (batch.isEmpty()) {
        ModalBox::message(this, QMessageBox::Information, QStringLiteral("Nothing to do!!"));
        return false;
    }
    m_connection.executeNoRecords(batch);
    CheckAdoErrors(&m_connection);
    return true;
}

void TFrmPerms::btnApplyClick()
{
    HourGlass wait;
    if (ApplyPermissions())
        accept();
}

void ShowPermsDialog(const QString &Grantee, const QList<PermObject> &objects, const QStringList &captions)
{
    WorkbenchHost *host = Workbench();
    TFrmPerms dialog(host->sessionConnection(), Grantee, host->mainWidget());
    dialog.CollectSelectedObjects(objects, captions);
    ModalBox::exec(&dialog);
}

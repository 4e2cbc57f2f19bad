#include "admin/databases/frmDetach.h"

#include "platform/ModalBox.h"
#include "ui_frmDetach.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QStyle>

TfrmDetach::TfrmDetach(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmDetach>())
{
    ui->setupUi(this);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    centerOnMainWindow(this);
}

TfrmDetach::~TfrmDetach() = default;

bool ConfirmDetach(const QString &DBName, bool &RunUpdateStats)
{
    TfrmDetach form(Workbench() ? Workbench()->mainWidget() : nullptr);
    form.ui->lblWarn->setText(QStringLiteral("Do really want to detach DB [") + DBName +
                              QStringLiteral("]?"));
    if (ModalBox::exec(&form) != QDialog::Accepted)
        return false;
    RunUpdateStats = form.ui->cbSkip->isChecked();
    return true;
}

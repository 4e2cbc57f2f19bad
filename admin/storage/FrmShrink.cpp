#include "admin/storage/FrmShrink.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmShrink.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/WorkbenchHost.h"

namespace
{

// A shrink may take as long as it takes.
constexpr int ShrinkTimeout = 1000000000;

} // namespace

TFrmShrink::TFrmShrink(db::Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmShrink>()), m_connection(connection)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(qMax(sizeHint().width(), 300), sizeHint().height());
    connectGuarded(ui->Apply, &QPushButton::clicked, this, &TFrmShrink::ApplyClick);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmShrink::~TFrmShrink() = default;

ShrinkOption TFrmShrink::SelectedOption() const
{
    if (ui->rbEmptyFile->isChecked())
        return ShrinkOption::EmptyFile;
    if (ui->rbNoTruncate->isChecked())
        return ShrinkOption::NoTruncate;
    if (ui->rbTruncateOnly->isChecked())
        return ShrinkOption::TruncateOnly;
    return ShrinkOption::None;
}

void TFrmShrink::ApplyClick()
{
    FResult = false;
    const QString sql = shrinkFileStatement(ui->edFile->text(), ui->edSize->text(), SelectedOption());
    db::Results results;
    {
        WaitGuard wait(2, QStringLiteral("Please be calm...."));
        wait.setPos(1);
        results = runOffThread(m_connection, sql, ShrinkTimeout);
    }
    const db::RecordsetPtr rs = results.isEmpty() ? nullptr : results.at(0);
    if (!rs || !rs->isOpen())
        return;
    rs->first();
    const auto value = [&rs](const char *field) {
        return rs->eof() ? QVariant() : rs->value(QString::fromLatin1(field));
    };
    ModalBox::message(this, QMessageBox::Information,
                      shrinkReport(value("CurrentSize"), value("MinimumSize"), value("UsedPages"),
                                   value("EstimatedPages")));
    rs->close();
    FResult = true;
}

bool ShowShrinkFile(db::Connection &connection, const QString &fileName, const QString &allocatedKilobytes)
{
    const int target = shrinkTargetMegabytes(allocatedKilobytes);
    WorkbenchHost *host = Workbench();
    TFrmShrink dialog(connection, host ? host->mainWidget() : nullptr);
    dialog.ui->edFile->setText(fileName);
    dialog.ui->edSize->setText(QString::number(target));
    if (host)
        centerOnMainWindow(&dialog);
    ModalBox::exec(&dialog);
    return dialog.Result();
}

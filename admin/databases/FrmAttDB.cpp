#include "admin/databases/FrmAttDB.h"

#include "admin/databases/DatabaseRules.h"
#include "admin/databases/LongStatement.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmAttDB.h"
#include "workbench/server/FrmSVRTree.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

#include <exception>

TFrmAttDB::TFrmAttDB(db::Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmAttDB>()), m_connection(connection)
{
    ui->setupUi(this);
    ui->lvFiles->header()->setSectionsClickable(false);
    connectGuarded(ui->btnAddFile, &QPushButton::clicked, this, &TFrmAttDB::btnAddFileClick);
    connectGuarded(ui->btnDelFile, &QPushButton::clicked, this, &TFrmAttDB::btnDelFileClick);
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmAttDB::btnApplyClick);
    connect(ui->edName, &QLineEdit::textChanged, this, [this] { enableApply(); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    centerOnMainWindow(this);
}

TFrmAttDB::~TFrmAttDB() = default;

QStringList TFrmAttDB::Files() const
{
    QStringList files;
    for (int i = 0; i < ui->lvFiles->topLevelItemCount(); ++i)
        files << ui->lvFiles->topLevelItem(i)->text(0);
    return files;
}

void TFrmAttDB::enableApply()
{
    ui->btnApply->setEnabled(!ui->edName->text().isEmpty() && ui->lvFiles->topLevelItemCount() > 0);
}

void TFrmAttDB::btnAddFileClick()
{
    const QString path = SelectServerPath(m_connection, QString(), QStringLiteral("*.mdf"), true);
    if (!path.isEmpty())
        new QTreeWidgetItem(ui->lvFiles, {path});
    enableApply();
}

void TFrmAttDB::btnDelFileClick()
{
    delete ui->lvFiles->currentItem();
    enableApply();
}

void TFrmAttDB::btnApplyClick()
{
    const QStringList files = Files();
    if (files.size() > MaxAttachFiles) {
        ModalBox::message(this, QMessageBox::NoIcon,
                          QStringLiteral("Error:Too many file! Number of files must be no more then 16."));
        return;
    }
    try {
        // The server recovers the database: this may take long.
        runStoppable(m_connection, AttachStatement(ui->edName->text(), files), NoCommandTimeout,
                     QStringLiteral("Attaching database %1...").arg(ui->edName->text()), this);
        CheckAdoErrors(&m_connection);
        ui->btnApply->setEnabled(false);
        FAttached = true;
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, &m_connection, QString());
    }
}

bool ShowAttachDB()
{
    WorkbenchHost *host = Workbench();
    TFrmAttDB form(host->sessionConnection(), host->mainWidget());
    ModalBox::exec(&form);
    return form.Attached();
}

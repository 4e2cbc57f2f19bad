#include "admin/databases/FrmBackup.h"

#include "admin/databases/LongStatement.h"

#include "db/Connection.h"
#include "platform/HelpSystem.h"
#include "platform/ModalBox.h"
#include "ui_FrmBackup.h"
#include "ui_FrmMediaCont.h"
#include "workbench/server/FrmSVRTree.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPushButton>
#include <QStyle>

#include <exception>
#include <stdexcept>

namespace
{

// The backup's own wait: this many seconds before the driver gives up.
constexpr int BackupTimeout = 3000000;

QString dateText(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QString()
                                              : QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
}

} // namespace

TFrmBackup::TFrmBackup(db::Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmBackup>()), m_connection(connection)
{
    ui->setupUi(this);
    setProperty(HelpSystem::ContextProperty, 15);
    ui->RxSpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView, nullptr, this));
    connectGuarded(ui->btnTo, &QToolButton::clicked, this, &TFrmBackup::ceToButtonClick);
    connectGuarded(ui->RxSpeedButton1, &QToolButton::clicked, this, &TFrmBackup::RxSpeedButton1Click);
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmBackup::RunBackup);
    connect(ui->ceTo, &QLineEdit::textChanged, this, [this] { ceToChange(); });
    connect(ui->Button2, &QPushButton::clicked, this, &TFrmBackup::reject);
    centerOnMainWindow(this);
}

TFrmBackup::~TFrmBackup() = default;

void TFrmBackup::LoadBackupDatabases(const QString &DBName)
{
    ui->cbDB->clear();
    const db::RecordsetPtr rs = m_connection.openQuery(BackupDatabaseListQuery());
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next())
            ui->cbDB->addItem(VarToStrNull(rs->value(0)).trimmed());
    }
    const int index = DBName.isEmpty() ? -1 : ui->cbDB->findText(DBName, Qt::MatchFixedString);
    ui->cbDB->setCurrentIndex(index);
    if (index < 0)
        ui->cbDB->setEditText(QString());
}

bool TFrmBackup::readRegistry(const QString &statement, QString *value)
{
    const db::RecordsetPtr rs = m_connection.openQuery(statement);
    if (!rs || !rs->isOpen())
        return false;
    rs->first();
    *value = rs->eof() ? QString() : VarToStrNull(rs->value(1));
    return true;
}

void TFrmBackup::LoadDefaultBackupDir()
{
    QString folder;
    bool read = false;
    try {
        read = readRegistry(LastBackupDirStatement(), &folder);
    } catch (const std::exception &) {
        read = false;
    }
    if (!read && readRegistry(DataRootStatement(), &folder))
        folder += QStringLiteral("\\BACKUP\\");
    ui->ceTo->setText(folder);
}

void TFrmBackup::ceToButtonClick()
{
    ui->ceTo->setText(SelectServerPath(m_connection, ui->ceTo->text(), QStringLiteral("*.bak"), false));
}

void TFrmBackup::ceToChange()
{
    ui->btnApply->setEnabled(!ui->ceTo->text().isEmpty() && !ui->cbDB->currentText().isEmpty());
}

void TFrmBackup::RxSpeedButton1Click()
{
    if (!ui->ceTo->text().isEmpty())
        ShowMediaContents(ui->ceTo->text());
}

BackupRequest TFrmBackup::Request() const
{
    BackupRequest request;
    request.database = ui->cbDB->currentText();
    request.path = ui->ceTo->text();
    request.name = ui->edName->text();
    request.description = ui->edDesc->text();
    request.differential = ui->rbDifferential->isChecked();
    request.overwrite = ui->rbOverwrite->isChecked();
    return request;
}

void TFrmBackup::RunBackup()
{
    if (m_running)
        return;
    const QString statement = BackupStatement(Request());
    HourGlass wait;
    m_running = true;
    try {
        runStoppable(m_connection, statement, BackupTimeout,
                     QStringLiteral("Backing up %1...").arg(ui->cbDB->currentText()), this);
        m_running = false;
        // The progress messages of STATS are informational (SQL state 01000), not failures.
        TSQLErrors errors;
        if (CollectAdoErrors(&m_connection, errors) &&
            errors.GetError(0).SQLState() != QLatin1String("01000"))
            throw std::runtime_error("Error:");
    } catch (const std::exception &e) {
        m_running = false;
        ShowAdoErrors(&e, &m_connection, QString());
    }
}

void TFrmBackup::reject()
{
    // Nothing closes the dialog under a running backup.
    if (!m_running)
        QDialog::reject();
}

void TFrmBackup::closeEvent(QCloseEvent *event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

TFrmMediaCont::TFrmMediaCont(db::Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmMediaCont>()), m_connection(connection)
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    centerOnMainWindow(this);
}

TFrmMediaCont::~TFrmMediaCont() = default;

void TFrmMediaCont::LoadMediaContents(const QString &Path)
{
    // Reading a backup file's headers can take a while on large media.
    db::Results results = runOffThread(m_connection, MediaContentsBatch(Path));
    const db::RecordsetPtr label = results.isEmpty() ? nullptr : results.at(0);
    if (label && label->isOpen()) {
        label->first();
        const auto field = [&label](const char *name) {
            const int column = label->fieldIndex(QLatin1String(name));
            return label->eof() || column < 0 ? QString() : VarToStrNull(label->value(column));
        };
        ui->edMedName->setText(field("MediaName"));
        ui->edDsc->setText(field("MediaDescription"));
        ui->edFam->setText(field("FamilySequenceNumber"));
        ui->edMed->setText(field("MediaSequenceNumber"));
    }
    const db::RecordsetPtr sets = results.count() > 1 ? results.at(1) : nullptr;
    if (!sets || !sets->isOpen())
        return;
    const auto column = [&sets](const char *name) { return sets->fieldIndex(QLatin1String(name)); };
    const int name = column("BackupName");
    const int server = column("ServerName");
    const int database = column("DatabaseName");
    const int type = column("BackupType");
    const int start = column("BackupStartDate");
    const int expiration = column("ExpirationDate");
    const int size = column("BackupSize");
    const int description = column("BackupDescription");
    for (sets->first(); !sets->eof(); sets->next()) {
        // The size is read whole: a backup of 2 GB or more is shown like any other.
        const QString sizeText =
            sets->isNull(size) ? QString() : BackupSizeText(sets->value(size).toLongLong());
        new QTreeWidgetItem(ui->lvMain, {VarToStrNull(sets->value(name)), VarToStrNull(sets->value(server)),
                                         VarToStrNull(sets->value(database)),
                                         BackupTypeName(VarToStrNull(sets->value(type))),
                                         dateText(sets->value(start)), dateText(sets->value(expiration)),
                                         sizeText, VarToStrNull(sets->value(description))});
    }
    for (int c = 0; c < ui->lvMain->columnCount(); ++c)
        ui->lvMain->resizeColumnToContents(c);
}

void ShowBackup(const QString &DBName)
{
    WorkbenchHost *host = Workbench();
    TFrmBackup form(host->sessionConnection(), host->mainWidget());
    form.LoadBackupDatabases(DBName);
    form.LoadDefaultBackupDir();
    ModalBox::exec(&form);
}

void ShowMediaContents(const QString &Path)
{
    WorkbenchHost *host = Workbench();
    TFrmMediaCont form(host->sessionConnection(), QApplication::activeModalWidget()
                                                      ? QApplication::activeModalWidget()
                                                      : host->mainWidget());
    {
        HourGlass wait;
        form.LoadMediaContents(Path);
    }
    ModalBox::exec(&form);
}

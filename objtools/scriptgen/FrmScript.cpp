#include "objtools/scriptgen/FrmScript.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmScript.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStyle>
#include <QTextStream>
#include <QUrl>

namespace
{

constexpr int NameRole = Qt::UserRole + 1;

QList<QCheckBox *> kindBoxes(const Ui::TFrmScript &ui)
{
    return {ui.cbRules,    ui.cbDefs,    ui.cbDoms,  ui.cbTables, ui.cbProcs,
            ui.cbTriggers, ui.cbIndexes, ui.cbViews, ui.cbFunc};
}

QStringList checkedTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace

TFrmScript::TFrmScript(db::Connection &connection, const TAppOpts &opts, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmScript>()), m_connection(connection),
      m_dbName(opts.DBName), m_showOwner(opts.ShowOwner), m_avoidDtProc(opts.AvoidDtProc)
{
    ui->setupUi(this);
    setFixedSize(sizeHint().expandedTo(QSize(520, 440)));
    ui->lblStat->setAutoFillBackground(true);
    ui->lblStat->setStyleSheet(QStringLiteral("QLabel { background: #808080; color: white; padding: 2px; }"));
    for (QCheckBox *box : kindBoxes(*ui)) {
        cbRulesClick(box);
        connect(box, &QCheckBox::toggled, this, [this, box] { cbRulesClick(box); });
    }
    connectGuarded(ui->btnGo, &QPushButton::clicked, this, &TFrmScript::btnGoClick);
    connect(ui->btnStop, &QPushButton::clicked, this, &TFrmScript::btnStopClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TFrmScript::reject);
    connectGuarded(ui->btnBrowse, &QToolButton::clicked, this, &TFrmScript::btnBrowseClick);
    const std::pair<QPushButton *, QListWidget *> selectButtons[] = {
        {ui->Button1, ui->clbExtsp},  {ui->Button2, ui->clbExtsp}, {ui->Button3, ui->clbTables},
        {ui->Button4, ui->clbTables}, {ui->Button5, ui->lvUsers},  {ui->Button6, ui->lvUsers}};
    for (const auto &[button, list] : selectButtons) {
        connect(button, &QPushButton::clicked, this,
                [this, button, list] { selectAll(list, button->property("tag").toInt() == 1); });
    }

    // On open: the default file, the extended procedures, the Insert tab's tables, the users
    // and roles, the Main tab in front.
    ui->feFile->setText(ScriptFolder() + u'/' + DefaultScriptFileName(opts.Server, opts.DBName));
    HourGlass wait;
    FillExtSPList();
    fillInsertTables();
    LoadUsers();
    ui->pgc->setCurrentIndex(0);
}

TFrmScript::~TFrmScript() = default;

void TFrmScript::FillExtSPList()
{
    ui->clbExtsp->clear();
    const db::RecordsetPtr rs = m_connection.openQuery(QStringLiteral("sp_helpextendedproc"));
    if (!rs || !rs->isOpen())
        return;
    for (rs->first(); !rs->eof(); rs->next()) {
        const QString dll = VarToStrNull(rs->value(1)).trimmed();
        if (IsSystemExtProcDll(dll))
            continue;
        auto *item =
            new QListWidgetItem(ExtProcItem(VarToStrNull(rs->value(0)).trimmed(), dll), ui->clbExtsp);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TFrmScript::LoadUsers()
{
    ui->lvUsers->clear();
    const QIcon roleIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon userIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const ScriptPrincipal &principal : loadScriptPrincipals(m_connection)) {
        auto *item = new QListWidgetItem(principal.IsRole ? roleIcon : userIcon, principal.Name, ui->lvUsers);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(Qt::Unchecked);
        item->setData(NameRole, principal.IsRole);
    }
}

void TFrmScript::fillInsertTables()
{
    ui->clbTables->clear();
    for (const db::ObjectName &table : getTableViewNames(m_connection, TableViewKind::UserTables)) {
        auto *item = new QListWidgetItem(table.caption(m_showOwner), ui->clbTables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(NameRole, QVariant::fromValue(table));
    }
}

ScriptOptions TFrmScript::CurrentOptions() const
{
    ScriptOptions o;
    o.Rules = ui->cbRules->isChecked();
    o.Defaults = ui->cbDefs->isChecked();
    o.Domains = ui->cbDoms->isChecked();
    o.Tables = ui->cbTables->isChecked();
    o.Procedures = ui->cbProcs->isChecked();
    o.Triggers = ui->cbTriggers->isChecked();
    o.Indexes = ui->cbIndexes->isChecked();
    o.Views = ui->cbViews->isChecked();
    o.Functions = ui->cbFunc->isChecked();
    o.QuotedIdent = ui->cbQI->isChecked();
    o.AnsiNulls = ui->cbAN->isChecked();
    o.ExistsObj = ui->cbExistsObj->isChecked();
    o.UniqueAsIndex = ui->cbUq->isChecked();
    o.NoComments = ui->cbNoCom->isChecked();
    o.ExtProcs = checkedTexts(ui->clbExtsp);
    o.ExtProcExists = ui->cbExists->isChecked();
    for (int i = 0; i < ui->clbTables->count(); ++i) {
        const QListWidgetItem *item = ui->clbTables->item(i);
        if (item->checkState() == Qt::Checked)
            o.InsertTables << item->data(NameRole).value<db::ObjectName>();
    }
    o.IdentityInsert = ui->cbIden->isChecked();
    o.InsertAfterTables = ui->cbIntegr->isChecked();
    for (int i = 0; i < ui->lvUsers->count(); ++i) {
        const QListWidgetItem *item = ui->lvUsers->item(i);
        if (item->checkState() == Qt::Checked)
            o.Users << ScriptPrincipal{item->text(), item->data(NameRole).toBool()};
    }
    o.DBName = m_dbName;
    o.ShowOwner = m_showOwner;
    o.AvoidDtProc = m_avoidDtProc;
    return o;
}

void TFrmScript::cbRulesClick(QCheckBox *box)
{
    box->setStyleSheet(box->isChecked() ? QStringLiteral("QCheckBox { font-weight: bold; color: #000000; }")
                                        : QStringLiteral("QCheckBox { font-weight: bold; color: #808080; }"));
}

void TFrmScript::selectAll(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFrmScript::btnBrowseClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QString(), ui->feFile->text(),
                                                      QStringLiteral("All files (*.*);;SQL(*.sql)"));
    if (!name.isEmpty())
        ui->feFile->setText(name);
}

void TFrmScript::setRunning(bool running)
{
    m_running = running;
    ui->pgc->setEnabled(!running);
    ui->btnGo->setEnabled(!running);
    ui->btnClose->setEnabled(!running);
    ui->btnStop->setEnabled(running);
}

void TFrmScript::btnGoClick()
{
    if (m_running)
        return;
    const QString fileName = ui->feFile->text();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    }
    const ScriptOptions options = CurrentOptions();
    m_stop = false;
    setRunning(true);
    const auto done = qScopeGuard([this] { setRunning(false); });

    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    ScriptWriter writer(m_connection, options, out, FTableNames);
    writer.Stop = &m_stop;
    m_writer = &writer;
    const auto forget = qScopeGuard([this] { m_writer = nullptr; });
    writer.OnStatus = [this](const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, text] { ui->lblStat->setText(text); }, Qt::QueuedConnection);
    };
    // A table whose data cannot be read: the user answers Abort or Ignore on this thread while
    // the run waits.
    writer.OnDataError = [this](const QString &message) {
        bool abort = false;
        QMetaObject::invokeMethod(
            this,
            [this, &message, &abort] {
                abort = ModalBox::message(this, QMessageBox::Critical, message,
                                          QMessageBox::Abort | QMessageBox::Ignore) == QMessageBox::Abort;
            },
            Qt::BlockingQueuedConnection);
        return abort;
    };
    try {
        {
            // The progress texts still on their way come in before the run's own last word.
            const auto lastTexts =
                qScopeGuard([this] { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); });
            runInWorker([&writer] { writer.Run(); }, QEventLoop::AllEvents);
        }
        out.flush();
        if (out.status() != QTextStream::Ok || !file.commit())
            throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                         .arg(fileName, file.errorString())
                                         .toStdString());
    } catch (...) {
        file.cancelWriting();
        if (m_stop) {
            ui->lblStat->setText(
                QStringLiteral("Stopped: the script was not written, the previous file is kept."));
            return;
        }
        ui->lblStat->setText(
            QStringLiteral("Failed: the script was not written, the previous file is kept."));
        throw;
    }
    // A run that went past failures says so.
    if (writer.DataAborted())
        ui->lblStat->setText(
            QStringLiteral("Scripting completed with %1 errors; the data section was aborted.")
                .arg(writer.ErrorCount()));
    else if (writer.ErrorCount() > 0)
        ui->lblStat->setText(QStringLiteral("Scripting completed with %1 errors.").arg(writer.ErrorCount()));
    else
        ui->lblStat->setText(QStringLiteral("Scipting comleted."));
    // Only a script goes to the program the desktop opens it with, never a file that would run.
    if (OpensAsScript(fileName))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

void TFrmScript::btnStopClick()
{
    if (!m_running)
        return;
    m_stop = true;
    if (m_writer) // set with m_running
        m_writer->Cancel();
}

void TFrmScript::reject()
{
    if (!m_running)
        QDialog::reject();
}

void TFrmScript::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowGenScript()
{
    WorkbenchHost *host = Workbench();
    if (!host)
        return;
    TFrmScript form(host->sessionConnection(), host->options(), host->mainWidget());
    ModalBox::exec(&form);
}

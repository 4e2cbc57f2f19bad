#include "workbench/data/export/ExportCommands.h"

#include "db/XmlPersist.h"
#include "platform/ModalBox.h"
#include "ui_FrmFiledList.h"
#include "ui_FrmSaveToFile.h"
#include "workbench/data/export/DataExport.h"
#include "workbench/data/export/InsertScript.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>
#include <QScopeGuard>

namespace
{

QWidget *mainWidget()
{
    WorkbenchHost *host = Workbench();
    return host ? host->mainWidget() : nullptr;
}

// The save dialog every export shows: overwrite asked, the read-only box hidden.
QString askSaveFile(const QString &title, const QString &suffix, const QString &filter)
{
    QFileDialog dialog(mainWidget(), title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilter(filter);
    if (ModalBox::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Runs a writer into a file under the wait window, which counts the rows; its Cancel stops
// the writer, and the file then keeps what it held before (or is not made).
void writeWithProgress(const QString &path, int rows,
                       const std::function<bool(QIODevice &, const ExportProgress &)> &writer)
{
    WaitGuard wait(std::max(rows, 1));
    bool stop = false;
    QObject::connect(wait.get()->ShowCancel(), &QPushButton::clicked, wait.get(), [&stop] { stop = true; });
    writeFileWhole(path, [&](QIODevice &out) {
        return writer(out, [&](qint64 done) {
            if (done % 256 == 0 || done == rows)
                SetWaitPos(wait.get(), int(done));
            return !stop;
        });
    });
}

} // namespace

TFrmSaveToFile::TFrmSaveToFile(db::RecordsetPtr recordset, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmSaveToFile>()), ds(std::move(recordset))
{
    ui->setupUi(this);
    for (const QString &name : ds->fieldNames()) {
        auto *item = new QListWidgetItem(name, ui->clbFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    connect(ui->feFile, &QLineEdit::textChanged, this, [this] { feFileChange(); });
    connect(ui->btnBrowse, &QToolButton::clicked, this, [this] {
        // "Apply" asks before it replaces a file.
        const QString file = QFileDialog::getSaveFileName(this, QString(), ui->feFile->text(),
                                                          QStringLiteral("Text Files(*.txt);;All Files(*)"),
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty())
            ui->feFile->setText(file);
    });
    connect(ui->btnDrop, &QPushButton::clicked, this, [this] { btnDropClick(true); });
    connect(ui->FlatButton2, &QPushButton::clicked, this, [this] { btnDropClick(false); });
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmSaveToFile::btnApplyClick);
    connect(ui->Button2, &QPushButton::clicked, this, &TFrmSaveToFile::reject);
    if (QWidget *main = mainWidget())
        move(main->frameGeometry().center() - rect().center());
}

TFrmSaveToFile::~TFrmSaveToFile() = default;

void TFrmSaveToFile::feFileChange()
{
    ui->btnApply->setEnabled(!m_running && !ui->feFile->text().isEmpty());
}

void TFrmSaveToFile::btnDropClick(bool select)
{
    for (int i = 0; i < ui->clbFields->count(); ++i)
        ui->clbFields->item(i)->setCheckState(select ? Qt::Checked : Qt::Unchecked);
}

void TFrmSaveToFile::btnApplyClick()
{
    DelimitedExport options;
    options.fields = QStringList();
    for (int i = 0; i < ui->clbFields->count(); ++i) {
        if (ui->clbFields->item(i)->checkState() == Qt::Checked)
            options.fields->append(ui->clbFields->item(i)->text().trimmed());
    }
    options.rowTerminator = ExpandTerminator(ui->cbRowDel->currentText());
    options.fieldTerminator = ExpandTerminator(ui->cbFieldDel->currentText());
    options.header = ui->cbHead->isChecked();
    options.boolsAsNumbers = ui->cbBool->isChecked();
    // A file typed here that exists already is replaced only when the user says so, as the
    // save dialogs of the other exports ask.
    const QString file = ui->feFile->text();
    if (QFileInfo::exists(file) &&
        ModalBox::message(this, QMessageBox::Question, ReplaceFileQuestion.arg(QFileInfo(file).fileName()),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    HourGlass wait;
    m_running = true;
    m_stop = false;
    ui->btnApply->setEnabled(false);
    const auto done = qScopeGuard([this] {
        m_running = false;
        feFileChange();
    });
    const bool complete = writeFileWhole(file, [&](QIODevice &out) {
        return ExportDataSetDelimited(out, *ds, options, [this](qint64 rows) {
            if (rows % 64 == 0 || rows == ds->recordCount()) {
                ui->lblStat->setText(QStringLiteral(" %1 records processed...").arg(rows));
                ui->lblStat->repaint();
                QApplication::processEvents(QEventLoop::AllEvents);
            }
            return !m_stop;
        });
    });
    if (!complete)
        ui->lblStat->setText(QStringLiteral(" Stopped; the file was left as it was."));
}

void TFrmSaveToFile::reject()
{
    // Closing during a write stops it; the dialog closes once the write has ended.
    if (m_running) {
        m_stop = true;
        return;
    }
    QDialog::reject();
}

TFrmFiledList::TFrmFiledList(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFrmFiledList>())
{
    ui->setupUi(this);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->clbFields, &QListWidget::itemDoubleClicked, this, [this] {
        for (int i = 0; i < ui->clbFields->count(); ++i)
            ui->clbFields->item(i)->setCheckState(Qt::Checked);
    });
    if (QWidget *main = mainWidget())
        move(main->frameGeometry().center() - rect().center());
}

TFrmFiledList::~TFrmFiledList() = default;

void ShowSaveToFile(const db::RecordsetPtr &recordset)
{
    TFrmSaveToFile dialog(recordset, mainWidget());
    ModalBox::exec(&dialog);
}

void ExportDataSetToText(const db::RecordsetPtr &recordset)
{
    const QString file = askSaveFile(QStringLiteral("Choose file for export data..."), QStringLiteral("txt"),
                                     QStringLiteral("Text files (*.txt);;All Files (*)"));
    if (file.isEmpty())
        return;
    writeWithProgress(file, recordset->recordCount(), [&](QIODevice &out, const ExportProgress &progress) {
        return ExportDataSetFixedWidth(out, *recordset, {}, progress);
    });
}

void ExportRecordsetToXml(const db::RecordsetPtr &recordset)
{
    const QString file = askSaveFile(QStringLiteral("Choose file for export data..."), QStringLiteral("xml"),
                                     QStringLiteral("XML files (*.xml);;All Files (*)"));
    if (file.isEmpty())
        return;
    writeWithProgress(file, recordset->recordCount(), [&](QIODevice &out, const ExportProgress &progress) {
        return db::saveRecordsetXml(*recordset, out, progress);
    });
}

void ExportRecordsetToHtml(const db::RecordsetPtr &recordset)
{
    const QString file = askSaveFile(QStringLiteral("Choose file for export data..."), QStringLiteral("html"),
                                     QStringLiteral("HTML files (*.html);;All Files (*)"));
    if (file.isEmpty())
        return;
    writeWithProgress(file, recordset->recordCount(), [&](QIODevice &out, const ExportProgress &progress) {
        return ExportRecordsetToHtml(out, *recordset, progress);
    });
}

QStringList ChooseFields(const db::Recordset &recordset)
{
    TFrmFiledList dialog(mainWidget());
    for (const QString &name : recordset.fieldNames()) {
        auto *item = new QListWidgetItem(name, dialog.ui->clbFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    QStringList fields;
    if (ModalBox::exec(&dialog) != QDialog::Accepted)
        return fields;
    for (int i = 0; i < dialog.ui->clbFields->count(); ++i) {
        if (dialog.ui->clbFields->item(i)->checkState() == Qt::Checked)
            fields << dialog.ui->clbFields->item(i)->text();
    }
    return fields;
}

void WriteInsertScript(const db::RecordsetPtr &recordset, QString &lastFile)
{
    const QString file = askSaveFile(QStringLiteral("Choose file for script..."), QStringLiteral("sql"),
                                     QStringLiteral("Sql files (*.sql);;All Files (*)"));
    if (file.isEmpty())
        return;
    lastFile = file;
    const QStringList fields = ChooseFields(*recordset);
    if (fields.isEmpty())
        return;
    // A table knows its name; a query result is asked for one. Cancelling writes nothing.
    db::ObjectName table = recordset->updateTarget();
    if (table.isEmpty()) {
        QInputDialog ask(mainWidget());
        ask.setWindowTitle(QStringLiteral("Table Name to insert to"));
        ask.setLabelText(QStringLiteral("Type table name"));
        if (ModalBox::exec(&ask) != QDialog::Accepted || ask.textValue().trimmed().isEmpty())
            return;
        table = db::ObjectName::parse(ask.textValue());
    }
    writeWithProgress(file, recordset->recordCount(), [&](QIODevice &out, const ExportProgress &progress) {
        return WriteInsertStatements(fields, *recordset, table, out, progress);
    });
}

#include "workbench/data/excel/FrmToXls.h"

#include "platform/ModalBox.h"
#include "ui_FrmToXls.h"
#include "workbench/data/excel/ExcelExport.h"
#include "workbench/data/export/DataExport.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QScopeGuard>
#include <QStandardPaths>

#include <stdexcept>

namespace
{

QWidget *mainWidget()
{
    WorkbenchHost *host = Workbench();
    return host ? host->mainWidget() : nullptr;
}

} // namespace

void keepUnshownWorkbook(QWidget *parent, const QString &file)
{
    // Saved or not, the workbook does not stay in the temporary folder.
    const auto removeTemporary = qScopeGuard([&file] { QFile::remove(file); });
    QFileDialog dialog(parent, UnshownWorkbookTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setNameFilter(QStringLiteral("Excel files (*.xlsx);;All Files (*)"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(QStringLiteral("Export.xlsx"));
    if (ModalBox::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QFile workbook(file);
    if (!workbook.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read the workbook \"%1\". %2")
                                     .arg(file, workbook.errorString())
                                     .toStdString());
    writeFileWhole(dialog.selectedFiles().first(), [&workbook](QIODevice &out) {
        while (!workbook.atEnd()) {
            const QByteArray piece = workbook.read(1 << 20);
            if (piece.isEmpty() || out.write(piece) != piece.size())
                throw std::runtime_error(
                    (piece.isEmpty() ? workbook.errorString() : out.errorString()).toStdString());
        }
        return true;
    });
}

TFrmToXls::TFrmToXls(db::RecordsetPtr recordset, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmToXls>()), ds(std::move(recordset))
{
    ui->setupUi(this);
    ui->prBar->setMaximum(std::max(ds->recordCount(), 1));
    for (const QString &name : ds->fieldNames()) {
        auto *item = new QListWidgetItem(name, ui->clbFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(ui->clbFields, &QListWidget::itemDoubleClicked, this, [this] { clbFieldsDblClick(); });
    connectGuarded(ui->Print, &QPushButton::clicked, this, &TFrmToXls::PrintClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TFrmToXls::reject);
    centerOnScreen(this);
}

TFrmToXls::~TFrmToXls() = default;

void TFrmToXls::clbFieldsDblClick()
{
    for (int i = 0; i < ui->clbFields->count(); ++i)
        ui->clbFields->item(i)->setCheckState(Qt::Checked);
}

void TFrmToXls::PrintClick()
{
    // "Close" stays usable while the rows go to Excel: it stops the export there.
    ui->Print->setEnabled(false);
    m_running = true;
    m_stop = false;
    const auto done = qScopeGuard([this] {
        m_running = false;
        ui->Print->setEnabled(true);
    });
    QStringList fields;
    for (int i = 0; i < ui->clbFields->count(); ++i) {
        if (ui->clbFields->item(i)->checkState() == Qt::Checked)
            fields << ui->clbFields->item(i)->text();
    }
    if (fields.isEmpty()) {
        ModalBox::message(this, QMessageBox::Information, QStringLiteral("Nothing to do!"));
        return;
    }
    ExcelExportHooks hooks;
    hooks.askExcelPath = [this]() -> std::optional<QString> {
        QInputDialog ask(this);
        ask.setWindowTitle(QStringLiteral("Excel not found"));
        ask.setLabelText(QStringLiteral("Specify Excel path"));
        if (ModalBox::exec(&ask) != QDialog::Accepted)
            return std::nullopt;
        return ask.textValue();
    };
    hooks.message = [this](const QString &text) { ModalBox::message(this, QMessageBox::Warning, text); };
    hooks.progress = [this](int row) {
        ui->prBar->setValue(row);
        if (row % 256 == 0)
            QApplication::processEvents();
    };
    hooks.stopRequested = [this] { return m_stop; };
    hooks.keepWorkbook = [this](const QString &file) { keepUnshownWorkbook(this, file); };
    ExportDataSetToExcel(*ds, fields, createExcelConversation(), hooks);
}

void TFrmToXls::reject()
{
    // During an export, closing stops it after the current row; the dialog stays open.
    if (m_running) {
        m_stop = true;
        return;
    }
    QDialog::reject();
}

void ShowExportToExcel(const db::RecordsetPtr &recordset)
{
    TFrmToXls dialog(recordset, mainWidget());
    ModalBox::exec(&dialog);
}

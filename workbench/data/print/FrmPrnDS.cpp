#include "workbench/data/print/FrmPrnDS.h"

#include "platform/ModalBox.h"
#include "ui_FrmPrnDS.h"
#include "workbench/data/print/PrintData.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QPrintDialog>
#include <QPrinter>

namespace
{

QWidget *mainWidget()
{
    WorkbenchHost *host = Workbench();
    return host ? host->mainWidget() : nullptr;
}

QString printerName(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
}

// The printer dialog; true when the user chose.
bool setupPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return ModalBox::exec(&dialog) == QDialog::Accepted;
}

} // namespace

TFrmPrnDS::TFrmPrnDS(db::RecordsetPtr recordset, QPrinter &printer, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmPrnDS>()), ds(std::move(recordset)), m_printer(printer)
{
    ui->setupUi(this);
    ui->stCurPrn->setText(printerName(m_printer));
    for (const QString &name : ds->fieldNames()) {
        auto *item = new QListWidgetItem(name, ui->clbFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connectGuarded(ui->Print, &QPushButton::clicked, this, &TFrmPrnDS::PrintClick);
    connectGuarded(ui->btnSetup, &QPushButton::clicked, this, &TFrmPrnDS::btnSetupClick);
    connect(ui->Button2, &QPushButton::clicked, this, &TFrmPrnDS::reject);
    centerOnScreen(this);
}

TFrmPrnDS::~TFrmPrnDS() = default;

void TFrmPrnDS::btnSetupClick()
{
    if (setupPrinter(m_printer, this))
        ui->stCurPrn->setText(printerName(m_printer));
}

void TFrmPrnDS::PrintClick()
{
    QStringList fields;
    for (int i = 0; i < ui->clbFields->count(); ++i) {
        if (ui->clbFields->item(i)->checkState() == Qt::Checked)
            fields << ui->clbFields->item(i)->text();
    }
    HourGlass wait;
    PrintDataSet(m_printer, ui->edTitle->text(), fields, *ds, [this](int count) {
        ui->lblLines->setText(QStringLiteral("Printed : %1").arg(count));
        ui->lblLines->repaint();
    });
}

void ShowPrintDataSet(const db::RecordsetPtr &recordset)
{
    TFrmPrnDS dialog(recordset, WorkbenchPrinter(), mainWidget());
    ModalBox::exec(&dialog);
}

void ShowPrinterSetup()
{
    setupPrinter(WorkbenchPrinter(), mainWidget());
}

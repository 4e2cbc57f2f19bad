#pragma once

#include "db/Recordset.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmPrnDS;
}
class QPrinter;

// "Print DataSet": a title, the fields to print and the printer; prints the recordset.
class TFrmPrnDS : public QDialog
{
    Q_OBJECT

public:
    TFrmPrnDS(db::RecordsetPtr recordset, QPrinter &printer, QWidget *parent = nullptr);
    ~TFrmPrnDS() override;

    std::unique_ptr<Ui::TFrmPrnDS> ui;

public slots:
    void PrintClick();
    void btnSetupClick();

private:
    db::RecordsetPtr ds;
    QPrinter &m_printer;
};

// File, Print on data: the dialog on the recordset, modally, with the workbench's printer.
void ShowPrintDataSet(const db::RecordsetPtr &recordset);
// "Print Setup...": the printer dialog for the workbench's printer.
void ShowPrinterSetup();

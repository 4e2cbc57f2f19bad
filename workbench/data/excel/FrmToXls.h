#pragma once

#include "db/Recordset.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmToXls;
}

// "Choose fields...": the fields to copy into Excel, with the progress of the copy. Stays
// open after an export; closing it while one runs stops the export after the current row.
class TFrmToXls : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmToXls(db::RecordsetPtr recordset, QWidget *parent = nullptr);
    ~TFrmToXls() override;

    std::unique_ptr<Ui::TFrmToXls> ui;

public slots:
    void PrintClick();
    void clbFieldsDblClick();
    void reject() override;

private:
    db::RecordsetPtr ds;
    bool m_running = false;
    bool m_stop = false;
};

// "Output to XLS...": the dialog on the recordset, modally.
void ShowExportToExcel(const db::RecordsetPtr &recordset);

// The title of the save dialog shown when no program here opens the finished workbook.
inline const QString UnshownWorkbookTitle =
    QStringLiteral("No program here opens .xlsx files: choose where to save the workbook");
// Asks where to save the workbook `file` that no program could show and copies it there
// whole; the file itself is removed, saved or not.
void keepUnshownWorkbook(QWidget *parent, const QString &file);

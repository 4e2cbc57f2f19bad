#pragma once

#include "db/Recordset.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui
{
class TFrmSaveToFile;
class TFrmFiledList;
} // namespace Ui

// Asked before "Save To File" writes over a file that exists (%1: its name).
inline const QString ReplaceFileQuestion = QStringLiteral("%1 already exists.\nDo you want to replace it?");

// "Save To File": the delimited export of a recordset with its terminators, header, boolean
// form and fields. Stays open after a write; closing it during a write stops the write, and
// the file keeps what it held before.
class TFrmSaveToFile : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSaveToFile(db::RecordsetPtr recordset, QWidget *parent = nullptr);
    ~TFrmSaveToFile() override;

    std::unique_ptr<Ui::TFrmSaveToFile> ui;

public slots:
    void btnApplyClick();
    void feFileChange();
    void btnDropClick(bool select);
    void reject() override;

private:
    db::RecordsetPtr ds;
    bool m_running = false;
    bool m_stop = false;
};

// "Choose fields...": the fields to write, checked in field order.
class TFrmFiledList : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmFiledList(QWidget *parent = nullptr);
    ~TFrmFiledList() override;

    std::unique_ptr<Ui::TFrmFiledList> ui;
};

// The RecordSet menu's exports of the current data; each asks for its file first and does
// nothing when the user cancels. Long writes show progress in the wait window.
void ShowSaveToFile(const db::RecordsetPtr &recordset);
void ExportDataSetToText(const db::RecordsetPtr &recordset);
void ExportRecordsetToXml(const db::RecordsetPtr &recordset);
void ExportRecordsetToHtml(const db::RecordsetPtr &recordset);
// The fields chosen (in field order); empty when the user cancels or chooses none.
QStringList ChooseFields(const db::Recordset &recordset);
// "Generate Insert Script...": asks for the file, the fields and, for a result that is not a
// table, the table name; writes the statements. `lastFile` is the file chosen last time.
void WriteInsertScript(const db::RecordsetPtr &recordset, QString &lastFile);

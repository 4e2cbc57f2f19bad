#pragma once

#include "platform/ExcelConversation.h"

#include <QString>

#include <functional>

struct lxw_workbook;
struct lxw_worksheet;

// The conversation carried out here: the cells written by FORMULA macros go into a new .xlsx
// workbook (written row by row in constant memory), which is finished when the link closes
// and, after "[APP.RESTORE]", opened with the desktop's program for it. Quoted values become
// text cells, unquoted ones number cells when a number cell holds them exactly (else text
// cells of the digits as given); no value is ever stored as a formula. Cells must arrive row
// by row, as the export writes them; a cell above the current row is refused.
//
// The workbook is whole or not at all: when it cannot be written its file is removed and the
// outcome says why; a link closed before "[APP.RESTORE]" (an export that failed) removes it
// too. A finished workbook that the desktop cannot open is left to the client as the
// outcome's unshown file; one that it opens stays where it is, as the program's document.
class XlsxConversation : public ExcelConversation
{
public:
    using Opener = std::function<bool(const QString &path)>;

    // The workbook goes into `folder` (the temporary folder when empty). The opener shows the
    // finished file and says whether a program took it; by default the desktop opens it.
    explicit XlsxConversation(QString folder = {}, Opener opener = {});
    ~XlsxConversation() override;

    bool open(const QString &service, const QString &topic) override;
    void close() override;
    bool isOpen() const override { return m_workbook != nullptr; }
    QString topic() const override { return m_topic; }
    void setServiceApplication(const QString &program) override { m_program = program; }
    bool execute(const QString &macro, bool waitForCompletion) override;
    std::optional<QString> request(const QString &item) override;
    Outcome outcome() const override { return m_outcome; }

    // The workbook file of the last link (empty before the first).
    QString fileName() const { return m_fileName; }

    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

private:
    bool writeCell(int row, int column, const ExcelCellValue &value);
    bool moveActiveCell(const QString &macro);

    QString m_folder;
    Opener m_opener;
    QString m_program;
    QString m_topic;
    QString m_fileName;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    int m_lastRow = 0;
    int m_activeRow = 1;
    int m_activeColumn = 1;
    bool m_show = false;
    Outcome m_outcome;
};

// Whether a number cell keeps the number as the text gives it: the text reads as a number
// that the workbook stores and a spreadsheet reads back unchanged (a double written with
// sixteen significant digits, within a spreadsheet's range). None when it does not.
std::optional<double> exactCellNumber(const QString &text);

// Opens a file with the desktop's program for its type; false when no program takes it.
bool openWithDesktop(const QString &path);

#pragma once

#include "platform/ExcelConversation.h"

#include <QString>

#include <functional>

struct lxw_workbook;
struct lxw_worksheet;

// The conversation carried out here: the cells written by FORMULA macros go into a new .xlsx
// workbook (written row by row in constant memory), which is finished when the link closes
// and, after "[APP.RESTORE]", opened with the desktop's program for it. Quoted values become
// text cells, unquoted ones number cells; no value is ever stored as a formula. Cells must
// arrive row by row, as the export writes them; a cell above the current row is refused.
class XlsxConversation : public ExcelConversation
{
public:
    using Opener = std::function<bool(const QString &path)>;

    // The workbook goes into `folder` (the temporary folder when empty). The opener shows the
    // finished file; by default the desktop opens it.
    explicit XlsxConversation(QString folder = {}, Opener opener = {});
    ~XlsxConversation() override;

    bool open(const QString &service, const QString &topic) override;
    void close() override;
    bool isOpen() const override { return m_workbook != nullptr; }
    QString topic() const override { return m_topic; }
    void setServiceApplication(const QString &program) override { m_program = program; }
    bool execute(const QString &macro, bool waitForCompletion) override;
    std::optional<QString> request(const QString &item) override;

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
};

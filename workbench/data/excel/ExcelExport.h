#pragma once

#include "platform/ExcelConversation.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace db
{
class Recordset;
}

// The rows a sheet holds; an export of more stops there with a message.
constexpr int ExcelSheetRows = 1048576;

// What the Excel export asks of its window.
struct ExcelExportHooks {
    // The question for Excel's path when no Excel answers; none when the user cancels.
    std::function<std::optional<QString>()> askExcelPath;
    // A message to the user.
    std::function<void(const QString &)> message;
    // Called after each row with its number.
    std::function<void(int row)> progress;
    // Asked after each row: true ends the export there, Excel keeping the rows written.
    std::function<bool()> stopRequested;
    // The file holding the rows when no program here could show it: the window asks where to
    // keep it. Without one, the message says where the file is.
    std::function<void(const QString &file)> keepWorkbook;
    // The last row of the sheet.
    int rowLimit = ExcelSheetRows;
};

enum class ExcelExportResult { Done, Cancelled, ConnectionLost, RowLimit, Stopped };

// The value text a field's value goes to Excel with: its exact text (db/Value.h), numbers
// unquoted (so they keep every digit, their decimals and zero), everything else quoted text,
// so that no value is read as a formula. Null is empty text.
QString ExcelValueText(const db::Recordset &rs, int recNo, int column, bool &isNumber);

// Writes the rows into the running Excel through the conversation: row 1 holds the first
// record, the field at position i of `fields` (every field when empty) goes to column i + 1,
// blob fields leave their column empty. The recordset's current record does not move.
// A lost conversation is reported once and ends the export; so does the sheet's last row.
// The user may stop it after any row; Excel then shows the rows written so far.
// Failures of the conversation throw ExcelError, among them a workbook that could not be made
// or written (then nothing of it is left).
ExcelExportResult ExportDataSetToExcel(const db::Recordset &rs, const QStringList &fields,
                                       std::unique_ptr<ExcelConversation> conversation,
                                       const ExcelExportHooks &hooks);

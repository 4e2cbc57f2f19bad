#include "workbench/data/excel/ExcelExport.h"

#include "db/Recordset.h"
#include "workbench/data/excel/Excel.h"

#include <vector>

namespace
{
const QString ConnectionClosed = QStringLiteral("Excel connection closed");
}

QString ExcelValueText(const db::Recordset &rs, int recNo, int column, bool &isNumber)
{
    isNumber = isNumericType(rs.fieldInfos()[column].type) && !rs.isNullAt(recNo, column);
    return rs.textAt(recNo, column);
}

ExcelExportResult ExportDataSetToExcel(const db::Recordset &rs, const QStringList &fields,
                                       std::unique_ptr<ExcelConversation> conversation,
                                       const ExcelExportHooks &hooks)
{
    // The columns: the fields named, in order, or every field; -1 marks a blob's empty column.
    std::vector<int> columns;
    if (fields.isEmpty()) {
        for (int i = 0; i < rs.fieldCount(); ++i)
            columns.push_back(i);
    } else {
        for (const QString &name : fields)
            columns.push_back(rs.field(name).index());
    }
    for (int &column : columns) {
        if (rs.fieldInfos()[column].isBlob())
            column = -1;
    }

    TAdvExcel excel(std::move(conversation));
    // Connect; when no Excel answers, ask for its path until connected or cancelled. A
    // conversation that knows why it failed (a workbook that could not be made) says so.
    for (;;) {
        try {
            excel.Connect();
            break;
        } catch (const ExcelError &) {
            if (const QString failure = excel.outcome().failure; !failure.isEmpty())
                throw ExcelError(failure);
            const std::optional<QString> path = hooks.askExcelPath ? hooks.askExcelPath() : std::nullopt;
            if (!path)
                return ExcelExportResult::Cancelled;
            excel.setExeName(*path);
        }
    }

    // The first time the link is found gone, the user hears of it and the export ends.
    const auto lost = [&] {
        if (hooks.message)
            hooks.message(ConnectionClosed);
        return ExcelExportResult::ConnectionLost;
    };

    excel.DisableInput();
    // Hands the spreadsheet back to its user and ends the link. The rows that could not be
    // written are a failure; a file that no program could show goes to its keeper.
    const auto restore = [&excel, &hooks] {
        excel.EnableInput();
        excel.ExecMacro(QStringLiteral("[APP.RESTORE]"));
        excel.Disconnect();
        const ExcelConversation::Outcome outcome = excel.outcome();
        if (!outcome.failure.isEmpty())
            throw ExcelError(outcome.failure);
        if (outcome.unshownFile.isEmpty())
            return;
        if (hooks.keepWorkbook)
            hooks.keepWorkbook(outcome.unshownFile);
        else if (hooks.message)
            hooks.message(QStringLiteral("No program here opens the workbook. It was saved as \"%1\".")
                              .arg(outcome.unshownFile));
    };
    for (int recNo = 0; recNo < rs.recordCount(); ++recNo) {
        const int row = recNo + 1;
        if (row > hooks.rowLimit) {
            if (hooks.message)
                hooks.message(
                    QStringLiteral("A sheet holds %1 rows: the rows after row %1 were not exported.")
                        .arg(hooks.rowLimit));
            restore();
            return ExcelExportResult::RowLimit;
        }
        if (!excel.Connected())
            return lost();
        try {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (columns[i] < 0)
                    continue;
                bool isNumber = false;
                const QString value = ExcelValueText(rs, recNo, columns[i], isNumber);
                if (isNumber)
                    excel.PutAt(row, int(i) + 1, value);
                else
                    excel.PutStrAt(row, int(i) + 1, value);
            }
        } catch (const ExcelError &) {
            if (!excel.Connected())
                return lost();
            throw;
        }
        if (hooks.progress)
            hooks.progress(row);
        if (hooks.stopRequested && hooks.stopRequested() && recNo + 1 < rs.recordCount()) {
            restore();
            return ExcelExportResult::Stopped;
        }
    }
    restore();
    return ExcelExportResult::Done;
}

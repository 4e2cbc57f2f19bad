#include "workbench/shell/ReviewRules.h"

#include "workbench/shell/TextLines.h"
#include <QFile>

#include <cmath>

int PercentToImageIndex(double percent)
{
    if (percent < 1)
        return 0;
    if (percent < 10)
        return 1;
    if (percent >= 100)
        return 10;
    return int(std::floor(percent / 10));
}

RecordsetMenuState recordsetMenus(ReviewPage page, bool tableHasRows, bool queryHasRows)
{
    RecordsetMenuState state;
    state.tableData = page == ReviewPage::Table && tableHasRows;
    state.hasData = state.tableData || (page == ReviewPage::Sql && queryHasRows);
    return state;
}

bool WriteSqlHistoryFile(const QString &path, const QStringList &entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &entry : entries) {
        QByteArray block = splitLines(entry).join(QStringLiteral("\r\n")).toUtf8();
        block += "\r\n##\r\n";
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}

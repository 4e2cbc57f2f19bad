#include "workbench/shell/ReviewRules.h"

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

#include "objtools/indexes/ExtentMap.h"

#include <QLocale>

#include <algorithm>

bool ExtentData::addExtent(const ExtentRow &row)
{
    Rows.push_back(row);
    if (row.ExtSize == 0) {
        fail(QStringLiteral("The server reported an extent of size 0 at page %1; the figures stop there.")
                 .arg(row.PageNum));
        return false;
    }
    FTotalPages += row.PgAlloc;
    FExtentCount += 1;
    FFillSum += double(row.PgAlloc) / double(row.ExtSize);
    return true;
}

void ExtentData::finish()
{
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const ExtentRow &a, const ExtentRow &b) { return a.PageNum < b.PageNum; });
    FFirstPage = Rows.empty() ? 0 : Rows.front().PageNum;
    FLastPage = Rows.empty() ? 0 : Rows.back().PageNum + Rows.back().ExtSize - 1;
    if (FLastPage - FFirstPage < 1000)
        FLastPage = FFirstPage + 1600;
    BuildExtentCells(Rows, FFirstPage, FLastPage, FCells);
    Complete = Failure.isEmpty();
}

void ExtentData::fail(const QString &why)
{
    if (Failure.isEmpty())
        Failure = why;
}

QString ExtentInfoStatement(const QString &dbName, const db::ObjectName &table, const QString &entryName)
{
    return QStringLiteral(
               "declare @id int select @id=indid from sysindexes where name = %1 and id = OBJECT_ID(%2) "
               "dbcc extentinfo (%3, %2, @id )")
        .arg(db::quoteLiteral(entryName), table.literal(), db::quoteLiteral(dbName));
}

void BuildExtentCells(const std::vector<ExtentRow> &rows, int firstPage, int lastPage,
                      std::vector<std::uint8_t> &cells)
{
    cells.assign(size_t(std::max(0, lastPage - firstPage + 1)), 0);
    const auto mark = [&](qint64 page, std::uint8_t image) {
        const qint64 at = page - firstPage;
        if (at >= 0 && at < qint64(cells.size()))
            cells[size_t(at)] = image;
    };
    for (const ExtentRow &row : rows) {
        const int n = row.ExtSize;
        const int a = row.PgAlloc;
        if (n == 1) {
            mark(row.PageNum, 1);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            std::uint8_t image;
            if (i == 0)
                image = 2;
            else if (i < n - 1)
                image = i > a - 1 ? 6 : 3;
            else
                image = i > a - 1 ? 5 : 4;
            mark(qint64(row.PageNum) + i, image);
        }
    }
}

QString formatExtentCount(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 0);
}

QString formatExtentAverage(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 3) + u'%';
}

QString extentRowLabel(int firstOfRow, int lastOfRow, int lastPage)
{
    const int width = int(QString::number(lastPage).size());
    return QStringLiteral("%1:%2")
        .arg(firstOfRow, width, 10, QLatin1Char('0'))
        .arg(lastOfRow, width, 10, QLatin1Char('0'));
}

#include "workbench/data/seek/SeekRules.h"

#include "workbench/data/TableDataRules.h"

namespace
{

FilterParts partsOf(SeekMatch match)
{
    switch (match) {
    case SeekMatch::WholeField:
        return FilterParts::WholeField;
    case SeekMatch::AnyPart:
        return FilterParts::AnyPart;
    case SeekMatch::StartOfField:
        break;
    }
    return FilterParts::StartOfField;
}

// The criteria as they are compared: upper-cased once when case is ignored.
SeekOptions prepared(const SeekOptions &options)
{
    SeekOptions ready = options;
    if (ready.caseInsensitive) {
        for (SeekCriterion &criterion : ready.criteria)
            criterion.value = UpperCaseWin1251(criterion.value);
    }
    return ready;
}

bool matchesPrepared(const db::Recordset &rs, int recNo, const SeekOptions &ready)
{
    const FilterParts parts = partsOf(ready.match);
    for (const SeekCriterion &criterion : ready.criteria) {
        QString text = rs.displayTextAt(recNo, criterion.column);
        if (ready.caseInsensitive)
            text = UpperCaseWin1251(text);
        if (!MatchCriterion(text, criterion.value, parts, false))
            return false;
    }
    return true;
}

// Puts the current record on the nearest shown row to recNo (none when there are no rows).
void settleOn(db::Recordset &rs, int recNo)
{
    const int count = rs.recordCount();
    if (count > 0)
        rs.setRecNo(qBound(0, recNo, count - 1));
}

} // namespace

QList<SeekField> SeekFields(const db::Recordset &rs)
{
    QList<SeekField> fields;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const db::FieldInfo &info = rs.fieldInfos().at(i);
        if (!info.isBlob())
            fields.append({i, info.name});
    }
    return fields;
}

bool SeekRecordMatches(const db::Recordset &rs, int recNo, const SeekOptions &options)
{
    return matchesPrepared(rs, recNo, prepared(options));
}

SeekResult SeekRecord(db::Recordset &rs, const SeekOptions &options, const SeekPump &pump)
{
    const SeekOptions ready = prepared(options);
    const int step = options.direction == SeekDirection::Backward ? -1 : 1;
    int recNo = options.direction == SeekDirection::Global ? 0 : rs.recNo() + step;
    for (;;) {
        // The count is read at every step: rows still arriving join the search.
        if (!rs.isOpen())
            return SeekResult::Stopped;
        if (recNo < 0 || recNo >= rs.recordCount()) {
            settleOn(rs, step > 0 ? rs.recordCount() - 1 : 0);
            return SeekResult::NotFound;
        }
        if (matchesPrepared(rs, recNo, ready)) {
            rs.setRecNo(recNo);
            return SeekResult::Found;
        }
        recNo += step;
        if (pump && !pump(recNo)) {
            if (rs.isOpen())
                settleOn(rs, recNo);
            return SeekResult::Stopped;
        }
    }
}

#pragma once

#include "db/Recordset.h"

#include <QList>
#include <QString>

#include <functional>

// The rules of the record search "Seek", without widgets: which fields can be searched, what
// the typed values ask for, and the walk over the records that finds the next match.

// The fields the search offers, in order: every field that is not a blob.
struct SeekField {
    int column = -1;
    QString label;
};
QList<SeekField> SeekFields(const db::Recordset &rs);

// "Directions": the whole data from the top, or on from the current record either way.
enum class SeekDirection { Global = 0, Forward = 1, Backward = 2 };
// The "cbType" list, in its order.
enum class SeekMatch { WholeField = 0, AnyPart = 1, StartOfField = 2 };

// One value typed against one field; a search holds any number of them, and a record matches
// when it matches every one.
struct SeekCriterion {
    int column = -1;
    QString value;
};

struct SeekOptions {
    QList<SeekCriterion> criteria;
    SeekMatch match = SeekMatch::StartOfField;
    bool caseInsensitive = false;
    SeekDirection direction = SeekDirection::Forward;
};

// True when the record (a record number of the shown rows) matches every criterion. A field
// is compared by the text the grid shows for it (null is empty text).
bool SeekRecordMatches(const db::Recordset &rs, int recNo, const SeekOptions &options);

enum class SeekResult { Found, NotFound, Stopped };

// Called with the record number reached after each step; false stops the search there.
using SeekPump = std::function<bool(int recNo)>;

// Walks from the start the direction gives ("Global": the first record; "Forward" and
// "Backward": the record after or before the current one) until a record matches, the data
// runs out or the pump stops it, and leaves the current record where the walk ended: on the
// record found, on the last (first) record when the data ran out going forward (backward), or
// on the record reached when stopped. Rows that arrive while the walk runs are searched too;
// a recordset closed under the walk ends it as stopped.
SeekResult SeekRecord(db::Recordset &rs, const SeekOptions &options, const SeekPump &pump = {});

inline const QString SeekNothingToDo = QStringLiteral("Nothing to do !!!");
inline const QString SeekNotFound = QStringLiteral("There aren't any matching records!");

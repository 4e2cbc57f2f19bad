#pragma once

#include <QIcon>
#include <QPixmap>

// The small images of the monitoring windows, drawn here.

// The state image of a process row: 1 the window's own session, 6 a waiting process.
QIcon monitorStateImage(int state);
// The mark of an error log entry that reports an error.
QIcon errorEntryImage();
// The picture in a lock's SPID cell: the blocked mark at the left when the request waits on
// another process, then the glyph of the resource type (Database, Table, Page, Key, RID,
// Extent; none for the others).
QPixmap lockSpidImage(bool blocked, int resourceType);
// The index of a resource type's glyph among the lock images: 1 to 6, 0 for none.
int lockTypeImageIndex(int resourceType);

#pragma once

class QSaveFile;

namespace db
{

// Ends a write through QSaveFile: the old file is replaced only when every byte reached the
// disk. commit() alone writes out what the file still buffers and, when that fails (a full
// disk), replaces the old file with the short one all the same; so the buffer is written
// first. Returns false when the file is not complete: errorString() says why, and the old
// file stays as it was once the file is cancelled or destroyed.
bool commitWhole(QSaveFile &file);

} // namespace db

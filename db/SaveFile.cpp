#include "db/SaveFile.h"

#include <QSaveFile>

namespace db
{

bool commitWhole(QSaveFile &file)
{
    return file.flush() && file.commit();
}

} // namespace db

#include "admin/AdminTools.h"

#include <QtGlobal>

void installStorageTools(TFrmReview &frmReview)
{
    Q_UNUSED(frmReview);
}

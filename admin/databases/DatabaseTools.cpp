#include "admin/AdminTools.h"

#include <QtGlobal>

void installDatabaseTools(TFrmReview &frmReview)
{
    Q_UNUSED(frmReview);
}

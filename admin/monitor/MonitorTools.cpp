#include "admin/AdminTools.h"

#include <QtGlobal>

void installMonitorTools(TFrmReview &frmReview)
{
    Q_UNUSED(frmReview);
}

#include "admin/AdminTools.h"

#include <QtGlobal>

void installSecurityTools(TFrmReview &frmReview)
{
    Q_UNUSED(frmReview);
}

#include "admin/AdminTools.h"

#include "admin/storage/FrmSpace.h"
#include "workbench/shell/FrmReview.h"

void installStorageTools(TFrmReview &frmReview)
{
    frmReview.SetToolEntry(frmReview.miSpaceusage,
                           [&frmReview](const QString &) { ShowSpaceUsage(frmReview.miSpaceusage); });
}

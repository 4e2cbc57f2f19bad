#include "admin/AdminTools.h"

#include "admin/storage/FrmInfo.h"
#include "admin/storage/FrmSpace.h"
#include "workbench/shell/FrmReview.h"

void installStorageTools(TFrmReview &frmReview)
{
    frmReview.SetToolEntry(frmReview.miSpaceusage,
                           [&frmReview](const QString &) { ShowSpaceUsage(frmReview.miSpaceusage); });
    // File, System info...: every page, for the current database.
    frmReview.SetToolEntry(frmReview.actSysinfo, [](const QString &dbName) { ShowSystemInfo(dbName); });
}

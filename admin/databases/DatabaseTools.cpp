#include "admin/AdminTools.h"
#include "admin/databases/FrmDBs.h"
#include "admin/databases/FrmNewDB.h"
#include "workbench/shell/FrmReview.h"

void installDatabaseTools(TFrmReview &frmReview)
{
    frmReview.SetToolEntry(frmReview.actDatabases,
                           [&frmReview](const QString &) { ShowDatabases(frmReview.actDatabases); });
    frmReview.SetToolEntry(frmReview.miCreateDataBase,
                           [&frmReview](const QString &) { ShowNewDB(*frmReview.Connect); });
}

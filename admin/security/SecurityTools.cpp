#include "admin/AdminTools.h"
#include "admin/security/FrmUsers.h"
#include "workbench/shell/FrmReview.h"

void installSecurityTools(TFrmReview &frmReview)
{
    QAction *launcher = frmReview.miSecurity;
    frmReview.SetToolEntry(launcher, [launcher](const QString &) { ShowSecurity(launcher); });
}

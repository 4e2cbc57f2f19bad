#include "admin/AdminTools.h"
#include "admin/monitor/FrmConns.h"
#include "workbench/shell/FrmReview.h"

void installMonitorTools(TFrmReview &frmReview)
{
    frmReview.SetToolEntry(frmReview.mipConn,
                           [&frmReview](const QString &) { ShowConnections(frmReview.mipConn); });
}

#include "admin/AdminTools.h"
#include "admin/monitor/FrmCache.h"
#include "admin/monitor/FrmConns.h"
#include "admin/monitor/FrmErrLog.h"
#include "admin/monitor/frmLock2.h"
#include "workbench/shell/FrmReview.h"

void installMonitorTools(TFrmReview &frmReview)
{
    frmReview.SetToolEntry(frmReview.mipConn,
                           [&frmReview](const QString &) { ShowConnections(frmReview.mipConn); });
    // The lock window reads nothing until its Refresh button.
    frmReview.SetToolEntry(frmReview.miLockInfo, [&frmReview](const QString &) {
        ShowLockInfo(frmReview.sessionConnection(), frmReview.miLockInfo);
    });
    frmReview.SetToolEntry(frmReview.miCachedObjects,
                           [&frmReview](const QString &) { ShowCachedObjects(frmReview.miCachedObjects); });
    // The error logs window lists the logs and reads none until one is chosen.
    frmReview.SetToolEntry(frmReview.miErrorLogs,
                           [&frmReview](const QString &) { ShowErrorLogs(frmReview.miErrorLogs); });
}

#pragma once

// The server administration windows, each room putting its entry routines on the main
// window's launchers.

class TFrmReview;

// Tools, Security.
void installSecurityTools(TFrmReview &frmReview);
// The databases window, new database, rename, attach and detach, backup.
void installDatabaseTools(TFrmReview &frmReview);
// Space usage, shrinking files, the database files frame and the system information.
void installStorageTools(TFrmReview &frmReview);
// Connections, locks, cached objects and the error logs.
void installMonitorTools(TFrmReview &frmReview);

#pragma once

// The databases of one running sample server with their files and sizes: the one store that the
// database rules (the list, the sizes, create, drop, rename, attach, detach, backup) and
// the storage rules (sp_helpdb, DBCC SHOWFILESTATS, DBCC SQLPERF ( LOGSPACE ), sp_spaceused,
// DBCC SHRINKFILE) read and change, so that what one window changes shows in the other's
// answers. It starts from databases.json; each rule set of a server shares one copy.

#include "standin/StandinScenario.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>

namespace Standin::SampleRules
{

struct StoreFile {
    QString name;
    QString path;
    qint64 pages = 0; // 8 KB pages allocated
    bool log = false;
    // What sp_helpdb and DBCC SHOWFILESTATS add: the file's number and group, its limits, and
    // the extents (8 pages) of a data file that hold something.
    int fileid = 0;
    QString filegroup = QStringLiteral("PRIMARY");
    int groupid = 1;
    QString maxsize = QStringLiteral("Unlimited");
    QString growth = QStringLiteral("10%");
    qint64 usedExtents = -1; // -1: a quarter of the file

    qint64 extents() const { return pages / 8; }
    qint64 used() const { return usedExtents < 0 ? std::max<qint64>(1, extents() / 4) : usedExtents; }
};

struct StoreDatabase {
    QString name;
    int dbid = 0;
    QString owner; // the owner's login; empty when it has none
    QDateTime created;
    qint32 status = 0;
    double logUsed = 0;
    int backupMs = 0;     // how long a backup of it takes
    int statisticsMs = 0; // how long UPDATE STATISTICS on all its tables takes (a detach's)
    int holder = 0;       // in single-user mode: the connection that holds it
    QList<StoreFile> files;

    QString primaryFile() const;
    qint64 pages(bool logFiles) const;
    // The extents that hold something, over the data files.
    qint64 usedExtents() const;
    // The files with their numbers as the server gives them: the primary data file 1, the first
    // log file 2, the others from 3 on in their order.
    QList<StoreFile> numberedFiles() const;
};

struct StoreBackupSet {
    QString name;
    QString description;
    int type = 1; // 1 database, 2 log, 5 differential
    QString database;
    QDateTime start;
    QDateTime expiration;
    qint64 size = 0;
};

struct StoreBackupFile {
    QString path;
    QString mediaName;
    QString mediaDescription;
    QList<StoreBackupSet> sets;
};

constexpr qint32 DatabaseOffline = 512;

struct DatabaseStore {
    std::mutex mutex;
    QString dataRoot;
    QString lastBackupFileDir;
    QList<StoreDatabase> databases;
    QList<StoreDatabase> detached; // files that an attach can find, by their first data file
    QList<StoreBackupFile> backups;

    StoreDatabase *database(const QString &name);
    int nextDbid() const;
    StoreBackupFile *backupFile(const QString &path);
    // DBCC SQLPERF ( LOGSPACE ): every database that is not offline, with its log's size in MB
    // and the part of it in use. The caller holds the mutex.
    Rows logSpaceRows() const;
};

using StorePtr = std::shared_ptr<DatabaseStore>;

// A store of its own, as databases.json describes the databases.
StorePtr newDatabaseStore();

} // namespace Standin::SampleRules

#pragma once

// The statements and rules of the database windows, without widgets: the databases list and its
// sizes, drop, detach and log truncation; the new database's file clauses; rename, on/offline
// and attach; backup and the contents of a backup file.
//
// Database names that the server listed go into statements with db::quoteIdentifier (in
// brackets, "]" doubled) or as literals with db::quoteLiteral (quotes doubled, N prefix for a
// name outside ASCII); paths are literals the same way. Nothing a user typed reaches a
// statement any other way.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// ---- the databases window

// The list: name, dbid, crdate, filename, owner and status of every database.
QString DatabaseListQuery();

// The status column's text: the names of the status bits that are set, comma-separated.
QString DBStatusText(const QVariant &Status);
// Offline or cleanly shut down: such a database shows another image and is left out of the
// sizes.
bool DatabaseSkipped(const QVariant &status);

// The summed file sizes of one database ("     12.00 MB"), a statement of its own: a database
// the server cannot open for the login (no user there, held in single-user mode, suspect or
// being restored) fails alone. The catalogue's names stand as the server stores them, so that
// a case-sensitive server finds them.
QString DatabaseSizeQuery(const QString &name);
// The log space of every database.
QString LogSpaceQuery();
// The size cell from the server's text: every "MB" removed, letter case ignored.
QString SizeCellText(const QString &serverText);

QString DropDatabaseStatement(const QString &name);
// The detach with its skip-checks argument: the server runs UPDATE STATISTICS first ("False")
// or skips it ("True").
QString DetachDatabaseStatement(const QString &name, bool runUpdateStatistics);
QString TrimLogStatement(const QString &name);

// The list's columns.
enum DatabaseColumn {
    DbColName,
    DbColDbid,
    DbColOwner,
    DbColCreated,
    DbColStatus,
    DbColSize,
    DbColLogSize,
    DbColLogUsed,
    DbColFileName,
    DatabaseColumnCount
};
// The sort rule of the list: whether the first cell sorts after the second in that column.
// Names and texts compare in upper case; ids and sizes as numbers, dates as the user's locale
// shows them. A number or date that cannot be read does not sort after anything.
bool DatabaseCellSortsAfter(int column, const QString &first, const QString &second);
// The creation date as the list shows it (the user's locale) and back.
QString DatabaseDateText(const QDateTime &created);

// ---- new database

// One file of the new database, as the grids hold it. Sizes in megabytes.
struct DbFileSpec {
    QString FNAME;
    QString LOC;
    int SIZE = 1;
    QString FGROUP = QStringLiteral("PRIMARY"); // data files only
    bool AUTOGR = true;
    bool ISMEG = false;
    int GSIZE = 10;
    bool ISMAX = true;
    int MSIZE = 2;
};

QString MasterFileQuery();
// A folder with a backslash at its end, unless it is empty or already ends in ":" or "\".
QString WithTrailingBackslash(const QString &folder);
// The folder of a file on the server, with its trailing backslash (empty for a bare name).
QString DataFolderOf(const QString &fileName);

// "(NAME=[n],FILENAME='path',SIZE=1, MAXSIZE=UNLIMITED,FILEGROWTH=10%)" and CR LF; a file that
// does not grow by itself has "FILEGROWTH=0" and no MAXSIZE.
QString FileSpecText(const DbFileSpec &file);
// CREATE DATABASE with the primary group, the other file groups in the order first met (letter
// case ignored, spelled as first met) and the log files when there are any.
QString CreateDatabaseStatement(const QString &name, const QList<DbFileSpec> &data,
                                const QList<DbFileSpec> &log);

// ---- rename, on/offline, attach

// The databases that can be renamed: all but the session's own.
QString RenameListQuery(const QString &sessionDatabase);
// A copy of the session's connection string that opens "master": the catalogue key is set, the
// rest stays as it was.
QString MasterConnectionString(const QString &sessionString);

struct RenameStep {
    QString logText;
    QString statement;
};
// Single user, rename, multi user.
QList<RenameStep> RenameSteps(const QString &oldName, const QString &newName);
QString OnOffStatement(const QString &name, bool offline);
// At most this many files can be attached.
constexpr int MaxAttachFiles = 16;
QString AttachStatement(const QString &name, const QStringList &files);

// ---- backup

QString BackupDatabaseListQuery();
QString LastBackupDirStatement();
QString DataRootStatement();

struct BackupRequest {
    QString database;
    QString path;
    QString name;        // optional
    QString description; // optional
    bool differential = false;
    bool overwrite = false;
};
QString BackupStatement(const BackupRequest &request);
// RESTORE LABELONLY and RESTORE HEADERONLY of one file in one batch.
QString MediaContentsBatch(const QString &path);
// The text of a backup type code ("1" "Database", ...; "n/a" for others).
QString BackupTypeName(const QString &Code);
// A backup size in whole kilobytes and "KB" ("1464KB" for 1,500,000 bytes).
QString BackupSizeText(qint64 bytes);

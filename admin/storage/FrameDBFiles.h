#pragma once

#include "admin/storage/StorageRules.h"

#include <QWidget>

#include <memory>

class QPainter;
class QStyleOptionViewItem;

namespace Ui
{
class TFrameDBFiles;
}
namespace db
{
class Connection;
class Recordset;
class Results;
} // namespace db

// The files of one database: per file its names, file group, allocated and free space with a
// used-space bar, maximum size, growth and usage; below them the transaction log's size, free
// space and bar. Its owner hands it what sp_helpdb returned for a database (LoadFiles). The
// file statistics are read on a connection of its own, opened from the session's connection
// string; the log figures on the session connection.
class TFrameDBFiles : public QWidget
{
    Q_OBJECT

public:
    explicit TFrameDBFiles(QWidget *parent = nullptr);
    ~TFrameDBFiles() override;

    // The database whose files are shown.
    QString DBName;
    // The used fraction of the log (0 to 1) that the log bar paints.
    double LogUsage = 0;

    // Fills the grid from sp_helpdb's file list (read from its first row to its end; the
    // caller closes it), adds the statistics of the data files and the log figures.
    void LoadFiles(db::Recordset &Files);
    // The files of dbName from the results of sp_helpdb (its second result, closed after),
    // when it listed them: sets DBName, starts the log bar at 0 and loads them.
    void LoadFiles(const db::Results &helpdb, const QString &dbName);
    // The log figures of DBName from DBCC SQLPERF ( LOGSPACE ).
    void LoadLogSpace();

    // The grid's rows, in the grid's order; the grid's table is open once LoadFiles ran.
    bool FilesOpen() const { return FOpen; }
    const QList<TFileRow> &Files() const { return mdFiles; }
    // The row of the grid's current line; null when there is none.
    const TFileRow *CurrentFile() const;

    // Draws one cell of the grid: a bar in "Space usage" for data files, "n/a" for the others.
    void dbgFilesDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index);
    void pbTransPaint();

    std::unique_ptr<Ui::TFrameDBFiles> ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGrid();

    QList<TFileRow> mdFiles;
    bool FOpen = false;
};

#pragma once

#include "db/ObjectName.h"
#include "objtools/scriptgen/ScriptWriter.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QCheckBox;
class QListWidget;
class TAppOpts;
namespace Ui
{
class TFrmScript;
}
namespace db
{
class Connection;
}

// "Genereate SQL Script": the options of a script of the current database and the run that
// writes it. The run works over the session connection on a worker thread, so the window
// keeps painting and shows each object as it goes; Stop ends it at the next object. The file
// is written whole or not at all, and a finished .sql or .txt file is handed to the desktop.
class TFrmScript : public QDialog
{
    Q_OBJECT

public:
    TFrmScript(db::Connection &connection, const TAppOpts &opts, QWidget *parent = nullptr);
    ~TFrmScript() override;

    // The options of the window's controls, as a run reads them.
    ScriptOptions CurrentOptions() const;
    bool Running() const { return m_running; }

    std::unique_ptr<Ui::TFrmScript> ui;
    // The database's user tables as the last run's Tables or Triggers section read them.
    QList<db::ObjectName> FTableNames;

public slots:
    void btnGoClick();
    void btnStopClick();
    void btnBrowseClick();
    // A kind box drawn grey while unchecked and black while checked.
    void cbRulesClick(QCheckBox *box);
    // "Select All" (tag 1) and "Unselect All" (tag 0) on the list of their page.
    void selectAll(QListWidget *list, bool checked);
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

    // The Extended SP tab: the procedures of sp_helpextendedproc but the server's own.
    void FillExtSPList();
    // The Users tab: roles first, then users, each checkable, a role marked by its icon.
    void LoadUsers();

private:
    void fillInsertTables();
    void setRunning(bool running);

    db::Connection &m_connection;
    QString m_dbName;
    bool m_showOwner = false;
    bool m_avoidDtProc = false;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    // The writer of the run in progress, for Stop.
    ScriptWriter *m_writer = nullptr;
};

// Opens the window for the session's database, modally.
void ShowGenScript();

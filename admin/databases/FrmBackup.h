#pragma once

#include "admin/databases/DatabaseRules.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmBackup;
class TFrmMediaCont;
} // namespace Ui
namespace db
{
class Connection;
}

// "DataBase backup": a full or differential backup of one database to a file on the server,
// appended or overwriting, under an optional name. A long backup runs under the wait window,
// whose Stop cancels it. Modal; works on the session connection.
class TFrmBackup : public QDialog
{
    Q_OBJECT

public:
    TFrmBackup(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmBackup() override;

    std::unique_ptr<Ui::TFrmBackup> ui;

    void LoadBackupDatabases(const QString &DBName);
    void LoadDefaultBackupDir();
    // What the controls ask for.
    BackupRequest Request() const;
    void RunBackup();
    bool Running() const { return m_running; }

public slots:
    void ceToButtonClick();
    void ceToChange();
    void RxSpeedButton1Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Reads column 1 of the first row of a registry read; false when it raised or gave no rows.
    bool readRegistry(const QString &statement, QString *value);

    db::Connection &m_connection;
    bool m_running = false;
};

// "Media contents": the label and the backup sets of one backup file. Modal.
class TFrmMediaCont : public QDialog
{
    Q_OBJECT

public:
    TFrmMediaCont(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmMediaCont() override;

    std::unique_ptr<Ui::TFrmMediaCont> ui;

    void LoadMediaContents(const QString &Path);

private:
    db::Connection &m_connection;
};

// The databases window's Backup..., with its selected database or none.
void ShowBackup(const QString &DBName);
void ShowMediaContents(const QString &Path);

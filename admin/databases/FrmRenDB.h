#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmRenDB;
}
namespace db
{
class Connection;
}

// "Rename DataBase" (mode 0) and "Take DB on/offline" (mode 1): one database at a time, each
// server step logged. The rename works on a connection of its own to master, the on/offline
// switch on the session connection. Modal.
class TFrmRenDB : public QDialog
{
    Q_OBJECT

public:
    TFrmRenDB(int Mode, const QString &DBName, db::Connection &session, QWidget *parent = nullptr);
    ~TFrmRenDB() override;

    std::unique_ptr<Ui::TFrmRenDB> ui;

    void LoadRenDBNames();
    void RenameDatabase();
    void SetDatabaseOnOff();
    void AddLogLine(const QString &Text, bool Append);
    // The dialog's own connection (the rename's).
    db::Connection &ds() const { return *m_ds; }

public slots:
    void btnGoClick();
    void EnableApply();

private:
    // Runs one statement and logs how it went; false when it failed.
    bool runStep(db::Connection &connection, const QString &logText, const QString &statement);

    int FMode = 0;
    QString FDBName;
    db::Connection &m_session;
    std::unique_ptr<db::Connection> m_ds;
};

void ShowRenDB(int Mode, const QString &DBName);

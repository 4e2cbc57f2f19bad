#pragma once

#include "db/AsyncFetch.h"
#include "db/Connection.h"
#include "workbench/bulk/BcpCommand.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui
{
class TFrmBulk;
}

// "BCP Insert": loads a data file that lies on the server into a table of the current
// database. The bcp command line is built from the window's settings and run through
// xp_cmdshell on a connection of the window's own, opened on a copy of the session's
// connection string; its output is read on the data layer's worker while the window shows
// the last line, and is offered for reading when the load ends.
class TFrmBulk : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmBulk(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmBulk() override;

    Ui::TFrmBulk *ui() const { return m_ui.get(); }

    // The tables of the database, the given one chosen when it is among them.
    void FillTables(const QString &tableName);
    // The load the settings describe, with the session's facts.
    BcpSettings Settings() const;
    bool IsRunning() const { return ds.isRunning(); }
    // The output of the last load, for reading, and whether it succeeded.
    QString ResultText() const { return FResult; }
    bool Succeeded() const { return FSucceeded; }
    db::AsyncFetch &Fetch() { return ds; }

    void Button1Click();
    void feFileButtonClick();
    void lblProgClick();
    void UpdateApply();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SetStatus(const QString &text, bool link = false);
    void dsFetchProgress(qint64 progress, qint64 maxProgress, const QVariantList &lastRow);
    void dsFetchComplete();
    void dsFetchFailed(const QString &message, const db::ErrorList &errors);
    void Finish();

    std::unique_ptr<Ui::TFrmBulk> m_ui;
    QPointer<db::Connection> FConnection; // the connection the window was opened with
    db::Connection cnt;                   // the load's own connection
    db::AsyncFetch ds{&cnt};
    QString FResult;
    bool FSucceeded = false;
};

// Opens the window on the connection (the main window passes the session connection and no
// table) and shows it; returns the window, which frees itself when closed.
TFrmBulk *ShowBulkInsert(db::Connection &connection, const QString &tableName);

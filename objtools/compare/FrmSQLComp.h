#pragma once

#include "db/Connection.h"
#include "objtools/compare/CompareRules.h"

#include <QDialog>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui
{
class TFrmSQLComp;
}

// "SQL Compare": checks the chosen objects of the current database (the master side, over the
// session connection) against a second server and database (the slave side, over a connection
// of its own): missing objects, texts that differ after the chosen normalisation, texts that
// cannot be read. A wizard of three pages: slave server, objects, result. The run pumps events
// between objects with everything but Stop disabled; closing the window stops it first.
// The slave's connection string lives in this window only: it is never written anywhere.
class TFrmSQLComp : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSQLComp(db::Connection &session, QWidget *parent = nullptr);
    ~TFrmSQLComp() override;

    std::unique_ptr<Ui::TFrmSQLComp> ui;
    // The object lists of the nine tabs, in tab order.
    QList<QTreeWidget *> Lists;
    db::Connection cntSlave;
    bool FStop = false;
    bool IsRunning() const { return FRunning; }

    // Roles of the list and result rows.
    static constexpr int NameRole = Qt::UserRole;
    static constexpr int TableRole = Qt::UserRole + 1;
    static constexpr int KindRole = Qt::UserRole + 2;
    static constexpr int OutcomeRole = Qt::UserRole + 3;

    QString SlaveConnectionString() const;
    void FillObjectLists();
    void RunCompare();
    QList<CompareResultRow> ResultRows() const;
    void SaveReport(const QString &fileName) const;

public slots:
    void cbDbNameChange();
    void btnNextClick();
    void btnPrevClick();
    void Button1Click(bool check); // every tab
    void Button2Click(bool check); // the active tab
    void btnStrClick();
    void btnStopClick();
    void btnSaveClick();
    void lvResultDblClick();
    // While a run goes on: stops it, and closes once it has ended.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CompareObject(int Kind, const CompareItem &Item);
    void AddResult(int Kind, const CompareItem &Item, CompareOutcome Outcome);
    void showPage(int index);
    void setRunning(bool running);
    CompareOptions options() const;

    db::Connection &m_session;
    bool m_showOwner = true;
    bool FRunning = false;
    bool FClosePending = false;
};

void ShowSQLComp();

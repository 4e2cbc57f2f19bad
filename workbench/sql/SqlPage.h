#pragma once

#include "db/Connection.h"
#include "db/DbError.h"

#include <QList>
#include <QObject>
#include <QPointer>

class TFrmReview;
class TSqlHistoryPage;
class QTableView;
class QWidget;
namespace db
{
class AsyncFetch;
class RecordsetModel;
} // namespace db

// The "SQL" page of the main window: Open (F5) and Execute (Ctrl+F5) of the editor text,
// the result tabs "Record Set #n", the text output, the busy and row-count indicators, the
// command timeout, Cancel, and the transaction menu with its indicators.
//
// A run goes to the session connection on the data layer's worker thread, so the window
// keeps painting: the grid of each result shows its first rows as soon as they arrive and
// grows while the rest comes; Cancel stops the run and keeps the rows shown.
class TSqlPage : public QObject
{
    Q_OBJECT
public:
    TSqlPage(TFrmReview &window, TSqlHistoryPage *history);
    ~TSqlPage() override;

    // Open (Tag 101) or Execute (any other Tag) of the selection, or of the whole editor
    // text when nothing is selected.
    void btnOpenClick(QObject *Sender);
    void btnCancelClick();
    void btnToGrigClick(QObject *Sender);
    void ClearRecordsetTabs();
    void miSTranClick();
    void miCTranClick();
    void miRTranClick();
    void ConnectBeginTransComplete(int level);
    void ConnectCommitTransComplete();

    bool IsRunning() const { return m_running; }
    // The recordset of the grid on the active result tab, or null.
    db::RecordsetPtr CurrentRecordset() const;
    // The SQL page's dataset is open and not empty.
    bool QueryDataPresent() const;
    // The result tabs shown: caption and recordset, in order.
    struct ResultTab {
        QString caption;
        db::RecordsetPtr recordset;
    };
    QList<ResultTab> ResultTabs() const;

signals:
    // A run ended (success, failure or cancel), after its results and errors were shown.
    void runFinished(bool succeeded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tab {
        QWidget *page = nullptr;
        QTableView *grid = nullptr;
        db::RecordsetModel *model = nullptr;
        db::RecordsetPtr recordset;
    };
    TFrmReview &m_window;
    TSqlHistoryPage *m_history;
    db::AsyncFetch *m_fetch = nullptr;
    db::RecordsetModel *m_firstModel = nullptr; // qDataSet on dbgSql
    QList<Tab> m_tabs;                          // the tabs after the first
    bool m_running = false;
    bool m_open = false;     // the run is an Open
    bool m_textMode = false; // text output chosen when the run started
    QString m_editorText;    // the whole editor text at the start of the run

    void setBusy(bool busy);
    void AddRecordsetTab(const db::RecordsetPtr &rs, int number);
    void resultArrived(int position, const db::RecordsetPtr &rs);
    void runEnded(bool ok, const QString &message, const db::ErrorList &errors);
    void writeTextOutput(const db::ErrorList &errors);
    void connectionChanged();
    void showTransaction(int level);
    void syncTransaction();
};

// Builds the SQL and history pages on the main window and wires them to it.
void InstallSqlPages(TFrmReview &window);

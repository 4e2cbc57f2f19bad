#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TFrmReview;

// The "SQL History" page of the main window: the grid sgHist (one entry a row, oldest
// first; an empty history is one empty row), the preview under it, Previous and Next, and
// the history file, loaded at the first showing and written at shut-down.
class TSqlHistoryPage : public QObject
{
    Q_OBJECT
public:
    explicit TSqlHistoryPage(TFrmReview &window);

    QStringList Entries() const;
    int CurrentRow() const;
    // Adds the editor text that ran by the add rule and selects its entry.
    void AddHistory(const QString &text);

    // Reads the window's history file into the grid (entries appended) and remembers what it
    // read.
    void LoadSqlHistory();
    // Writes the history file at shut-down, only when the history changed. The file is read
    // again first: what another run wrote into it meanwhile, or a file this run did not read,
    // is merged with this run's entries (MergeSqlHistory), never cut short. A file that cannot
    // be read is left alone; a failure is reported and keeps the old file.
    void SaveSqlHistory();

    void sgHistClick();
    void sgHistDblClick();
    void HistoryStep(int delta);
    void DeleteCurrentEntry();
    void ClearSQLHistory1Click();
    void miClearSQLClick();
    void FormResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFrmReview &m_window;
    QString m_loadedFrom;     // the file the grid was loaded from
    QStringList m_loadedFile; // the entries read from it
    QStringList m_baseline;   // the history after loading: a change is measured from it

    void setEntries(const QStringList &entries, int current);
    void selectRow(int row);
};

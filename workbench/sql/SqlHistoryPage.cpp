#include "workbench/sql/SqlHistoryPage.h"

#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/SqlHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace
{
const QString Unavailable = QStringLiteral("Unavailable.");
} // namespace

TSqlHistoryPage::TSqlHistoryPage(TFrmReview &window) : QObject(&window), m_window(window)
{
    QTableWidget *grid = window.sgHist;
    grid->setColumnCount(1);
    grid->setWordWrap(true);
    grid->verticalHeader()->setDefaultSectionSize(40);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setShowGrid(false);
    if (grid->rowCount() == 0)
        setEntries({QString()}, 0);
    m_baseline = Entries();
    window.btnPrev->setToolTip(QStringLiteral("Previos SQL"));
    window.btnNext->setToolTip(QStringLiteral("Next SQL"));
    window.btnPrev->setEnabled(true);
    window.btnNext->setEnabled(true);
    grid->installEventFilter(this);

    connect(grid, &QTableWidget::itemSelectionChanged, this, guard([this] { sgHistClick(); }, grid));
    connect(grid, &QTableWidget::cellDoubleClicked, this, guard([this] { sgHistDblClick(); }, grid));
    connect(window.btnPrev, &QToolButton::clicked, this, guard([this] { HistoryStep(-1); }, window.btnPrev));
    connect(window.btnNext, &QToolButton::clicked, this, guard([this] { HistoryStep(1); }, window.btnNext));
    window.SetToolEntry(window.ClearSQLHistory1, [this](const QString &) { ClearSQLHistory1Click(); });
    window.SetToolEntry(window.miClearSQL, [this](const QString &) { miClearSQLClick(); });
    window.OnLoadHistory = [this] { LoadSqlHistory(); };
    window.OnSaveHistory = [this] { SaveSqlHistory(); };
    window.OnHistoryPageShown = [this] { FormResize(); };
}

QStringList TSqlHistoryPage::Entries() const
{
    return m_window.HistoryEntries();
}

int TSqlHistoryPage::CurrentRow() const
{
    return m_window.sgHist->currentRow();
}

void TSqlHistoryPage::setEntries(const QStringList &entries, int current)
{
    QTableWidget *grid = m_window.sgHist;
    const QSignalBlocker block(grid);
    grid->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        if (QTableWidgetItem *item = grid->item(row, 0))
            item->setText(entries[row]);
        else
            grid->setItem(row, 0, new QTableWidgetItem(entries[row]));
    }
    selectRow(current);
}

void TSqlHistoryPage::selectRow(int row)
{
    QTableWidget *grid = m_window.sgHist;
    {
        const QSignalBlocker block(grid);
        grid->setCurrentCell(row, 0);
    }
    sgHistClick();
}

void TSqlHistoryPage::AddHistory(const QString &text)
{
    QStringList entries = Entries();
    const int row = AddHistoryEntry(entries, text);
    setEntries(entries, row);
}

void TSqlHistoryPage::LoadSqlHistory()
{
    QStringList read;
    QString error;
    if (!ReadSqlHistoryFile(m_window.FHistFile, &read, &error)) {
        ShowErrorText(QStringLiteral("The SQL history could not be read from %1: %2")
                          .arg(QDir::toNativeSeparators(m_window.FHistFile), error));
        return;
    }
    QStringList entries = Entries();
    for (const QString &entry : std::as_const(read))
        AppendHistoryEntry(entries, entry);
    m_loadedFrom = m_window.FHistFile;
    m_loadedFile = read;
    setEntries(entries, 0);
    m_baseline = Entries();
}

void TSqlHistoryPage::SaveSqlHistory()
{
    const QString path = m_window.FHistFile;
    if (path.isEmpty())
        return;
    const QStringList mine = Entries();
    const bool sameFile = path == m_loadedFrom;
    // Unchanged, the file stays as it is; a history taken to another file goes there too.
    const bool empty = std::all_of(mine.begin(), mine.end(), [](const QString &e) { return e.isEmpty(); });
    if (mine == m_baseline && (sameFile || empty))
        return;
    const auto failed = [&path](const QString &reason) {
        ShowErrorText(QStringLiteral("The SQL history could not be written to %1: %2")
                          .arg(QDir::toNativeSeparators(path), reason));
    };
    QStringList onDisk;
    QString error;
    if (QFileInfo::exists(path) && !ReadSqlHistoryFile(path, &onDisk, &error)) {
        failed(QStringLiteral("the file could not be read (%1), so it was left as it is.").arg(error));
        return;
    }
    const QStringList merged = MergeSqlHistory(sameFile ? m_loadedFile : QStringList(), mine, onDisk);
    if (merged != onDisk || !QFileInfo::exists(path)) {
        if (!WriteSqlHistoryFile(path, merged, &error)) {
            failed(error);
            return;
        }
    }
    m_loadedFrom = path;
    m_loadedFile = merged;
    m_baseline = mine;
}

void TSqlHistoryPage::sgHistClick()
{
    QTableWidget *grid = m_window.sgHist;
    const int row = grid->currentRow();
    const QStringList entries = Entries();
    m_window.mmHDtls->setPlainText(row >= 0 && row < entries.size() ? entries[row] : QString());
    grid->viewport()->update();
    m_window.btnPrev->setToolTip(row > 0 ? entries[row - 1] : Unavailable);
    m_window.btnNext->setToolTip(row >= 0 && row + 1 < entries.size() ? entries[row + 1] : Unavailable);
}

void TSqlHistoryPage::sgHistDblClick()
{
    const int row = CurrentRow();
    const QStringList entries = Entries();
    m_window.Memo->clear();
    m_window.Memo->setText(row >= 0 && row < entries.size() ? entries[row] : QString());
    m_window.SetActivePage(m_window.tsSQL);
    m_window.pgCtrlChange(m_window.pgCtrl->currentIndex());
}

void TSqlHistoryPage::HistoryStep(int delta)
{
    const int row = CurrentRow();
    const int last = m_window.sgHist->rowCount() - 1;
    if (delta > 0 && row < last)
        selectRow(row + 1);
    else if (delta < 0 && row > 0)
        selectRow(row - 1);
    sgHistDblClick();
}

void TSqlHistoryPage::DeleteCurrentEntry()
{
    QStringList entries = Entries();
    const int row = DeleteHistoryEntry(entries, CurrentRow());
    setEntries(entries, row);
}

void TSqlHistoryPage::ClearSQLHistory1Click()
{
    setEntries({QString()}, 0);
}

void TSqlHistoryPage::miClearSQLClick()
{
    m_window.Memo->clear();
}

void TSqlHistoryPage::FormResize()
{
    m_window.sgHist->setColumnWidth(0, m_window.sgHist->viewport()->width());
}

bool TSqlHistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.sgHist && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        try {
            if (key == Qt::Key_Delete) {
                DeleteCurrentEntry();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                sgHistDblClick();
                return true;
            }
        } catch (...) {
            reportAppException(watched, std::current_exception());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

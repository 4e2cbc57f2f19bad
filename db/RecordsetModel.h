#pragma once

#include "db/Recordset.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

namespace db
{

// Shows a recordset in a view: one row per visible record, one column per field.
// Values are read from the packed rows on demand, so a million rows scroll freely.
// The display role is the display text; the edit role is the edit text (db/Value.h), and
// text given to setData is read as typed in an editor (valueFromText), at the field's full
// precision; a value of another kind is taken as it is.
// setData edits the record and posts it under the recordset's lock type (a new record is
// posted when the current record moves on, or by the window). A failed edit is
// not thrown through the view (Qt's item views do not pass exceptions on): setData
// cancels the edit, returns false and emits editFailed for the window to report.
//
// While the recordset is being fetched, the rows appended to it reach the views in growing
// steps: the first at once, the next after AnnounceIntervalMs, then at intervals as long as
// the time since the first, up to MaxAnnounceIntervalMs. Each announcement repaints the grid
// and lays out its header and scroll bars, and a million rows come in about two thousand
// blocks: a view hears of them twice in the first second and once a second after that.
// Every row is announced as soon as the fetch ends, and before any other change of the
// recordset's rows reaches the views, or the current record moves onto a row held back (for
// views connected to the recordset after the model). Until then rowCount() may be below the
// recordset's recordCount().
class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int AnnounceIntervalMs = 500;
    static constexpr int MaxAnnounceIntervalMs = 1000;

    enum Roles {
        RecordStatusRole = Qt::UserRole + 1, // db::RecordStatus as int
        IsNullRole,
        BookmarkRole,
    };

    explicit RecordsetModel(QObject *parent = nullptr);
    explicit RecordsetModel(RecordsetPtr recordset, QObject *parent = nullptr);

    void setRecordset(RecordsetPtr recordset);
    RecordsetPtr recordset() const { return m_rs; }
    // Text shown for a null value (empty by default).
    void setNullText(const QString &text) { m_nullText = text; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void editFailed(const QString &message, const db::ErrorList &errors);

private:
    RecordsetPtr m_rs;
    QString m_nullText;
    QList<QMetaObject::Connection> m_links;
    int m_unannounced = 0;      // rows at the end of the recordset's view not announced yet
    bool m_appendNow = false;   // the rows being appended are announced at once
    QTimer m_announceTimer;     // announces the rows held back
    QElapsedTimer m_firstShown; // since the first rows of this fetch were announced
    QElapsedTimer m_lastShown;  // since rows were last announced
    void link();
    // The least time between two announcements of a fetch's rows (valid once one was made).
    qint64 announceInterval() const;
    void rowsAboutToArrive(int first, int last);
    void rowsArrived(int first, int last);
    // Announces the rows held back, if any.
    void announceRows();
};

} // namespace db

#pragma once

#include "db/Recordset.h"

#include <QAbstractTableModel>

namespace db
{

// Shows a recordset in a view: one row per visible record, one column per field.
// Values are read from the packed rows on demand, so a million rows scroll freely.
// setData edits the record and posts it under the recordset's lock type (a new record is
// posted when the current record moves on, or by the window). A failed edit is
// not thrown through the view (Qt's item views do not pass exceptions on): setData
// cancels the edit, returns false and emits editFailed for the window to report.
class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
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
    void link();
};

} // namespace db

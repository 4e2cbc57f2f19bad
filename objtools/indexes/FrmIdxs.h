#pragma once

#include "db/ObjectName.h"
#include "objtools/indexes/IndexRules.h"
#include "workbench/shell/ToolWindow.h"

#include <QHash>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui
{
class TFrmIdxs;
}
namespace db
{
class Connection;
}

// "Indexes": every index and statistics entry of the user tables and views, with drop,
// rebuild, defragment and the extent map; its "Statistic Info" page shows and updates their
// statistics. One at a time; reads nothing until "Refresh".
class TFrmIdxs : public TToolWindow
{
    Q_OBJECT

public:
    TFrmIdxs(db::Connection &connection, QAction *launcher);
    ~TFrmIdxs() override;

    // On the cells of the General list that show an image: its number in the image list.
    static constexpr int ImageRole = Qt::UserRole + 3;

    // The table box's entries ("<All>" first) and whether "Defragment" is offered.
    void Prepare(const QStringList &tables, int serverVersion, bool showOwner);

    void RefreshIndexList();
    void btnShowStatClick();
    // Reads one entry's statistics over the private connection; never throws.
    void ReadStatistics(const QString &IndexName, const db::ObjectName &Table, bool IsStatistic,
                        TStatInfo &Info);
    const TStatInfo *StatInfo(const QTreeWidgetItem *row) const;

    std::unique_ptr<Ui::TFrmIdxs> ui;

public slots:
    void btnRefreshClick();
    void btnActionClick(bool rebuild);
    void btnDefrClick();
    void FlatButton2Click();
    void btnUpStatClick();
    void btUpdStatExClick();
    void lvStatChange();

private:
    struct Acted {
        QString name;
        db::ObjectName table;
        bool isStatistic = false;
    };
    // The rows the actions work on: the General list's selection while that page is active and
    // has one, else the statistics list's.
    QList<Acted> actedRows() const;
    void UpdateStatRow(QTreeWidgetItem *Item, const TStatInfo &Info);
    void refreshActivePage();
    void openPrivateConnection();

    db::Connection &m_connection;
    std::unique_ptr<db::Connection> cnt; // the private connection of the statistics reads
    QString m_privateFailure;
    bool m_showOwner = true;
    QHash<const QTreeWidgetItem *, TStatInfo> m_stats;
};

void ShowIndexes(QAction *launcher);

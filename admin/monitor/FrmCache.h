#pragma once

#include "workbench/shell/ToolWindow.h"

#include <QStringList>

#include <memory>

namespace Ui
{
class TFrmCache;
}
namespace db
{
class Connection;
}

// "Cache Objects": the server's procedure cache with each entry's database, sorted on the
// server by the column whose title was clicked, the statement text of the selected entry, and
// emptying the cache. One at a time; reads over the session connection.
class TFrmCache : public TToolWindow
{
    Q_OBJECT

public:
    TFrmCache(db::Connection &connection, QAction *launcher, int timeoutSeconds);
    ~TFrmCache() override;

    void LoadCache();
    QString SortField() const { return m_sortField; }

    std::unique_ptr<Ui::TFrmCache> ui;

public slots:
    void RxSpeedButton1Click();
    void btnEnableClick();
    void dbgMainTitleBtnClick(int column);

private:
    void showSortMarker();

    db::Connection &m_connection;
    int m_timeout;
    QString m_sortField = QStringLiteral("DBN");
    QStringList m_texts; // the statement text of each row
};

// Opens the single Cache Objects window, loaded, on the session connection.
void ShowCachedObjects(QAction *launcher);

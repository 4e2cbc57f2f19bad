#pragma once

#include <QPointer>
#include <QTableView>
#include <QWidget>

class QAbstractItemModel;
class QToolButton;

// Where a navigator button moves the current row of a grid with rowCount rows; row is -1
// when no row is current. The result is -1 when there is nowhere to go.
enum class NavigatorMove { First, Prior, Next, Last };
int navigatorTarget(NavigatorMove move, int row, int rowCount);
// Whether the button can move from the current row at all.
bool navigatorEnabled(NavigatorMove move, int row, int rowCount);

// The flat record navigator of the connect popup: first, prior, next and last row of the
// grid that the main window points it at (the table view's or the SQL page's), or of none.
class TDbNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit TDbNavigator(QWidget *parent = nullptr);

    void SetDataSource(QTableView *grid);
    QTableView *DataSource() const { return m_grid; }

    QToolButton *Button(NavigatorMove move) const;
    void Move(NavigatorMove move);

private:
    void UpdateButtons();

    QPointer<QTableView> m_grid;
    QList<QToolButton *> m_buttons;
    QList<QMetaObject::Connection> m_watch;
};

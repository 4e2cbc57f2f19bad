#include "workbench/session/DbNavigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace
{

const NavigatorMove Moves[] = {NavigatorMove::First, NavigatorMove::Prior, NavigatorMove::Next,
                               NavigatorMove::Last};

} // namespace

int navigatorTarget(NavigatorMove move, int row, int rowCount)
{
    if (!navigatorEnabled(move, row, rowCount))
        return -1;
    switch (move) {
    case NavigatorMove::First:
        return 0;
    case NavigatorMove::Prior:
        return row - 1;
    case NavigatorMove::Next:
        return row + 1;
    case NavigatorMove::Last:
        return rowCount - 1;
    }
    return -1;
}

bool navigatorEnabled(NavigatorMove move, int row, int rowCount)
{
    if (rowCount <= 0)
        return false;
    if (row < 0)
        return move != NavigatorMove::Prior;
    if (move == NavigatorMove::First || move == NavigatorMove::Prior)
        return row > 0;
    return row < rowCount - 1;
}

TDbNavigator::TDbNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    const char *hints[] = {"First record", "Prior record", "Next record", "Last record"};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(icons[i]));
        button->setToolTip(QString::fromLatin1(hints[i]));
        const NavigatorMove move = Moves[i];
        connect(button, &QToolButton::clicked, this, [this, move] { Move(move); });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    layout->addStretch();
    UpdateButtons();
}

QToolButton *TDbNavigator::Button(NavigatorMove move) const
{
    return m_buttons.at(int(move));
}

void TDbNavigator::SetDataSource(QTableView *grid)
{
    for (const QMetaObject::Connection &c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_grid = grid;
    if (m_grid) {
        // The buttons follow the grid's current row and its rows as they come and go.
        m_watch.append(connect(m_grid, &QObject::destroyed, this, [this] { UpdateButtons(); }));
        if (QAbstractItemModel *model = m_grid->model()) {
            for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
                m_watch.append(connect(model, signal, this, [this] { UpdateButtons(); }));
            m_watch.append(
                connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); }));
        }
        if (m_grid->selectionModel())
            m_watch.append(connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                   [this] { UpdateButtons(); }));
    }
    UpdateButtons();
}

void TDbNavigator::Move(NavigatorMove move)
{
    if (!m_grid || !m_grid->model())
        return;
    const QModelIndex current = m_grid->currentIndex();
    const int target =
        navigatorTarget(move, current.isValid() ? current.row() : -1, m_grid->model()->rowCount());
    if (target < 0)
        return;
    m_grid->setCurrentIndex(m_grid->model()->index(target, current.isValid() ? current.column() : 0));
    UpdateButtons();
}

void TDbNavigator::UpdateButtons()
{
    const bool hasGrid = m_grid && m_grid->model();
    const int rows = hasGrid ? m_grid->model()->rowCount() : 0;
    const int row = hasGrid && m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    for (NavigatorMove move : Moves)
        Button(move)->setEnabled(navigatorEnabled(move, row, rows));
}

#pragma once

// Whether the texts a window shows fit the room they are given: labels, buttons, check boxes
// and radio buttons, group titles, tab titles, read-only boxes, drop-down lists, list headers
// and the items of lists and tables (font metrics against the room the style leaves the text;
// in a view that wraps its items, the lines against the row's height), and whether
// a label, button or box lies whole within the parts of the window that show it (a box past the
// right edge of a scroll area's view cannot be read). Only what is visible counts: show the page
// that should be checked.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace TextFits
{

inline QString plain(QString text)
{
    // A mnemonic's "&" takes no room; "&&" is one "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    return text.replace(u'\x01', u'&');
}

// How much of the widget's width its parents leave in view. Only the width counts: a row below
// the fold of a list that scrolls down is not cut.
inline int widthInView(const QWidget *w, const QWidget *window)
{
    int left = w->mapTo(window, QPoint()).x();
    int right = left + w->width();
    for (const QWidget *parent = w->parentWidget(); parent && parent != window;
         parent = parent->parentWidget()) {
        const int x = parent->mapTo(window, QPoint()).x();
        left = qMax(left, x);
        right = qMin(right, x + parent->width());
    }
    return qMax(0, qMin(right, window->width()) - qMax(left, 0));
}

// The room a view gives its items: the part of a cell in view against what its delegate needs
// for the text there, wrapped where the view wraps (a wrapped text then needs its lines'
// height). A column wholly scrolled out of view is not cut: scrolling to it shows it whole.
struct ItemOption : QAbstractItemView {
    using QAbstractItemView::initViewItemOption;
};

template <typename Check>
inline void checkCells(const QAbstractItemView *view, bool wraps, int column, const Check &check)
{
    const QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, column);
        const QRect cell = view->visualRect(index);
        // A row below the fold of a list that scrolls down is not cut.
        const QRect shown = cell.intersected(view->viewport()->rect());
        if (cell.isEmpty() || shown.isEmpty())
            continue;
        QStyleOptionViewItem option;
        (view->*&ItemOption::initViewItemOption)(&option);
        option.rect = cell;
        if (wraps)
            option.features |= QStyleOptionViewItem::WrapText;
        const QSize needed = view->itemDelegateForIndex(index)->sizeHint(option, index);
        const QString text = index.data().toString();
        check(text, needed.width(), shown.width());
        if (wraps && needed.height() > cell.height())
            check(text + QStringLiteral(" (lines)"), needed.height(), cell.height());
    }
}

// One line for each text that does not fit: "widget "text": needed > room"; empty when every
// text fits. The items of the lists named last are not looked at (data whose length the window
// cannot know, in columns the user sizes).
inline QStringList cutOff(QWidget *window, const QList<const QAbstractItemView *> &itemsNotChecked = {})
{
    QStringList out;
    const auto check = [&out](const QWidget *w, const QString &text, int needed, int room) {
        if (needed > room)
            out << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(needed).arg(room);
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
            qobject_cast<QComboBox *>(w)) {
            const int shown = widthInView(w, window);
            if (shown < w->width())
                out << QStringLiteral("%1: out of view, %2 of %3 pixels shown")
                           .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                          : w->objectName())
                           .arg(shown)
                           .arg(w->width());
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && itemsNotChecked.contains(view))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        QStyle *style = w->style();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
                continue;
            const int margins = 2 * label->margin() + qMax(0, label->indent());
            check(label, label->text(), fm.horizontalAdvance(plain(label->text())) + margins,
                  label->contentsRect().width());
        } else if (auto *push = qobject_cast<QPushButton *>(w)) {
            if (push->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            check(push, push->text(), fm.horizontalAdvance(plain(push->text())) + icon, room.width());
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            auto *button = static_cast<QAbstractButton *>(w);
            check(button, button->text(), button->sizeHint().width(), button->width());
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            check(tool, tool->text(), tool->sizeHint().width(), tool->width());
        } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
            if (box->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title =
                style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            check(box, box->title(), title.left() + fm.horizontalAdvance(plain(box->title())), box->width());
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            const int space = style->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                const QRect tab = tabs->tabRect(i);
                check(tabs, tabs->tabText(i), fm.horizontalAdvance(plain(tabs->tabText(i))) + space,
                      tab.width());
                check(tabs, tabs->tabText(i), tab.right(), tabs->width() - 1);
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A box the user types into has room for ten characters at least (what is typed may
            // then scroll); one that only shows a value shows it whole.
            if (qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) ||
                qobject_cast<QComboBox *>(edit->parentWidget()))
                continue;
            if (!edit->isReadOnly()) {
                check(edit, QStringLiteral("(ten characters)"), fm.horizontalAdvance(QString(10, u'x')),
                      edit->width());
                continue;
            }
            if (edit->displayText().isEmpty())
                continue;
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth =
                edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
            QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            room = room.marginsRemoved(edit->textMargins());
            check(edit, edit->displayText(), fm.horizontalAdvance(edit->displayText()), room.width() - 2 * 2);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (combo->isEditable())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = false;
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i)
                check(combo, combo->itemText(i), fm.horizontalAdvance(combo->itemText(i)), field.width());
        } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
            if (header->orientation() != Qt::Horizontal || !header->model())
                continue;
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                const QString text = header->model()->headerData(c, Qt::Horizontal).toString();
                check(header, text, header->sectionSizeHint(c), header->sectionSize(c));
            }
        } else if (auto *table = qobject_cast<QTableView *>(w)) {
            if (!table->model())
                continue;
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                if (!table->isColumnHidden(c))
                    checkCells(table, table->wordWrap(), c, [&](const QString &text, int needed, int room) {
                        check(table, text, needed, room);
                    });
            }
        } else if (auto *tree = qobject_cast<QTreeView *>(w)) {
            if (!tree->model())
                continue;
            if (tree->wordWrap()) {
                for (int c = 0; c < tree->model()->columnCount(); ++c) {
                    if (!tree->isColumnHidden(c))
                        checkCells(tree, true, c, [&](const QString &text, int needed, int room) {
                            check(tree, text, needed, room);
                        });
                }
                continue;
            }
            for (int c = 0; c < tree->model()->columnCount(); ++c) {
                if (tree->isColumnHidden(c))
                    continue;
                // The widest item of the column, named by its text.
                QString widest;
                for (int r = 0; r < tree->model()->rowCount(); ++r) {
                    const QString text = tree->model()->index(r, c).data().toString();
                    if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widest))
                        widest = text;
                }
                const int room = tree->header()->stretchLastSection() && c == tree->header()->count() - 1 &&
                                         !tree->header()->isVisible()
                                     ? tree->viewport()->width()
                                     : tree->columnWidth(c);
                check(tree, widest, static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(c), room);
            }
        } else if (auto *list = qobject_cast<QListView *>(w)) {
            if (!list->model() || list->model()->rowCount() == 0)
                continue;
            QString widest;
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QString text = list->model()->index(r, 0).data().toString();
                if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widest))
                    widest = text;
            }
            check(list, widest, static_cast<QAbstractItemView *>(list)->sizeHintForColumn(0),
                  list->viewport()->width());
        }
    }
    return out;
}

// Shows the window and lists what is cut off in it, each line headed by its title.
inline QStringList cutOffShown(QWidget *window, const QList<const QAbstractItemView *> &itemsNotChecked = {})
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return {QStringLiteral("not shown: ") + window->windowTitle()};
    QStringList out;
    for (const QString &text : cutOff(window, itemsNotChecked))
        out << window->windowTitle() + QStringLiteral(": ") + text;
    return out;
}

} // namespace TextFits

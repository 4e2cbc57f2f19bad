#include "workbench/shell/FrmError.h"
#include "ui_FrmError.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace
{
// A value longer than its column goes on over more lines, and its row is as tall as they are
// (the list asks an item for its height without its column's width).
class WrappedValues : public QStyledItemDelegate
{
public:
    explicit WrappedValues(QTreeView *list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem wrapped = option;
        wrapped.rect.setSize({m_list->columnWidth(index.column()), qMax(option.rect.height(), 1)});
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeView *m_list;
};
} // namespace

TFrmError::TFrmError(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFrmError>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_ui->imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size));
    m_ui->lvErr->installEventFilter(this);
    m_ui->lvErr->header()->setStretchLastSection(false);
    m_ui->lvErr->setItemDelegate(new WrappedValues(m_ui->lvErr));
    m_ui->lvErr->viewport()->installEventFilter(this);
}

TFrmError::~TFrmError() = default;

void TFrmError::SetRows(const QList<ErrorRow> &rows)
{
    QTreeWidget *list = m_ui->lvErr;
    list->clear();
    for (const ErrorRow &row : rows)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{row.first, row.second}));
    // Wide enough for the longest value on one line, as far as the screen allows; a value
    // longer than that goes on over more lines of its row.
    list->setWordWrap(false);
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    layout()->activate();
    const int chrome =
        width() - list->viewport()->width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int needed = chrome + list->columnWidth(0) + list->columnWidth(1);
    resize(qBound(width(), needed, qMax(width(), widestOnScreen(this))), height());
    list->setWordWrap(true);
    fitValues();
}

void TFrmError::fitValues()
{
    // The values take the room the captions leave; their rows grow to the lines they need.
    QTreeWidget *list = m_ui->lvErr;
    list->setColumnWidth(1, qMax(list->viewport()->width() - list->columnWidth(0), 0));
    list->doItemsLayout();
}

QList<ErrorRow> TFrmError::Rows() const
{
    QList<ErrorRow> rows;
    for (int i = 0; i < m_ui->lvErr->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ui->lvErr->topLevelItem(i);
        rows.append({item->text(0), item->text(1)});
    }
    return rows;
}

void TFrmError::CopySelectedValue()
{
    const QList<QTreeWidgetItem *> selected = m_ui->lvErr->selectedItems();
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected.first()->text(1));
}

bool TFrmError::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->lvErr->viewport() && event->type() == QEvent::Resize)
        fitValues();
    // The list would copy its current cell by itself; the window copies the selected row's value.
    if (watched == m_ui->lvErr && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        CopySelectedValue();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace
{
void showRows(const QList<ErrorRow> &rows)
{
    TFrmError box(QApplication::activeWindow());
    box.SetRows(rows);
    centerOnMainWindow(&box);
    ModalBox::exec(&box);
}
} // namespace

void ShowAdoErrors(const std::exception *e, const db::ErrorList &sessionErrors, const QString &note)
{
    TSQLErrors errors;
    CollectAdoErrors(errorsToShow(e, sessionErrors), errors);
    const QString message = e ? ExceptionMessage(*e) : QString();
    showRows(errorRows(e ? &message : nullptr, errors, note));
}

void ShowAdoErrors(const std::exception *e, const db::Connection *session, const QString &note)
{
    ShowAdoErrors(e, session ? session->errors() : db::ErrorList{}, note);
}

void ShowErrorText(const QString &text, const QString &note)
{
    showRows(textErrorRows(text, note));
}

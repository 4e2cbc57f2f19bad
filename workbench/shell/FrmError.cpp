#include "workbench/shell/FrmError.h"
#include "ui_FrmError.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyle>

TFrmError::TFrmError(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFrmError>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_ui->imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size));
    m_ui->lvErr->installEventFilter(this);
}

TFrmError::~TFrmError() = default;

void TFrmError::SetRows(const QList<ErrorRow> &rows)
{
    m_ui->lvErr->clear();
    for (const ErrorRow &row : rows)
        m_ui->lvErr->addTopLevelItem(new QTreeWidgetItem(QStringList{row.first, row.second}));
    m_ui->lvErr->resizeColumnToContents(0);
    m_ui->lvErr->resizeColumnToContents(1);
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

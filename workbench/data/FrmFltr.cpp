#include "workbench/data/FrmFltr.h"

#include "ui_FrmFltr.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

TFrmFltr::TFrmFltr(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFrmFltr>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    m_ui->sgParam->horizontalHeader()->setStretchLastSection(true);
    m_ui->btnUseFilter->setAutoExclusive(false);
    connectGuarded(m_ui->btnApply, &QPushButton::clicked, this, &TFrmFltr::btnApplyClick);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    for (QAbstractButton *b :
         {static_cast<QAbstractButton *>(m_ui->rbStart), static_cast<QAbstractButton *>(m_ui->rbWhole),
          static_cast<QAbstractButton *>(m_ui->rbAny), static_cast<QAbstractButton *>(m_ui->chbCase),
          static_cast<QAbstractButton *>(m_ui->btnUseFilter)})
        connect(b, &QAbstractButton::clicked, this, &TFrmFltr::rgPartsClick);
    connect(m_ui->sgParam, &QTableWidget::cellChanged, this, &TFrmFltr::sgParamSetEditText);
    SetDataSet(nullptr);
}

TFrmFltr::~TFrmFltr() = default;

void TFrmFltr::SetDataSet(db::Recordset *dataSet)
{
    m_loading = true;
    m_dataSet = dataSet;
    QTableWidget *grid = m_ui->sgParam;
    grid->clearContents();
    const QStringList names = dataSet ? FilterFieldNames(dataSet->fieldInfos()) : QStringList();
    grid->setRowCount(qMax(1, int(names.size())));
    for (int row = 0; row < grid->rowCount(); ++row) {
        auto *label = new QTableWidgetItem(names.value(row));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, 0, label);
        grid->setItem(row, 1, new QTableWidgetItem());
    }
    m_ui->btnUseFilter->setChecked(false);
    m_loading = false;
    fitFields();
}

void TFrmFltr::fitFields()
{
    // The field names whole, and a criterion as wide as designed beside them, with no scrolling
    // sideways between the two (as far as the screen allows).
    QTableWidget *grid = m_ui->sgParam;
    QHeaderView *header = grid->horizontalHeader();
    const int designed = header->defaultSectionSize();
    header->resizeSection(0,
                          qMax(designed, static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(0)));
    const int frame =
        2 * grid->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    const int others = sizeHint().width() - grid->sizeHint().width();
    grid->setMinimumWidth(qMin(header->sectionSize(0) + designed + frame, widestOnScreen(this) - others));
}

FilterParts TFrmFltr::Parts() const
{
    if (m_ui->rbWhole->isChecked())
        return FilterParts::WholeField;
    if (m_ui->rbAny->isChecked())
        return FilterParts::AnyPart;
    return FilterParts::StartOfField;
}

bool TFrmFltr::UseFilter() const
{
    return m_ui->btnUseFilter->isChecked();
}

bool TFrmFltr::MatchRow(int row, const db::Recordset &dataSet, db::Recordset::Bookmark record) const
{
    const QTableWidgetItem *label = m_ui->sgParam->item(row, 0);
    const QTableWidgetItem *criterion = m_ui->sgParam->item(row, 1);
    const int col = label ? dataSet.fieldIndex(label->text()) : -1;
    if (col < 0 || !criterion)
        return false;
    const QString text = dataSet.isNullOf(record, col) ? QString() : dataSet.displayTextOf(record, col);
    return MatchCriterion(text, criterion->text(), Parts(), m_ui->chbCase->isChecked());
}

bool TFrmFltr::Accepts(const db::Recordset &dataSet, db::Recordset::Bookmark record) const
{
    for (int row = 0; row < m_ui->sgParam->rowCount(); ++row) {
        const QTableWidgetItem *criterion = m_ui->sgParam->item(row, 1);
        if (criterion && !criterion->text().isEmpty() && !MatchRow(row, dataSet, record))
            return false;
    }
    return true;
}

void TFrmFltr::rgPartsClick()
{
    m_ui->btnApply->setEnabled(true);
}

void TFrmFltr::sgParamSetEditText(int row, int column)
{
    if (m_loading)
        return;
    const QTableWidgetItem *item = m_ui->sgParam->item(row, column);
    if (column == 1 && item && !item->text().isEmpty())
        m_ui->btnUseFilter->setChecked(true);
    m_ui->btnApply->setEnabled(true);
}

void TFrmFltr::btnApplyClick()
{
    // A criterion still being typed counts.
    if (QWidget *editor = m_ui->sgParam->focusWidget(); editor && editor != m_ui->sgParam)
        m_ui->sgParam->setFocus();
    if (m_dataSet) {
        if (m_dataSet->filtered() == UseFilter())
            m_dataSet->refreshView();
        else
            m_dataSet->setFiltered(UseFilter());
    }
    m_ui->btnApply->setEnabled(false);
}

void TFrmFltr::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_ui->sgParam->hasFocus()) {
        guard([this] { btnApplyClick(); }, this)();
        return;
    }
    QDialog::keyPressEvent(event);
}

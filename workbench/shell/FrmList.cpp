#include "workbench/shell/FrmList.h"
#include "ui_FrmList.h"

#include "platform/ModalBox.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>

TFrmList::TFrmList(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFrmList>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
}

TFrmList::~TFrmList() = default;

QStringList TFrmList::SelectedEntries() const
{
    QStringList chosen;
    for (int i = 0; i < m_ui->lbMain->count(); ++i) {
        if (m_ui->lbMain->item(i)->isSelected())
            chosen.append(m_ui->lbMain->item(i)->text());
    }
    return chosen;
}

bool SelectFromList(QStringList &items)
{
    TFrmList box(QApplication::activeWindow());
    box.ui()->lbMain->addItems(items);
    centerOnMainWindow(&box);
    if (ModalBox::exec(&box) != QDialog::Accepted)
        return false;
    items = box.SelectedEntries();
    return true;
}

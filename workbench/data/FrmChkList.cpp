#include "workbench/data/FrmChkList.h"

#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "ui_FrmChkList.h"
#include "workbench/data/TableDataRules.h"

TFrmChkList::TFrmChkList(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFrmChkList>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    for (QToolButton *button : {m_ui->SpeedButton1, m_ui->SpeedButton2})
        connect(button, &QToolButton::clicked, this, [this, button] { SpeedButton1Click(button); });
}

TFrmChkList::~TFrmChkList() = default;

void TFrmChkList::SetFields(const db::Recordset *dataSet)
{
    m_ui->cbFields->clear();
    m_result.clear();
    if (!dataSet)
        return;
    for (const QString &name : dataSet->fieldNames()) {
        auto *item = new QListWidgetItem(name, m_ui->cbFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

QString TFrmChkList::DropDown(QWidget *control)
{
    resize(control->width(), height());
    move(control->mapToGlobal(QPoint(0, control->height())));
    ModalBox::exec(this);
    return m_result.trimmed();
}

void TFrmChkList::SpeedButton1Click(QObject *sender)
{
    if (sender->property("Tag").toInt() == 1) {
        QStringList checked;
        for (int i = 0; i < m_ui->cbFields->count(); ++i)
            if (m_ui->cbFields->item(i)->checkState() == Qt::Checked)
                checked << m_ui->cbFields->item(i)->text();
        m_result = JoinChosenFields(checked);
    }
    accept();
}

#include "workbench/session/frmSQLServers.h"
#include "ui_frmSQLServers.h"

#include "platform/ModalBox.h"
#include "workbench/shell/HourGlass.h"

TfrmSQLServers::TfrmSQLServers(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSQLServers>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    connect(m_ui->lbMain, &QListWidget::itemSelectionChanged, this,
            [this] { m_ui->btnOk->setEnabled(!m_ui->lbMain->selectedItems().isEmpty()); });
}

TfrmSQLServers::~TfrmSQLServers() = default;

void TfrmSQLServers::FillServers(const platform::ServerLookup &lookup)
{
    try {
        m_ui->lbMain->addItems(platform::listSqlServers(lookup));
    } catch (...) {
        // The list is a convenience: whatever cannot be looked up is simply not offered.
    }
}

QString TfrmSQLServers::SelectedServer() const
{
    const QList<QListWidgetItem *> items = m_ui->lbMain->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

void SelectSqlServer(QString &name, const platform::ServerLookup &lookup, QWidget *parent)
{
    name.clear();
    TfrmSQLServers dlg(parent);
    {
        HourGlass wait;
        dlg.FillServers(lookup);
    }
    if (ModalBox::exec(&dlg) == QDialog::Accepted)
        name = dlg.SelectedServer();
}

#include "objtools/indexes/FrmUpdStat.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmUpdStat.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

TFrmUpdStat::TFrmUpdStat(db::Connection &connection, const db::ObjectName &table, bool showOwner,
                         const QString &entry, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmUpdStat>()), FConnection(connection), m_table(table)
{
    ui->setupUi(this);
    ui->edTbl->setText(table.caption(showOwner));
    ui->edIdx->setText(entry);
    connect(ui->rbFull, &QRadioButton::toggled, this, [this] { rbFullClick(); });
    connect(ui->rbSample, &QRadioButton::toggled, this, [this] { rbFullClick(); });
    for (QRadioButton *item : {ui->rbAffIndex, ui->rbAffColumns, ui->rbAffAll})
        connect(item, &QRadioButton::toggled, this, [this] { rgAffClick(); });
    connectGuarded(ui->Button1, &QPushButton::clicked, this, &TFrmUpdStat::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    if (WorkbenchHost *host = Workbench())
        move(host->mainWidget()->frameGeometry().center() - rect().center());
}

TFrmUpdStat::~TFrmUpdStat() = default;

void TFrmUpdStat::rbFullClick()
{
    ui->edPer->setEnabled(ui->rbSample->isChecked());
}

void TFrmUpdStat::rgAffClick()
{
    ui->edIdx->setEnabled(ui->rbAffIndex->isChecked());
}

UpdateStatisticsOptions TFrmUpdStat::Options() const
{
    UpdateStatisticsOptions options;
    options.fullScan = ui->rbFull->isChecked();
    options.samplePercent = ui->edPer->text();
    options.affect = ui->rbAffColumns->isChecked() ? UpdateStatisticsOptions::Columns
                     : ui->rbAffAll->isChecked()   ? UpdateStatisticsOptions::All
                                                   : UpdateStatisticsOptions::Index;
    options.noRecompute = ui->cbNorec->isChecked();
    options.recompileProcedures = ui->cbSps->isChecked();
    return options;
}

void TFrmUpdStat::Button1Click()
{
    FApplied = false;
    const QString sql = UpdateStatisticsStatement(m_table, ui->edIdx->text(), Options());
    {
        HourGlass wait;
        try {
            FConnection.executeNoRecords(sql);
        } catch (...) {
            // Server errors go on as "Execute SQL Error!"; any other failure is shown as it
            // is. The dialog stays open either way.
            CheckAdoErrors(&FConnection);
            throw;
        }
        CheckAdoErrors(&FConnection);
    }
    FApplied = true;
    accept();
}

bool EditUpdateStatistics(db::Connection &Connection, const db::ObjectName &Table, bool ShowOwner,
                          const QString &EntryName)
{
    WorkbenchHost *host = Workbench();
    TFrmUpdStat dialog(Connection, Table, ShowOwner, EntryName, host ? host->mainWidget() : nullptr);
    ModalBox::exec(&dialog);
    return dialog.Applied();
}

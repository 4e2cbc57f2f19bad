#include "workbench/data/seek/FrmSeek.h"

#include "platform/ModalBox.h"
#include "ui_FrmSeek.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHeaderView>
#include <QScopeGuard>

namespace
{

// Pending window messages are processed after this many records: often enough that the
// window paints and "Stop" answers at once, seldom enough that a long search stays fast.
constexpr int PumpEvery = 64;

} // namespace

TFrmSeek::TFrmSeek(db::RecordsetPtr dataSet, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmSeek>()), FDataSet(std::move(dataSet))
{
    ui->setupUi(this);
    rgDirectItems = new QButtonGroup(this);
    rgDirectItems->addButton(ui->rbGlobal, int(SeekDirection::Global));
    rgDirectItems->addButton(ui->rbForward, int(SeekDirection::Forward));
    rgDirectItems->addButton(ui->rbBackward, int(SeekDirection::Backward));
    ui->cbType->setCurrentIndex(int(SeekMatch::StartOfField));
    ui->sgParam->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    // One row per searchable field: its label, then the value to look for.
    FFields = SeekFields(*FDataSet);
    ui->sgParam->setRowCount(int(FFields.size()));
    for (int row = 0; row < FFields.size(); ++row) {
        auto *label = new QTableWidgetItem(FFields[row].label);
        label->setFlags(Qt::ItemIsEnabled);
        ui->sgParam->setItem(row, 0, label);
        ui->sgParam->setItem(row, 1, new QTableWidgetItem());
    }
    ui->btnStart->setEnabled(!FFields.isEmpty());
    if (!FFields.isEmpty())
        ui->sgParam->setCurrentCell(0, 1);

    connectGuarded(ui->btnStart, &QPushButton::clicked, this, &TFrmSeek::btnStartClick);
    connect(ui->btnStop, &QPushButton::clicked, this, &TFrmSeek::btnStopClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TFrmSeek::reject);
    connect(rgDirectItems, &QButtonGroup::idClicked, this, &TFrmSeek::rgDirectClick);
    centerOnScreen(this);
}

TFrmSeek::~TFrmSeek() = default;

SeekOptions TFrmSeek::Options() const
{
    SeekOptions options;
    for (int row = 0; row < FFields.size(); ++row) {
        const QTableWidgetItem *value = ui->sgParam->item(row, 1);
        if (value && !value->text().isEmpty())
            options.criteria.append({FFields[row].column, value->text()});
    }
    options.match = SeekMatch(ui->cbType->currentIndex());
    options.caseInsensitive = ui->chbCase->isChecked();
    options.direction = SeekDirection(rgDirectItems->checkedId());
    return options;
}

void TFrmSeek::btnStartClick()
{
    // A value still in the grid's editor counts: the editor hands it over as it loses focus.
    ui->sgParam->setFocus();
    const SeekOptions options = Options();
    if (options.criteria.isEmpty()) {
        ModalBox::message(this, QMessageBox::Information, SeekNothingToDo);
        return;
    }
    if (options.direction == SeekDirection::Global) {
        ui->prBar->setMaximum(std::max(FDataSet->recordCount(), 1));
        ui->prBar->setValue(0);
    }

    // The loop runs here with messages processed between records: the controls that start
    // or end it wait until it is over, and the window holds the recordset it walks.
    FRunning = true;
    FStop = false;
    ui->btnStart->setEnabled(false);
    ui->btnClose->setEnabled(false);
    ui->btnStop->setEnabled(true);
    const auto done = qScopeGuard([this] {
        FRunning = false;
        ui->btnStart->setEnabled(true);
        ui->btnClose->setEnabled(true);
        ui->btnStop->setEnabled(false);
    });
    const int step = options.direction == SeekDirection::Backward ? -1 : 1;
    const int barStart = ui->prBar->value();
    int walked = 0;
    const auto showProgress = [&] {
        ui->prBar->setValue(qBound(ui->prBar->minimum(), barStart + step * walked, ui->prBar->maximum()));
    };
    const SeekResult result = SeekRecord(*FDataSet, options, [&](int) {
        if (++walked % PumpEvery == 0) {
            showProgress();
            QCoreApplication::processEvents();
        }
        return !FStop;
    });
    showProgress();
    if (result == SeekResult::NotFound)
        ModalBox::message(this, QMessageBox::Information, SeekNotFound);
}

void TFrmSeek::btnStopClick()
{
    FStop = true;
}

void TFrmSeek::rgDirectClick()
{
    if (rgDirectItems->checkedId() == int(SeekDirection::Global))
        ui->prBar->setValue(0);
}

void TFrmSeek::reject()
{
    // Not while the search runs: it still walks the recordset; "Stop" ends it.
    if (!FRunning)
        QDialog::reject();
}

void TFrmSeek::closeEvent(QCloseEvent *event)
{
    if (FRunning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ShowSeek(const db::RecordsetPtr &dataSet)
{
    if (!dataSet || !dataSet->isOpen())
        return;
    TFrmSeek dialog(dataSet, QApplication::activeWindow());
    ModalBox::exec(&dialog);
}

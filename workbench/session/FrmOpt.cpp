#include "workbench/session/FrmOpt.h"

#include "ui_FrmOpt.h"

#include "platform/ModalBox.h"
#include "workbench/shell/FrmError.h"

#include <QFileDialog>
#include <QScreen>
#include <QSignalBlocker>

namespace
{

// A timeout in seconds: a whole number of zero or more.
bool readTimeOut(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= 0;
}

QString notAnInteger(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

OptionsForm optionsFormFromOpts(const TAppOpts &opts, const QString &histFile)
{
    OptionsForm form;
    form.histFolder = ExtractFilePath(histFile);
    form.userName = opts.UserName;
    form.password = opts.Password;
    form.avoidDtProc = opts.AvoidDtProc;
    form.autoDock = opts.AutoDock;
    form.ansiQI = opts.ANSIandQI;
    form.showOwner = opts.ShowOwner;
    form.conTimeOut = QString::number(opts.ConTimeOut);
    form.cmdTimeOut = QString::number(opts.CmdTimeOut);
    form.conType = opts.ConType;
    form.provider = opts.OleProv;
    return form;
}

QString applyOptionsForm(const OptionsForm &form, TAppOpts &opts, QString &histFile)
{
    int conTimeOut = 0;
    int cmdTimeOut = 0;
    if (!readTimeOut(form.conTimeOut, conTimeOut))
        return notAnInteger(form.conTimeOut);
    if (!readTimeOut(form.cmdTimeOut, cmdTimeOut))
        return notAnInteger(form.cmdTimeOut);

    histFile = HistoryFileInFolder(form.histFolder);
    opts.UserName = form.userName;
    opts.Password = form.password;
    opts.ConTimeOut = conTimeOut;
    opts.CmdTimeOut = cmdTimeOut;
    opts.ConType = form.conType == 1 ? 1 : 0;
    opts.OleProv = form.provider;
    opts.AvoidDtProc = form.avoidDtProc;
    opts.AutoDock = form.autoDock;
    opts.ANSIandQI = form.ansiQI;
    opts.ShowOwner = form.showOwner;
    return {};
}

QStringList providerItems(const QStringList &drivers)
{
    QStringList items;
    for (const QString &driver : drivers) {
        const QString name = driver.trimmed();
        if (!name.isEmpty())
            items += name;
    }
    items += QLatin1String(RefreshProviderItem);
    return items;
}

TFrmOpt::TFrmOpt(TAppOpts &opts, QString &histFile, DriverLister drivers, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmOpt>()), FOpts(opts), FHistFile(histFile),
      FDrivers(std::move(drivers))
{
    ui->setupUi(this);

    const OptionsForm form = optionsFormFromOpts(FOpts, FHistFile);
    ui->deHist->setText(form.histFolder);
    ui->edUName->setText(form.userName);
    ui->edPass->setText(form.password);
    ui->cbDTProc->setChecked(form.avoidDtProc);
    ui->cbAutoDock->setChecked(form.autoDock);
    ui->cbAnsiQI->setChecked(form.ansiQI);
    ui->cbShowOwner->setChecked(form.showOwner);
    ui->edTimeOut->setText(form.conTimeOut);
    ui->edCmdTimeOut->setText(form.cmdTimeOut);
    ui->cbConType->setCurrentIndex(form.conType);
    ui->cbProv->setEditText(form.provider);

    // A choice from the list or a text typed into the box; never a text set by the code.
    connect(ui->cbProv, &QComboBox::textActivated, this, &TFrmOpt::cbProvChange);
    connect(ui->cbProv->lineEdit(), &QLineEdit::textEdited, this, &TFrmOpt::cbProvChange);
    connect(ui->btnHist, &QToolButton::clicked, this, &TFrmOpt::btnHistClick);
}

TFrmOpt::~TFrmOpt() = default;

void TFrmOpt::setConnected(bool connected)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->lblTimeOut), static_cast<QWidget *>(ui->edTimeOut),
                       static_cast<QWidget *>(ui->lblConType), static_cast<QWidget *>(ui->cbConType),
                       static_cast<QWidget *>(ui->lblProv), static_cast<QWidget *>(ui->cbProv)})
        w->setEnabled(!connected);
}

OptionsForm TFrmOpt::form() const
{
    OptionsForm form;
    form.histFolder = ui->deHist->text();
    form.userName = ui->edUName->text();
    form.password = ui->edPass->text();
    form.avoidDtProc = ui->cbDTProc->isChecked();
    form.autoDock = ui->cbAutoDock->isChecked();
    form.ansiQI = ui->cbAnsiQI->isChecked();
    form.showOwner = ui->cbShowOwner->isChecked();
    form.conTimeOut = ui->edTimeOut->text();
    form.cmdTimeOut = ui->edCmdTimeOut->text();
    form.conType = ui->cbConType->currentIndex();
    form.provider = ui->cbProv->currentText();
    return form;
}

void TFrmOpt::done(int result)
{
    if (result == QDialog::Accepted) {
        const QString error = applyOptionsForm(form(), FOpts, FHistFile);
        if (!error.isEmpty()) {
            ShowErrorText(error);
            return;
        }
    }
    QDialog::done(result);
}

void TFrmOpt::cbProvChange(const QString &text)
{
    if (text != QLatin1String(RefreshProviderItem))
        return;
    const QStringList items = providerItems(FDrivers ? FDrivers() : QStringList());
    const QSignalBlocker blocker(ui->cbProv);
    ui->cbProv->clear();
    ui->cbProv->addItems(items);
    ui->cbProv->setEditText(text);
}

void TFrmOpt::btnHistClick()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select directory for history file"), ui->deHist->text());
    if (!folder.isEmpty())
        ui->deHist->setText(folder);
}

bool ShowOptions(TAppOpts &opts, QString &histFile, bool connected, DriverLister drivers, QWidget *parent)
{
    TFrmOpt dialog(opts, histFile, std::move(drivers), parent);
    dialog.setConnected(connected);
    dialog.adjustSize();
    if (const QScreen *screen = dialog.screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    return ModalBox::exec(&dialog) == QDialog::Accepted;
}

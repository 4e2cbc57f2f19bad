#include "objtools/compare/FrmSQLComp.h"

#include "db/SaveFile.h"
#include "objtools/compare/Frm2Scripts.h"
#include "platform/ModalBox.h"
#include "ui_FrmSQLComp.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/ConnectSequence.h"
#include "workbench/session/Session.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTreeWidget>

#include <stdexcept>

namespace
{

const QString RefreshItem = QStringLiteral("<Refresh>");

TMSObjKind catalogKind(int kind)
{
    switch (kind) {
    case CmpRules:
        return TMSObjKind::Rule;
    case CmpDefaults:
        return TMSObjKind::Default;
    case CmpDomains:
        return TMSObjKind::Domain;
    case CmpTables:
        return TMSObjKind::Table;
    case CmpViews:
        return TMSObjKind::View;
    case CmpFunctions:
        return TMSObjKind::Function;
    default:
        return TMSObjKind::Procedure;
    }
}

CompareItem itemOf(const QTreeWidgetItem *row)
{
    return {row->data(0, TFrmSQLComp::NameRole).value<db::ObjectName>(),
            row->data(0, TFrmSQLComp::TableRole).value<db::ObjectName>()};
}

} // namespace

TFrmSQLComp::TFrmSQLComp(db::Connection &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmSQLComp>()), m_session(session)
{
    ui->setupUi(this);
    for (const QString &caption : CompareTabCaptions()) {
        auto *list = new QTreeWidget(ui->pcObjects);
        list->setHeaderHidden(true);
        list->setRootIsDecorated(false);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->pcObjects->addTab(list, caption);
        Lists.append(list);
    }
    ui->mmStr->hide();
    ui->lvResult->setColumnWidth(0, 220);
    QPalette face = ui->lvResult->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    ui->lvResult->setPalette(face);

    connect(ui->cbDbName, &QComboBox::textActivated, this, guard([this] { cbDbNameChange(); }, ui->cbDbName));
    connectGuarded(ui->btnNext, &QPushButton::clicked, this, &TFrmSQLComp::btnNextClick);
    connectGuarded(ui->btnPrev, &QPushButton::clicked, this, &TFrmSQLComp::btnPrevClick);
    connect(ui->btnSelectAllObjects, &QPushButton::clicked, this, [this] { Button1Click(true); });
    connect(ui->btnUnselectAllObjects, &QPushButton::clicked, this, [this] { Button1Click(false); });
    connect(ui->btnDrop, &QPushButton::clicked, this, [this] { Button2Click(true); });
    connect(ui->btnUnselect, &QPushButton::clicked, this, [this] { Button2Click(false); });
    connect(ui->btnStr, &QPushButton::toggled, this, [this] { btnStrClick(); });
    connect(ui->btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });
    connectGuarded(ui->btnSave, &QToolButton::clicked, this, &TFrmSQLComp::btnSaveClick);
    connectGuarded(ui->btnShowTexts, &QToolButton::clicked, this, &TFrmSQLComp::lvResultDblClick);
    connectGuarded(ui->lvResult, &QTreeWidget::itemDoubleClicked, this, &TFrmSQLComp::lvResultDblClick);

    if (WorkbenchHost *host = Workbench()) {
        ui->edSlvSrv->setText(host->options().Server);
        ui->edUName->setText(host->options().UserName);
    }
    showPage(0);
    setFixedSize(size());
}

TFrmSQLComp::~TFrmSQLComp() = default;

void TFrmSQLComp::showPage(int index)
{
    ui->pcMain->setCurrentIndex(index);
    ui->btnNext->setEnabled(!FRunning && index < ui->pcMain->count() - 1);
    ui->btnPrev->setEnabled(!FRunning && index > 0);
}

CompareOptions TFrmSQLComp::options() const
{
    return {ui->cbCase->isChecked(), ui->cbFormat->isChecked(), ui->cbRems->isChecked()};
}

QString TFrmSQLComp::SlaveConnectionString() const
{
    if (ui->btnStr->isChecked())
        return ui->mmStr->toPlainText();
    const QString provider = Workbench() ? Workbench()->options().OleProv : QString();
    return BuildConnectionString(provider, ui->cbDbName->currentText(), ui->edSlvSrv->text(),
                                 ui->cbInSec->isChecked(), ui->edUName->text(), ui->edPwd->text());
}

void TFrmSQLComp::cbDbNameChange()
{
    if (ui->cbDbName->currentText() != RefreshItem)
        return;
    const QString provider = Workbench() ? Workbench()->options().OleProv : QString();
    const QStringList names = ReadDatabaseList(
        BuildConnectionString(provider, QStringLiteral("master"), ui->edSlvSrv->text(),
                              ui->cbInSec->isChecked(), ui->edUName->text(), ui->edPwd->text()));
    ui->cbDbName->clear();
    ui->cbDbName->addItems(names);
    ui->cbDbName->addItem(RefreshItem);
}

void TFrmSQLComp::btnStrClick()
{
    ui->mmStr->setVisible(ui->btnStr->isChecked());
}

void TFrmSQLComp::btnNextClick()
{
    if (FRunning)
        return;
    switch (ui->pcMain->currentIndex()) {
    case 0:
        cntSlave.close();
        cntSlave.open(SlaveConnectionString());
        FillObjectLists();
        showPage(1);
        break;
    case 1:
        showPage(2);
        RunCompare();
        break;
    default:
        break;
    }
}

void TFrmSQLComp::btnPrevClick()
{
    if (!FRunning && ui->pcMain->currentIndex() > 0)
        showPage(ui->pcMain->currentIndex() - 1);
}

void TFrmSQLComp::FillObjectLists()
{
    m_showOwner = !Workbench() || Workbench()->options().ShowOwner;
    for (int kind = 0; kind < CompareKindCount; ++kind) {
        QTreeWidget *list = Lists.at(kind);
        list->clear();
        QList<CompareItem> items;
        if (kind == CmpTriggers) {
            items = ReadTriggerItems(m_session);
        } else if (kind == CmpIndexes) {
            items = ReadIndexItems(m_session);
        } else if (WorkbenchHost *host = Workbench()) {
            // The objects of the tree's category, by the owner and name the catalogue holds.
            const TMSObjects &catalog = host->catalog();
            for (int i = 0; i < catalog.Count(); ++i) {
                const TMSObject *entry = catalog.GetItem(i);
                if (entry->Kind == catalogKind(kind))
                    items.append({entry->ObjName, {}});
            }
        }
        list->setColumnCount(kind == CmpTriggers || kind == CmpIndexes ? 2 : 1);
        for (const CompareItem &item : items) {
            QStringList texts{item.table.isEmpty() ? item.name.caption(m_showOwner) : item.name.name};
            if (!item.table.isEmpty())
                texts << item.table.caption(m_showOwner);
            auto *row = new QTreeWidgetItem(list, texts);
            row->setCheckState(0, Qt::Unchecked);
            row->setData(0, NameRole, QVariant::fromValue(item.name));
            row->setData(0, TableRole, QVariant::fromValue(item.table));
        }
    }
}

void TFrmSQLComp::Button1Click(bool check)
{
    for (QTreeWidget *list : Lists) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrmSQLComp::Button2Click(bool check)
{
    QTreeWidget *list = Lists.at(ui->pcObjects->currentIndex());
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
}

void TFrmSQLComp::setRunning(bool running)
{
    FRunning = running;
    ui->btnSave->setEnabled(!running);
    ui->btnShowTexts->setEnabled(!running);
    showPage(ui->pcMain->currentIndex());
}

void TFrmSQLComp::RunCompare()
{
    ui->pbMain->setRange(0, CompareKindCount - 1);
    ui->pbMain->setValue(0);
    ui->lvResult->clear();
    FStop = false;
    setRunning(true);
    // However the run ends, a close asked for meanwhile goes ahead once it has.
    const auto finished = qScopeGuard([this] {
        setRunning(false);
        if (FClosePending)
            QMetaObject::invokeMethod(
                this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    });
    for (int kind = 0; kind < CompareKindCount; ++kind) {
        new QTreeWidgetItem(ui->lvResult, {QStringLiteral(">>>") + CompareTabCaptions().at(kind)});
        QTreeWidget *list = Lists.at(kind);
        ui->pbSecond->setRange(0, list->topLevelItemCount());
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = list->topLevelItem(i);
            if (row->checkState(0) == Qt::Checked)
                CompareObject(kind, itemOf(row));
            QCoreApplication::processEvents();
            if (FStop)
                return;
            ui->pbSecond->setValue(i + 1);
        }
        ui->pbMain->setValue(kind);
        QCoreApplication::processEvents();
        if (FStop)
            return;
    }
}

void TFrmSQLComp::CompareObject(int Kind, const CompareItem &Item)
{
    const db::RecordsetPtr rs = cntSlave.openQuery(ExistsStatement(Kind, Item));
    if (!rs || !rs->isOpen() || rs->recordCount() == 0) {
        AddResult(Kind, Item, CompareOutcome::Missing);
        return;
    }
    const CompareOptions opts = options();
    const QStringList master = NormalizeText(GetObjectText(m_session, Kind, Item), opts);
    const QStringList slave = NormalizeText(GetObjectText(cntSlave, Kind, Item), opts);
    const CompareOutcome outcome = CompareTexts(master, slave);
    if (outcome != CompareOutcome::Equal)
        AddResult(Kind, Item, outcome);
}

void TFrmSQLComp::AddResult(int Kind, const CompareItem &Item, CompareOutcome Outcome)
{
    auto *row = new QTreeWidgetItem(ui->lvResult, {Item.caption(m_showOwner), OutcomeText(Outcome)});
    row->setData(0, NameRole, QVariant::fromValue(Item.name));
    row->setData(0, TableRole, QVariant::fromValue(Item.table));
    row->setData(0, KindRole, Kind);
    row->setData(0, OutcomeRole, int(Outcome));
    row->setIcon(0, style()->standardIcon(Outcome == CompareOutcome::Missing ? QStyle::SP_MessageBoxCritical
                                                                             : QStyle::SP_MessageBoxWarning));
}

void TFrmSQLComp::btnStopClick()
{
    FStop = true;
}

void TFrmSQLComp::lvResultDblClick()
{
    const QTreeWidgetItem *row = ui->lvResult->currentItem();
    if (FRunning || !row || !row->data(0, KindRole).isValid())
        return;
    const int kind = row->data(0, KindRole).toInt();
    const CompareItem item = itemOf(row);
    const QStringList master = GetObjectText(m_session, kind, item);
    QStringList slave;
    if (row->data(0, OutcomeRole).toInt() != int(CompareOutcome::Missing))
        slave = GetObjectText(cntSlave, kind, item);
    ShowTwoScripts(master, slave, this);
}

QList<CompareResultRow> TFrmSQLComp::ResultRows() const
{
    QList<CompareResultRow> rows;
    for (int i = 0; i < ui->lvResult->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->lvResult->topLevelItem(i);
        rows.append({!row->data(0, KindRole).isValid(), row->text(0), row->text(1)});
    }
    return rows;
}

void TFrmSQLComp::SaveReport(const QString &fileName) const
{
    const QString slave = cntSlave.connectionString();
    const QString text =
        CompareReport(Workbench() ? Workbench()->options().Server : QString(),
                      Workbench() ? Workbench()->options().DBName : QString(),
                      GetDelimitedValue(slave, QStringLiteral("Data Source")),
                      GetDelimitedValue(slave, QStringLiteral("Initial Catalog")), ResultRows());
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !db::commitWhole(file))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}

void TFrmSQLComp::btnSaveClick()
{
    if (FRunning)
        return;
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (ModalBox::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveReport(dialog.selectedFiles().first());
}

void TFrmSQLComp::closeEvent(QCloseEvent *event)
{
    if (FRunning) {
        FStop = true;
        FClosePending = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmSQLComp::reject()
{
    // The run's loop still uses this window: stop it, and close once it has ended.
    if (FRunning) {
        FStop = true;
        FClosePending = true;
        return;
    }
    QDialog::reject();
}

void ShowSQLComp()
{
    WorkbenchHost *host = Workbench();
    TFrmSQLComp form(host->sessionConnection(), host->mainWidget());
    centerOnMainWindow(&form);
    ModalBox::exec(&form);
}

#include "objtools/tablefrag/FrmTblDens.h"

#include "db/Connection.h"
#include "objtools/tablefrag/ShowContig.h"
#include "ui_FrmTblDens.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStyle>

namespace
{

constexpr int NameRole = Qt::UserRole + 1;

db::ObjectName nameOf(const QVariant &data)
{
    return data.value<db::ObjectName>();
}

// Reads an edit box's text as an integer, as the Part's conversions do.
int integerOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

} // namespace

TFrmTblDens::TFrmTblDens(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Tables Fragmentation"), launcher), ui(std::make_unique<Ui::TFrmTblDens>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Table fragmentation"));
    ui->lvFrag->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->lvFrag->header()->setSectionsClickable(false);
    connectGuarded(ui->btnAnal, &QPushButton::clicked, this, &TFrmTblDens::btnGoClick);
    connectGuarded(ui->btnFix, &QPushButton::clicked, this, &TFrmTblDens::btnFixClick);
    connect(ui->clbTables, &QListWidget::itemDoubleClicked, this, [this] { clbTablesDblClick(); });
    connect(ui->btnDrop, &QPushButton::clicked, this, [this] { SpeedButton1Click(true); });
    connect(ui->FlatButton2, &QPushButton::clicked, this, [this] { SpeedButton1Click(false); });
    connect(ui->pcMain, &QTabWidget::currentChanged, this, [this] { pcMainChange(); });
    connect(ui->lvFrag, &QTreeWidget::itemSelectionChanged, this,
            [this] { ui->btnFix->setEnabled(!m_running && !ui->lvFrag->selectedItems().isEmpty()); });
    resize(640, 420);
}

TFrmTblDens::~TFrmTblDens() = default;

void TFrmTblDens::FillTables(bool withOwner)
{
    m_showOwner = withOwner;
    ui->clbTables->clear();
    for (const db::ObjectName &name : getTableViewNames(m_connection, UserTables)) {
        auto *item = new QListWidgetItem(name.caption(withOwner), ui->clbTables);
        item->setData(NameRole, QVariant::fromValue(name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

int TFrmTblDens::timeoutSeconds() const
{
    return integerOf(ui->edTimeOut->text());
}

void TFrmTblDens::setRunning(bool running)
{
    m_running = running;
    ui->btnAnal->setEnabled(!running);
    ui->btnFix->setEnabled(!running && ui->pcMain->currentWidget() == ui->tsResult &&
                           !ui->lvFrag->selectedItems().isEmpty());
}

void TFrmTblDens::btnGoClick()
{
    timeoutSeconds(); // a timeout that is not a number stops the run before it starts
    WaitGuard wait(ui->clbTables->count(), QStringLiteral("Collecting fragmentation information..."));
    setRunning(true);
    ui->lvFrag->setUpdatesEnabled(false);
    const auto done = qScopeGuard([this] {
        ui->lvFrag->setUpdatesEnabled(true);
        m_running = false;
        ui->btnAnal->setEnabled(true);
        ui->pcMain->setCurrentWidget(ui->tsResult);
        pcMainChange();
    });
    ui->lvFrag->clear();
    for (int i = 0; i < ui->clbTables->count(); ++i) {
        const QListWidgetItem *item = ui->clbTables->item(i);
        if (item->checkState() == Qt::Checked)
            AnalyseTable(nameOf(item->data(NameRole)));
        wait.step();
    }
}

void TFrmTblDens::AnalyseTable(const db::ObjectName &table)
{
    runOffThread(m_connection, ShowContigStatement(table), timeoutSeconds());
    // Only this statement's messages: the collection starts empty for every statement.
    TSQLErrors messages;
    if (!CollectAdoErrors(&m_connection, messages))
        return;
    QStringList texts{table.caption(m_showOwner)};
    for (const QString &caption : showContigCaptions())
        texts << GetShowContigValue(caption, messages);
    auto *row = new QTreeWidgetItem(ui->lvFrag, texts);
    row->setData(0, NameRole, QVariant::fromValue(table));
    if (ui->cbMark->isChecked()) {
        const bool marked =
            showContigMarked(texts.at(5), texts.at(8), integerOf(ui->edMax->text()), ui->cb100->isChecked());
        if (marked)
            row->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
}

void TFrmTblDens::btnFixClick()
{
    QTreeWidgetItem *row = ui->lvFrag->currentItem();
    if (!row || !row->isSelected())
        return;
    HourGlass wait;
    const db::ObjectName table = nameOf(row->data(0, NameRole));
    ClusteredIndex index;
    const db::RecordsetPtr found = m_connection.openQuery(ClusteredIndexStatement(table));
    if (!found || found->isEmpty())
        throw std::runtime_error(QStringLiteral("There is no clustered index for table[%1]")
                                     .arg(table.caption(m_showOwner))
                                     .toStdString());
    found->first();
    index.name = found->value(0).toString();
    index.fillFactor = found->value(1).toInt();
    index.unique = found->value(2).toInt() != 0;
    const db::RecordsetPtr keys = m_connection.openQuery(
        ClusteredKeysStatement(table, Workbench() ? Workbench()->options().ServerVersion : 8));
    if (keys) {
        for (keys->first(); !keys->eof(); keys->next())
            index.keys << IndexKey{keys->value(0).toString(), keys->value(1).toInt() != 0};
    }
    const QString statement = RecreateClusteredIndexStatement(table, index);
    setRunning(true);
    const auto done = qScopeGuard([this] { setRunning(false); });
    runOffThread(m_connection, statement, timeoutSeconds());
    delete row;
    AnalyseTable(table);
}

void TFrmTblDens::clbTablesDblClick()
{
    SpeedButton1Click(true);
}

void TFrmTblDens::SpeedButton1Click(bool select)
{
    for (int i = 0; i < ui->clbTables->count(); ++i)
        ui->clbTables->item(i)->setCheckState(select ? Qt::Checked : Qt::Unchecked);
}

void TFrmTblDens::pcMainChange()
{
    ui->btnFix->setEnabled(!m_running && ui->pcMain->currentWidget() == ui->tsResult &&
                           !ui->lvFrag->selectedItems().isEmpty());
}

void TFrmTblDens::closeEvent(QCloseEvent *event)
{
    // The statement under way uses this window's list: it closes once the statement has ended.
    if (m_running) {
        event->ignore();
        return;
    }
    TToolWindow::closeEvent(event);
}

void ShowTableFragmentation(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmTblDens(host->sessionConnection(), launcher);
    try {
        form->FillTables(host->options().ShowOwner);
    } catch (...) {
        form->close();
        throw;
    }
    form->ShowTool();
}

#include "objtools/triggers/FrmTriggers.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmTriggers.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QShortcut>

namespace
{

constexpr int TableRole = Qt::UserRole + 1;

// Row marks: a disabled trigger grey and crossed, an enabled one green.
QIcon stateIcon(bool disabled)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(disabled ? QColor(150, 150, 150) : QColor(40, 160, 70));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    if (disabled) {
        p.setPen(QPen(QColor(190, 30, 30), 2));
        p.drawLine(4, 4, 12, 12);
    }
    return QIcon(pixmap);
}

} // namespace

TFrmTriggers::TFrmTriggers(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Triggers"), launcher), ui(std::make_unique<Ui::TFrmTriggers>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Triggers"));
    ui->lvTrig->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->lvTrig->header()->setSectionsClickable(false);
    ui->mmProcSrc->setMarginWidth(0, 0);
    ui->mmProcSrc->setMarginWidth(1, 0);
    ui->mmProcSrc->setTabWidth(4);
    ui->mmProcSrc->setPaper(palette().button().color());
    if (WorkbenchHost *host = Workbench())
        ui->mmProcSrc->setLexer(host->sqlHighlighter());

    ppmShow = new QMenu(this);
    auto *states = new QActionGroup(this);
    mipAll = ppmShow->addAction(QStringLiteral("&All"));
    mipEnable = ppmShow->addAction(QStringLiteral("Enable Only"));
    mipDisable = ppmShow->addAction(QStringLiteral("Disable Only"));
    for (QAction *item : {mipAll, mipEnable, mipDisable}) {
        item->setCheckable(true);
        states->addAction(item);
        connect(item, &QAction::triggered, this, guard([this] { LoadTriggers(); }, item));
    }
    mipAll->setChecked(true);
    ppmShow->addSeparator();
    mipInsert = ppmShow->addAction(QStringLiteral("Insert"));
    mipUpdate = ppmShow->addAction(QStringLiteral("Update"));
    mipDelete = ppmShow->addAction(QStringLiteral("Delete"));
    for (QAction *item : {mipInsert, mipUpdate, mipDelete}) {
        item->setCheckable(true);
        item->setChecked(true);
        connect(item, &QAction::triggered, this, guard([this] { LoadTriggers(); }, item));
    }
    ppmShow->addSeparator();
    mipScript = ppmShow->addAction(QStringLiteral("Script"));
    mipScript->setCheckable(true);
    connect(mipScript, &QAction::triggered, this, guard([this] { mipScriptClick(); }, mipScript));
    showScript(false);

    connect(ui->btnShow, &QPushButton::clicked, this,
            [this] { ppmShow->popup(ui->btnShow->mapToGlobal(ui->btnShow->rect().bottomLeft())); });
    connect(ui->btnEnable, &QPushButton::clicked, this,
            guard([this] { btnIdxRebuildClick(true); }, ui->btnEnable));
    connect(ui->btnDisable, &QPushButton::clicked, this,
            guard([this] { btnIdxRebuildClick(false); }, ui->btnDisable));
    connectGuarded(ui->btnDrop, &QPushButton::clicked, this, &TFrmTriggers::btnDropClick);
    connect(ui->lvTrig, &QTreeWidget::currentItemChanged, this,
            guard([this] { lvTrigSelectItem(); }, ui->lvTrig));
    // Ctrl+A selects every trigger.
    auto *all = new QShortcut(QKeySequence::SelectAll, ui->lvTrig, nullptr, nullptr, Qt::WidgetShortcut);
    connect(all, &QShortcut::activated, ui->lvTrig, &QTreeWidget::selectAll);
    resize(600, 420);
}

TFrmTriggers::~TFrmTriggers() = default;

void TFrmTriggers::LoadTriggers()
{
    HourGlass wait;
    if (WorkbenchHost *host = Workbench())
        m_showOwner = host->options().ShowOwner;
    ui->lvTrig->setUpdatesEnabled(false);
    ui->lvTrig->clear();
    const auto done = qScopeGuard([this] { ui->lvTrig->setUpdatesEnabled(true); });
    const db::RecordsetPtr rs = m_connection.openQuery(TriggerListQuery());
    if (!rs || !rs->isOpen())
        return;
    const TriggerState state = mipEnable->isChecked()    ? TriggerState::EnabledOnly
                               : mipDisable->isChecked() ? TriggerState::DisabledOnly
                                                         : TriggerState::All;
    const TriggerKinds kinds{mipInsert->isChecked(), mipUpdate->isChecked(), mipDelete->isChecked()};
    const int name = rs->fieldIndex(QStringLiteral("NAME"));
    const int table = rs->fieldIndex(QStringLiteral("TBLNAME"));
    const int owner = rs->fieldIndex(QStringLiteral("owner"));
    const int type = rs->fieldIndex(QStringLiteral("TTYPE"));
    const int dis = rs->fieldIndex(QStringLiteral("DIS"));
    for (rs->first(); !rs->eof(); rs->next()) {
        // No permission reads as NULL: such a trigger counts as enabled.
        const bool disabled = !rs->isNull(dis) && rs->value(dis).toInt() == 1;
        const QString kinds_ = VarToStrNull(rs->value(type));
        if (!TriggerFilter(kinds_, disabled, state, kinds))
            continue;
        const db::ObjectName tableName(VarToStrNull(rs->value(owner)), VarToStrNull(rs->value(table)));
        auto *row = new QTreeWidgetItem(
            ui->lvTrig, {VarToStrNull(rs->value(name)), tableName.caption(m_showOwner), kinds_.trimmed()});
        row->setData(0, TableRole, QVariant::fromValue(tableName));
        row->setData(0, Qt::UserRole, disabled);
        row->setIcon(0, stateIcon(disabled));
    }
}

QList<QPair<db::ObjectName, QString>> TFrmTriggers::selectedTriggers() const
{
    QList<QPair<db::ObjectName, QString>> triggers;
    for (int i = 0; i < ui->lvTrig->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui->lvTrig->topLevelItem(i);
        if (row->isSelected())
            triggers.append({row->data(0, TableRole).value<db::ObjectName>(), row->text(0)});
    }
    return triggers;
}

void TFrmTriggers::forEachSelected(
    const std::function<QString(const db::ObjectName &, const QString &)> &statement)
{
    const auto triggers = selectedTriggers();
    if (triggers.isEmpty())
        return;
    HourGlass wait;
    try {
        for (const auto &[table, trigger] : triggers)
            m_connection.executeNoRecords(statement(table, trigger));
    } catch (...) {
        // What was done before the failure stays done: show it, then report the failure.
        try {
            LoadTriggers();
        } catch (...) {
        }
        throw;
    }
    LoadTriggers();
}

void TFrmTriggers::btnIdxRebuildClick(bool enable)
{
    forEachSelected([enable](const db::ObjectName &table, const QString &trigger) {
        return TriggerStateStatement(table, trigger, enable);
    });
}

void TFrmTriggers::btnDropClick()
{
    const auto triggers = selectedTriggers();
    if (triggers.isEmpty())
        return;
    const QString question = triggers.size() == 1
                                 ? QStringLiteral("Drop trigger [%1]?").arg(triggers.first().second)
                                 : QStringLiteral("Drop %1 triggers?").arg(triggers.size());
    if (ModalBox::message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    forEachSelected(DropTriggerStatement);
}

void TFrmTriggers::showScript(bool shown)
{
    mipScript->setChecked(shown);
    ui->mmProcSrc->setVisible(shown);
    if (shown)
        ui->Splitter->setSizes({height() / 2, height() - height() / 2});
}

void TFrmTriggers::mipScriptClick()
{
    showScript(mipScript->isChecked());
    if (mipScript->isChecked())
        lvTrigSelectItem();
}

void TFrmTriggers::lvTrigSelectItem()
{
    const QTreeWidgetItem *row = ui->lvTrig->currentItem();
    if (!mipScript->isChecked() || !row)
        return;
    QStringList lines;
    GetTriggerText(m_connection, db::ObjectName(QString(), row->text(0)),
                   row->data(0, TableRole).value<db::ObjectName>(), lines, false);
    ui->mmProcSrc->setText(lines.join(QStringLiteral("\r\n")));
}

void ShowTriggers(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmTriggers(host->sessionConnection(), launcher);
    try {
        form->LoadTriggers();
    } catch (...) {
        form->close();
        throw;
    }
    form->ShowTool();
}

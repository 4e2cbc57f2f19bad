#include "objtools/objprops/FrmObjProp.h"

#include "db/Connection.h"
#include "objtools/objprops/ObjectProperties.h"
#include "ui_FrmObjProp.h"
#include "workbench/catalog/ObjectTypes.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScopeGuard>

namespace
{

constexpr int IdRole = Qt::UserRole + 1;
constexpr int NameRole = Qt::UserRole + 2;

// A node that sorts by its text as the user reads it: letter case second.
class ObjNode : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int c = text(0).compare(other.text(0), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : text(0) < other.text(0);
    }
};

// Every node in tree order, with whether it is an object node.
QList<QTreeWidgetItem *> flatten(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *type = tree->topLevelItem(i);
        nodes << type;
        for (int j = 0; j < type->childCount(); ++j)
            nodes << type->child(j);
    }
    return nodes;
}

} // namespace

TFrmObjProp::TFrmObjProp(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Objects Property"), launcher), ui(std::make_unique<Ui::TFrmObjProp>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Objects Property"));
    ui->lvProps->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->Splitter1->setSizes({260, 380});
    connect(ui->tvObjs, &QTreeWidget::currentItemChanged, this,
            guard([this] { tvObjsChange(); }, ui->tvObjs));
    connectGuarded(ui->btnFind, &QPushButton::clicked, this, &TFrmObjProp::btnFindClick);
    connect(ui->edText, &QLineEdit::returnPressed, this, guard([this] { btnFindClick(); }, ui->edText));
    resize(640, 440);
}

TFrmObjProp::~TFrmObjProp() = default;

void TFrmObjProp::LoadObjectTree()
{
    HourGlass wait;
    ui->tvObjs->setUpdatesEnabled(false);
    ui->tvObjs->clear();
    const auto done = qScopeGuard([this] { ui->tvObjs->setUpdatesEnabled(true); });
    const db::RecordsetPtr rs = m_connection.openQuery(ObjectTreeStatement());
    if (!rs || !rs->isOpen())
        return;
    QTreeWidgetItem *typeNode = nullptr;
    QString lastType;
    for (rs->first(); !rs->eof(); rs->next()) {
        const QString type = rs->value(3).toString();
        if (!typeNode || type != lastType) {
            typeNode = new ObjNode(ui->tvObjs, {XTypeToDescription(type)});
            lastType = type;
        }
        const db::ObjectName name(VarToStrNull(rs->value(0)), VarToStrNull(rs->value(1)));
        auto *node = new ObjNode(typeNode, {name.owner + u'.' + name.name});
        node->setData(0, IdRole, rs->value(2));
        node->setData(0, NameRole, QVariant::fromValue(name));
    }
    // Both levels ordered by their text.
    ui->tvObjs->sortItems(0, Qt::AscendingOrder);
}

void TFrmObjProp::LoadObjectProperties(qint64 objectId)
{
    // The window keeps painting through the run of queries; nothing it shows is touched
    // until they have all come back.
    QList<PropertyValue> values;
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    runOnConnection(m_connection, [&] { values = readObjectProperties(m_connection, objectId); });
    ui->lvProps->setUpdatesEnabled(false);
    ui->lvProps->clear();
    for (const PropertyValue &value : values) {
        if (value.empty && ui->cbEmp->isChecked())
            continue;
        new QTreeWidgetItem(ui->lvProps, {value.name, value.value});
    }
    ui->lvProps->setUpdatesEnabled(true);
}

void TFrmObjProp::tvObjsChange()
{
    const QTreeWidgetItem *node = ui->tvObjs->currentItem();
    if (!node || !node->parent())
        return;
    const qint64 id = node->data(0, IdRole).toLongLong();
    LoadObjectProperties(id);
    ui->edID->setText(QString::number(id));
}

bool TFrmObjProp::SelectObject(const db::ObjectName &name)
{
    for (QTreeWidgetItem *node : flatten(ui->tvObjs)) {
        if (node->parent() && node->data(0, NameRole).value<db::ObjectName>() == name) {
            ui->tvObjs->setCurrentItem(node);
            ui->tvObjs->scrollToItem(node);
            return true;
        }
    }
    return false;
}

void TFrmObjProp::btnFindClick()
{
    const QString text = ui->edText->text();
    if (text.isEmpty())
        return;
    const QList<QTreeWidgetItem *> nodes = flatten(ui->tvObjs);
    QStringList texts;
    QList<bool> isObject;
    for (const QTreeWidgetItem *node : nodes) {
        texts << node->text(0);
        isObject << (node->parent() != nullptr);
    }
    const int found = findNextObject(texts, isObject, int(nodes.indexOf(ui->tvObjs->currentItem())), text);
    if (found < 0) {
        ShowErrorText(QStringLiteral("Object not found"), QString());
        return;
    }
    ui->tvObjs->setCurrentItem(nodes[found]);
    ui->tvObjs->scrollToItem(nodes[found]);
}

void TFrmObjProp::closeEvent(QCloseEvent *event)
{
    if (m_reading) {
        event->ignore();
        return;
    }
    TToolWindow::closeEvent(event);
}

void ShowObjectProperties(QAction *launcher, const db::ObjectName &ObjName)
{
    // One window: asked again (the tree's Property item), the open one selects the object.
    static QPointer<TFrmObjProp> open;
    if (open) {
        if (!ObjName.isEmpty())
            open->SelectObject(ObjName);
        open->ShowTool(open->IsDocked());
        return;
    }
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmObjProp(host->sessionConnection(), launcher);
    open = form;
    try {
        form->LoadObjectTree();
        if (!ObjName.isEmpty())
            form->SelectObject(ObjName);
    } catch (...) {
        form->close();
        throw;
    }
    form->ShowTool();
}

#include "workbench/tree/ObjectViews.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/catalog/TableDDL.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/VarNull.h"
#include "workbench/tree/ObjectTree.h"
#include "workbench/tree/RelationView.h"

#include <QIcon>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

// The compiled-in images live in a static library: their registration is pulled in by name.
static void loadObjectImages()
{
    Q_INIT_RESOURCE(brontal_images);
}

namespace
{

constexpr int RowNodeRole = Qt::UserRole + 1;
// A dependency node's owner and name as the server gave them.
constexpr int DepNameRole = Qt::UserRole + 2;

// A dependency row's "owner.name": the owner up to the first ".", the name all the rest.
db::ObjectName dependencyName(const QString &text)
{
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? db::ObjectName(QString(), text) : db::ObjectName(text.left(dot), text.mid(dot + 1));
}

QIcon objectImage(int index)
{
    // The images of ImageList1 that the object pages use: 0 for dependencies, 3 for the rows of
    // a category list.
    return QIcon(index == 0 ? QStringLiteral(":/images/obj_depend.svg")
                            : QStringLiteral(":/images/obj_item.svg"));
}

// Holds back a widget's repainting while it is filled, also when the filling fails.
class PaintHeld
{
public:
    explicit PaintHeld(QWidget *widget) : m_widget(widget) { m_widget->setUpdatesEnabled(false); }
    ~PaintHeld() { m_widget->setUpdatesEnabled(true); }

private:
    QWidget *m_widget;
};

} // namespace

ObjectViews::ObjectViews(const ObjectPages &pages, ObjectTree *tree, TMSObjects *objects,
                         const TAppOpts *opts, db::Connection *connection,
                         std::function<QString()> dbSetPostfix, QObject *parent)
    : QObject(parent), m_pages(pages), m_tree(tree), m_objects(objects), m_opts(opts),
      m_connection(connection), m_dbSetPostfix(std::move(dbSetPostfix))
{
    loadObjectImages();
    m_pages.PgCtrlObj->tabBar()->hide();
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    m_pages.PgCtrlObj->setFont(font);
    m_pages.mmProcSrc->setReadOnly(true);
    m_pages.mmProcSrc->setMarginWidth(0, 16);
    m_pages.tvDeps->setIndentation(25);
    m_pages.tvDeps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pages.lvCommon->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pages.lvCommon->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pages.lvCommon->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pages.lvCommon->setCursor(Qt::PointingHandCursor);
    m_pages.sbTotal->setSizeGripEnabled(false);
    tvSPChanging(nullptr);
    showPage(m_pages.tsNone);
}

void ObjectViews::tvSPChanging(QTreeWidgetItem *)
{
    // The diagram belongs to the Relations node being left (the only node that shows one).
    ClearRelationDiagram(m_pages.tsRel);
    for (QToolButton *button :
         {m_pages.btnEnable, m_pages.btnIdxRebuild, m_pages.btnProcExec, m_pages.btnDeps, m_pages.btnDrop})
        button->hide();
}

void ObjectViews::ShowNode(TreeTarget target, QTreeWidgetItem *node)
{
    // A text that cannot be read reaches the error window; the viewer then shows nothing rather
    // than the object selected before.
    m_pages.mmProcSrc->clear();
    switch (target) {
    case TreeTarget::None:
        showPage(m_pages.tsNone);
        break;
    case TreeTarget::CategoryList:
        ShowCategoryList(node);
        break;
    case TreeTarget::Procedure:
        ShowProcedure(node);
        break;
    case TreeTarget::Table:
        ShowTable(node);
        break;
    case TreeTarget::Index:
        ShowIndex(node);
        break;
    case TreeTarget::Trigger:
        ShowTrigger(node);
        break;
    case TreeTarget::Relations:
        ShowRelations(node);
        break;
    case TreeTarget::Default:
        ShowDefault(node);
        break;
    case TreeTarget::Domain:
        ShowDomain(node);
        break;
    case TreeTarget::Rule:
        ShowRule(node);
        break;
    case TreeTarget::View:
        ShowView(node);
        break;
    case TreeTarget::Dependences:
        ShowDependencies(node);
        break;
    }
}

void ObjectViews::showPage(QWidget *page)
{
    m_pages.PgCtrlObj->setCurrentWidget(page);
}

TMSObject *ObjectViews::entryOf(QTreeWidgetItem *node) const
{
    return m_objects->FindByNode(ObjectTree::objectNodeOf(node));
}

db::ObjectName ObjectViews::nameOf(QTreeWidgetItem *node) const
{
    const TMSObject *entry = entryOf(node);
    return entry->ObjName;
}

db::ObjectName ObjectViews::tableOf(QTreeWidgetItem *node) const
{
    return nameOf(node);
}

void ObjectViews::showText(const QStringList &lines)
{
    PaintHeld held(m_pages.mmProcSrc);
    m_pages.mmProcSrc->setText(lines.join(QStringLiteral("\r\n")));
    showPage(m_pages.tsProc);
}

void ObjectViews::showWrapped(const QStringList &lines, const db::ObjectName &object)
{
    if (!m_opts->ANSIandQI) {
        showText(lines);
        return;
    }
    const QString header = GetSetOptionsHeader(*m_connection, object, true, true);
    PaintHeld held(m_pages.mmProcSrc);
    m_pages.mmProcSrc->setText(WrapInSetLines(header, lines, m_dbSetPostfix ? m_dbSetPostfix() : QString()));
    showPage(m_pages.tsProc);
}

void ObjectViews::ShowCategoryList(QTreeWidgetItem *node)
{
    showPage(m_pages.tsCommon);
    m_pages.btnDrop->show();
    PaintHeld held(m_pages.lvCommon);
    m_pages.lvCommon->clear();
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        const TMSObject *entry = m_objects->FindByNode(child);
        auto *row = new QTreeWidgetItem(m_pages.lvCommon,
                                        {entry->Name(), m_opts->ShowOwner ? entry->Owner() : QString()});
        row->setIcon(0, objectImage(3));
        row->setData(0, RowNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
    }
    for (int c = 0; c < m_pages.lvCommon->columnCount(); ++c)
        m_pages.lvCommon->resizeColumnToContents(c);
    m_pages.sbTotal->showMessage(QStringLiteral(" Total Items:") + QString::number(node->childCount()));
}

void ObjectViews::ShowProcedure(QTreeWidgetItem *node)
{
    const db::ObjectName name = nameOf(node);
    m_pages.btnProcExec->show();
    m_pages.btnDrop->show();
    QStringList lines;
    GetProcSource(*m_connection, lines, name, true);
    showWrapped(lines, name);
}

void ObjectViews::showObjectText(QTreeWidgetItem *node, const TextReader &read)
{
    const db::ObjectName name = nameOf(node);
    m_pages.btnDrop->show();
    QStringList lines;
    read(*m_connection, name, lines);
    showText(lines);
}

void ObjectViews::ShowTable(QTreeWidgetItem *node)
{
    showObjectText(node, [](db::Connection &connection, const db::ObjectName &name, QStringList &lines) {
        GetTableDDL(connection, name, lines, true, true);
    });
}

void ObjectViews::ShowView(QTreeWidgetItem *node)
{
    const db::ObjectName name = nameOf(node);
    m_pages.btnDrop->show();
    QStringList lines;
    GetViewText(*m_connection, name, lines, false);
    showWrapped(lines, name);
}

void ObjectViews::ShowIndex(QTreeWidgetItem *node)
{
    const db::ObjectName table = tableOf(node);
    const bool statistics = ObjectTree::dataOf(node) == 1;
    // A statistics entry cannot be rebuilt: DBREINDEX knows indexes only.
    m_pages.btnIdxRebuild->setVisible(!statistics);
    m_pages.btnDrop->show();
    QStringList lines;
    if (statistics)
        GetStatisticsDDL(*m_connection, node->text(0), table, lines);
    else
        GetIndexDDL(*m_connection, node->text(0), table, lines);
    showText(lines);
}

bool ObjectViews::IsTriggerEnabled(const db::ObjectName &trigger)
{
    const db::RecordsetPtr rs = m_connection->openQuery(TriggerStateStatement(trigger));
    if (!rs || !rs->isOpen() || rs->eof())
        return true;
    return VarToIntNull(rs->value(0), 0) == 0;
}

void ObjectViews::ShowTrigger(QTreeWidgetItem *node)
{
    const db::ObjectName table = tableOf(node);
    const db::ObjectName trigger = TriggerSourceName(db::ObjectName(QString(), node->text(0)), table);
    const bool enabled = IsTriggerEnabled(trigger);
    m_pages.btnEnable->setText(enabled ? QStringLiteral("Make Disable") : QStringLiteral("Make Enable"));
    m_pages.btnEnable->setProperty("Tag", enabled ? 0 : 1);
    m_pages.btnEnable->show();
    m_pages.btnDrop->show();
    QStringList lines;
    GetTriggerText(*m_connection, trigger, table, lines, true);
    showWrapped(lines, trigger);
}

void ObjectViews::ShowDefault(QTreeWidgetItem *node)
{
    showObjectText(node, [](db::Connection &connection, const db::ObjectName &name, QStringList &lines) {
        GetDefaultText(connection, name, lines);
    });
}

void ObjectViews::ShowDomain(QTreeWidgetItem *node)
{
    showObjectText(node, [](db::Connection &connection, const db::ObjectName &name, QStringList &lines) {
        GetDomainDDL(connection, name, lines);
    });
}

void ObjectViews::ShowRule(QTreeWidgetItem *node)
{
    showObjectText(node, [](db::Connection &connection, const db::ObjectName &name, QStringList &lines) {
        GetRuleText(lines, name, connection);
    });
}

void ObjectViews::ShowRelations(QTreeWidgetItem *node)
{
    const db::ObjectName table = tableOf(node);
    showPage(m_pages.tsRel);
    ShowRelationDiagram(m_pages.tsRel, *m_connection, table);
}

void ObjectViews::ShowDependencies(QTreeWidgetItem *node)
{
    const TMSObject *entry = entryOf(node);
    m_depsRoot = entry->GetFullName();
    m_depsRootName = entry->ObjName;
    m_depsOfDomain = ObjectTree::categoryOf(node) == TreeCategory::Domains;
    fillDepsRoot();
    m_pages.btnDeps->show();
}

void ObjectViews::fillDepsRoot()
{
    m_pages.tvDeps->clear();
    auto *root = new QTreeWidgetItem(m_pages.tvDeps, {m_depsRoot});
    root->setData(0, DepNameRole, QVariant::fromValue(m_depsRootName));
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (m_depsOfDomain)
        FillDomainUsage(root);
    else
        FillDependencies(root);
    const QSignalBlocker quiet(m_pages.tvDeps);
    root->setExpanded(true);
}

void ObjectViews::FillDependencies(QTreeWidgetItem *node)
{
    node->setIcon(0, objectImage(0));
    qDeleteAll(node->takeChildren());
    const bool down = !m_pages.btnDeps->isChecked();
    const auto object = node->data(0, DepNameRole).value<db::ObjectName>();
    const db::RecordsetPtr rs = m_connection->openQuery(DependenciesStatement(down, object));
    const bool rows = rs && rs->isOpen() && !rs->isEmpty();
    node->setChildIndicatorPolicy(rows ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (rows) {
        for (rs->first(); !rs->eof(); rs->next()) {
            const QString text = VarToStrNull(rs->value(QStringLiteral("name")));
            auto *child = new QTreeWidgetItem(node, {text.trimmed()});
            child->setData(0, DepNameRole, QVariant::fromValue(dependencyName(text)));
            child->setIcon(0, objectImage(0));
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    }
    showPage(m_pages.tsDep);
}

void ObjectViews::FillDomainUsage(QTreeWidgetItem *node)
{
    node->setIcon(0, objectImage(0));
    qDeleteAll(node->takeChildren());
    // The domain by the name the catalogue gave; a row of its usage by its caption, as before.
    const auto domain = node->data(0, DepNameRole).value<db::ObjectName>();
    const QString name = domain.isEmpty() ? ExtractObjName(node->text(0)) : domain.name;
    const db::RecordsetPtr rs = m_connection->openQuery(DomainUsageStatement(name));
    const bool rows = rs && rs->isOpen() && !rs->isEmpty();
    node->setChildIndicatorPolicy(rows ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (rows) {
        for (rs->first(); !rs->eof(); rs->next()) {
            auto *child = new QTreeWidgetItem(
                node, {DomainUsageCaption(VarToStrNull(rs->value(QStringLiteral("owner"))),
                                          VarToStrNull(rs->value(QStringLiteral("tname"))),
                                          VarToStrNull(rs->value(QStringLiteral("cname"))))});
            child->setIcon(0, objectImage(0));
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    }
    showPage(m_pages.tsDep);
}

void ObjectViews::tvDepsExpanding(QTreeWidgetItem *node)
{
    if (m_depsOfDomain)
        FillDomainUsage(node);
    else
        FillDependencies(node);
}

void ObjectViews::btnDepsClick()
{
    m_pages.btnDeps->setText(m_pages.btnDeps->isChecked() ? QStringLiteral("Up dependencies")
                                                          : QStringLiteral("Down dependencies"));
    if (m_pages.tvDeps->topLevelItemCount() > 0) {
        const QTreeWidgetItem *root = m_pages.tvDeps->topLevelItem(0);
        m_depsRoot = root->text(0);
        m_depsRootName = root->data(0, DepNameRole).value<db::ObjectName>();
    }
    fillDepsRoot();
}

void ObjectViews::tvDepsClick(QTreeWidgetItem *node)
{
    if (!node || !node->parent())
        return;
    QString name = node->text(0);
    const qsizetype paren = name.indexOf(u'(');
    if (paren >= 0)
        name.truncate(paren);
    if (const TMSObject *entry = m_objects->FindByName(name); entry && entry->Node) {
        m_tree->widget()->setCurrentItem(entry->Node);
        m_tree->widget()->scrollToItem(entry->Node);
    }
}

void ObjectViews::lvCommonDblClick(QTreeWidgetItem *row)
{
    if (!row)
        return;
    const auto wanted = reinterpret_cast<QTreeWidgetItem *>(row->data(0, RowNodeRole).value<quintptr>());
    // The row's node is looked up in the tree rather than trusted: a refill may have removed it.
    QTreeWidgetItem *category = m_tree->widget()->currentItem();
    for (int i = 0; category && i < category->childCount(); ++i) {
        if (category->child(i) == wanted) {
            m_tree->widget()->setCurrentItem(wanted);
            m_tree->widget()->scrollToItem(wanted);
            return;
        }
    }
}

void ObjectViews::Zoom(int step)
{
    QFont font = m_pages.PgCtrlObj->font();
    font.setPointSize(qMax(1, font.pointSize() + step));
    m_pages.PgCtrlObj->setFont(font);
    m_pages.mmProcSrc->zoomIn(step);
}

bool ObjectViews::DropObject(DropKind kind, const QString &name)
{
    try {
        m_connection->executeNoRecords(DropStatement(kind, name));
    } catch (const std::exception &e) {
        ShowAdoErrors(&e, m_connection);
        return false;
    }
    return true;
}

void ObjectViews::btnDropClick()
{
    QTreeWidgetItem *node = m_tree->widget()->currentItem();
    if (!node)
        return;
    const TreeNodeKind kind = ObjectTree::kindOf(node);
    if (kind == TreeNodeKind::Category && m_pages.PgCtrlObj->currentWidget() == m_pages.tsCommon &&
        !m_pages.lvCommon->selectedItems().isEmpty()) {
        const TreeCategory category = ObjectTree::categoryOf(node);
        const DropKind dropKind = categoryDropKind(category);
        // Every row is matched to its entry before anything is asked or dropped.
        QStringList names;
        for (int i = 0; i < m_pages.lvCommon->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = m_pages.lvCommon->topLevelItem(i);
            if (!row->isSelected())
                continue;
            const TMSObject *entry = m_objects->FindByNode(
                reinterpret_cast<QTreeWidgetItem *>(row->data(0, RowNodeRole).value<quintptr>()));
            names << DropName(dropKind, entry->ObjName);
        }
        if (ModalBox::message(m_pages.PgCtrlObj->window(), QMessageBox::Warning,
                              QStringLiteral("Do you want to drop selected objects?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        for (const QString &name : names)
            DropObject(dropKind, name);
        m_tree->FillCategory(category);
        ShowCategoryList(node);
        return;
    }
    if (kind == TreeNodeKind::Object || kind == TreeNodeKind::Index || kind == TreeNodeKind::Trigger)
        dropSelectedNode(node);
}

void ObjectViews::miDropClick()
{
    QTreeWidgetItem *node = m_tree->widget()->currentItem();
    if (node && ObjectTree::kindOf(node) == TreeNodeKind::Object)
        dropSelectedNode(node);
}

void ObjectViews::dropSelectedNode(QTreeWidgetItem *node)
{
    const TreeNodeKind kind = ObjectTree::kindOf(node);
    const TreeCategory category = ObjectTree::categoryOf(node);
    const db::ObjectName object = nameOf(node);
    DropKind dropKind;
    QString name;
    QString shown;
    if (kind == TreeNodeKind::Trigger) {
        dropKind = DropKind::Trigger;
        name = DropName(dropKind, db::ObjectName(object.owner, node->text(0)));
        shown = name;
    } else if (kind == TreeNodeKind::Index) {
        dropKind = ObjectTree::dataOf(node) == 1 ? DropKind::Statistics : DropKind::Index;
        name = DropName(dropKind, object, node->text(0));
        shown = name;
    } else {
        dropKind = categoryDropKind(category);
        name = DropName(dropKind, object);
        shown = dropKind == DropKind::Domain ? object.quoted() : name;
    }
    if (ModalBox::message(m_pages.PgCtrlObj->window(), QMessageBox::Warning,
                          QStringLiteral("Do you really want to drop <") + shown + QStringLiteral(">?"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    DropObject(dropKind, name);
    QTreeWidgetItem *parent = node->parent();
    QTreeWidget *tree = m_tree->widget();
    tree->setCurrentItem(parent);
    if (dropRefillsCategory(dropKind)) {
        m_tree->FillCategory(category);
        ShowCategoryList(parent);
    }
    // An Indices or Triggers node is filled again as it expands, without the dropped entry.
    tree->collapseItem(parent);
    tree->expandItem(parent);
}

void ObjectViews::btnIdxRebuildClick()
{
    QTreeWidgetItem *node = m_tree->widget()->currentItem();
    if (!node || ObjectTree::kindOf(node) != TreeNodeKind::Index)
        return;
    const db::ObjectName table = tableOf(node);
    const QString tableCaption = ObjectTree::objectNodeOf(node)->text(0);
    QWidget *window = m_pages.PgCtrlObj->window();
    try {
        m_connection->executeNoRecords(ReindexStatement(table, node->text(0)));
        ModalBox::message(window, QMessageBox::Information, ReindexMessage(node->text(0), tableCaption));
    } catch (const std::exception &e) {
        ModalBox::message(window, QMessageBox::Critical,
                          QStringLiteral("Error:") + QString::fromUtf8(e.what()));
    }
    ShowIndex(node);
}

void ObjectViews::btnEnableClick()
{
    QTreeWidgetItem *node = m_tree->widget()->currentItem();
    if (!node || ObjectTree::kindOf(node) != TreeNodeKind::Trigger)
        return;
    const bool enable = m_pages.btnEnable->property("Tag").toInt() == 1;
    m_connection->executeNoRecords(TriggerSwitchStatement(tableOf(node), node->text(0), enable));
    ShowTrigger(node);
}

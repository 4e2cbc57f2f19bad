#pragma once

#include "db/ObjectName.h"
#include "workbench/tree/ObjectTreeRules.h"
#include "workbench/tree/ObjectViewRules.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QsciScintilla;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ObjectTree;
class TAppOpts;
class TMSObject;
class TMSObjects;

namespace db
{
class Connection;
}

// The controls of the object pages beside the object tree.
struct ObjectPages {
    QTabWidget *PgCtrlObj = nullptr;
    QWidget *tsProc = nullptr;
    QWidget *tsNone = nullptr;
    QWidget *tsDep = nullptr;
    QWidget *tsRel = nullptr;
    QWidget *tsCommon = nullptr;
    QsciScintilla *mmProcSrc = nullptr;
    QTreeWidget *tvDeps = nullptr;
    QTreeWidget *lvCommon = nullptr;
    QStatusBar *sbTotal = nullptr;
    QToolButton *btnIdxRebuild = nullptr;
    QToolButton *btnEnable = nullptr;
    QToolButton *btnProcExec = nullptr;
    QToolButton *btnDeps = nullptr;
    QToolButton *btnDrop = nullptr;
};

// The views of the "MSSQL Objects" page: what a selected tree node shows (its source or
// creation text, the list of a category, its dependencies), the toolbar buttons each view
// offers, and their actions: dropping objects, rebuilding an index, switching a trigger.
// Every text is read on the session connection.
class ObjectViews : public QObject
{
    Q_OBJECT

public:
    ObjectViews(const ObjectPages &pages, ObjectTree *tree, TMSObjects *objects, const TAppOpts *opts,
                db::Connection *connection, std::function<QString()> dbSetPostfix, QObject *parent = nullptr);

    const ObjectPages &pages() const { return m_pages; }

    // The tree's signals: before a selection changes, and the selection to show.
    void tvSPChanging(QTreeWidgetItem *leaving);
    void ShowNode(TreeTarget target, QTreeWidgetItem *node);

    void ShowCategoryList(QTreeWidgetItem *node);
    void ShowProcedure(QTreeWidgetItem *node);
    void ShowTable(QTreeWidgetItem *node);
    void ShowView(QTreeWidgetItem *node);
    void ShowIndex(QTreeWidgetItem *node);
    void ShowTrigger(QTreeWidgetItem *node);
    void ShowDefault(QTreeWidgetItem *node);
    void ShowDomain(QTreeWidgetItem *node);
    void ShowRule(QTreeWidgetItem *node);
    void ShowRelations(QTreeWidgetItem *node);
    void ShowDependencies(QTreeWidgetItem *node);

    bool IsTriggerEnabled(const db::ObjectName &trigger);

    // Handlers.
    void btnDropClick();
    // The tree popup's "Drop...": the selected object node, asked about like the toolbar's.
    void miDropClick();
    void btnIdxRebuildClick();
    void btnEnableClick();
    void btnDepsClick();
    void tvDepsExpanding(QTreeWidgetItem *node);
    void tvDepsClick(QTreeWidgetItem *node);
    void lvCommonDblClick(QTreeWidgetItem *row);
    // Zoom In (1) and Zoom Out (-1): the object pages' font size changes by the step.
    void Zoom(int step);

    // Runs one drop statement; a failure shows the error window and returns false.
    bool DropObject(DropKind kind, const QString &name);

private:
    ObjectPages m_pages;
    ObjectTree *m_tree;
    TMSObjects *m_objects;
    const TAppOpts *m_opts;
    db::Connection *m_connection;
    std::function<QString()> m_dbSetPostfix;
    QString m_depsRoot;            // caption of the dependency tree's root
    db::ObjectName m_depsRootName; // its owner and name
    bool m_depsOfDomain = false;

    void showPage(QWidget *page);
    void showText(const QStringList &lines);
    // Shows the text the reader gives for the node's object, with the "Drop..." button.
    using TextReader = std::function<void(db::Connection &, const db::ObjectName &, QStringList &)>;
    void showObjectText(QTreeWidgetItem *node, const TextReader &read);
    void showWrapped(const QStringList &lines, const db::ObjectName &object);
    TMSObject *entryOf(QTreeWidgetItem *node) const;
    db::ObjectName nameOf(QTreeWidgetItem *node) const;
    // The table of an index or trigger node (two levels up).
    db::ObjectName tableOf(QTreeWidgetItem *node) const;
    // The objects the node's object depends on, or those that depend on it.
    void FillDependencies(QTreeWidgetItem *node);
    void FillDomainUsage(QTreeWidgetItem *node);
    void fillDepsRoot();
    void dropSelectedNode(QTreeWidgetItem *node);
};

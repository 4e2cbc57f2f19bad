#pragma once

#include "workbench/server/ServerPath.h"

#include <QDialog>

#include <memory>

class QTreeWidgetItem;
namespace Ui
{
class TFrmSVRTree;
}
namespace db
{
class Connection;
}

// A modal chooser of a folder or, in file mode, a file on the server's own disks: drives from
// xp_fixeddrives, folders from xp_dirtree, files from a directory listing through xp_cmdshell.
// Folders are read when first expanded.
class TFrmSVRTree : public QDialog
{
    Q_OBJECT

public:
    // What a tree node is, kept on the node.
    // A note stands where a folder's files would be when they cannot be listed; it cannot be
    // chosen.
    enum NodeKind { DriveNode, FolderNode, FileNode, NoteNode };
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int LoadedRole = Qt::UserRole + 1; // a folder whose children are read
    static constexpr int DriveRole = Qt::UserRole + 2;  // a drive node's letter

    TFrmSVRTree(db::Connection &connection, bool fileMode, QWidget *parent = nullptr);
    ~TFrmSVRTree() override;

    Ui::TFrmSVRTree *ui() const { return m_ui.get(); }
    bool FileMode() const { return FFileMode; }

    // The path of a node as the server sees it: "C:", "C:\Data", "C:\Data\a.txt".
    QString NodePath(const QTreeWidgetItem *node) const;
    // Reads the drives again and the first level of each; expanded folders and the selection
    // are lost.
    void FillTree();
    // Selects the folder of a path, as deep as the tree has it.
    void GoToPath(const QString &path);
    // Reads a folder's children when they are not read yet.
    void tvMainExpanding(QTreeWidgetItem *node);
    void tvMainChange();
    void cbFltClick();

private:
    void loadChildren(QTreeWidgetItem *node);
    void setImage(QTreeWidgetItem *node);

    std::unique_ptr<Ui::TFrmSVRTree> m_ui;
    ServerDisk FDisk;
    bool FFileMode = false;
};

// Shows the chooser modally on the connection. File mode when the filter is not empty (it
// selects the filter's entry of the list). Returns the "Name" text on "Ok" (the selected
// node's path unless the user edited it; it cannot when nameReadOnly), empty when cancelled.
QString SelectServerPath(db::Connection &connection, const QString &initialPath, const QString &filter,
                         bool nameReadOnly);

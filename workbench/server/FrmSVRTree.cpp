#include "workbench/server/FrmSVRTree.h"
#include "ui_FrmSVRTree.h"

#include "platform/ModalBox.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace
{
// Base colour of an edit or list: the window colour when the user can change it, the button
// face otherwise.
void setBaseColour(QWidget *widget, bool editable)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base,
                     QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
    widget->setPalette(palette);
}

QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, TFrmSVRTree::NodeKind kind)
{
    auto *node = new QTreeWidgetItem(parent, {text});
    node->setData(0, TFrmSVRTree::KindRole, int(kind));
    node->setData(0, TFrmSVRTree::LoadedRole, false);
    if (kind == TFrmSVRTree::FolderNode)
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return node;
}

TFrmSVRTree::NodeKind kindOf(const QTreeWidgetItem *node)
{
    return TFrmSVRTree::NodeKind(node->data(0, TFrmSVRTree::KindRole).toInt());
}
} // namespace

TFrmSVRTree::TFrmSVRTree(db::Connection &connection, bool fileMode, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFrmSVRTree>()), FDisk(connection), FFileMode(fileMode)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(fileMode ? QStringLiteral("Select file") : QStringLiteral("Select folder"));
    m_ui->cbFlt->setEnabled(fileMode);
    setBaseColour(m_ui->cbFlt, fileMode);

    connect(m_ui->tvMain, &QTreeWidget::itemExpanded, this,
            guard([this](QTreeWidgetItem *node) { tvMainExpanding(node); }, m_ui->tvMain));
    connect(m_ui->tvMain, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem *node) { setImage(node); });
    connect(m_ui->tvMain, &QTreeWidget::currentItemChanged, this,
            guard([this] { tvMainChange(); }, m_ui->tvMain));
    connectGuarded(m_ui->cbFlt, &QComboBox::activated, this, &TFrmSVRTree::cbFltClick);
}

TFrmSVRTree::~TFrmSVRTree() = default;

QString TFrmSVRTree::NodePath(const QTreeWidgetItem *node) const
{
    QStringList parts;
    for (; node && node->parent(); node = node->parent())
        parts.prepend(node->text(0));
    if (!node)
        return {};
    return JoinServerPath(node->data(0, DriveRole).toString(), parts);
}

void TFrmSVRTree::setImage(QTreeWidgetItem *node)
{
    QStyle *style = this->style();
    switch (kindOf(node)) {
    case DriveNode:
        node->setIcon(0, style->standardIcon(QStyle::SP_DriveHDIcon));
        break;
    case FolderNode:
        node->setIcon(
            0, style->standardIcon(node->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
        break;
    case FileNode:
        node->setIcon(0, style->standardIcon(QStyle::SP_FileIcon));
        break;
    case NoteNode:
        node->setIcon(0, style->standardIcon(QStyle::SP_MessageBoxInformation));
        break;
    }
}

void TFrmSVRTree::loadChildren(QTreeWidgetItem *node)
{
    HourGlass wait;
    const QString path = NodePath(node);
    for (const QString &folder : FDisk.folders(path))
        setImage(addNode(node, folder, FolderNode));
    if (FFileMode) {
        const QString refusal = FileListRefusal(path);
        if (refusal.isEmpty()) {
            for (const QString &file : FDisk.files(path, m_ui->cbFlt->currentText()))
                setImage(addNode(node, file, FileNode));
        } else {
            QTreeWidgetItem *note = addNode(node, refusal, NoteNode);
            note->setFlags(Qt::NoItemFlags);
            note->setToolTip(0, refusal);
            setImage(note);
        }
    }
    node->setData(0, LoadedRole, true);
    node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TFrmSVRTree::FillTree()
{
    HourGlass wait;
    m_ui->tvMain->clear();
    for (const ServerDrive &drive : FDisk.drives()) {
        auto *node = new QTreeWidgetItem(m_ui->tvMain, {drive.caption()});
        node->setData(0, KindRole, int(DriveNode));
        node->setData(0, DriveRole, drive.letter.left(1));
        setImage(node);
    }
    for (int i = 0; i < m_ui->tvMain->topLevelItemCount(); ++i)
        loadChildren(m_ui->tvMain->topLevelItem(i));
}

void TFrmSVRTree::tvMainExpanding(QTreeWidgetItem *node)
{
    if (kindOf(node) == FolderNode && !node->data(0, LoadedRole).toBool())
        loadChildren(node);
    setImage(node);
}

void TFrmSVRTree::GoToPath(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString drive = ServerPathDrive(path);
    QTreeWidgetItem *selected = nullptr;
    for (int i = 0; i < m_ui->tvMain->topLevelItemCount() && !drive.isEmpty(); ++i) {
        QTreeWidgetItem *node = m_ui->tvMain->topLevelItem(i);
        if (node->data(0, DriveRole).toString().compare(drive, Qt::CaseInsensitive) == 0) {
            selected = node;
            break;
        }
    }
    if (!selected)
        return;
    for (const QString &part : ServerPathFolders(path)) {
        if (kindOf(selected) == FolderNode && !selected->data(0, LoadedRole).toBool())
            loadChildren(selected);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < selected->childCount() && !next; ++i) {
            QTreeWidgetItem *child = selected->child(i);
            if (kindOf(child) == FolderNode && child->text(0).compare(part, Qt::CaseInsensitive) == 0)
                next = child;
        }
        // A part the tree does not have ends the walk where it is.
        if (!next)
            break;
        selected = next;
    }
    m_ui->tvMain->setCurrentItem(selected);
    m_ui->tvMain->scrollToItem(selected);
}

void TFrmSVRTree::tvMainChange()
{
    QTreeWidgetItem *node = m_ui->tvMain->currentItem();
    m_ui->btnOk->setEnabled(node != nullptr);
    if (node)
        m_ui->feSelected->setText(NodePath(node));
}

void TFrmSVRTree::cbFltClick()
{
    FillTree();
}

QString SelectServerPath(db::Connection &connection, const QString &initialPath, const QString &filter,
                         bool nameReadOnly)
{
    TFrmSVRTree box(connection, !filter.isEmpty(), QApplication::activeWindow());
    Ui::TFrmSVRTree *ui = box.ui();
    if (box.FileMode())
        ui->cbFlt->setCurrentIndex(ui->cbFlt->findText(filter, Qt::MatchFixedString));
    ui->feSelected->setReadOnly(nameReadOnly);
    setBaseColour(ui->feSelected, !nameReadOnly);
    box.FillTree();
    box.GoToPath(initialPath);
    if (const QScreen *screen = box.screen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    if (ModalBox::exec(&box) != QDialog::Accepted)
        return {};
    return ui->feSelected->text();
}

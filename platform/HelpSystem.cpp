#include "platform/HelpSystem.h"

#include "platform/ModalBox.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace HelpSystem
{

namespace
{
QString &helpFileSlot()
{
    static QString name;
    return name;
}

QStringList &foldersSlot()
{
    static QStringList folders;
    return folders;
}

bool &foldersSet()
{
    static bool set = false;
    return set;
}
} // namespace

void setHelpFile(const QString &fileName)
{
    helpFileSlot() = fileName;
}

QString helpFile()
{
    return helpFileSlot();
}

void setSearchFolders(const QStringList &folders)
{
    foldersSlot() = folders;
    foldersSet() = true;
}

QStringList searchFolders()
{
    if (foldersSet())
        return foldersSlot();
    QStringList folders{QCoreApplication::applicationDirPath(),
                        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brontal")};
    folders += QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    return folders;
}

QString installedHelpPage()
{
    const QString name = QFileInfo(helpFile()).completeBaseName().toLower();
    if (name.isEmpty())
        return {};
    for (const QString &folder : searchFolders()) {
        const QString page = QDir(folder).filePath(name + QStringLiteral("/index.html"));
        if (QFileInfo(page).isFile())
            return QFileInfo(page).absoluteFilePath();
    }
    return {};
}

QString helpAddress(const QString &indexPage, int context)
{
    QUrl url = QUrl::fromLocalFile(indexPage);
    if (context > 0)
        url.setFragment(QStringLiteral("context-%1").arg(context));
    return url.toString();
}

int contextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const int context = w->property(ContextProperty).toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

int contextOf(const QAction *action)
{
    return action ? action->property(ContextProperty).toInt() : 0;
}

bool showContext(int context)
{
    const QString page = installedHelpPage();
    if (page.isEmpty()) {
        ModalBox::message(QApplication::activeWindow(), QMessageBox::Information,
                          QStringLiteral("No help file is installed (%1).").arg(helpFile()));
        return false;
    }
    return QDesktopServices::openUrl(QUrl(helpAddress(page, context)));
}

bool F1Filter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
        return QObject::eventFilter(watched, event);
    // The same key press passes the filter once per receiver on its way up; answer it where
    // it is first delivered: an open menu, the focused control, or a window without one.
    auto *widget = qobject_cast<QWidget *>(watched);
    const QWidget *focus = QApplication::focusWidget();
    if (!widget || !(qobject_cast<QMenu *>(widget) || widget == focus || (!focus && widget->isWindow())))
        return false;
    int context = 0;
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        context = contextOf(menu->activeAction());
    if (context == 0)
        context = contextOf(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : QApplication::activeWindow());
    showContext(context);
    return true;
}

} // namespace HelpSystem

#pragma once

#include "db/ObjectName.h"

#include <QRect>
#include <QStringList>

class QAction;
class QMainWindow;
class QsciScintilla;
class QsciLexer;
class QWidget;
class TAppOpts;
class TMSObjects;
namespace db
{
class Connection;
}

// What a tool window needs of the main window, and no more: the session connection, the
// options, the catalogue, the dock site and the launcher and window-menu protocol. The main
// window implements it; a tool reaches it through Workbench() instead of the main window's
// public fields, so that tools and the main window do not include each other.
class WorkbenchHost
{
public:
    virtual ~WorkbenchHost() = default;

    // The session connection; open exactly while connected.
    virtual db::Connection &sessionConnection() = 0;
    virtual TAppOpts &options() = 0;
    virtual TMSObjects &catalog() = 0;
    virtual bool isConnected() const = 0;
    // The SQL editor of the "SQL" page.
    virtual QsciScintilla *sqlEditor() = 0;
    // The tables and views of the main window's table list, as it shows them.
    virtual QStringList tableNames() const = 0;
    // The owner and name of each of those entries, in the same order.
    virtual QList<db::ObjectName> tableObjectNames() const = 0;
    // The SQL highlighter that the editor and every source pane share.
    virtual QsciLexer *sqlHighlighter() = 0;

    // The main window, for centring and as the parent of modal boxes.
    virtual QWidget *mainWidget() = 0;
    // The dock site of the "Dock Site" page, and making that page the active one.
    virtual QMainWindow *dockSite() = 0;
    virtual void showDockSite() = 0;
    virtual QRect undockBounds() const = 0;

    // The Windows menu and a single-instance tool's launcher.
    virtual void addWindowMenuItem(QWidget *form) = 0;
    virtual void removeWindowMenuItem(QWidget *form) = 0;
    virtual void claimLauncher(QAction *launcher) = 0;
    virtual void releaseLauncher(QAction *launcher) = 0;
};

// The main window as the tools see it; null before it exists and after it is gone.
WorkbenchHost *Workbench();
void SetWorkbench(WorkbenchHost *host);

// Places a window centred on the main window; nothing without one.
void centerOnMainWindow(QWidget *window);
// Places a window centred on its screen.
void centerOnScreen(QWidget *window);
// The widest a window opens to show its texts whole: nine tenths of its screen's width.
int widestOnScreen(const QWidget *window);

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QWidget;

// Context help. Windows, controls and menu actions carry a help context number in the
// property "helpContext"; F1 opens the installed help at the context of the menu item under
// the mouse, else of the focused control or its nearest window that has one.
//
// The help is installed as a folder named after the help file's base name (lower case)
// holding index.html, beside the program or in one of the application data folders. Each
// context is the anchor "context-<number>" of that page. When no help is installed, F1
// says so plainly.
namespace HelpSystem
{

inline constexpr const char *ContextProperty = "helpContext";

void setHelpFile(const QString &fileName);
QString helpFile();

// Folders searched for the help, first found wins (tests may replace them).
void setSearchFolders(const QStringList &folders);
QStringList searchFolders();

// The index page of the installed help, or an empty text when none is installed.
QString installedHelpPage();

// The address F1 opens for a context (0: the contents).
QString helpAddress(const QString &indexPage, int context);

// The help context of a widget: its own, or that of its nearest parent that has one; 0 if none.
int contextOf(const QWidget *widget);
int contextOf(const QAction *action);

// Opens the help at the context, or tells the user that no help file is installed.
// Returns whether help was opened.
bool showContext(int context);

// Installed on the application: answers F1 everywhere.
class F1Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace HelpSystem

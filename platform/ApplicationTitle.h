#pragma once

#include <QString>

// The application's title: the program's name as the desktop shows it beside its windows,
// and the title of a message box that has none of its own. It is kept here rather than in
// Qt's application display name, which Qt would append to every window's title.
QString applicationTitle();
void setApplicationTitle(const QString &title);

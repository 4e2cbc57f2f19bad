#pragma once

#include <QApplication>

// The hour-glass cursor while the window waits on the server or the network; the normal
// cursor comes back on every path out of the scope.
class HourGlass
{
public:
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;
};

#include "platform/ApplicationTitle.h"

namespace
{
QString &titleSlot()
{
    static QString title;
    return title;
}
} // namespace

QString applicationTitle()
{
    return titleSlot();
}

void setApplicationTitle(const QString &title)
{
    titleSlot() = title;
}

#include "platform/ApplicationTitle.h"

namespace
{
QString &titleSlot()
{
    static QString title;
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return titleSlot();
}

void SetApplicationTitle(const QString &title)
{
    titleSlot() = title;
}

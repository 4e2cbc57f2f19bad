#pragma once

#include "db/Connection.h"

#include <QString>

// What the data layer says when the server at this address refuses the login: the text a
// refused connect must show, whatever the driver's wording.
inline QString RefusedLoginMessage(const QString &address)
{
    db::Connection probe;
    try {
        probe.open(QStringLiteral("Data Source=%1;User ID=sa;Password=wrong").arg(address));
    } catch (const db::DbException &e) {
        return e.message();
    }
    return QStringLiteral("the login was not refused");
}

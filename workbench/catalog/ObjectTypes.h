#pragma once

#include <QString>

// The description of a sysobjects type code ("U" gives "User table"). The code is trimmed and
// compared case-sensitively; an unknown code gives "N/A".
QString XTypeToDescription(const QString &XType);

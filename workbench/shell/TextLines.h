#pragma once

#include <QStringList>

// The lines of a text, broken at CR LF, a lone LF or a lone CR.
QStringList splitLines(const QString &text);

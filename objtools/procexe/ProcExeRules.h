#pragma once

#include "db/Command.h"

#include <QList>
#include <QStringList>

// The procedure runner's rules, without widgets.

// "[?] ", "[i] ", "[o] ", "[io] " or "[rv] ": the label prefix of a parameter's direction.
QString ParamDirPrefix(db::ParameterDirection direction);

// Puts the texts of the parameter boxes into the parameters, in order: an empty box sends
// NULL, anything else (a blank too) is sent as text for the server to convert.
void setParameterTexts(QList<db::Parameter> &parameters, const QStringList &texts);
// The parameters' values as the boxes show them after a run (NULL as an empty text).
QStringList parameterTexts(const QList<db::Parameter> &parameters);

// The results a run shows as pages: for every result that has rows, its position among all
// the run's results (1-based). A result without rows (a row count) shows no page but counts.
QList<int> resultPagePositions(const db::Results &results);
// The caption of the page of the result at a position: the first has the window's own page.
QString resultPageCaption(int position);

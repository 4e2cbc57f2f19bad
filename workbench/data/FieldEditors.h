#pragma once

#include "db/Field.h"

class QAbstractItemModel;
class QDataWidgetMapper;
class QScrollArea;

// The form view: per field a bold label in a raised frame at the left and an editor bound to
// the model's column through the mapper (a one-line edit where IsEditField says so, else a
// memo 50 pixels high), laid out top to bottom in the scroll box's contents.
// editorWidth is half the client width of the main window's form view; labelWidth the
// width of 31 capital letters E in the main window's font.
void BuildFieldEditors(QScrollArea *box, QDataWidgetMapper *mapper, const db::FieldList &fields,
                       int editorWidth, int labelWidth);
// Frees every control of the scroll box's contents, last first, and forgets the mapping.
void FreeFieldEditors(QScrollArea *box, QDataWidgetMapper *mapper);

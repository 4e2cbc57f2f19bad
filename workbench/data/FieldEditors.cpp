#include "workbench/data/FieldEditors.h"

#include "workbench/data/TableDataRules.h"

#include <QDataWidgetMapper>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

void BuildFieldEditors(QScrollArea *box, QDataWidgetMapper *mapper, const db::FieldList &fields,
                       int editorWidth, int labelWidth)
{
    QWidget *contents = box->widget();
    int y = 5;
    int right = 0;
    for (int col = 0; col < fields.size(); ++col) {
        const db::FieldInfo &field = fields[col];
        auto *label = new QLabel(field.name, contents);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->adjustSize();
        label->move(5, y);
        auto *bevel = new QFrame(contents);
        bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        bevel->setGeometry(2, y - 2, labelWidth, label->height() + 5);
        bevel->lower();
        QWidget *editor = nullptr;
        if (IsEditField(field)) {
            editor = new QLineEdit(contents);
        } else {
            auto *memo = new QPlainTextEdit(contents);
            memo->setFixedHeight(50);
            editor = memo;
        }
        editor->setObjectName(field.name);
        editor->setGeometry(labelWidth + 10, y - 2, editorWidth, editor->sizeHint().height());
        if (!IsEditField(field))
            editor->resize(editorWidth, 50);
        mapper->addMapping(editor, col);
        editor->show();
        label->show();
        bevel->show();
        right = qMax(right, editor->geometry().right());
        y += editor->height() + 2;
    }
    contents->setMinimumSize(right + 5, y + 5);
}

void FreeFieldEditors(QScrollArea *box, QDataWidgetMapper *mapper)
{
    mapper->clearMapping();
    const QList<QWidget *> children = box->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        delete *child;
    box->widget()->setMinimumSize(0, 0);
}

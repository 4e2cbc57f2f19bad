#include "platform/ModalBox.h"

#include "platform/ApplicationTitle.h"

#include <QApplication>
#include <QDialog>

namespace ModalBox
{

namespace
{
Answerer &answererSlot()
{
    static Answerer answerer;
    return answerer;
}
} // namespace

Answerer setAnswerer(Answerer answerer)
{
    Answerer previous = std::move(answererSlot());
    answererSlot() = std::move(answerer);
    return previous;
}

bool hasAnswerer()
{
    return static_cast<bool>(answererSlot());
}

int exec(QDialog *box)
{
    if (Answerer answerer = answererSlot()) {
        const int result = answerer(box);
        box->setResult(result);
        return result;
    }
    return box->exec();
}

QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton, const QString &title)
{
    QMessageBox box(icon, title.isEmpty() ? applicationTitle() : title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(exec(&box));
}

} // namespace ModalBox

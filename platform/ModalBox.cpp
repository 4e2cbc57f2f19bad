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

QPointer<QWidget> &ownerSlot()
{
    static QPointer<QWidget> owner;
    return owner;
}

// For one showing, the box is a child of the owner when one is open and the box is not inside
// it; its own parent comes back afterwards.
class OwnedShowing
{
public:
    explicit OwnedShowing(QDialog *box) : m_box(box)
    {
        QWidget *owner = ownerSlot();
        if (!owner || !owner->isVisible())
            return;
        for (QWidget *w = box; w; w = w->parentWidget()) {
            if (w == owner)
                return;
        }
        m_parent = box->parentWidget();
        m_hadParent = m_parent;
        m_flags = box->windowFlags();
        m_moved = true;
        box->setParent(owner, m_flags);
    }
    ~OwnedShowing()
    {
        // A parent that went while the box was shown leaves it with the owner.
        if (m_moved && m_box && (m_parent || !m_hadParent))
            m_box->setParent(m_parent, m_flags);
    }
    OwnedShowing(const OwnedShowing &) = delete;
    OwnedShowing &operator=(const OwnedShowing &) = delete;

private:
    QPointer<QDialog> m_box; // a box that deletes itself on closing is gone
    QPointer<QWidget> m_parent;
    bool m_hadParent = false;
    Qt::WindowFlags m_flags;
    bool m_moved = false;
};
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

ScopedOwner::ScopedOwner(QWidget *owner) : m_previous(ownerSlot())
{
    ownerSlot() = owner;
}

ScopedOwner::~ScopedOwner()
{
    ownerSlot() = m_previous;
}

int exec(QDialog *box)
{
    const OwnedShowing showing(box);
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

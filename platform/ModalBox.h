#pragma once

#include <QMessageBox>
#include <QPointer>

#include <functional>

class QDialog;

// Every modal box of the program (message boxes, the error window, small dialogs) is run
// through here. Normally a box runs its own event loop; a test installs an answerer that
// sees each box instead, reads it and gives the result the user would have given.
namespace ModalBox
{

using Answerer = std::function<int(QDialog *box)>;

// Installs the answerer (an empty function restores normal modal showing). Returns the
// previous one.
Answerer setAnswerer(Answerer answerer);
bool hasAnswerer();

// Runs the box modally, or hands it to the answerer. Returns the dialog's result code.
int exec(QDialog *box);

// A message box with the application's title unless one is given.
QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                    const QString &title = {});

// While a window that stays on top (the connect popup) runs its own handlers, the boxes they
// raise open above it, whatever parent they name: for its showing a box is made a child of
// that window, so that the window system keeps it on top of it and gives it the keys. A box
// inside that window already is left as it is. Owners nest; the previous one comes back when
// the object goes.
class ScopedOwner
{
public:
    explicit ScopedOwner(QWidget *owner);
    ~ScopedOwner();
    ScopedOwner(const ScopedOwner &) = delete;
    ScopedOwner &operator=(const ScopedOwner &) = delete;

private:
    QPointer<QWidget> m_previous;
};

// Keeps an answerer installed for the lifetime of the object (for tests).
class ScopedAnswerer
{
public:
    explicit ScopedAnswerer(Answerer answerer) : m_previous(setAnswerer(std::move(answerer))) {}
    ~ScopedAnswerer() { setAnswerer(std::move(m_previous)); }
    ScopedAnswerer(const ScopedAnswerer &) = delete;
    ScopedAnswerer &operator=(const ScopedAnswerer &) = delete;

private:
    Answerer m_previous;
};

} // namespace ModalBox

#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui
{
class TFrmWait;
}

// Progress of a long loop that runs in the caller. While it is shown the main window takes
// no input; closing it gives the input back and frees it.
class QPushButton;
namespace db
{
class Connection;
}

class TFrmWait : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmWait(QWidget *disabledWindow);
    ~TFrmWait() override;

    Ui::TFrmWait *ui() const { return m_ui.get(); }
    int Position() const;
    // A Cancel button beside the bar for work that can be abandoned; hidden unless asked for.
    QPushButton *ShowCancel();
    QPushButton *CancelButton() const { return m_cancel; }

public slots:
    // Escape does not end the wait: only the caller closes the window.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void releaseWindow();

    std::unique_ptr<Ui::TFrmWait> m_ui;
    QPointer<QWidget> m_disabledWindow;
    QPushButton *m_cancel = nullptr;
};

// Creates and shows the wait window with the bar's maximum and a caption (empty: "Please
// wait..."), and disables the main window (or the window given).
TFrmWait *ShowWait(int maximum, const QString &caption = {}, QWidget *disabledWindow = nullptr);
void SetWaitPos(TFrmWait *wait, int position);
void StepWait(TFrmWait *wait);

// Opens the connection on a worker thread under the wait window, whose Cancel abandons the
// attempt: the windows keep painting however long the server takes. Throws the open's
// failure, or db::OpenCancelled when the user cancelled (the connection is then left closed).
void OpenUnderWaitWindow(db::Connection &connection);

// Closes the wait window when it goes out of scope, on every path.
class WaitGuard
{
public:
    explicit WaitGuard(TFrmWait *wait) : m_wait(wait) {}
    WaitGuard(int maximum, const QString &caption = {}) : m_wait(ShowWait(maximum, caption)) {}
    ~WaitGuard();
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;

    TFrmWait *get() const { return m_wait; }
    void step() { StepWait(m_wait); }
    void setPos(int position) { SetWaitPos(m_wait, position); }

private:
    QPointer<TFrmWait> m_wait;
};

#pragma once

#include <QDockWidget>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class QToolButton;

// The rectangle an undocked tool window floats at: the main window's bounds moved in by 50
// pixels at the left and top and by 20 at the right and bottom.
QRect undockBoundsFor(const QRect &mainBounds);

// A modeless tool window. It registers in the main window's Windows menu while it lives,
// docks into the "Dock Site" page by dragging or by AutoDock, shows its caption bar (title,
// Close, Undock) exactly while docked, and frees itself when closed. A single-instance tool
// passes the menu item or action that opened it: that launcher stays disabled while the
// window exists.
//
// A tool builds its controls on Body() (setupUi(Body())) in its constructor and is then
// shown by its entry routine through ShowTool().
class TToolWindow : public QDockWidget
{
    Q_OBJECT

public:
    explicit TToolWindow(const QString &caption, QAction *launcher = nullptr);
    ~TToolWindow() override;

    QWidget *Body() const { return m_body; }
    QAction *Launcher() const { return m_launcher; }

    // Shows the window floating, centred on the main window; with the AutoDock option (or
    // autoDock) it is docked into the "Dock Site" page, which becomes the active page.
    void ShowTool();
    void ShowTool(bool autoDock);
    // Shows the window after its first reading, also when that reading fails, so that it can be
    // used and closed again (its launcher stays disabled while it exists); the failure then goes
    // on to the caller and the application's handler.
    void ShowToolAfter(const std::function<void()> &reading);

    void Dock(); // into the "Dock Site" page, as its front tab
    // Into another dock site of the main window (the table page's dock area).
    void DockInto(QMainWindow *site);
    void Undock(); // floats at the main window's undock bounds
    bool IsDocked() const { return !isFloating(); }

    // Marks work of the window that waits on the server in a local event loop (runOffThread
    // and the like), for the scope it lives in. Meanwhile the window stays open: a close asked
    // for is carried out once the last such work has ended.
    class Working
    {
    public:
        explicit Working(TToolWindow *window);
        ~Working();
        Working(const Working &) = delete;
        Working &operator=(const Working &) = delete;

    private:
        QPointer<TToolWindow> m_window;
    };
    bool IsWorking() const { return m_working > 0; }

    QWidget *pnlCaption = nullptr;
    QLabel *lblCaption = nullptr;
    QToolButton *btnClose = nullptr;
    QToolButton *btnUndock = nullptr;

protected:
    // Refuses the close while the window is working (it follows when the work ends). A tool
    // that cleans up on closing calls this first and cleans up only when the event stays
    // accepted; one that may refuse to close ignores the event and returns before calling it.
    void closeEvent(QCloseEvent *event) override;

private:
    void syncCaptionBar();

    QWidget *m_body = nullptr;
    QPointer<QAction> m_launcher;
    bool m_captionSyncPending = false;
    int m_working = 0;
    bool m_closeAsked = false;
};

#pragma once

#include <QDockWidget>
#include <QPointer>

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

    void Dock(); // into the "Dock Site" page, as its front tab
    // Into another dock site of the main window (the table page's dock area).
    void DockInto(QMainWindow *site);
    void Undock(); // floats at the main window's undock bounds
    bool IsDocked() const { return !isFloating(); }

    QWidget *pnlCaption = nullptr;
    QLabel *lblCaption = nullptr;
    QToolButton *btnClose = nullptr;
    QToolButton *btnUndock = nullptr;

protected:
    // A tool that may refuse to close ignores the event and returns before calling this one.
    void closeEvent(QCloseEvent *event) override;

private:
    void syncCaptionBar();

    QWidget *m_body = nullptr;
    QPointer<QAction> m_launcher;
    bool m_captionSyncPending = false;
};

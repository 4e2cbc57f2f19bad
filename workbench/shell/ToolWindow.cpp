#include "workbench/shell/ToolWindow.h"

#include "workbench/session/AppOpts.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

QRect undockBoundsFor(const QRect &mainBounds)
{
    return mainBounds.adjusted(50, 50, -20, -20);
}

TToolWindow::TToolWindow(const QString &caption, QAction *launcher)
    : QDockWidget(caption, Workbench()->dockSite()), m_launcher(launcher)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(caption);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);

    m_body = new QWidget(this);
    setWidget(m_body);

    pnlCaption = new QWidget(this);
    pnlCaption->setObjectName(QStringLiteral("pnlCaption"));
    pnlCaption->setAutoFillBackground(true);
    pnlCaption->setBackgroundRole(QPalette::Highlight);
    auto *captionLayout = new QHBoxLayout(pnlCaption);
    captionLayout->setContentsMargins(4, 1, 1, 1);
    captionLayout->setSpacing(1);
    lblCaption = new QLabel(caption, pnlCaption);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setForegroundRole(QPalette::HighlightedText);
    captionLayout->addWidget(lblCaption, 1);
    btnUndock = new QToolButton(pnlCaption);
    btnUndock->setObjectName(QStringLiteral("btnUndock"));
    btnUndock->setToolTip(QStringLiteral("Undock"));
    btnUndock->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton, nullptr, this));
    btnUndock->setAutoRaise(true);
    captionLayout->addWidget(btnUndock);
    btnClose = new QToolButton(pnlCaption);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Close"));
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    btnClose->setAutoRaise(true);
    captionLayout->addWidget(btnClose);
    pnlCaption->hide();

    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnUndock, &QToolButton::clicked, this, &TToolWindow::Undock);
    connect(this, &QDockWidget::windowTitleChanged, lblCaption, &QLabel::setText);
    connect(this, &QDockWidget::topLevelChanged, this, &TToolWindow::syncCaptionBar);

    // It belongs to the dock site from the start so that it can be dragged into it, but
    // opens floating. Hidden before it floats: a window made to float while not yet hidden
    // keeps its place in the dock site's layout, and when that layout runs (in a local event
    // loop that waits for the window's first reading, before it is shown) it takes the size of
    // that place instead of its own.
    Workbench()->dockSite()->addDockWidget(Qt::TopDockWidgetArea, this);
    hide();
    setFloating(true);

    Workbench()->addWindowMenuItem(this);
    if (m_launcher)
        Workbench()->claimLauncher(m_launcher);
}

TToolWindow::~TToolWindow()
{
    // A window freed without closing leaves no item behind.
    if (WorkbenchHost *host = Workbench()) {
        host->removeWindowMenuItem(this);
        if (m_launcher)
            host->releaseLauncher(m_launcher);
    }
}

void TToolWindow::ShowTool()
{
    ShowTool(Workbench()->options().AutoDock);
}

void TToolWindow::ShowTool(bool autoDock)
{
    const QRect main = Workbench()->mainWidget()->frameGeometry();
    move(main.center() - QPoint(width() / 2, height() / 2));
    show();
    if (autoDock)
        Dock();
    syncCaptionBar();
}

void TToolWindow::ShowToolAfter(const std::function<void()> &reading)
{
    std::exception_ptr failure;
    try {
        reading();
    } catch (...) {
        failure = std::current_exception();
    }
    ShowTool();
    if (failure)
        std::rethrow_exception(failure);
}

void TToolWindow::Dock()
{
    QMainWindow *site = Workbench()->dockSite();
    // Join the tabs of the windows already docked there (the front one of them is shown
    // within the site even while another page of the main window is active).
    QDockWidget *neighbour = nullptr;
    for (QDockWidget *other : site->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != this && !other->isFloating() && other->isVisibleTo(site)) {
            neighbour = other;
            break;
        }
    }
    setFloating(false);
    if (neighbour)
        site->tabifyDockWidget(neighbour, this);
    show();
    raise();
    Workbench()->showDockSite();
    syncCaptionBar();
}

void TToolWindow::DockInto(QMainWindow *site)
{
    if (auto *current = qobject_cast<QMainWindow *>(parentWidget()); current && current != site)
        current->removeDockWidget(this);
    site->addDockWidget(Qt::TopDockWidgetArea, this);
    setFloating(false);
    show();
    raise();
    syncCaptionBar();
}

void TToolWindow::Undock()
{
    setFloating(true);
    setGeometry(Workbench()->undockBounds());
    syncCaptionBar();
}

void TToolWindow::syncCaptionBar()
{
    // Changing the title bar in the middle of a drag would break the drag: the caption bar
    // follows when the mouse is let go.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (!m_captionSyncPending) {
            m_captionSyncPending = true;
            QTimer::singleShot(100, this, [this] {
                m_captionSyncPending = false;
                syncCaptionBar();
            });
        }
        return;
    }
    const bool docked = !isFloating();
    if (docked && titleBarWidget() != pnlCaption)
        setTitleBarWidget(pnlCaption);
    else if (!docked && titleBarWidget() == pnlCaption)
        setTitleBarWidget(nullptr);
    pnlCaption->setVisible(docked);
}

TToolWindow::Working::Working(TToolWindow *window) : m_window(window)
{
    ++m_window->m_working;
}

TToolWindow::Working::~Working()
{
    if (!m_window || --m_window->m_working > 0 || !m_window->m_closeAsked)
        return;
    m_window->m_closeAsked = false;
    // After the handler that did the work has returned: it may still touch the window.
    QMetaObject::invokeMethod(m_window.data(), &QWidget::close, Qt::QueuedConnection);
}

void TToolWindow::closeEvent(QCloseEvent *event)
{
    if (m_working > 0) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    QDockWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    Workbench()->removeWindowMenuItem(this);
    if (m_launcher)
        Workbench()->releaseLauncher(m_launcher);
    m_launcher = nullptr;
}

#include "tests/TestGuard.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/ToolWindow.h"

#include <QLabel>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QToolButton>

namespace
{
// A tool window with one control, as a tool builds it.
class DummyTool : public TToolWindow
{
public:
    DummyTool(const QString &caption, QAction *launcher = nullptr) : TToolWindow(caption, launcher)
    {
        auto *layout = new QVBoxLayout(Body());
        layout->addWidget(new QLabel(QStringLiteral("body of ") + caption, Body()));
        resize(300, 200);
    }

    static inline QStringList closed; // captions, in the order the windows closed
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        closed.append(windowTitle());
        if (onClose)
            onClose();
        TToolWindow::closeEvent(event);
    }
};

QStringList windowMenu(const TFrmReview &w)
{
    QStringList captions;
    for (const QAction *item : w.miWin->actions())
        captions.append(item->text());
    return captions;
}
} // namespace

class TestShellToolWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The settings of the test run, not the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_opened.clear();
        m_autoDock = false;
        m_window = new TFrmReview;
        m_window->setGeometry(100, 80, 839, 568);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The triggers tool exists; the session is connected.
        m_window->SetToolEntry(
            m_window->miTrg, [this](const QString &) { open(QStringLiteral("Triggers"), m_window->miTrg); });
        m_window->SetConnectedUI(true);
    }
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void wholeLife()
    {
        TFrmReview &w = *m_window;
        QVERIFY(w.miTrg->isEnabled());
        w.miTrg->trigger();
        QCOMPARE(m_opened.size(), 1);
        QPointer<TToolWindow> tool = m_opened.first();
        // Registered, launcher disabled, floating with no caption bar.
        QCOMPARE(windowMenu(w), QStringList{"Triggers"});
        QVERIFY(!w.miTrg->isEnabled());
        QVERIFY(tool->isVisible());
        QVERIFY(!tool->IsDocked());
        QVERIFY(!tool->pnlCaption->isVisible());

        // Docked: a tab of the dock site, which is the active page; the caption bar shows.
        tool->Dock();
        QVERIFY(tool->IsDocked());
        QCOMPARE(w.pgCtrl->currentWidget(), w.TabSheet4);
        QVERIFY(tool->pnlCaption->isVisible());
        QCOMPARE(tool->titleBarWidget(), tool->pnlCaption);
        QCOMPARE(tool->btnClose->toolTip(), QStringLiteral("Close"));
        QCOMPARE(tool->btnUndock->toolTip(), QStringLiteral("Undock"));

        // Choosing it in the Windows menu while docked shows the dock site.
        w.SetActivePage(w.tsTbl);
        w.miWin->actions().first()->trigger();
        QCOMPARE(w.pgCtrl->currentWidget(), w.TabSheet4);

        // Undock: floats at the main window's bounds moved in 50 at left and top, 20 at right
        // and bottom; the caption bar hides.
        QTest::mouseClick(tool->btnUndock, Qt::LeftButton);
        QVERIFY(!tool->IsDocked());
        QVERIFY(!tool->pnlCaption->isVisible());
        const QRect main = w.frameGeometry();
        QCOMPARE(w.GetUndockBounds(), QRect(QPoint(main.left() + 50, main.top() + 50),
                                            QPoint(main.right() - 20, main.bottom() - 20)));
        QCOMPARE(tool->geometry(), w.GetUndockBounds());

        // Choosing it while floating brings it up without changing the page.
        w.SetActivePage(w.tsTbl);
        tool->hide();
        w.miWin->actions().first()->trigger();
        QVERIFY(tool->isVisible());
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsTbl);

        // Docked again and closed with its Close button: unregistered, launcher back, freed.
        tool->Dock();
        QTest::mouseClick(tool->btnClose, Qt::LeftButton);
        QVERIFY(windowMenu(w).isEmpty());
        QVERIFY(w.miTrg->isEnabled());
        QTRY_VERIFY(tool.isNull());
    }

    void autoDockOpensOnTheDockSite()
    {
        TFrmReview &w = *m_window;
        m_autoDock = true;
        w.miTrg->trigger();
        TToolWindow *tool = m_opened.first();
        QVERIFY(tool->IsDocked());
        QVERIFY(tool->pnlCaption->isVisible());
        QCOMPARE(w.pgCtrl->currentWidget(), w.TabSheet4);
    }

    void dockedWindowsShareTheDockSiteAsTabs()
    {
        TFrmReview &w = *m_window;
        m_autoDock = true;
        TToolWindow *first = open(QStringLiteral("Plan #1"));
        // The user goes back to the table page before opening the next tool.
        w.SetActivePage(w.tsTbl);
        TToolWindow *second = open(QStringLiteral("Plan #2"));
        w.SetActivePage(w.tsSQL);
        w.miTrg->trigger();
        TToolWindow *third = m_opened.last();
        QCOMPARE(w.pgCtrl->currentWidget(), w.TabSheet4);
        for (TToolWindow *tool : {first, second, third})
            QVERIFY(tool->IsDocked());
        const QList<QDockWidget *> tabs = w.pnlBigDock->tabifiedDockWidgets(first);
        QVERIFY(tabs.contains(second));
        QVERIFY(tabs.contains(third));
        // One row of tabs, the newest in front.
        QTabBar *bar = nullptr;
        for (QTabBar *candidate : w.pnlBigDock->findChildren<QTabBar *>()) {
            if (candidate->isVisibleTo(w.pnlBigDock))
                bar = candidate;
        }
        QVERIFY(bar);
        QCOMPARE(bar->count(), 3);
        QCOMPARE(bar->tabText(bar->currentIndex()), QStringLiteral("Triggers"));
    }

    void closingWhileDisconnectedLeavesTheLauncherDisabled()
    {
        TFrmReview &w = *m_window;
        w.miTrg->trigger();
        QPointer<TToolWindow> tool = m_opened.first();
        w.SetConnectedUI(false);
        tool->close();
        QVERIFY(!w.miTrg->isEnabled());
        w.SetConnectedUI(true);
        QVERIFY(w.miTrg->isEnabled());
    }

    void closeAllWindows()
    {
        TFrmReview &w = *m_window;
        m_autoDock = true;
        open(QStringLiteral("Plan #1"));
        open(QStringLiteral("Plan #2"));
        m_autoDock = false;
        open(QStringLiteral("Data View #1"));
        w.miTrg->trigger();
        open(QStringLiteral("Plan #3"))->Dock();
        QCOMPARE(windowMenu(w), (QStringList{"Plan #1", "Plan #2", "Data View #1", "Triggers", "Plan #3"}));
        QVERIFY(!w.miTrg->isEnabled());

        // Closing one window frees another at once: the walk must cope.
        QList<QPointer<TToolWindow>> tools(m_opened.begin(), m_opened.end());
        static_cast<DummyTool *>(m_opened.at(3))->onClose = [plan2 = tools.at(1)] { delete plan2.data(); };
        DummyTool::closed.clear();

        w.CloseAllWindows();
        QVERIFY(windowMenu(w).isEmpty());
        QVERIFY(w.miTrg->isEnabled());
        QCOMPARE(DummyTool::closed, (QStringList{"Plan #3", "Triggers", "Data View #1", "Plan #1"}));
        for (const auto &tool : tools)
            QTRY_VERIFY(tool.isNull());
    }

    // A window whose first reading waits in a local event loop before it is shown (the dock
    // site's page not the current one) opens at the size it was built with.
    void opensAtItsBuiltSizeAfterALocalLoop()
    {
        auto *tool = new DummyTool(QStringLiteral("Connections"));
        tool->resize(760, 480);
        QVERIFY(m_window->ActivePage() != ReviewPage::DockSite);
        runInWorker([] { QThread::msleep(50); });
        tool->ShowTool(false);
        QVERIFY(tool->isVisible());
        QCOMPARE(tool->size(), QSize(760, 480));
        tool->close();
    }

    // While the window works it stays open; a close asked for meanwhile follows the work.
    void closeWaitsForTheWork()
    {
        QPointer<TToolWindow> tool = open(QStringLiteral("Locks"));
        {
            TToolWindow::Working working(tool);
            QVERIFY(tool->IsWorking());
            QVERIFY(!tool->close());
            QVERIFY(tool->isVisible());
            QCOMPARE(windowMenu(*m_window), QStringList{"Locks"});
        }
        QVERIFY(!tool->IsWorking());
        QTRY_VERIFY(tool.isNull());
        QVERIFY(windowMenu(*m_window).isEmpty());
    }

private:
    TToolWindow *open(const QString &caption, QAction *launcher = nullptr)
    {
        auto *tool = new DummyTool(caption, launcher);
        m_window->FOpts->AutoDock = m_autoDock;
        tool->ShowTool();
        m_opened.append(tool);
        return tool;
    }

    TFrmReview *m_window = nullptr;
    QList<TToolWindow *> m_opened;
    bool m_autoDock = false;
};

BRONTAL_TEST_MAIN(TestShellToolWindow)
#include "tst_shell_toolwindow.moc"

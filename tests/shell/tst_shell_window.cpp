#include "db/Connection.h"
#include "platform/ApplicationTitle.h"
#include "platform/HelpSystem.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <unistd.h>

namespace
{
// Every modal box that comes up: its kind and text rows.
struct BoxRecorder {
    QStringList seen;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            QStringList rows;
            for (const ErrorRow &row : error->Rows())
                rows.append(row.first + QLatin1Char('=') + row.second);
            seen.append(QStringLiteral("error:") + rows.join(QLatin1Char('|')));
        } else if (auto *message = qobject_cast<QMessageBox *>(box)) {
            seen.append(QStringLiteral("message:") + message->text());
        } else {
            seen.append(QStringLiteral("box:") + box->metaObject()->className());
        }
        return int(QDialog::Rejected);
    }};
};

db::ErrorEntry serverError(const QString &text, qint32 native)
{
    db::ErrorEntry e;
    e.description = text;
    e.sqlState = QStringLiteral("42000");
    e.severity = 16;
    e.number = db::ErrorEntry::ErrorNumber;
    e.nativeError = native;
    return e;
}

// An object whose event handler fails.
class FailingReceiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("failure in an event handler");
        return QObject::event(e);
    }
};

// Reaches the main window's show handler with an event as the window system sends it.
struct ShowProbe : TFrmReview {
    using TFrmReview::showEvent;
};

void clickTab(TFrmReview &w, int index)
{
    QTabBar *bar = w.pgCtrl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}
} // namespace

class TestShellWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setApplicationTitle(QStringLiteral("Brontal[MS SQL]"));
        m_window = new TFrmReview;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        setAppExceptionHandler({});
    }

    void creationState()
    {
        TFrmReview &w = *m_window;
        QCOMPARE(FrmReview, &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Brontal[MS SQL]"));
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsTbl);
        QCOMPARE(w.cbLock->currentText(), QStringLiteral("Optimistic"));
        QVERIFY(!w.pnlSQLAss->isVisibleTo(&w));
        QVERIFY(!w.pnlDoc->isVisibleTo(&w));
        QVERIFY(w.pnlMainData->isVisibleTo(&w));
        QVERIFY(!w.IsConnected());
        const QList<QAction *> items = w.ServerItems();
        QCOMPARE(items.size(), 20);
        for (QAction *item : items)
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        QVERIFY(w.FOpts->ShowOwner);
        QVERIFY(w.FObjects);
        QVERIFY(!w.Connect->isOpen());
        for (QAction *item :
             {w.miSearch, w.miRange, w.miOutputto, w.miToXls, w.miToXml, w.miToHTML, w.miInsert, w.ExtView1})
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        QVERIFY(w.actExit->isEnabled());
        QVERIFY(w.About1->isEnabled());
    }

    void menuShortcuts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        const auto row = [](const char *tag, const QString &action, const QString &caption,
                            const QString &shortcut) { QTest::newRow(tag) << action << caption << shortcut; };
        // clang-format off
        row("connect", "actConnect", "Connect/Disconnect...", "F10");
        row("databases", "actDatabases", "Databases", "F12");
        row("print", "actPrint", "Print", "Ctrl+P");
        row("print setup", "actPrintSetup", "Print Setup...", "Ctrl+S");
        row("zoom in", "ZoomIn1", "Zoom In", "Ctrl+I");
        row("zoom out", "ZoomOut1", "Zoom Out", "Ctrl+O");
        row("extended view", "ExtView1", "Extended View", "Ctrl+Return");
        row("search", "miSearch", "Search...", "F3");
        row("filter", "miRange", "&Filter...", "F4");
        row("start transaction", "miSTran", "&Start Transaction", "F9");
        row("commit", "miCTran", "&Commit Transaction", "Ctrl+F9");
        row("rollback", "miRTran", "&Rollback Transaction", "Alt+F9");
        row("html", "miToHTML", "OutPut to HTML...", "");
        row("bcp", "mipBCPIns", "BCP Insert", "");
        // clang-format on
    }
    void menuShortcuts()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        auto *item = m_window->findChild<QAction *>(action);
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->shortcut(), QKeySequence(shortcut));
    }

    void formShowRunsAtEveryShowing()
    {
        TFrmReview &w = *m_window;
        QVERIFY(!w.pnlDoc->isVisibleTo(&w));
        // A data window docked on the table page opens the dock area.
        w.pnlDoc->show();
        // Brought back from the task bar: no new showing, the dock area stays.
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        (w.*(&ShowProbe::showEvent))(&restored); // sendEvent would make it non-spontaneous
        QVERIFY(w.pnlDoc->isVisibleTo(&w));
        // Hidden and shown again: the showing closes the dock area.
        w.hide();
        w.show();
        QVERIFY(!w.pnlDoc->isVisibleTo(&w));
        QVERIFY(w.pnlMainData->isVisibleTo(&w));
    }

    void pagesStayWhileDisconnected()
    {
        TFrmReview &w = *m_window;
        clickTab(w, 1);
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsTbl);
        w.pgCtrl->setCurrentIndex(3);
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsTbl);
        w.SetConnectedUI(true);
        clickTab(w, 1);
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsSQL);
        w.SetConnectedUI(false);
        clickTab(w, 2);
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsSQL);
    }

    void pageChangeSetsNavigatorAndMenus()
    {
        TFrmReview &w = *m_window;
        QList<QTableView *> sources;
        int historyFits = 0;
        w.OnNavigatorSource = [&](QTableView *grid) { sources.append(grid); };
        w.OnHistoryPageShown = [&] { ++historyFits; };
        bool tableRows = true, queryRows = false;
        w.TableDataPresent = [&] { return tableRows; };
        w.QueryDataPresent = [&] { return queryRows; };
        const QList<QAction *> exportItems{w.miOutputto, w.miToXls,  w.miToXml,
                                           w.miToHTML,   w.miInsert, w.ExtView1};
        for (QAction *item : exportItems + QList<QAction *>{w.miSearch, w.miRange})
            w.SetToolEntry(item, [](const QString &) {});
        w.SetConnectedUI(true);

        // The table page with a non-empty table: every RecordSet item.
        w.UpdateRecordsetMenus();
        for (QAction *item : exportItems + QList<QAction *>{w.miSearch, w.miRange})
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));

        // The SQL page with an open but empty result: none.
        clickTab(w, 1);
        for (QAction *item : exportItems + QList<QAction *>{w.miSearch, w.miRange})
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        queryRows = true;
        w.UpdateRecordsetMenus();
        for (QAction *item : exportItems)
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
        QVERIFY(!w.miSearch->isEnabled());
        QVERIFY(!w.miRange->isEnabled());

        clickTab(w, 2);
        QCOMPARE(historyFits, 1);
        clickTab(w, 3);
        clickTab(w, 4);
        clickTab(w, 0);
        QCOMPARE(sources, (QList<QTableView *>{w.dbgSql, nullptr, nullptr, nullptr, w.DBGridEh}));
        QCOMPARE(historyFits, 1);
    }

    void launcherWithoutToolStaysDisabled()
    {
        TFrmReview &w = *m_window;
        w.SetConnectedUI(true);
        QVERIFY(!w.miTrg->isEnabled());
        QStringList runs;
        w.SetToolEntry(w.miTrg, [&](const QString &) { runs.append(QStringLiteral("triggers")); });
        QVERIFY(w.miTrg->isEnabled());
        w.miTrg->trigger();
        QCOMPARE(runs, QStringList{"triggers"});
        w.SetConnectedUI(false);
        QVERIFY(!w.miTrg->isEnabled());
        QVERIFY(!w.miIdx->isEnabled());
    }

    void throwingSlotReachesTheHandler()
    {
        TFrmReview &w = *m_window;
        BoxRecorder boxes;
        w.SetToolEntry(w.miTrg, [](const QString &) {
            throw db::DbException(QStringLiteral("Execute SQL Error!"),
                                  {serverError(QStringLiteral("Cannot drop the trigger 'x'."), 3701)});
        });
        w.SetToolEntry(w.miIdx,
                       [](const QString &) { throw std::runtime_error("List index out of bounds"); });
        w.SetConnectedUI(true);
        w.miTrg->trigger();
        w.miIdx->trigger();
        w.miTrg->trigger();
        QCOMPARE(boxes.seen,
                 (QStringList{"error:Message=Execute SQL Error!|Descr=Cannot drop the trigger 'x'."
                              "|SQLState=42000|Number=-2147217900|Native Error=3701",
                              "error:Message=List index out of bounds",
                              "error:Message=Execute SQL Error!|Descr=Cannot drop the trigger 'x'."
                              "|SQLState=42000|Number=-2147217900|Native Error=3701"}));
        QVERIFY(w.isVisible());
    }

    void handlerShowsTheSessionsErrors()
    {
        TFrmReview &w = *m_window;
        Standin::Server server;
        server.addRule(
            Standin::Rule::exact(QStringLiteral("select * from nosuch"))
                .reply(Standin::Reply().error(208, QStringLiteral("Invalid object name 'nosuch'."))));
        QVERIFY(server.start());
        w.Connect->open(server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("pw")));
        QVERIFY_THROWS_EXCEPTION(db::DbException, w.Connect->execute(QStringLiteral("select * from nosuch")));

        BoxRecorder boxes;
        w.SetToolEntry(w.miTrg, [](const QString &) {
            throw db::DbException(QStringLiteral("Execute SQL Error!"),
                                  {serverError(QStringLiteral("Cannot drop the trigger 'x'."), 3701)});
        });
        w.SetToolEntry(w.miIdx,
                       [](const QString &) { throw std::runtime_error("List index out of bounds"); });
        w.miTrg->trigger();
        w.miIdx->trigger();
        w.miTrg->trigger();
        QCOMPARE(boxes.seen.size(), 3);
        // Its own connection's entries; the session's for a failure that carries none.
        QCOMPARE(boxes.seen.at(0),
                 QStringLiteral("error:Message=Execute SQL Error!|Descr=Cannot drop the trigger 'x'."
                                "|SQLState=42000|Number=-2147217900|Native Error=3701"));
        QVERIFY2(
            boxes.seen.at(1).startsWith(QStringLiteral("error:Message=List index out of bounds|Descr=Invalid "
                                                       "object name 'nosuch'.|SQLState=")),
            qPrintable(boxes.seen.at(1)));
        // The server reports the line of the statement; this driver gives no state or procedure.
        QVERIFY(boxes.seen.at(1).endsWith(QStringLiteral("|Native Error=208|Line=1")));
        QCOMPARE(boxes.seen.at(2), boxes.seen.at(0));
        QVERIFY(w.isVisible());
    }

    void sessionEventsSwitchTheServerItems()
    {
        TFrmReview &w = *m_window;
        w.SetToolEntry(w.miSecurity, [](const QString &) {});
        w.FOpts->CmdTimeOut = 33;
        w.FOpts->ConTimeOut = 7;
        Standin::Server server;
        QVERIFY(server.start());
        w.Connect->open(server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("pw")));
        QVERIFY(w.IsConnected());
        QCOMPARE(w.Connect->commandTimeout(), 33);
        QCOMPARE(w.Connect->connectionTimeout(), 7);
        QVERIFY(w.miSecurity->isEnabled());
        QVERIFY(!w.miTrg->isEnabled()); // no tool yet
        clickTab(w, 3);
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsProcs);
        w.Connect->close();
        QVERIFY(!w.IsConnected());
        QVERIFY(!w.miSecurity->isEnabled());
        clickTab(w, 0);
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsProcs);
    }

    void throwingEventHandlerReachesTheHandler()
    {
        BoxRecorder boxes;
        FailingReceiver receiver;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&receiver, &event);
        QCOMPARE(boxes.seen, QStringList{"error:Message=failure in an event handler"});
        // The program goes on: events are still delivered.
        bool delivered = false;
        QTimer::singleShot(0, m_window, [&] { delivered = true; });
        QTRY_VERIFY(delivered);
    }

    void planNeedsText()
    {
        TFrmReview &w = *m_window;
        QStringList plans;
        w.SetToolEntry(w.btnPlan, [&](const QString &text) { plans.append(text); });
        BoxRecorder boxes;
        w.Memo->setText(QStringLiteral("  \r\n\t\n "));
        w.btnPlanClick();
        QCOMPARE(boxes.seen, QStringList{"error:Error=Nothing to do!!"});
        QVERIFY(plans.isEmpty());
        w.Memo->setText(QStringLiteral(" select 1\n"));
        w.btnPlanClick();
        QCOMPARE(plans, QStringList{" select 1\n"});
    }

    void propertyNeedsAnObjectNode()
    {
        TFrmReview &w = *m_window;
        QStringList opened;
        w.SetToolEntry(w.Property1, [&](const QString &name) { opened.append(name); });
        auto *root = new QTreeWidgetItem(w.tvSP, {QStringLiteral("pubs")});
        auto *group = new QTreeWidgetItem(root, {QStringLiteral("Tables")});
        // The caption follows the show-owners option; the name comes from the entry.
        auto *table = new QTreeWidgetItem(group, {QStringLiteral("authors")});
        w.FObjects->AddObject(QStringLiteral("authors"), QStringLiteral("dbo"), TMSObjKind::Table)->Node =
            table;
        // A name with a dot in it reaches the tool whole.
        auto *dotted = new QTreeWidgetItem(group, {QStringLiteral("q1.totals")});
        w.FObjects->AddObject(QStringLiteral("q1.totals"), QStringLiteral("sales"), TMSObjKind::Table)->Node =
            dotted;
        for (QTreeWidgetItem *node : {root, group, table, dotted}) {
            w.tvSP->setCurrentItem(node);
            w.Property1Click();
        }
        QCOMPARE(opened, (QStringList{"[dbo].[authors]", "[sales].[q1.totals]"}));
        QCOMPARE(db::ObjectName::parse(opened.last()), db::ObjectName("sales", "q1.totals"));
    }

    void procExecuteOpensOnTheOwnerQualifiedName()
    {
        TFrmReview &w = *m_window;
        QStringList opened;
        w.SetToolEntry(w.btnProcExec, [&](const QString &name) { opened.append(name); });
        QVERIFY(w.btnProcExec->isEnabled());
        auto *root = new QTreeWidgetItem(w.tvSP, {QStringLiteral("pubs")});
        auto *group = new QTreeWidgetItem(root, {QStringLiteral("Procedures")});
        // The caption follows the show-owners option; the name comes from the entry.
        auto *proc = new QTreeWidgetItem(group, {QStringLiteral("byroyalty")});
        TMSObject *entry =
            w.FObjects->AddObject(QStringLiteral("byroyalty"), QStringLiteral("dbo"), TMSObjKind::Procedure);
        entry->Node = proc;
        w.tvSP->setCurrentItem(proc);
        w.btnProcExec->click();
        QCOMPARE(opened, QStringList{"[dbo].[byroyalty]"});

        // A node without a catalogue entry reaches the error window.
        BoxRecorder boxes;
        w.tvSP->setCurrentItem(group);
        w.btnProcExec->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(boxes.seen, QStringList{"error:Message=Item not found in collection."});
    }

    void firstShowingRestoresTheStoredValues()
    {
        QTemporaryDir dir;
        const QString history = dir.filePath(QStringLiteral("hist.sh"));
        {
            QSettings settings(QString::fromLatin1(SettingsOrganization),
                               QString::fromLatin1(SettingsApplication));
            settings.setValue(QStringLiteral("Main/Sql History"), history);
            settings.setValue(QStringLiteral("Main/MaxRecords"), QStringLiteral("250"));
            settings.setValue(QStringLiteral("Main/AutoDock"), QStringLiteral("1"));
        }
        int loads = 0;
        TFrmReview w;
        w.OnLoadHistory = [&] { ++loads; };
        w.show();
        QCOMPARE(w.FHistFile, history);
        QCOMPARE(w.edMaxRec->text(), QStringLiteral("250"));
        QVERIFY(w.FOpts->AutoDock);
        QVERIFY(w.FOpts->ShowOwner);
        QCOMPARE(loads, 0); // no history file yet
        QFile(history).open(QIODevice::WriteOnly);
        TFrmReview again;
        again.OnLoadHistory = [&] { ++loads; };
        again.show();
        again.hide();
        again.show();
        QCOMPARE(loads, 1);
    }

    // Settings that exist but cannot be read: the user is told at start, and the close writes
    // nothing over them (the stored password included).
    void unreadableSettingsAreSaidAndKept_data()
    {
        QTest::addColumn<bool>("folder");
        const auto row = [](const char *tag, bool folder) { QTest::newRow(tag) << folder; };
        row("no read permission", false);
        row("a folder in its place", true);
    }

    void unreadableSettingsAreSaidAndKept()
    {
        QFETCH(bool, folder);
        const QString path =
            QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication))
                .fileName();
        const QByteArray stored = "[Main]\nPassword=101102103\nServer=kept\n";
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(path);
            QDir().rmdir(path);
        });
        if (folder) {
            QFile::remove(path);
            QVERIFY(QDir().mkpath(path));
        } else {
            if (geteuid() == 0)
                QSKIP("the superuser reads any file");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
            file.close();
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        }

        BoxRecorder boxes;
        {
            TFrmReview w;
            w.show();
            QCOMPARE(boxes.seen,
                     QStringList{"message:The settings could not be read (" + path +
                                 "). The program starts with its defaults and leaves that file as it is."});
            QCOMPARE(w.FOpts->Server, QString());
            w.FOpts->Server = QStringLiteral("changed");
            w.FOpts->Password = QStringLiteral("changed");
            QVERIFY(w.close());
        }
        QCOMPARE(boxes.seen.size(), 1);
        if (folder) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QCOMPARE(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner), QFile::WriteOwner);
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), stored);
        }
    }

    // With empty settings the main window opens centred on its screen, at three quarters of
    // its free area and no smaller than the window needs.
    void firstRunOpensCentred()
    {
        QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication))
            .clear();
        TFrmReview w;
        w.show();
        const QRect available = w.screen()->availableGeometry();
        const QRect frame = w.frameGeometry();
        QCOMPARE(frame.center(), available.center());
        QVERIFY(frame.width() >= w.minimumSizeHint().width());
        QCOMPARE(frame,
                 firstRunPlacement(available, w.minimumSizeHint() + (frame.size() - w.geometry().size())));
    }

    // The View page's top rows in a window 800 pixels wide, on either page of the "Main" and
    // "Extra" tabs: no two of their visible controls overlap, and each is at least as wide as
    // it needs.
    void viewTopRowFitsAt800Pixels()
    {
        TFrmReview &w = *m_window;
        w.resize(800, 600);
        QCoreApplication::processEvents();
        QCOMPARE(w.width(), 800);
        for (const auto &[page, count] : {std::pair{0, 12}, std::pair{1, 11}}) {
            w.pcTable->setCurrentIndex(page);
            QCoreApplication::processEvents();
            QList<QWidget *> row;
            for (const QLayout *part :
                 {static_cast<QLayout *>(w.layTblTop), static_cast<QLayout *>(w.layTblOpts),
                  w.pcTable->currentWidget()->layout()}) {
                for (int i = 0; i < part->count(); ++i) {
                    QWidget *item = part->itemAt(i)->widget();
                    if (item && item != w.pcTable && item->isVisible())
                        row.append(item);
                }
            }
            QCOMPARE(row.size(), count);
            // Places on the page, whichever widget holds them.
            const auto place = [&w](const QWidget *item) {
                return QRect(item->mapTo(w.tsTbl, QPoint()), item->size());
            };
            for (qsizetype a = 0; a < row.size(); ++a) {
                const QRect ra = place(row[a]);
                QVERIFY2(ra.right() < w.tsTbl->width(), qPrintable(row[a]->objectName()));
                QVERIFY2(ra.width() >= row[a]->minimumSizeHint().width(), qPrintable(row[a]->objectName()));
                for (qsizetype b = a + 1; b < row.size(); ++b) {
                    QVERIFY2(!ra.intersects(place(row[b])),
                             qPrintable(row[a]->objectName() + " overlaps " + row[b]->objectName()));
                }
            }
        }
    }

    void helpContexts()
    {
        TFrmReview &w = *m_window;
        QCOMPARE(HelpSystem::contextOf(w.Memo), 4);
        QCOMPARE(HelpSystem::contextOf(w.tvSP), 6);
        QCOMPARE(HelpSystem::contextOf(w.pnlBigDock), 9999);
        QCOMPARE(HelpSystem::contextOf(w.miTrg), 20);
        QCOMPARE(HelpSystem::contextOf(w.miLockInfo), 29);
        QCOMPARE(HelpSystem::contextOf(w.mipBCPIns), 0);
        QCOMPARE(HelpSystem::contextOf(w.miRTran), 37);
    }

    void helpSaysWhenNoneIsInstalled()
    {
        QTemporaryDir dir;
        HelpSystem::setHelpFile(QStringLiteral("BRONTAL.HLP"));
        HelpSystem::setSearchFolders({dir.path()});
        BoxRecorder boxes;
        m_window->Memo->setFocus();
        QTest::keyClick(m_window->Memo, Qt::Key_F1);
        QCOMPARE(boxes.seen, QStringList()); // no filter installed: F1 is not ours
        HelpSystem::F1Filter filter;
        qApp->installEventFilter(&filter);
        QApplication::setActiveWindow(m_window);
        m_window->Memo->setFocus();
        QTest::keyClick(m_window->Memo, Qt::Key_F1);
        qApp->removeEventFilter(&filter);
        QCOMPARE(boxes.seen, QStringList{"message:No help file is installed (BRONTAL.HLP)."});

        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("brontal")));
        QFile page(dir.filePath(QStringLiteral("brontal/index.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        QCOMPARE(HelpSystem::installedHelpPage(), QFileInfo(page).absoluteFilePath());
        QCOMPARE(HelpSystem::helpAddress(HelpSystem::installedHelpPage(), 20),
                 QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()).toString() +
                     QStringLiteral("#context-20"));
    }

private:
    TFrmReview *m_window = nullptr;
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    TApplication app(argc, argv);
    QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication)).clear();
    TestShellWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_window.moc"

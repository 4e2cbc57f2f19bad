#include "PopupTestSupport.h"
#include "platform/ApplicationTitle.h"
#include "platform/ModalBox.h"
#include "ui_FrmPop.h"
#include "workbench/data/TableDataView.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/FrmPop.h"
#include "workbench/session/ReviewConnectHost.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/ToolWindow.h"
#include "workbench/tree/ObjectTree.h"

#include "db/AsyncOpen.h"
#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"

#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>

using namespace Standin;

namespace
{

const QString UserTables =
    QStringLiteral("select o.name as name, u.name as owner from sysobjects o, sysusers u "
                   "where o.type = 'U' and o.uid = u.uid order by name");
const QString UserViews =
    QStringLiteral("select o.name as name, u.name as owner from sysobjects o, sysusers u "
                   "where o.type = 'V' and o.uid = u.uid and o.status > 0");
const QString VersionQuery = QStringLiteral("EXEC master.dbo.xp_msver ProductVersion");
const QString AnsiNulls = QStringLiteral("sp_dboption @dbname='Sales', @optname='ANSI nulls'");
const QString QuotedIdentifier = QStringLiteral("sp_dboption @dbname='Sales', @optname='quoted identifier'");

// The error window's rows, one "caption=value" each, for every error window that comes up.
struct ErrorWindows {
    QList<QStringList> shown;
    bool hourGlassWhileShown = false;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        QStringList rows;
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            for (const ErrorRow &row : error->Rows())
                rows.append(row.first + QLatin1Char('=') + row.second);
        } else {
            rows.append(QStringLiteral("unexpected box ") + box->metaObject()->className());
        }
        shown.append(rows);
        hourGlassWhileShown = hourGlassWhileShown || QApplication::overrideCursor();
        return int(QDialog::Rejected);
    }};
};

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

// The connect popup on the real main window, against the stand-in's sample server.
class TestPopupSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        m_server.setScenario(SampleServer::scenario(ServerVersion::Sql2000));
        QString why;
        QVERIFY2(m_server.start(0, &why), qPrintable(why));
        m_address = QStringLiteral("127.0.0.1,%1").arg(m_server.port());
    }

    void init()
    {
        setApplicationTitle(QStringLiteral("Brontal[MS SQL]"));
        m_server.setScenario(SampleServer::scenario(ServerVersion::Sql2000));
        m_review = std::make_unique<TFrmReview>();
        m_review->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_review.get()));
        m_settings = std::make_unique<QSettings>(m_config.filePath("popup.ini"), QSettings::IniFormat);
        m_host = std::make_unique<ReviewConnectHost>(*m_review);
        m_pop = std::make_unique<TFrmPop>(*m_host, *m_settings, m_review.get());
        FrmPop = m_pop.get();
        m_review->FOpts->Server = "previous";
        m_review->FOpts->DBName = "olddb";
        m_review->FOpts->UserName = "old";
        m_review->FOpts->Password = "oldpw";
        m_review->FOpts->ServerVersion = 7;
        m_review->FDbSetPostfix = "old postfix";
        // A registered tool window, to see whether a connect closes it.
        m_tool = new TToolWindow(QStringLiteral("Some tool"));
        m_tool->ShowTool(false);
        ShowConnectPopup();
        auto *ui = m_pop->ui();
        ui->edSrvName->setText(m_address);
        ui->cbDbName->setEditText("Sales");
        ui->edUser->setText("sa");
        ui->edPass->setText("brontal");
        m_server.clearCalls();
    }

    void cleanup()
    {
        FrmPop = nullptr;
        delete m_tool;
        m_pop.reset();
        m_host.reset();
        m_review.reset();
        m_settings.reset();
        setAppExceptionHandler({});
    }

    void connectRunsTheStepsAndShowsTheSession()
    {
        ErrorWindows errors;
        QTest::keyClick(m_pop->ui()->edPass, Qt::Key_Return);
        QCOMPARE(errors.shown, QList<QStringList>());

        const QStringList sent = m_server.callTexts();
        const QStringList tree = treeRefreshStatements();
        QVERIFY(!tree.isEmpty());
        const QStringList expected = QStringList{UserTables, UserViews, VersionQuery} + tree +
                                     QStringList{AnsiNulls, QuotedIdentifier};
        QCOMPARE(sent, expected);
        const QString caption = m_address + ".Sales.sa - Brontal[MS SQL]";
        QCOMPARE(m_review->windowTitle(), caption);
        QCOMPARE(applicationTitle(), caption);
        QVERIFY(m_review->Connect->isOpen());
        QVERIFY(m_review->IsConnected());
        const TAppOpts &o = *m_review->FOpts;
        QCOMPARE(o.Server, m_address);
        QCOMPARE(o.DBName, QStringLiteral("Sales"));
        QCOMPARE(o.UserName, QStringLiteral("sa"));
        QCOMPARE(o.Password, QStringLiteral("brontal"));
        QCOMPARE(o.ServerVersion, 8);
        QVERIFY(!o.IntegratedSecurity);
        QCOMPARE(m_review->FDbSetPostfix,
                 QStringLiteral("SET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER OFF\r\nGO\r\n"));
        QVERIFY(m_review->cbTables->isEnabled());
        QVERIFY(m_review->cbTables->findText("dbo.Customers") >= 0);
        QTRY_VERIFY(!m_tool);
        QVERIFY(!m_pop->isVisible());
        QVERIFY(m_pop->ui()->btnConnect->isChecked());

        // Raising the button disconnects.
        ShowConnectPopup();
        m_review->feIdxFields->setText("CustomerID");
        m_pop->ui()->btnConnect->click();
        QVERIFY(!m_review->Connect->isOpen());
        QVERIFY(!m_review->IsConnected());
        QCOMPARE(m_review->windowTitle(), QStringLiteral("BrontalMS"));
        QCOMPARE(applicationTitle(), QStringLiteral("BrontalMS"));
        QVERIFY(!m_review->cbTables->isEnabled());
        QVERIFY(!m_review->feIdxFields->isEnabled());
        QCOMPARE(m_review->feIdxFields->text(), QString());
        QVERIFY(m_pop->ui()->edSrvName->isEnabled());
    }

    // No database named: the session stays where the server opened it, the login's default
    // database, and that is the database the connect reads and shows.
    void connectWithoutADatabaseTakesTheLoginsOwn_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::newRow("sa, master") << "sa"
                                    << "brontal"
                                    << "master";
        QTest::newRow("viewer, Sales") << "viewer"
                                       << "viewer"
                                       << "Sales";
    }

    void connectWithoutADatabaseTakesTheLoginsOwn()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        ErrorWindows errors;
        auto *ui = m_pop->ui();
        ui->cbDbName->setFocus();
        ui->cbDbName->lineEdit()->selectAll();
        QTest::keyClick(ui->cbDbName->lineEdit(), Qt::Key_Delete);
        QCOMPARE(ui->cbDbName->currentText(), QString());
        // The login typed over what the boxes hold.
        for (const auto &[box, text] : {std::pair{ui->edUser, user}, std::pair{ui->edPass, password}}) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
        }
        QTest::keyClick(ui->edPass, Qt::Key_Return);

        QCOMPARE(errors.shown, QList<QStringList>());
        QVERIFY(m_review->IsConnected());
        QVERIFY(!m_pop->isVisible());
        const QStringList sent = m_server.callTexts();
        QVERIFY2(sent.size() > 6, qPrintable(sent.join('|')));
        QCOMPARE(sent.mid(0, 4), (QStringList{"SELECT DB_NAME()", UserTables, UserViews, VersionQuery}));
        QCOMPARE(
            sent.mid(sent.size() - 2),
            (QStringList{
                QStringLiteral("sp_dboption @dbname='%1', @optname='ANSI nulls'").arg(database),
                QStringLiteral("sp_dboption @dbname='%1', @optname='quoted identifier'").arg(database)}));
        QCOMPARE(m_review->FOpts->DBName, database);
        const QString caption = m_address + "." + database + "." + user + " - Brontal[MS SQL]";
        QCOMPARE(m_review->windowTitle(), caption);
        QCOMPARE(applicationTitle(), caption);
        // Shown again, the popup names the database the session is in.
        ShowConnectPopup();
        QCOMPARE(ui->cbDbName->currentText(), database);
    }

    // A question raised while the popup is open (here: a disconnect with a batch change not
    // sent) opens above the popup, which stays on top of the main window, and takes the keys:
    // it is the popup's, not hidden under it.
    void questionOpensAboveThePopup()
    {
        m_pop->ui()->btnConnect->click();
        QVERIFY(m_review->IsConnected());
        m_review->SetActivePage(m_review->tsTbl);
        chooseFromList(m_review->cbLock, "BatchOptimistic");
        chooseFromList(m_review->cbTables, "dbo.Products");
        QTRY_VERIFY_WITH_TIMEOUT(m_review->FTableData->hasData(), 20000);
        QTableView *grid = m_review->DBGridEh;
        QApplication::setActiveWindow(m_review.get());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_review.get()));
        grid->setFocus();
        const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && grid->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "Tea");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(m_review->FTableData->table()->pendingCount(), 1);

        // F10 as the program block registers it.
        m_review->SetToolEntry(m_review->actConnect, [](const QString &) { ShowConnectPopup(); });
        QTest::keyClick(m_review.get(), Qt::Key_F10);
        QVERIFY(m_pop->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_pop.get()));

        QStringList asked;
        bool shownAbove = false;
        bool active = false;
        bool popupOpen = false;
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            asked.append(box->property("text").toString());
            // Shown as the program shows it, then looked at.
            box->show();
            active = QTest::qWaitFor([box] { return QApplication::activeWindow() == box; });
            shownAbove = box->isVisible() && box->windowHandle() &&
                         box->windowHandle()->transientParent() == m_pop->windowHandle();
            popupOpen = m_pop->isVisible();
            box->hide();
            return int(QMessageBox::Cancel);
        });
        m_pop->ui()->btnConnect->click();

        QCOMPARE(asked, QStringList{"The table has changes that have not been sent to the server (1 "
                                    "rows).\nSend them now?"});
        QVERIFY(shownAbove);
        QVERIFY(active);
        QVERIFY(popupOpen);
        // Kept: still connected, the change still waiting.
        QVERIFY(m_review->IsConnected());
        QVERIFY(m_pop->ui()->btnConnect->isChecked());
        QCOMPARE(m_review->FTableData->table()->pendingCount(), 1);
    }

    void refusedLoginChangesNothingElse()
    {
        ErrorWindows errors;
        m_pop->ui()->edPass->setText("wrong");
        m_pop->ui()->btnConnect->click();

        // The open's own message, as the data layer words it, and nothing more.
        const QString refusal = RefusedLoginMessage(m_address);
        QVERIFY(!refusal.isEmpty());
        QCOMPARE(errors.shown, QList<QStringList>{QStringList{"Error=" + refusal}});
        QCOMPARE(m_server.callTexts(), QStringList());
        QVERIFY(!m_pop->ui()->btnConnect->isChecked());
        QVERIFY(m_pop->isVisible());
        QVERIFY(!m_review->Connect->isOpen());
        QCOMPARE(m_review->windowTitle(), QStringLiteral("Brontal[MS SQL]"));
        QCOMPARE(applicationTitle(), QStringLiteral("Brontal[MS SQL]"));
        QCOMPARE(m_review->FOpts->Server, QStringLiteral("previous"));
        QCOMPARE(m_review->FOpts->Password, QStringLiteral("oldpw"));
        QTest::qWait(0);
        QVERIFY(m_tool);
    }

    // A step after the open fails: the connect is undone and the program is left as a
    // disconnected one shows itself, with the server's error in the error window.
    void failureAfterTheOpenLeavesTheProgramDisconnected_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("sent");
        const auto row = [](const char *tag, const QString &failing, const QStringList &sent) {
            QTest::newRow(tag) << failing << sent;
        };
        // clang-format off
        row("table list", UserTables, QStringList{UserTables});
        row("version", VersionQuery, QStringList{UserTables, UserViews, VersionQuery});
        row("database options", AnsiNulls, QStringList{UserTables, UserViews, VersionQuery, "<tree>", AnsiNulls});
        // clang-format on
    }

    void failureAfterTheOpenLeavesTheProgramDisconnected()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, sent);
        Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
        RuleSet failure;
        failure.add(Rule::exact(failing).reply(Reply().error(229, "Permission denied on the object.", 14)));
        scenario.prepend(failure);
        m_server.setScenario(scenario);

        ErrorWindows errors;
        m_pop->ui()->btnConnect->click();

        const QStringList recorded = m_server.callTexts();
        QStringList expected;
        for (const QString &statement : sent)
            expected += statement == "<tree>" ? treeRefreshStatements() : QStringList{statement};
        QCOMPARE(recorded, expected);
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY2(errors.shown[0].contains("Descr=Permission denied on the object."),
                 qPrintable(errors.shown[0].join('|')));
        QVERIFY(!errors.hourGlassWhileShown);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!m_review->Connect->isOpen());
        QVERIFY(!m_review->IsConnected());
        QCOMPARE(m_review->windowTitle(), QStringLiteral("BrontalMS"));
        QCOMPARE(applicationTitle(), QStringLiteral("BrontalMS"));
        QVERIFY(!m_review->cbTables->isEnabled());
        const TAppOpts &o = *m_review->FOpts;
        QCOMPARE(o.Server, QStringLiteral("previous"));
        QCOMPARE(o.DBName, QStringLiteral("olddb"));
        QCOMPARE(o.UserName, QStringLiteral("old"));
        QCOMPARE(o.Password, QStringLiteral("oldpw"));
        QCOMPARE(o.ServerVersion, 7);
        QCOMPARE(m_review->FDbSetPostfix, QStringLiteral("old postfix"));
        QTest::qWait(0);
        QVERIFY(m_tool);
        QVERIFY(!m_pop->ui()->btnConnect->isChecked());
        QVERIFY(m_pop->ui()->edSrvName->isEnabled());
        QVERIFY(m_pop->isVisible());
    }

    // The main window shows exactly its caption at every step, and a dialog opened in between
    // its own caption alone: Qt appends its display name to every window's title, so that
    // name is never set.
    void captionsThroughConnectDisconnectConnect()
    {
        const QString displayName = QGuiApplication::applicationDisplayName();
        QStringList dialogTitles;
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            dialogTitles.append(box->windowTitle());
            return int(QDialog::Rejected);
        });
        const QString connected = m_address + ".Sales.sa - Brontal[MS SQL]";
        const auto check = [&](const QString &caption) {
            QCOMPARE(m_review->windowTitle(), caption);
            QCOMPARE(applicationTitle(), caption);
            QCOMPARE(QGuiApplication::applicationDisplayName(), displayName);
            dialogTitles.clear();
            m_review->actOptions->trigger();
            QCOMPARE(dialogTitles, QStringList{QStringLiteral("Options")});
        };

        check(QStringLiteral("Brontal[MS SQL]"));
        m_pop->ui()->btnConnect->click();
        QVERIFY(m_review->IsConnected());
        check(connected);
        m_review->Disconnect1Click();
        QVERIFY(!m_review->IsConnected());
        check(QStringLiteral("BrontalMS"));
        ShowConnectPopup();
        m_pop->ui()->btnConnect->click();
        QVERIFY(m_review->IsConnected());
        check(connected);
    }

    // The server goes away under a connected main window: the next statement says once that
    // the connection was lost, and the window is left disconnected as Disconnect leaves it.
    void lostConnectionDisconnects_data()
    {
        QTest::addColumn<QString>("action");
        const auto row = [](const char *tag, const char *action) { QTest::newRow(tag) << QString(action); };
        row("F5 in the object tree", "refresh");
        row("expanding a table's indexes", "indexes");
    }

    void lostConnectionDisconnects()
    {
        QFETCH(QString, action);
        m_pop->ui()->btnConnect->click();
        QVERIFY(m_review->IsConnected());
        m_review->SetActivePage(m_review->tsProcs);
        QTreeWidgetItem *indexes = m_review->FTree->category(TreeCategory::Tables)->child(0)->child(1);
        QCOMPARE(ObjectTree::kindOf(indexes), TreeNodeKind::Indices);
        const quint16 port = m_server.port();
        m_server.stop();

        ErrorWindows errors;
        if (action == "refresh")
            QTest::keyClick(m_review->tvSP, Qt::Key_F5);
        else
            m_review->tvSP->expandItem(indexes);
        QTRY_VERIFY(!m_review->IsConnected());
        QTest::qWait(0);
        QCOMPARE(errors.shown,
                 QList<QStringList>{QStringList{"Error=The connection to the server was lost."}});
        QVERIFY(!m_review->Connect->isOpen());
        QCOMPARE(m_review->windowTitle(), QStringLiteral("BrontalMS"));
        QCOMPARE(applicationTitle(), QStringLiteral("BrontalMS"));
        QVERIFY(!m_pop->ui()->btnConnect->isChecked());
        QVERIFY(m_pop->ui()->edSrvName->isEnabled());
        QVERIFY(!m_review->cbTables->isEnabled());
        QCOMPARE(m_review->pgCtrl->currentWidget(), m_review->tsTbl);
        for (QAction *item : m_review->ServerItems())
            QVERIFY(!item->isEnabled());

        // The server back: connecting again works.
        QString why;
        QVERIFY2(m_server.start(port, &why), qPrintable(why));
        ShowConnectPopup();
        m_pop->ui()->btnConnect->click();
        QVERIFY(m_review->IsConnected());
        QCOMPARE(errors.shown.size(), 1);
    }

    // A server that takes the connection and never answers the login, with no connection
    // timeout: the connect and the database list run under the wait window, the main window
    // keeps painting, and Cancel abandons the attempt without a word and without touching
    // the session.
    void silentServerCanBeCancelled_data()
    {
        QTest::addColumn<bool>("databaseList");
        const auto row = [](const char *tag, bool databaseList) { QTest::newRow(tag) << databaseList; };
        row("connect", false);
        row("database list", true);
    }

    void silentServerCanBeCancelled()
    {
        QFETCH(bool, databaseList);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        m_review->FOpts->ConTimeOut = 0;
        m_pop->ui()->edSrvName->setText(QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()));
        const QStringList itemsBefore = itemTexts(m_pop->ui()->cbDbName);
        const SessionFacts factsBefore = m_host->Facts();

        PaintCounter paints(m_review.get());
        bool waited = false;
        int paintsWhileWaiting = 0;
        QTimer::singleShot(300, this, [&] {
            m_review->update();
            QTimer::singleShot(300, this, [&] {
                paintsWhileWaiting = paints.count;
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    auto *wait = qobject_cast<TFrmWait *>(w);
                    if (wait && wait->isVisible() && wait->CancelButton()) {
                        waited = !m_review->isEnabled();
                        wait->CancelButton()->click();
                    }
                }
            });
        });
        ErrorWindows errors;
        if (databaseList)
            chooseFromList(m_pop->ui()->cbDbName, "<Refresh>");
        else
            m_pop->ui()->btnConnect->click();

        QVERIFY(waited);
        QVERIFY(paintsWhileWaiting > 0);
        QCOMPARE(errors.shown, QList<QStringList>());
        QVERIFY(m_review->isEnabled());
        QVERIFY(!m_pop->ui()->btnConnect->isChecked());
        QVERIFY(m_pop->isVisible());
        QVERIFY(!m_review->Connect->isOpen());
        QVERIFY(!m_review->IsConnected());
        QCOMPARE(m_review->windowTitle(), QStringLiteral("Brontal[MS SQL]"));
        QCOMPARE(m_host->Facts(), factsBefore);
        QCOMPARE(itemTexts(m_pop->ui()->cbDbName), itemsBefore);
        QTest::qWait(0);
        QVERIFY(m_tool);

        // The server lets go: the abandoned attempt ends by itself and changes nothing.
        silent.close();
        QTRY_COMPARE_WITH_TIMEOUT(db::AsyncOpen::attemptsRunning(), 0, 20000);
        QTest::qWait(0);
        QVERIFY(!m_review->Connect->isOpen());
        QCOMPARE(m_host->Facts(), factsBefore);
        QCOMPARE(errors.shown, QList<QStringList>());
    }

private:
    // The statements of the object tree's refresh, recorded on a connection of their own to
    // the sample's Sales database.
    QStringList treeRefreshStatements()
    {
        const Scenario current = m_server.scenario();
        m_server.setScenario(SampleServer::scenario(ServerVersion::Sql2000));
        const bool wasOpen = m_review->Connect->isOpen();
        const QString previous = m_review->Connect->connectionString();
        m_review->Connect->open(
            QStringLiteral("Data Source=%1;Initial Catalog=Sales;User ID=sa;Password=brontal")
                .arg(m_address));
        const QStringList before = m_server.callTexts();
        m_review->RefreshObjectTree();
        const QStringList statements = m_server.callTexts().mid(before.size());
        m_review->Connect->close();
        if (wasOpen)
            m_review->Connect->open(previous);
        m_server.setScenario(current);
        return statements;
    }

    QTemporaryDir m_config;
    Server m_server;
    QString m_address;
    std::unique_ptr<TFrmReview> m_review;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<ReviewConnectHost> m_host;
    std::unique_ptr<TFrmPop> m_pop;
    QPointer<TToolWindow> m_tool;
};

BRONTAL_TEST_MAIN(TestPopupSession)
#include "tst_popup_session.moc"

/*
 * Drives the connect popup end to end against a scripted SQL server that listens on loopback. The
 * server and the exception handler are set up once, while the settings file, host, main widget and
 * popup are rebuilt around each test and each data row, so tests share no popup state. A test
 * works the popup's controls, then checks three places: the controls, the host's facts, caption
 * and log, and the calls the server received. Modal boxes are answered by scoped callbacks that
 * run inside the triggering click, so their results can be read as soon as the click returns.
 */
#include "PopupTestSupport.h"
#include "platform/ApplicationTitle.h"
#include "platform/ModalBox.h"
#include "ui_FrmPop.h"
#include "ui_frmSQLServers.h"
#include "workbench/session/FrmPop.h"
#include "workbench/session/Session.h"
#include "workbench/session/frmSQLServers.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/SQLErrors.h"

#include "db/Connection.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"

#include <QInputDialog>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <stdexcept>
#include <thread>

using namespace Standin;

namespace
{

// A main window reduced to a session connection and a log of the steps it was asked for.
class TestHost : public ConnectHost
{
public:
    // Public, so tests can ask directly whether the session is open; closing it leaves no entry in
    // the log.
    db::Connection session;
    SessionFacts facts;
    QString caption = DisconnectedCaption;
    QStringList log;

    // The values go in unquoted, so a test value must not contain a semicolon. The unnamed flag
    // has no effect on the string. All four values are passed to one arg call, so a percent sign
    // inside a value is not expanded again.
    QString BuildConnectionString(const QString &db, const QString &server, bool, const QString &user,
                                  const QString &password) override
    {
        return QStringLiteral("Provider=SQLOLEDB;Initial Catalog=%1;Data Source=%2;User ID=%3;Password=%4")
            .arg(db, server, user, password);
    }
    void OpenSession(const QString &connectionString) override
    {
        // Logged before the attempt, so a refused login still leaves "open" in the log although
        // the call below throws.
        log << "open";
        session.open(connectionString);
    }
    QString CurrentDatabase() override
    {
        log << "current database";
        return GetCurrentDatabase(session);
    }
    void CloseSession() noexcept override { session.close(); }
    void FillTableList() override { log << "tables"; }
    int GetServerMajorVersion() override { return 8; }
    void EnableTableList() override {}
    void RefreshObjectTree() override {}
    QString GetPostfix() override { return {}; }
    void CloseAllWindows() override { log << "closewindows"; }
    void DisableTableControls() noexcept override { log << "disable"; }
    SessionFacts Facts() const override { return facts; }
    void SetFacts(const SessionFacts &f) noexcept override { facts = f; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString &c) noexcept override { caption = c; }
};

// Builds the reply datagram: one lead byte, the text length as 16 bits with the low byte first,
// then the text. The 46-character answer used below therefore starts with 05 2E 00. A text longer
// than 65535 bytes would not fit the length field.
QByteArray browserAnswer(const QByteArray &text)
{
    QByteArray d(1, 0x05);
    d.append(char(text.size() & 0xff)).append(char(text.size() >> 8)).append(text);
    return d;
}

} // namespace

// QtTest calls init before and cleanup after each test function, and again for each row of a
// data-driven one. The slots need no particular order among themselves.
class TestPopupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Scenario scenario;
        // The one login the scenario defines; tests get a refusal by changing the password to
        // "wrong".
        scenario.login("sa", "right");
        // The rule matches the whole query text, line break included. "master  " carries trailing
        // blanks on purpose: the list tests expect plain "master", so they also check that names
        // are trimmed.
        scenario.rule(Rule::exact("select name from sysdatabases\r\norder by name")
                          .reply(Reply().resultSet({Column("name", SqlType::NVarChar, 128)},
                                                   {{"master  "}, {"model"}, {"pubs"}})));
        m_server.setScenario(scenario);
        QString error;
        QVERIFY2(m_server.start(0, &error), qPrintable(error));
        // Read after the start, because port 0 leaves the choice of port to the system. SQL Server
        // addresses put a comma before the port.
        m_address = QStringLiteral("127.0.0.1,%1").arg(m_server.port());
        // Exceptions that reach the application's handler are collected as texts instead of being
        // shown, so a test can count and compare them.
        setAppExceptionHandler([this](QObject *, const std::exception &e) {
            m_reported << ExceptionMessage(e);
            // A failure is shown with the normal cursor.
            m_cursorAtReport = QApplication::overrideCursor() != nullptr;
        });
    }

    void init()
    {
        // Replacing the directory object also removes the previous test's directory; cleanup has
        // already destroyed the settings that wrote into it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<QSettings>(m_dir->filePath("brontal.ini"), QSettings::IniFormat);
        m_host = std::make_unique<TestHost>();
        // The facts must be filled before the popup is built and shown, since its fields are
        // expected to start with them.
        m_host->facts.Server = m_address;
        m_host->facts.DBName = "pubs";
        m_host->facts.UserName = "sa";
        m_host->facts.Password = "right";
        m_main = std::make_unique<QWidget>();
        m_main->resize(800, 600);
        m_main->show();
        m_pop = std::make_unique<TFrmPop>(*m_host, *m_settings, m_main.get());
        m_pop->show();
        // Cleared last, so that a test sees only the reports and server calls it caused itself.
        m_reported.clear();
        m_server.clearCalls();
    }

    void cleanup()
    {
        // The popup goes first, while the main widget, host and settings it was built with still
        // exist.
        m_pop.reset();
        m_main.reset();
        m_host.reset();
        m_settings.reset();
    }

    void showingCopiesTheOptions()
    {
        auto *ui = m_pop->ui();
        QCOMPARE(ui->edSrvName->text(), m_address);
        QCOMPARE(ui->cbDbName->currentText(), QStringLiteral("pubs"));
        QCOMPARE(ui->edUser->text(), QStringLiteral("sa"));
        QCOMPARE(ui->edPass->text(), QStringLiteral("right"));
        QVERIFY(m_pop->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(m_pop->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(m_pop->property("helpContext").toInt(), 12);
        QVERIFY(ui->pnlStd->isVisible());
        QVERIFY(!ui->pnlSvrs->isVisible());
        QVERIFY(!ui->mmStr->isVisible());
    }

    // Enter in any of the four boxes presses the button down and connects.
    void enterConnects_data()
    {
        // Holds widget object names, which the test looks up with findChild; renaming a widget in
        // the form breaks the row.
        QTest::addColumn<QString>("box");
        QTest::newRow("server") << "edSrvName";
        QTest::newRow("user") << "edUser";
        QTest::newRow("password") << "edPass";
        QTest::newRow("database") << "cbDbName";
    }

    void enterConnects()
    {
        QFETCH(QString, box);
        auto *ui = m_pop->ui();
        QWidget *w = m_pop->findChild<QWidget *>(box);
        // An editable combo box takes its keys in an inner line edit, so that is the target for
        // cbDbName. If the name is missing or of another type, edit is null and the check below
        // stops the test.
        QLineEdit *edit = qobject_cast<QComboBox *>(w) ? qobject_cast<QComboBox *>(w)->lineEdit()
                                                       : qobject_cast<QLineEdit *>(w);
        QVERIFY(edit);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(ui->btnConnect->isChecked());
        QVERIFY(m_host->session.isOpen());
        // The caption is built as server.database.user followed by the program name, and the
        // application title has to follow it.
        QCOMPARE(m_host->caption, QStringLiteral("%1.pubs.sa - Brontal[MS SQL]").arg(m_address));
        QCOMPARE(applicationTitle(), m_host->caption);
        QVERIFY(!m_pop->isVisible());
        for (QWidget *field :
             std::initializer_list<QWidget *>{ui->edSrvName, ui->edUser, ui->edPass, ui->cbDbName})
            QVERIFY(!field->isEnabled());
        QCOMPARE(m_reported, QStringList());
    }

    // A refused connect must leave everything as it was: popup open, fields enabled, button up,
    // and caption, title and facts untouched.
    void refusedLoginShowsTheErrorAndRaisesTheButton()
    {
        auto *ui = m_pop->ui();
        ui->edPass->setText("wrong");
        // A recognisable title, so that any write to it during the failed connect would show.
        setApplicationTitle("before");
        // The popup has to be active first; otherwise the error window would take no focus from it
        // and the check for staying open would prove nothing.
        m_pop->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pop.get()));
        QList<ErrorRow> shown;
        bool stayedOpen = false;
        bool cursorWhileShown = true;
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            auto *err = qobject_cast<TFrmError *>(box);
            if (err)
                shown = err->Rows();
            // The error window comes with the normal cursor, not the hour-glass of the connect.
            cursorWhileShown = QApplication::overrideCursor() != nullptr;
            // The error window takes the focus; the popup must not close under it.
            box->show();
            // Activation is delivered through events, so they are processed here before the
            // popup's visibility is read. A popup that closed on deactivation would be gone by
            // then.
            QApplication::setActiveWindow(box);
            QCoreApplication::processEvents();
            stayedOpen = box->isActiveWindow() && m_pop->isVisible();
            box->hide();
            return int(QDialog::Rejected);
        });
        ui->btnConnect->click();
        QVERIFY(stayedOpen);
        QVERIFY(!cursorWhileShown);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].first, QStringLiteral("Error"));
        QCOMPARE(shown[0].second, RefusedLoginMessage(m_address));
        QVERIFY(!ui->btnConnect->isChecked());
        QVERIFY(m_pop->isVisible());
        QVERIFY(ui->edSrvName->isEnabled());
        QCOMPARE(m_host->caption, DisconnectedCaption);
        QCOMPARE(applicationTitle(), QStringLiteral("before"));
        // Nothing may follow the failed open: no database query, no table list.
        QCOMPARE(m_host->log, QStringList{"open"});
        // The host keeps its old password; the "wrong" one typed into the field must not reach the
        // facts.
        QCOMPARE(m_host->facts.Password, QStringLiteral("right"));
    }

    void raisingTheButtonDisconnects()
    {
        auto *ui = m_pop->ui();
        ui->btnConnect->click();
        QVERIFY(m_host->session.isOpen());
        // Connecting hid the popup, so it is shown again before the second click, which raises the
        // checked button and disconnects.
        m_pop->show();
        ui->btnConnect->click();
        QVERIFY(!ui->btnConnect->isChecked());
        QVERIFY(!m_host->session.isOpen());
        QCOMPARE(m_host->caption, DisconnectedCaption);
        QCOMPARE(applicationTitle(), DisconnectedCaption);
        QVERIFY(ui->edSrvName->isEnabled());
        QVERIFY(m_pop->isVisible());
        QCOMPARE(m_host->log.last(), QStringLiteral("disable"));
    }

    void integratedSecurityAndConnectionStringControls()
    {
        auto *ui = m_pop->ui();
        ui->cbInSec->click();
        QVERIFY(!ui->edUser->isEnabled());
        QVERIFY(!ui->edPass->isEnabled());
        ui->cbInSec->click();
        QVERIFY(ui->edUser->isEnabled());
        ui->btnStr->click();
        QVERIFY(ui->mmStr->isVisible());
        ui->btnStr->click();
        QVERIFY(!ui->mmStr->isVisible());
        ui->ftcMain->setCurrentIndex(1);
        QVERIFY(ui->pnlSvrs->isVisible());
        QVERIFY(!ui->pnlStd->isVisible());
    }

    // The typed string decides where the connection goes, while caption and facts still come from
    // the fields. "nowhere" could not be reached, so an open session proves that the string was
    // used.
    void rawConnectionStringIsUsed()
    {
        auto *ui = m_pop->ui();
        ui->edSrvName->setText("nowhere");
        ui->btnStr->click();
        ui->mmStr->setPlainText(
            QStringLiteral("Provider=SQLOLEDB;Data Source=%1;User ID=sa;Password=right").arg(m_address));
        ui->btnConnect->click();
        QVERIFY(m_host->session.isOpen());
        QCOMPARE(m_host->caption, QStringLiteral("nowhere.pubs.sa - Brontal[MS SQL]"));
        QCOMPARE(m_host->facts.Server, QStringLiteral("nowhere"));
    }

    void databaseList_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("reported");
        // The typed parameters turn literals into the exact column types, which QtTest requires of
        // each value streamed into a row.
        const auto row = [](const char *tag, const QString &password, const QStringList &items,
                            const bool &reported) { QTest::newRow(tag) << password << items << reported; };
        // clang-format off
        row("lists the databases", "right", QStringList{"master", "model", "pubs", "<Refresh>"}, false);
        // With the login refused no names arrive, so the refresh entry stays alone in the list.
        row("wrong password leaves the list", "wrong", QStringList{"<Refresh>"}, true);
        // clang-format on
    }

    void databaseList()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, items);
        QFETCH(bool, reported);
        auto *ui = m_pop->ui();
        ui->edPass->setText(password);
        chooseFromList(ui->cbDbName, "<Refresh>");
        QCOMPARE(itemTexts(ui->cbDbName), items);
        QCOMPARE(m_reported.size(), reported ? 1 : 0);
        QVERIFY(!m_cursorAtReport);
        QVERIFY(!QApplication::overrideCursor());
        if (reported)
            QCOMPARE(m_reported[0], RefusedLoginMessage(m_address));
        else
            QCOMPARE(m_server.callTexts(), QStringList{"select name from sysdatabases\r\norder by name"});
        // Its own connection to master, never the session's.
        QVERIFY(!m_host->session.isOpen());
        QVERIFY(m_pop->isVisible());
        // Waits until the server has no connection left, which shows that the one used for listing
        // is closed on success and on failure.
        QVERIFY(m_server.waitForConnectionCount(0));
        if (!reported)
            QCOMPARE(m_server.calls().first().database, QStringLiteral("master"));
    }

    // After a failure the refresh entry remains the current text. Choosing it again changes
    // nothing in the box, so the popup must react to the choice itself and not to a change of
    // text.
    void databaseListAgainAfterAFailure()
    {
        auto *ui = m_pop->ui();
        ui->edPass->setText("wrong");
        chooseFromList(ui->cbDbName, "<Refresh>");
        QCOMPARE(m_reported.size(), 1);
        QCOMPARE(ui->cbDbName->currentText(), QStringLiteral("<Refresh>"));
        // The same entry chosen again once the password is right lists the databases.
        ui->edPass->setText("right");
        chooseFromList(ui->cbDbName, "<Refresh>");
        QCOMPARE(m_reported.size(), 1);
        QCOMPARE(itemTexts(ui->cbDbName), (QStringList{"master", "model", "pubs", "<Refresh>"}));
        QCOMPARE(ui->cbDbName->currentText(), QString());
        // Typing the entry's text lists them as well; a text set by the program does not.
        m_server.clearCalls();
        // Typed key by key into an empty box. Exactly one query is expected, so partial texts such
        // as "<Refr" must not start a listing.
        ui->cbDbName->lineEdit()->clear();
        QTest::keyClicks(ui->cbDbName->lineEdit(), "<Refresh>");
        QCOMPARE(m_server.callTexts(), QStringList{"select name from sysdatabases\r\norder by name"});
        m_server.clearCalls();
        // Both calls change the box without user action. Qt then sends change signals but not the
        // ones for user activity, and no query may result.
        ui->cbDbName->setEditText("<Refresh>");
        ui->cbDbName->setCurrentIndex(ui->cbDbName->findText("<Refresh>"));
        QVERIFY(m_server.callTexts().isEmpty());
        QVERIFY(m_reported.size() == 1);
    }

    // Follows two aliases of the same name through their whole life. They are told apart by
    // number, which is also the suffix of their keys in the settings.
    void aliasesAddUseRenameDelete()
    {
        auto *ui = m_pop->ui();
        ui->edSrvName->setText(m_address);
        ui->edUser->setText("sa");
        ui->edPass->setText("right");
        {
            ModalBox::ScopedAnswerer answer([](QDialog *box) {
                auto *input = qobject_cast<QInputDialog *>(box);
                // A box with another title or label is rejected, so no alias is added and the
                // count below fails.
                if (!input || input->windowTitle() != "New Alias" || input->labelText() != "Alias Name")
                    return int(QDialog::Rejected);
                input->setTextValue("Twin");
                return int(QDialog::Accepted);
            });
            ui->btnAdd->click();
            ui->btnAdd->click();
        }
        QCOMPARE(ui->lvSvr->count(), 2);
        QCOMPARE(m_pop->Aliases().at(1).Number, QStringLiteral("2"));
        QCOMPARE(ui->lvSvr->item(0)->toolTip(), m_address + ".pubs.sa");

        // Renaming the second one renames alias 2, not the first of that name.
        ui->lvSvr->item(1)->setText("Single");
        m_settings->sync();
        QCOMPARE(m_settings->value("Main/Aliases/alias1").toString(), QStringLiteral("Twin"));
        QCOMPARE(m_settings->value("Main/Aliases/alias2").toString(), QStringLiteral("Single"));

        // Deleting the first one asks, then removes alias 1 only.
        QString question;
        {
            ModalBox::ScopedAnswerer answer([&](QDialog *box) {
                question = qobject_cast<QMessageBox *>(box)->text();
                return int(QMessageBox::Yes);
            });
            // Row 0 is "Twin" with number 1. Afterwards the remaining alias keeps number 2 and its
            // keys; nothing is renumbered.
            ui->lvSvr->setCurrentRow(0);
            ui->btnDel->click();
        }
        QCOMPARE(question, QStringLiteral("Delete alias [Twin] ?"));
        QCOMPARE(ui->lvSvr->count(), 1);
        QVERIFY(!m_settings->contains("Main/Aliases/server1"));
        QVERIFY(m_settings->contains("Main/Aliases/server2"));

        // Using the alias fills the fields and connects.
        ui->edSrvName->clear();
        ui->edUser->clear();
        // Emits the list's signal directly in place of a double click. Row 0 is now the alias
        // renamed "Single"; server and user were cleared, so they have to come from it.
        emit ui->lvSvr->itemActivated(ui->lvSvr->item(0));
        QVERIFY(m_host->session.isOpen());
        QCOMPARE(m_host->facts.Server, m_address);
        QCOMPARE(m_host->facts.UserName, QStringLiteral("sa"));
    }

    void renameOfAVanishedAliasIsReported()
    {
        auto *ui = m_pop->ui();
        ModalBox::ScopedAnswerer add([](QDialog *box) {
            if (auto *input = qobject_cast<QInputDialog *>(box))
                input->setTextValue("Gone");
            return int(QDialog::Accepted);
        });
        ui->btnAdd->click();
        // Another program removes it from the store meanwhile.
        m_settings->remove("Main/Aliases");
        QString warning;
        // Declared while the first answerer is still in scope; the later one must get the box, or
        // the warning text stays empty.
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            warning = qobject_cast<QMessageBox *>(box)->text();
            return int(QMessageBox::Ok);
        });
        ui->lvSvr->item(0)->setText("Back");
        QVERIFY2(warning.contains("[Gone]"), qPrintable(warning));
        // The failed rename puts the old name back in the list, and must not create an alias1 key
        // without its other values.
        QCOMPARE(ui->lvSvr->item(0)->text(), QStringLiteral("Gone"));
        QVERIFY(!m_settings->contains("Main/Aliases/alias1"));
    }

    void aliasesLoadedAtCreation()
    {
        // Only number 3 exists, so loading must cope with gaps. A second popup is needed because
        // m_pop was built before these keys were written.
        m_settings->setValue("Main/Aliases/server3", "h3");
        m_settings->setValue("Main/Aliases/alias3", "Third");
        TFrmPop pop(*m_host, *m_settings, m_main.get());
        QCOMPARE(pop.ui()->lvSvr->count(), 1);
        QCOMPARE(pop.ui()->lvSvr->item(0)->text(), QStringLiteral("Third"));
    }

    void serverListFromLoopback()
    {
        // A browser of our own on loopback, on a thread of its own: the lookup waits for it.
        QUdpSocket probe;
        // Binding to port 0 finds a free port; the probe is closed at once so that the responder
        // can bind the same one.
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();
        // The socket is created inside the thread that uses it. No QVERIFY or QCOMPARE may stand
        // between here and the join: its early return would destroy a running thread object and
        // end the program.
        std::thread responder([port] {
            QUdpSocket socket;
            if (!socket.bind(QHostAddress::LocalHost, port) || !socket.waitForReadyRead(5000))
                return;
            const QNetworkDatagram d = socket.receiveDatagram();
            socket.writeDatagram(browserAnswer("ServerName;LOOPHOST;InstanceName;MSSQLSERVER;;"),
                                 d.senderAddress(), d.senderPort());
            // The reply must be handed over before the socket goes out of scope.
            socket.waitForBytesWritten(1000);
        });
        // Gives the responder time to bind; a request sent earlier would be lost and the lookup
        // would run into its timeout.
        QThread::msleep(100);
        platform::ServerLookup lookup;
        // Keeps data sources configured on the machine out of the list, so exactly one entry can
        // be expected.
        lookup.odbcDataSources = false;
        lookup.browserTarget = QHostAddress::LocalHost;
        lookup.browserPort = port;
        lookup.browserTimeoutMs = 3000;
        m_pop->SetServerLookup(lookup);

        bool okWasDisabled = false;
        QString caption;
        int listed = 0;
        ModalBox::ScopedAnswerer answer([&](QDialog *box) {
            auto *dlg = qobject_cast<TfrmSQLServers *>(box);
            listed = dlg->ui()->lbMain->count();
            caption = dlg->windowTitle();
            // Read before a row is selected, since the selection is what should enable the button.
            okWasDisabled = !dlg->ui()->btnOk->isEnabled();
            dlg->ui()->lbMain->setCurrentRow(0);
            return dlg->ui()->btnOk->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        m_pop->ui()->btnGetSQLs->click();
        responder.join();
        QCOMPARE(listed, 1);
        QCOMPARE(caption, QStringLiteral("SQL Servers"));
        QVERIFY(okWasDisabled);
        // MSSQLSERVER is the default instance, so the server name stands alone without an instance
        // suffix.
        QCOMPARE(m_pop->ui()->edSrvName->text(), QStringLiteral("LOOPHOST"));
        QVERIFY(m_pop->isVisible());
    }

    void losingTheFocusCloses()
    {
        m_pop->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pop.get()));
        m_main->activateWindow();
        // Polls, because the change of active window arrives through the event loop.
        QTRY_VERIFY(!m_pop->isVisible());
    }

private:
    Server m_server;
    QString m_address;
    QStringList m_reported;
    // Holds the state at the latest report; init does not reset it.
    bool m_cursorAtReport = false;
    // Members are destroyed in reverse order, so popup, main widget, host, settings and directory
    // go in the same sequence as in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<TFrmPop> m_pop;
};

BRONTAL_TEST_MAIN(TestPopupWindow)
#include "tst_popup_window.moc"

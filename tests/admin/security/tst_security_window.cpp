/*
 * Drives the Security window and its dialogs against a local test server that records the
 * statements it receives. A test calls open(), which starts the server, connects and opens the
 * window; it then works the controls and compares both the recorded calls and what the window
 * shows. Boxes answers the modal windows from inside the click that raises them, so code meant for
 * a dialog has to be handed over before that click. Clearing the recorded calls just before an
 * action makes the next comparison cover that action alone. The server keeps its changes during a
 * test, so later reads show what earlier statements did.
 */
#include "admin/AdminTools.h"
#include "admin/security/FrmLoginEdt.h"
#include "admin/security/FrmPerms.h"
#include "admin/security/FrmUserEdit.h"
#include "admin/security/FrmUsers.h"
#include "admin/security/SecurityRules.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/TextFits.h"
#include "ui_FrmList.h"
#include "ui_FrmLoginEdt.h"
#include "ui_FrmPerms.h"
#include "ui_FrmUserEdit.h"
#include "ui_FrmUsers.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/Session.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmList.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

// Every modal box that comes up: error windows by their rows, message boxes by their text (a
// question answered with `question`), and the security dialogs handed to `dialog`.
struct Boxes {
    // One entry for each error window, with its rows joined by "|". The first row comes first, so
    // startsWith tests the heading and contains finds the server's message.
    QStringList errors;
    QStringList messages;
    QMessageBox::StandardButton question = QMessageBox::Yes;
    // Left empty, a dialog is reported with a warning and rejected, so a window nobody expected
    // cannot block the run.
    std::function<int(QDialog *)> dialog;
    // The lambda keeps a pointer to this object, so a Boxes must stay where it was made. Tests
    // create it before open(), so that a box raised while connecting is answered too.
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) -> int {
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            QStringList rows;
            for (const ErrorRow &row : error->Rows())
                rows.append(row.second);
            errors.append(rows.join(u'|'));
            return QDialog::Rejected;
        }
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            messages.append(message->text());
            // Only a box with a Yes button counts as a question. A plain notice gets OK, whatever
            // answer the test has set.
            return message->standardButtons().testFlag(QMessageBox::Yes) ? question : QMessageBox::Ok;
        }
        if (dialog)
            return dialog(box);
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return QDialog::Rejected;
    }};
};

// Reads one column from the top-level rows in their displayed order, so comparisons also check the
// sorting.
QStringList texts(const QTreeWidget *list, int column = 0)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

// Gives null when no first column matches exactly. Many callers use the result at once, so a
// missing row stops the test program with a crash, not with a failed comparison.
QTreeWidgetItem *row(const QTreeWidget *list, const QString &caption)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == caption)
            return list->topLevelItem(i);
    }
    return nullptr;
}

// The whole row of a list as "a|b|c".
QString line(const QTreeWidgetItem *item)
{
    // Empty cells keep their separators, so a permission is recognised by its place. In the grid,
    // name and type are followed by SELECT, INSERT, UPDATE, DELETE, REFERENCES and EXECUTE.
    QStringList cells;
    for (int c = 0; c < item->columnCount(); ++c)
        cells << item->text(c);
    return cells.join(u'|');
}

// Changes the check state through the item, as a click would, so the dialog gets its change
// signal. A missing entry is recorded as a failure, but QVERIFY2 leaves only this helper and the
// test runs on.
void tick(QListWidget *list, const QString &entry, bool on)
{
    const auto found = list->findItems(entry, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(entry));
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QStringList checked(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    }
    return out;
}

// Taken from the builder itself, so comparisons with it prove when the list is read, not how the
// query is worded.
const QString LoginList = loginListQuery();
// What the login editor reads of a login: %1 "bulkadmin, " on a 2000 server, empty on 7.0; %2
// the name as a literal.
const QString EditorLoginQuery = QStringLiteral(
    "select  createdate, updatedate,  language, isnull(loginname,name) as name , dbcreator, diskadmin,  "
    "processadmin, securityadmin, serveradmin, setupadmin,  sysadmin, %1dbname, isntname, hasaccess from "
    "master..syslogins with(nolock) where loginname = %2");

// Types the text key by key; a character outside ASCII comes as a key event with its text.
void typeText(QWidget *widget, const QString &text)
{
    // keyClick with a char accepts only ASCII, hence the two ways. Going through key events, not
    // setText, makes the edit box behave as it does for a user, including its handling of the
    // caret.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// An answer for a dialog of one class: fill it in (and press its buttons); the dialog's result is
// the answer. Any other box is cancelled.
template <typename D> std::function<int(QDialog *)> on(std::function<void(D *)> fill)
{
    // Works for dialogs that set their own result. If fill presses Apply and it succeeds, result()
    // is Accepted; if the dialog stays open or is never closed, it is still Rejected.
    return [fill](QDialog *box) {
        auto *dialog = qobject_cast<D *>(box);
        // A box of another class is cancelled without a message, so the test notices it only
        // through the values that fill should have set.
        if (!dialog)
            return int(QDialog::Rejected);
        fill(dialog);
        return dialog->result();
    };
}

} // namespace

// Each test, and each row of a data-driven one, builds its own server and main window through
// open() and loses them in cleanup(). No test therefore sees the logins, users or permissions
// another one changed.
class TestSecurityWindow : public QObject
{
    Q_OBJECT

private slots:
    // Points the standard paths at Qt's test locations, so that settings and files of the person
    // running the tests are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void opensOnceAndFillsItsLists_data();
    void opensOnceAndFillsItsLists();
    void loginPanelFollowsTheSelectedLogin();
    void userPanelAndMembership();
    void dropLogin_data();
    void dropLogin();
    void dropLoginFailureShowsTheErrorAndKeepsTheList();
    void dropUserOrRole_data();
    void dropUserOrRole();
    void newLoginSendsItsStatements();
    void newLoginFailureKeepsTheDialogOpen();
    void newWindowsLoginDenied();
    void newLoginRoleFailureIsNotCreatedTwice();
    void newLoginOutsideAsciiFailingAfterItExists();
    void editLoginSendsOnlyWhatChanged();
    void editLoginShowsItsServerRoles_data();
    void editLoginShowsItsServerRoles();
    void editLoginPassword_data();
    void editLoginPassword();
    void loginDialogCloseButtonReadsNothing();
    void newUserWithRoles();
    void newRoleWithMembers();
    void userDialogFailureKeepsItOpen();
    void editUserMemberships();
    void permissionsGrid();
    void arrowKeysWalkTheUsersWhileTheGridFills();
    void permissionsFilter();
    void permissionsDialogGrantsAndTheGridShowsIt();
    void permissionsDialogOffersWhatEachKindTakes_data();
    void permissionsDialogOffersWhatEachKindTakes();
    void permissionsDialogControls();
    void permissionsDialogFailureKeepsItOpen();
    void serverRoleMembers();
    void f5RefreshesTheFocusedList();

    void nothingIsCutOff_data();
    void nothingIsCutOff();
    void nothingIsCutOffInTheDialogs();

private:
    TFrmUsers *open(ServerVersion version = ServerVersion::Sql2000, const QString &login = "sa",
                    const QString &password = "brontal");
    // Everything received since the last clearCalls(), in order. Statements sent as one batch are
    // one entry.
    QStringList sent() const { return m_server->callTexts(); }
    void selectUser(const QString &name);

    // The order of these two members matters: the window is declared last and so destroyed first,
    // while the server its connection talks to still exists.
    std::unique_ptr<Server> m_server;
    std::unique_ptr<TFrmReview> m_review;
};

// QTest runs this after each test even when a check failed half way. The window goes first, since
// its connection still leads to the server.
void TestSecurityWindow::cleanup()
{
    m_review.reset();
    m_server.reset();
}

// Returns null when the server does not start or no Security window appears, so callers check the
// pointer before going on. The defaults connect the administrator to a 2000 server; other values
// test an older server or a login with fewer rights.
TFrmUsers *TestSecurityWindow::open(ServerVersion version, const QString &login, const QString &password)
{
    m_server = std::make_unique<Server>(SampleServer::scenario(version));
    if (!m_server->start())
        return nullptr;
    m_review = std::make_unique<TFrmReview>();
    // The security tools have to be installed before the menu action is run further down, or there
    // would be no tool behind it.
    installSecurityTools(*m_review);
    m_review->Connect->open(m_server->odbcConnectionString(login, password, "Sales"));
    m_review->FOpts->ShowOwner = true;
    // As a connect reads it.
    m_review->FOpts->ServerVersion = GetServerMajorVersion(*m_review->Connect);
    // Drops what connecting and reading the version have sent, so the calls of a fresh window
    // begin with the ones made by opening it.
    m_server->clearCalls();
    m_review->RunTool(m_review->miSecurity);
    // The window is looked up as a child of the main window, which owns it; callers must not
    // delete the pointer.
    return m_review->findChild<TFrmUsers *>();
}

// Switches to the Users page first, because the buttons act on the page that is shown. Making the
// row current then reads the user's properties and memberships. With the permissions page in
// front, the grid is filled as well.
void TestSecurityWindow::selectUser(const QString &name)
{
    auto *form = m_review->findChild<TFrmUsers *>();
    form->ui->pcMain->setCurrentWidget(form->ui->tsUsers);
    QTreeWidgetItem *item = row(form->ui->lvUsers, name);
    // As in tick(), a failure here ends the helper but not the calling test.
    QVERIFY2(item, qPrintable(name));
    form->ui->lvUsers->setCurrentItem(item);
}

void TestSecurityWindow::opensOnceAndFillsItsLists_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<int>("serverRoles");
    const auto add = [](const char *tag, ServerVersion v, const QStringList &u, int r) {
        QTest::newRow(tag) << v << u << r;
    };
    // Users, then the database's own roles and application roles, then public and the fixed
    // roles every database has.
    const QStringList fixedRoles{"public",           "db_owner",      "db_accessadmin",
                                 "db_securityadmin", "db_ddladmin",   "db_backupoperator",
                                 "db_datareader",    "db_datawriter", "db_denydatareader",
                                 "db_denydatawriter"};
    // The 2000 server has one more user, system_function_schema, and one more server role than the
    // 7.0 server: 8 against 7.
    add("2000", ServerVersion::Sql2000,
        QStringList{"dbo", "guest", "INFORMATION_SCHEMA", "system_function_schema", "sales", "DOM\\clerk",
                    "order_clerks", "order_entry"} +
            fixedRoles,
        8);
    add("7.0", ServerVersion::Sql70,
        QStringList{"dbo", "guest", "INFORMATION_SCHEMA", "sales", "DOM\\clerk", "order_clerks",
                    "order_entry"} +
            fixedRoles,
        7);
}

void TestSecurityWindow::opensOnceAndFillsItsLists()
{
    QFETCH(ServerVersion, version);
    QFETCH(QStringList, users);
    QFETCH(int, serverRoles);
    Boxes boxes;
    TFrmUsers *form = open(version);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Security"));
    QVERIFY(!m_review->miSecurity->isEnabled());
    // Opening costs four reads in this order: logins, users, fixed roles, server roles. Properties
    // and permissions wait until something is selected.
    QCOMPARE(sent(), (QStringList{LoginList, userListQuery(), fixedRoleListQuery(), serverRoleListQuery()}));
    QStringList logins;
    for (int i = 0; i < form->ui->lvLogins->topLevelItemCount(); ++i)
        logins << line(form->ui->lvLogins->topLevelItem(i));
    // O'Neil]Ops has no default database, so its last cell is empty but its separator stays.
    QCOMPARE(logins,
             (QStringList{"BUILTIN\\Administrators|NT Group|master", "hr|Standard|HR", "O'Neil]Ops|Standard|",
                          "sa|Standard|master", "sales|Standard|Sales", "STANDIN\\Developers|NT Group|Sales",
                          "STANDIN\\jdoe|NT User|Sales", "viewer|Standard|Sales"}));
    // The state image is separate from the type image: a denied Windows user keeps the user image
    // and gets the denied mark beside it. A login without a mark has -1, as sa shows below.
    QCOMPARE(row(form->ui->lvLogins, "STANDIN\\jdoe")->data(0, TFrmUsers::StateRole).toInt(), int(ImgDenied));
    QCOMPARE(row(form->ui->lvLogins, "STANDIN\\jdoe")->data(0, TFrmUsers::ImageRole).toInt(), int(ImgUser));
    QCOMPARE(row(form->ui->lvLogins, "sa")->data(0, TFrmUsers::StateRole).toInt(), -1);
    QCOMPARE(row(form->ui->lvLogins, "sa")->data(0, TFrmUsers::ImageRole).toInt(), int(ImgStandard));
    QCOMPARE(texts(form->ui->lvUsers), users);
    QCOMPARE(row(form->ui->lvUsers, "sales")->data(0, TFrmUsers::ImageRole).toInt(), int(ImgUser));
    QCOMPARE(row(form->ui->lvUsers, "order_clerks")->data(0, TFrmUsers::ImageRole).toInt(), int(ImgGroup));
    QCOMPARE(row(form->ui->lvUsers, "order_entry")->data(0, TFrmUsers::ImageRole).toInt(), int(ImgGroup));
    // An application role has the same image as an ordinary role, so this flag is what tells them
    // apart, for instance when Drop picks its procedure.
    QVERIFY(row(form->ui->lvUsers, "order_entry")->data(0, TFrmUsers::AppRoleRole).toBool());
    QVERIFY(!row(form->ui->lvUsers, "order_clerks")->data(0, TFrmUsers::AppRoleRole).toBool());
    for (const char *fixed : {"public", "db_owner", "db_denydatareader"}) {
        QCOMPARE(row(form->ui->lvUsers, fixed)->data(0, TFrmUsers::ImageRole).toInt(), int(ImgFixedRole));
        // As a server keeps them: a role's uid is its gid.
        const int uid = row(form->ui->lvUsers, fixed)->data(0, TFrmUsers::DataRole).toInt();
        // Goes over the window's own connection. It is recorded like any other call, which does no
        // harm because the calls were compared earlier.
        const db::RecordsetPtr rs = m_review->Connect->openQuery(userPropertiesQuery(uid));
        QCOMPARE(rs->value(QStringLiteral("gid")).toInt(), uid);
        QCOMPARE(rs->value(QStringLiteral("issqlrole")).toInt(), 1);
    }
    QCOMPARE(row(form->ui->lvUsers, "db_denydatareader")->data(0, TFrmUsers::DataRole).toInt(), 16392);
    QCOMPARE(form->ui->tvSrvRoles->topLevelItemCount(), serverRoles);
    QCOMPARE(form->ui->cbObj->currentText(), QString("<All>"));

    // On "Server Roles" New adds members and Edit does nothing.
    form->ui->pcMain->setCurrentWidget(form->ui->tsSrvRoles);
    // The buttons are shared by the pages, so their captions and enabled state must follow the
    // page in both directions.
    QCOMPARE(form->ui->btnNew->text(), QString("Add..."));
    QVERIFY(!form->ui->btnEdit->isEnabled());
    form->ui->pcMain->setCurrentWidget(form->ui->tsLogins);
    QCOMPARE(form->ui->btnNew->text(), QString("New..."));

    form->close();
    // Closing does not delete the window at once, so the check repeats until the event loop has
    // removed it.
    QTRY_VERIFY(!m_review->findChild<TFrmUsers *>());
    // The menu item is disabled while the window is open, which keeps it to one instance, and has
    // to come back after the close.
    QVERIFY(m_review->miSecurity->isEnabled());
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::loginPanelFollowsTheSelectedLogin()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    form->ui->lvLogins->setCurrentItem(row(form->ui->lvLogins, "sales"));
    // The calls were not cleared after opening, so the list shows that selecting a login adds
    // exactly one query to the first four.
    QCOMPARE(sent(), (QStringList{LoginList, userListQuery(), fixedRoleListQuery(), serverRoleListQuery(),
                                  loginPropertiesQuery("sales")}));
    QCOMPARE(form->ui->edLName->text(), QString("sales"));
    QCOMPARE(form->ui->edLLang->text(), QString("British"));
    QCOMPARE(form->ui->edDBc->text(), QString("Yes"));
    // Bold is checked along with the text because it is what makes a Yes stand out; the No of
    // sysadmin below must stay in normal type.
    QVERIFY(form->ui->edDBc->font().bold());
    QCOMPARE(form->ui->edDis->text(), QString("Yes"));
    QCOMPARE(form->ui->edSys->text(), QString("No"));
    QVERIFY(!form->ui->edSys->font().bold());
    QVERIFY(!form->ui->edLCrDate->text().isEmpty());

    // A quote in the name reaches the statement doubled.
    m_server->clearCalls();
    form->ui->lvLogins->setCurrentItem(row(form->ui->lvLogins, "O'Neil]Ops"));
    QCOMPARE(sent(), (QStringList{loginPropertiesQuery("O'Neil]Ops")}));
    // The comparison above uses the same builder on both sides, so this line checks the literal
    // text as well.
    QVERIFY(sent().first().endsWith("where loginname = 'O''Neil]Ops'"));
    QCOMPARE(form->ui->edLName->text(), QString("O'Neil]Ops"));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::userPanelAndMembership()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    m_server->clearCalls();
    selectUser("sales");
    // The uid read with the user list, 5 for sales, goes into both queries. True asks for the
    // roles this user belongs to.
    QCOMPARE(sent(), (QStringList{userPropertiesQuery(5), membershipQuery(5, true)}));
    QCOMPARE(form->ui->edUID->text(), QString("5"));
    QCOMPARE(form->ui->edIsLogin->text(), QString("Yes"));
    QCOMPARE(form->ui->edIsSQLUser->text(), QString("Yes"));
    QCOMPARE(form->ui->edIsRole->text(), QString("No"));
    QCOMPARE(form->ui->stRoles->text(), QString("Member of"));
    QCOMPARE(texts(form->ui->lvMem), QStringList{"order_clerks"});

    m_server->clearCalls();
    selectUser("db_owner");
    // For a role the flag is false and the same list shows its members. The caption has to change
    // with it, or the names would be read the wrong way round.
    QCOMPARE(sent(), (QStringList{userPropertiesQuery(16384), membershipQuery(16384, false)}));
    QCOMPARE(form->ui->stRoles->text(), QString("Members"));
    QCOMPARE(form->ui->edIsRole->text(), QString("Yes"));
    QCOMPARE(texts(form->ui->lvMem), QStringList{"dbo"});
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::dropLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("statement");
    // The statement column stays empty for the row answered with No, where nothing may be sent.
    const auto add = [](const char *tag, const char *l, bool y, const char *s) {
        QTest::newRow(tag) << QString::fromUtf8(l) << y << QString::fromUtf8(s);
    };
    add("standard login", "O'Neil]Ops", true, "sp_droplogin 'O''Neil]Ops'");
    add("windows user", "STANDIN\\jdoe", true, "sp_revokelogin 'STANDIN\\jdoe'");
    add("windows group", "STANDIN\\Developers", true, "sp_revokelogin 'STANDIN\\Developers'");
    add("answered no", "O'Neil]Ops", false, "");
}

void TestSecurityWindow::dropLogin()
{
    QFETCH(QString, login);
    QFETCH(bool, yes);
    QFETCH(QString, statement);
    Boxes boxes;
    // Has to be set before the click on Drop, since the question is asked and answered inside that
    // click.
    boxes.question = yes ? QMessageBox::Yes : QMessageBox::No;
    TFrmUsers *form = open();
    QVERIFY(form);
    // Drop works on the selected rows, so whatever opening may have selected is removed first and
    // the login under test is the only one.
    form->ui->lvLogins->clearSelection();
    row(form->ui->lvLogins, login)->setSelected(true);
    m_server->clearCalls();
    form->ui->btnDrop->click();
    // The question shows the name as it is, quote and bracket included; the doubling belongs to
    // the statement alone.
    QCOMPARE(boxes.messages, QStringList{"Do you really want do drop Login [" + login + "]"});
    QVERIFY(boxes.errors.isEmpty());
    if (!yes) {
        QVERIFY(sent().isEmpty());
        QVERIFY(row(form->ui->lvLogins, login));
        return;
    }
    // The list is read again only after the drop went through, and that read is what takes the row
    // away.
    QCOMPARE(sent(), (QStringList{statement, LoginList}));
    QVERIFY(!row(form->ui->lvLogins, login));
    // Eight logins at the start, one dropped.
    QCOMPARE(form->ui->lvLogins->topLevelItemCount(), 7);
}

void TestSecurityWindow::dropLoginFailureShowsTheErrorAndKeepsTheList()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    row(form->ui->lvLogins, "sales")->setSelected(true);
    m_server->clearCalls();
    form->ui->btnDrop->click();
    // The login still maps to a user: the server refuses, the list is not read again.
    QCOMPARE(sent(), QStringList{"sp_droplogin 'sales'"});
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().contains("Login 'sales' is aliased or mapped to a user"),
             qPrintable(boxes.errors.first()));
    QVERIFY(row(form->ui->lvLogins, "sales"));
}

void TestSecurityWindow::dropUserOrRole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    // A row lists the statements expected in total. None means the window refuses by itself, one
    // means the server refused, and three means the drop worked and both user queries ran again.
    const auto add = [](const char *tag, const char *n, const QStringList &s, const char *m, const char *e) {
        QTest::newRow(tag) << QString::fromUtf8(n) << s << QString::fromUtf8(m) << QString::fromUtf8(e);
    };
    add("fixed role is refused here", "db_denydatareader", {}, "You cannot drop fixed DB  role!", "");
    add("role with members", "order_clerks", {"EXEC sp_droprole 'order_clerks'"},
        "Do you really want do drop User/Role [order_clerks]", "The role has members");
    add("user owning objects", "sales", {"EXEC sp_revokedbaccess 'sales'"},
        "Do you really want do drop User/Role [sales]", "The user owns objects");
    add("fixed role with members", "db_datareader", {}, "You cannot drop fixed DB  role!", "");
    add("public", "public", {}, "You cannot drop fixed DB  role!", "");
    // An application role is dropped with a procedure of its own, so the window has to tell it
    // from an ordinary role before it builds the statement.
    add("application role", "order_entry",
        {"EXEC sp_dropapprole 'order_entry'", userListQuery(), fixedRoleListQuery()},
        "Do you really want do drop User/Role [order_entry]", "");
    add("user", "guest", {"EXEC sp_revokedbaccess 'guest'", userListQuery(), fixedRoleListQuery()},
        "Do you really want do drop User/Role [guest]", "");
}

void TestSecurityWindow::dropUserOrRole()
{
    QFETCH(QString, name);
    QFETCH(QStringList, statements);
    QFETCH(QString, message);
    QFETCH(QString, error);
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    form->ui->pcMain->setCurrentWidget(form->ui->tsUsers);
    row(form->ui->lvUsers, name)->setSelected(true);
    m_server->clearCalls();
    form->ui->btnDrop->click();
    // For the fixed roles and public the expected list is empty: the window answers with a message
    // and the server is never asked.
    QCOMPARE(sent(), statements);
    QCOMPARE(boxes.messages, QStringList{message});
    if (error.isEmpty()) {
        QVERIFY(boxes.errors.isEmpty());
    } else {
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY2(boxes.errors.first().contains(error), qPrintable(boxes.errors.first()));
    }
    // The name disappears exactly when three statements were sent, a drop and two reads. With none
    // or one it must still be listed.
    QCOMPARE(row(form->ui->lvUsers, name) == nullptr, statements.size() == 3);
}

void TestSecurityWindow::newLoginSendsItsStatements()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    bool applyWithoutName = true;
    QString title;
    // The lambda runs inside btnNew->click() below, while the dialog is open. It only fills
    // variables; the comparisons wait until the dialog is gone.
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        title = dialog->windowTitle();
        // Read before a name is typed, when Apply still has to be disabled.
        applyWithoutName = dialog->ui->btnApply->isEnabled();
        dialog->ui->edName->setText("Rev]iew's");
        dialog->ui->edPass->setText("p'w");
        dialog->ui->cbDB->setCurrentText("Sales");
        dialog->ui->cbLang->setCurrentText("Deutsch");
        tick(dialog->ui->clbRoles, "dbcreator", true);
        tick(dialog->ui->clbRoles, "sysadmin", true);
        tick(dialog->ui->clbRoles, "sysadmin", false); // ticked and unticked: nothing sent
        dialog->ui->btnApply->click();
    });
    m_server->clearCalls();
    form->ui->btnNew->click();
    QCOMPARE(title, QString("New Login"));
    QVERIFY(!applyWithoutName);
    // The login must exist before its default database, language and roles can be set, so
    // sp_addlogin comes first. The names of databases and languages are read when the dialog
    // opens, and the login list after it is accepted.
    QCOMPARE(
        sent(),
        (QStringList{databaseNamesQuery(), languageNamesQuery(), "sp_addlogin 'Rev]iew''s', @passwd ='p''w'",
                     "sp_defaultdb 'Rev]iew''s', 'Sales'", "sp_defaultlanguage 'Rev]iew''s', 'Deutsch'",
                     "sp_addsrvrolemember 'Rev]iew''s', 'dbcreator'", LoginList}));
    QVERIFY(boxes.errors.isEmpty());
    // The new row comes from reading the list again, so it shows what the server stored, not what
    // was typed.
    QCOMPARE(line(row(form->ui->lvLogins, "Rev]iew's")), QString("Rev]iew's|Standard|Sales"));
}

void TestSecurityWindow::newLoginFailureKeepsTheDialogOpen()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    // Two results, one after each Apply: the first shows the dialog still open after the error,
    // the second that it closed with success.
    QList<int> results;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        dialog->ui->edName->setText("sales");
        dialog->ui->btnApply->click();
        results << dialog->result();
        // The name is taken: another one goes through.
        dialog->ui->edName->setText("sales2");
        dialog->ui->btnApply->click();
        results << dialog->result();
    });
    m_server->clearCalls();
    form->ui->btnNew->click();
    // Both attempts happen within one dialog, so the names of databases and languages are read
    // once, and the login list only after the success.
    QCOMPARE(results, (QList<int>{QDialog::Rejected, QDialog::Accepted}));
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().startsWith("Execute SQL Error!"), qPrintable(boxes.errors.first()));
    QVERIFY(boxes.errors.first().contains("The login 'sales' already exists."));
    QCOMPARE(sent(), (QStringList{databaseNamesQuery(), languageNamesQuery(), "sp_addlogin 'sales'",
                                  "sp_addlogin 'sales2'", LoginList}));
    QVERIFY(row(form->ui->lvLogins, "sales2"));
}

void TestSecurityWindow::newWindowsLoginDenied()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    bool accessShown = false;
    bool passwordFirst = false;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        // Noted before the type is changed: a new login starts as a standard one, with the
        // password panel in front. Choosing the Windows type swaps in the access choice.
        passwordFirst = dialog->ui->stAccess->currentWidget() == dialog->ui->pnlPwd;
        dialog->ui->rbNT->click();
        accessShown = dialog->ui->stAccess->currentWidget() == dialog->ui->rgAccess;
        dialog->ui->rbDenyAccess->click();
        dialog->ui->edName->setText("STANDIN\\o'hara");
        dialog->ui->btnApply->click();
    });
    m_server->clearCalls();
    form->ui->btnNew->click();
    QVERIFY(passwordFirst);
    QVERIFY(accessShown);
    // One statement creates the entry: sp_denylogin without a sp_grantlogin before it. No
    // database, language or role was chosen, so nothing else follows.
    QCOMPARE(sent(), (QStringList{databaseNamesQuery(), languageNamesQuery(),
                                  "sp_denylogin 'STANDIN\\o''hara'", LoginList}));
    QCOMPARE(line(row(form->ui->lvLogins, "STANDIN\\o'hara")), QString("STANDIN\\o'hara|NT User|master"));
    // The denied mark arrives through the list that is read again after the dialog, as it does for
    // logins denied from the start.
    QCOMPARE(row(form->ui->lvLogins, "STANDIN\\o'hara")->data(0, TFrmUsers::StateRole).toInt(),
             int(ImgDenied));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::newLoginRoleFailureIsNotCreatedTwice()
{
    Boxes boxes;
    // A 7.0 server has no bulkadmin role.
    TFrmUsers *form = open(ServerVersion::Sql70);
    QVERIFY(form);
    QList<int> results;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        dialog->ui->edName->setText("o'brien");
        dialog->ui->edPass->setText("secret");
        // This role makes the second statement fail after the first has already created the login.
        tick(dialog->ui->clbRoles, "bulkadmin", true);
        dialog->ui->btnApply->click();
        results << dialog->result();
        // Takes back the role the server refused. Otherwise the next Apply would send it again and
        // fail in the same way.
        tick(dialog->ui->clbRoles, "bulkadmin", false);
        tick(dialog->ui->clbRoles, "dbcreator", true);
        dialog->ui->btnApply->click();
        results << dialog->result();
    });
    m_server->clearCalls();
    form->ui->btnNew->click();
    // The first Apply leaves the dialog open although the login exists by then; the second closes
    // it.
    QCOMPARE(results, (QList<int>{QDialog::Rejected, QDialog::Accepted}));
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().contains("'bulkadmin' is not a known fixed role."),
             qPrintable(boxes.errors.first()));
    // The login went through the first time: the second Apply sends only the role left.
    QCOMPARE(sent(), (QStringList{databaseNamesQuery(), languageNamesQuery(),
                                  "sp_addlogin 'o''brien', @passwd ='secret'",
                                  "sp_addsrvrolemember 'o''brien', 'bulkadmin'",
                                  "sp_addsrvrolemember 'o''brien', 'dbcreator'", LoginList}));
    QVERIFY(row(form->ui->lvLogins, "o'brien"));
}

void TestSecurityWindow::newLoginOutsideAsciiFailingAfterItExists()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    // The default database step fails once, after the login has been made.
    m_server->prependRule(Rule::regex("(?s)sp_defaultdb\\b.*")
                              .times(1)
                              .reply(Reply().error(15010, "The database 'x' does not exist.")));
    // The rule put in front answers a single sp_defaultdb and is then used up, so the second Apply
    // reaches the server's normal handling. The message names a database 'x' that the test never
    // types, which proves the error came from this rule.
    QList<int> results;
    QStringList titles;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        dialog->ui->edName->setText("Zoë]O'x");
        dialog->ui->edPass->setText("pw");
        dialog->ui->cbDB->setCurrentText("日本語");
        dialog->ui->cbLang->setCurrentText("日本語");
        tick(dialog->ui->clbRoles, "dbcreator", true);
        dialog->ui->btnApply->click();
        results << dialog->result();
        // Taken between the two attempts: the dialog has turned into an editor, with a new title
        // and the name locked, so that Apply cannot create the login a second time.
        titles << dialog->windowTitle() << QString::number(dialog->ui->edName->isEnabled());
        // Apply again: the login is edited now, and only what has not gone through is sent.
        dialog->ui->btnApply->click();
        results << dialog->result();
    });
    m_server->clearCalls();
    form->ui->btnNew->click();
    QCOMPARE(results, (QList<int>{QDialog::Rejected, QDialog::Accepted}));
    QCOMPARE(titles, (QStringList{"Edit Login", "0"}));
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().contains("The database 'x' does not exist."),
             qPrintable(boxes.errors.first()));
    // sp_defaultdb appears twice, once failing and once going through. sp_addlogin appears once,
    // and language and role follow only after the database step has succeeded.
    QCOMPARE(sent(),
             (QStringList{databaseNamesQuery(), languageNamesQuery(),
                          "sp_addlogin N'Zoë]O''x', @passwd ='pw'", "sp_defaultdb N'Zoë]O''x', N'日本語'",
                          "sp_defaultdb N'Zoë]O''x', N'日本語'", "sp_defaultlanguage N'Zoë]O''x', N'日本語'",
                          "sp_addsrvrolemember N'Zoë]O''x', 'dbcreator'", LoginList}));
    // Makes sure the server understood the statements with the N prefix and did not merely let
    // them pass.
    QVERIFY(m_server->unmatchedCalls().isEmpty());
    QCOMPARE(line(row(form->ui->lvLogins, "Zoë]O'x")), QString("Zoë]O'x|Standard|日本語"));
}

void TestSecurityWindow::editLoginSendsOnlyWhatChanged()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    QStringList roles;
    QStringList loaded;
    QString title;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        title = dialog->windowTitle();
        // Collected before anything is changed, as strings, so that one comparison can cover
        // flags, texts and the length of the password box.
        loaded = QStringList{QString::number(dialog->ui->edName->isEnabled()),
                             QString::number(dialog->ui->rgType->isEnabled()),
                             QString::number(dialog->ui->btnApply->isEnabled()),
                             dialog->ui->edName->text(),
                             dialog->ui->cbDB->currentText(),
                             QString::number(dialog->ui->edPass->text().size()),
                             QString::number(dialog->ui->edPass->echoMode() == QLineEdit::Password)};
        roles = checked(dialog->ui->clbRoles);
        dialog->ui->cbLang->setCurrentText("Français");
        // Only the language was touched. The placeholder still in the password box must not be
        // sent as a new password.
        dialog->ui->btnApply->click();
    });
    // Selecting the login reads its properties, so the calls are cleared after this line and not
    // before it.
    form->ui->lvLogins->setCurrentItem(row(form->ui->lvLogins, "hr"));
    m_server->clearCalls();
    form->ui->btnEdit->click();
    QCOMPARE(title, QString("Edit Login"));
    // Name and type fixed, Apply ready, the password box masked with its placeholder.
    QCOMPARE(loaded, (QStringList{"0", "0", "1", "hr", "HR", "9", "1"}));
    QCOMPARE(roles, QStringList{"bulkadmin"});
    // The editor reads the login once to fill itself. After an edit only the properties panel is
    // read again, since the login list itself was not changed.
    QCOMPARE(sent(), (QStringList{databaseNamesQuery(), languageNamesQuery(),
                                  EditorLoginQuery.arg("bulkadmin, ", "'hr'"),
                                  "sp_defaultlanguage 'hr', N'Français'", loginPropertiesQuery("hr")}));
    QCOMPARE(form->ui->edLLang->text(), QString("Français"));
    QVERIFY(boxes.errors.isEmpty());
}

// The server roles a login is in, ticked when the editor opens; bulkadmin, which a 2000 server's
// syslogins has and a 7.0 server's lacks, read on 2000 alone. Nothing is sent on Close.
void TestSecurityWindow::editLoginShowsItsServerRoles_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<bool>("bulkadmin"); // read
    // The last flag says whether the query is expected to ask for bulkadmin, which depends on the
    // server and not on the login.
    const auto add = [](const char *tag, ServerVersion v, const char *login, const QStringList &roles,
                        bool bulkadmin) {
        QTest::newRow(tag) << v << QString::fromUtf8(login) << roles << bulkadmin;
    };
    add("2000, bulkadmin", ServerVersion::Sql2000, "hr", {"bulkadmin"}, true);
    add("2000, two roles", ServerVersion::Sql2000, "sales", {"dbcreator", "diskadmin"}, true);
    add("2000, sysadmin", ServerVersion::Sql2000, "sa", {"sysadmin"}, true);
    add("2000, none", ServerVersion::Sql2000, "O'Neil]Ops", {}, true);
    // The same login has bulkadmin on the 2000 server. Here the column is not read, and no role is
    // ticked.
    add("7.0, no bulkadmin role", ServerVersion::Sql70, "hr", {}, false);
    add("7.0, two roles", ServerVersion::Sql70, "sales", {"dbcreator", "diskadmin"}, false);
}

void TestSecurityWindow::editLoginShowsItsServerRoles()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, login);
    QFETCH(QStringList, roles);
    QFETCH(bool, bulkadmin);
    Boxes boxes;
    TFrmUsers *form = open(version);
    QVERIFY(form);
    QStringList ticked;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        ticked = checked(dialog->ui->clbRoles);
        // Close is pressed with roles already ticked, so the comparison of calls below shows that
        // loading the ticks does not count as a change.
        QTest::mouseClick(dialog->ui->Button2, Qt::LeftButton);
    });
    form->ui->lvLogins->setCurrentItem(row(form->ui->lvLogins, login));
    m_server->clearCalls();
    form->ui->btnEdit->click();
    QCOMPARE(boxes.errors, QStringList());
    const QString statement =
        EditorLoginQuery.arg(bulkadmin ? QStringLiteral("bulkadmin, ") : QString(), db::quoteLiteral(login));
    // Three reads and nothing after them: no statement is sent, and the properties are not read
    // again.
    QCOMPARE(sent(), (QStringList{databaseNamesQuery(), languageNamesQuery(), statement}));
    QCOMPARE(ticked, roles);
}

void TestSecurityWindow::editLoginPassword_data()
{
    // Keys pressed first, then the text typed ("\b" a Backspace), and the password that results.
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");
    // The keys are pressed before the text, which lets a row move the caret or change the
    // selection before the first character arrives.
    const auto add = [](const char *tag, const QList<QKeyCombination> &k, const char *t, const char *p) {
        QTest::newRow(tag) << k << QString::fromUtf8(t) << QString::fromUtf8(p);
    };
    add("typed", {}, "n'ew", "n'ew");
    add("outside ASCII", {}, "pässwörd", "pässwörd");
    // "abc", a Backspace, then "d" gives "abd". After the first change the box holds only what was
    // typed, so the Backspace takes the "c" and no star.
    add("typed and corrected", {}, "abc\bd", "abd");
    add("a star typed", {}, "*", "*");
    add("caret moved first", {Qt::Key_Home}, "x", "x");
    add("all selected first", {QKeyCombination(Qt::ControlModifier, Qt::Key_A)}, "secret", "secret");
    // One Backspace on the untouched placeholder empties the whole password, which is then sent as
    // NULL.
    add("placeholder deleted", {Qt::Key_Backspace}, "", "");
}

void TestSecurityWindow::editLoginPassword()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, password);
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    QString focused;
    int caret = -1;
    QString shown;
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        // As the user finds it: the focus in the password box, the caret after the placeholder.
        dialog->show();
        QApplication::setActiveWindow(dialog);
        // Key focus needs an active window. Leaving here keeps the dialog rejected and the
        // variables at their start values, so the focus check after the dialog fails.
        if (!QTest::qWaitForWindowActive(dialog))
            return;
        if (QApplication::focusWidget())
            focused = QApplication::focusWidget()->objectName();
        caret = dialog->ui->edPass->cursorPosition();
        for (const QKeyCombination key : keys)
            QTest::keyClick(dialog->ui->edPass, key.key(), key.keyboardModifiers());
        // "abc\bd" splits into "abc" and "d", and a Backspace is pressed before every part but the
        // first. A text without "\b" is one part and gets none.
        const QStringList parts = typed.split(u'\b');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                QTest::keyClick(dialog->ui->edPass, Qt::Key_Backspace);
            typeText(dialog->ui->edPass, parts.at(i));
        }
        // displayText() is what is painted, so it holds mask characters where text() would give
        // the password itself.
        shown = dialog->ui->edPass->displayText();
        // Ticking a role adds a second statement, which shows that a password change and a role
        // change go out from the same Apply, password first.
        tick(dialog->ui->clbRoles, "diskadmin", true);
        QTest::mouseClick(dialog->ui->btnApply, Qt::LeftButton);
    });
    row(form->ui->lvLogins, "O'Neil]Ops")->setSelected(true);
    m_server->clearCalls();
    form->ui->btnEdit->click();
    QCOMPARE(focused, QString("edPass"));
    // The caret stands behind the nine placeholder characters, so typing starts there unless a key
    // moves it.
    QCOMPARE(caret, 9);
    // Skips the three reads that open the editor: databases, languages and the login itself.
    QCOMPARE(sent().mid(3, 2), (QStringList{passwordStatement("O'Neil]Ops", password),
                                            "sp_addsrvrolemember 'O''Neil]Ops', 'diskadmin'"}));
    QVERIFY(boxes.errors.isEmpty());
    // One mask character a character of the password; nothing on screen shows the password.
    QCOMPARE(shown.size(), password.size());
    // Two passwords are left out: an empty text is contained in every string, and a single star
    // could be the mask character itself.
    QVERIFY(password.isEmpty() || password == "*" || !shown.contains(password));
    // Looks through the edit boxes of the main form as well, where the password must not turn up
    // after the dialog closes.
    for (const QLineEdit *box : form->findChildren<QLineEdit *>())
        QVERIFY(password.isEmpty() || !box->text().contains(password));
}

void TestSecurityWindow::loginDialogCloseButtonReadsNothing()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    boxes.dialog = on<TFrmLoginEdt>([&](TFrmLoginEdt *dialog) {
        // A name is typed, which would be enough to create a login, so an empty result really
        // comes from Close.
        dialog->ui->edName->setText("nobody");
        dialog->ui->Button2->click();
    });
    m_server->clearCalls();
    form->ui->btnNew->click();
    // A rejected dialog does not cause the login list to be read again either.
    QCOMPARE(sent(), (QStringList{databaseNamesQuery(), languageNamesQuery()}));
}

void TestSecurityWindow::newUserWithRoles()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    QString title;
    QString page;
    QStringList candidates;
    bool applyAtStart = true;
    QString copiedName;
    boxes.dialog = on<TFrmUserEdit>([&](TFrmUserEdit *dialog) {
        // The captions and candidates are taken as the dialog first appears. A new entry starts
        // out as a user, so the second page lists the roles it can join.
        title = dialog->windowTitle();
        page = dialog->ui->PageControl1->tabText(1);
        for (int i = 0; i < dialog->ui->clbMem->count(); ++i)
            candidates << dialog->ui->clbMem->item(i)->text();
        applyAtStart = dialog->ui->btnApply->isEnabled();
        // Choosing a login fills in the user name as a proposal. Typing over it afterwards must
        // change the user name and leave the login as chosen.
        dialog->ui->cbLogin->setCurrentText("O'Neil]Ops");
        copiedName = dialog->ui->edName->text();
        dialog->ui->edName->setText("o'neil");
        tick(dialog->ui->clbMem, "order_clerks", true);
        tick(dialog->ui->clbMem, "db_datareader", true);
        dialog->ui->btnApply->click();
    });
    // New opens the dialog of the page that is shown, so without this line it would be the login
    // dialog.
    form->ui->pcMain->setCurrentWidget(form->ui->tsUsers);
    m_server->clearCalls();
    form->ui->btnNew->click();
    QCOMPARE(title, QString("New"));
    QCOMPARE(page, QString("Member of"));
    QVERIFY(!applyAtStart);
    QCOMPARE(copiedName, QString("O'Neil]Ops"));
    // Roles only: an application role has no members.
    QCOMPARE(candidates, (QStringList{"public", "db_owner", "db_accessadmin", "db_securityadmin",
                                      "db_ddladmin", "db_backupoperator", "db_datareader", "db_datawriter",
                                      "db_denydatareader", "db_denydatawriter", "order_clerks"}));
    // Creation and memberships go out as one batch and count as one call. The roles are in the
    // order of the candidate list, db_datareader first, although order_clerks was ticked before
    // it.
    QCOMPARE(sent(), (QStringList{LoginList, memberCandidatesQuery(false),
                                  "EXEC sp_adduser 'O''Neil]Ops', 'o''neil'\r\n"
                                  "EXEC sp_addrolemember 'db_datareader', 'o''neil'\r\n"
                                  "EXEC sp_addrolemember 'order_clerks', 'o''neil'\r\n",
                                  userListQuery(), fixedRoleListQuery()}));
    QVERIFY(boxes.errors.isEmpty());
    QVERIFY(row(form->ui->lvUsers, "o'neil"));
    // Selecting the new user reads its roles from the server, which proves that the memberships
    // were stored.
    selectUser("o'neil");
    QCOMPARE(texts(form->ui->lvMem), (QStringList{"db_datareader", "order_clerks"}));
}

void TestSecurityWindow::newRoleWithMembers()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    bool loginHidden = false;
    QString page;
    QStringList candidates;
    boxes.dialog = on<TFrmUserEdit>([&](TFrmUserEdit *dialog) {
        // Turns the dialog from user to role. The candidates are read anew as possible members,
        // hence the second query, with true, in the calls below.
        dialog->ui->cbRole->click();
        loginHidden = dialog->ui->cbLogin->isHidden() && dialog->ui->lblLogin->isHidden();
        page = dialog->ui->PageControl1->tabText(1);
        for (int i = 0; i < dialog->ui->clbMem->count(); ++i)
            candidates << dialog->ui->clbMem->item(i)->text();
        dialog->ui->edName->setText("Rev]iew's");
        tick(dialog->ui->clbMem, "sales", true);
        dialog->ui->btnApply->click();
    });
    form->ui->pcMain->setCurrentWidget(form->ui->tsUsers);
    m_server->clearCalls();
    form->ui->btnNew->click();
    QVERIFY(loginHidden);
    QCOMPARE(page, QString("Members"));
    // Users only: an application role is no member of anything.
    QCOMPARE(candidates, (QStringList{"dbo", "guest", "INFORMATION_SCHEMA", "system_function_schema", "sales",
                                      "DOM\\clerk"}));
    // The role is created first and the members follow in the same batch. Here the new name is the
    // first argument of sp_addrolemember; for a new user it was the second.
    QCOMPARE(sent(),
             (QStringList{LoginList, memberCandidatesQuery(false), memberCandidatesQuery(true),
                          "EXEC sp_addrole 'Rev]iew''s'\r\nEXEC sp_addrolemember 'Rev]iew''s', 'sales'\r\n",
                          userListQuery(), fixedRoleListQuery()}));
    QCOMPARE(row(form->ui->lvUsers, "Rev]iew's")->data(0, TFrmUsers::ImageRole).toInt(), int(ImgGroup));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::userDialogFailureKeepsItOpen()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    int result = -1;
    boxes.dialog = on<TFrmUserEdit>([&](TFrmUserEdit *dialog) {
        // The name chosen next belongs to a fixed role, so the server refuses the batch.
        dialog->ui->cbRole->click();
        dialog->ui->edName->setText("db_owner");
        dialog->ui->btnApply->click();
        result = dialog->result();
    });
    form->ui->pcMain->setCurrentWidget(form->ui->tsUsers);
    m_server->clearCalls();
    form->ui->btnNew->click();
    // Still Rejected after Apply, which means the dialog did not close and the input could be
    // corrected.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().startsWith("Execute SQL Error!"), qPrintable(boxes.errors.first()));
    QVERIFY(boxes.errors.first().contains("User or role 'db_owner' already exists in the current database."));
    // Nothing was applied, so nothing is read again.
    QCOMPARE(sent().last(), QString("EXEC sp_addrole 'db_owner'\r\n"));
}

void TestSecurityWindow::editUserMemberships()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    QStringList ticked;
    bool mainShown = true;
    bool applyEnabled = false;
    boxes.dialog = on<TFrmUserEdit>([&](TFrmUserEdit *dialog) {
        // Tab 0 with the name and login is hidden when an existing user is edited, so only
        // memberships can change.
        mainShown = dialog->ui->PageControl1->isTabVisible(0);
        applyEnabled = dialog->ui->btnApply->isEnabled();
        ticked = checked(dialog->ui->clbMem);
        tick(dialog->ui->clbMem, "db_owner", true);
        tick(dialog->ui->clbMem, "db_owner", false); // back as it was: nothing sent
        tick(dialog->ui->clbMem, "order_clerks", false);
        tick(dialog->ui->clbMem, "db_datareader", true);
        dialog->ui->btnApply->click();
    });
    // Edit opens the dialog for the selected user. Selecting reads the properties, so the calls
    // are cleared afterwards.
    selectUser("sales");
    m_server->clearCalls();
    form->ui->btnEdit->click();
    QVERIFY(!mainShown);
    QVERIFY(applyEnabled);
    QCOMPARE(ticked, QStringList{"order_clerks"});
    // Looks only at the reads that fill the dialog and the one batch. It is ordered like the
    // candidate list, so the add comes before the drop although the ticks were made the other way
    // round.
    QCOMPARE(sent().mid(0, 4), (QStringList{LoginList, memberCandidatesQuery(false), membershipQuery(5, true),
                                            "EXEC sp_addrolemember 'db_datareader', 'sales'\r\n"
                                            "EXEC sp_droprolemember 'order_clerks' ,'sales'\r\n"}));
    // The user is read again: its roles now.
    QCOMPARE(texts(form->ui->lvMem), QStringList{"db_datareader"});

    // Apply without changes sends nothing and closes.
    boxes.dialog = on<TFrmUserEdit>([&](TFrmUserEdit *dialog) { dialog->ui->btnApply->click(); });
    m_server->clearCalls();
    form->ui->btnEdit->click();
    // Three reads fill the dialog and two refresh the panel afterwards. Apply counts as accepted
    // even without a change, so the refresh still runs.
    QCOMPARE(sent(), (QStringList{LoginList, memberCandidatesQuery(false), membershipQuery(5, true),
                                  userPropertiesQuery(5), membershipQuery(5, true)}));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::permissionsGrid()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    selectUser("sales");
    m_server->clearCalls();
    // The grid is filled when its page comes to the front. Selecting the user earlier did not read
    // any permissions.
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    // The filter is empty: no mask, dt_ procedures shown, kind 0 for all objects.
    QCOMPARE(sent(), (QStringList{permissionsQuery("sales", {"", false, 0})}));
    QTreeWidget *grid = form->ui->lvPerms;
    // Six permission cells follow the type. GwG in the first is SELECT, granted with the right to
    // pass it on; in the next line, R in the fourth is a denied DELETE.
    QCOMPARE(line(row(grid, "dbo.Products")), QString("dbo.Products|User table|GwG|||||"));
    QCOMPARE(line(row(grid, "dbo.Orders")), QString("dbo.Orders|User table||||R||"));
    // An UPDATE of every column but one is no entry for the whole table.
    QCOMPARE(line(row(grid, "dbo.Customers")), QString("dbo.Customers|User table||||||"));
    QCOMPARE(line(row(grid, "dbo.GetCustomerOrders")),
             QString("dbo.GetCustomerOrders|Stored procedure||||||"));
    // Two tables called Customers have different owners, which is why rows are looked up with the
    // owner in front.
    QCOMPARE(line(row(grid, "sales.Customers")), QString("sales.Customers|User table||||||"));
    // The kind is kept in the row's data, so it can be checked apart from the caption in the type
    // column.
    QCOMPARE(row(grid, "dbo.GetCustomerOrders")->data(0, TFrmUsers::DataRole).toInt(), int(KindExecutable));
    QCOMPARE(row(grid, "dbo.vCustomerOrders")->data(0, TFrmUsers::DataRole).toInt(), int(KindView));
    QCOMPARE(row(grid, "dbo.fnOrderTotal")->data(0, TFrmUsers::DataRole).toInt(), int(KindExecutable));
    // Keys, constraints, triggers and system tables are never listed.
    for (const QString &type : texts(grid, 1))
        QVERIFY2(type != "System table" && type != "Trigger", qPrintable(type));
    QVERIFY(grid->topLevelItemCount() > 10);

    // Another user while the page is shown: its permissions; a column grant alone shows nothing.
    m_server->clearCalls();
    // The permissions page stays in front, so the user's properties and memberships are read first
    // and the grid query is the last call.
    selectUser("order_clerks");
    QCOMPARE(sent().last(), permissionsQuery("order_clerks", {"", false, 0}));
    QCOMPARE(line(row(form->ui->lvPerms, "dbo.Products")), QString("dbo.Products|User table||||||"));
    QCOMPARE(line(row(form->ui->lvPerms, "dbo.Customers")), QString("dbo.Customers|User table||||||"));
    QCOMPARE(line(row(form->ui->lvPerms, "dbo.Orders")), QString("dbo.Orders|User table|G|G||||"));
    // EXECUTE has the last cell, so a procedure shows its mark at the end of the row.
    QCOMPARE(line(row(form->ui->lvPerms, "sales.AddOrder")),
             QString("sales.AddOrder|Stored procedure||||||G"));
    QCOMPARE(line(row(form->ui->lvPerms, "dbo.vCustomerOrders")), QString("dbo.vCustomerOrders|View|G|||||"));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::arrowKeysWalkTheUsersWhileTheGridFills()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    form->ui->pcMain->setCurrentWidget(form->ui->tsUsers);
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    // The form may sit inside another window, so the top-level one is shown and activated; without
    // that no widget would get the focus.
    QWidget *window = form->window();
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    form->ui->lvUsers->setFocus();
    // Starts from a known row before the calls are cleared. The keys then move to rows 1 to 4.
    form->ui->lvUsers->setCurrentItem(form->ui->lvUsers->topLevelItem(0));
    m_server->clearCalls();
    // Each key goes where the focus is, as the user's keys do: it stays in the list.
    for (int i = 1; i <= 4; ++i) {
        // Filling the grid may leave the focus unset for a moment, so this waits for it instead of
        // failing at once.
        QTRY_VERIFY2(QApplication::focusWidget(), qPrintable(QString::number(i)));
        QWidget *focused = QApplication::focusWidget();
        // If filling the grid moved the focus, the next arrow key would go to the wrong widget and
        // the walk would stop.
        QCOMPARE(focused->objectName(), QString("lvUsers"));
        QTest::keyClick(focused, Qt::Key_Down);
        QCOMPARE(form->ui->lvUsers->currentItem(), form->ui->lvUsers->topLevelItem(i));
    }
    QTRY_COMPARE(QApplication::focusWidget(), form->ui->lvUsers);
    // The last query belongs to the row where the walk ended, so the grid shows the user that is
    // selected and not one passed on the way.
    QCOMPARE(sent().last(), permissionsQuery(form->ui->lvUsers->topLevelItem(4)->text(0), {"", false, 0}));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::permissionsFilter()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    selectUser("order_clerks");
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);

    form->ui->edMask->setText("Cust%");
    m_server->clearCalls();
    // setText does not leave the field, so the handler for leaving it is called directly. That is
    // the moment at which the mask takes effect.
    form->edMaskExit();
    QCOMPARE(sent(), (QStringList{permissionsQuery("order_clerks", {"Cust%", false, 0})}));
    // The mask compares the object name without its owner, so it finds the Customers tables of
    // both dbo and sales.
    QCOMPARE(texts(form->ui->lvPerms), (QStringList{"dbo.Customers", "sales.Customers"}));

    // Choosing a kind alone does not refill; with permissions only, views that have one.
    form->ui->edMask->clear();
    form->ui->cbObj->setCurrentText("View");
    // This box does not appear in the query, which is the same with or without it. It leaves out
    // rows whose permission cells are empty.
    form->ui->cbPerm->setChecked(true);
    m_server->clearCalls();
    form->ui->btnRefresh->click();
    QCOMPARE(sent(), (QStringList{permissionsQuery("order_clerks", {"", false, 6})}));
    QCOMPARE(texts(form->ui->lvPerms), QStringList{"dbo.vCustomerOrders"});

    // The dt_ option hides those procedures whatever the mask says.
    m_review->FOpts->AvoidDtProc = true;
    form->ui->cbPerm->setChecked(false);
    // Back to the first entry, <All>, so that only the mask and the dt_ option can influence the
    // result.
    form->ui->cbObj->setCurrentIndex(0);
    form->ui->edMask->setText("dt%");
    form->edMaskExit();
    // dtsLoadOrders fits the mask "dt%" and has no underscore after "dt", so it is the one that
    // stays.
    QCOMPARE(texts(form->ui->lvPerms), QStringList{"dbo.dtsLoadOrders"});
    // Both directions are tested: with the option off, the two dt_ procedures come back under the
    // same mask.
    m_review->FOpts->AvoidDtProc = false;
    form->edMaskExit();
    QCOMPARE(texts(form->ui->lvPerms),
             (QStringList{"dbo.dt_getpropertiesbyid", "dbo.dt_verstamp006", "dbo.dtsLoadOrders"}));

    // A quote in the mask reaches the server doubled.
    form->ui->edMask->setText("O'B%");
    m_server->clearCalls();
    form->edMaskExit();
    // Compares literal text and not the builder's result, so that the doubled quote is really seen
    // in what was sent.
    QVERIFY(sent().first().contains(" AND  o.name LIKE ('O''B%')"));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::permissionsDialogGrantsAndTheGridShowsIt()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    selectUser("order_clerks");
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    row(form->ui->lvPerms, "sales.Customers")->setSelected(true);
    // Edit covers all selected rows with one dialog. A table, a procedure and a view are chosen so
    // that one set of boxes gives three different lists.
    row(form->ui->lvPerms, "dbo.GetCustomerOrders")->setSelected(true);
    row(form->ui->lvPerms, "dbo.vCustomerOrders")->setSelected(true);
    QString title;
    QStringList objects;
    boxes.dialog = on<TFrmPerms>([&](TFrmPerms *dialog) {
        title = dialog->windowTitle();
        for (int i = 0; i < dialog->ui->lbObj->count(); ++i)
            objects << dialog->ui->lbObj->item(i)->text();
        // The dialog opens with ALL ticked. Clicking it off frees the single boxes, which are
        // ticked already, so the click on INSERT takes that one out.
        dialog->ui->rbGrant->click();
        dialog->ui->cbAll->click();
        dialog->ui->cbIns->click();
        dialog->ui->cbGrant->click();
        dialog->ui->btnApply->click();
    });
    m_server->clearCalls();
    form->ui->btnEdit->click();
    QCOMPARE(title, QString("Permissions for [order_clerks]"));
    // The objects follow the grid, ordered by type code and then name: procedure, table, view. The
    // order of selection does not matter.
    QCOMPARE(objects, (QStringList{"dbo.GetCustomerOrders", "sales.Customers", "dbo.vCustomerOrders"}));
    QCOMPARE(sent(),
             (QStringList{
                 "GRANT EXECUTE  ON [dbo].[GetCustomerOrders] TO [order_clerks] WITH GRANT OPTION\r\n"
                 "GRANT SELECT,UPDATE,DELETE,REFERENCES  ON [sales].[Customers] TO [order_clerks] "
                 "WITH GRANT OPTION\r\n"
                 "GRANT SELECT,UPDATE  ON [dbo].[vCustomerOrders] TO [order_clerks] WITH GRANT OPTION\r\n",
                 permissionsQuery("order_clerks", {"", false, 0})}));
    // INSERT stays blank, because its box was cleared; the other four cells of the table show the
    // grant with its option. The next line checks that dbo's table of the same name was not
    // touched.
    QCOMPARE(line(row(form->ui->lvPerms, "sales.Customers")),
             QString("sales.Customers|User table|GwG||GwG|GwG|GwG|"));
    QCOMPARE(line(row(form->ui->lvPerms, "dbo.Customers")), QString("dbo.Customers|User table||||||"));
    QCOMPARE(line(row(form->ui->lvPerms, "dbo.GetCustomerOrders")),
             QString("dbo.GetCustomerOrders|Stored procedure||||||GwG"));

    // Deny, then revoke: the cells follow.
    row(form->ui->lvPerms, "sales.Customers")->setSelected(true);
    boxes.dialog = on<TFrmPerms>([&](TFrmPerms *dialog) {
        dialog->ui->rbDeny->click();
        dialog->ui->btnApply->click();
    });
    m_server->clearCalls();
    form->ui->btnEdit->click();
    // Nothing but the action was chosen, so ALL is still on from the new dialog's defaults and no
    // option is added.
    QCOMPARE(sent().first(), QString("DENY ALL  ON [sales].[Customers] TO [order_clerks]\r\n"));
    QCOMPARE(line(row(form->ui->lvPerms, "sales.Customers")),
             QString("sales.Customers|User table|R|R|R|R|R|"));
    // The grid was read again after Apply, so the row is looked up and selected once more for the
    // next dialog.
    row(form->ui->lvPerms, "sales.Customers")->setSelected(true);
    boxes.dialog = on<TFrmPerms>([&](TFrmPerms *dialog) {
        dialog->ui->rbRevoke->click();
        dialog->ui->btnApply->click();
    });
    form->ui->btnEdit->click();
    // Revoking removes the denial as well, which leaves the cells empty and not marked as refused.
    QCOMPARE(line(row(form->ui->lvPerms, "sales.Customers")), QString("sales.Customers|User table||||||"));
    QVERIFY(boxes.errors.isEmpty());

    // One store of permissions: the script generator's procedure, on a connection of its own,
    // reads what the dialog changed.
    db::Connection other;
    other.open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
    // A procedure whose name begins with "#" belongs to the connection that made it, so it has to
    // be created and run on this same connection.
    other.executeNoRecords("CREATE PROCEDURE #_________ROLEGRANT (@rolename sysname) AS SELECT 1");
    const db::RecordsetPtr script = other.openQuery("EXEC #_________ROLEGRANT 'order_clerks'");
    QStringList lines;
    for (script->first(); !script->eof(); script->next())
        lines << script->value(0).toString();
    QVERIFY2(
        lines.contains("GRANT  EXECUTE ON [dbo].[GetCustomerOrders] TO [order_clerks] WITH GRANT OPTION"),
        qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains("GRANT  UPDATE ON [dbo].[vCustomerOrders] TO [order_clerks] WITH GRANT OPTION"),
             qPrintable(lines.join(u'\n')));
    // The revoke came last for this table, so no line about it may be left in the generated
    // script.
    QVERIFY(!lines.join(u'\n').contains("[sales].[Customers]"));
}

void TestSecurityWindow::permissionsDialogOffersWhatEachKindTakes_data()
{
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("granted");
    // A rule takes no permission, so three statements come from four objects. The inline function
    // takes the rights of a table, the other table function only SELECT and REFERENCES, the scalar
    // one EXECUTE.
    QTest::newRow("functions and a rule")
        << QStringList{"dbo.fnCustomerOrders", "sales.fnTopProducts", "dbo.fnOrderTotal", "dbo.rlNotNegative"}
        << "SEL INS UPD DEL EXE REF"
        << "GRANT EXECUTE  ON [dbo].[fnOrderTotal] TO [order_clerks]\r\n"
           "GRANT SELECT,INSERT,UPDATE,DELETE,REFERENCES  ON [dbo].[fnCustomerOrders] TO [order_clerks]\r\n"
           "GRANT SELECT,REFERENCES  ON [sales].[fnTopProducts] TO [order_clerks]\r\n";
    // With a single object the offer shrinks to what that object takes. In the row above it was
    // the sum over the objects chosen.
    QTest::newRow("table function alone") << QStringList{"sales.fnTopProducts"} << "SEL REF"
                                          << "GRANT SELECT,REFERENCES  ON [sales].[fnTopProducts] TO "
                                             "[order_clerks]\r\n";
    QTest::newRow("inline function alone")
        << QStringList{"dbo.fnCustomerOrders"} << "SEL INS UPD DEL REF"
        << "GRANT SELECT,INSERT,UPDATE,DELETE,REFERENCES  ON [dbo].[fnCustomerOrders] TO [order_clerks]\r\n";
}

void TestSecurityWindow::permissionsDialogOffersWhatEachKindTakes()
{
    QFETCH(QStringList, objects);
    QFETCH(QString, offered);
    QFETCH(QString, granted);
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    selectUser("order_clerks");
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    // The rows are added to the selection one by one; each must be in the grid, or the dialog
    // would be tested with fewer objects than the row names.
    for (const QString &object : objects) {
        QVERIFY2(row(form->ui->lvPerms, object), qPrintable(object));
        row(form->ui->lvPerms, object)->setSelected(true);
    }
    QStringList enabled;
    QString all;
    boxes.dialog = on<TFrmPerms>([&](TFrmPerms *dialog) {
        dialog->ui->rbGrant->click();
        // ALL first: it goes to every object that takes any permission.
        all = dialog->BuildScript();
        // Switching ALL off is what enables the single boxes, so their state is read only after
        // this click.
        dialog->ui->cbAll->click();
        const QList<QPair<QCheckBox *, const char *>> each{
            {dialog->ui->cbSel, "SEL"}, {dialog->ui->cbIns, "INS"}, {dialog->ui->cbUpd, "UPD"},
            {dialog->ui->cbDel, "DEL"}, {dialog->ui->cbExe, "EXE"}, {dialog->ui->cbRef, "REF"}};
        for (const auto &[box, tag] : each) {
            // A box is offered when at least one chosen object takes its permission, so EXE shows
            // up in the mixed row and is missing for a table function alone.
            if (box->isEnabled())
                enabled << QLatin1String(tag);
        }
        dialog->ui->btnApply->click();
    });
    m_server->clearCalls();
    form->ui->btnEdit->click();
    QCOMPARE(enabled.join(u' '), offered);
    // Counts one GRANT ALL for each object except the rule: 4 - 1 = 3 in the first row, 1 - 0 = 1
    // in the others.
    QCOMPARE(all.count("GRANT ALL"), objects.size() - objects.count("dbo.rlNotNegative"));
    // value(0) gives an empty string when nothing was sent, so that case fails as a comparison
    // instead of reading past the list.
    QCOMPARE(sent().value(0), granted);
    // The server took every line.
    QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join(u'\n')));
}

void TestSecurityWindow::permissionsDialogControls()
{
    WorkbenchHost *none = nullptr;
    Q_UNUSED(none);
    // Never opened. This test only works the controls and builds text, and the one Apply at its
    // end stops before anything is sent.
    db::Connection unused;
    TFrmPerms dialog(unused, "DOM\\jane");
    // The objects and their captions are two lists in the same order. A table and a procedure
    // together make all six boxes usable.
    dialog.CollectSelectedObjects({{db::ObjectName("dbo", "T"), "U"}, {db::ObjectName("dbo", "P"), "P"}},
                                  {"dbo.T", "dbo.P"});
    QCOMPARE(dialog.windowTitle(), QString("Permissions for [DOM\\jane]"));
    // No action is chosen yet, so there is nothing Apply could send. The single boxes are disabled
    // because ALL is on.
    QVERIFY(!dialog.ui->btnApply->isEnabled());
    QVERIFY(!dialog.ui->cbCasc->isEnabled());
    QVERIFY(!dialog.ui->cbSel->isEnabled());
    dialog.ui->rbGrant->click();
    QVERIFY(dialog.ui->btnApply->isEnabled());
    // CASCADE goes with revoke and deny only, so it stays disabled for a grant and is enabled by
    // the two actions after it.
    QVERIFY(!dialog.ui->cbCasc->isEnabled());
    dialog.ui->rbRevoke->click();
    QVERIFY(dialog.ui->cbCasc->isEnabled());
    dialog.ui->rbDeny->click();
    QVERIFY(dialog.ui->cbCasc->isEnabled());
    dialog.ui->cbAll->click();
    QVERIFY(dialog.ui->cbSel->isEnabled());
    QVERIFY(dialog.ui->cbExe->isEnabled());
    dialog.ui->rbGrant->click();
    // The boxes start ticked, so these clicks clear five of them. EXECUTE is left, the table drops
    // out of the script, and the procedure gets its one line.
    for (QCheckBox *box :
         {dialog.ui->cbSel, dialog.ui->cbIns, dialog.ui->cbUpd, dialog.ui->cbDel, dialog.ui->cbRef})
        box->click();
    QCOMPARE(dialog.BuildScript(), QString("GRANT EXECUTE  ON [dbo].[P] TO [DOM\\jane]\r\n"));
    dialog.ui->cbExe->click();
    // An empty script is the sign for Apply that there is nothing to do, which the next step
    // relies on.
    QCOMPARE(dialog.BuildScript(), QString());
    // Nothing applies: said so, nothing sent, the dialog stays.
    Boxes boxes;
    dialog.ui->btnApply->click();
    QCOMPARE(boxes.messages, QStringList{"Nothing to do!!"});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestSecurityWindow::permissionsDialogFailureKeepsItOpen()
{
    Boxes boxes;
    // "sales" may not grant on dbo's objects.
    TFrmUsers *form = open(ServerVersion::Sql2000, "sales", "sales");
    QVERIFY(form);
    // The connection belongs to the login sales here, while order_clerks is the role whose
    // permissions are to be changed.
    selectUser("order_clerks");
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    row(form->ui->lvPerms, "dbo.Customers")->setSelected(true);
    int result = -1;
    boxes.dialog = on<TFrmPerms>([&](TFrmPerms *dialog) {
        dialog->ui->rbGrant->click();
        dialog->ui->btnApply->click();
        result = dialog->result();
    });
    m_server->clearCalls();
    form->ui->btnEdit->click();
    // The refused grant leaves the dialog open; it ends as rejected only because the test stops
    // there.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(boxes.errors.size(), 1);
    QVERIFY2(boxes.errors.first().contains("User does not have permission to perform this action."),
             qPrintable(boxes.errors.first()));
    // The grid is read again when the dialog closes, whatever happened.
    QCOMPARE(sent(), (QStringList{"GRANT ALL  ON [dbo].[Customers] TO [order_clerks]\r\n",
                                  permissionsQuery("order_clerks", {"", false, 0})}));
}

void TestSecurityWindow::serverRoleMembers()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    form->ui->pcMain->setCurrentWidget(form->ui->tsSrvRoles);
    QTreeWidgetItem *sysadmin = row(form->ui->tvSrvRoles, "sysadmin");
    form->ui->tvSrvRoles->setCurrentItem(sysadmin);
    m_server->clearCalls();
    // Calls the click handler directly. Making the role current alone is not what this test relies
    // on for reading the members.
    form->tvSrvRolesClick();
    QCOMPARE(sent(), QStringList{"sp_helpsrvrolemember 'sysadmin'"});
    QCOMPARE(texts(form->ui->lvSvrRoles), (QStringList{"BUILTIN\\Administrators", "sa"}));

    // Add offers the logins that are not members; cancelling sends nothing.
    QStringList offered;
    // Empty for the first round, which looks at the offer and cancels. The second round fills in
    // rows to select and accepts.
    QList<int> pick;
    int answer = QDialog::Rejected;
    // Does not use on(), because here the test and not the dialog decides the result through
    // answer.
    boxes.dialog = [&](QDialog *box) {
        auto *list = qobject_cast<TFrmList *>(box);
        if (!list)
            return int(QDialog::Rejected);
        offered.clear();
        for (int i = 0; i < list->ui()->lbMain->count(); ++i)
            offered << list->ui()->lbMain->item(i)->text();
        for (int i : pick)
            list->ui()->lbMain->item(i)->setSelected(true);
        return answer;
    };
    m_server->clearCalls();
    form->ui->btnNew->click();
    // Six of the eight logins are offered; the two missing ones are already members. No call is
    // needed for this, since both lists are in the window.
    QCOMPARE(offered,
             (QStringList{"hr", "O'Neil]Ops", "sales", "STANDIN\\Developers", "STANDIN\\jdoe", "viewer"}));
    QVERIFY(sent().isEmpty());

    // Positions in the list just compared: 1 is O'Neil]Ops, 3 is STANDIN\Developers and 4 is
    // STANDIN\jdoe.
    pick = {1, 3, 4};
    answer = QDialog::Accepted;
    form->ui->btnNew->click();
    QCOMPARE(sent(), (QStringList{"EXEC sp_addsrvrolemember 'O''Neil]Ops', 'sysadmin'\r\n"
                                  "EXEC sp_addsrvrolemember 'STANDIN\\Developers', 'sysadmin'\r\n"
                                  "EXEC sp_addsrvrolemember 'STANDIN\\jdoe', 'sysadmin'\r\n",
                                  "sp_helpsrvrolemember 'sysadmin'"}));
    // Two members before, three added. The number comes from the member query that ran after the
    // batch.
    QCOMPARE(form->ui->lvSvrRoles->topLevelItemCount(), 5);

    // Drop sends the selected members in one batch without asking.
    row(form->ui->lvSvrRoles, "O'Neil]Ops")->setSelected(true);
    row(form->ui->lvSvrRoles, "STANDIN\\jdoe")->setSelected(true);
    m_server->clearCalls();
    form->ui->btnDrop->click();
    QCOMPARE(sent(), (QStringList{"EXEC sp_dropsrvrolemember  'O''Neil]Ops', 'sysadmin'\r\n"
                                  "EXEC sp_dropsrvrolemember  'STANDIN\\jdoe', 'sysadmin'\r\n",
                                  "sp_helpsrvrolemember 'sysadmin'"}));
    QCOMPARE(texts(form->ui->lvSvrRoles),
             (QStringList{"BUILTIN\\Administrators", "sa", "STANDIN\\Developers"}));
    // Unlike dropping a login or a user, this raises no question, so no message box may have
    // appeared in the whole test.
    QVERIFY(boxes.messages.isEmpty());

    // After Refresh nothing is selected in the tree: Drop does nothing.
    form->ui->btnRefresh->click();
    // Members are selected on purpose, so that the missing role alone must keep Drop from sending
    // anything.
    form->ui->lvSvrRoles->selectAll();
    m_server->clearCalls();
    form->ui->btnDrop->click();
    QVERIFY(sent().isEmpty());
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::f5RefreshesTheFocusedList()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    m_server->clearCalls();
    // The key goes straight to the list, so neither the focus nor the page in front matters. The
    // users need two queries, the logins one.
    QTest::keyClick(form->ui->lvUsers, Qt::Key_F5);
    QCOMPARE(sent(), (QStringList{userListQuery(), fixedRoleListQuery()}));
    m_server->clearCalls();
    QTest::keyClick(form->ui->lvLogins, Qt::Key_F5);
    QCOMPARE(sent(), QStringList{LoginList});

    // In the grid F5 reads the selected user's permissions again, Ctrl+A selects every row,
    // and leaving "With Permissions Only" refills it.
    selectUser("order_clerks");
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    m_server->clearCalls();
    QTest::keyClick(form->ui->lvPerms, Qt::Key_F5);
    // Only the permissions are read. The user's properties and memberships are left as they are.
    QCOMPARE(sent(), QStringList{permissionsQuery("order_clerks", {"", false, 0})});
    QTest::keyClick(form->ui->lvPerms, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(form->ui->lvPerms->selectedItems().size(), form->ui->lvPerms->topLevelItemCount());
    // Ticking the box does not refill the grid by itself. The focus event is sent by hand because
    // the window is not shown and nothing really has the focus.
    form->ui->cbPerm->setChecked(true);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(form->ui->cbPerm, &out);
    // Rows without any permission are gone. The rest is ordered by type code and then name: scalar
    // function, procedure, table, view.
    QCOMPARE(texts(form->ui->lvPerms),
             (QStringList{"dbo.fnOrderTotal", "sales.AddOrder", "dbo.Orders", "dbo.vCustomerOrders"}));

    // In the role tree F5 reads the selected role's members.
    form->ui->pcMain->setCurrentWidget(form->ui->tsSrvRoles);
    form->ui->tvSrvRoles->setCurrentItem(row(form->ui->tvSrvRoles, "dbcreator"));
    m_server->clearCalls();
    QTest::keyClick(form->ui->tvSrvRoles, Qt::Key_F5);
    // The role tree itself is not read again, only the members of dbcreator.
    QCOMPARE(sent(), QStringList{"sp_helpsrvrolemember 'dbcreator'"});
    QCOMPARE(texts(form->ui->lvSvrRoles), QStringList{"sales"});
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::nothingIsCutOff_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("width");
    // Four pages in two widths make eight rows. A width of 0 stands for the size the window opens
    // with.
    for (const char *page : {"Logins", "Property", "Permissions", "Server Roles"}) {
        QTest::newRow(QByteArray(page) + ", default size") << QString(page) << 0;
        QTest::newRow(QByteArray(page) + ", 800 wide") << QString(page) << 800;
    }
}

void TestSecurityWindow::nothingIsCutOff()
{
    QFETCH(QString, page);
    QFETCH(int, width);
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    QWidget *window = form->window();
    // Only the width changes; the height is the window's own.
    if (width > 0)
        window->resize(width, window->height());
    window->show();
    // Sizes are final only when the window has been laid out on screen, so measuring has to wait
    // for that.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Long names and filled panels are chosen on purpose, since text that is too wide shows up
    // only when there is something to display.
    row(form->ui->lvLogins, "BUILTIN\\Administrators")->setSelected(true);
    form->ui->lvLogins->setCurrentItem(row(form->ui->lvLogins, "BUILTIN\\Administrators"));
    // The server roles case passes through here too and changes the page afterwards. "Property"
    // ends on the properties page, "Permissions" on the grid.
    if (page != "Logins") {
        selectUser("system_function_schema");
        form->ui->pcUsers->setCurrentWidget(page == "Permissions" ? form->ui->TabSheet2 : form->ui->tsProps);
    }
    if (page == "Server Roles") {
        form->ui->pcMain->setCurrentWidget(form->ui->tsSrvRoles);
        form->ui->tvSrvRoles->setCurrentItem(row(form->ui->tvSrvRoles, "securityadmin"));
        form->tvSrvRolesClick();
    }
    // Lets pending layout and paint events finish before the measuring, which would otherwise see
    // the sizes from before the last page change.
    QApplication::processEvents();
    const QStringList cut = TextFits::cutOff(window);
    // The texts that do not fit are printed one to a line, so a failure names them directly.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    QVERIFY(boxes.errors.isEmpty());
}

void TestSecurityWindow::nothingIsCutOffInTheDialogs()
{
    Boxes boxes;
    TFrmUsers *form = open();
    QVERIFY(form);
    QStringList cut;
    // Findings are added up over all the dialogs, so one run reports the cut texts of every dialog
    // and not just the first.
    const auto look = [&cut](QDialog *dialog) { cut << TextFits::cutOffShown(dialog); };
    boxes.dialog = [&look](QDialog *box) {
        // The dialog for a new user is measured twice, because ticking the role box hides the
        // login and changes the captions. For other dialogs, user is null or the title differs,
        // and one look is enough.
        if (auto *user = qobject_cast<TFrmUserEdit *>(box); user && user->windowTitle() == "New") {
            look(user);
            user->ui->cbRole->click();
            look(user);
        } else {
            look(box);
        }
        // Rejecting keeps the server's data as it was, so the later dialogs open on unchanged
        // logins and users.
        return int(QDialog::Rejected);
    };
    form->ui->btnNew->click(); // a new login
    form->ui->lvLogins->setCurrentItem(row(form->ui->lvLogins, "BUILTIN\\Administrators"));
    form->ui->btnEdit->click(); // an existing one
    // Also brings the Users page to the front, so the same New and Edit buttons now open the user
    // dialog.
    selectUser("sales");
    form->ui->btnNew->click();  // a new user, then a new role
    form->ui->btnEdit->click(); // a user's roles
    form->ui->pcUsers->setCurrentWidget(form->ui->TabSheet2);
    // With the permissions page in front and an object selected, Edit opens the permissions dialog
    // instead of the membership one.
    row(form->ui->lvPerms, "dbo.fnCustomerOrders")->setSelected(true);
    form->ui->btnEdit->click(); // the permissions of the objects chosen
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

BRONTAL_TEST_MAIN(TestSecurityWindow)
#include "tst_security_window.moc"

#include "StorageSession.h"
#include "admin/AdminTools.h"
#include "admin/storage/FrameDBFiles.h"
#include "admin/storage/FrmInfo.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/TextFits.h"
#include "ui_FrameDBFiles.h"
#include "ui_FrmInfo.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Standin;

namespace
{

// Reads top-level rows only, in list order, so an index in the result is also a row number. An
// empty tree gives an empty result, on which first() and last() must not be called.
QStringList column(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// Compares the whole caption in column 0, case included, and returns the first match. Tests use
// the nullptr result to check that an option is absent; where the row is used directly, the
// caption has to exist.
QTreeWidgetItem *rowOf(QTreeWidget *list, const QString &caption)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == caption)
            return list->topLevelItem(i);
    }
    return nullptr;
}

// Emits the signal itself instead of sending mouse events, so the row need not be visible on the
// current tab. The row must not be null. It is made current and selected before the signal, and is
// not touched afterwards because the handler may reload the list.
void doubleClick(QTreeWidget *list, QTreeWidgetItem *row)
{
    list->setCurrentItem(row);
    row->setSelected(true);
    emit list->itemDoubleClicked(row, 0);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// starts with its own session and empty records. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestSysInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fromTheFileMenu();
    void serverFactsOfVersion7();
    void forANamedDatabase();
    void databaseOptionsToggle();
    void serverOptionChange();
    void serverOptionValidation_data();
    void serverOptionValidation();
    void cancelledInputChangesNothing();
    void f5ReloadsOneList();
    void loadFailureEndsTheOpening();
    void loginWithoutTheRightSeesTheListing();
    void slowPagesKeepPainting();
    void nothingIsCutOff_data();
    void nothingIsCutOff();

private:
    // Opens the window as the launcher does; the test looks at it while it is shown.
    void show(const QString &dbName, const std::function<void(TFrmInfo *)> &look);
    // Texts in the order the server received them. Tests call clearCalls() first when they want
    // only the statements of one action and not those of the opening.
    QStringList sent() const { return m_s.server->callTexts(); }

    StorageSession m_s;
    // Lives from init() to cleanup(). Its callback captures this and reads the members below at
    // the moment a box appears, so they can be changed while the window is open.
    std::unique_ptr<ModalBox::ScopedAnswerer> m_answerer;
    // When empty, the window is counted and closed without checks.
    std::function<void(TFrmInfo *)> m_look;
    // When empty, input dialogs are rejected. Tests assign lambdas that capture locals of their
    // look callback by reference, so these must not be called once that callback has returned;
    // init() clears the member for the next test.
    std::function<int(QInputDialog *)> m_input;
    // One entry for each error window, holding that window's rows.
    QList<QList<ErrorRow>> m_errorWindows;
    // Tests compare this with 1 because a window that never opened would leave the checks in the
    // look callback unrun.
    int m_shown = 0;
};

void TestSysInfo::initTestCase()
{
    // Points QStandardPaths at test locations, so that a run does not touch the user's own files
    // there.
    QStandardPaths::setTestModeEnabled(true);
    // Expected texts such as "5,120.00" use the US grouping and decimal signs, so the default
    // locale must not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSysInfo::init()
{
    m_errorWindows.clear();
    m_shown = 0;
    m_input = nullptr;
    // Installed before the session starts, so a box raised while connecting is answered too. The
    // returned value stands for the button a user would have pressed.
    m_answerer = std::make_unique<ModalBox::ScopedAnswerer>([this](QDialog *box) -> int {
        if (auto *info = qobject_cast<TFrmInfo *>(box)) {
            // Counted before the look runs, so a failing check inside it does not also distort the
            // count.
            ++m_shown;
            if (m_look)
                guardTest([&] { m_look(info); });
            return QDialog::Rejected;
        }
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            // The rows are copied out here because the tests read them after the box has gone.
            m_errorWindows << error->Rows();
            return QDialog::Accepted;
        }
        if (auto *input = qobject_cast<QInputDialog *>(box))
            return m_input ? m_input(input) : QDialog::Rejected;
        // An unknown box is rejected with a warning, so the run does not wait for a user.
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return QDialog::Rejected;
    });
    // If this fails, Qt Test skips the test function and reports the failure here.
    QVERIFY(m_s.start(ServerVersion::Sql2000));
}

void TestSysInfo::cleanup()
{
    // The session is stopped while the answerer is still in place, so a box raised during the stop
    // still gets an answer.
    m_look = nullptr;
    m_s.stop();
    m_answerer.reset();
}

// The look runs during ShowSystemInfo, before it returns. If that call throws, the last line is
// skipped and cleanup() clears m_look instead. An empty name opens all five pages for the
// session's database; a given name opens only the three database pages.
void TestSysInfo::show(const QString &dbName, const std::function<void(TFrmInfo *)> &look)
{
    m_look = look;
    ShowSystemInfo(dbName);
    m_look = nullptr;
}

// Goes through the menu action rather than show(), so it sets and clears m_look itself.
void TestSysInfo::fromTheFileMenu()
{
    guardTest([&] {
        installStorageTools(*m_s.review);
        // Comes before the trigger because a disabled QAction ignores trigger().
        m_s.review->SetConnectedUI(true);
        m_look = [&](TFrmInfo *form) {
            QCOMPARE(form->windowTitle(), QStringLiteral("System Info"));
            QTabWidget *pages = form->ui->PageControl1;
            QStringList shown;
            // count() includes hidden tabs, so visibility has to be tested for each one.
            for (int i = 0; i < pages->count(); ++i) {
                if (pages->isTabVisible(i))
                    shown << pages->tabText(i);
            }
            QCOMPARE(shown, QStringList({"Server", "DataBase", "Server Options", "DB Options", "DB Files"}));
            QCOMPARE(pages->currentWidget(), form->ui->TabSheet1);
            QCOMPARE(form->FDbName, QStringLiteral("Sales"));

            QCOMPARE(column(form->ui->lvServer, 0).mid(0, 3),
                     QStringList({"ProductName", "ProductVersion", "Language"}));
            QCOMPARE(rowOf(form->ui->lvServer, "ProductVersion")->text(1), QStringLiteral("8.00.2039"));
            QCOMPARE(form->ui->lvServer->topLevelItemCount(), 20);

            // Rows 0 to 5 are fixed facts, and the value beside "Options" is empty. From row 6
            // each database option has a row of its own with a single space as caption, for
            // example "Status=ONLINE", and the compatibility level closes the list.
            const QStringList captions = column(form->ui->lvDB, 0);
            const QStringList values = column(form->ui->lvDB, 1);
            QCOMPARE(captions.mid(0, 6),
                     QStringList({"NAME", "DB_SIZE", "OWNER", "DBID", "CREATED", "Options"}));
            QCOMPARE(values.at(0), QStringLiteral("Sales"));
            QCOMPARE(values.at(1), QStringLiteral("25.00 MB"));
            QCOMPARE(values.at(5), QString());
            QCOMPARE(captions.at(6), QStringLiteral(" "));
            QCOMPARE(values.mid(6, 2), QStringList({"Status=ONLINE", "Updateability=READ_WRITE"}));
            QCOMPARE(captions.last(), QStringLiteral("COMPATIBILITY_LEVEL"));
            QCOMPARE(values.last(), QStringLiteral("80"));

            // Image 5 marks an option that is on and 4 one that is off; databaseOptionsToggle
            // moves "read only" from 4 to 5 and back.
            QCOMPARE(TFrmInfo::OptionImage(rowOf(form->ui->lvDbOpt, "torn page detection")), 5);
            QCOMPARE(TFrmInfo::OptionImage(rowOf(form->ui->lvDbOpt, "ANSI nulls")), 5);
            QCOMPARE(TFrmInfo::OptionImage(rowOf(form->ui->lvDbOpt, "read only")), 4);

            QCOMPARE(column(form->ui->lvSrvOpt, 0).first(), QStringLiteral("allow updates"));
            QTreeWidgetItem *nested = rowOf(form->ui->lvSrvOpt, "nested triggers");
            // Columns 1 and 2 are the values that a change sets, as serverOptionChange shows.
            // Columns 3 and 4 are the lowest and highest value allowed, here 0 and 1.
            QCOMPARE((QStringList{nested->text(1), nested->text(2), nested->text(3), nested->text(4)}),
                     QStringList({"1", "1", "0", "1"}));
            QVERIFY(!rowOf(form->ui->lvSrvOpt, "max server memory (MB)")); // advanced options hidden

            const TFrameDBFiles *frame = form->ui->Frame;
            QCOMPARE(frame->DBName, QStringLiteral("Sales"));
            QCOMPARE(frame->Files().size(), 2);
            QCOMPARE(frame->ui->stSize->text(), QStringLiteral("5,120.00"));
        };
        m_s.review->actSysinfo->trigger();
        m_look = nullptr;
        QCOMPARE(m_shown, 1);
        QVERIFY(m_errorWindows.isEmpty());
        // The file statistics calls are left out, so this comparison fixes the order of the other
        // five statements and says nothing about when the statistics are read.
        QStringList session;
        for (const Call &call : m_s.server->calls()) {
            if (!call.text.startsWith(QStringLiteral("DBCC showfilestats")))
                session << call.text;
        }
        QCOMPARE(session,
                 QStringList({"EXEC master.dbo.xp_msver", "sp_helpdb [Sales]", "DBCC SQLPERF ( LOGSPACE )",
                              "EXEC sp_dboption\r\nEXEC sp_dboption 'Sales'", "EXEC sp_configure"}));
    });
}

// Replaces the 2000 session from init() with a 7.0 one. Version 7 lists bare option names from row
// 6 instead of NAME=VALUE texts, and no compatibility level follows them.
void TestSysInfo::serverFactsOfVersion7()
{
    guardTest([&] {
        QVERIFY(m_s.start(ServerVersion::Sql70));
        show(QString(), [&](TFrmInfo *form) {
            QCOMPARE(rowOf(form->ui->lvServer, "ProductVersion")->text(1), QStringLiteral("7.00.1063"));
            QVERIFY(!column(form->ui->lvDB, 0).contains(QStringLiteral("COMPATIBILITY_LEVEL")));
            QCOMPARE(column(form->ui->lvDB, 1).mid(6),
                     QStringList({"torn page detection", "autocreatestatistics", "autoupdatestatistics"}));
            QVERIFY(!rowOf(form->ui->lvDbOpt, "arithabort"));
        });
        QCOMPARE(m_shown, 1);
    });
}

// The name Q'x]DB contains both characters that need doubling: ] inside brackets gives [Q'x]]DB],
// and the quote inside a string literal gives 'Q''x]DB'.
void TestSysInfo::forANamedDatabase()
{
    guardTest([&] {
        show(HostileDb, [&](TFrmInfo *form) {
            QTabWidget *pages = form->ui->PageControl1;
            QStringList shown;
            for (int i = 0; i < pages->count(); ++i) {
                if (pages->isTabVisible(i))
                    shown << pages->tabText(i);
            }
            QCOMPARE(shown, QStringList({"DataBase", "DB Options", "DB Files"}));
            // The server lists must be empty, not merely on hidden tabs: no server statement is
            // sent for a named database.
            QCOMPARE(form->ui->lvServer->topLevelItemCount(), 0);
            QCOMPARE(form->ui->lvSrvOpt->topLevelItemCount(), 0);
            QCOMPARE(column(form->ui->lvDB, 1).first(), HostileDb);
            QCOMPARE(form->ui->Frame->Files().first().NAME, QStringLiteral("Q'x]DB_Data"));
            QCOMPARE(form->ui->Frame->ui->stSize->text(), QStringLiteral("2,048.00"));
        });
        QCOMPARE(m_shown, 1);
        QStringList texts = sent();
        // DBCC showfilestats reports on the current database, so the session switches to the named
        // one and straight back to Sales. Without the second USE, later statements would run in
        // the wrong database. In the last batch, sp_dboption without arguments lists the options
        // that can be set and the call with a name lists those that are on.
        QCOMPARE(texts, QStringList({"sp_helpdb [Q'x]]DB]", "USE [Q'x]]DB]", "DBCC showfilestats",
                                     "USE [Sales]", "DBCC SQLPERF ( LOGSPACE )",
                                     "EXEC sp_dboption\r\nEXEC sp_dboption 'Q''x]DB'"}));
    });
}

void TestSysInfo::databaseOptionsToggle()
{
    guardTest([&] {
        show(HostileDb, [&](TFrmInfo *form) {
            QTreeWidget *list = form->ui->lvDbOpt;
            QCOMPARE(TFrmInfo::OptionImage(rowOf(list, "read only")), 4);
            // Drops the statements of the opening, so sent() holds only what the double click
            // causes.
            m_s.server->clearCalls();
            doubleClick(list, rowOf(list, "read only"));
            QCOMPARE(sent(), QStringList({"EXEC sp_dboption 'Q''x]DB', 'read only', 'true'",
                                          "EXEC sp_dboption\r\nEXEC sp_dboption 'Q''x]DB'"}));
            // The row is looked up again because the second statement above reloaded the list, and
            // items from before a reload may no longer exist.
            QCOMPARE(TFrmInfo::OptionImage(rowOf(list, "read only")), 5);
            // The reload must keep the changed option current; the second double click below
            // depends on it.
            QCOMPARE(list->currentItem()->text(0), QStringLiteral("read only"));
            m_s.server->clearCalls();
            doubleClick(list, list->currentItem());
            QCOMPARE(sent().first(), QStringLiteral("EXEC sp_dboption 'Q''x]DB', 'read only', 'false'"));
            QCOMPARE(TFrmInfo::OptionImage(rowOf(list, "read only")), 4);
        });
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSysInfo::serverOptionChange()
{
    guardTest([&] {
        show(QString(), [&](TFrmInfo *form) {
            QTreeWidget *list = form->ui->lvSrvOpt;
            QString title, label, proposed;
            // The dialog opens inside doubleClick(), while the captured locals still exist, so its
            // texts can be copied out and compared afterwards.
            m_input = [&](QInputDialog *input) {
                title = input->windowTitle();
                label = input->labelText();
                proposed = input->textValue();
                input->setTextValue(QStringLiteral("0"));
                return QDialog::Accepted;
            };
            m_s.server->clearCalls();
            doubleClick(list, rowOf(list, "nested triggers"));
            QCOMPARE(title, QStringLiteral("Change Value"));
            QCOMPARE(label, QStringLiteral("Type new value for [ nested triggers ]"));
            QCOMPARE(proposed, QStringLiteral("1"));
            // The change and RECONFIGURE travel in one batch, and a second call reloads the list.
            QCOMPARE(sent(),
                     QStringList({"EXEC sp_configure 'nested triggers', '0'\r\nRECONFIGURE WITH OVERRIDE",
                                  "EXEC sp_configure"}));
            QTreeWidgetItem *nested = rowOf(list, "nested triggers");
            QCOMPARE(nested->text(1), QStringLiteral("0"));
            QCOMPARE(nested->text(2), QStringLiteral("0"));
            QCOMPARE(list->currentItem(), nested);

            // Showing the advanced options lists them after the reload.
            m_input = [](QInputDialog *input) {
                input->setTextValue(QStringLiteral("1"));
                return QDialog::Accepted;
            };
            doubleClick(list, rowOf(list, "show advanced options"));
            QVERIFY(rowOf(list, "max server memory (MB)"));

            // The first option of the list is not selected again after its change.
            doubleClick(list, list->topLevelItem(0));
            QVERIFY(list->selectedItems().isEmpty());
        });
        QVERIFY(m_errorWindows.isEmpty());
    });
}

// An empty statement list means that the text was refused before anything was sent. "yes" and the
// text with a quote are not integers and stop there; "2" is an integer, so it is sent, and the
// server refuses it because the highest value for this option is 1.
void TestSysInfo::serverOptionValidation_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *tag, const char *option, const char *typed, const QStringList &statements,
                        const char *message) {
        QTest::newRow(tag) << QString::fromLatin1(option) << QString::fromLatin1(typed) << statements
                           << QString::fromLatin1(message);
    };
    row("not a number: nothing sent", "nested triggers", "yes", {}, "'yes' is not a valid integer value");
    row("a statement: nothing sent", "nested triggers", "1' RECONFIGURE --", {},
        "'1' RECONFIGURE --' is not a valid integer value");
    row("outside the range: the server refuses", "nested triggers", "2",
        {"EXEC sp_configure 'nested triggers', '2'\r\nRECONFIGURE WITH OVERRIDE"},
        "'2' is not a valid value for configuration option 'nested triggers'.");
}

void TestSysInfo::serverOptionValidation()
{
    QFETCH(QString, option);
    QFETCH(QString, typed);
    QFETCH(QStringList, statements);
    QFETCH(QString, message);
    guardTest([&] {
        show(QString(), [&](TFrmInfo *form) {
            QTreeWidget *list = form->ui->lvSrvOpt;
            m_input = [&](QInputDialog *input) {
                input->setTextValue(typed);
                return QDialog::Accepted;
            };
            m_s.server->clearCalls();
            doubleClick(list, rowOf(list, option));
            // The failure is shown in the error window and the list is not reloaded.
            QCOMPARE(sent(), statements);
            QCOMPARE(m_errorWindows.size(), 1);
            const QList<ErrorRow> rows = m_errorWindows.first();
            // The message may stand in any row of the error window, as the second part of the
            // pair. On failure the output lists every row as name=value, joined by a bar.
            QVERIFY2(std::any_of(rows.cbegin(), rows.cend(),
                                 [&](const ErrorRow &r) { return r.second == message; }),
                     qPrintable(QStringLiteral("rows: ") + [&] {
                         QStringList t;
                         for (const ErrorRow &r : rows)
                             t << r.first + u'=' + r.second;
                         return t.join(u'|');
                     }()));
            // The option still shows its old value, 1, after each kind of refusal.
            QCOMPARE(rowOf(list, option)->text(1), QStringLiteral("1"));
        });
        QCOMPARE(m_shown, 1);
    });
}

void TestSysInfo::cancelledInputChangesNothing()
{
    guardTest([&] {
        show(QString(), [&](TFrmInfo *form) {
            m_input = [](QInputDialog *) { return QDialog::Rejected; };
            m_s.server->clearCalls();
            doubleClick(form->ui->lvSrvOpt, rowOf(form->ui->lvSrvOpt, "remote access"));
            QVERIFY(sent().isEmpty());
            // The current value entered again still runs sp_configure and RECONFIGURE.
            m_input = [](QInputDialog *) { return QDialog::Accepted; };
            // Accepting without typing leaves the proposed text in the dialog, here "1", and that
            // is what gets sent.
            doubleClick(form->ui->lvSrvOpt, rowOf(form->ui->lvSrvOpt, "remote access"));
            QCOMPARE(sent().first(),
                     QStringLiteral("EXEC sp_configure 'remote access', '1'\r\nRECONFIGURE WITH OVERRIDE"));
        });
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSysInfo::f5ReloadsOneList()
{
    guardTest([&] {
        show(QString(), [&](TFrmInfo *form) {
            const QList<QPair<QTreeWidget *, QString>> lists{
                {form->ui->lvServer, "EXEC master.dbo.xp_msver"},
                {form->ui->lvSrvOpt, "EXEC sp_configure"},
                {form->ui->lvDbOpt, "EXEC sp_dboption\r\nEXEC sp_dboption 'Sales'"}};
            // Comparing the full list of statements shows that F5 reloads only the list that has
            // the key press, with one batch each.
            for (const auto &[list, statement] : lists) {
                m_s.server->clearCalls();
                QTest::keyClick(list, Qt::Key_F5);
                QCOMPARE(sent(), QStringList({statement}));
            }
            m_s.server->clearCalls();
            QTest::keyClick(form->ui->lvDB, Qt::Key_F5);
            // Only the first statement is compared here, so this check does not fix what follows
            // it.
            QCOMPARE(sent().first(), QStringLiteral("sp_helpdb [Sales]"));
        });
        QCOMPARE(m_shown, 1);
    });
}

void TestSysInfo::loadFailureEndsTheOpening()
{
    guardTest([&] {
        installStorageTools(*m_s.review);
        m_s.review->SetConnectedUI(true);
        // A database the server does not know: the error window, and no System Info.
        QVERIFY_THROWS_EXCEPTION(db::DbException, ShowSystemInfo(QStringLiteral("Gone")));
        QCOMPARE(m_shown, 0);
        // A cursor override applies to the whole application, so one left behind by the exception
        // would stay after the failed opening.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The menu route takes its database from the options. The direct call above lets the
        // exception reach its caller, while here it ends in an error window; the count of one
        // below covers both attempts.
        m_s.review->FOpts->DBName = QStringLiteral("Gone");
        m_s.review->actSysinfo->trigger();
        QCOMPARE(m_shown, 0);
        QCOMPARE(m_errorWindows.size(), 1);
    });
}

void TestSysInfo::loginWithoutTheRightSeesTheListing()
{
    guardTest([&] {
        // viewer may not read the file statistics: the error window gives the server's refusal,
        // and the window opens with the files as sp_helpdb lists them.
        m_s.connectTo(QStringLiteral("Sales"), QStringLiteral("viewer"), QStringLiteral("viewer"));
        show(QString(), [&](TFrmInfo *form) {
            QCOMPARE(form->ui->lvServer->topLevelItemCount(), 20);
            QCOMPARE(form->ui->Frame->Files().size(), 2);
            // A size with its unit, as sp_helpdb writes it, shows that the listing was used in
            // place of the statistics.
            QCOMPARE(form->ui->Frame->Files().first().SIZE, QStringLiteral("20480 KB"));
            QVERIFY(form->ui->lvSrvOpt->topLevelItemCount() > 0);
        });
        QCOMPARE(m_shown, 1);
        QCOMPARE(m_errorWindows.size(), 1);
        QVERIFY(std::any_of(
            m_errorWindows.first().cbegin(), m_errorWindows.first().cend(), [](const ErrorRow &r) {
                // The refusal names the database user, guest, and not the login, viewer.
                return r.second ==
                       QStringLiteral("User 'guest' does not have permission to run DBCC showfilestats.");
            }));
    });
}

void TestSysInfo::slowPagesKeepPainting()
{
    guardTest([&] {
        // Every page is read off the window's thread: a slow answer leaves the program painting.
        m_s.server->prependRule(
            Rule::exact("EXEC master.dbo.xp_msver")
                .delay(400)
                .reply(Reply().resultSet({Column("Index", SqlType::SmallInt),
                                          Column("Name", SqlType::NVarChar, 128),
                                          Column("Internal_Value", SqlType::Int),
                                          Column("Character_Value", SqlType::NVarChar, 255)},
                                         {{1, "ProductName", QVariant(), "Microsoft SQL Server"}})));
        // The timer can fire only while the event loop of this thread runs. A delay of 400 ms at
        // 20 ms a tick allows about 20 ticks, and asking for 10 leaves room for a slow machine. A
        // read that blocked this thread would leave the count near zero.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        show(QString(), [](TFrmInfo *) {});
        timer.stop();
        QCOMPARE(m_shown, 1);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    });
}

void TestSysInfo::nothingIsCutOff_data()
{
    QTest::addColumn<QString>("dbName");
    QTest::newRow("from the File menu") << QString();
    QTest::newRow("for a named database") << QString(HostileDb);
}

void TestSysInfo::nothingIsCutOff()
{
    // At its default size, every page: the names of the server's facts, the database's
    // description and the options read whole, and so do titles, tabs and buttons.
    QFETCH(QString, dbName);
    guardTest([&] {
        QStringList cut;
        QStringList pagesSeen;
        show(dbName, [&](TFrmInfo *form) {
            QTabWidget *pages = form->ui->PageControl1;
            for (int i = 0; i < pages->count(); ++i) {
                if (!pages->isTabVisible(i))
                    continue;
                // Widgets on the other tabs are hidden, so each page has to be made current before
                // its texts are measured.
                pages->setCurrentIndex(i);
                pagesSeen << pages->tabText(i);
                // The files grid's columns keep their designed widths (paths and growth texts
                // run past them); its items are not looked at here.
                cut << TextFits::cutOffShown(form, {form->ui->Frame->ui->dbgFiles});
            }
            // Both sides are booleans: the row must exist exactly when no name was given, since
            // only then are the server's facts loaded.
            QCOMPARE(rowOf(form->ui->lvServer, "ProcessorActiveMask") != nullptr, dbName.isEmpty());
        });
        QCOMPARE(m_shown, 1);
        // Without this count, a loop that visited no page would leave the list of cut texts empty
        // and pass.
        QCOMPARE(pagesSeen.size(), dbName.isEmpty() ? 5 : 3);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    });
}

// The include below brings in the meta-object code for the Q_OBJECT class declared in this .cpp;
// its name has to follow the source file's name.
BRONTAL_TEST_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"

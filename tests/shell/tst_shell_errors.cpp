/*
 * Follows server errors from the list a connection collects to the rows a user reads.
 * CollectAdoErrors copies db::ErrorEntry values into a TSQLErrors, errorRows and textErrorRows
 * turn errors or plain text into caption and value pairs, and ShowAdoErrors and ShowErrorText put
 * such rows in a TFrmError. CheckAdoErrors decides whether a collected list is a failure and
 * throws. Most tests feed these steps with the constant entries below; one runs statements through
 * a real connection to a scripted server. Windows are answered by a callback, which has to be in
 * place before the call that opens them.
 */
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/SQLErrors.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTreeWidget>

#include "tests/TestGuard.h"
#include "tests/TextFits.h"
#include "ui_FrmError.h"

// Lets the list be stored in a test table and fetched again by type. The macro specialises a Qt
// template, so it stands outside every other namespace.
Q_DECLARE_METATYPE(db::ErrorList)

namespace
{
// Builds an entry the way the tests need it: the number follows from the severity. Severity 10
// gives 0, an informational message, and severity 16 gives ErrorNumber, an error.
db::ErrorEntry entry(const QString &text, int severity, qint32 native,
                     const QString &state = QStringLiteral("42000"))
{
    db::ErrorEntry e;
    e.description = text;
    e.sqlState = state;
    e.severity = severity;
    e.nativeError = native;
    e.number = severity > 10 ? db::ErrorEntry::ErrorNumber : 0;
    return e;
}

// Severity 10, so its number is 0: on its own this entry must not make CheckAdoErrors throw.
const db::ErrorEntry newLogin =
    entry(QStringLiteral("New login created."), 10, 15298, QStringLiteral("01000"));
const db::ErrorEntry dbccDone =
    entry(QStringLiteral(
              "DBCC execution completed. If DBCC printed error messages, contact your system administrator."),
          10, 2528, QStringLiteral("01000"));
const db::ErrorEntry noLogin =
    entry(QStringLiteral("'bob' is not a valid login or you do not have permission."), 16, 15007);
// Has its own SQLState in place of the default 42000, so a row that showed a fixed state would be
// noticed.
const db::ErrorEntry badObject =
    entry(QStringLiteral("Invalid object name 'nosuch'."), 16, 208, QStringLiteral("42S02"));

using Rows = QList<ErrorRow>;

// Shows whatever error window comes up, records its rows and closes it.
struct ErrorWindowRecorder {
    // Declared before the answerer because members are destroyed in reverse order: the callback is
    // gone before the list it writes to. The callback holds this object's address, so a recorder
    // has to stay where it was made.
    QList<Rows> shown;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        auto *window = qobject_cast<TFrmError *>(box);
        // A dialog of another class is recorded as an empty set of rows, so it still counts and
        // then fails the comparison of rows.
        shown.append(window ? window->Rows() : Rows{});
        return int(QDialog::Rejected);
    }};
};
} // namespace

// The class holds no state: each test makes its own list, recorder or server, and only the
// constant entries above are shared.
class TestShellErrors : public QObject
{
    Q_OBJECT

private slots:
    void collectCopiesEveryEntry()
    {
        TSQLErrors list;
        // An entry left from earlier use. The count of 2 below, not 3, shows that collecting
        // clears the list first.
        list.AddError(QStringLiteral("stale"), QStringLiteral("S1000"), 1, 1);
        QVERIFY(CollectAdoErrors({newLogin, noLogin}, list));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.GetError(0).Description(), newLogin.description);
        QCOMPARE(list.GetError(0).SQLState(), QStringLiteral("01000"));
        QCOMPARE(list.GetError(0).Number(), 0);
        QCOMPARE(list.GetError(0).NativeError(), 15298);
        QCOMPARE(list.GetError(1).Number(), db::ErrorEntry::ErrorNumber);
        QCOMPARE(list.GetError(1).NativeError(), 15007);
        // The return value says whether there was anything to collect. An empty input gives false
        // and also empties the list.
        QVERIFY(!CollectAdoErrors({}, list));
        QCOMPARE(list.Count(), 0);
    }

    // One error is enough to raise, before or after an informational entry, while any number of
    // informational entries alone passes, as does an empty list.
    void checkAdoErrors_data()
    {
        QTest::addColumn<db::ErrorList>("errors");
        QTest::addColumn<bool>("raises");
        QTest::newRow("empty") << db::ErrorList{} << false;
        QTest::newRow("info only") << db::ErrorList{newLogin} << false;
        QTest::newRow("dbcc messages only") << db::ErrorList{dbccDone, dbccDone} << false;
        QTest::newRow("error only") << db::ErrorList{noLogin} << true;
        QTest::newRow("info then error") << db::ErrorList{newLogin, badObject} << true;
        QTest::newRow("error then info") << db::ErrorList{badObject, dbccDone} << true;
    }
    void checkAdoErrors()
    {
        QFETCH(db::ErrorList, errors);
        QFETCH(bool, raises);
        try {
            CheckAdoErrors(errors);
            // Reached only if nothing was thrown, so a row that should raise fails here; an
            // unexpected exception fails in the handler.
            QVERIFY(!raises);
        } catch (const db::DbException &e) {
            QVERIFY(raises);
            QCOMPARE(e.message(), QStringLiteral("Execute SQL Error!"));
            // Informational entries travel with the error, in their order.
            QCOMPARE(e.errors().size(), errors.size());
            for (int i = 0; i < errors.size(); ++i)
                QCOMPARE(e.errors().at(i).description, errors.at(i).description);
        }
    }

    // Through the real driver path: the collection after each statement, and what the check
    // makes of it.
    void checkAdoErrorsOnTheServer_data()
    {
        // Each statement must equal the text of one of the server's rules character for character,
        // line break included. The entries may be given in any order, since both sides are sorted
        // before they are compared.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("raises");
        const auto row = [](const char *tag, const QString &sql, const QStringList &entries,
                            const bool &raises) { QTest::newRow(tag) << sql << entries << raises; };
        // clang-format off
        row("new login", QStringLiteral("EXEC sp_addlogin 'bob', 'pw'"), QStringList{"New login created."}, false);
        row("dbcc", QStringLiteral("DBCC CHECKDB('pubs')"), QStringList{dbccDone.description}, false);
        row("error only", QStringLiteral("EXEC sp_droplogin 'bob'"), QStringList{noLogin.description}, true);
        row("info then error", QStringLiteral("EXEC sp_addlogin 'bob', 'pw'\r\nselect * from nosuch"), QStringList{"New login created.", badObject.description}, true);
        // clang-format on
    }
    // Runs one statement against the scripted server, then compares the entries the connection
    // kept and asks CheckAdoErrors about that same connection.
    void checkAdoErrorsOnTheServer()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, entries);
        QFETCH(bool, raises);

        Standin::Scenario scenario;
        // In the last rule the message comes before doneInProc and the error after it. The
        // matching row expects both entries, so executeNoRecords has to read on past the first
        // result.
        scenario.rules
            .add(Standin::Rule::exact(QStringLiteral("EXEC sp_addlogin 'bob', 'pw'"))
                     .reply(Standin::Reply().info(15298, QStringLiteral("New login created."), 10).done()))
            .add(Standin::Rule::exact(QStringLiteral("DBCC CHECKDB('pubs')"))
                     .reply(Standin::Reply().info(2528, dbccDone.description, 10).done()))
            .add(Standin::Rule::exact(QStringLiteral("EXEC sp_droplogin 'bob'"))
                     .reply(Standin::Reply().error(15007, noLogin.description, 16).done()))
            .add(Standin::Rule::exact(QStringLiteral("EXEC sp_addlogin 'bob', 'pw'\r\nselect * from nosuch"))
                     .reply(Standin::Reply()
                                .info(15298, QStringLiteral("New login created."), 10)
                                .doneInProc()
                                .error(208, badObject.description, 16)
                                .done()));
        Standin::Server server(scenario);
        QString why;
        QVERIFY2(server.start(0, &why), qPrintable(why));
        db::Connection connection;
        connection.open(server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("pw")));
        // Drops what the server recorded while the connection was being opened, so that the list
        // of calls below holds the tested statement alone.
        server.clearCalls();

        // The statement's own failure is what the administration windows catch before the check.
        try {
            connection.executeNoRecords(sql);
        } catch (const db::DbException &) {
        }
        QCOMPARE(server.callTexts(), QStringList{sql});
        // The driver ranks errors ahead of messages within one statement; what counts is that
        // every entry is kept.
        QStringList got;
        // The collection is read after the exception was swallowed, so it must survive a failed
        // statement.
        for (const db::ErrorEntry &e : connection.errors())
            got.append(e.description);
        got.sort();
        entries.sort();
        QCOMPARE(got, entries);

        // A flag compared after the block covers both mistakes at once: an exception that was
        // expected but didn't come, and one that came unasked.
        bool raised = false;
        try {
            CheckAdoErrors(&connection);
        } catch (const db::DbException &e) {
            raised = true;
            QCOMPARE(e.message(), QStringLiteral("Execute SQL Error!"));
            QCOMPARE(e.errors().size(), entries.size());
        }
        QCOMPARE(raised, raises);
    }

    // The message comes first, then four rows for each error, then the note. Two errors with a
    // message make 1 + 4 + 4 = 9 rows. A message that isn't given or an empty note adds no row, so
    // with nothing at all the result is empty.
    void adoErrorRows_data()
    {
        QTest::addColumn<bool>("withMessage");
        QTest::addColumn<db::ErrorList>("errors");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("captions");
        const auto row = [](const char *tag, const bool &withMessage, const db::ErrorList &errors,
                            const QString &note, const QStringList &captions) {
            QTest::newRow(tag) << withMessage << errors << note << captions;
        };
        const QStringList four{"Descr", "SQLState", "Number", "Native Error"};
        // clang-format off
        row("message, two errors", true, db::ErrorList{noLogin, badObject}, QString(), QStringList{"Message"} + four + four);
        row("message, no errors, note", true, db::ErrorList{}, QStringLiteral("while dropping"), QStringList{"Message", "Note"});
        row("no message, one error", false, db::ErrorList{badObject}, QString(), four);
        row("nothing", false, db::ErrorList{}, QString(), QStringList{});
        // clang-format on
    }
    void adoErrorRows()
    {
        QFETCH(bool, withMessage);
        QFETCH(db::ErrorList, errors);
        QFETCH(QString, note);
        QFETCH(QStringList, captions);
        TSQLErrors list;
        CollectAdoErrors(errors, list);
        const QString message = QStringLiteral("Execute SQL Error!");
        // A null pointer means that there is no message.
        const Rows rows = errorRows(withMessage ? &message : nullptr, list, note);
        QStringList got;
        for (const ErrorRow &row : rows)
            got.append(row.first);
        QCOMPARE(got, captions);
        // These guards are needed as well as the captions: first() and last() must not be called
        // on an empty list, which is what the "nothing" row gives.
        if (withMessage)
            QCOMPARE(rows.first().second, message);
        if (!note.isEmpty())
            QCOMPARE(rows.last().second, note);
    }

    // The number is shown as a signed decimal and the native error is the server's own code, 208
    // here. An entry without line, state or procedure ends after these four rows.
    void adoErrorRowValues()
    {
        TSQLErrors list;
        CollectAdoErrors({badObject}, list);
        const Rows rows = errorRows(nullptr, list, {});
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // arguments of the macro.
        QCOMPARE(rows, (Rows{{"Descr", "Invalid object name 'nosuch'."},
                             {"SQLState", "42S02"},
                             {"Number", "-2147217900"},
                             {"Native Error", "208"}}));
    }

    // Line, state and procedure follow the native error when the entry has them, and they must
    // come through CollectAdoErrors on the way.
    void adoErrorRowsShowLineStateProcedure()
    {
        // Works on a copy, as the constant entry is used by other tests that expect four rows from
        // it.
        db::ErrorEntry e = badObject;
        e.line = 12;
        e.state = 2;
        e.procedure = QStringLiteral("usp_Orders");
        TSQLErrors list;
        CollectAdoErrors({e}, list);
        QCOMPARE(list.GetError(0).line, 12);
        QCOMPARE(list.GetError(0).procedure, QStringLiteral("usp_Orders"));
        QCOMPARE(errorRows(nullptr, list, {}), (Rows{{"Descr", "Invalid object name 'nosuch'."},
                                                     {"SQLState", "42S02"},
                                                     {"Number", "-2147217900"},
                                                     {"Native Error", "208"},
                                                     {"Line", "12"},
                                                     {"State", "2"},
                                                     {"Procedure", "usp_Orders"}}));
    }

    // Text is split at "\r\n" and at "\n" alike. Only the first line gets the caption "Error";
    // later ones have an empty caption, so they read as its continuation. A line break at the end
    // adds no blank row: "a\n" gives one row.
    void textErrorRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::addColumn<Rows>("rows");
        const auto row = [](const char *tag, const QString &text, const QString &note, const Rows &rows) {
            QTest::newRow(tag) << text << note << rows;
        };
        // clang-format off
        row("three lines and a note", QStringLiteral("Login failed.\r\nServer: (local)\nUser: sa"), QStringLiteral("check the password"), Rows{{"Error", "Login failed."}, {"", "Server: (local)"}, {"", "User: sa"}, {"Note", "check the password"}});
        row("one line, empty note", QStringLiteral("Nothing to do!!"), QString(), Rows{{"Error", "Nothing to do!!"}});
        row("trailing line break", QStringLiteral("a\n"), QString(), Rows{{"Error", "a"}});
        // clang-format on
    }
    void textErrorRows()
    {
        QFETCH(QString, text);
        QFETCH(QString, note);
        QFETCH(Rows, rows);
        // The leading :: reaches the function under test, which this slot of the same name would
        // otherwise hide.
        QCOMPARE(::textErrorRows(text, note), rows);
    }

    void showAdoErrorsUsesTheExceptionsOwnEntries()
    {
        ErrorWindowRecorder recorder;
        // Raised on a tool's private connection: its own entries, not the session's.
        const db::DbException failure(QStringLiteral("Execute SQL Error!"), {newLogin, noLogin});
        // The session's list holds an error too, but none of its rows may appear, since the
        // exception brought its own entries.
        ShowAdoErrors(&failure, {badObject});
        QCOMPARE(recorder.shown.size(), 1);
        const Rows rows = recorder.shown.first();
        // One message and two errors of four rows each make 9, so the second error starts at index
        // 1 + 4 = 5.
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows.at(0), ErrorRow("Message", "Execute SQL Error!"));
        QCOMPARE(rows.at(1), ErrorRow("Descr", newLogin.description));
        QCOMPARE(rows.at(5), ErrorRow("Descr", noLogin.description));
    }

    void showAdoErrorsFallsBackToTheSession()
    {
        ErrorWindowRecorder recorder;
        // A plain exception carries no entries, so the rows come from the session's list passed
        // beside it.
        const std::runtime_error failure("List index out of bounds (3)");
        ShowAdoErrors(&failure, {badObject}, QStringLiteral("a note"));
        QCOMPARE(recorder.shown.size(), 1);
        const Rows rows = recorder.shown.first();
        // The message, four rows for the one error and the note make 6, which puts the note at
        // index 5.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(0), ErrorRow("Message", "List index out of bounds (3)"));
        QCOMPARE(rows.at(1), ErrorRow("Descr", badObject.description));
        QCOMPARE(rows.at(5), ErrorRow("Note", "a note"));
    }

    // Plain text gives a single window with a single row: no message row and, without a note, no
    // note row.
    void showErrorTextShowsTheWindow()
    {
        ErrorWindowRecorder recorder;
        ShowErrorText(QStringLiteral("Nothing to do!!"));
        QCOMPARE(recorder.shown, (QList<Rows>{Rows{{"Error", "Nothing to do!!"}}}));
    }

    // The window opens wide enough for what it says: server errors as long as SQL Server's own
    // (a text longer than the screen is wide goes on over more lines), a message and a note.
    void nothingIsCutOff_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<db::ErrorList>("errors");
        QTest::addColumn<QString>("note");
        const db::ErrorEntry nullInsert = entry(
            QStringLiteral("Cannot insert the value NULL into column 'Month', table 'Sales.dbo.Indices'; "
                           "column does not allow nulls. INSERT fails."),
            16, 515, QStringLiteral("23000"));
        // Severity 10, so each of the first two cases shows an error together with an
        // informational entry, nine rows in all with the message.
        const db::ErrorEntry terminated =
            entry(QStringLiteral("The statement has been terminated."), 10, 3621, QStringLiteral("01000"));
        const db::ErrorEntry conflict =
            entry(QStringLiteral(
                      "DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_Orders_Customers'. "
                      "The conflict occurred in database 'Sales', table 'Orders', column 'CustomerID'."),
                  16, 547, QStringLiteral("23000"));
        QTest::newRow("a NULL refused")
            << QStringLiteral("Execute SQL Error!") << db::ErrorList{nullInsert, terminated} << QString();
        QTest::newRow("a constraint conflict")
            << QStringLiteral("Execute SQL Error!") << db::ErrorList{conflict, terminated} << QString();
        // No entries in the exception and none from the session: only the long message and the
        // note are left to fit.
        QTest::newRow("a message and a note")
            << QStringLiteral("Cannot write file \"/home/user/Documents/Exports/Customers of 2024.txt\". "
                              "No space left on device")
            << db::ErrorList{} << QStringLiteral("The file was left as it was before.");
    }
    void nothingIsCutOff()
    {
        QFETCH(QString, message);
        QFETCH(db::ErrorList, errors);
        QFETCH(QString, note);
        QStringList cut;
        int shown = 0;
        ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
            ++shown;
            // Measured inside the callback, while the dialog still exists, and collected as text
            // so that a failure can name what was cut.
            cut << TextFits::cutOffShown(box);
            return int(QDialog::Rejected);
        });
        const db::DbException failure(message, errors);
        ShowAdoErrors(&failure, db::ErrorList{}, note);
        // Without this count the test would pass if no window opened at all, because the list of
        // cut texts would then be empty too.
        QCOMPARE(shown, 1);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    void copyTakesTheSelectedValue()
    {
        TFrmError window;
        window.SetRows({{"Message", "first"}, {"Descr", "second"}});
        QTreeWidget *list = window.ui()->lvErr;
        // A known text on the clipboard makes it visible whether the first key press, with nothing
        // selected, wrote anything.
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        // Clears both the selection and the current item, so that no row the window may have
        // picked by itself takes part in the first key press.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
        // The second row is selected but not made current, so the copy has to go by the selection.
        // Only the value is taken: "second", without its caption "Descr".
        list->topLevelItem(1)->setSelected(true);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("second"));
    }
};

BRONTAL_TEST_MAIN(TestShellErrors)
#include "tst_shell_errors.moc"

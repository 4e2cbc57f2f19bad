#include "db/Connection.h"
#include "db/RecordsetModel.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "workbench/data/viewnote/FrmViewNote.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/SqlHistoryPage.h"
#include "workbench/sql/SqlPage.h"
#include "workbench/sql/editor/EditorAssist.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <Qsci/qsciscintilla.h>

using namespace Standin;

namespace
{

// Every error box that comes up, by its text rows.
struct BoxRecorder {
    QStringList seen;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            QStringList rows;
            for (const ErrorRow &row : error->Rows())
                rows.append(row.first + u'=' + row.second);
            seen.append(rows.join(u'|'));
        }
        return int(QDialog::Rejected);
    }};
};

// The sample server with the batches these tests send.
Scenario runScenario()
{
    Scenario s = SampleServer::scenario(ServerVersion::Sql2000);
    RuleSet batches;
    batches.add(Rule::exact("UPDATE t SET a = 1 WHERE 1=0; SELECT 1")
                    .reply(Reply().rowCount(0).resultSet({Column("", SqlType::Int)}, {{1}})));
    batches.add(Rule::exact("SELECT 1; UPDATE t SET a = 1; SELECT 2")
                    .reply(Reply()
                               .resultSet({Column("a", SqlType::Int)}, {{1}})
                               .rowCount(2)
                               .resultSet({Column("b", SqlType::Int)}, {{2}})));
    batches.add(Rule::exact("SELECT 1\nGO\nSELECT 2")
                    .reply(Reply()
                               .resultSet({Column("a", SqlType::Int)}, {{1}})
                               .resultSet({Column("b", SqlType::Int)}, {{2}})));
    batches.add(Rule::exact("PRINT 'first'; SELECT name FROM t; PRINT 'last'")
                    .reply(Reply()
                               .info(0, "first")
                               .resultSet({Column("name", SqlType::VarChar, 6)}, {{"abc"}, {QVariant()}})
                               .info(0, "last")));
    batches.add(Rule::exact("SELECT 1; SELECT * FROM nothere; SELECT 3")
                    .reply(Reply()
                               .resultSet({Column("a", SqlType::Int)}, {{1}})
                               .error(208, "Invalid object name 'nothere'.")));
    batches.add(Rule::exact("UPDATE t SET a = 1").reply(Reply().rowCount(3)));
    batches.add(Rule::exact("SELECT slow")
                    .reply(Reply().generate(
                        {Column("id", SqlType::Int), Column("v", SqlType::VarChar, 100)}, 20000,
                        [](qint64 row, int column) {
                            // The rows before go out (far more than the server's send batch); the rest waits.
                            if (row == 10001 && column == 0)
                                QThread::msleep(3000);
                            return column == 0
                                       ? QVariant(int(row))
                                       : QVariant(QStringLiteral("v %1").arg(row).leftJustified(60, u'.'));
                        })));
    batches.add(Rule::exact("SELECT endless")
                    .reply(Reply().generate({Column("id", SqlType::Int), Column("v", SqlType::VarChar, 50)},
                                            100000000)));
    batches.add(Rule::exact("WAITFOR DELAY '00:00:05'").reply(Reply().delay(5000).done()));
    s.prepend(batches);
    return s;
}

} // namespace

class TestSqlRun : public QObject
{
    Q_OBJECT

private:
    Server *m_server = nullptr;
    TFrmReview *m_window = nullptr;
    TSqlPage *m_page = nullptr;

    // Puts the text into the editor and runs it with Open or Execute; waits for the end.
    bool run(const QString &text, QToolButton *button)
    {
        m_window->Memo->setText(text);
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        button->click();
        return finished.count() > 0 || finished.wait(20000);
    }
    QStringList batches() const
    {
        QStringList texts;
        for (const Call &call : m_server->calls())
            if (call.kind == Request::Batch)
                texts += call.text;
        return texts;
    }
    QStringList captions() const
    {
        QStringList list;
        for (const TSqlPage::ResultTab &tab : m_page->ResultTabs())
            list << tab.caption;
        return list;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale::c());
    }

    void init()
    {
        m_server = new Server(runScenario());
        QVERIFY(m_server->start());
        m_window = new TFrmReview;
        InstallSqlPages(*m_window);
        m_page = m_window->findChild<TSqlPage *>();
        QVERIFY(m_page);
        m_window->Connect->open(
            m_server->odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal")));
        m_server->clearCalls();
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        delete m_server;
        m_server = nullptr;
    }

    void buttonsFollowTheConnection()
    {
        QVERIFY(m_window->btnOpen->isEnabled());
        QVERIFY(m_window->btnExecute->isEnabled());
        QVERIFY(!m_window->btnCancel->isEnabled());
        m_window->Connect->close();
        QVERIFY(!m_window->btnOpen->isEnabled());
        QVERIFY(!m_window->btnExecute->isEnabled());
    }

    void numberingCountsEveryResult_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QList<int>>("firstValues");
        const auto row = [](const char *tag, const char *sql, const QStringList &tabs,
                            const QList<int> &values) {
            QTest::newRow(tag) << QString::fromLatin1(sql) << tabs << values;
        };
        row("count first", "UPDATE t SET a = 1 WHERE 1=0; SELECT 1", {"Record Set #2"}, {1});
        row("count between", "SELECT 1; UPDATE t SET a = 1; SELECT 2", {"Record Set #1", "Record Set #3"},
            {1, 2});
        row("GO is not a separator", "SELECT 1\nGO\nSELECT 2", {"Record Set #1", "Record Set #2"}, {1, 2});
    }
    void numberingCountsEveryResult()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, tabs);
        QFETCH(QList<int>, firstValues);
        BoxRecorder boxes;
        QVERIFY(run(sql, m_window->btnOpen));
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(captions(), tabs);
        const QList<TSqlPage::ResultTab> shown = m_page->ResultTabs();
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i].recordset->valueAt(0, 0).toInt(), firstValues[i]);
        QCOMPARE(m_window->pcRecSets->currentIndex() >= 0 &&
                     m_window->pcRecSets->isTabVisible(m_window->pcRecSets->currentIndex()),
                 true);
        QCOMPARE(batches(), (QStringList{sql, "SELECT @@TRANCOUNT"}));
        QCOMPARE(m_window->findChild<TSqlHistoryPage *>()->Entries(), QStringList{sql});
    }

    void selectionRunsHistoryKeepsWholeText()
    {
        m_window->Memo->setText(QStringLiteral("-- x\nUPDATE t SET a = 1"));
        m_window->Memo->setSelection(1, 0, 1, 18);
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        m_window->btnExecute->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(batches().first(), QStringLiteral("UPDATE t SET a = 1"));
        QCOMPARE(m_window->lblRowAff->text(), QStringLiteral("Row affected:3"));
        QCOMPARE(m_window->findChild<TSqlHistoryPage *>()->Entries(),
                 QStringList{"-- x\nUPDATE t SET a = 1"});
        QCOMPARE(m_window->Connect->commandTimeout(), 60);
    }

    // Typing over a selection leaves the editor reporting a selection without text: the
    // text typed runs, not an empty statement.
    void typingOverASelectionRunsTheText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Ctrl+A, Execute")
            << int(Qt::Key_A) << int(Qt::ControlModifier) << false << QStringLiteral("UPDATE t SET a = 1");
        QTest::newRow("Shift+Home, Open") << int(Qt::Key_Home) << int(Qt::ShiftModifier) << true
                                          << QStringLiteral("SELECT 1; UPDATE t SET a = 1; SELECT 2");
    }
    void typingOverASelectionRunsTheText()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, open);
        QFETCH(QString, typed);
        installEditorAssist(*m_window); // Ctrl+A as the window has it
        m_window->show();
        QsciScintilla *memo = m_window->Memo;
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("SELECT old"));
        QTest::keyClick(memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(memo->selectedText(), QStringLiteral("SELECT old"));
        QTest::keyClicks(memo, typed);
        QCOMPARE(memo->text(), typed);
        BoxRecorder boxes;
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        QTest::keyClick(memo, Qt::Key_F5, open ? Qt::NoModifier : Qt::ControlModifier);
        QVERIFY(finished.count() > 0 || finished.wait(20000));
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(batches().value(0), typed);
        QCOMPARE(finished.first().first().toBool(), true);
    }

    void blankTextIsNothingToDo()
    {
        BoxRecorder boxes;
        m_window->Memo->setText(QStringLiteral("  \n "));
        m_window->btnOpen->click();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().contains(QStringLiteral("Nothing to do!!")),
                 qPrintable(boxes.seen.first()));
        QCOMPARE(batches(), QStringList());
    }

    void f5OpensAndCtrlF5Executes()
    {
        m_window->Memo->setText(QStringLiteral("UPDATE t SET a = 1"));
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        QTest::keyClick(m_window->Memo, Qt::Key_F5, Qt::ControlModifier);
        QVERIFY(finished.wait(20000));
        QCOMPARE(m_window->lblRowAff->text(), QStringLiteral("Row affected:3"));
        m_window->Memo->setText(QStringLiteral("SELECT 1\nGO\nSELECT 2"));
        QTest::keyClick(m_window->Memo, Qt::Key_F5);
        QVERIFY(finished.wait(20000));
        QCOMPARE(m_window->lblRowAff->text(), QString());
        QCOMPARE(captions(), (QStringList{"Record Set #1", "Record Set #2"}));
    }

    void dataToolsTakeTheActiveResultTab()
    {
        // The RecordSet menu's exports, the search and File, Print work on the result of the
        // tab the user is looking at.
        QVERIFY(run(QStringLiteral("SELECT 1\nGO\nSELECT 2"), m_window->btnOpen));
        m_window->SetActivePage(m_window->tsSQL);
        for (const int value : {2, 1}) {
            const QString caption = QStringLiteral("Record Set #%1").arg(value);
            int index = -1;
            for (int i = 0; i < m_window->pcRecSets->count(); ++i)
                if (m_window->pcRecSets->isTabVisible(i) && m_window->pcRecSets->tabText(i) == caption)
                    index = i;
            QVERIFY2(index >= 0, qPrintable(caption));
            m_window->pcRecSets->setCurrentIndex(index);
            const db::RecordsetPtr data = m_window->CurrentData();
            QVERIFY(data);
            QCOMPARE(data->valueAt(0, 0).toInt(), value);
        }
    }

    void commandsReadTheHighlightedRow_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tab");       // the result tab the user looks at
        QTest::addColumn<int>("clicked");       // the row whose Title cell the user clicks
        QTest::addColumn<QKeySequence>("keys"); // then typed on the grid
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<int>("next"); // the row clicked while the viewer is open
        QTest::addColumn<QString>("followed");
        const QString products =
            QStringLiteral("SELECT ProductID, Title FROM Sales.dbo.Products ORDER BY ProductID");
        const QString two = QStringLiteral("SELECT 1 AS n; ") + products;
        QTest::newRow("first result, click")
            << products << "Record Set #1" << 2 << QKeySequence() << "Aniseed Syrup" << 1 << "Chang";
        QTest::newRow("first result, Down") << products << "Record Set #1" << 0 << QKeySequence(Qt::Key_Down)
                                            << "Chang" << 2 << "Aniseed Syrup";
        QTest::newRow("second result, click")
            << two << "Record Set #2" << 1 << QKeySequence() << "Chang" << 2 << "Aniseed Syrup";
        QTest::newRow("second result, Ctrl+End")
            << two << "Record Set #2" << 0 << QKeySequence(Qt::CTRL | Qt::Key_End) << "Aniseed Syrup" << 1
            << "Chang";
    }
    // A result grid's current row is its recordset's current record: the grid shows the first
    // record as current, the row the user clicks or keys to is the row that "Extended View"
    // (Ctrl+Enter) shows, and the viewer follows the grid.
    void commandsReadTheHighlightedRow()
    {
        QFETCH(QString, sql);
        QFETCH(QString, tab);
        QFETCH(int, clicked);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, highlighted);
        QFETCH(int, next);
        QFETCH(QString, followed);
        // "Extended View", registered as the program registers it.
        QPointer<TFrmViewNote> viewNote;
        m_window->SetToolEntry(m_window->ExtView1, [this, &viewNote](const QString &) {
            const db::RecordsetPtr data = m_window->CurrentData();
            const QString field = m_window->CurrentField();
            if (!data || field.isEmpty())
                return;
            delete viewNote;
            viewNote = ShowViewNote(data, field, field);
        });
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->SetActivePage(m_window->tsSQL);
        BoxRecorder boxes;
        QsciScintilla *memo = m_window->Memo;
        memo->setFocus();
        QTest::keyClicks(memo, sql);
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        QTest::keyClick(memo, Qt::Key_F5);
        QVERIFY(finished.count() > 0 || finished.wait(20000));
        QCOMPARE(boxes.seen, QStringList());

        QTabWidget *tabs = m_window->pcRecSets;
        int index = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i) && tabs->tabText(i) == tab)
                index = i;
        QVERIFY2(index >= 0, qPrintable(tab));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        QCOMPARE(tabs->currentIndex(), index);
        auto *grid = tabs->currentWidget()->findChild<QTableView *>();
        QVERIFY(grid);
        const db::RecordsetPtr data = m_window->CurrentData();
        QVERIFY(data);
        QCOMPARE(data->recordCount(), 3);
        // The grid shows the current record from the start.
        QCOMPARE(grid->currentIndex().row(), data->recNo());

        const auto title = [grid](int row) { return grid->model()->index(row, 1); };
        const auto click = [grid](const QModelIndex &cell) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        };
        grid->setFocus();
        click(title(clicked));
        QTest::keySequence(grid, keys);
        QCOMPARE(grid->currentIndex().data().toString(), highlighted);

        QVERIFY(m_window->ExtView1->isEnabled());
        QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(viewNote);
        viewNote->findChild<QRadioButton *>(QStringLiteral("rbText"))->click();
        auto *shown = viewNote->findChild<QPlainTextEdit *>(QStringLiteral("DBMemo"));
        QCOMPARE(shown->toPlainText(), highlighted);
        click(title(next));
        QCOMPARE(grid->currentIndex().data().toString(), followed);
        QCOMPARE(shown->toPlainText(), followed);
        delete viewNote;
        QCOMPARE(boxes.seen, QStringList());
        // Moving through the rows and viewing them asks the server nothing more.
        QCOMPARE(batches(), (QStringList{sql, "SELECT @@TRANCOUNT"}));
    }

    void textOutputWithMessagesAfterTheResults()
    {
        m_window->btnToTxt->click();
        QVERIFY(!m_window->reResult->isHidden());
        QVERIFY(m_window->pcRecSets->isHidden());
        QVERIFY(run(QStringLiteral("PRINT 'first'; SELECT name FROM t; PRINT 'last'"), m_window->btnOpen));
        QCOMPARE(m_window->reResult->toPlainText().split(u'\n'),
                 (QStringList{"name   ", "------ ", "abc    ", "NULL   ", "", "( 2 row(s) affected)", "",
                              "first", "last"}));
    }

    void errorMidBatchKeepsEarlierResults()
    {
        BoxRecorder boxes;
        QVERIFY(run(QStringLiteral("SELECT 1; SELECT * FROM nothere; SELECT 3"), m_window->btnOpen));
        QCOMPARE(captions(), QStringList{"Record Set #1"});
        QCOMPARE(m_page->ResultTabs().first().recordset->valueAt(0, 0).toInt(), 1);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().contains(QStringLiteral("Invalid object name 'nothere'.")),
                 qPrintable(boxes.seen.first()));
        QCOMPARE(m_window->findChild<TSqlHistoryPage *>()->Entries(), QStringList{""});
        QVERIFY(m_window->btnOpen->isEnabled());
    }

    void rowsShowBeforeASlowResultEnds()
    {
        m_window->Memo->setText(QStringLiteral("SELECT slow"));
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        m_window->btnOpen->click();
        QVERIFY(m_page->IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->dbgSql->model()->rowCount() >= 512, 2500);
        QVERIFY(m_page->IsRunning());
        QVERIFY(finished.isEmpty());
        QVERIFY(m_window->dbgSql->model()->rowCount() <= 10000);
        QCOMPARE(m_window->dbgSql->model()->index(0, 0).data().toString(), QStringLiteral("1"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(m_window->dbgSql->model()->rowCount(), 20000);
        QCOMPARE(m_window->dbgSql->model()->index(19999, 0).data().toString(), QStringLiteral("20000"));
    }

    void cancelKeepsTheRowsShown()
    {
        BoxRecorder boxes;
        m_window->Memo->setText(QStringLiteral("SELECT endless"));
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        m_window->btnOpen->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->dbgSql->model()->rowCount() >= 512, 10000);
        QVERIFY(m_window->btnCancel->isEnabled());
        m_window->btnCancel->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), false);
        const int shown = m_window->dbgSql->model()->rowCount();
        QVERIFY(shown >= 512);
        QCOMPARE(m_window->dbgSql->model()->index(shown - 1, 0).data().toInt(), shown);
        QCOMPARE(boxes.seen, QStringList());
        QVERIFY(m_window->Connect->isOpen());
        QCOMPARE(batches(), (QStringList{"SELECT endless", "SELECT @@TRANCOUNT"}));
        QCOMPARE(m_window->findChild<TSqlHistoryPage *>()->Entries(), QStringList{""});
    }

    void disconnectDuringARunEndsIt()
    {
        BoxRecorder boxes;
        m_window->Memo->setText(QStringLiteral("SELECT endless"));
        QSignalSpy finished(m_page, &TSqlPage::runFinished);
        m_window->btnOpen->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->dbgSql->model()->rowCount() >= 512, 10000);
        m_window->Connect->close();
        QVERIFY(!m_window->Connect->isOpen());
        QVERIFY(finished.count() == 1 || finished.wait(20000));
        QVERIFY(m_window->dbgSql->model()->rowCount() >= 512);
        QVERIFY(!m_window->btnOpen->isEnabled());
        QVERIFY(!m_window->btnCancel->isEnabled());
        QCOMPARE(boxes.seen, QStringList());
    }

    void executeTimeoutIsReported()
    {
        BoxRecorder boxes;
        m_window->edQTime->setValue(1);
        QVERIFY(run(QStringLiteral("WAITFOR DELAY '00:00:05'"), m_window->btnExecute));
        QCOMPARE(m_window->Connect->commandTimeout(), 1);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().contains(QStringLiteral("Execute SQL Error!")),
                 qPrintable(boxes.seen.first()));
        QCOMPARE(m_window->lblRowAff->text(), QString());
        QCOMPARE(m_window->findChild<TSqlHistoryPage *>()->Entries(), QStringList{""});
    }

    void transactionMenuAndIndicators()
    {
        TFrmReview &w = *m_window;
        auto *viewIndicator = w.tsTbl->findChild<QLabel *>(QStringLiteral("pnlTransInd1"));
        QVERIFY(viewIndicator);
        // It takes its place on the View page's second row without covering anything at 800 pixels.
        w.resize(800, 600);
        w.show();
        w.SetActivePage(w.tsTbl);
        QCoreApplication::processEvents();
        QVERIFY(viewIndicator->isVisible());
        for (QWidget *other : w.tsTbl->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != viewIndicator && other->isVisible())
                QVERIFY2(!other->geometry().intersects(viewIndicator->geometry()),
                         qPrintable(other->objectName()));
        QVERIFY(viewIndicator->geometry().right() < w.tsTbl->width());
        QVERIFY(w.miSTran->isEnabled());
        QVERIFY(!w.miCTran->isEnabled());
        w.miCTran->setEnabled(true);
        w.miCTran->trigger(); // nothing without a transaction
        QCOMPARE(batches(), QStringList());
        w.miSTran->trigger();
        QCOMPARE(w.pnlTransInd->text(), QStringLiteral("1"));
        QCOMPARE(viewIndicator->text(), QStringLiteral("1"));
        QVERIFY(!w.miSTran->isEnabled());
        QVERIFY(w.miCTran->isEnabled());
        QVERIFY(w.miRTran->isEnabled());
        w.miRTran->trigger();
        QCOMPARE(w.pnlTransInd->text(), QString());
        QVERIFY(w.miSTran->isEnabled());
        QVERIFY(!w.miRTran->isEnabled());
        // A batch of the user's that begins one: the run checks the server's count.
        QVERIFY(run(QStringLiteral("BEGIN TRANSACTION"), w.btnExecute));
        QCOMPARE(w.pnlTransInd->text(), QStringLiteral("1"));
        QVERIFY(w.miCTran->isEnabled());
        // A new connection has no transaction.
        w.Connect->close();
        QCOMPARE(w.pnlTransInd->text(), QString());
        QVERIFY(!w.miCTran->isEnabled());
        QCOMPARE(batches(), (QStringList{"BEGIN TRANSACTION", "ROLLBACK TRANSACTION", "BEGIN TRANSACTION",
                                         "SELECT @@TRANCOUNT"}));
    }
};

BRONTAL_TEST_MAIN(TestSqlRun)
#include "tst_sql_run.moc"

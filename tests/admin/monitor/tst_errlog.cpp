#include "MonitorFixture.h"
#include "admin/AdminTools.h"
#include "admin/monitor/ErrorLogRules.h"
#include "admin/monitor/FrmErrLog.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmErrLog.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

QStringList comboTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QTreeWidgetItem *entryWith(const QTreeWidget *list, const QString &message)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(2).startsWith(message))
            return list->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

class TestErrLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statements();
    void listTexts();
    void continuation_data();
    void continuation();
    void parsing();

    void opensWithLogListOnly();
    void sql70ListHasNoSizes();
    void listFailureShownAndWindowOpens();
    void readsTheChosenLog();
    void refershReadsAgain();
    void continuationBeforeAnyEntry();
    void sorting();
    void selectedEntryShowsMessage();
    void readErrorShown();
    void longLogKeepsPainting();

private:
    TFrmErrLog *open();
    void choose(TFrmErrLog *form, int index);
    MonitorFixture m_fixture;
};

void TestErrLog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestErrLog::init()
{
    QVERIFY(m_fixture.start(ServerVersion::Sql2000, "master"));
}

void TestErrLog::cleanup()
{
    m_fixture.stop();
    QVERIFY2(m_fixture.unexpected.isEmpty(),
             qPrintable("unexpected boxes: " + m_fixture.unexpected.join(", ")));
}

TFrmErrLog *TestErrLog::open()
{
    m_fixture.installTools();
    m_fixture.review->RunTool(m_fixture.review->miErrorLogs);
    return m_fixture.review->findChild<TFrmErrLog *>();
}

void TestErrLog::choose(TFrmErrLog *form, int index)
{
    form->ui->cbLogs->setCurrentIndex(index);
    emit form->ui->cbLogs->activated(index);
}

void TestErrLog::statements()
{
    QCOMPARE(enumErrorLogsStatement(), QString("exec master..xp_enumerrorlogs"));
    QCOMPARE(readErrorLogStatement(0), QString("exec master..xp_readerrorlog "));
    QCOMPARE(readErrorLogStatement(3), QString("exec master..xp_readerrorlog 3"));
}

void TestErrLog::listTexts()
{
    const QVariant size(4178);
    QCOMPARE(errorLogListText(0, "12/17/2026  08:00", &size), QString("Current [12/17/2026  08:00] [4178b]"));
    QCOMPARE(errorLogListText(2, "12/01/2026  07:30", nullptr), QString("Archive #2 [12/01/2026  07:30]"));
    const QVariant none;
    QCOMPARE(errorLogListText(1, QVariant(), &none), QString("Archive #1 [] [0b]"));
}

void TestErrLog::continuation_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<bool>("continues");
    const auto row = [](const char *tag, const char *l, QVariant f, bool c) {
        QTest::newRow(tag) << QString(l) << f << c;
    };
    row("dated line", "2026-12-17 08:00:01.23 server    Started", 0, false);
    row("undated line", "\tCopyright (c) 1988-2003", 0, true);
    row("flagged dated line", "2026-12-17 08:00:01.23 server    x", 1, true);
    row("short line", "ion.", 0, false);
    row("short line flagged", "ion.", 1, true);
    row("empty line", "", QVariant(), false);
}

void TestErrLog::continuation()
{
    QFETCH(QString, line);
    QFETCH(QVariant, flag);
    QFETCH(bool, continues);
    QCOMPARE(continuesEntry(line, flag), continues);
}

void TestErrLog::parsing()
{
    QList<ErrorLogEntry> entries;
    parseErrorLogRow(entries, "more text before anything", 1); // starts an entry of its own
    parseErrorLogRow(entries, "2026-12-17 09:30:10.07 spid53    Error: 1205, Severity: 13, State: 50", 0);
    parseErrorLogRow(entries, "  and its second line ", 0);
    parseErrorLogRow(entries, QVariant(), 0); // null: a new empty entry
    parseErrorLogRow(entries, QVariant(), 1); // unless flagged
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].date, QString("more text before anyth"));
    QCOMPARE(entries[1].date, QString("2026-12-17 09:30:10.07"));
    QCOMPARE(entries[1].source, QString("spid53"));
    QCOMPARE(entries[1].message, QString("Error: 1205, Severity: 13, State: 50and its second line"));
    QVERIFY(entries[1].error);
    QVERIFY(!entries[0].error);
    QCOMPARE(entries[2].date, QString());
    QCOMPARE(entries[2].message, QString());
    // Only "Error:" in that letter case marks an entry.
    QVERIFY(!errorLogEntry("2026-12-17 09:30:10.07 spid53    error: lower").error);
    const ErrorLogEntry earlier{"2026-12-16 23:59:59.99", "spid4", "", false};
    const ErrorLogEntry later{"2026-12-17 08:00:01.23", "server", "", false};
    QVERIFY(errorLogLessThan(0, later, earlier));
    QVERIFY(!errorLogLessThan(0, earlier, later));
    QVERIFY(errorLogLessThan(1, later, earlier)); // "server" before "spid4"
}

void TestErrLog::opensWithLogListOnly()
{
    TFrmErrLog *form = open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Error Logs"));
    QVERIFY(!m_fixture.review->miErrorLogs->isEnabled());
    QCOMPARE(m_fixture.server->callTexts(), QStringList({enumErrorLogsStatement()}));
    QCOMPARE(comboTexts(form->ui->cbLogs),
             QStringList({"Current [12/17/2026  08:00] [4178b]", "Archive #1 [12/16/2026  23:59] [2310b]",
                          "Archive #2 [12/01/2026  07:30] [1820000b]"}));
    QCOMPARE(form->ui->cbLogs->currentIndex(), -1);
    QCOMPARE(form->ui->lvWho->topLevelItemCount(), 0);
    QVERIFY(!form->ui->lvWho->headerItem()->icon(0).isNull());
    form->btnRefershClick(); // nothing chosen: nothing read
    QCOMPARE(m_fixture.server->callTexts(), QStringList({enumErrorLogsStatement()}));
    form->close();
}

void TestErrLog::sql70ListHasNoSizes()
{
    QVERIFY(m_fixture.start(ServerVersion::Sql70, "master"));
    TFrmErrLog *form = open();
    QCOMPARE(comboTexts(form->ui->cbLogs).first(), QString("Current [12/17/2026  08:00]"));
    choose(form, 0);
    QVERIFY(entryWith(form->ui->lvWho, "Microsoft SQL Server  7.00 - 7.00.1063"));
    form->close();
}

void TestErrLog::listFailureShownAndWindowOpens()
{
    // viewer holds no server role: the server refuses the list of logs, the error window says
    // so, and the window opens, empty, and closes again.
    QVERIFY(m_fixture.start(ServerVersion::Sql2000, "Sales", "viewer", "viewer"));
    TFrmErrLog *form = nullptr;
    const QList<QStringList> shown = errorWindowsDuring([&] { form = open(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(
        shown[0].contains("EXECUTE permission denied on object 'xp_enumerrorlogs', database 'master', owner "
                          "'dbo'."),
        qPrintable(shown[0].join('|')));
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QCOMPARE(form->ui->cbLogs->count(), 0);
    QVERIFY(form->close());
}

void TestErrLog::readsTheChosenLog()
{
    TFrmErrLog *form = open();
    m_fixture.server->clearCalls();
    choose(form, 0);
    QCOMPARE(m_fixture.server->callTexts(), QStringList({"exec master..xp_readerrorlog "}));
    const QTreeWidget *list = form->ui->lvWho;
    QCOMPARE(list->topLevelItemCount(), 11);
    // Newest first.
    QCOMPARE(column(list, 0).first(), QString("2026-12-17 10:02:00.00"));
    QCOMPARE(column(list, 1).first(), QString("backup"));
    QCOMPARE(column(list, 0).last(), QString("2026-12-17 08:00:01.23"));
    const QTreeWidgetItem *start = entryWith(list, "Microsoft SQL Server  2000");
    QCOMPARE(start->text(2), QString("Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)May  3 2005 "
                                     "23:18:38Copyright (c) 1988-2003 Microsoft Corporation"));
    const QTreeWidgetItem *deadlock = entryWith(list, "Transaction (Process ID 53)");
    QVERIFY(deadlock->text(2).endsWith("Rerun the transaction."));
    QVERIFY(deadlock->icon(0).isNull());
    const QTreeWidgetItem *error = entryWith(list, "Error: 1205");
    QCOMPARE(error->text(1), QString("spid53"));
    QVERIFY(!error->icon(0).isNull());
    QVERIFY(entryWith(list, "Login failed for user 'o'brien]x'."));
    QVERIFY(entryWith(list, "Starting up database 'Q]a'rter'."));
    QVERIFY(form->ui->cbLogs->isEnabled());
    form->close();
}

void TestErrLog::refershReadsAgain()
{
    TFrmErrLog *form = open();
    choose(form, 1);
    m_fixture.server->clearCalls();
    form->ui->btnRefersh->click();
    QCOMPARE(m_fixture.server->callTexts(), QStringList({"exec master..xp_readerrorlog 1"}));
    QCOMPARE(form->ui->lvWho->topLevelItemCount(), 5);
    form->close();
}

void TestErrLog::continuationBeforeAnyEntry()
{
    TFrmErrLog *form = open();
    choose(form, 1);
    const QStringList dates = column(form->ui->lvWho, 0);
    QVERIFY(dates.contains("ion continued from a l"));
    QVERIFY(!entryWith(form->ui->lvWho, "Error: 17803")->icon(0).isNull());
    form->close();
}

void TestErrLog::sorting()
{
    TFrmErrLog *form = open();
    choose(form, 0);
    QTreeWidget *list = form->ui->lvWho;
    form->lvWhoColumnClick(1);
    QCOMPARE(form->SortColumn(), 1);
    QStringList sources = column(list, 1);
    QStringList sorted = sources;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sources, sorted);
    QVERIFY(!list->headerItem()->icon(1).isNull());
    QVERIFY(list->headerItem()->icon(0).isNull());
    // "Message" does not sort: neither order nor header images change.
    form->lvWhoColumnClick(2);
    QCOMPARE(form->SortColumn(), 1);
    QCOMPARE(column(list, 1), sorted);
    QVERIFY(list->headerItem()->icon(2).isNull());
    QVERIFY(!list->headerItem()->icon(1).isNull());
    // The order stays when another log is read.
    choose(form, 1);
    sources = column(list, 1);
    sorted = sources;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sources, sorted);
    form->close();
}

void TestErrLog::selectedEntryShowsMessage()
{
    TFrmErrLog *form = open();
    choose(form, 0);
    QTreeWidgetItem *deadlock = entryWith(form->ui->lvWho, "Transaction (Process ID 53)");
    form->ui->lvWho->setCurrentItem(deadlock);
    QCOMPARE(form->ui->mmText->toPlainText(), deadlock->text(2));
    form->close();
}

void TestErrLog::readErrorShown()
{
    TFrmErrLog *form = open();
    m_fixture.server->prependRule(
        Rule::exact("exec master..xp_readerrorlog 1")
            .reply(Reply().error(22004, "xp_readerrorlog() returned error 5, 'Access is denied.'", 16)));
    const QStringList shown = errorWindowsDuring([&] { choose(form, 1); }).value(0);
    QVERIFY2(shown.contains("xp_readerrorlog() returned error 5, 'Access is denied.'"),
             qPrintable(shown.join('|')));
    QCOMPARE(form->ui->lvWho->topLevelItemCount(), 0);
    QVERIFY(form->ui->cbLogs->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    form->close();
}

void TestErrLog::longLogKeepsPainting()
{
    TFrmErrLog *form = open();
    bool closedWhileReading = false;
    const int ticks = ticksDuring([&] { choose(form, 2); },
                                  [&] {
                                      if (form->Reading() && !closedWhileReading) {
                                          closedWhileReading = true;
                                          QVERIFY(!form->close()); // nothing is freed under the reading
                                          QVERIFY(!form->ui->cbLogs->isEnabled());
                                      }
                                  });
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(closedWhileReading);
    QCOMPARE(form->ui->lvWho->topLevelItemCount(), 18000); // every tenth row continues the one before
    QCOMPARE(form->ui->lvWho->topLevelItem(0)->text(0), QString("2026-12-01 12:33:19.00"));
    QCOMPARE(form->ui->lvWho->topLevelItem(0)->text(2), QString("Message number 19999(continued)"));
    form->close();
}

BRONTAL_TEST_MAIN(TestErrLog)
#include "tst_errlog.moc"

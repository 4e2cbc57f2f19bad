#include "MonitorFixture.h"
#include "admin/AdminTools.h"
#include "admin/monitor/CacheRules.h"
#include "admin/monitor/FrmCache.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmCache.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

// The error windows shown while the action runs, each as its values joined.
QStringList errorWindows(const std::function<void()> &action)
{
    QStringList shown;
    for (const QStringList &values : errorWindowsDuring(action))
        shown << values.join(QLatin1Char('|'));
    return shown;
}

} // namespace

class TestCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statements_data();
    void statements();
    void onlyGridFieldsSort();
    void opensSortedByDatabase();
    void titleClickSortsOnServer();
    void selectedEntryShowsItsText();
    void freeCacheAsksNothingAndReloads();
    void freeCacheErrorReported();
    void loadErrorShownWithWindowOpen();
    void sql70Columns();
    void loginWithoutTheRightKeepsTheWindow();
    void freeCacheKeepsPainting();

private:
    TFrmCache *open();
    MonitorFixture m_fixture;
};

void TestCache::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestCache::init()
{
    QVERIFY(m_fixture.start(ServerVersion::Sql2000, "Sales"));
}

void TestCache::cleanup()
{
    m_fixture.stop();
    QVERIFY2(m_fixture.unexpected.isEmpty(),
             qPrintable("unexpected boxes: " + m_fixture.unexpected.join(", ")));
}

TFrmCache *TestCache::open()
{
    m_fixture.installTools();
    m_fixture.review->RunTool(m_fixture.review->miCachedObjects);
    return m_fixture.review->findChild<TFrmCache *>();
}

void TestCache::statements_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("statement");
    const auto row = [](const char *f, const char *s) { QTest::newRow(f) << QString(f) << QString(s); };
    row("DBN", "SELECT *, DB_NAME(dbid) as DBN FROM master..syscacheobjects (NOLOCK) ORDER BY DBN");
    row("usecounts",
        "SELECT *, DB_NAME(dbid) as DBN FROM master..syscacheobjects (NOLOCK) ORDER BY usecounts");
    row("bucketid", "SELECT *, DB_NAME(dbid) as DBN FROM master..syscacheobjects (NOLOCK) ORDER BY bucketid");
}

void TestCache::statements()
{
    QFETCH(QString, field);
    QFETCH(QString, statement);
    QCOMPARE(cacheStatement(field), statement);
    QCOMPARE(freeCacheStatement(), QString("DBCC FREEPROCCACHE"));
}

void TestCache::onlyGridFieldsSort()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, cacheStatement("sql; DROP TABLE x"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, cacheStatement(""));
    QCOMPARE(cacheGridTitles().mid(0, 3), QStringList({"DB Name", "Cache Object Type", "objtype"}));
    QCOMPARE(cacheGridFields().size(), 15);
}

void TestCache::opensSortedByDatabase()
{
    TFrmCache *form = open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QString("Cache Objects"));
    QVERIFY(!m_fixture.review->miCachedObjects->isEnabled());
    QCOMPARE(m_fixture.server->callTexts(), QStringList({cacheStatement("DBN")}));
    QCOMPARE(gridColumn(form->ui->dbgMain, 0),
             QStringList({"HR", "master", "Q]a'rter", "Sales", "Sales", "Sales"}));
    QCOMPARE(gridColumn(form->ui->dbgMain, 1).at(2), QString("Compiled Plan"));
    QCOMPARE(gridColumn(form->ui->dbgMain, 2).at(2), QString("Prepared"));
    QVERIFY(!form->ui->dbgMain->horizontalHeaderItem(0)->icon().isNull());
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_fixture.review->miCachedObjects->isEnabled());
}

void TestCache::titleClickSortsOnServer()
{
    TFrmCache *form = open();
    m_fixture.server->clearCalls();
    const int usecounts = int(cacheGridFields().indexOf("usecounts"));
    form->dbgMainTitleBtnClick(usecounts);
    QCOMPARE(m_fixture.server->callTexts(), QStringList({cacheStatement("usecounts")}));
    QCOMPARE(form->SortField(), QString("usecounts"));
    QCOMPARE(gridColumn(form->ui->dbgMain, usecounts), QStringList({"1", "3", "7", "12", "40", "41"}));
    QVERIFY(!form->ui->dbgMain->horizontalHeaderItem(usecounts)->icon().isNull());
    QVERIFY(form->ui->dbgMain->horizontalHeaderItem(0)->icon().isNull());
    m_fixture.server->clearCalls();
    form->RxSpeedButton1Click(); // Refresh keeps the order
    QCOMPARE(m_fixture.server->callTexts(), QStringList({cacheStatement("usecounts")}));
    form->close();
}

void TestCache::selectedEntryShowsItsText()
{
    TFrmCache *form = open();
    form->ui->dbgMain->setCurrentCell(2, 0);
    QCOMPARE(form->ui->DBMemo1->toPlainText(),
             QString("(@P1 int)UPDATE [o'brien]]x].[Ledger]]'s] SET Posted = @P1"));
    form->ui->dbgMain->setCurrentCell(0, 3);
    QCOMPARE(form->ui->DBMemo1->toPlainText(), QString("SELECT * FROM dbo.Staff WHERE Name = 'O''Neil'"));
    form->close();
}

void TestCache::freeCacheAsksNothingAndReloads()
{
    TFrmCache *form = open();
    m_fixture.server->clearCalls();
    QVERIFY(errorWindows([&] { form->ui->btnEnable->click(); }).isEmpty());
    QCOMPARE(m_fixture.server->callTexts(), QStringList({"DBCC FREEPROCCACHE", cacheStatement("DBN")}));
    QCOMPARE(form->ui->dbgMain->rowCount(), 0);
    QCOMPARE(form->ui->DBMemo1->toPlainText(), QString());
    form->close();
}

void TestCache::freeCacheErrorReported()
{
    TFrmCache *form = open();
    m_fixture.server->prependRule(
        Rule::exact("DBCC FREEPROCCACHE")
            .reply(Reply().error(2571,
                                 "User 'sales' does not have permission to run DBCC "
                                 "FREEPROCCACHE.",
                                 14)));
    m_fixture.server->clearCalls();
    const QStringList shown = errorWindows([&] { form->ui->btnEnable->click(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains("Execute SQL Error!"), qPrintable(shown[0]));
    QVERIFY2(shown[0].contains("does not have permission to run DBCC FREEPROCCACHE."), qPrintable(shown[0]));
    QCOMPARE(m_fixture.server->callTexts(), QStringList({"DBCC FREEPROCCACHE"}));
    QCOMPARE(form->ui->dbgMain->rowCount(), 6); // the list as it was
    form->close();
}

void TestCache::loadErrorShownWithWindowOpen()
{
    m_fixture.server->prependRule(
        Rule::exact(cacheStatement("DBN"))
            .reply(Reply().error(229, "SELECT permission denied on object 'syscacheobjects'.", 14)));
    TFrmCache *form = nullptr;
    const QStringList shown = errorWindows([&] {
        installMonitorTools(*m_fixture.review);
        m_fixture.review->SetConnectedUI(true);
        // The launcher's own signal path: the failure reaches the application's handler.
        m_fixture.review->miCachedObjects->trigger();
    });
    form = m_fixture.review->findChild<TFrmCache *>();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains("SELECT permission denied on object 'syscacheobjects'."),
             qPrintable(shown[0]));
    form->close();
}

void TestCache::sql70Columns()
{
    QVERIFY(m_fixture.start(ServerVersion::Sql70, "Sales"));
    TFrmCache *form = open();
    QCOMPARE(form->ui->dbgMain->rowCount(), 6);
    const int dbid = int(cacheGridFields().indexOf("dbid"));
    QCOMPARE(gridColumn(form->ui->dbgMain, dbid), QStringList({"8", "1", "11", "7", "7", "7"}));
    form->close();
}

void TestCache::loginWithoutTheRightKeepsTheWindow()
{
    // viewer is neither sysadmin nor serveradmin: the server's refusal reaches the error window
    // and the list stays usable.
    QVERIFY(m_fixture.start(ServerVersion::Sql2000, "Sales", "viewer", "viewer"));
    TFrmCache *form = open();
    QCOMPARE(form->ui->dbgMain->rowCount(), 6);
    const QStringList shown = errorWindows([&] { form->ui->btnEnable->click(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains("User 'guest' does not have permission to run DBCC freeproccache."),
             qPrintable(shown[0]));
    QCOMPARE(form->ui->dbgMain->rowCount(), 6);
    m_fixture.server->clearCalls();
    form->RxSpeedButton1Click();
    QCOMPARE(m_fixture.server->callTexts(), QStringList({cacheStatement("DBN")}));
    QCOMPARE(form->ui->dbgMain->rowCount(), 6);
    form->close();
}

void TestCache::freeCacheKeepsPainting()
{
    // Emptying the sample's cache takes 300 ms, off the window's thread.
    TFrmCache *form = open();
    const int ticks = ticksDuring([&] { form->ui->btnEnable->click(); });
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QCOMPARE(form->ui->dbgMain->rowCount(), 0);
    form->close();
}

BRONTAL_TEST_MAIN(TestCache)
#include "tst_cache.moc"

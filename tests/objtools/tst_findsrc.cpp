#include "db/Connection.h"
#include "objtools/findsrc/FindRules.h"
#include "objtools/findsrc/FrmSearch.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmSearch.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QCheckBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Standin;

namespace
{

// The result tree as "kind: object, object".
QStringList tree(const QTreeWidget *tv)
{
    QStringList out;
    for (int i = 0; i < tv->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *group = tv->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < group->childCount(); ++c)
            children << group->child(c)->text(0);
        out << group->text(0) + ": " + children.join(", ");
    }
    return out;
}

QCheckBox *box(TFrmSearch *form, int tag)
{
    for (QCheckBox *b : form->FindInBoxes) {
        if (b->property("tag").toInt() == tag)
            return b;
    }
    return nullptr;
}

// Runs the action once, at the first pumping of events after the run has begun searching its
// first kind.
void duringFirstKind(TFrmSearch *form, std::function<void()> action)
{
    auto *timer = new QTimer(form);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, form, [form, timer, action] {
        if (form->ui->tvMain->topLevelItemCount() == 0)
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

} // namespace

class TestFindSrc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textMatches_data();
    void textMatches();
    void markMatchLines();
    void emptyTextDisablesFind();
    void domainsAndIndexesCannotBeChecked();
    void findsProceduresByWholeWord();
    void phraseWithDelimiter();
    void caseSensitive();
    void defaultsOnly();
    void ownersHiddenReadsByOwnerAndName();
    void stopEndsAfterCurrentObject();
    void closingDuringRunStopsFirst();
    void connectStopsRun();

private:
    TFrmSearch *open();
    void find(TFrmSearch *form, const QString &text, QList<int> tags);
    std::unique_ptr<Server> m_server;
    std::unique_ptr<TFrmReview> m_review;
};

void TestFindSrc::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestFindSrc::init()
{
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
    m_server = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    QVERIFY(m_server->start());
    m_review = std::make_unique<TFrmReview>();
    m_review->Connect->open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
    m_review->FOpts->ShowOwner = true;
    m_review->FOpts->AvoidDtProc = true;
    m_server->clearCalls();
}

void TestFindSrc::cleanup()
{
    m_review.reset();
    m_server.reset();
}

TFrmSearch *TestFindSrc::open()
{
    auto *form = new TFrmSearch(*m_review->Connect, m_review->miFind);
    form->ShowTool(false);
    return form;
}

void TestFindSrc::find(TFrmSearch *form, const QString &text, QList<int> tags)
{
    for (int tag : tags)
        box(form, tag)->setChecked(true);
    form->ui->edFind->setText(text);
    form->ui->btnFind->click();
}

void TestFindSrc::textMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("found");
    const auto row = [](const char *tag, const char *t, const char *f, bool w, bool c, bool e) {
        QTest::newRow(tag) << QString(t) << QString(f) << w << c << e;
    };
    row("word after point", "INSERT dbo.Orders (a)", "Orders", true, true, true);
    row("longer word is not the word", "SELECT * FROM OrdersArchive", "Orders", true, true, false);
    row("anywhere finds the longer word", "SELECT * FROM OrdersArchive", "Orders", false, true, true);
    row("case sensitive misses upper case", "SELECT * FROM ORDERS", "orders", true, false, false);
    row("case insensitive finds upper case", "SELECT * FROM ORDERS", "orders", true, true, true);
    row("word in brackets", "FROM [Orders]", "Orders", true, true, true);
    row("word before a quote", "x='Orders'", "Orders", true, true, true);
    row("word at the text's end", "FROM Orders", "Orders", true, true, true);
    row("word after a tab", "\tOrders\r\n", "Orders", true, true, true);
    row("phrase with a point", "INSERT dbo.Orders (a)", "dbo.Orders", true, true, true);
    row("phrase inside a longer word", "INSERT xdbo.OrdersArchive", "dbo.Orders", true, true, false);
    row("phrase later in the text", "xdbo.Orders, dbo.Orders", "dbo.Orders", true, true, true);
    row("phrase with a blank", "SELECT  COUNT(*) FROM Orders", "FROM Orders", true, true, true);
    row("find text ending with a delimiter", "fnOrderTotal (@id)", "fnOrderTotal (", true, true, true);
    row("empty find text", "anything", "", false, true, false);
    row("hyphen is no delimiter", "a-Orders", "Orders", true, true, false);
}

void TestFindSrc::textMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, wholeWord);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, found);
    QCOMPARE(TextMatches(text, find, {wholeWord, caseInsensitive}), found);
}

void TestFindSrc::markMatchLines()
{
    const QStringList lines{"CREATE PROCEDURE p", "AS", "SELECT * FROM Orders", "", "-- orders", "OrdersX"};
    QCOMPARE(MarkMatchLines(lines, "Orders", {true, true}), QList<int>({3, 5}));
    QCOMPARE(MarkMatchLines(lines, "Orders", {false, false}), QList<int>({3, 6}));
    QCOMPARE(MarkMatchLines({}, "Orders", {true, true}), QList<int>());
}

void TestFindSrc::emptyTextDisablesFind()
{
    TFrmSearch *form = open();
    QVERIFY(!form->ui->btnFind->isEnabled());
    QCOMPARE(form->ui->stStat->text(), QString("Obtained items - 0"));
    form->ui->edFind->setText("x");
    QVERIFY(form->ui->btnFind->isEnabled());
    form->ui->edFind->clear();
    QVERIFY(!form->ui->btnFind->isEnabled());
    QVERIFY(!m_review->miFind->isEnabled());
    form->close();
}

void TestFindSrc::domainsAndIndexesCannotBeChecked()
{
    TFrmSearch *form = open();
    QStringList captions;
    for (QCheckBox *b : form->FindInBoxes)
        captions << b->text() + (b->isEnabled() ? "" : " (off)");
    QCOMPARE(captions, QStringList({"Rules", "Defaults", "Domains (off)", "Tables", "Stored procedures",
                                    "Triggers", "Indexes (off)", "Views", "Functions"}));
    for (QCheckBox *b : form->FindInBoxes)
        b->setChecked(b->isEnabled());
    form->ui->edFind->setText("CREATE");
    form->ui->btnFind->click();
    const QStringList result = tree(form->ui->tvMain);
    QCOMPARE(result.size(), 7);
    QVERIFY(!result.join('|').contains("Domains"));
    QVERIFY(!result.join('|').contains("Indexes"));
    form->close();
}

void TestFindSrc::findsProceduresByWholeWord()
{
    TFrmSearch *form = open();
    find(form, "Orders", {FindProcedures});
    QCOMPARE(tree(form->ui->tvMain),
             QStringList({"Stored procedures: dbo.dtsLoadOrders, dbo.GetCustomerOrders, sales.AddOrder"}));
    QCOMPARE(form->ui->stStat->text(), QString("Obtained items - 3"));
    QCOMPARE(form->ui->pcMain->currentWidget(), form->ui->tsResult);
    QVERIFY(m_server->calls().size() >= 4);
    QCOMPARE(m_server->calls().at(1).text, QString("sp_helptext '[dbo].[dtsLoadOrders]'"));

    // The selected object's text, with the matching lines marked.
    m_server->clearCalls();
    form->ui->tvMain->setCurrentItem(form->ui->tvMain->topLevelItem(0)->child(2));
    QCOMPARE(m_server->calls().size(), 1);
    QCOMPARE(m_server->calls().first().text, QString("sp_helptext '[sales].[AddOrder]'"));
    QVERIFY(form->ui->mmProcSrc->text().startsWith("CREATE PROCEDURE sales.AddOrder"));
    QCOMPARE(form->FMatchLines, QList<int>({3}));
    QCOMPARE(form->ui->mmProcSrc->markersAtLine(2), 1u << 1);
    QCOMPARE(form->ui->mmProcSrc->markersAtLine(0), 0u);

    // Without "Whole word only" the find text matches inside words too.
    form->ui->cbRegExp->setChecked(false);
    find(form, "Order", {});
    QCOMPARE(tree(form->ui->tvMain),
             QStringList({"Stored procedures: dbo.dtsLoadOrders, dbo.GetCustomerOrders, "
                          "sales.AddOrder"}));
    form->ui->cbRegExp->setChecked(true);
    find(form, "Order", {});
    QCOMPARE(tree(form->ui->tvMain), QStringList({"Stored procedures: dbo.GetCustomerOrders"})); // ORDER BY
    form->close();
}

void TestFindSrc::phraseWithDelimiter()
{
    TFrmSearch *form = open();
    find(form, "dbo.Orders", {FindProcedures, FindViews});
    QCOMPARE(tree(form->ui->tvMain),
             QStringList({"Stored procedures: sales.AddOrder", "Views: sales.OpenOrders"}));
    form->close();
}

void TestFindSrc::caseSensitive()
{
    TFrmSearch *form = open();
    form->ui->cbCase->setChecked(false);
    find(form, "orders", {FindProcedures});
    QCOMPARE(tree(form->ui->tvMain), QStringList({"Stored procedures: "}));
    form->close();
}

void TestFindSrc::defaultsOnly()
{
    TFrmSearch *form = open();
    find(form, "getdate", {FindDefaults});
    QCOMPARE(tree(form->ui->tvMain), QStringList({"Defaults: sales.dfToday"}));
    form->close();
}

void TestFindSrc::ownersHiddenReadsByOwnerAndName()
{
    m_review->FOpts->ShowOwner = false;
    TFrmSearch *form = open();
    find(form, "Total", {FindProcedures, FindTables});
    QCOMPARE(tree(form->ui->tvMain),
             QStringList({"Tables: Orders", "Stored procedures: GetCustomerOrders, AddOrder"}));
    m_server->clearCalls();
    form->ui->tvMain->setCurrentItem(form->ui->tvMain->topLevelItem(1)->child(1));
    QCOMPARE(m_server->calls().first().text, QString("sp_helptext '[sales].[AddOrder]'"));
    form->close();
}

void TestFindSrc::stopEndsAfterCurrentObject()
{
    TFrmSearch *form = open();
    // Stop is pressed while the first procedure is read; the controls that start or change a
    // run are disabled meanwhile, Stop is not.
    bool findEnabled = true, optionsEnabled = true, stopEnabled = false;
    duringFirstKind(form, [&] {
        findEnabled = form->ui->btnFind->isEnabled();
        optionsEnabled =
            form->ui->cbCase->isEnabled() || form->ui->gbIn->isEnabled() || form->ui->edFind->isEnabled();
        stopEnabled = form->ui->FlatButton1->isEnabled();
        form->ui->FlatButton1->click();
    });
    find(form, "Orders", {FindProcedures, FindViews});
    QVERIFY(!findEnabled);
    QVERIFY(!optionsEnabled);
    QVERIFY(stopEnabled);
    QCOMPARE(tree(form->ui->tvMain), QStringList({"Stored procedures: dbo.dtsLoadOrders"}));
    QCOMPARE(form->ui->pcMain->currentWidget(), form->ui->tsResult);
    QVERIFY(form->ui->btnFind->isEnabled());
    form->close();
}

void TestFindSrc::closingDuringRunStopsFirst()
{
    QPointer<TFrmSearch> form = open();
    bool stillThere = false;
    duringFirstKind(form, [&] {
        form->close();
        stillThere = !form.isNull() && form->IsRunning();
    });
    find(form, "Orders", {FindProcedures, FindViews});
    QVERIFY(stillThere);
    QVERIFY(!form.isNull());
    QCOMPARE(tree(form->ui->tvMain), QStringList({"Stored procedures: dbo.dtsLoadOrders"}));
    QTRY_VERIFY(form.isNull());
    QVERIFY(m_review->miWin->actions().isEmpty());
}

void TestFindSrc::connectStopsRun()
{
    TFrmSearch *form = open();
    const QString connection = m_review->Connect->connectionString();
    duringFirstKind(form, [&] {
        m_review->Connect->close();
        m_review->Connect->open(connection);
    });
    find(form, "Orders", {FindProcedures, FindViews});
    QCOMPARE(tree(form->ui->tvMain), QStringList({"Stored procedures: dbo.dtsLoadOrders"}));
    form->close();
}

BRONTAL_TEST_MAIN(TestFindSrc)
#include "tst_findsrc.moc"

#include "db/Connection.h"
#include "objtools/compare/CompareRules.h"
#include "objtools/compare/Frm2Scripts.h"
#include "objtools/compare/FrmSQLComp.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/FullDisk.h"
#include "tests/TestGuard.h"
#include "ui_Frm2Scripts.h"
#include "ui_FrmSQLComp.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Standin;

namespace
{

// The sample with a slave's differences: a procedure in other letter case, one with another
// comment and layout, a view that differs, a missing procedure and trigger, an unreadable
// function.
std::shared_ptr<const SampleCatalog> slaveCatalog()
{
    auto catalog = std::make_shared<SampleCatalog>(SampleCatalog::builtIn());
    SampleDatabase &sales = *std::find_if(catalog->databases.begin(), catalog->databases.end(),
                                          [](const SampleDatabase &d) { return d.name == "Sales"; });
    QList<SampleObject> kept;
    for (SampleObject o : sales.objects) {
        if (o.name == "dtsLoadOrders" || o.name == "trIndices_Check")
            continue;
        if (o.name == "GetCustomerOrders")
            o.text = o.text.toLower();
        if (o.name == "AddOrder")
            o.text =
                "/* changed */\r\nCREATE   PROCEDURE sales.AddOrder @CustomerID int, @Total money\r\n\r\n  "
                "AS\r\nINSERT dbo.Orders (CustomerID, Total) VALUES (@CustomerID, @Total) -- new\r\n\t"
                "RETURN @@IDENTITY\r\n";
        if (o.name == "vCustomerOrders")
            o.text.replace("o.Total", "o.Total * 2");
        if (o.name == "fnOrderTotal")
            o.text.clear();
        kept << o;
    }
    // The lookups are built for objects appended; a database with objects taken out is built anew.
    SampleDatabase copy;
    copy.name = sales.name;
    copy.options = sales.options;
    copy.users = sales.users;
    copy.domains = sales.domains;
    copy.objects = kept;
    copy.buildIndex();
    sales = copy;
    return catalog;
}

QStringList rows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = list->topLevelItem(i);
        out << (r->text(1).isEmpty() ? r->text(0) : r->text(0) + " | " + r->text(1));
    }
    return out;
}

// The result of a run with every object checked: the group rows and the object rows.
const QStringList everyObjectResult{">>>Rules",
                                    ">>>Defaults",
                                    ">>>Domains",
                                    ">>>Tables",
                                    ">>>Procedures",
                                    "dbo.dtsLoadOrders | Object does not exist",
                                    ">>>Triggers",
                                    "trIndices_Check -> dbo.Indices | Object does not exist",
                                    ">>>Indexes",
                                    ">>>Views",
                                    "dbo.vCustomerOrders | Objects don't match",
                                    ">>>Functions",
                                    "dbo.fnOrderTotal | text not readable"};

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void normalize_data();
    void normalize();
    void outcomes();
    void markUniqueLines_data();
    void markUniqueLines();
    void existsStatements();
    void report();
    void everyOutcome();
    void caseOption();
    void ownersHidden();
    void nothingChecked();
    void showTexts();
    void saveReportLeavesTheLoginOut();
    void saveReportOnAFullDisk();
    void failedSlaveLoginStaysOnFirstPage();
    void stopDuringThirdTab();
    void closingDuringRun();

private:
    TFrmSQLComp *openOnSlave();
    std::unique_ptr<Server> m_master;
    std::unique_ptr<Server> m_slave;
    std::unique_ptr<TFrmReview> m_review;
};

void TestCompare::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestCompare::init()
{
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
    m_master = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    // The master's function is encrypted: sp_helptext only says so.
    m_master->prependRule(Rule::exact("sp_helptext '[dbo].[fnOrderTotal]'")
                              .reply(Reply().info(15471, "The object comments have been encrypted.")));
    QVERIFY(m_master->start());
    m_slave = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000, slaveCatalog()));
    QVERIFY(m_slave->start());
    m_review = std::make_unique<TFrmReview>();
    m_review->FOpts->ShowOwner = true;
    m_review->FOpts->Server = "MASTERSRV";
    m_review->FOpts->DBName = "Sales";
    m_review->Connect->open(m_master->odbcConnectionString("sa", "brontal", "Sales"));
    m_review->RefreshObjectTree();
    m_master->clearCalls();
}

void TestCompare::cleanup()
{
    m_review.reset();
    m_slave.reset();
    m_master.reset();
}

TFrmSQLComp *TestCompare::openOnSlave()
{
    auto *form = new TFrmSQLComp(*m_review->Connect);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->ui->edSlvSrv->setText(QString("127.0.0.1,%1").arg(m_slave->port()));
    form->ui->edUName->setText("sa");
    form->ui->edPwd->setText("brontal");
    form->ui->cbDbName->setEditText("Sales");
    form->show();
    form->btnNextClick();
    return form;
}

void TestCompare::normalize_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("formatInsensitive");
    QTest::addColumn<bool>("ignoreComments");
    QTest::addColumn<QStringList>("result");
    const auto row = [](const char *tag, const QStringList &l, bool c, bool f, bool i, const QStringList &r) {
        QTest::newRow(tag) << l << c << f << i << r;
    };
    const QStringList text{"  Select a,\tb  ", "", "FROM t -- note", "/* block */ where x = 'It''s'"};
    row("nothing", text, false, false, false, text);
    row("case", {"Select 'a'"}, true, false, false, {"SELECT 'A'"});
    row("comments keep the lines", text, false, false, true,
        {"  Select a,\tb  ", "", "FROM t ", " where x = 'It''s'"});
    row("format", text, false, true, false, {"Select a, b FROM t -- note /* block */ where x = 'It''s'"});
    row("all three", text, true, true, true, {"SELECT A, B FROM T WHERE X = 'IT''S'"});
    row("comment in a bracketed name stays", {"SELECT [--x] FROM t"}, false, false, true,
        {"SELECT [--x] FROM t"});
    row("blank lines only", {"", "   ", "\t"}, false, true, false, {});
    row("empty", {}, true, true, true, {});
}

void TestCompare::normalize()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, formatInsensitive);
    QFETCH(bool, ignoreComments);
    QFETCH(QStringList, result);
    QCOMPARE(NormalizeText(lines, {caseInsensitive, formatInsensitive, ignoreComments}), result);
}

void TestCompare::outcomes()
{
    QCOMPARE(CompareTexts({"a", "b"}, {"a", "b"}), CompareOutcome::Equal);
    QCOMPARE(CompareTexts({"a", "b"}, {"a", "B"}), CompareOutcome::Different);
    QCOMPARE(CompareTexts({"a"}, {"a", ""}), CompareOutcome::Different);
    // Two texts that cannot be read are not equal: nothing was compared.
    QCOMPARE(CompareTexts({}, {}), CompareOutcome::Unreadable);
    QCOMPARE(CompareTexts({"a"}, {}), CompareOutcome::Unreadable);
    QCOMPARE(OutcomeText(CompareOutcome::Missing), QString("Object does not exist"));
    QCOMPARE(OutcomeText(CompareOutcome::Different), QString("Objects don't match"));
    QCOMPARE(OutcomeText(CompareOutcome::Unreadable), QString("text not readable"));
}

void TestCompare::markUniqueLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QList<bool>>("marks");
    const auto row = [](const char *tag, const QStringList &l, const QString &o, const QList<bool> &m) {
        QTest::newRow(tag) << l << o << m;
    };
    row("same text", {"a", "b"}, "a\r\nb", {false, false});
    row("line missing there", {"a", "c"}, "a\r\nb", {false, true});
    row("blank line never marked", {"", "  "}, "", {false, false});
    row("trimmed line found inside another line", {"  x = 1  "}, "where x = 1 and y", {false});
    row("other text empty", {"CREATE VIEW v", "AS"}, "", {true, true});
    row("letter case counts", {"AS"}, "as", {true});
}

void TestCompare::markUniqueLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, other);
    QFETCH(QList<bool>, marks);
    QCOMPARE(MarkUniqueLines(lines, other), marks);
}

void TestCompare::existsStatements()
{
    QCOMPARE(
        ExistsStatement(CmpProcedures, {{"o'x", "p]1"}, {}}),
        QString("select o.name from sysobjects o where o.type = 'P' and o.name = 'p]1' and o.uid = (select "
                "u.uid from sysusers u where u.name = 'o''x')"));
    QCOMPARE(ExistsStatement(CmpTriggers, {{{}, "tr'1"}, {"dbo", "A"}}),
             QString("select name from sysobjects o where o.type='TR' and o.name = 'tr''1' and parent_obj = "
                     "object_id('[dbo].[A]')"));
    QCOMPARE(ExistsStatement(CmpFunctions, {{"dbo", "f'n"}, {}}),
             QString("select name from dbo.sysobjects where id = object_id(N'[dbo].[f''n]') and xtype in "
                     "(N'FN', N'IF', N'TF')"));
    QCOMPARE(
        ExistsStatement(CmpDomains, {{"dbo", "Phone"}, {}}),
        QString("select DOMAIN_NAME as name from INFORMATION_SCHEMA.DOMAINS where DOMAIN_NAME = 'Phone'"));
}

void TestCompare::report()
{
    const QString text =
        CompareReport("SRV", "Sales", "OTHER", "Sales2",
                      {{true, ">>>Rules", {}},
                       {false, "dbo.GetCustomerOrders", "Objects don't match"},
                       {false, "dbo.AProcedureWithAVeryLongNameIndeed", "Object does not exist"},
                       {true, ">>>Defaults", {}}});
    QCOMPARE(text,
             QString(">>Comparing result\r\n>>Master DB:SRV/Sales\r\n>>Slave DB:OTHER/Sales2\r\n\r\n\r\n"
                     "\r\n>>>Rules\r\n"
                     "   dbo.GetCustomerOrders          --> Objects don't match\r\n"
                     "   dbo.AProcedureWithAVeryLongNameIndeed --> Object does not exist\r\n"
                     "\r\n>>>Defaults\r\n"));
}

void TestCompare::everyOutcome()
{
    TFrmSQLComp *form = openOnSlave();
    QCOMPARE(form->ui->pcMain->currentIndex(), 1);
    QVERIFY(form->ui->btnPrev->isEnabled());
    QCOMPARE(rows(form->Lists.at(CmpTriggers)),
             QStringList({"trIndices_Check | dbo.Indices", "trOrders_Insert | dbo.Orders",
                          "trOrders_Delete | dbo.Orders"}));
    QCOMPARE(rows(form->Lists.at(CmpRules)), QStringList({"dbo.rlNotNegative"}));
    form->Button1Click(true);
    m_slave->clearCalls();
    form->btnNextClick();
    QCOMPARE(form->ui->pcMain->currentIndex(), 2);
    QCOMPARE(rows(form->ui->lvResult), everyObjectResult);
    QVERIFY(!form->ui->btnNext->isEnabled());
    QVERIFY(form->ui->btnPrev->isEnabled());
    // Each object is asked for once on the slave: whether it exists, then its text.
    QStringList slaveCalls;
    for (const Call &call : m_slave->calls())
        slaveCalls << call.text;
    QCOMPARE(slaveCalls.count("sp_helptext '[sales].[AddOrder]'"), 1);
    QVERIFY(
        slaveCalls.contains("select o.name from sysobjects o where o.type = 'P' and o.name = 'dtsLoadOrders' "
                            "and o.uid = (select u.uid from sysusers u where u.name = 'dbo')"));
    QVERIFY(!slaveCalls.contains("sp_helptext '[dbo].[dtsLoadOrders]'"));
    form->close();
}

void TestCompare::caseOption()
{
    TFrmSQLComp *form = openOnSlave();
    form->btnPrevClick();
    form->ui->cbCase->setChecked(false);
    form->btnNextClick();
    const auto found = form->Lists.at(CmpProcedures)->findItems("dbo.GetCustomerOrders", Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    found.first()->setCheckState(0, Qt::Checked);
    form->btnNextClick();
    QVERIFY(rows(form->ui->lvResult).contains("dbo.GetCustomerOrders | Objects don't match"));
    form->close();
}

void TestCompare::ownersHidden()
{
    m_review->FOpts->ShowOwner = false;
    TFrmSQLComp *form = openOnSlave();
    form->Button1Click(true);
    form->btnNextClick();
    // Objects are looked up by the owner they have, shown or not.
    QCOMPARE(rows(form->ui->lvResult),
             QStringList({">>>Rules", ">>>Defaults", ">>>Domains", ">>>Tables", ">>>Procedures",
                          "dtsLoadOrders | Object does not exist", ">>>Triggers",
                          "trIndices_Check -> Indices | Object does not exist", ">>>Indexes", ">>>Views",
                          "vCustomerOrders | Objects don't match", ">>>Functions",
                          "fnOrderTotal | text not readable"}));
    form->close();
}

void TestCompare::nothingChecked()
{
    TFrmSQLComp *form = openOnSlave();
    form->btnNextClick();
    QCOMPARE(rows(form->ui->lvResult),
             QStringList({">>>Rules", ">>>Defaults", ">>>Domains", ">>>Tables", ">>>Procedures",
                          ">>>Triggers", ">>>Indexes", ">>>Views", ">>>Functions"}));
    form->close();
}

void TestCompare::showTexts()
{
    TFrmSQLComp *form = openOnSlave();
    form->Button1Click(true);
    form->btnNextClick();
    QStringList master, slave;
    QList<bool> masterMarks, slaveMarks;
    ModalBox::ScopedAnswerer viewer([&](QDialog *box) {
        auto *scripts = qobject_cast<TFrm2Scripts *>(box);
        if (!scripts)
            return 0;
        master = scripts->ui->reMaster->text().split("\r\n");
        slave = scripts->ui->reSlave->text().split("\r\n");
        masterMarks.clear();
        for (int i = 0; i < scripts->ui->reMaster->lines(); ++i)
            masterMarks << (scripts->ui->reMaster->markersAtLine(i) != 0);
        slaveMarks.clear();
        for (int i = 0; i < scripts->ui->reSlave->lines(); ++i)
            slaveMarks << (scripts->ui->reSlave->markersAtLine(i) != 0);
        return 0;
    });
    // A missing object: the slave side stays empty and every line of the master is marked.
    form->ui->lvResult->setCurrentItem(form->ui->lvResult->topLevelItem(5));
    m_slave->clearCalls();
    form->lvResultDblClick();
    QVERIFY(m_slave->calls().isEmpty());
    QCOMPARE(master.first(), QString("CREATE PROCEDURE dtsLoadOrders"));
    QCOMPARE(slave, QStringList({""}));
    QCOMPARE(masterMarks, QList<bool>({true, true, true}));
    // A view that differs: the slave's changed line is marked; the master's line is part of it
    // and stays unmarked.
    form->ui->lvResult->setCurrentItem(form->ui->lvResult->topLevelItem(10));
    form->lvResultDblClick();
    QCOMPARE(slave.value(2), QString("SELECT c.Name, o.OrderID, o.OrderDate, o.Total * 2"));
    QCOMPARE(slaveMarks, QList<bool>({false, false, true, false}));
    QCOMPARE(masterMarks, QList<bool>({false, false, false, false}));
    // A group row shows nothing.
    master.clear();
    form->ui->lvResult->setCurrentItem(form->ui->lvResult->topLevelItem(0));
    form->lvResultDblClick();
    QVERIFY(master.isEmpty());
    form->close();
}

void TestCompare::saveReportLeavesTheLoginOut()
{
    TFrmSQLComp *form = openOnSlave();
    form->Button1Click(true);
    form->btnNextClick();
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/report.txt");
    form->SaveReport(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(
        QString(">>Comparing result\r\n>>Master DB:MASTERSRV/Sales\r\n>>Slave DB:127.0.0.1,%1/"
                "Sales\r\n\r\n\r\n\r\n>>>Rules\r\n")
            .arg(m_slave->port())));
    QVERIFY(text.contains("   dbo.vCustomerOrders            --> Objects don't match\r\n"));
    QVERIFY(!text.contains("brontal"));
    QVERIFY(!text.contains("User ID"));
    form->close();
}

// Saved to a disk that fills up: the old report stays, and the error window says why.
void TestCompare::saveReportOnAFullDisk()
{
    TFrmSQLComp *form = openOnSlave();
    form->Button1Click(true);
    form->btnNextClick();
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    QStringList errors;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        if (auto *files = qobject_cast<QFileDialog *>(box)) {
            files->selectFile(path);
            return QDialog::Accepted;
        }
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            for (const ErrorRow &row : error->Rows())
                errors << row.second;
        }
        return QDialog::Rejected;
    });
    {
        FullDisk full(0);
        QVERIFY(full.isSet());
        form->ui->btnSave->click();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old report"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"report.txt"}));
    QVERIFY2(errors.join(u'|').contains(path), qPrintable(errors.join(u'|')));
    form->close();
}

void TestCompare::failedSlaveLoginStaysOnFirstPage()
{
    TFrmSQLComp form(*m_review->Connect);
    form.ui->edSlvSrv->setText(QString("127.0.0.1,%1").arg(m_slave->port()));
    form.ui->edUName->setText("sa");
    form.ui->edPwd->setText("wr0ngSecret");
    form.ui->cbDbName->setEditText("Sales");
    QString message;
    try {
        form.btnNextClick();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    QVERIFY(!message.isEmpty());
    QVERIFY(!message.contains("wr0ngSecret"));
    QCOMPARE(form.ui->pcMain->currentIndex(), 0);
    QVERIFY(!form.cntSlave.isOpen());
}

void TestCompare::stopDuringThirdTab()
{
    TFrmSQLComp *form = openOnSlave();
    form->Button1Click(true);
    bool backEnabled = true, saveEnabled = true, stopEnabled = false;
    auto *timer = new QTimer(form);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, form, [&] {
        if (form->ui->lvResult->topLevelItemCount() < 3)
            return;
        timer->stop();
        backEnabled = form->ui->btnPrev->isEnabled() || form->ui->btnNext->isEnabled();
        saveEnabled = form->ui->btnSave->isEnabled() || form->ui->btnShowTexts->isEnabled();
        stopEnabled = form->ui->btnStop->isEnabled();
        form->ui->btnStop->click();
    });
    timer->start();
    form->btnNextClick();
    QVERIFY(!backEnabled);
    QVERIFY(!saveEnabled);
    QVERIFY(stopEnabled);
    QCOMPARE(rows(form->ui->lvResult), QStringList({">>>Rules", ">>>Defaults", ">>>Domains"}));
    QVERIFY(form->ui->btnPrev->isEnabled());
    QVERIFY(form->ui->btnSave->isEnabled());
    form->close();
}

void TestCompare::closingDuringRun()
{
    QPointer<TFrmSQLComp> form = openOnSlave();
    form->Button1Click(true);
    bool stillThere = false;
    auto *timer = new QTimer(form);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, form, [&] {
        if (form->ui->lvResult->topLevelItemCount() < 5)
            return;
        timer->stop();
        form->close();
        form->reject();
        stillThere = !form.isNull() && form->IsRunning();
    });
    timer->start();
    form->btnNextClick();
    QVERIFY(stillThere);
    QVERIFY(!form.isNull());
    QCOMPARE(rows(form->ui->lvResult).size(), 5);
    QTRY_VERIFY(form.isNull() || !form->isVisible());
    delete form;
}

BRONTAL_TEST_MAIN(TestCompare)
#include "tst_compare.moc"

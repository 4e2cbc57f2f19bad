#include "db/Connection.h"
#include "objtools/triggers/FrmTriggers.h"
#include "objtools/triggers/TriggerRules.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "ui_FrmTriggers.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QStandardPaths>
#include <QTest>

using namespace Standin;

namespace
{

const Columns listColumns{Column("NAME", SqlType::NVarChar, 128), Column("TBLNAME", SqlType::NVarChar, 128),
                          Column("owner", SqlType::NVarChar, 128), Column("TTYPE", SqlType::VarChar, 20),
                          Column("DIS", SqlType::Int)};

QStringList rows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = list->topLevelItem(i);
        out << r->text(0) + u'|' + r->text(1) + u'|' + r->text(2) +
                   (r->data(0, Qt::UserRole).toBool() ? "|off" : "");
    }
    return out;
}

QStringList batches(const Server &server)
{
    QStringList texts;
    for (const Call &call : server.calls())
        texts << call.text;
    return texts;
}

} // namespace

class TestTriggers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filter_data();
    void filter();
    void statements();
    void listAndFilters();
    void enableEveryOneInOrder();
    void failureInTheMiddleReloads();
    void dropAsksAndUsesTheOwner();
    void scriptPane();

private:
    TFrmTriggers *open();
    std::unique_ptr<Server> m_server;
    std::unique_ptr<TFrmReview> m_review;
};

void TestTriggers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestTriggers::init()
{
    // A failure shown in a modal box must fail the test, not wait for a click.
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
    Scenario s;
    s.rule(
        Rule::exact(TriggerListQuery())
            .reply(Reply().resultSet(listColumns, {{"trOrdersIns", "Orders", "dbo", "Insert Update ", 0},
                                                   {"trAudit", "Orders", "sales", "Insert Update Delete", 1},
                                                   {"tr]x", "T'1", "dbo", "Delete", QVariant()}})));
    s.rule(Rule::regex("ALTER TABLE .*").reply(Reply().done()));
    s.rule(Rule::regex("DROP TRIGGER .*").reply(Reply().done()));
    s.rule(Rule::exact("sp_helptext '[dbo].[trOrdersIns]'")
               .reply(Reply().resultSet(
                   {Column("Text", SqlType::NVarChar, 255)},
                   {{"CREATE TRIGGER trOrdersIns ON Orders FOR INSERT, UPDATE\r\n"}, {"AS\r\n"}})));
    m_server = std::make_unique<Server>(s);
    QVERIFY(m_server->start());
    m_review = std::make_unique<TFrmReview>();
    m_review->Connect->open(m_server->odbcConnectionString("sa", "brontal", "Sales"));
    m_review->FOpts->ShowOwner = true;
    m_server->clearCalls();
}

void TestTriggers::cleanup()
{
    m_review.reset();
    m_server.reset();
}

TFrmTriggers *TestTriggers::open()
{
    auto *form = new TFrmTriggers(*m_review->Connect, m_review->miTrg);
    form->LoadTriggers();
    return form;
}

void TestTriggers::filter_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("shown");
    const auto row = [](const char *tag, const QString &t, bool d, TriggerState s, bool i, bool u, bool r,
                        bool e) { QTest::newRow(tag) << t << d << int(s) << i << u << r << e; };
    row("all", "Insert ", true, TriggerState::All, true, true, true, true);
    row("disabled only hides enabled", "Insert ", false, TriggerState::DisabledOnly, true, true, true, false);
    row("enabled only hides disabled", "Insert ", true, TriggerState::EnabledOnly, true, true, true, false);
    row("no kind ticked", "Insert Update Delete", false, TriggerState::All, false, false, false, false);
    row("either kind keeps it", "Insert Update ", false, TriggerState::All, false, true, false, true);
    row("case matters", "insert", false, TriggerState::All, true, true, true, false);
}

void TestTriggers::filter()
{
    QFETCH(QString, type);
    QFETCH(bool, disabled);
    QFETCH(int, state);
    QFETCH(bool, insert);
    QFETCH(bool, update);
    QFETCH(bool, remove);
    QFETCH(bool, shown);
    QCOMPARE(TriggerFilter(type, disabled, TriggerState(state), {insert, update, remove}), shown);
}

void TestTriggers::statements()
{
    QCOMPARE(TriggerStateStatement(db::ObjectName("dbo", "T'1"), "tr]x", true),
             QString("ALTER TABLE [dbo].[T'1] ENABLE TRIGGER [tr]]x]"));
    QCOMPARE(TriggerStateStatement(db::ObjectName("o", "T1 DROP TABLE x"), "t", false),
             QString("ALTER TABLE [o].[T1 DROP TABLE x] DISABLE TRIGGER [t]"));
    QCOMPARE(DropTriggerStatement(db::ObjectName("dbo", "T"), "TR"), QString("DROP TRIGGER [dbo].[TR]"));
    QVERIFY(TriggerListQuery().startsWith("SELECT S1.name AS NAME, S2.name AS TBLNAME,"));
    QVERIFY(TriggerListQuery().endsWith("WHERE S1.type = 'TR'\r\nORDER BY S2.name\r\n"));
}

void TestTriggers::listAndFilters()
{
    TFrmTriggers *form = open();
    QCOMPARE(rows(form->ui->lvTrig),
             QStringList({"trOrdersIns|dbo.Orders|Insert Update",
                          "trAudit|sales.Orders|Insert Update Delete|off", "tr]x|dbo.T'1|Delete"}));
    form->mipDisable->trigger();
    QCOMPARE(rows(form->ui->lvTrig), QStringList({"trAudit|sales.Orders|Insert Update Delete|off"}));
    form->mipEnable->trigger();
    QCOMPARE(form->ui->lvTrig->topLevelItemCount(), 2);
    form->mipAll->trigger();
    form->mipDelete->trigger();
    QCOMPARE(form->ui->lvTrig->topLevelItemCount(), 2);
    form->mipInsert->trigger();
    form->mipUpdate->trigger();
    QCOMPARE(form->ui->lvTrig->topLevelItemCount(), 0);
    form->close();
}

void TestTriggers::enableEveryOneInOrder()
{
    TFrmTriggers *form = open();
    form->ui->lvTrig->selectAll();
    m_server->clearCalls();
    form->btnIdxRebuildClick(true);
    QCOMPARE(batches(*m_server),
             QStringList({"ALTER TABLE [dbo].[Orders] ENABLE TRIGGER [trOrdersIns]",
                          "ALTER TABLE [sales].[Orders] ENABLE TRIGGER [trAudit]",
                          "ALTER TABLE [dbo].[T'1] ENABLE TRIGGER [tr]]x]", TriggerListQuery()}));
    form->close();
}

void TestTriggers::failureInTheMiddleReloads()
{
    m_server->prependRule(Rule::exact("ALTER TABLE [sales].[Orders] DISABLE TRIGGER [trAudit]")
                              .reply(Reply().error(3701, "Cannot find the trigger 'trAudit'.", 16)));
    TFrmTriggers *form = open();
    form->ui->lvTrig->selectAll();
    m_server->clearCalls();
    QVERIFY_THROWS_EXCEPTION(std::exception, form->btnIdxRebuildClick(false));
    QCOMPARE(batches(*m_server),
             QStringList({"ALTER TABLE [dbo].[Orders] DISABLE TRIGGER [trOrdersIns]",
                          "ALTER TABLE [sales].[Orders] DISABLE TRIGGER [trAudit]", TriggerListQuery()}));
    form->close();
}

void TestTriggers::dropAsksAndUsesTheOwner()
{
    m_review->FOpts->ShowOwner = false;
    TFrmTriggers *form = open();
    QCOMPARE(form->ui->lvTrig->topLevelItem(1)->text(1), QString("Orders"));
    form->ui->lvTrig->topLevelItem(1)->setSelected(true);
    m_server->clearCalls();
    {
        ModalBox::ScopedAnswerer no([](QDialog *) { return int(QMessageBox::No); });
        form->btnDropClick();
        QVERIFY(m_server->calls().isEmpty());
    }
    ModalBox::ScopedAnswerer yes([](QDialog *) { return int(QMessageBox::Yes); });
    form->btnDropClick();
    // The owner comes with the row, shown or not: a same-named trigger of another owner is safe.
    QCOMPARE(batches(*m_server), QStringList({"DROP TRIGGER [sales].[trAudit]", TriggerListQuery()}));
    form->close();
}

void TestTriggers::scriptPane()
{
    TFrmTriggers *form = open();
    QVERIFY(form->ui->mmProcSrc->isHidden());
    form->mipScript->trigger();
    QVERIFY(!form->ui->mmProcSrc->isHidden());
    QCOMPARE(form->ui->mmProcSrc->text(), QString());
    m_server->clearCalls();
    form->ui->lvTrig->setCurrentItem(form->ui->lvTrig->topLevelItem(0));
    QCOMPARE(m_server->calls().size(), 1);
    QCOMPARE(m_server->calls().first().text, QString("sp_helptext '[dbo].[trOrdersIns]'"));
    QCOMPARE(form->ui->mmProcSrc->text(),
             QString("CREATE TRIGGER trOrdersIns ON Orders FOR INSERT, UPDATE\r\nAS"));
    form->close();
}

BRONTAL_TEST_MAIN(TestTriggers)
#include "tst_triggers.moc"

#include "objtools/extsp/ExtSPRules.h"
#include "objtools/extsp/FrmExtSP.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "tests/objtools/PEImageBuilder.h"
#include "tests/session/StandinSession.h"
#include "ui_FrmAddExtSP.h"
#include "ui_FrmExtSP.h"
#include "workbench/shell/AppException.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Standin;

namespace
{

const Columns helpColumns{Column("name", SqlType::NVarChar, 128), Column("dll", SqlType::NVarChar, 255)};

Scenario extSPScenario()
{
    Scenario s;
    s.rule(Rule::exact("sp_helpextendedproc")
               .reply(Reply().resultSet(helpColumns, {{"xp_cmdshell", "xplog70.dll"},
                                                      {"xp_msver", "xpstar.dll"},
                                                      {"xp_regread", "XPSTAR.DLL"},
                                                      {"xp_hello", "xp_demo.dll"}})));
    s.rule(Rule::regex("master\\.\\.sp_dropextendedproc .*").reply(Reply().done()));
    s.rule(Rule::regex("DBCC \\S+ \\(FREE\\)").reply(Reply().info(2528, "DBCC execution completed.", 10)));
    s.rule(Rule::regex("(?s)USE MASTER\r\n.*").reply(Reply().useDatabase("Sales").done()));
    s.rule(Rule::exact("USE [Sales]").reply(Reply().useDatabase("Sales").done()));
    return s;
}

QStringList rows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return out;
}

// Answers every modal box with the button given, and keeps their texts.
struct Boxes {
    QStringList texts;
    ModalBox::ScopedAnswerer answerer;
    explicit Boxes(int answer)
        : answerer([this, answer](QDialog *box) {
              if (auto *message = qobject_cast<QMessageBox *>(box))
                  texts << message->text();
              return answer;
          })
    {
    }
};

} // namespace

class TestExtSP : public QObject
{
    Q_OBJECT
private slots:
    void unloadName_data();
    void unloadName();
    void registerBatch_data();
    void registerBatch();
    void dropStatement();
    void dllItems();
    void listAndFilter();
    void dropAsksThenDropsInOrder();
    void dropFailureReloads();
    void unloadRefusesUnsafeNames();
    void unloadSendsDbcc();
    void registerFromDllFile();
    void registerFailureReturnsToDatabase();
};

void TestExtSP::unloadName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    const auto row = [](const char *tag, const QString &text, const QString &name) {
        QTest::newRow(tag) << text << name;
    };
    row("plain", "xp_demo.dll", "xp_demo");
    row("before the last dot", "xp.demo.dll", "");
    row("allowed characters", "xp-a#b@c$d_1.DLL", "xp-a#b@c$d_1");
    row("statement in the name", "x (FREE); DROP TABLE t; --.dll", "");
    row("quote", "o'x.dll", "");
    row("blank", " .dll", "");
    row("folders dropped", "C:\\Tools\\xp_demo.dll", "xp_demo");
}

void TestExtSP::unloadName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(extSPUnloadName(text), name);
}

void TestExtSP::registerBatch_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("batch");
    const auto row = [](const char *tag, const QStringList &n, const QString &p, const QString &d,
                        const QString &b) { QTest::newRow(tag) << n << p << d << b; };
    row("none ticked", {}, "xp_demo.dll", "Sales", "USE MASTER\r\nUSE [Sales]");
    row("windows folders dropped", {"xp_hello", " xp_bye "}, "C:\\Tools\\xp_demo.dll", "Sales",
        "USE MASTER\r\nexec sp_addextendedproc 'xp_hello', 'xp_demo.dll'\r\nexec sp_addextendedproc "
        "'xp_bye', "
        "'xp_demo.dll'\r\nUSE [Sales]");
    row("quotes doubled", {"xp_o'x"}, "/home/u/o'dll.dll", "My]Db",
        "USE MASTER\r\nexec sp_addextendedproc 'xp_o''x', 'o''dll.dll'\r\nUSE [My]]Db]");
    row("names outside ASCII", {"xp_Zoë]O'x"}, "C:\\Tools\\Zoë'x.dll", "Zoë]O'x",
        QString::fromUtf8("USE MASTER\r\nexec sp_addextendedproc N'xp_Zoë]O''x', N'Zoë''x.dll'\r\n"
                          "USE [Zoë]]O'x]"));
}

void TestExtSP::registerBatch()
{
    QFETCH(QStringList, names);
    QFETCH(QString, path);
    QFETCH(QString, db);
    QFETCH(QString, batch);
    QCOMPARE(extSPRegisterBatch(names, path, db), batch);
}

void TestExtSP::dropStatement()
{
    QCOMPARE(extSPDropStatement("xp_hello"), QString("master..sp_dropextendedproc 'xp_hello'"));
    QCOMPARE(extSPDropStatement("xp_o'x"), QString("master..sp_dropextendedproc 'xp_o''x'"));
    QCOMPARE(extSPDropStatement("xp_Zoë]O'x"), QString("master..sp_dropextendedproc N'xp_Zoë]O''x'"));
}

void TestExtSP::dllItems()
{
    QCOMPARE(extSPDllItems({"xpstar.dll", " XPSTAR.DLL", "a.dll"}),
             QStringList({"<All>", "xpstar.dll", "a.dll"}));
    QVERIFY(extSPRowShown("", "x.dll"));
    QVERIFY(extSPRowShown("<All>", "x.dll"));
    QVERIFY(extSPRowShown("x.dll ", " x.dll"));
    QVERIFY(!extSPRowShown("X.dll", "x.dll"));
    QVERIFY(!extSPCanUnload(""));
    QVERIFY(!extSPCanUnload("<All>"));
    QVERIFY(!extSPCanUnload("xpstar"));
    QVERIFY(extSPCanUnload("xpstar.dll"));
}

void TestExtSP::listAndFilter()
{
    StandinSession session(extSPScenario());
    TFrmExtSP dialog(session.connection);
    dialog.LoadExtSPs();
    QCOMPARE(rows(dialog.ui->lvTrig), QStringList({"xp_cmdshell|xplog70.dll", "xp_msver|xpstar.dll",
                                                   "xp_regread|XPSTAR.DLL", "xp_hello|xp_demo.dll"}));
    QCOMPARE(dialog.ui->cbDll->count(), 4);
    QVERIFY(!dialog.ui->btnUnload->isEnabled());

    dialog.ui->cbDll->setCurrentText("xpstar.dll");
    dialog.cbDllChange();
    QCOMPARE(rows(dialog.ui->lvTrig), QStringList({"xp_msver|xpstar.dll"}));
    QCOMPARE(dialog.ui->cbDll->currentText(), QString("xpstar.dll"));
    QVERIFY(dialog.ui->btnUnload->isEnabled());

    dialog.ui->cbDll->setCurrentText("<All>");
    dialog.cbDllChange();
    QCOMPARE(dialog.ui->lvTrig->topLevelItemCount(), 4);
    QVERIFY(!dialog.ui->btnUnload->isEnabled());
}

void TestExtSP::dropAsksThenDropsInOrder()
{
    StandinSession session(extSPScenario());
    TFrmExtSP dialog(session.connection);
    dialog.LoadExtSPs();
    dialog.ui->lvTrig->topLevelItem(3)->setSelected(true);
    dialog.ui->lvTrig->topLevelItem(1)->setSelected(true);
    {
        Boxes no(QMessageBox::No);
        session.server.clearCalls();
        dialog.btnDropClick();
        QCOMPARE(no.texts, QStringList({"Drop 2 extended procedures?"}));
        QVERIFY(session.batches().isEmpty());
    }
    Boxes yes(QMessageBox::Yes);
    dialog.btnDropClick();
    QCOMPARE(session.batches(),
             QStringList({"master..sp_dropextendedproc 'xp_msver'", "master..sp_dropextendedproc 'xp_hello'",
                          "sp_helpextendedproc"}));
}

void TestExtSP::dropFailureReloads()
{
    Scenario s = extSPScenario();
    RuleSet failing;
    failing.add(
        Rule::exact("master..sp_dropextendedproc 'xp_msver'")
            .reply(Reply().error(15019, "The extended stored procedure 'xp_msver' does not exist.", 16)));
    s.prepend(failing);
    StandinSession session(s);
    TFrmExtSP dialog(session.connection);
    dialog.LoadExtSPs();
    dialog.ui->lvTrig->topLevelItem(1)->setSelected(true);
    dialog.ui->lvTrig->topLevelItem(3)->setSelected(true);
    Boxes yes(QMessageBox::Yes);
    session.server.clearCalls();
    QVERIFY_THROWS_EXCEPTION(std::exception, dialog.btnDropClick());
    QCOMPARE(session.batches(),
             QStringList({"master..sp_dropextendedproc 'xp_msver'", "sp_helpextendedproc"}));
}

void TestExtSP::unloadRefusesUnsafeNames()
{
    StandinSession session(extSPScenario());
    TFrmExtSP dialog(session.connection);
    dialog.ui->cbDll->addItem("x (FREE) DROP TABLE t --.dll");
    dialog.ui->cbDll->setCurrentIndex(0);
    Boxes yes(QMessageBox::Yes);
    dialog.btnUnloadClick();
    QCOMPARE(yes.texts.size(), 1);
    QVERIFY(yes.texts.first().startsWith("The DLL name [x (FREE) DROP TABLE t --.dll] cannot be unloaded"));
    QVERIFY(session.batches().isEmpty());
}

void TestExtSP::unloadSendsDbcc()
{
    StandinSession session(extSPScenario());
    TFrmExtSP dialog(session.connection);
    dialog.LoadExtSPs();
    dialog.ui->cbDll->setCurrentText("xp_demo.dll");
    dialog.cbDllChange();
    session.server.clearCalls();
    Boxes yes(QMessageBox::Yes);
    dialog.btnUnloadClick();
    QCOMPARE(session.batches(), QStringList({"DBCC xp_demo (FREE)"}));
    QCOMPARE(yes.texts, QStringList({"Do you really want to unload DLL [xp_demo.dll] from server memory?",
                                     "The DLL has been unloaded successfully!"}));
}

void TestExtSP::registerFromDllFile()
{
    QTemporaryDir dir;
    PEImageBuilder pe;
    pe.names = {"xp_world", "xp_hello", "DllMain"};
    QFile file(dir.filePath("xp_demo.dll"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pe.build());
    file.close();

    StandinSession session(extSPScenario());
    TFrmAddExtSP dialog(session.connection, "Sales");
    QVERIFY(!dialog.ui->btnAppl->isEnabled());
    dialog.ui->feDLL->setText(file.fileName());
    QVERIFY(dialog.ui->btnAppl->isEnabled());
    dialog.feDLLExit();
    QCOMPARE(dialog.ui->clbFnames->count(), 3);
    QCOMPARE(dialog.ui->clbFnames->item(0)->text(), QString("DllMain"));
    dialog.ui->clbFnames->item(1)->setCheckState(Qt::Checked);
    dialog.ui->clbFnames->item(2)->setCheckState(Qt::Checked);
    Boxes ok(QMessageBox::Ok);
    dialog.btnApplClick();
    QCOMPARE(session.batches(),
             QStringList({"USE MASTER\r\nexec sp_addextendedproc 'xp_hello', 'xp_demo.dll'\r\n"
                          "exec sp_addextendedproc 'xp_world', 'xp_demo.dll'\r\nUSE [Sales]"}));
    QCOMPARE(ok.texts, QStringList({"Stored Procedures was registed successfully."}));
    QVERIFY(!dialog.ui->btnAppl->isEnabled());
}

void TestExtSP::registerFailureReturnsToDatabase()
{
    Scenario s = extSPScenario();
    RuleSet failing;
    failing.add(Rule::regex("(?s)USE MASTER\r\n.*")
                    .reply(Reply().useDatabase("master").error(15043, "You must specify a new name.", 16)));
    s.prepend(failing);
    StandinSession session(s);
    TFrmAddExtSP dialog(session.connection, "Sales");
    dialog.ui->feDLL->setText("/nowhere/xp_demo.dll");
    Boxes ok(QMessageBox::Ok);
    QVERIFY_THROWS_EXCEPTION(std::exception, dialog.btnApplClick());
    QCOMPARE(session.batches().size(), 2);
    QCOMPARE(session.batches().last(), QString("USE [Sales]"));
    QVERIFY(ok.texts.isEmpty());
    QVERIFY(dialog.ui->btnAppl->isEnabled());
}

BRONTAL_TEST_MAIN(TestExtSP)
#include "tst_extsp.moc"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleCatalog.h"
#include "standin/sample/SampleServer.h"
#include "workbench/bulk/FrmBulk.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/server/FrmSVRTree.h"
#include "workbench/server/ServerPath.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"

#include "tests/TestGuard.h"
#include "ui_FrmBulk.h"
#include "ui_FrmSVRTree.h"

#include <Qsci/qsciscintilla.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

namespace
{
const QString OrdersLoad = QStringLiteral(
    "declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[dbo].[Orders] in \"D:\\Data\\orders.txt\" "
    "-U\"sa\" -P\"%1\"  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10 -SDBSRV' select @res");

// Every modal box that comes up, answered from a queue (Ok, then Yes, when it runs dry).
struct Boxes {
    QStringList seen;
    QList<QMessageBox::StandardButton> answers;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            QStringList rows;
            for (const ErrorRow &row : error->Rows())
                rows.append(row.second);
            seen.append(QStringLiteral("error:") + rows.join(QLatin1Char('|')));
            return int(QDialog::Rejected);
        }
        auto *message = qobject_cast<QMessageBox *>(box);
        if (!message)
            return int(QDialog::Rejected);
        seen.append(message->text());
        if (!answers.isEmpty())
            return int(answers.takeFirst());
        return int(message->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Yes);
    }};
};
} // namespace

class TestBulkWindow : public QObject
{
    Q_OBJECT

    Standin::Server m_server{Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000)};
    TFrmReview *m_main = nullptr;

    QStringList batches(int connectionId = 0, bool others = false) const
    {
        QStringList texts;
        for (const Standin::Call &call : m_server.calls()) {
            if (call.kind != Standin::Request::Batch)
                continue;
            if (connectionId == 0 || (call.connectionId == connectionId) != others)
                texts += call.text;
        }
        return texts;
    }

    // The connection id of the session, as the server sees it.
    int sessionId()
    {
        m_server.clearCalls();
        m_main->Connect->execute(QStringLiteral("master..xp_fixeddrives"));
        const int id = m_server.calls().constLast().connectionId;
        m_server.clearCalls();
        return id;
    }

    TFrmBulk *open(const QString &table, const QString &file)
    {
        TFrmBulk *form = ShowBulkInsert(*m_main->Connect, table);
        form->ui()->feFile->setText(file);
        return form;
    }

    static void waitForEnd(TFrmBulk *form) { QTRY_VERIFY_WITH_TIMEOUT(!form->IsRunning(), 20000); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.start());
        m_main = new TFrmReview;
        m_main->Connect->open(m_server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"),
                                                            QStringLiteral("Sales")));
    }
    void cleanupTestCase() { delete m_main; }

    void init()
    {
        TAppOpts &o = *m_main->FOpts;
        o.DBName = QStringLiteral("Sales");
        o.UserName = QStringLiteral("sa");
        o.Password = QStringLiteral("brontal");
        o.Server = QStringLiteral("DBSRV");
        o.IntegratedSecurity = false;
        o.ServerVersion = 8;
        o.ShowOwner = true;
        m_server.clearCalls();
    }

    void opensOnTheUserTables()
    {
        QPointer<TFrmBulk> form = ShowBulkInsert(*m_main->Connect, QStringLiteral("dbo.Orders"));
        QCOMPARE(batches(), tableViewListStatements(TableViewKind::UserTables));
        QCOMPARE(form->windowTitle(), QStringLiteral("BCP Insert"));
        QComboBox *tables = form->ui()->cbTable;
        QVERIFY(tables->findText(QStringLiteral("dbo.Customers")) >= 0);
        QCOMPARE(tables->currentText(), QStringLiteral("dbo.Orders"));
        QCOMPARE(tables->currentData().value<db::ObjectName>(), db::ObjectName("dbo", "Orders"));
        QVERIFY(form->ui()->cbTriggs->isEnabled());
        QCOMPARE(form->ui()->cbCodePage->currentText(), QStringLiteral("RAW"));
        QCOMPARE(form->ui()->cbRowDel->currentText(), QStringLiteral("{CR}{LF}"));
        // Apply waits for a table and a file.
        QVERIFY(!form->ui()->Button1->isEnabled());
        form->ui()->feFile->setText(QStringLiteral("D:\\Data\\orders.txt"));
        QVERIFY(form->ui()->Button1->isEnabled());
        tables->setCurrentIndex(-1);
        QVERIFY(!form->ui()->Button1->isEnabled());
        // Number fields take digits only.
        form->ui()->edBatchSize->clear();
        QTest::keyClicks(form->ui()->edBatchSize, QStringLiteral("1x0 0"));
        QCOMPARE(form->ui()->edBatchSize->text(), QStringLiteral("100"));
        form->close();
        QTRY_VERIFY(form.isNull());

        m_main->FOpts->ServerVersion = 7;
        form = ShowBulkInsert(*m_main->Connect, {});
        QVERIFY(!form->ui()->cbTriggs->isEnabled());
        QCOMPARE(form->ui()->cbTable->currentIndex(), -1);
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void streamedRunWithProgress()
    {
        const int session = sessionId();
        Boxes boxes;
        m_main->Memo->setText(QStringLiteral("select 1"));
        QPointer<TFrmBulk> form = open(QStringLiteral("dbo.Orders"), QStringLiteral("D:\\Data\\orders.txt"));
        QStringList shown;
        QList<int> barMaximum;
        connect(&form->Fetch(), &db::AsyncFetch::fetchProgress, form, [&] {
            shown += form->ui()->lblProg->text();
            barMaximum += form->ui()->pb->maximum();
        });
        m_server.clearCalls();
        form->ui()->Button1->click();
        QVERIFY(form->IsRunning());
        QVERIFY(!form->ui()->Button1->isEnabled());
        waitForEnd(form);

        // The statement goes to the server once, on the window's own connection.
        QCOMPARE(batches(session, true), QStringList({OrdersLoad.arg(QStringLiteral("brontal"))}));
        QVERIFY(batches(session).isEmpty());
        // Shown masked, in the box and the editor; the editor's earlier text can be had back.
        const QString masked = OrdersLoad.arg(QStringLiteral("*******"));
        QCOMPARE(boxes.seen, QStringList({masked}));
        QCOMPARE(m_main->Memo->text(), masked);
        m_main->Memo->undo();
        QCOMPARE(m_main->Memo->text(), QStringLiteral("select 1"));

        // The output came in blocks; the label showed the last line of each while the bar ran.
        QVERIFY(shown.size() >= 2);
        QCOMPARE(shown.first(), QStringLiteral("1000 rows sent to SQL Server. Total sent: 510000"));
        QCOMPARE(barMaximum.first(), 0);

        QVERIFY(form->Succeeded());
        QCOMPARE(form->ui()->pb->maximum(), 100);
        QCOMPARE(form->ui()->pb->value(), 100);
        QVERIFY(
            form->ui()->lblProg->text().contains(QLatin1String("Completed. Click here to check result...")));
        QCOMPARE(form->ui()->lblProg->textFormat(), Qt::RichText);
        QVERIFY(form->ui()->Button1->isEnabled());
        const QString result =
            QStringLiteral("\r\nClock Time (ms.): total 6010 Avg 0 (99833.61 rows per sec.)"
                           "\r\nNetwork packet size (bytes): 4096\r\n600000 rows copied.");
        QCOMPARE(form->ResultText(), result);
        boxes.seen.clear();
        emit form->ui()->lblProg->linkActivated(QStringLiteral("result"));
        QCOMPARE(boxes.seen, QStringList({result}));
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void failingRunReportsFailure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("result");
        const auto row = [](const char *tag, const char *file, const char *password, int version,
                            const char *result) {
            QTest::newRow(tag) << QString::fromUtf8(file) << QString::fromUtf8(password) << version
                               << QString::fromUtf8(result);
        };
        row("not a data file", "D:\\Data\\readme.doc", "brontal", 8,
            "\r\nError = [Microsoft][ODBC SQL Server Driver]Unable to open BCP host data-file"
            "\r\nSQLState = S1000, NativeError = 0");
        row("no such file", "D:\\Data\\missing.txt", "brontal", 7,
            "\r\nError = [Microsoft][ODBC SQL Server Driver]Unable to open BCP host data-file"
            "\r\nSQLState = S1000, NativeError = 0");
        row("login refused", "D:\\Data\\orders.txt", "wrong", 8,
            "\r\nError = [Microsoft][ODBC SQL Server Driver][SQL Server]Login failed for user 'sa'."
            "\r\nSQLState = 28000, NativeError = 18456");
    }
    void failingRunReportsFailure()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(int, version);
        QFETCH(QString, result);
        m_main->FOpts->Password = password;
        m_main->FOpts->ServerVersion = version;
        Boxes boxes;
        QPointer<TFrmBulk> form = open(QStringLiteral("dbo.Orders"), file);
        form->ui()->Button1->click();
        waitForEnd(form);
        QVERIFY(!form->Succeeded());
        QCOMPARE(form->ResultText(), result);
        QVERIFY(form->ui()->lblProg->text().contains(QLatin1String("Failed. Click here to check result...")));
        QCOMPARE(form->ui()->pb->value(), 0);
        QVERIFY(form->ui()->Button1->isEnabled());
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // Terminators the user types are taken as typed, and a login whose name and password end
    // in a backslash reaches bcp as it is (the sample's bcp reads its arguments as the real
    // program does, and knows only that login).
    void typedTerminatorsAndBackslashLogin()
    {
        auto catalog = std::make_shared<Standin::SampleCatalog>(Standin::SampleCatalog::builtIn());
        catalog->logins << Standin::SampleLogin{QStringLiteral("LOADER\\"), QStringLiteral("p\\w\\"),
                                                QStringLiteral("Sales")};
        m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000, catalog));
        const auto restore = qScopeGuard([this] {
            m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000));
        });
        m_main->FOpts->UserName = QStringLiteral("LOADER\\");
        m_main->FOpts->Password = QStringLiteral("p\\w\\");
        Boxes boxes;
        QPointer<TFrmBulk> form = open(QStringLiteral("dbo.Orders"), QStringLiteral("D:\\Data\\orders.txt"));
        for (QComboBox *box : {form->ui()->cbFieldDel, form->ui()->cbRowDel}) {
            QVERIFY(box->isEditable());
            box->lineEdit()->selectAll();
        }
        QTest::keyClicks(form->ui()->cbFieldDel->lineEdit(), QStringLiteral("~|~"));
        QTest::keyClicks(form->ui()->cbRowDel->lineEdit(), QStringLiteral("{cr}{LF}"));
        m_server.clearCalls();
        form->ui()->Button1->click();
        waitForEnd(form);
        QCOMPARE(batches(),
                 QStringList({"declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[dbo].[Orders] in "
                              "\"D:\\Data\\orders.txt\" -U\"LOADER\\\\\" -P\"p\\w\\\\\"  -CRAW -c "
                              "-t\"~|~\" -r\"\\r\\n\" -F1 -m10 -SDBSRV' select @res"}));
        QVERIFY2(form->Succeeded(), qPrintable(form->ResultText()));
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void truncationIsConfirmedAndNeedsTheFile_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("lastBox");
        const auto row = [](const char *tag, const char *table, const char *file, bool yes,
                            const QStringList &sent, const QString &box) {
            QTest::newRow(tag) << QString::fromUtf8(table) << QString::fromUtf8(file) << yes << sent << box;
        };
        const QString load = QStringLiteral(
            "declare @res int exec @res=master..xp_cmdshell 'bcp Sales.[dbo].[OrderLines] in \"%1\" -U\"sa\" "
            "-P\"brontal\"  -CRAW -c -t\"\\t\" -r\"\\r\\n\" -F1 -m10 -SDBSRV' select @res");
        const QString question =
            QStringLiteral("Truncate table dbo.%1 before loading? Every row it holds will be deleted.");
        row("file found", "dbo.OrderLines", "D:\\Data\\customers.txt", true,
            {CmdShellStatement(FileExistsCommand(QStringLiteral("D:\\Data\\customers.txt"))),
             QStringLiteral("TRUNCATE TABLE [dbo].[OrderLines]"),
             load.arg(QStringLiteral("D:\\Data\\customers.txt"))},
            question.arg("OrderLines"));
        row("file missing", "dbo.OrderLines", "D:\\Data\\missing.txt", true,
            {CmdShellStatement(FileExistsCommand(QStringLiteral("D:\\Data\\missing.txt")))},
            "The data file \"D:\\Data\\missing.txt\" was not found on the server. The table was not "
            "truncated.");
        row("not confirmed", "dbo.OrderLines", "D:\\Data\\customers.txt", false, {},
            question.arg("OrderLines"));
        // A server refuses to truncate a table that a foreign key references: nothing is loaded.
        row("referenced by a foreign key", "dbo.Customers", "D:\\Data\\customers.txt", true,
            {CmdShellStatement(FileExistsCommand(QStringLiteral("D:\\Data\\customers.txt"))),
             QStringLiteral("TRUNCATE TABLE [dbo].[Customers]")},
            "error:Cannot truncate table 'dbo.Customers' because it is being referenced by a FOREIGN KEY "
            "constraint.|Cannot truncate table 'dbo.Customers' because it is being referenced by a FOREIGN "
            "KEY constraint.|23000|-2147217900|4712|1");
    }
    void truncationIsConfirmedAndNeedsTheFile()
    {
        QFETCH(QString, table);
        QFETCH(QString, file);
        QFETCH(bool, yes);
        QFETCH(QStringList, sent);
        QFETCH(QString, lastBox);
        Boxes boxes;
        boxes.answers = {QMessageBox::Ok, yes ? QMessageBox::Yes : QMessageBox::No};
        QPointer<TFrmBulk> form = open(table, file);
        form->ui()->cbTrunc->setChecked(true);
        m_server.clearCalls();
        form->ui()->Button1->click();
        waitForEnd(form);
        QCOMPARE(batches(), sent);
        QCOMPARE(boxes.seen.constLast(), lastBox);
        QVERIFY(form->ui()->Button1->isEnabled());
        QCOMPARE(form->Succeeded(), sent.size() == 3);
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void shellCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *tag, const char *file, const char *message) {
            QTest::newRow(tag) << QString::fromUtf8(file) << QString::fromUtf8(message);
        };
        row("ampersand", "D:\\Data\\a&b.txt",
            "The data file name \"D:\\Data\\a&b.txt\" holds the character '&', which the server's command "
            "shell "
            "would read as more than text. bcp cannot be run with it.");
        row("quote", "D:\\a.txt\" & del *.* & \"",
            "The data file name \"D:\\a.txt\" & del *.* & \"\" holds the character '\"', which the server's "
            "command "
            "shell would read as more than text. bcp cannot be run with it.");
    }
    void shellCharactersAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        Boxes boxes;
        m_main->Memo->setText(QStringLiteral("select 2"));
        QPointer<TFrmBulk> form = open(QStringLiteral("dbo.Orders"), file);
        m_server.clearCalls();
        form->ui()->Button1->click();
        QCOMPARE(boxes.seen, QStringList({message}));
        QVERIFY(batches().isEmpty());
        QCOMPARE(m_main->Memo->text(), QStringLiteral("select 2"));
        QVERIFY(form->ui()->Button1->isEnabled());
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void fileButtonChoosesOnTheServer_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QString>("file");
        const auto row = [](const char *tag, bool pick, const char *file) {
            QTest::newRow(tag) << pick << QString::fromUtf8(file);
        };
        row("file picked", true, "D:\\Data\\Import\\products.txt");
        row("cancelled", false, "");
    }
    void fileButtonChoosesOnTheServer()
    {
        QFETCH(bool, pick);
        QFETCH(QString, file);
        QString filter;
        QString caption;
        ModalBox::ScopedAnswerer answerer([&](QDialog *dialog) {
            auto *box = qobject_cast<TFrmSVRTree *>(dialog);
            caption = box->windowTitle();
            filter = box->ui()->cbFlt->currentText();
            if (!pick)
                return int(QDialog::Rejected);
            QTreeWidgetItem *data = box->ui()->tvMain->topLevelItem(1)->child(0);
            data->setExpanded(true);
            QTreeWidgetItem *import = data->child(0);
            import->setExpanded(true);
            box->ui()->tvMain->setCurrentItem(import->child(0));
            box->ui()->btnOk->click();
            return box->result();
        });
        QPointer<TFrmBulk> form = open(QStringLiteral("dbo.Orders"), QStringLiteral("D:\\Data\\orders.txt"));
        form->ui()->btnFeFile->click();
        QCOMPARE(caption, QStringLiteral("Select file"));
        QCOMPARE(filter, QStringLiteral("*.txt"));
        QCOMPARE(form->ui()->feFile->text(), file);
        QCOMPARE(form->ui()->Button1->isEnabled(), pick);
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void aRefusedShellReachesTheErrorWindow()
    {
        // A login that may not run xp_cmdshell: the load fails with the server's error.
        db::Connection sales;
        sales.open(m_server.odbcConnectionString(QStringLiteral("sales"), QStringLiteral("sales"),
                                                 QStringLiteral("Sales")));
        Boxes boxes;
        QPointer<TFrmBulk> form = ShowBulkInsert(sales, QStringLiteral("dbo.Orders"));
        form->ui()->feFile->setText(QStringLiteral("D:\\Data\\orders.txt"));
        form->ui()->Button1->click();
        waitForEnd(form);
        QCOMPARE(boxes.seen.size(), 2);
        QVERIFY2(boxes.seen.at(1).startsWith(QLatin1String("error:")), qPrintable(boxes.seen.at(1)));
        QVERIFY2(boxes.seen.at(1).contains(QLatin1String(
                     "EXECUTE permission denied on object 'xp_cmdshell', database 'master', owner 'dbo'.")),
                 qPrintable(boxes.seen.at(1)));
        QVERIFY(!form->Succeeded());
        QCOMPARE(form->ui()->lblProg->text(), QStringLiteral("Insert failed."));
        QVERIFY(form->ui()->Button1->isEnabled());
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    void closingDuringARunAsksAndCancels()
    {
        Boxes boxes;
        QPointer<TFrmBulk> form =
            open(QStringLiteral("dbo.Orders"), QStringLiteral("D:\\Data\\Import\\slow.txt"));
        m_server.clearCalls();
        form->ui()->Button1->click();
        QVERIFY(form->IsRunning());
        // The server works on the load when the user closes the window.
        QVERIFY(m_server.waitForCalls(1, 5000));
        boxes.seen.clear();
        boxes.answers = {QMessageBox::No};
        QVERIFY(!form->close());
        QCOMPARE(boxes.seen, QStringList({"The load is still running. Cancel it and close the window?"}));
        QVERIFY(form->IsRunning());
        QElapsedTimer clock;
        clock.start();
        boxes.answers = {QMessageBox::Yes};
        QVERIFY(form->close());
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 10000);
        QVERIFY(clock.elapsed() < 10000);
        // No error came up, and the session goes on.
        QCOMPARE(boxes.seen.size(), 2);
        QVERIFY(m_main->Connect->openQuery(QStringLiteral("master..xp_fixeddrives")));
    }
};

BRONTAL_TEST_MAIN(TestBulkWindow)
#include "tst_bulk_window.moc"

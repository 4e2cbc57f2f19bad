#include "StorageSession.h"
#include "admin/AdminTools.h"
#include "admin/databases/DatabaseRules.h"
#include "admin/storage/FrameDBFiles.h"
#include "admin/storage/FrmShrink.h"
#include "admin/storage/FrmSpace.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/TextFits.h"
#include "ui_FrameDBFiles.h"
#include "ui_FrmShrink.h"
#include "ui_FrmSpace.h"
#include "workbench/data/TableDataView.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Standin;

namespace
{

QStringList gridColumn(const QTableWidget *grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return out;
}

} // namespace

class TestSpaceWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openingReadsTheDatabasePageOnly();
    void filesFrameForOtherDatabases_data();
    void filesFrameForOtherDatabases();
    void frameKeepsLogFiguresWhenTheLogIsMissing();
    void summaryOfAFullDatabase();
    void updateAndRefresh();
    void shrinkPassesAllocatedMegabytes();
    void shrinkOptionsAndErrors();
    void shrinkBeforeLoadingDoesNothing();
    void tablesPage();
    void tableUpdateAndHostileNames();
    void sessionOnAHostileDatabase();
    void indexesPage();
    void indexUpdateKeepsSelectionAndDefragment();
    void defragmentNeedsVersion8();
    void errorsReachTheErrorWindow();
    void longReadsKeepPainting();
    void launcherOpensOneWindow();
    void opensAtItsBuiltSize();
    void tablesOutsideTheCodePageAndWithDots();
    void namesThatNeedBrackets_data();
    void namesThatNeedBrackets();
    void tableWithoutFiguresIsMarked();
    void loginWithoutTheRightKeepsTheWindow();
    void nothingIsCutOff_data();
    void nothingIsCutOff();
    void filesColumnsKeepTheirDesignedWidths();

private:
    TFrmSpace *open();
    // The statements sent since the last clear, on the session connection or on others.
    QStringList sessionCalls() const;
    QStringList otherCalls() const;

    StorageSession m_s;
    std::unique_ptr<ModalBox::ScopedAnswerer> m_answerer;
    QStringList m_boxes;                   // the texts of the message boxes shown
    QList<QList<ErrorRow>> m_errorWindows; // the rows of the error windows shown
    std::function<int(TFrmShrink *)> m_shrink;
};

void TestSpaceWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSpaceWindow::init()
{
    m_boxes.clear();
    m_errorWindows.clear();
    m_shrink = nullptr;
    m_answerer = std::make_unique<ModalBox::ScopedAnswerer>([this](QDialog *box) -> int {
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            m_errorWindows << error->Rows();
            return QDialog::Accepted;
        }
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            m_boxes << message->text();
            return QMessageBox::Ok;
        }
        if (auto *shrink = qobject_cast<TFrmShrink *>(box))
            return m_shrink ? m_shrink(shrink) : QDialog::Rejected;
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return QDialog::Rejected;
    });
    QVERIFY(m_s.start(ServerVersion::Sql2000));
}

void TestSpaceWindow::cleanup()
{
    for (TFrmSpace *form : m_s.review->findChildren<TFrmSpace *>())
        delete form;
    m_s.stop();
    m_answerer.reset();
}

QStringList TestSpaceWindow::sessionCalls() const
{
    QStringList texts;
    for (const Call &call : m_s.server->calls()) {
        if (call.connectionId == m_s.sessionId)
            texts << call.text;
    }
    return texts;
}

QStringList TestSpaceWindow::otherCalls() const
{
    QStringList texts;
    for (const Call &call : m_s.server->calls()) {
        if (call.connectionId != m_s.sessionId)
            texts << call.text;
    }
    return texts;
}

TFrmSpace *TestSpaceWindow::open()
{
    ShowSpaceUsage(m_s.review->miSpaceusage);
    const auto forms = m_s.review->findChildren<TFrmSpace *>();
    return forms.isEmpty() ? nullptr : forms.last();
}

void TestSpaceWindow::openingReadsTheDatabasePageOnly()
{
    guardTest([&] {
        TFrmSpace *form = open();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("Space usage"));
        QVERIFY(!m_s.review->miSpaceusage->isEnabled());
        // The summary and the file statistics on connections of their own, on the same
        // database; the description and the log on the session.
        QCOMPARE(otherCalls(), QStringList({"DBCC showfilestats", "sp_spaceused", "DBCC showfilestats"}));
        QCOMPARE(sessionCalls(), QStringList({"sp_helpdb 'Sales'", "DBCC SQLPERF ( LOGSPACE )"}));
        QVERIFY(m_errorWindows.isEmpty());

        // Data and indexes of the tables; Sales_Data has 320 extents, 30 in use: 290 free of 64 KB.
        QCOMPARE(form->ui->stData->text(), QStringLiteral("1,080"));
        QCOMPARE(form->ui->stIndex->text(), QStringLiteral("384"));
        QCOMPARE(form->ui->stUnused->text(), QStringLiteral("18,560"));
        QCOMPARE(form->PieValues(), QList<double>({1080, 384, 18560}));

        // The files as the databases window sizes them: 2,560 and 640 pages.
        const TFrameDBFiles *frame = form->ui->Frame;
        QTableWidget *grid = frame->ui->dbgFiles;
        QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Allocated : Free space (KB)"));
        QCOMPARE(gridColumn(grid, 0), QStringList({"Sales_Data", "Sales_Log"}));
        QCOMPARE(gridColumn(grid, 2), QStringList({"PRIMARY", ""}));
        QCOMPARE(gridColumn(grid, 3), QStringList({"20,480 : 18,560", "5,120"}));
        QCOMPARE(gridColumn(grid, 7), QStringList({"data only", "log only"}));
        QCOMPARE(frame->Files().at(0).PERCENT, 30.0 / 320.0);
        QCOMPARE(frame->ui->stSize->text(), QStringLiteral("5,120.00"));
        QCOMPARE(frame->ui->stFree->text(), QStringLiteral("3,955.20"));
        QCOMPARE(frame->LogUsage, 0.2275);

        // The other pages wait for their buttons.
        QVERIFY(form->TableRows().isEmpty());
        QVERIFY(form->IndexRows().isEmpty());
        QCOMPARE(form->ui->dbgTables->rowCount(), 0);

        // The grid draws "n/a" on grey for the log (scrolled to it: the paths before it are read
        // whole).
        grid->resize(900, 200);
        grid->scrollTo(grid->model()->index(1, 4));
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect log = grid->visualRect(grid->model()->index(1, 4));
        QVERIFY(grid->viewport()->rect().contains(log));
        QCOMPARE(QColor(shot.pixel(log.right() - 3, log.center().y())), QColor(128, 128, 128));

        form->close();
        QTRY_VERIFY(m_s.review->findChildren<TFrmSpace *>().isEmpty());
    });
}

void TestSpaceWindow::filesFrameForOtherDatabases_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("privateCalls");
    QTest::addColumn<QString>("log");
    const auto row = [](const char *tag, const QString &db, const QStringList &calls, const char *log) {
        QTest::newRow(tag) << db << calls << QString::fromLatin1(log);
    };
    row("the session's database in other letters: no USE", "SALES", {"DBCC showfilestats"}, "5,120.00");
    row("another database", "HR", {"USE [HR]", "DBCC showfilestats", "USE [Sales]"}, "1,024.00");
    row("a name with a quote and a bracket", HostileDb,
        {"USE [Q'x]]DB]", "DBCC showfilestats", "USE [Sales]"}, "2,048.00");
}

void TestSpaceWindow::filesFrameForOtherDatabases()
{
    QFETCH(QString, database);
    QFETCH(QStringList, privateCalls);
    guardTest([&] {
        TFrameDBFiles frame;
        db::Results results = m_s.review->Connect->execute(
            QStringLiteral("sp_helpdb [%1]").arg(QString(database).replace("]", "]]")));
        m_s.server->clearCalls();
        frame.DBName = database;
        frame.LogUsage = 0;
        frame.LoadFiles(*results.at(1));
        QCOMPARE(otherCalls(), privateCalls);
        QCOMPARE(sessionCalls(), QStringList({"DBCC SQLPERF ( LOGSPACE )"}));
        QTEST(frame.ui->stSize->text(), "log");
        QVERIFY(frame.FilesOpen());
        QVERIFY(frame.Files().first().PERCENT < 1.0);
        QCOMPARE(frame.Files().last().USAGE, QStringLiteral("log only"));
    });
}

void TestSpaceWindow::frameKeepsLogFiguresWhenTheLogIsMissing()
{
    guardTest([&] {
        TFrameDBFiles frame;
        QCOMPARE(frame.ui->stSize->text(), QStringLiteral("?"));
        // A database that the log report leaves out keeps "?" in both fields.
        m_s.server->prependRule(
            Rule::exact("DBCC SQLPERF ( LOGSPACE )")
                .reply(Reply().resultSet(
                    {Column("Database Name", SqlType::NVarChar, 128), Column("Log Size (MB)", SqlType::Real),
                     Column("Log Space Used (%)", SqlType::Real), Column("Status", SqlType::Int)},
                    {{"master", 1.0, 10.0, 0}})));
        db::Results results = m_s.review->Connect->execute(QStringLiteral("sp_helpdb 'Sales'"));
        frame.DBName = QStringLiteral("Sales");
        frame.LogUsage = 0;
        frame.LoadFiles(*results.at(1));
        QCOMPARE(frame.ui->stSize->text(), QStringLiteral("?"));
        QCOMPARE(frame.ui->stFree->text(), QStringLiteral("?"));
        QCOMPARE(frame.LogUsage, 0.0);
        QCOMPARE(frame.Files().size(), 2);
    });
}

void TestSpaceWindow::summaryOfAFullDatabase()
{
    guardTest([&] {
        m_s.server->prependRule(
            Rule::exact("DBCC showfilestats")
                .reply(Reply().resultSet(
                    {Column("Fileid", SqlType::Int), Column("FileGroup", SqlType::Int),
                     Column("TotalExtents", SqlType::Int), Column("UsedExtents", SqlType::Int),
                     Column("Name", SqlType::NVarChar, 128), Column("FileName", SqlType::NVarChar, 260)},
                    {{1, 1, 320, 320, "Sales_Data", "x"}})));
        TFrmSpace *form = open();
        QVERIFY(form);
        QCOMPARE(form->ui->stUnused->text(), QStringLiteral("0"));
        QCOMPARE(form->PieValues(), QList<double>({1080, 384, 0}));
        QCOMPARE(form->ui->Frame->Files().at(0).SIZE, QStringLiteral("20,480 : 0"));
        // A full data file gets a full black bar.
        QTableWidget *grid = form->ui->Frame->ui->dbgFiles;
        grid->resize(900, 200);
        grid->scrollTo(grid->model()->index(0, 4));
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect full = grid->visualRect(grid->model()->index(0, 4));
        QVERIFY(grid->viewport()->rect().contains(full));
        QCOMPARE(QColor(shot.pixel(full.right() - 3, full.center().y())), QColor(Qt::black));
    });
}

void TestSpaceWindow::updateAndRefresh()
{
    guardTest([&] {
        TFrmSpace *form = open();
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton3, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({"DBCC UPDATEUSAGE (0) WITH NO_INFOMSGS", "sp_helpdb 'Sales'",
                                              "DBCC SQLPERF ( LOGSPACE )"}));
        QCOMPARE(otherCalls(), QStringList({"DBCC showfilestats", "sp_spaceused", "DBCC showfilestats"}));
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton4, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({"sp_helpdb 'Sales'", "DBCC SQLPERF ( LOGSPACE )"}));
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::shrinkPassesAllocatedMegabytes()
{
    guardTest([&] {
        TFrmSpace *form = open();
        QTableWidget *grid = form->ui->Frame->ui->dbgFiles;
        // The data file of 20,480 KB opens the dialog with 20 MB; Apply shrinks it and reports.
        grid->setCurrentCell(0, 0);
        QString file, size;
        m_shrink = [&](TFrmShrink *dialog) {
            file = dialog->ui->edFile->text();
            size = dialog->ui->edSize->text();
            [&] { QVERIFY(dialog->ui->rbTruncateOnly->isChecked()); }();
            dialog->ui->edSize->setText(QStringLiteral("2"));
            dialog->ApplyClick();
            return QDialog::Rejected;
        };
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton5, Qt::LeftButton);
        QCOMPARE(file, QStringLiteral("Sales_Data"));
        QCOMPARE(size, QStringLiteral("20"));
        QCOMPARE(sessionCalls().first(), QStringLiteral("DBCC SHRINKFILE('Sales_Data',2,TRUNCATEONLY)"));
        QCOMPARE(m_boxes,
                 QStringList({"Current size(Pages)=240\r\nMinimum size(Pages)=128\r\nUsed(Pages)=240\r\n"
                              "Estimated(Pages)=240"}));
        // A successful shrink reloads the database page: the file holds its 240 pages now.
        QCOMPARE(sessionCalls().mid(1), QStringList({"sp_helpdb 'Sales'", "DBCC SQLPERF ( LOGSPACE )"}));
        QCOMPARE(gridColumn(grid, 3).first(), QStringLiteral("1,920 : 0"));
        // The databases window, sizing the databases on the same server, sees the smaller file:
        // (240 + 640) pages of 8 KB.
        const db::Results sizes = m_s.review->Connect->execute(DatabaseSizeQuery("Sales"));
        QCOMPARE(sizes.at(0)->value(1).toString(), QStringLiteral("      6.88 MB"));

        // The log row has no colon in its size: its 5,120 KB give 5 MB. Closing without Apply
        // reloads nothing.
        grid->setCurrentCell(1, 0);
        m_shrink = [&](TFrmShrink *dialog) {
            file = dialog->ui->edFile->text();
            size = dialog->ui->edSize->text();
            return QDialog::Rejected;
        };
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton5, Qt::LeftButton);
        QCOMPARE(file, QStringLiteral("Sales_Log"));
        QCOMPARE(size, QStringLiteral("5"));
        QVERIFY(m_s.server->calls().isEmpty());
    });
}

void TestSpaceWindow::shrinkOptionsAndErrors()
{
    guardTest([&] {
        QStringList sent;
        bool result = true;
        m_shrink = [&](TFrmShrink *dialog) {
            // An empty size sends none; "Empty file" with 0 sends both.
            dialog->ui->edSize->clear();
            dialog->ApplyClick();
            dialog->ui->edSize->setText(QStringLiteral("0"));
            dialog->ui->rbEmptyFile->setChecked(true);
            dialog->ApplyClick();
            // A size that is not a whole number sends nothing.
            dialog->ui->edSize->setText(QStringLiteral("1; DROP DATABASE Sales"));
            [&] { QVERIFY_THROWS_EXCEPTION(std::exception, dialog->ApplyClick()); }();
            [&] { QVERIFY(!dialog->Result()); }();
            // A file the server does not know: its error, and no result.
            dialog->ui->edFile->setText(QStringLiteral("Nope'x"));
            dialog->ui->edSize->setText(QStringLiteral("1"));
            [&] { QVERIFY_THROWS_EXCEPTION(db::DbException, dialog->ApplyClick()); }();
            result = dialog->Result();
            return QDialog::Rejected;
        };
        m_s.server->clearCalls();
        const bool shrunk =
            ShowShrinkFile(*m_s.review->Connect, QStringLiteral("Sales_log"), QStringLiteral("1024"));
        QVERIFY(!shrunk);
        QVERIFY(!result);
        QCOMPARE(m_s.server->callTexts(), QStringList({"DBCC SHRINKFILE('Sales_log',TRUNCATEONLY)",
                                                       "DBCC SHRINKFILE('Sales_log',0,EMPTYFILE)",
                                                       "DBCC SHRINKFILE('Nope''x',1,EMPTYFILE)"}));
        QCOMPARE(m_boxes.size(), 2);
        QVERIFY(m_boxes.first().startsWith(QStringLiteral("Current size(Pages)=")));
    });
}

void TestSpaceWindow::shrinkBeforeLoadingDoesNothing()
{
    guardTest([&] {
        auto *form = new TFrmSpace(*m_s.review->Connect, m_s.review->miSpaceusage);
        form->Prepare({}, {}, 8);
        m_shrink = [](TFrmShrink *) {
            qWarning("the shrink dialog opened");
            return QDialog::Rejected;
        };
        form->FlatButton5Click();
        QVERIFY(m_s.server->calls().isEmpty());
        delete form;
    });
}

void TestSpaceWindow::tablesPage()
{
    guardTest([&] {
        TFrmSpace *form = open();
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({tableSpaceBatch()}));
        const QList<TTableSpace> &rows = form->TableRows();
        QCOMPARE(rows.size(), 6);
        QCOMPARE(gridColumn(form->ui->dbgTables, 0),
                 QStringList({"dbo.Customers", "dbo.Products", "dbo.Orders", "dbo.OrderLines", "dbo.Indices",
                              "sales.Customers"}));
        QCOMPARE(gridColumn(form->ui->dbgTables, 3), QStringList({"16", "16", "160", "880", "0", "8"}));
        // The stacked bar follows the current row.
        QCOMPARE(form->TableBarValues(), QList<double>({16, 48, 8}));
        form->ui->dbgTables->setCurrentCell(3, 0);
        QCOMPARE(form->TableBarValues(), QList<double>({880, 232, 88}));

        // Sorting by a title: descending, remembered, and applied again by Refresh.
        form->ui->dbgTables->horizontalHeader()->sectionClicked(2);
        QCOMPARE(form->TableSortField(), QStringLiteral("RESERVED"));
        QCOMPARE(gridColumn(form->ui->dbgTables, 0).first(), QStringLiteral("dbo.OrderLines"));
        QCOMPARE(form->ui->dbgTables->horizontalHeader()->sortIndicatorSection(), 2);
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QCOMPARE(gridColumn(form->ui->dbgTables, 0),
                 QStringList({"dbo.OrderLines", "dbo.Orders", "dbo.Customers", "dbo.Products",
                              "sales.Customers", "dbo.Indices"}));
        form->ui->dbgTables->horizontalHeader()->sectionClicked(0);
        QCOMPARE(gridColumn(form->ui->dbgTables, 0).first(), QStringLiteral("sales.Customers"));
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::tableUpdateAndHostileNames()
{
    guardTest([&] {
        m_s.connectTo(QStringLiteral("HR"));
        TFrmSpace *form = open();
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        const QStringList names = gridColumn(form->ui->dbgTables, 0);
        const int payroll = int(names.indexOf(QStringLiteral("hr.Pay]Roll's")));
        QVERIFY(payroll >= 0);
        form->ui->dbgTables->setCurrentCell(payroll, 0);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnNew, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({"DBCC UPDATEUSAGE (0,'[hr].[Pay]]Roll''s]') WITH NO_INFOMSGS",
                                              tableSpaceBatch()}));
        QCOMPARE(form->ui->dbgTables->currentRow(), payroll);
        QVERIFY(m_errorWindows.isEmpty());

        // A database without user tables gives an empty list.
        m_s.connectTo(HostileDb);
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QCOMPARE(form->ui->dbgTables->rowCount(), 0);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnNew, Qt::LeftButton);
        QVERIFY(m_s.server->calls().isEmpty());
    });
}

void TestSpaceWindow::sessionOnAHostileDatabase()
{
    guardTest([&] {
        // The session's database has a quote and a bracket in its name: it reaches the
        // statements only as a literal, and the private connections open on it by themselves.
        m_s.connectTo(HostileDb);
        TFrmSpace *form = open();
        QVERIFY(form);
        QCOMPARE(sessionCalls(), QStringList({"sp_helpdb 'Q''x]DB'", "DBCC SQLPERF ( LOGSPACE )"}));
        QCOMPARE(otherCalls(), QStringList({"DBCC showfilestats", "sp_spaceused", "DBCC showfilestats"}));
        // Made with 1 MB of data: 16 extents, a quarter of them in use, no tables.
        QCOMPARE(form->ui->stData->text(), QStringLiteral("128"));
        QCOMPARE(form->ui->Frame->ui->stSize->text(), QStringLiteral("2,048.00"));
        QCOMPARE(gridColumn(form->ui->Frame->ui->dbgFiles, 0), QStringList({"Q'x]DB_Data", "Q'x]DB_Log"}));

        // Shrinking its log: the file's name as a literal, the log's 2,048 KB as 2 MB.
        form->ui->Frame->ui->dbgFiles->setCurrentCell(1, 0);
        m_shrink = [](TFrmShrink *dialog) {
            [&] { QCOMPARE(dialog->ui->edSize->text(), QStringLiteral("2")); }();
            dialog->ApplyClick();
            return QDialog::Rejected;
        };
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton5, Qt::LeftButton);
        QCOMPARE(sessionCalls().first(), QStringLiteral("DBCC SHRINKFILE('Q''x]DB_Log',2,TRUNCATEONLY)"));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::indexesPage()
{
    guardTest([&] {
        TFrmSpace *form = open();
        QCOMPARE(form->ui->cbTables->itemText(0), QStringLiteral("<All>"));
        QVERIFY(form->ui->btnDefr->isEnabled());
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({indexSpaceQuery(QStringLiteral("<All>"))}));
        QStringList listed;
        for (const TIndexSpace &i : form->IndexRows())
            listed << i.TBLNAME + u'/' + i.IDXNAME;
        // Clustered checked, statistics unchecked: the auto statistics are left out.
        QCOMPARE(listed, QStringList({"dbo.Customers/PK_Customers", "dbo.Customers/IX_Customers_City",
                                      "dbo.Indices/PK_Indices", "dbo.OrderLines/PK_OrderLines",
                                      "dbo.Orders/PK_Orders", "dbo.Orders/IX_Orders_CustomerID",
                                      "dbo.Orders/IX_Orders_OrderDate", "dbo.Products/PK_Products",
                                      "dbo.Products/UQ_Products_Title", "dbo.Products/ST_Products_Price",
                                      "sales.Customers/Customers", "sales.Customers/IX_sales_Customers"}));
        QVERIFY(form->IndexRows().first().ISCLUST);
        QCOMPARE(form->IndexRows().first().SIZE, 24.0);

        form->ui->cbPrim->setChecked(false);
        form->ui->cbAuto->setChecked(true);
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        listed.clear();
        for (const TIndexSpace &i : form->IndexRows())
            listed << i.IDXNAME;
        QVERIFY(!listed.contains(QStringLiteral("PK_Customers")));
        QVERIFY(listed.contains(QStringLiteral("_WA_Sys_Country_1D7B6025")));

        // One table: the box's text as the name, nothing else.
        form->ui->cbTables->addItem(QStringLiteral("dbo.Orders"));
        form->ui->cbTables->setCurrentText(QStringLiteral("dbo.Orders"));
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({indexSpaceQuery(QStringLiteral("dbo.Orders"))}));
        QVERIFY(sessionCalls().first().contains(
            QStringLiteral(" where sysTableTemp.ObjectsName like 'dbo.Orders'")));
        listed.clear();
        for (const TIndexSpace &i : form->IndexRows())
            listed << i.IDXNAME;
        QCOMPARE(listed, QStringList({"IX_Orders_CustomerID", "IX_Orders_OrderDate"}));

        // Captions without their owner (owners hidden) still filter on owner and name.
        form->Prepare({QStringLiteral("Orders")},
                      {db::ObjectName{QStringLiteral("dbo"), QStringLiteral("Orders")}}, 8);
        form->ui->cbTables->setCurrentIndex(1);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({indexSpaceQuery(QStringLiteral("dbo.Orders"))}));
        listed.clear();
        for (const TIndexSpace &i : form->IndexRows())
            listed << i.IDXNAME;
        QCOMPARE(listed, QStringList({"IX_Orders_CustomerID", "IX_Orders_OrderDate"}));

        // Sorting by size, descending; the status column does not sort.
        form->ui->dbgIdx->horizontalHeader()->sectionClicked(0);
        QCOMPARE(form->IndexSortField(), QString());
        form->ui->dbgIdx->horizontalHeader()->sectionClicked(4);
        QCOMPARE(form->IndexSortField(), QStringLiteral("SIZE"));
        QCOMPARE(form->IndexRows().first().IDXNAME, QStringLiteral("IX_Orders_OrderDate"));
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::indexUpdateKeepsSelectionAndDefragment()
{
    guardTest([&] {
        m_s.connectTo(QStringLiteral("HR"));
        TFrmSpace *form = open();
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        int odd = -1;
        for (int r = 0; r < form->IndexRows().size(); ++r) {
            if (form->IndexRows().at(r).IDXNAME == QStringLiteral("IX ]'x"))
                odd = r;
        }
        QVERIFY(odd >= 0);
        form->ui->dbgIdx->setCurrentCell(odd, 1);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton2, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({"DECLARE @ID INT SELECT @ID=indid FROM sysindexes WHERE "
                                              "id=object_id('[O''Brien].[Odd]]Name]') "
                                              "AND name = 'IX ]''x' \r\nDBCC UPDATEUSAGE "
                                              "(0,'[O''Brien].[Odd]]Name]', @ID) WITH NO_INFOMSGS",
                                              indexSpaceQuery(QStringLiteral("<All>"))}));
        QCOMPARE(form->IndexRows().at(form->ui->dbgIdx->currentRow()).IDXNAME, QStringLiteral("IX ]'x"));

        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnDefr, Qt::LeftButton);
        QCOMPARE(sessionCalls().first(),
                 QStringLiteral("DBCC INDEXDEFRAG (0, '[O''Brien].[Odd]]Name]', [IX ]]'x])"));
        QCOMPARE(m_boxes, QStringList({"Pages scanned:12\nPages Pages Moved:3\nPages Pages Removed:1"}));
        QCOMPARE(sessionCalls().size(), 2);
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::defragmentNeedsVersion8()
{
    guardTest([&] {
        // A 7.0 server: the same database page, and no "Defragment".
        QVERIFY(m_s.start(ServerVersion::Sql70));
        TFrmSpace *form = open();
        QVERIFY(!form->ui->btnDefr->isEnabled());
        QCOMPARE(form->ui->stUnused->text(), QStringLiteral("18,560"));
        QCOMPARE(gridColumn(form->ui->Frame->ui->dbgFiles, 3), QStringList({"20,480 : 18,560", "5,120"}));
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::errorsReachTheErrorWindow()
{
    guardTest([&] {
        installStorageTools(*m_s.review);
        m_s.review->SetConnectedUI(true);
        TFrmSpace *form = open();
        m_s.server->prependRule(Rule::exact("DBCC UPDATEUSAGE (0) WITH NO_INFOMSGS")
                                    .reply(Reply().error(945, "Database 'Sales' cannot be opened.", 14)));
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton3, Qt::LeftButton);
        QCOMPARE(m_errorWindows.size(), 1);
        QVERIFY(std::any_of(m_errorWindows.first().cbegin(), m_errorWindows.first().cend(),
                            [](const ErrorRow &r) {
                                return r.second == QStringLiteral("Database 'Sales' cannot be opened.");
                            }));
        // The page is not reloaded after the failure, and the wait window is gone.
        QCOMPARE(m_s.server->callTexts(), QStringList({"DBCC UPDATEUSAGE (0) WITH NO_INFOMSGS"}));
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return w->inherits("TFrmWait") && w->isVisible(); }));

        // sp_spaceused without its second result: the empty figures fail to read, said once.
        m_s.server->prependRule(
            Rule::exact("sp_spaceused")
                .reply(Reply().resultSet({Column("database_name", SqlType::NVarChar, 128)}, {{"Sales"}})));
        m_errorWindows.clear();
        QTest::mouseClick(form->ui->FlatButton4, Qt::LeftButton);
        QCOMPARE(m_errorWindows.size(), 1);

        // Opening fails the same way: the window opens all the same, with what was read, so
        // that its other pages can be used and it can be closed again.
        for (TFrmSpace *f : m_s.review->findChildren<TFrmSpace *>())
            delete f;
        QVERIFY(m_s.review->miSpaceusage->isEnabled());
        QVERIFY_THROWS_EXCEPTION(std::exception, ShowSpaceUsage(m_s.review->miSpaceusage));
        QCOMPARE(m_s.review->findChildren<TFrmSpace *>().size(), 1);
        TFrmSpace *opened = m_s.review->findChildren<TFrmSpace *>().first();
        QVERIFY(opened->isVisible());
        QCOMPARE(gridColumn(opened->ui->Frame->ui->dbgFiles, 0), QStringList({"Sales_Data", "Sales_Log"}));
        QVERIFY(!m_s.review->miSpaceusage->isEnabled());
        opened->close();
        QTRY_VERIFY(m_s.review->miSpaceusage->isEnabled());
    });
}

void TestSpaceWindow::longReadsKeepPainting()
{
    guardTest([&] {
        TFrmSpace *form = open();
        // The table list takes its time: meanwhile the events go on.
        m_s.server->prependRule(
            Rule::regex("(?s)SET NOCOUNT ON .*")
                .times(1)
                .delay(600)
                .reply(Reply().resultSet(
                    {Column("name", SqlType::VarChar, 250), Column("rows", SqlType::Int),
                     Column("reserved", SqlType::VarChar, 254), Column("data", SqlType::VarChar, 256),
                     Column("index_size", SqlType::VarChar, 256), Column("unused", SqlType::VarChar, 256),
                     Column("owner_name", SqlType::NVarChar, 128),
                     Column("table_name", SqlType::NVarChar, 128)},
                    {{"dbo.Slow", 1, "8 KB", "8 KB", "0 KB", "0 KB", "dbo", "Slow"}})));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        timer.stop();
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QCOMPARE(gridColumn(form->ui->dbgTables, 0), QStringList({"dbo.Slow"}));
    });
}

void TestSpaceWindow::launcherOpensOneWindow()
{
    guardTest([&] {
        installStorageTools(*m_s.review);
        m_s.review->SetConnectedUI(true);
        QVERIFY(m_s.review->miSpaceusage->isEnabled());
        m_s.review->miSpaceusage->trigger();
        QCOMPARE(m_s.review->findChildren<TFrmSpace *>().size(), 1);
        QVERIFY(!m_s.review->miSpaceusage->isEnabled());
        m_s.review->findChildren<TFrmSpace *>().first()->close();
        QTRY_VERIFY(m_s.review->findChildren<TFrmSpace *>().isEmpty());
        QVERIFY(m_s.review->miSpaceusage->isEnabled());
    });
}

void TestSpaceWindow::opensAtItsBuiltSize()
{
    guardTest([&] {
        // The database page is read in a local event loop before the window shows; it still
        // opens at the size it was built with, every file row in view.
        m_s.review->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_s.review.get()));
        // Showing the main window restores the stored options: the session's database again.
        m_s.review->FOpts->DBName = QStringLiteral("Sales");
        m_s.review->FOpts->ServerVersion = m_s.major;
        TFrmSpace *form = open();
        QVERIFY(form->isVisible());
        QCOMPARE(form->size(), QSize(800, 560));
        QTableWidget *grid = form->ui->Frame->ui->dbgFiles;
        QVERIFY(grid->visualRect(grid->model()->index(1, 0)).bottom() < grid->viewport()->height());
    });
}

void TestSpaceWindow::tablesOutsideTheCodePageAndWithDots()
{
    guardTest([&] {
        // 日本語 holds a table of that name, one whose name holds a dot and one whose name has
        // blanks at its ends.
        m_s.connectTo(QStringLiteral("日本語"));
        TFrmSpace *form = open();
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({tableSpaceBatch()}));
        QCOMPARE(gridColumn(form->ui->dbgTables, 0),
                 QStringList({"dbo.日本語", "dbo.Report.2026", "dbo. Petty Cash "}));
        QCOMPARE(gridColumn(form->ui->dbgTables, 1), QStringList({"3", "12", "2"}));
        QVERIFY(m_errorWindows.isEmpty());
        // Update sends the name as the server holds it.
        form->ui->dbgTables->setCurrentCell(0, 0);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnNew, Qt::LeftButton);
        QCOMPARE(sessionCalls().first(),
                 QStringLiteral("DBCC UPDATEUSAGE (0,N'[dbo].[日本語]') WITH NO_INFOMSGS"));
        QCOMPARE(form->ui->dbgTables->currentRow(), 0);
        QVERIFY(m_errorWindows.isEmpty());
    });
}

// A table whose name a server would read otherwise without brackets: with a dot inside
// ("dbo.Report.2026" is database dbo, owner Report, object 2026) or with blanks at its ends.
// Every statement of the window that names it gives it as "[owner].[name]", and the lists keep
// its name as it stands.
void TestSpaceWindow::namesThatNeedBrackets_data()
{
    QTest::addColumn<QString>("caption"); // as the lists show the table
    QTest::addColumn<QString>("literal"); // the table in the statements
    QTest::addColumn<QString>("index");   // its one index; a heap's is the table's own row
    QTest::addColumn<bool>("heap");
    QTest::newRow("dot inside") << "dbo.Report.2026"
                                << "'[dbo].[Report.2026]'"
                                << "Report.2026" << true;
    QTest::newRow("blanks at its ends") << "dbo. Petty Cash "
                                        << "'[dbo].[ Petty Cash ]'"
                                        << "PK_Petty_Cash" << false;
}

void TestSpaceWindow::namesThatNeedBrackets()
{
    QFETCH(QString, caption);
    QFETCH(QString, literal);
    QFETCH(QString, index);
    QFETCH(bool, heap);
    guardTest([&] {
        m_s.connectTo(QStringLiteral("日本語"));
        // The main window's table list, as connecting fills it.
        FillTableBox(m_s.review->cbTables, *m_s.review->Connect, 6, true);
        TFrmSpace *form = open();

        // "Tables": Update names the table, and its row stays the current one.
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        const int row = int(gridColumn(form->ui->dbgTables, 0).indexOf(caption));
        QVERIFY(row >= 0);
        form->ui->dbgTables->setCurrentCell(row, 0);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnNew, Qt::LeftButton);
        QCOMPARE(sessionCalls(),
                 QStringList({"DBCC UPDATEUSAGE (0," + literal + ") WITH NO_INFOMSGS", tableSpaceBatch()}));
        QCOMPARE(form->ui->dbgTables->currentRow(), row);
        QVERIFY(m_errorWindows.isEmpty());

        // "Indexes" of that table alone: the filter takes its name as it stands.
        const int entry = form->ui->cbTables->findData(caption);
        QVERIFY(entry > 0);
        form->ui->cbTables->setCurrentIndex(entry);
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        QCOMPARE(sessionCalls(), QStringList({indexSpaceQuery(caption)}));
        QCOMPARE(form->IndexRows().size(), 1);
        QCOMPARE(form->IndexRows().first().TBLNAME, caption);
        QCOMPARE(form->IndexRows().first().IDXNAME, index);
        form->ui->dbgIdx->setCurrentCell(0, 1);

        // Update of the index's counters.
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->FlatButton2, Qt::LeftButton);
        QCOMPARE(sessionCalls(),
                 QStringList({"DECLARE @ID INT SELECT @ID=indid FROM sysindexes WHERE id=object_id(" +
                                  literal + ") AND name = '" + index + "' \r\nDBCC UPDATEUSAGE (0," +
                                  literal + ", @ID) WITH NO_INFOMSGS",
                              indexSpaceQuery(caption)}));
        QCOMPARE(form->IndexRows().size(), 1);
        QVERIFY(m_errorWindows.isEmpty());

        // Defragment.
        m_s.server->clearCalls();
        QTest::mouseClick(form->ui->btnDefr, Qt::LeftButton);
        QCOMPARE(sessionCalls().value(0), "DBCC INDEXDEFRAG (0, " + literal + ", [" + index + "])");
        if (heap) {
            // A heap has no index to defragment: the server finds the table and says so of the index.
            QCOMPARE(m_errorWindows.size(), 1);
            for (const ErrorRow &error : std::as_const(m_errorWindows.first()))
                QVERIFY2(!error.second.startsWith(QStringLiteral("Could not find a table")),
                         qPrintable(error.second));
        } else {
            QCOMPARE(m_boxes, QStringList({"Pages scanned:12\nPages Pages Moved:3\nPages Pages Removed:1"}));
            QCOMPARE(sessionCalls(), QStringList({sessionCalls().value(0), indexSpaceQuery(caption)}));
            QVERIFY(m_errorWindows.isEmpty());
        }
    });
}

void TestSpaceWindow::tableWithoutFiguresIsMarked()
{
    guardTest([&] {
        // A table dropped while the batch ran comes back with its name and no figures: it is
        // marked, and the others are listed as usual.
        m_s.server->prependRule(
            Rule::regex("(?s)SET NOCOUNT ON .*")
                .reply(Reply().resultSet(
                    {Column("name", SqlType::NVarChar, 257), Column("rows", SqlType::Int),
                     Column("reserved", SqlType::VarChar, 254), Column("data", SqlType::VarChar, 256),
                     Column("index_size", SqlType::VarChar, 256), Column("unused", SqlType::VarChar, 256),
                     Column("owner_name", SqlType::NVarChar, 128),
                     Column("table_name", SqlType::NVarChar, 128)},
                    {{"dbo.Gone", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), "dbo", "Gone"},
                     {"dbo.Orders", 830, "256 KB", "160 KB", "64 KB", "32 KB", "dbo", "Orders"}})));
        TFrmSpace *form = open();
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QCOMPARE(gridColumn(form->ui->dbgTables, 0), QStringList({"dbo.Gone", "dbo.Orders"}));
        QCOMPARE(gridColumn(form->ui->dbgTables, 1), QStringList({"?", "830"}));
        QCOMPARE(gridColumn(form->ui->dbgTables, 3), QStringList({"?", "160"}));
        QVERIFY(!form->TableRows().first().Measured);
        QVERIFY(form->TableRows().last().Measured);
        QVERIFY(m_errorWindows.isEmpty());
    });
}

void TestSpaceWindow::loginWithoutTheRightKeepsTheWindow()
{
    guardTest([&] {
        // viewer may not read the file statistics: the window opens all the same with the files
        // as listed, the error window gives the server's refusal, and the tables page works.
        m_s.connectTo(QStringLiteral("Sales"), QStringLiteral("viewer"), QStringLiteral("viewer"));
        QVERIFY_THROWS_EXCEPTION(db::DbException, ShowSpaceUsage(m_s.review->miSpaceusage));
        TFrmSpace *form = m_s.review->findChildren<TFrmSpace *>().value(0);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(gridColumn(form->ui->Frame->ui->dbgFiles, 3), QStringList({"20480 KB", "5,120"}));
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QCOMPARE(form->TableRows().size(), 6);
        // Update needs the database's owner: refused, said, and the page stays.
        m_errorWindows.clear();
        QTest::mouseClick(form->ui->btnNew, Qt::LeftButton);
        QCOMPARE(m_errorWindows.size(), 1);
        QVERIFY(std::any_of(
            m_errorWindows.first().cbegin(), m_errorWindows.first().cend(), [](const ErrorRow &r) {
                return r.second ==
                       QStringLiteral("User 'guest' does not have permission to run DBCC updateusage.");
            }));
        QCOMPARE(form->TableRows().size(), 6);
    });
}

void TestSpaceWindow::nothingIsCutOff_data()
{
    QTest::addColumn<QString>("database");
    for (const char *name : {"Sales", "HR", "日本語"})
        QTest::newRow(name) << QString::fromUtf8(name);
    QTest::newRow("quote and bracket") << HostileDb;
}

void TestSpaceWindow::nothingIsCutOff()
{
    // At its default size, with every page read: the files, the tables and the indexes read
    // whole, and so do titles, tabs and buttons.
    QFETCH(QString, database);
    guardTest([&] {
        m_s.connectTo(database);
        TFrmSpace *form = open();
        QVERIFY(form);
        QTest::mouseClick(form->ui->btnEdit, Qt::LeftButton);
        QTest::mouseClick(form->ui->FlatButton1, Qt::LeftButton);
        QVERIFY(m_errorWindows.isEmpty());
        QStringList cut;
        QTabWidget *pages = form->ui->PageControl1;
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            cut << TextFits::cutOffShown(form);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    });
}

void TestSpaceWindow::filesColumnsKeepTheirDesignedWidths()
{
    guardTest([&] {
        // The files grid's columns grow with their texts and never shrink below the widths they
        // were designed with: here the paths' column grows, the names' keeps its width.
        m_s.connectTo(HostileDb);
        TFrmSpace *form = open();
        QTableWidget *grid = form->ui->Frame->ui->dbgFiles;
        QHeaderView *header = grid->horizontalHeader();
        const int designed[] = {131, 105, 85, 150, 211, 80, 51, 52};
        for (int c = 0; c < 8; ++c)
            QVERIFY2(header->sectionSize(c) >= designed[c], qPrintable(QString::number(c)));
        QCOMPARE(header->sectionSize(0), 131);
        QVERIFY(header->sectionSize(1) > 105);
        QCOMPARE(header->sectionSize(1), static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(1));

        // In a window wider than the columns need, "Usage" fills the rest of the grid; made
        // narrow again, it keeps its texts whole and the grid scrolls.
        const int needed = header->sectionSize(7);
        form->resize(header->length() + 400, form->height());
        QTRY_COMPARE(header->sectionPosition(7) + header->sectionSize(7), grid->viewport()->width());
        QVERIFY(header->sectionSize(7) > needed);
        form->resize(800, form->height());
        QTRY_COMPARE(header->sectionSize(7), needed);
        QVERIFY(header->length() > grid->viewport()->width());
    });
}

BRONTAL_TEST_MAIN(TestSpaceWindow)
#include "tst_space_window.moc"

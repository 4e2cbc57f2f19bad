// The table data view on the main window's "View" page and in Data View windows, against the
// stand-in's sample server: opening, write-back under each lock type, batches and their
// conflicts, the questions before pending changes could be lost, the filter and the chooser.
#include "db/Connection.h"
#include "db/RecordsetModel.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/TextFits.h"
#include "ui_FrmChkList.h"
#include "ui_FrmData.h"
#include "ui_FrmFiledList.h"
#include "ui_FrmFltr.h"
#include "ui_FrmPop.h"
#include "ui_FrmSeek.h"
#include "ui_FrmToXls.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/data/FrmChkList.h"
#include "workbench/data/FrmData.h"
#include "workbench/data/FrmFltr.h"
#include "workbench/data/TableDataRules.h"
#include "workbench/data/TableDataView.h"
#include "workbench/data/excel/FrmToXls.h"
#include "workbench/data/export/ExportCommands.h"
#include "workbench/data/seek/FrmSeek.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/FrmPop.h"
#include "workbench/session/ReviewConnectHost.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/SqlPage.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Standin;

namespace
{

const QString PayRoll = QStringLiteral("hr.Pay]Roll's");
const QString SelectPayRoll = QStringLiteral("SELECT TOP 100 * FROM [hr].[Pay]]Roll's]");
const QString KeysPayRoll =
    QStringLiteral("EXEC sp_pkeys @table_name = N'Pay]Roll''s', @table_owner = N'hr'");
const QString SelectDepartments = QStringLiteral("SELECT TOP 100 * FROM [dbo].[Departments]");
const QString KeysDepartments =
    QStringLiteral("EXEC sp_pkeys @table_name = N'Departments', @table_owner = N'dbo'");
const QString UpdateName =
    QStringLiteral("UPDATE [hr].[Pay]]Roll's] SET [Name]]x] = N'Bo''b' WHERE [ID] = 1");

enum class Op { EditText, EditNull, EditBinary, EditDate, EditDecimal, Insert, Delete };
enum class Action { OtherTable, Refresh, LockType, Disconnect, Reconnect, CloseDataView, ReconnectDataView };
// What moves the current record before a command on the current row.
enum class Move { Search, Order, Filter, Delete, CancelNewRow, LeaveNewRow };
enum class Command { Delete, Edit };
// What lets go of a new row without Enter on it.
enum class Release {
    Refresh,
    MoveAway,
    OtherTable,
    LockType,
    Disconnect,
    OtherDatabase,
    CloseDataView,
    BatchQuestion,
    UpdateBatch,
    Escape
};

// Every modal box that comes up: its text, answered from a list (the last answer repeats); the
// error window's rows too.
struct Boxes {
    QStringList shown;
    QList<QList<ErrorRow>> errorWindows;
    QList<int> answers{QMessageBox::Yes};
    std::function<int(QDialog *)> other;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            shown << message->text();
            return answers.size() > 1 ? answers.takeFirst() : answers.first();
        }
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            shown << QStringLiteral("error window");
            errorWindows << error->Rows();
            return int(QDialog::Rejected);
        }
        return other ? other(box) : int(QDialog::Rejected);
    }};
};

// The connect popup over the main window, filled in for the stand-in's HR database, its button
// down as the session it stands for is connected.
struct Popup {
    Popup(TFrmReview *window, const QString &settingsFile, quint16 port)
        : settings(settingsFile, QSettings::IniFormat), host(*window), pop(host, settings, window)
    {
        FrmPop = &pop;
        pop.ui()->btnConnect->setChecked(true);
        pop.ui()->edSrvName->setText(QStringLiteral("127.0.0.1,%1").arg(port));
        pop.ui()->cbDbName->setEditText(QStringLiteral("HR"));
        pop.ui()->edUser->setText(QStringLiteral("sa"));
        pop.ui()->edPass->setText(QStringLiteral("brontal"));
    }
    ~Popup() { FrmPop = nullptr; }
    QSettings settings;
    ReviewConnectHost host;
    TFrmPop pop;
};

} // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Move)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Release)
Q_DECLARE_METATYPE(db::LockType)
Q_DECLARE_METATYPE(Standin::Reply)

class TestDataView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensByOwnerAndName();
    void rowLimit_data();
    void rowLimit();
    void writeBack_data();
    void writeBack();
    void readOnlyLockTypesSendNothing_data();
    void readOnlyLockTypesSendNothing();
    void conflictKeepsTheEditForResending();
    void batchFailureIsReported();
    void cancelBatchRestoresTheRows();
    void showModified();
    void pendingChangesAsk_data();
    void pendingChangesAsk();
    void lostLinkKeepsPendingChanges_data();
    void lostLinkKeepsPendingChanges();
    void lostLinkKeepsTheRowsRead();
    void lockTypeNoKeepsTheOldType();
    void formViewWritesWhatChanged();
    void f5ReopensOnlyOnTheTablePage();
    void systemTablesToggle();
    void viewDataFromTheTree();
    void filter_data();
    void filter();
    void filterDialogFitsItsTexts_data();
    void filterDialogFitsItsTexts();
    void chooserAndIndexFieldsSortOnTheClient();
    void chooserCloseKeepsTheLastChoice();
    void dataViewWindows();
    void dataViewIndexFieldError();
    void dataViewSearchesItsOwnTable();
    void dataViewWithoutSessionLeavesNoWindow();
    void dataViewExportsItsTableAsText();
    void dataViewExportsToExcelAndInsertScript();
    void rowsShowAsTheyArriveAndEditsWait();
    void anotherTableStopsARunningFetch();
    void closingADataViewStopsItsFetch();
    void failureAfterTheFirstRowsKeepsThem();
    void batchRereadKeepsOrderAndRecord();
    void failedEditKeepsTheTypedValue_data();
    void writeBackWithoutKey_data();
    void writeBackWithoutKey();
    void failedEditKeepsTheTypedValue();
    void gridEditsAreReadBackAfterRefresh_data();
    void gridEditsAreReadBackAfterRefresh();
    void rollbackTransactionUndoesAGridEdit();
    void commandsActOnTheHighlightedRow_data();
    void commandsActOnTheHighlightedRow();
    void newRowGoesOnlyWithAValue_data();
    void newRowGoesOnlyWithAValue();

private:
    static QString connectionString(const QString &database, quint16 port);
    void connectTo(const QString &database);
    // The rows a query reads on a connection of its own, the columns of each joined by "|".
    QStringList serverRows(const QString &database, const QString &select) const;
    void choose(QComboBox *box, const QString &caption);
    db::Recordset &table() const { return *m_window->FTableData->table(); }
    // Waits until every table view has all its rows.
    void settle();
    QAbstractItemModel *grid() const { return m_window->DBGridEh->model(); }
    QModelIndex cell(int row, const QString &field) const
    {
        return grid()->index(row, table().fieldIndex(field));
    }
    void setLockType(db::LockType type);
    void apply(Op op);
    // Double-clicks the grid's cell, types the text over what its editor shows and presses Enter
    // (the View page's grid unless another is given).
    void typeInCell(const QModelIndex &index, const QString &text, QTableView *view = nullptr);
    // F2 on the grid's current cell, the text typed over what its editor shows, Enter.
    void typeInCurrentCell(QTableView *view, const QString &text);
    // The grid's rows, the given fields of each joined by "|".
    QStringList gridRows(const QStringList &fields) const;

    Server m_server;
    QTemporaryDir m_config;
    TFrmReview *m_window = nullptr;
    QStringList m_errors;
};

void TestDataView::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
}

void TestDataView::init()
{
    m_server.setScenario(SampleServer::scenario(ServerVersion::Sql2000));
    m_window = new TFrmReview;
    m_errors.clear();
    setAppExceptionHandler(
        [this](QObject *, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    m_window->resize(1000, 700);
    m_window->show();
    m_window->edMaxRec->setText(QStringLiteral("100"));
    connectTo(QStringLiteral("HR"));
}

void TestDataView::cleanup()
{
    for (TFrmData *window : m_window->pnlBigDock->findChildren<TFrmData *>())
        delete window;
    for (TFrmData *window : m_window->pnlDocSite->findChildren<TFrmData *>())
        delete window;
    delete m_window;
    m_window = nullptr;
    setAppExceptionHandler({});
}

QString TestDataView::connectionString(const QString &database, quint16 port)
{
    return QStringLiteral(
               "Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=%2;User ID=sa;Password=brontal")
        .arg(port)
        .arg(database);
}

void TestDataView::connectTo(const QString &database)
{
    m_window->Connect->close();
    m_window->Connect->open(connectionString(database, m_server.port()));
    FillTableBox(m_window->cbTables, *m_window->Connect, 6, true);
    m_server.clearCalls();
}

QStringList TestDataView::serverRows(const QString &database, const QString &select) const
{
    db::Connection reader;
    reader.open(connectionString(database, m_server.port()));
    const db::RecordsetPtr rows = reader.openQuery(select);
    QStringList texts;
    for (int row = 0; row < rows->recordCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < rows->fieldCount(); ++col)
            cells << rows->textAt(row, col);
        texts << cells.join(u'|');
    }
    return texts;
}

void TestDataView::settle()
{
    QList<QPointer<TableDataView>> views{m_window->FTableData};
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *window = qobject_cast<TFrmData *>(widget))
            views << window->View();
    for (const auto &view : std::as_const(views))
        QTRY_VERIFY_WITH_TIMEOUT(!view || !view->isFetching(), 20000);
}

void TestDataView::choose(QComboBox *box, const QString &caption)
{
    const int index = box->findText(caption);
    QVERIFY2(index >= 0, qPrintable(caption));
    box->setCurrentIndex(index);
    emit box->activated(index);
    settle();
}

void TestDataView::setLockType(db::LockType type)
{
    Boxes boxes;
    m_window->cbLock->setCurrentIndex(int(type));
    emit m_window->cbLock->activated(int(type));
    settle();
}

void TestDataView::apply(Op op)
{
    switch (op) {
    case Op::EditText:
        QVERIFY(grid()->setData(cell(0, "Name]x"), QStringLiteral("Bo'b")));
        break;
    case Op::EditNull:
        QVERIFY(grid()->setData(cell(0, "Note's"), QVariant()));
        break;
    case Op::EditBinary:
        QVERIFY(grid()->setData(cell(0, "Photo"), QByteArray::fromHex("01ff00")));
        break;
    case Op::EditDate:
        QVERIFY(grid()->setData(cell(0, "Hired"), QDateTime(QDate(2002, 3, 4), QTime(5, 6, 7, 89))));
        break;
    case Op::EditDecimal:
        QVERIFY(grid()->setData(cell(0, "Rate"), QStringLiteral("987654321098765432.1234567891")));
        break;
    case Op::Insert: {
        m_window->DBGridEh->setFocus();
        m_window->DBGridEh->setCurrentIndex(cell(0, "ID"));
        QTest::keyClick(m_window->DBGridEh, Qt::Key_Insert);
        QCOMPARE(table().state(), db::EditState::Insert);
        QVERIFY(grid()->setData(cell(0, "ID"), 3));
        QVERIFY(grid()->setData(cell(0, "Name]x"), QStringLiteral("Zoë")));
        // Leaving the new record writes it.
        m_window->DBGridEh->setCurrentIndex(cell(1, "ID"));
        QCOMPARE(table().state(), db::EditState::Browse);
        break;
    }
    case Op::Delete: {
        Boxes boxes;
        boxes.answers = {QMessageBox::Ok};
        m_window->DBGridEh->setFocus();
        m_window->DBGridEh->setCurrentIndex(cell(1, "ID"));
        QTest::keyClick(m_window->DBGridEh, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown, QStringList{"Delete record?"});
        break;
    }
    }
}

void TestDataView::typeInCell(const QModelIndex &index, const QString &text, QTableView *view)
{
    if (!view)
        view = m_window->DBGridEh;
    view->setFocus();
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY2(editor && editor != view && view->isAncestorOf(editor), "no cell editor opened");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // A key outside ASCII comes as the keyboard sends it: no key code, only its text.
    for (const QChar ch : text)
        if (ch.unicode() < 0x80)
            QTest::keyClick(editor, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // (The delegate commits after the key, from the event queue.)
    QCoreApplication::processEvents();
}

void TestDataView::typeInCurrentCell(QTableView *view, const QString &text)
{
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    auto *editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!view->viewport()->findChild<QLineEdit *>());
}

QStringList TestDataView::gridRows(const QStringList &fields) const
{
    QStringList rows;
    for (int row = 0; row < grid()->rowCount(); ++row) {
        QStringList cells;
        for (const QString &field : fields)
            cells << grid()->data(cell(row, field)).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

void TestDataView::opensByOwnerAndName()
{
    choose(m_window->cbTables, PayRoll);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), (QStringList{SelectPayRoll, KeysPayRoll}));
    QCOMPARE(grid()->rowCount(), 2);
    QCOMPARE(grid()->data(cell(0, "Name]x")).toString(), QStringLiteral("Ann ]Lee"));
    QCOMPARE(grid()->data(cell(0, "Rate")).toString(), QStringLiteral("123456789012345678.0123456789"));
    QCOMPARE(grid()->data(cell(1, "Rate")).toString(), QString());
    QVERIFY(m_window->feIdxFields->isEnabled());
    QVERIFY(m_window->btnShowFields->isEnabled());
    QVERIFY(m_window->btnIdxAppl->isEnabled());
    QVERIFY(m_window->btnGoSrc->isEnabled());
    QVERIFY(!m_window->btnUpdBatch->isEnabled());
    QVERIFY(m_window->miRange->isEnabled());
    // The data tools of the RecordSet menu work on the open table.
    QCOMPARE(m_window->CurrentData().get(), &table());
    // The form view: a one-line editor for short fields, a memo for long text and decimals.
    QVERIFY(m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("Photo")));
    QVERIFY(m_window->sbByField->findChild<QPlainTextEdit *>(QStringLiteral("Note's")));
    QVERIFY(m_window->sbByField->findChild<QPlainTextEdit *>(QStringLiteral("Rate")));
    QCOMPARE(m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("ID"))->text(), QStringLiteral("1"));
}

void TestDataView::rowLimit_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("errors");
    const auto row = [](const char *tag, const char *limit, const QStringList &sent,
                        const QStringList &errors) {
        QTest::newRow(tag) << QString::fromUtf8(limit) << sent << errors;
    };
    row("1", "1", {"SELECT TOP 1 * FROM [dbo].[Departments]", KeysDepartments}, {});
    row("0 reads every row", "0", {"SELECT * FROM [dbo].[Departments]", KeysDepartments}, {});
    row("not a number", "abc", {}, {"'abc' is not a valid integer value"});
}

void TestDataView::rowLimit()
{
    QFETCH(QString, limit);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, errors);
    m_window->edMaxRec->setText(limit);
    choose(m_window->cbTables, QStringLiteral("dbo.Departments"));
    QCOMPARE(m_errors, errors);
    QCOMPARE(m_server.callTexts(), sent);
    QCOMPARE(table().isOpen(), errors.isEmpty());
}

void TestDataView::writeBack_data()
{
    QTest::addColumn<db::LockType>("lockType");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("statement");
    const auto row = [](const char *tag, db::LockType type, Op op, const QString &statement) {
        QTest::newRow(tag) << type << op << statement;
    };
    const QString target = QStringLiteral("[hr].[Pay]]Roll's]");
    const struct {
        Op op;
        const char *name;
        QString statement;
    } ops[] = {
        {Op::EditText, "text", UpdateName},
        {Op::EditNull, "null", "UPDATE " + target + " SET [Note's] = NULL WHERE [ID] = 1"},
        {Op::EditBinary, "binary", "UPDATE " + target + " SET [Photo] = 0x01ff00 WHERE [ID] = 1"},
        {Op::EditDate, "date", "UPDATE " + target + " SET [Hired] = '20020304 05:06:07.089' WHERE [ID] = 1"},
        {Op::EditDecimal, "decimal",
         "UPDATE " + target + " SET [Rate] = 987654321098765432.1234567891 WHERE [ID] = 1"},
        {Op::Insert, "insert", "INSERT INTO " + target + " ([ID], [Name]]x]) VALUES (3, N'Zoë')"},
        {Op::Delete, "delete", "DELETE FROM " + target + " WHERE [ID] = 2"},
    };
    for (const auto type :
         {db::LockType::Pessimistic, db::LockType::Optimistic, db::LockType::BatchOptimistic}) {
        const QString lock =
            QStringList{"", "", "Pessimistic", "Optimistic", "BatchOptimistic"}.at(int(type));
        for (const auto &op : ops)
            row(qPrintable(lock + ", " + op.name), type, op.op, op.statement);
    }
}

void TestDataView::writeBack()
{
    QFETCH(db::LockType, lockType);
    QFETCH(Op, op);
    QFETCH(QString, statement);
    setLockType(lockType);
    choose(m_window->cbTables, PayRoll);
    m_server.clearCalls();
    apply(op);
    QCOMPARE(m_errors, QStringList());
    if (lockType == db::LockType::BatchOptimistic) {
        // Held until the batch goes, the row coloured, the batch buttons alive.
        QCOMPARE(m_server.callTexts(), QStringList());
        QVERIFY(m_window->btnUpdBatch->isEnabled());
        QVERIFY(m_window->btnCancelBatch->isEnabled());
        QVERIFY(m_window->btnBatchFlt->isEnabled());
        QCOMPARE(table().pendingCount(), 1);
        m_window->btnUpdBatch->click();
        settle();
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(m_server.callTexts(), (QStringList{statement, SelectPayRoll, KeysPayRoll}));
        QVERIFY(!m_window->btnUpdBatch->isEnabled());
        QCOMPARE(table().pendingCount(), 0);
    } else {
        QCOMPARE(m_server.callTexts(), QStringList{statement});
    }
}

void TestDataView::readOnlyLockTypesSendNothing_data()
{
    QTest::addColumn<db::LockType>("lockType");
    QTest::newRow("ReadOnly") << db::LockType::ReadOnly;
    QTest::newRow("Unspecified") << db::LockType::Unspecified;
}

void TestDataView::readOnlyLockTypesSendNothing()
{
    QFETCH(db::LockType, lockType);
    setLockType(lockType);
    choose(m_window->cbTables, PayRoll);
    // Without edits nothing asks for the key.
    QCOMPARE(m_server.callTexts(), QStringList{SelectPayRoll});
    m_server.clearCalls();
    QVERIFY(!(grid()->flags(cell(0, "Name]x")) & Qt::ItemIsEditable));
    QVERIFY(!grid()->setData(cell(0, "Name]x"), QStringLiteral("x")));
    QTest::keyClick(m_window->DBGridEh, Qt::Key_Insert);
    QCOMPARE(table().state(), db::EditState::Browse);
    QCOMPARE(m_server.callTexts(), QStringList());
}

void TestDataView::conflictKeepsTheEditForResending()
{
    setLockType(db::LockType::BatchOptimistic);
    choose(m_window->cbTables, PayRoll);
    apply(Op::EditText);
    m_server.clearCalls();
    m_server.prependRule(Rule::normalized(UpdateName).reply(Reply().rowCount(0)).times(1));
    m_window->btnUpdBatch->click();
    QCOMPARE(m_errors, QStringList{"Execute SQL Error!"});
    QCOMPARE(m_server.callTexts(), QStringList{UpdateName});
    // The edit stays, shown and pending, and the button sends it again.
    QCOMPARE(table().pendingCount(), 1);
    QCOMPARE(grid()->data(cell(0, "Name]x")).toString(), QStringLiteral("Bo'b"));
    QVERIFY(m_window->btnUpdBatch->isEnabled());
    m_errors.clear();
    m_server.clearCalls();
    m_window->btnUpdBatch->click();
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), (QStringList{UpdateName, SelectPayRoll, KeysPayRoll}));
    QCOMPARE(table().pendingCount(), 0);
}

void TestDataView::batchFailureIsReported()
{
    setLockType(db::LockType::BatchOptimistic);
    choose(m_window->cbTables, PayRoll);
    apply(Op::EditText);
    m_server.prependRule(
        Rule::normalized(UpdateName)
            .reply(Reply().error(
                547, QStringLiteral("UPDATE statement conflicted with COLUMN CHECK constraint."), 16)));
    m_window->btnUpdBatch->click();
    QCOMPARE(m_errors, QStringList{"Execute SQL Error!"});
    QCOMPARE(table().pendingCount(), 1);
    QVERIFY(m_window->btnUpdBatch->isEnabled());
}

void TestDataView::cancelBatchRestoresTheRows()
{
    setLockType(db::LockType::BatchOptimistic);
    choose(m_window->cbTables, PayRoll);
    apply(Op::EditText);
    apply(Op::Insert);
    QCOMPARE(grid()->rowCount(), 3);
    m_server.clearCalls();
    m_window->btnCancelBatch->click();
    QCOMPARE(m_server.callTexts(), QStringList());
    QCOMPARE(grid()->rowCount(), 2);
    QCOMPARE(grid()->data(cell(0, "Name]x")).toString(), QStringLiteral("Ann ]Lee"));
    QVERIFY(!m_window->btnUpdBatch->isEnabled());
    QCOMPARE(table().pendingCount(), 0);
}

void TestDataView::showModified()
{
    setLockType(db::LockType::BatchOptimistic);
    choose(m_window->cbTables, PayRoll);
    QVERIFY(grid()->setData(cell(1, "Name]x"), QStringLiteral("Cy")));
    m_window->btnBatchFlt->click();
    QCOMPARE(grid()->rowCount(), 1);
    QCOMPARE(grid()->data(cell(0, "ID")).toString(), QStringLiteral("2"));
    m_window->btnBatchFlt->click();
    QCOMPARE(grid()->rowCount(), 2);
    // Sending the batch leaves no pending row: the button comes up with the others dead.
    m_window->btnBatchFlt->click();
    QCOMPARE(grid()->rowCount(), 1);
    m_window->btnUpdBatch->click();
    settle();
    QCOMPARE(m_errors, QStringList());
    QVERIFY(!m_window->btnBatchFlt->isChecked());
    QVERIFY(!m_window->btnBatchFlt->isEnabled());
    QCOMPARE(grid()->rowCount(), 2);
}

void TestDataView::pendingChangesAsk_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("pendingAfter");
    const auto row = [](const char *tag, Action action, int answer, const QStringList &sent, int pending) {
        QTest::newRow(tag) << action << answer << sent << pending;
    };
    const int yes = QMessageBox::Yes, no = QMessageBox::No, cancel = QMessageBox::Cancel;
    row("another table, cancel", Action::OtherTable, cancel, {}, 1);
    row("another table, no", Action::OtherTable, no, {SelectDepartments, KeysDepartments}, 0);
    row("another table, yes", Action::OtherTable, yes, {UpdateName, SelectDepartments, KeysDepartments}, 0);
    row("refresh, cancel", Action::Refresh, cancel, {}, 1);
    row("refresh, yes", Action::Refresh, yes, {UpdateName, SelectPayRoll, KeysPayRoll}, 0);
    row("lock type, cancel", Action::LockType, cancel, {}, 1);
    row("lock type, no", Action::LockType, no, {SelectPayRoll, KeysPayRoll}, 0);
    row("disconnect, cancel", Action::Disconnect, cancel, {}, 1);
    row("disconnect, no", Action::Disconnect, no, {}, 0);
    row("disconnect, yes", Action::Disconnect, yes, {UpdateName}, 0);
    row("connecting again, cancel", Action::Reconnect, cancel, {}, 1);
    row("closing a data view, cancel", Action::CloseDataView, cancel, {}, 1);
    row("closing a data view, no", Action::CloseDataView, no, {}, 0);
    row("closing a data view, yes", Action::CloseDataView, yes, {UpdateName}, 0);
    // A connect closes the Data View windows: it asks for theirs too.
    row("connecting again over a data view, cancel", Action::ReconnectDataView, cancel, {}, 1);
    row("connecting again over a data view, no", Action::ReconnectDataView, no, {}, 0);
    row("connecting again over a data view, yes", Action::ReconnectDataView, yes, {UpdateName}, 0);
}

void TestDataView::pendingChangesAsk()
{
    QFETCH(Action, action);
    QFETCH(int, answer);
    QFETCH(QStringList, sent);
    QFETCH(int, pendingAfter);
    setLockType(db::LockType::BatchOptimistic);
    QPointer<TFrmData> window;
    // Held here: a refresh reads the table into a new recordset.
    db::RecordsetPtr edited;
    if (action == Action::CloseDataView || action == Action::ReconnectDataView) {
        window = ShowDataView(db::ObjectName(QStringLiteral("hr"), QStringLiteral("Pay]Roll's")));
        settle();
        Boxes boxes;
        window->cbLock->setCurrentIndex(4);
        emit window->cbLock->activated(4);
        settle();
        edited = window->View()->table();
        QVERIFY(
            window->DBGrid->model()->setData(window->DBGrid->model()->index(0, 1), QStringLiteral("Bo'b")));
    } else {
        choose(m_window->cbTables, PayRoll);
        edited = m_window->FTableData->table();
        apply(Op::EditText);
    }
    QCOMPARE(edited->pendingCount(), 1);
    m_server.clearCalls();

    // The connect popup, for the rows that disconnect or connect again.
    Popup popup(m_window, m_config.filePath(QStringLiteral("popup.ini")), m_server.port());
    TFrmPop &pop = popup.pop;

    Boxes boxes;
    boxes.answers = action == Action::LockType ? QList<int>{QMessageBox::Yes, answer} : QList<int>{answer};
    switch (action) {
    case Action::OtherTable:
        choose(m_window->cbTables, QStringLiteral("dbo.Departments"));
        break;
    case Action::Refresh:
        m_window->DBGridEh->setFocus();
        QTest::keyClick(m_window->DBGridEh, Qt::Key_F5);
        settle();
        break;
    case Action::LockType:
        m_window->cbLock->setCurrentIndex(3);
        emit m_window->cbLock->activated(3);
        settle();
        break;
    case Action::Disconnect:
        m_window->Disconnect1Click();
        QCOMPARE(m_window->Connect->isOpen(), answer == QMessageBox::Cancel);
        QCOMPARE(pop.ui()->btnConnect->isChecked(), answer == QMessageBox::Cancel);
        QCOMPARE(table().isOpen(), answer == QMessageBox::Cancel);
        break;
    case Action::Reconnect:
        QTest::keyClick(pop.ui()->edPass, Qt::Key_Return);
        settle();
        QVERIFY(m_window->Connect->isOpen());
        QVERIFY(pop.ui()->btnConnect->isChecked());
        QVERIFY(table().isOpen());
        break;
    case Action::CloseDataView:
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.isNull(), answer != QMessageBox::Cancel);
        break;
    case Action::ReconnectDataView:
        QTest::keyClick(pop.ui()->edPass, Qt::Key_Return);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_window->Connect->isOpen());
        QCOMPARE(window.isNull(), answer != QMessageBox::Cancel);
        // (The connect reads its own catalogue; only the table's statements count below.)
        break;
    }
    QCOMPARE(m_errors, QStringList());
    const QString question = QStringLiteral("The table has changes that have not been sent to the server (1 "
                                            "rows).\nSend them now?");
    QCOMPARE(boxes.shown.last(), question);
    QStringList calls = m_server.callTexts();
    if (action == Action::ReconnectDataView)
        calls = calls.filter(QStringLiteral("Pay]]Roll's"));
    QCOMPARE(calls, sent);
    if ((action != Action::CloseDataView && action != Action::Disconnect &&
         action != Action::ReconnectDataView) ||
        answer == QMessageBox::Cancel)
        QCOMPARE(edited->pendingCount(), pendingAfter);
    if (action == Action::OtherTable && answer == QMessageBox::Cancel) {
        QCOMPARE(m_window->cbTables->currentText(), PayRoll);
        QCOMPARE(m_window->FTableData->tableName(),
                 db::ObjectName(QStringLiteral("hr"), QStringLiteral("Pay]Roll's")));
    }
    if (action == Action::LockType && answer == QMessageBox::Cancel) {
        QCOMPARE(m_window->cbLock->currentText(), QStringLiteral("BatchOptimistic"));
        QCOMPARE(table().lockType(), db::LockType::BatchOptimistic);
    }
}

// The server goes with batch changes pending: Update stops at the row it was lost on and says
// once that the connection was lost (one entry in the error window), and every change it did not
// send stays in the grid, pending and not taken for a conflict, while the window shows itself
// disconnected, without a question. Connected again, Update sends each change the server did not
// take, once.
void TestDataView::lostLinkKeepsPendingChanges_data()
{
    QTest::addColumn<int>("pending");
    // 0: the server is gone before Update; k: it goes while the k-th change waits for its answer.
    QTest::addColumn<int>("lostAt");
    QTest::addColumn<QString>("database"); // connected again to it
    QTest::newRow("one, server gone before") << 1 << 0 << "HR";
    QTest::newRow("two, server gone before") << 2 << 0 << "HR";
    QTest::newRow("two, lost at the second") << 2 << 2 << "HR";
    QTest::newRow("five, server gone before") << 5 << 0 << "HR";
    QTest::newRow("five, lost at the first") << 5 << 1 << "HR";
    QTest::newRow("five, lost at the fourth") << 5 << 4 << "HR";
    // Connected again elsewhere, the changes are not sent there; they stay.
    QTest::newRow("two, connected again to another database") << 2 << 0 << "Sales";
}

void TestDataView::lostLinkKeepsPendingChanges()
{
    QFETCH(int, pending);
    QFETCH(int, lostAt);
    QFETCH(QString, database);
    const quint16 port = m_server.port();
    const auto serverBack = qScopeGuard([&] {
        if (!m_server.isRunning())
            m_server.start(port);
    });
    Popup popup(m_window, m_config.filePath(QStringLiteral("popup.ini")), port);
    TFrmPop &pop = popup.pop;

    setLockType(db::LockType::BatchOptimistic);
    choose(m_window->cbTables, PayRoll);
    // Both rows edited, then new rows inserted: the statements in the order the batch sends them.
    const QString target = QStringLiteral("[hr].[Pay]]Roll's]");
    QStringList statements;
    for (int id = 1; id <= qMin(pending, 2); ++id) {
        QVERIFY(grid()->setData(cell(id - 1, "Name]x"), QStringLiteral("A%1").arg(id)));
        statements << QStringLiteral("UPDATE %1 SET [Name]]x] = N'A%2' WHERE [ID] = %2").arg(target).arg(id);
    }
    for (int id = 3; id <= pending; ++id) {
        m_window->DBGridEh->setFocus();
        m_window->DBGridEh->setCurrentIndex(cell(0, "ID"));
        QTest::keyClick(m_window->DBGridEh, Qt::Key_Insert);
        QVERIFY(grid()->setData(cell(0, "ID"), id));
        QVERIFY(grid()->setData(cell(0, "Name]x"), QStringLiteral("N%1").arg(id)));
        m_window->DBGridEh->setCurrentIndex(cell(1, "ID"));
        statements
            << QStringLiteral("INSERT INTO %1 ([ID], [Name]]x]) VALUES (%2, N'N%2')").arg(target).arg(id);
    }
    QCOMPARE(table().pendingCount(), pending);
    const int rows = grid()->rowCount();
    m_server.clearCalls();

    Boxes boxes;
    boxes.answers = {QMessageBox::Cancel};
    // Failures reach the main window's own handler, which shows the error window.
    setAppExceptionHandler([this](QObject *sender, const std::exception &e) {
        m_errors << QString::fromUtf8(e.what());
        m_window->HandleAppException(sender, e);
    });
    std::thread stopper;
    if (lostAt == 0) {
        m_server.stop();
    } else {
        m_server.prependRule(Rule::normalized(statements[lostAt - 1]).reply(Reply().delay(20000)).times(1));
        stopper = std::thread([&] {
            m_server.waitForCalls(lostAt, 10000);
            m_server.stop();
        });
    }
    m_window->btnUpdBatch->click();
    if (stopper.joinable())
        stopper.join();
    QTRY_VERIFY(!pop.ui()->btnConnect->isChecked());
    QCOMPARE(m_errors, QStringList{"The connection to the server was lost."});
    // No question: the one error window, with the one entry.
    QCOMPARE(boxes.shown, QStringList{"error window"});
    QCOMPARE(boxes.errorWindows.size(), 1);
    QCOMPARE(boxes.errorWindows.first().size(), 1);
    QCOMPARE(boxes.errorWindows.first().first().second,
             QStringLiteral("The connection to the server was lost."));
    boxes.shown.clear();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("BrontalMS"));
    // What the server took is no longer pending; the rest is, as before.
    const int sent = qMax(0, lostAt - 1);
    QCOMPARE(m_server.callTexts(), statements.mid(0, lostAt));
    QVERIFY(table().isOpen());
    QCOMPARE(grid()->rowCount(), rows);
    QCOMPARE(table().pendingCount(), pending - sent);
    QVERIFY(m_window->btnUpdBatch->isEnabled());
    int marked = 0;
    for (int row = 0; row < rows; ++row)
        if (db::RecordStatus(grid()->index(row, 0).data(db::RecordsetModel::RecordStatusRole).toInt()) !=
            db::RecordStatus::Unmodified)
            ++marked;
    QCOMPARE(marked, pending - sent);
    // Row by row: each change sent is done with; each unsent one still shows as edited or new,
    // and none is taken for a conflict.
    QVERIFY(table().conflicts().isEmpty());
    for (int row = 0; row < rows; ++row) {
        const int id = grid()->data(cell(row, "ID")).toInt();
        const auto status =
            db::RecordStatus(grid()->index(row, 0).data(db::RecordsetModel::RecordStatusRole).toInt());
        const db::RecordStatus unsent = id <= 2 ? db::RecordStatus::Modified : db::RecordStatus::New;
        QCOMPARE(status, id > pending || id <= sent ? db::RecordStatus::Unmodified : unsent);
    }

    // The server back, connected again (F10, Enter): the changes are still there, and Update
    // sends those the server did not take.
    QString why;
    QVERIFY2(m_server.start(port, &why), qPrintable(why));
    pop.ui()->cbDbName->setEditText(database);
    QTest::keyClick(pop.ui()->edPass, Qt::Key_Return);
    QVERIFY(m_window->Connect->isOpen());
    QCOMPARE(boxes.shown, QStringList());
    QCOMPARE(table().pendingCount(), pending - sent);
    m_errors.clear();
    m_server.clearCalls();
    m_window->btnUpdBatch->click();
    settle();
    if (database != QStringLiteral("HR")) {
        QCOMPARE(m_errors, QStringList{OtherSessionError});
        QCOMPARE(m_server.callTexts(), QStringList());
        QCOMPARE(table().pendingCount(), pending - sent);
        return;
    }
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), statements.mid(sent) + QStringList({SelectPayRoll, KeysPayRoll}));
    QCOMPARE(table().pendingCount(), 0);
}

// The server goes while a big table is read into the View page: the rows read stay, read-only,
// and the window says once that the connection was lost and shows itself disconnected.
void TestDataView::lostLinkKeepsTheRowsRead()
{
    const quint16 port = m_server.port();
    const auto serverBack = qScopeGuard([&] {
        if (!m_server.isRunning())
            m_server.start(port);
    });
    Popup popup(m_window, m_config.filePath(QStringLiteral("popup.ini")), port);
    m_server.prependRule(
        Rule::exact(QStringLiteral("SELECT * FROM [dbo].[Big]"))
            .reply(Reply().generate({Column("ID", SqlType::Int), Column("Name", SqlType::VarChar, 40)},
                                    50000000)));
    m_window->cbTables->addItem(
        QStringLiteral("dbo.Big"),
        QVariant::fromValue(db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Big"))));
    m_window->edMaxRec->setText(QStringLiteral("0"));
    Boxes boxes;
    const int index = m_window->cbTables->count() - 1;
    m_window->cbTables->setCurrentIndex(index);
    emit m_window->cbTables->activated(index);
    QTRY_VERIFY_WITH_TIMEOUT(grid()->rowCount() > 0, 20000);
    QVERIFY(m_window->FTableData->isFetching());
    m_server.stop();
    settle();
    QTRY_VERIFY(!popup.pop.ui()->btnConnect->isChecked());
    QCOMPARE(m_errors, QStringList{"The connection to the server was lost."});
    QCOMPARE(boxes.shown, QStringList());
    QVERIFY(table().isOpen());
    const int rows = grid()->rowCount();
    QVERIFY(rows > 0);
    QCOMPARE(grid()->data(cell(rows - 1, "ID")).toInt(), rows);
    QVERIFY(!table().canModify());
    QVERIFY(!(grid()->flags(cell(0, "Name")) & Qt::ItemIsEditable));
}

void TestDataView::lockTypeNoKeepsTheOldType()
{
    choose(m_window->cbTables, PayRoll);
    m_server.clearCalls();
    Boxes boxes;
    boxes.answers = {QMessageBox::No};
    m_window->cbLock->setCurrentIndex(1);
    emit m_window->cbLock->activated(1);
    QCOMPARE(boxes.shown, QStringList{"Table will be reopened. Do you wont to continue?"});
    QCOMPARE(table().lockType(), db::LockType::Optimistic);
    QCOMPARE(m_window->cbLock->currentText(), QStringLiteral("Optimistic"));
    QVERIFY(table().isOpen());
    QCOMPARE(m_server.callTexts(), QStringList());
}

void TestDataView::formViewWritesWhatChanged()
{
    choose(m_window->cbTables, PayRoll);
    m_server.clearCalls();
    m_window->btnViewField->click();
    QVERIFY(m_window->sbByField->isVisible());
    QVERIFY(!m_window->DBGridEh->isVisible());
    auto *bonus = m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("Bonus"));
    QCOMPARE(bonus->text(), QStringLiteral("12.5000"));
    // Enter in an editor left as it was sends nothing.
    // (The editor's delegate commits after the key, from the event queue.)
    QTest::keyClick(bonus, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_server.callTexts(), QStringList());
    bonus->setText(QStringLiteral("13.25"));
    QTest::keyClick(bonus, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(),
             QStringList{"UPDATE [hr].[Pay]]Roll's] SET [Bonus] = 13.2500 WHERE [ID] = 1"});
    // The editors follow the current record.
    m_window->DBGridEh->setCurrentIndex(cell(1, "ID"));
    QCOMPARE(m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("ID"))->text(), QStringLiteral("2"));
    m_window->btnViewField->click();
    QVERIFY(m_window->DBGridEh->isVisible());
}

void TestDataView::f5ReopensOnlyOnTheTablePage()
{
    choose(m_window->cbTables, QStringLiteral("dbo.Departments"));
    m_server.clearCalls();
    QTest::keyClick(m_window->DBGridEh, Qt::Key_F5);
    settle();
    QCOMPARE(m_server.callTexts(), (QStringList{SelectDepartments, KeysDepartments}));
    m_server.clearCalls();
    m_window->SetActivePage(m_window->tsSQL);
    QTest::keyClick(m_window, Qt::Key_F5);
    QCOMPARE(m_server.callTexts(), QStringList());
    QCOMPARE(m_errors, QStringList());
}

void TestDataView::systemTablesToggle()
{
    const auto entries = [this] {
        QStringList list;
        for (int i = 0; i < m_window->cbTables->count(); ++i)
            list << m_window->cbTables->itemText(i);
        return list;
    };
    // User tables, then the one user view.
    QStringList userTables = entries();
    QCOMPARE(userTables.takeLast(), QStringLiteral("hr.vStaff"));
    QVERIFY(userTables.contains(PayRoll));
    m_window->mipSysTbl->trigger();
    QVERIFY(m_window->mipSysTbl->isChecked());
    const QStringList withSystem{"dbo.syscolumns", "dbo.sysindexes", "dbo.sysobjects",
                                 "dbo.sysusers",   "hr.vStaff",      "dbo.sysconstraints"};
    QCOMPARE(entries(), userTables + withSystem);
    m_window->mipSysTbl->trigger();
    QVERIFY(!m_window->mipSysTbl->isChecked());
    QCOMPARE(entries(), userTables);
    QCOMPARE(m_errors, QStringList());
}

void TestDataView::viewDataFromTheTree()
{
    m_window->RefreshObjectTree();
    m_server.clearCalls();
    const TMSObject *entry = m_window->FObjects->FindByName(QStringLiteral("hr.Pay]Roll's"));
    QVERIFY(entry);
    m_window->SetActivePage(m_window->tsProcs);
    m_window->tvSP->setCurrentItem(entry->Node);
    // (Selecting the node shows the table's views on the objects page.)
    m_server.clearCalls();
    m_window->mipViewData->trigger();
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_window->pgCtrl->currentWidget(), m_window->tsTbl);
    QCOMPARE(m_window->cbTables->currentText(), PayRoll);
    QCOMPARE(m_server.callTexts(), (QStringList{SelectPayRoll, KeysPayRoll}));
}

void TestDataView::filter_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("useFilter");
    QTest::addColumn<QStringList>("names");
    const auto row = [](const char *tag, const char *criterion, int parts, bool noCase, bool use,
                        const QStringList &names) {
        QTest::newRow(tag) << QString::fromUtf8(criterion) << parts << noCase << use << names;
    };
    const QStringList all{"Alfreds Futterkiste", "Ana Trujillo", "O'Brien & Sons", "Around the Horn"};
    row("start of field", "a", 0, true, true, {"Alfreds Futterkiste", "Ana Trujillo", "Around the Horn"});
    row("start of field, case counts", "a", 0, false, true, {});
    row("whole field", "ana trujillo", 1, true, true, {"Ana Trujillo"});
    row("any part", "the", 2, true, true, {"Around the Horn"});
    row("filter not in use", "the", 2, true, false, all);
}

void TestDataView::filter()
{
    QFETCH(QString, criterion);
    QFETCH(int, parts);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, useFilter);
    QFETCH(QStringList, names);
    connectTo(QStringLiteral("Sales"));
    choose(m_window->cbTables, QStringLiteral("dbo.Customers"));
    m_server.clearCalls();
    Boxes boxes;
    QStringList labels;
    bool useFilterPressed = false, applyEnabled = false, applyDisabledAfter = false;
    boxes.other = [&](QDialog *box) {
        auto *form = qobject_cast<TFrmFltr *>(box);
        if (!form)
            return int(QDialog::Rejected);
        auto *ui = form->ui();
        for (int row = 0; row < ui->sgParam->rowCount(); ++row)
            labels << ui->sgParam->item(row, 0)->text();
        ui->sgParam->item(1, 1)->setText(criterion); // Name
        useFilterPressed = ui->btnUseFilter->isChecked();
        applyEnabled = ui->btnApply->isEnabled();
        (parts == 0 ? ui->rbStart : parts == 1 ? ui->rbWhole : ui->rbAny)->click();
        if (ui->chbCase->isChecked() != caseInsensitive)
            ui->chbCase->click();
        if (!useFilter)
            ui->btnUseFilter->click();
        ui->btnApply->click();
        applyDisabledAfter = !ui->btnApply->isEnabled();
        ui->btnClose->click();
        return int(QDialog::Rejected);
    };
    m_window->miRange->trigger();
    QCOMPARE(m_errors, QStringList());
    // A criterion typed presses "Use Filter" and enables "Apply", which it disables again.
    QVERIFY(useFilterPressed);
    QVERIFY(applyEnabled);
    QVERIFY(applyDisabledAfter);
    QCOMPARE(labels, (QStringList{"CustomerID", "Name", "City", "Country", "Phone"}));
    QStringList shown;
    for (int row = 0; row < grid()->rowCount(); ++row)
        shown << grid()->data(cell(row, "Name")).toString();
    QCOMPARE(shown, names);
    // Filtering and sorting stay on the client.
    QCOMPARE(m_server.callTexts(), QStringList());
}

void TestDataView::filterDialogFitsItsTexts_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("criterion");
    QTest::newRow("customers") << QStringLiteral("Sales") << QStringLiteral("dbo.Customers") << QString()
                               << QStringLiteral("Name") << QStringLiteral("Alfreds Futterkiste");
    QTest::newRow("a long column name")
        << QStringLiteral("HR") << QStringLiteral("dbo.Wide")
        << QStringLiteral(
               "INSERT INTO dbo.Wide VALUES (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17)")
        << QStringLiteral("AVeryLongColumnNameThatRunsPastTheColumn") << QStringLiteral("17");
}

// The filter dialog at its default size: the field a criterion is typed for (scrolled to) and
// the criterion read whole side by side, and so do the dialog's own texts.
void TestDataView::filterDialogFitsItsTexts()
{
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, field);
    QFETCH(QString, criterion);
    connectTo(database);
    // The filter is there for a table that has rows.
    if (!row.isEmpty())
        m_window->Connect->executeNoRecords(row);
    choose(m_window->cbTables, table);
    Boxes boxes;
    QStringList cut;
    int shown = 0;
    boxes.other = [&](QDialog *box) {
        auto *form = qobject_cast<TFrmFltr *>(box);
        if (!form)
            return int(QDialog::Rejected);
        ++shown;
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form)) {
            cut << QStringLiteral("not active");
            return int(QDialog::Rejected);
        }
        const auto close = qScopeGuard([form] { form->hide(); });
        QTableWidget *grid = form->ui()->sgParam;
        const QList<QTableWidgetItem *> found = grid->findItems(field, Qt::MatchExactly);
        if (found.size() != 1) {
            cut << QStringLiteral("no row for ") + field;
            return int(QDialog::Rejected);
        }
        // Clicked, the criterion's cell opens its editor.
        const QModelIndex cell = grid->model()->index(found.first()->row(), 1);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        if (!editor || !editor->isVisible()) {
            cut << QStringLiteral("no editor for ") + field;
            return int(QDialog::Rejected);
        }
        QTest::keyClicks(editor, criterion);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        cut << TextFits::cutOffShown(form);
        if (cell.data().toString() != criterion)
            cut << QStringLiteral("not typed: ") + criterion;
        // The field and its criterion side by side, neither scrolled out of view.
        for (const QModelIndex &index : {cell.siblingAtColumn(0), cell}) {
            if (!grid->viewport()->rect().contains(grid->visualRect(index)))
                cut << QStringLiteral("out of view: ") + index.data().toString();
        }
        return int(QDialog::Rejected);
    };
    m_window->miRange->trigger();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(shown, 1);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

void TestDataView::chooserAndIndexFieldsSortOnTheClient()
{
    connectTo(QStringLiteral("Sales"));
    choose(m_window->cbTables, QStringLiteral("dbo.Customers"));
    m_server.clearCalls();
    Boxes boxes;
    QStringList listed;
    boxes.other = [&](QDialog *box) {
        auto *chooser = qobject_cast<TFrmChkList *>(box);
        if (!chooser)
            return int(QDialog::Rejected);
        QListWidget *list = chooser->ui()->cbFields;
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        // Checked in another order than the list's: the result follows the list.
        list->item(3)->setCheckState(Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        chooser->ui()->SpeedButton2->click();
        return int(QDialog::Accepted);
    };
    m_window->btnShowFields->click();
    QCOMPARE(listed, (QStringList{"CustomerID", "Name", "City", "Country", "Phone"}));
    QCOMPARE(m_window->feIdxFields->text(), QStringLiteral("Name;Country"));
    m_window->feIdxFields->setText(QStringLiteral("Country;Name"));
    m_window->btnIdxAppl->click();
    QCOMPARE(m_errors, QStringList());
    QStringList shown;
    for (int row = 0; row < grid()->rowCount(); ++row)
        shown << grid()->data(cell(row, "Name")).toString();
    QCOMPARE(shown,
             (QStringList{"Alfreds Futterkiste", "O'Brien & Sons", "Ana Trujillo", "Around the Horn"}));
    QCOMPARE(m_server.callTexts(), QStringList());
    // On the page, a name the table lacks reaches the application's handler.
    m_window->feIdxFields->setText(QStringLiteral("Nope"));
    QTest::keyClick(m_window->feIdxFields, Qt::Key_Return);
    QCOMPARE(m_errors, QStringList{"Field 'Nope' not found"});
}

void TestDataView::chooserCloseKeepsTheLastChoice()
{
    choose(m_window->cbTables, PayRoll);
    Boxes boxes;
    int drop = 0;
    boxes.other = [&](QDialog *box) {
        auto *chooser = qobject_cast<TFrmChkList *>(box);
        if (!chooser)
            return int(QDialog::Rejected);
        if (drop++ == 0) {
            chooser->ui()->cbFields->item(0)->setCheckState(Qt::Checked);
            chooser->ui()->SpeedButton2->click();
        } else {
            chooser->ui()->cbFields->item(1)->setCheckState(Qt::Checked);
            chooser->ui()->SpeedButton1->click();
        }
        return int(QDialog::Accepted);
    };
    m_window->btnShowFields->click();
    QCOMPARE(m_window->feIdxFields->text(), QStringLiteral("ID"));
    m_window->feIdxFields->clear();
    m_window->btnShowFields->click();
    QCOMPARE(m_window->feIdxFields->text(), QStringLiteral("ID"));
}

void TestDataView::dataViewWindows()
{
    const int first = TFrmData::Created();
    QPointer<TFrmData> one = ShowDataView({});
    QPointer<TFrmData> two = ShowDataView({});
    QCOMPARE(one->windowTitle(), QStringLiteral("Data View[%1]").arg(first));
    QCOMPARE(two->windowTitle(), QStringLiteral("Data View[%1]").arg(first + 1));
    QVERIFY(!two->btnShowFields->isEnabled());
    QCOMPARE(m_server.callTexts().size(), 4); // two table lists for each window
    m_server.clearCalls();
    choose(two->cbTables, PayRoll);
    QCOMPARE(m_server.callTexts(), (QStringList{SelectPayRoll, KeysPayRoll}));
    QCOMPARE(two->windowTitle(), QStringLiteral("Data{hr.Pay]Roll's}"));
    QVERIFY(two->btnShowFields->isEnabled());
    QVERIFY(two->btnGoSrc->isEnabled());
    QCOMPARE(two->DBGrid->model()->rowCount(), 2);
    QCOMPARE(one->DBGrid->model()->rowCount(), 0);

    // A table that is gone: a message, and the window stays as it was.
    m_server.clearCalls();
    m_server.prependRule(
        Rule::normalized(SelectDepartments)
            .reply(Reply().error(208, QStringLiteral("Invalid object name 'dbo.Departments'."))));
    Boxes boxes;
    choose(one->cbTables, QStringLiteral("dbo.Departments"));
    QCOMPARE(boxes.shown, QStringList{"Invalid object name 'dbo.Departments'."});
    QCOMPARE(one->windowTitle(), QStringLiteral("Data View[%1]").arg(first));
    QVERIFY(!one->btnShowFields->isEnabled());
    QCOMPARE(m_errors, QStringList());

    // With the dock area shown, a new window docks under the page's grid.
    m_window->btnDocs->click();
    QVERIFY(m_window->pnlDoc->isVisibleTo(m_window));
    QPointer<TFrmData> docked =
        ShowDataView(db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Departments")));
    QCOMPARE(docked->parentWidget(), m_window->pnlDocSite);
    QVERIFY(!docked->isFloating());
}

void TestDataView::dataViewIndexFieldError()
{
    QPointer<TFrmData> window =
        ShowDataView(db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Departments")));
    settle();
    QCOMPARE(window->windowTitle(), QStringLiteral("Data{dbo.Departments}"));
    Boxes boxes;
    window->feIdxFields->setText(QStringLiteral("Title;Nope"));
    window->btnIdxAppl->click();
    QCOMPARE(boxes.shown, QStringList{"Error:cannot apply these fields as index fields!"});
    QCOMPARE(window->View()->table()->indexFieldNames(), QString());
    QCOMPARE(m_errors, QStringList());
}

void TestDataView::dataViewSearchesItsOwnTable()
{
    choose(m_window->cbTables, PayRoll);
    settle();
    QPointer<TFrmData> window =
        ShowDataView(db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Departments")));
    settle();
    QVERIFY(window->mipSearch->isEnabled());
    m_server.clearCalls();
    Boxes boxes;
    QStringList labels;
    boxes.other = [&](QDialog *box) {
        auto *seek = qobject_cast<TFrmSeek *>(box);
        if (!seek)
            return int(QDialog::Rejected);
        for (int row = 0; row < seek->ui->sgParam->rowCount(); ++row)
            labels << seek->ui->sgParam->item(row, 0)->text();
        seek->ui->rbGlobal->click();
        seek->ui->sgParam->item(1, 1)->setText(QStringLiteral("Sto"));
        seek->ui->btnStart->click();
        return int(QDialog::Rejected);
    };
    window->mipSearch->trigger();
    QCOMPARE(labels, QStringList({"DeptID", "Title"}));
    QCOMPARE(boxes.shown, QStringList());
    QCOMPARE(window->View()->table()->recNo(), 1);
    // The search moves the window's own table, on the client; the main window's stays put.
    QCOMPARE(table().recNo(), 0);
    QCOMPARE(m_server.callTexts(), QStringList());
    QCOMPARE(m_errors, QStringList());
}

void TestDataView::dataViewWithoutSessionLeavesNoWindow()
{
    m_window->Connect->close();
    const int items = m_window->miWin->actions().size();
    QVERIFY_THROWS_EXCEPTION(std::exception, ShowDataView({}));
    QCOMPARE(m_window->miWin->actions().size(), items);
    QCOMPARE(m_window->pnlBigDock->findChildren<TFrmData *>().size(), 0);
}

void TestDataView::dataViewExportsItsTableAsText()
{
    QPointer<TFrmData> window =
        ShowDataView(db::ObjectName(QStringLiteral("hr"), QStringLiteral("Pay]Roll's")));
    settle();
    const QString path = m_config.filePath(QStringLiteral("payroll.txt"));
    Boxes boxes;
    boxes.other = [&](QDialog *box) {
        auto *files = qobject_cast<QFileDialog *>(box);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    };
    window->ExporttoTXT1->trigger();
    QCOMPARE(m_errors, QStringList());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("Ann ]Lee")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("123456789012345678.0123456789")));
}

void TestDataView::dataViewExportsToExcelAndInsertScript()
{
    QPointer<TFrmData> window =
        ShowDataView(db::ObjectName(QStringLiteral("hr"), QStringLiteral("Pay]Roll's")));
    settle();
    QVERIFY(window->ExporttoXLS1->isEnabled());
    QVERIFY(window->InsertScript1->isEnabled());
    QVERIFY(window->mipSearch->isEnabled());
    Boxes boxes;
    QStringList xlsFields;
    const QString path = m_config.filePath(QStringLiteral("payroll.sql"));
    boxes.other = [&](QDialog *box) {
        if (auto *excel = qobject_cast<TFrmToXls *>(box)) {
            for (int i = 0; i < excel->ui->clbFields->count(); ++i)
                xlsFields << excel->ui->clbFields->item(i)->text();
            return int(QDialog::Rejected);
        }
        if (auto *files = qobject_cast<QFileDialog *>(box)) {
            files->selectFile(path);
            return int(QDialog::Accepted);
        }
        if (auto *fields = qobject_cast<TFrmFiledList *>(box)) {
            fields->ui->clbFields->item(0)->setCheckState(Qt::Checked);
            fields->ui->clbFields->item(1)->setCheckState(Qt::Checked);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    window->ExporttoXLS1->trigger();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(xlsFields, (QStringList{"ID", "Name]x", "Note's", "Photo", "Hired", "Rate", "Bonus"}));
    window->InsertScript1->trigger();
    QCOMPARE(m_errors, QStringList());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The window's own table, by owner and name, without asking for one.
    QCOMPARE(file.readAll(),
             QByteArray("INSERT INTO [hr].[Pay]]Roll's] ([ID],[Name]]x]) VALUES('1',N'Ann ]Lee')\r\n"
                        "INSERT INTO [hr].[Pay]]Roll's] ([ID],[Name]]x]) VALUES('2',NULL)\r\n"));
    QCOMPARE(m_window->FInsertFileName, path);
}

namespace
{

// A table of 20,000 rows whose second half waits at the server until the gate opens.
Rule gatedRows(const QString &select, QSemaphore *gate)
{
    return Rule::exact(select).reply(Reply().generate(
        {Column("DeptID", SqlType::SmallInt), Column("Title", SqlType::VarChar, 30)}, 20000,
        [gate](qint64 row, int column) {
            if (row == 10001 && column == 0)
                gate->tryAcquire(1, 20000);
            return column == 0 ? QVariant(int(row % 30000)) : QVariant(QStringLiteral("t %1").arg(row));
        }));
}

} // namespace

void TestDataView::rowsShowAsTheyArriveAndEditsWait()
{
    QSemaphore gate;
    const auto open = qScopeGuard([&gate] { gate.release(); });
    m_window->edMaxRec->setText(QStringLiteral("0"));
    m_server.prependRule(gatedRows(QStringLiteral("SELECT * FROM [dbo].[Departments]"), &gate));
    const int index = m_window->cbTables->findText(QStringLiteral("dbo.Departments"));
    m_window->cbTables->setCurrentIndex(index);
    emit m_window->cbTables->activated(index);
    // The first rows show while the rest is on its way; the window paints meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(grid()->rowCount() > 0, 20000);
    QVERIFY(m_window->FTableData->isFetching());
    QVERIFY(grid()->rowCount() <= 10000);
    QCOMPARE(grid()->data(grid()->index(0, 1)).toString(), QStringLiteral("t 1"));
    QVERIFY(m_window->btnIdxAppl->isEnabled());
    // Edits wait for the end of the fetch; the data tools too.
    QVERIFY(!(grid()->flags(grid()->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!grid()->setData(grid()->index(0, 1), QStringLiteral("x")));
    m_window->DBGridEh->setFocus();
    QTest::keyClick(m_window->DBGridEh, Qt::Key_Insert);
    QCOMPARE(table().state(), db::EditState::Browse);
    QVERIFY(!m_window->sbByField->isEnabled());
    QVERIFY(!m_window->TableDataPresent());
    QVERIFY(!m_window->CurrentData());
    // The index fields order the rows that came, and those still coming.
    m_window->feIdxFields->setText(QStringLiteral("Title"));
    m_window->btnIdxAppl->click();
    QCOMPARE(m_server.callTexts(), QStringList{"SELECT * FROM [dbo].[Departments]"});
    gate.release();
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(grid()->rowCount(), 20000);
    QCOMPARE(grid()->data(grid()->index(0, 1)).toString(), QStringLiteral("t 1"));
    QCOMPARE(grid()->data(grid()->index(1, 1)).toString(), QStringLiteral("t 10"));
    QCOMPARE(m_server.callTexts(), (QStringList{"SELECT * FROM [dbo].[Departments]", KeysDepartments}));
    QVERIFY(grid()->flags(grid()->index(0, 1)) & Qt::ItemIsEditable);
    QVERIFY(m_window->sbByField->isEnabled());
    QVERIFY(m_window->TableDataPresent());
    m_server.clearCalls();
    QVERIFY(grid()->setData(grid()->index(0, 1), QStringLiteral("x")));
    QCOMPARE(m_server.callTexts(),
             QStringList{"UPDATE [dbo].[Departments] SET [Title] = 'x' WHERE [DeptID] = 1"});
}

void TestDataView::anotherTableStopsARunningFetch()
{
    m_window->edMaxRec->setText(QStringLiteral("0"));
    m_server.prependRule(Rule::exact(QStringLiteral("SELECT * FROM [dbo].[Departments]"))
                             .reply(Reply().generate({Column("DeptID", SqlType::Int)}, 100000000)));
    int index = m_window->cbTables->findText(QStringLiteral("dbo.Departments"));
    m_window->cbTables->setCurrentIndex(index);
    emit m_window->cbTables->activated(index);
    QTRY_VERIFY_WITH_TIMEOUT(grid()->rowCount() > 0, 20000);
    QVERIFY(m_window->FTableData->isFetching());
    const db::RecordsetPtr first = m_window->FTableData->table();
    m_server.clearCalls();
    // Another table: the fetch stops and the new table reads on the same connection.
    choose(m_window->cbTables, PayRoll);
    QCOMPARE(m_errors, QStringList());
    QVERIFY(!first->isOpen());
    QCOMPARE(m_server.callTexts().mid(m_server.callTexts().size() - 2),
             (QStringList{"SELECT * FROM [hr].[Pay]]Roll's]", KeysPayRoll}));
    QCOMPARE(grid()->rowCount(), 2);
}

void TestDataView::closingADataViewStopsItsFetch()
{
    m_server.prependRule(Rule::exact(QStringLiteral("SELECT TOP 100 * FROM [dbo].[Departments]"))
                             .reply(Reply().generate({Column("DeptID", SqlType::Int)}, 100000000)));
    QPointer<TFrmData> window =
        ShowDataView(db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Departments")));
    // (The limit of 100 is not read by this rule: the stand-in streams on.)
    QTRY_VERIFY_WITH_TIMEOUT(window->DBGrid->model()->rowCount() > 0, 20000);
    QVERIFY(window->View()->isFetching());
    QVERIFY(!window->ExporttoXLS1->isEnabled());
    Boxes boxes;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
    // Nothing was pending: no question. The session is free again.
    QCOMPARE(boxes.shown, QStringList());
    choose(m_window->cbTables, PayRoll);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(grid()->rowCount(), 2);
}

void TestDataView::failureAfterTheFirstRowsKeepsThem()
{
    const QString deadlock =
        QStringLiteral("Transaction was deadlocked and has been chosen as the deadlock victim.");
    m_server.prependRule(Rule::exact(SelectDepartments)
                             .reply(Reply()
                                        .resultSet({Column("DeptID", SqlType::SmallInt),
                                                    Column("Title", SqlType::VarChar, 30)},
                                                   {{1, "Accounts"}, {2, "Stores"}})
                                        .error(1205, deadlock, 13)));
    choose(m_window->cbTables, QStringLiteral("dbo.Departments"));
    QCOMPARE(m_errors, QStringList{deadlock});
    // The rows that came stay, read-only: the key was never read.
    QCOMPARE(m_server.callTexts(), QStringList{SelectDepartments});
    QCOMPARE(grid()->rowCount(), 2);
    QVERIFY(!(grid()->flags(cell(0, "Title")) & Qt::ItemIsEditable));
    QVERIFY(!m_window->sbByField->isEnabled());
}

void TestDataView::batchRereadKeepsOrderAndRecord()
{
    connectTo(QStringLiteral("Sales"));
    setLockType(db::LockType::BatchOptimistic);
    choose(m_window->cbTables, QStringLiteral("dbo.Customers"));
    m_window->feIdxFields->setText(QStringLiteral("Country;Name"));
    m_window->btnIdxAppl->click();
    const auto names = [this] {
        QStringList shown;
        for (int row = 0; row < grid()->rowCount(); ++row)
            shown << grid()->data(cell(row, "Name")).toString();
        return shown;
    };
    const QStringList ordered = names();
    QCOMPARE(ordered,
             (QStringList{"Alfreds Futterkiste", "O'Brien & Sons", "Ana Trujillo", "Around the Horn"}));
    m_window->DBGridEh->setCurrentIndex(cell(2, "Name"));
    QVERIFY(grid()->setData(cell(2, "City"), QStringLiteral("León")));
    m_server.clearCalls();
    m_window->btnUpdBatch->click();
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts().size(), 3); // the change, the rows, the key
    // Read again: the same order, the same current record.
    QCOMPARE(names(), ordered);
    QCOMPARE(table().indexFieldNames(), QStringLiteral("Country;Name"));
    QCOMPARE(table().recNo(), 2);
    QCOMPARE(m_window->DBGridEh->currentIndex().row(), 2);
}

void TestDataView::failedEditKeepsTheTypedValue_data()
{
    QTest::addColumn<Reply>("refusal");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("sendAgain");
    const auto row = [](const char *tag, const Reply &refusal, const char *error, bool again) {
        QTest::newRow(tag) << refusal << QString::fromUtf8(error) << again;
    };
    const Reply conflict = Reply().rowCount(0);
    const Reply check =
        Reply().error(547, QStringLiteral("UPDATE statement conflicted with COLUMN CHECK constraint."));
    const char *conflictText =
        "Row cannot be located for updating. Some values may have been changed since it was last read.";
    row("conflict, sent again", conflict, conflictText, true);
    row("conflict, dropped", conflict, conflictText, false);
    row("server error, sent again", check, "UPDATE statement conflicted with COLUMN CHECK constraint.", true);
}

void TestDataView::failedEditKeepsTheTypedValue()
{
    QFETCH(Reply, refusal);
    QFETCH(QString, error);
    QFETCH(bool, sendAgain);
    choose(m_window->cbTables, PayRoll);
    QCOMPARE(table().lockType(), db::LockType::Optimistic);
    m_server.clearCalls();
    m_server.prependRule(Rule::normalized(UpdateName).reply(refusal).times(1));
    QVERIFY(!grid()->setData(cell(0, "Name]x"), QStringLiteral("Bo'b")));
    QCOMPARE(m_errors, QStringList{error});
    QCOMPARE(m_server.callTexts(), QStringList{UpdateName});
    // What the user typed stays, shown in the grid and held in the record.
    QCOMPARE(grid()->data(cell(0, "Name]x")).toString(), QStringLiteral("Bo'b"));
    QCOMPARE(table().state(), db::EditState::Edit);
    m_errors.clear();
    m_server.clearCalls();
    m_window->DBGridEh->setFocus();
    if (sendAgain) {
        // Leaving the row sends it again.
        m_window->DBGridEh->setCurrentIndex(cell(1, "ID"));
        QCOMPARE(m_errors, QStringList());
        QCOMPARE(m_server.callTexts(), QStringList{UpdateName});
        QCOMPARE(grid()->data(cell(0, "Name]x")).toString(), QStringLiteral("Bo'b"));
    } else {
        QTest::keyClick(m_window->DBGridEh, Qt::Key_Escape);
        QCOMPARE(m_server.callTexts(), QStringList());
        QCOMPARE(grid()->data(cell(0, "Name]x")).toString(), QStringLiteral("Ann ]Lee"));
    }
    QCOMPARE(table().state(), db::EditState::Browse);
}

void TestDataView::writeBackWithoutKey_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("statement");
    const auto row = [](const char *tag, int recNo, const QString &statement) {
        QTest::newRow(tag) << recNo << statement;
    };
    // Every original value finds the row: text with "]" and quotes, binary, the date to the
    // millisecond, the decimal and the money at full precision; NULL as IS NULL.
    row("values", 0,
        "UPDATE [hr].[Pay]]Roll's] SET [Name]]x] = N'Bo''b' WHERE [ID] = 1 AND [Name]]x] = N'Ann ]Lee' AND "
        "[Note's] = 'it''s' AND [Photo] = 0x0a0b0c AND [Hired] = '20010203 04:05:06.123' AND "
        "[Rate] = 123456789012345678.0123456789 AND [Bonus] = 12.5000");
    row("nulls", 1,
        "UPDATE [hr].[Pay]]Roll's] SET [Name]]x] = N'Bo''b' WHERE [ID] = 2 AND [Name]]x] IS NULL AND "
        "[Note's] IS NULL AND [Photo] IS NULL AND [Hired] IS NULL AND [Rate] IS NULL AND [Bonus] IS NULL");
}

void TestDataView::writeBackWithoutKey()
{
    QFETCH(int, row);
    QFETCH(QString, statement);
    // The server lists no primary key for the table.
    m_server.prependRule(
        Rule::exact(KeysPayRoll)
            .reply(Reply().resultSet(
                {Column("TABLE_QUALIFIER", SqlType::NVarChar, 128),
                 Column("TABLE_OWNER", SqlType::NVarChar, 128), Column("TABLE_NAME", SqlType::NVarChar, 128),
                 Column("COLUMN_NAME", SqlType::NVarChar, 128), Column("KEY_SEQ", SqlType::SmallInt),
                 Column("PK_NAME", SqlType::NVarChar, 128)})));
    choose(m_window->cbTables, PayRoll);
    m_server.clearCalls();
    QVERIFY(grid()->setData(cell(row, "Name]x"), QStringLiteral("Bo'b")));
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), QStringList{statement});
}

void TestDataView::gridEditsAreReadBackAfterRefresh_data()
{
    QTest::addColumn<db::LockType>("lockType");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QStringList>("sent");
    const QString target = QStringLiteral("[hr].[Pay]]Roll's] ");
    const QString insert = "INSERT INTO " + target + "([ID], [Name]]x]) VALUES (3, N'Zoë')";
    const QString first = QStringLiteral(" WHERE [ID] = 1");
    const QString deleteSecond = "DELETE FROM " + target + "WHERE [ID] = 2";
    const QString updateName = "UPDATE " + target + "SET [Name]]x] = N'Bo''b 日本'";
    const QString updateBonus = "UPDATE " + target + "SET [Bonus] = 13.2500";
    const QStringList keyed{updateName + first, updateBonus + first, insert, deleteSecond};
    QTest::newRow("Pessimistic") << db::LockType::Pessimistic << true << keyed;
    QTest::newRow("Optimistic") << db::LockType::Optimistic << true << keyed;
    // The batch sends one UPDATE for the row, then reads the table again.
    QTest::newRow("BatchOptimistic") << db::LockType::BatchOptimistic << true
                                     << QStringList{"UPDATE " + target +
                                                        "SET [Name]]x] = N'Bo''b 日本', [Bonus] = 13.2500" +
                                                        first,
                                                    deleteSecond, insert, SelectPayRoll, KeysPayRoll};
    // Without a key every original value has to find the row; the second UPDATE finds it by
    // the name the first one wrote.
    const QString rest = QStringLiteral(" AND [Note's] = 'it''s' AND [Photo] = 0x0a0b0c AND [Hired] = "
                                        "'20010203 04:05:06.123' AND [Rate] = 123456789012345678.0123456789 "
                                        "AND [Bonus] = 12.5000");
    QTest::newRow("Optimistic, no key")
        << db::LockType::Optimistic << false
        << QStringList{updateName + first + " AND [Name]]x] = N'Ann ]Lee'" + rest,
                       updateBonus + first + " AND [Name]]x] = N'Bo''b 日本'" + rest, insert,
                       deleteSecond + " AND [Name]]x] IS NULL AND [Note's] IS NULL AND [Photo] IS NULL AND "
                                      "[Hired] IS NULL AND [Rate] IS NULL AND [Bonus] IS NULL"};
}

// What the user types into the grid reaches the sample's tables, and a refresh, which reads
// the table again, shows it.
void TestDataView::gridEditsAreReadBackAfterRefresh()
{
    QFETCH(db::LockType, lockType);
    QFETCH(bool, keyed);
    QFETCH(QStringList, sent);
    if (!keyed)
        m_server.prependRule(Rule::exact(KeysPayRoll)
                                 .reply(Reply().resultSet({Column("TABLE_QUALIFIER", SqlType::NVarChar, 128),
                                                           Column("TABLE_OWNER", SqlType::NVarChar, 128),
                                                           Column("TABLE_NAME", SqlType::NVarChar, 128),
                                                           Column("COLUMN_NAME", SqlType::NVarChar, 128),
                                                           Column("KEY_SEQ", SqlType::SmallInt),
                                                           Column("PK_NAME", SqlType::NVarChar, 128)})));
    setLockType(lockType);
    choose(m_window->cbTables, PayRoll);
    const QStringList fields{"ID", "Name]x", "Bonus"};
    QCOMPARE(gridRows(fields), (QStringList{"1|Ann ]Lee|12.5000", "2||"}));
    m_server.clearCalls();

    // A text and a money cell of the first row.
    typeInCell(cell(0, "Name]x"), QStringLiteral("Bo'b 日本"));
    typeInCell(cell(0, "Bonus"), QStringLiteral("13.25"));
    // A new row: Insert, its cells typed, then Down leaves it.
    QTest::keyClick(m_window->DBGridEh, Qt::Key_Insert);
    QCOMPARE(table().state(), db::EditState::Insert);
    typeInCell(cell(m_window->DBGridEh->currentIndex().row(), "ID"), QStringLiteral("3"));
    typeInCell(cell(m_window->DBGridEh->currentIndex().row(), "Name]x"), QStringLiteral("Zoë"));
    QTest::keyClick(m_window->DBGridEh, Qt::Key_Down);
    QCOMPARE(table().state(), db::EditState::Browse);
    // The second row goes.
    {
        Boxes boxes;
        boxes.answers = {QMessageBox::Ok};
        const int second = table().fieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < grid()->rowCount(); ++row)
            if (grid()->data(grid()->index(row, second)).toString() == u"2")
                m_window->DBGridEh->setCurrentIndex(cell(row, "ID"));
        QTest::keyClick(m_window->DBGridEh, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown, QStringList{"Delete record?"});
    }
    QCOMPARE(m_errors, QStringList());
    if (lockType == db::LockType::BatchOptimistic) {
        QCOMPARE(m_server.callTexts(), QStringList());
        m_window->btnUpdBatch->click();
        settle();
        QCOMPARE(m_errors, QStringList());
    }
    QCOMPARE(m_server.callTexts(), sent);
    QVERIFY(m_server.unmatchedCalls().isEmpty());

    // F5 reads the table again: the rows come from the server, as it now holds them.
    m_server.clearCalls();
    m_window->DBGridEh->setFocus();
    QTest::keyClick(m_window->DBGridEh, Qt::Key_F5);
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), (QStringList{SelectPayRoll, KeysPayRoll}));
    QCOMPARE(gridRows(fields), (QStringList{"1|Bo'b 日本|13.2500", "3|Zoë|"}));
    // The untouched values of the edited row are as they were.
    QCOMPARE(grid()->data(cell(0, "Note's")).toString(), QStringLiteral("it's"));
    QCOMPARE(grid()->data(cell(0, "Rate")).toString(), QStringLiteral("123456789012345678.0123456789"));
}

// The main window's transaction menu on the sample server: an edit typed into the grid after
// Start Transaction is undone by Rollback Transaction, and a refresh shows the old value again.
void TestDataView::rollbackTransactionUndoesAGridEdit()
{
    InstallSqlPages(*m_window); // the transaction menu's handlers, as the program has them
    choose(m_window->cbTables, PayRoll);
    const QStringList fields{"ID", "Name]x"};
    const QStringList before{"1|Ann ]Lee", "2|"};
    QCOMPARE(gridRows(fields), before);
    m_server.clearCalls();

    m_window->miSTran->trigger();
    QCOMPARE(m_window->pnlTransInd->text(), QStringLiteral("1"));
    // F2 on the cell, the new name typed over the old one, Enter: the edit is written.
    QTableView *view = m_window->DBGridEh;
    view->setFocus();
    view->setCurrentIndex(cell(0, "Name]x"));
    typeInCurrentCell(view, QStringLiteral("Bob"));
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(),
             (QStringList{"BEGIN TRANSACTION",
                          "UPDATE [hr].[Pay]]Roll's] SET [Name]]x] = N'Bob' WHERE [ID] = 1"}));
    // Inside the transaction the table holds the new name.
    QTest::keyClick(view, Qt::Key_F5);
    settle();
    QCOMPARE(gridRows(fields), (QStringList{"1|Bob", "2|"}));

    m_window->miRTran->trigger();
    QCOMPARE(m_window->pnlTransInd->text(), QString());
    QVERIFY(m_window->miSTran->isEnabled());
    QTest::keyClick(view, Qt::Key_F5);
    settle();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(gridRows(fields), before);
    QCOMPARE(m_server.callTexts().mid(2),
             (QStringList{SelectPayRoll, KeysPayRoll, "ROLLBACK TRANSACTION", SelectPayRoll, KeysPayRoll}));
    QVERIFY(m_server.unmatchedCalls().isEmpty());
}

void TestDataView::commandsActOnTheHighlightedRow_data()
{
    QTest::addColumn<Move>("move");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("highlighted"); // the title of the row the grid shows as current
    QTest::addColumn<QString>("statement");   // what the command sends
    QTest::addColumn<QStringList>("after");   // the table as the server then holds it
    const auto row = [](const char *tag, Move move, Command command, const char *highlighted,
                        const QString &statement, const QStringList &after) {
        QTest::newRow(tag) << move << command << QString::fromUtf8(highlighted) << statement << after;
    };
    const QString deleteProduct = QStringLiteral("DELETE FROM [dbo].[Products] WHERE [ProductID] = %1");
    row("search, delete", Move::Search, Command::Delete, "Aniseed Syrup", deleteProduct.arg(3),
        {"1|Chai", "2|Chang"});
    row("search, edit", Move::Search, Command::Edit, "Aniseed Syrup",
        "UPDATE [dbo].[Products] SET [Title] = N'Anise' WHERE [ProductID] = 3",
        {"1|Chai", "2|Chang", "3|Anise"});
    // Chai stays current and moves to the second row.
    row("index fields, delete", Move::Order, Command::Delete, "Chai", deleteProduct.arg(1),
        {"2|Chang", "3|Aniseed Syrup"});
    // Chai is filtered out: the first row shown becomes current.
    row("filter, delete", Move::Filter, Command::Delete, "Chang", deleteProduct.arg(2),
        {"1|Chai", "3|Aniseed Syrup"});
    // Chang deleted: the row after it takes its place.
    row("a delete, delete", Move::Delete, Command::Delete, "Aniseed Syrup", deleteProduct.arg(3), {"1|Chai"});
    // Insert on Chang, then Esc: back on Chang.
    row("a new row cancelled, delete", Move::CancelNewRow, Command::Delete, "Chang", deleteProduct.arg(2),
        {"1|Chai", "3|Aniseed Syrup"});
    // Insert on Chai, then Down: on Chai, the new row gone.
    row("a new row left untouched, delete", Move::LeaveNewRow, Command::Delete, "Chai", deleteProduct.arg(1),
        {"2|Chang", "3|Aniseed Syrup"});
}

// Whatever moves the current record moves the row the grid highlights with it, and a command
// on the current row acts on the row the user sees highlighted.
void TestDataView::commandsActOnTheHighlightedRow()
{
    QFETCH(Move, move);
    QFETCH(Command, command);
    QFETCH(QString, highlighted);
    QFETCH(QString, statement);
    QFETCH(QStringList, after);
    connectTo(QStringLiteral("Sales"));
    // The RecordSet menu's search, registered as the program registers it.
    m_window->SetToolEntry(m_window->miSearch, [this](const QString &) {
        if (const db::RecordsetPtr data = m_window->CurrentData())
            ShowSeek(data);
    });
    choose(m_window->cbTables, QStringLiteral("dbo.Products"));
    const QStringList fields{"ProductID", "Title"};
    QCOMPARE(gridRows(fields), (QStringList{"1|Chai", "2|Chang", "3|Aniseed Syrup"}));
    QTableView *view = m_window->DBGridEh;
    view->setFocus();
    const auto click = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(cell(row, "Title")).center());
    };
    click(0);
    QCOMPARE(view->currentIndex(), cell(0, "Title"));

    Boxes boxes;
    boxes.answers = {QMessageBox::Ok};
    switch (move) {
    case Move::Search:
        // F3, "Aniseed" for the title, Start, Close.
        boxes.other = [](QDialog *box) {
            auto *seek = qobject_cast<TFrmSeek *>(box);
            if (!seek)
                return int(QDialog::Rejected);
            seek->ui->sgParam->item(1, 1)->setText(QStringLiteral("Aniseed"));
            seek->ui->btnStart->click();
            seek->ui->btnClose->click();
            return int(QDialog::Rejected);
        };
        QVERIFY(m_window->miSearch->isEnabled());
        QTest::keyClick(view, Qt::Key_F3);
        QCOMPARE(boxes.shown, QStringList());
        // The form view shows the record found.
        QCOMPARE(m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("ProductID"))->text(),
                 QStringLiteral("3"));
        break;
    case Move::Order:
        m_window->feIdxFields->setFocus();
        QTest::keyClicks(m_window->feIdxFields, QStringLiteral("Title"));
        QTest::keyClick(m_window->feIdxFields, Qt::Key_Return);
        QCOMPARE(gridRows(fields), (QStringList{"3|Aniseed Syrup", "1|Chai", "2|Chang"}));
        view->setFocus();
        break;
    case Move::Filter:
        boxes.other = [](QDialog *box) {
            auto *form = qobject_cast<TFrmFltr *>(box);
            if (!form)
                return int(QDialog::Rejected);
            form->ui()->sgParam->item(1, 1)->setText(QStringLiteral("Chan"));
            form->ui()->rbStart->click();
            form->ui()->btnApply->click();
            form->ui()->btnClose->click();
            return int(QDialog::Rejected);
        };
        m_window->miRange->trigger();
        QCOMPARE(gridRows(fields), QStringList{"2|Chang"});
        view->setFocus();
        break;
    case Move::Delete:
        click(1);
        QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown, QStringList{"Delete record?"});
        QCOMPARE(gridRows(fields), (QStringList{"1|Chai", "3|Aniseed Syrup"}));
        break;
    case Move::CancelNewRow:
    case Move::LeaveNewRow:
        click(move == Move::CancelNewRow ? 1 : 0);
        QTest::keyClick(view, Qt::Key_Insert);
        QCOMPARE(table().state(), db::EditState::Insert);
        QTest::keyClick(view, move == Move::CancelNewRow ? Qt::Key_Escape : Qt::Key_Down);
        QCOMPARE(table().state(), db::EditState::Browse);
        QCOMPARE(gridRows(fields), (QStringList{"1|Chai", "2|Chang", "3|Aniseed Syrup"}));
        break;
    }
    QCOMPARE(m_errors, QStringList());
    const int current = view->currentIndex().row();
    QCOMPARE(grid()->data(cell(current, "Title")).toString(), highlighted);
    QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
    // The form view shows the same row.
    QCOMPARE(m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("ProductID"))->text(),
             grid()->data(cell(current, "ProductID")).toString());

    m_server.clearCalls();
    boxes.shown.clear();
    switch (command) {
    case Command::Delete:
        QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown, QStringList{"Delete record?"});
        break;
    case Command::Edit:
        QCOMPARE(view->currentIndex().column(), table().fieldIndex(QStringLiteral("Title")));
        typeInCurrentCell(view, QStringLiteral("Anise"));
        break;
    }
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), QStringList{statement});
    QCOMPARE(serverRows(QStringLiteral("Sales"),
                        QStringLiteral("SELECT ProductID, Title FROM dbo.Products ORDER BY ProductID")),
             after);
}

void TestDataView::newRowGoesOnlyWithAValue_data()
{
    QTest::addColumn<Release>("release");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");  // typed into the new row's ID; empty: nothing typed
    QTest::addColumn<QString>("insert"); // the INSERT sent; empty: none
    const QString insert = QStringLiteral("INSERT INTO [hr].[Pay]]Roll's] ([ID]) VALUES (3)");
    // A table whose columns all take NULL: a row of NULLs would go in without a word.
    const QString nullable = QStringLiteral("hr.T1 DROP TABLE x");
    const struct {
        Release release;
        const char *name;
    } releases[] = {
        {Release::Refresh, "refresh"},
        {Release::MoveAway, "another row"},
        {Release::OtherTable, "another table"},
        {Release::LockType, "lock type"},
        {Release::Disconnect, "disconnect"},
        {Release::OtherDatabase, "another database"},
        {Release::CloseDataView, "closing a data view"},
        {Release::BatchQuestion, "batch, refresh"},
        {Release::UpdateBatch, "batch, update"},
        {Release::Escape, "Esc"},
    };
    for (const auto &r : releases) {
        // (There is no other row to go to in an empty table.)
        QTest::newRow(qPrintable(QStringLiteral("%1, nothing typed").arg(QLatin1String(r.name))))
            << r.release << (r.release == Release::MoveAway ? PayRoll : nullable) << QString() << QString();
        QTest::newRow(qPrintable(QStringLiteral("%1, one value").arg(QLatin1String(r.name))))
            << r.release << PayRoll << QStringLiteral("3")
            << (r.release == Release::Escape ? QString() : insert);
    }
}

// Down on the last row appends a new row. Let go without Enter on it, it is written when the user
// typed a value into it, and dropped when nothing was typed; Esc drops it either way.
void TestDataView::newRowGoesOnlyWithAValue()
{
    QFETCH(Release, release);
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, insert);
    const bool batch = release == Release::BatchQuestion || release == Release::UpdateBatch;
    if (batch)
        setLockType(db::LockType::BatchOptimistic);
    std::unique_ptr<Popup> popup;
    if (release == Release::Disconnect || release == Release::OtherDatabase)
        popup = std::make_unique<Popup>(m_window, m_config.filePath(QStringLiteral("popup.ini")),
                                        m_server.port());
    const db::ObjectName name = db::ObjectName::parse(caption);
    QTableView *view = m_window->DBGridEh;
    QPointer<TFrmData> window;
    if (release == Release::CloseDataView) {
        window = ShowDataView(name);
        settle();
        view = window->DBGrid;
    } else {
        choose(m_window->cbTables, caption);
    }
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + name.quoted();
    const QStringList before = serverRows(QStringLiteral("HR"), count);
    const int rows = view->model()->rowCount();
    QCOMPARE(QString::number(rows), before.value(0));

    // Down on the last row (in an empty table, Down) appends a row.
    view->setFocus();
    if (rows > 0)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(rows - 1, 0)).center());
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->model()->rowCount(), rows + 1);
    QCOMPARE(view->currentIndex().row(), rows);
    if (!typed.isEmpty())
        typeInCell(view->model()->index(rows, 0), typed, view);
    QCOMPARE(m_errors, QStringList());

    m_server.clearCalls();
    Boxes boxes;
    switch (release) {
    case Release::Refresh:
    case Release::BatchQuestion:
        QTest::keyClick(view, Qt::Key_F5);
        settle();
        break;
    case Release::MoveAway:
        QTest::keyClick(view, Qt::Key_Up);
        break;
    case Release::OtherTable:
        choose(m_window->cbTables, QStringLiteral("dbo.Departments"));
        break;
    case Release::LockType:
        m_window->cbLock->setCurrentIndex(int(db::LockType::Pessimistic));
        emit m_window->cbLock->activated(int(db::LockType::Pessimistic));
        settle();
        QCOMPARE(boxes.shown.value(0), QStringLiteral("Table will be reopened. Do you wont to continue?"));
        boxes.shown.removeFirst();
        break;
    case Release::Disconnect:
        m_window->Disconnect1Click();
        QVERIFY(!m_window->Connect->isOpen());
        break;
    case Release::OtherDatabase: {
        // Another database typed over the one the popup holds, and Enter.
        QLineEdit *database = popup->pop.ui()->cbDbName->lineEdit();
        database->selectAll();
        QTest::keyClicks(database, QStringLiteral("Sales"));
        QTest::keyClick(popup->pop.ui()->edPass, Qt::Key_Return);
        settle();
        QVERIFY(m_window->Connect->isOpen());
        break;
    }
    case Release::CloseDataView:
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        break;
    case Release::UpdateBatch:
        QVERIFY(m_window->btnUpdBatch->isEnabled());
        m_window->btnUpdBatch->click();
        settle();
        break;
    case Release::Escape:
        QTest::keyClick(view, Qt::Key_Escape);
        break;
    }
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts().filter(QStringLiteral("INSERT")),
             insert.isEmpty() ? QStringList() : QStringList{insert});
    // Under batch updates only a row with a value in it is a change to ask about.
    const QString question = QStringLiteral("The table has changes that have not been sent to the server (1 "
                                            "rows).\nSend them now?");
    QCOMPARE(boxes.shown,
             release == Release::BatchQuestion && !typed.isEmpty() ? QStringList{question} : QStringList());
    const int added = insert.isEmpty() ? 0 : 1;
    QCOMPARE(serverRows(QStringLiteral("HR"), count), QStringList{QString::number(rows + added)});
    // Where the table is still shown, the grid shows what the server holds.
    if (release == Release::Refresh || release == Release::MoveAway || release == Release::LockType ||
        release == Release::BatchQuestion || release == Release::UpdateBatch || release == Release::Escape) {
        QCOMPARE(view->model()->rowCount(), rows + added);
        QCOMPARE(table().state(), db::EditState::Browse);
    }
}

BRONTAL_TEST_MAIN(TestDataView)
#include "tst_data_view.moc"

#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "platform/XlsxConversation.h"
#include "tests/TestGuard.h"
#include "tests/data/RecordingConversation.h"
#include "tests/data/WorkbookFile.h"
#include "ui_FrmToXls.h"
#include "workbench/data/excel/Excel.h"
#include "workbench/data/excel/ExcelExport.h"
#include "workbench/data/excel/FrmToXls.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>

using namespace db;

namespace
{

FieldInfo field(const char *name, DataType type)
{
    FieldInfo f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

std::shared_ptr<Recordset> textTable()
{
    auto rs =
        std::make_shared<Recordset>(FieldList{field("a", DataType::String), field("b", DataType::String)});
    rs->appendRecord({QString("x"), QString("say \"hi\"")});
    rs->appendRecord({QString("=1+1"), QString("%1 %2")});
    return rs;
}

// The cells of a sheet as "A1=s:text" (inline string) or "B2=n:1.5" (number), in order.
QStringList sheetCells(const QByteArray &xml)
{
    static const QRegularExpression cell(
        QStringLiteral("<c r=\"([A-Z]+\\d+)\"(?: s=\"\\d+\")?( "
                       "t=\"inlineStr\")?>(?:<is><t[^>]*>([^<]*)</t></is>|<v>([^<]*)</v>|<f>)"));
    QStringList cells;
    auto it = cell.globalMatch(QString::fromUtf8(xml));
    while (it.hasNext()) {
        const auto m = it.next();
        if (!m.captured(2).isEmpty())
            cells << m.captured(1) + QStringLiteral("=s:") + m.captured(3);
        else if (m.capturedLength(4) > 0 || m.captured(0).endsWith(QLatin1String("</v>")))
            cells << m.captured(1) + QStringLiteral("=n:") + m.captured(4);
        else
            cells << m.captured(1) + QStringLiteral("=formula");
    }
    return cells;
}

} // namespace

class TestExcel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void conversationOfTwoRows();
    void valueTexts_data();
    void valueTexts();
    void blobLeavesItsColumnEmpty();
    void burstWaitsForReady();
    void lostConversationReportedOnce();
    void refusedMacroRaises();
    void noExcelAsksForPath();
    void rowLimitStops();
    void formulaMacroParsed_data();
    void formulaMacroParsed();
    void xlsxReadBack();
    void xlsxRefusesRowsOutOfOrder();
    void exactCellNumbers_data();
    void exactCellNumbers();
    void unwritableWorkbookReportedAndRemoved_data();
    void unwritableWorkbookReportedAndRemoved();
    void workbookFolderRefusedIsReported();
    void unshownWorkbookSavedWhereTheUserSays_data();
    void unshownWorkbookSavedWhereTheUserSays();
    void dialogNothingToDo();
    void dialogExportsCheckedFields();
    void dialogCloseStopsTheExport();

private:
    QStringList m_log;
    QTemporaryDir m_dir;
};

void TestExcel::init()
{
    m_log.clear();
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
}

void TestExcel::conversationOfTwoRows()
{
    const auto rs = textTable();
    QList<int> rows;
    ExcelExportHooks hooks;
    hooks.progress = [&](int row) { rows << row; };
    const auto result = ExportDataSetToExcel(
        *rs, {"a", "b"}, std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{}),
        hooks);
    QCOMPARE(result, ExcelExportResult::Done);
    QCOMPARE(m_log,
             QStringList({"open Excel|System", "exec [ERROR(0)]", "request Selection", "exec [ERROR(1)]",
                          "exec [DISABLE.INPUT(TRUE)]", "exec [FORMULA(\"x\", \"R1C1\")]",
                          "exec [FORMULA(\"say \"\"hi\"\"\", \"R1C2\")]",
                          "exec [FORMULA(\"=1+1\", \"R2C1\")]", "exec [FORMULA(\"%1 %2\", \"R2C2\")]",
                          "exec [DISABLE.INPUT(FALSE)]", "exec [APP.RESTORE]", "close"}));
    QCOMPARE(rows, QList<int>({1, 2}));
}

void TestExcel::valueTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("macro");
    const auto row = [](const char *tag, DataType type, const QVariant &value, const char *macro) {
        QTest::newRow(tag) << int(type) << value << QString::fromUtf8(macro);
    };
    row("float zero", DataType::Float, 0.0, "[FORMULA(0, \"R1C1\")]");
    row("float half", DataType::Float, 0.5, "[FORMULA(0.5, \"R1C1\")]");
    row("float decimals", DataType::Float, 1234.5678, "[FORMULA(1234.5678, \"R1C1\")]");
    row("money", DataType::Currency, 12.3456, "[FORMULA(12.3456, \"R1C1\")]");
    row("decimal", DataType::Decimal, QString("-0.10"), "[FORMULA(-0.10, \"R1C1\")]");
    row("int", DataType::Integer, 42, "[FORMULA(42, \"R1C1\")]");
    row("int null", DataType::Integer, QVariant(), "[FORMULA(\"\", \"R1C1\")]");
    row("text formula", DataType::String, QString("=SUM(A1:A9)"), "[FORMULA(\"=SUM(A1:A9)\", \"R1C1\")]");
    row("text number", DataType::String, QString("007"), "[FORMULA(\"007\", \"R1C1\")]");
    row("text quotes", DataType::WideString, QString("a\"b\"\""), "[FORMULA(\"a\"\"b\"\"\"\"\", \"R1C1\")]");
    row("text cyrillic", DataType::WideString, QString("Привет"), "[FORMULA(\"Привет\", \"R1C1\")]");
    row("bit", DataType::Boolean, true, "[FORMULA(\"True\", \"R1C1\")]");
}

void TestExcel::valueTexts()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, macro);
    Recordset rs(FieldList{field("v", DataType(type))});
    rs.appendRecord({value});
    ExportDataSetToExcel(
        rs, {}, std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{}), {});
    QCOMPARE(m_log.filter("FORMULA"), QStringList({"exec " + macro}));
}

void TestExcel::blobLeavesItsColumnEmpty()
{
    Recordset rs(
        FieldList{field("a", DataType::Integer), field("pic", DataType::Blob), field("c", DataType::String)});
    rs.appendRecord({1, QByteArray("\x00\x01", 2), QString("z")});
    ExportDataSetToExcel(rs, {"a", "pic", "c"},
                         std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{}),
                         {});
    QCOMPARE(m_log.filter("FORMULA"),
             QStringList({"exec [FORMULA(1, \"R1C1\")]", "exec [FORMULA(\"z\", \"R1C3\")]"}));
}

void TestExcel::burstWaitsForReady()
{
    Recordset rs(FieldList{field("a", DataType::Integer)});
    for (int i = 0; i < 200; ++i)
        rs.appendRecord({i});
    RecordingConversation::Script script;
    script.busyAnswers = 2;
    ExportDataSetToExcel(rs, {}, std::make_unique<RecordingConversation>(&m_log, script), {});
    // The 128th macro waits: two "Busy" answers, then "Ready".
    QCOMPARE(m_log.count("request Status"), 3);
    const qsizetype firstWait = m_log.indexOf("request Status");
    QCOMPARE(m_log.mid(0, firstWait).filter("exec ").size(), 127);
    QCOMPARE(m_log.filter("FORMULA").size(), 200);
}

void TestExcel::lostConversationReportedOnce()
{
    Recordset rs(FieldList{field("a", DataType::Integer), field("b", DataType::Integer)});
    for (int i = 0; i < 10; ++i)
        rs.appendRecord({i, i});
    RecordingConversation::Script script;
    script.loseAfter = 2 + 1 + 3; // the two ERROR macros, DISABLE.INPUT, then three cells
    QStringList messages;
    ExcelExportHooks hooks;
    hooks.message = [&](const QString &text) { messages << text; };
    const auto result =
        ExportDataSetToExcel(rs, {}, std::make_unique<RecordingConversation>(&m_log, script), hooks);
    QCOMPARE(result, ExcelExportResult::ConnectionLost);
    QCOMPARE(messages, QStringList({"Excel connection closed"}));
    QCOMPARE(m_log.filter("FORMULA").size(), 3);
}

void TestExcel::refusedMacroRaises()
{
    const auto rs = textTable();
    RecordingConversation::Script script;
    script.refuse = "[FORMULA(\"=1+1\", \"R2C1\")]";
    QVERIFY_THROWS_EXCEPTION(
        ExcelError,
        ExportDataSetToExcel(*rs, {}, std::make_unique<RecordingConversation>(&m_log, script), {}));
    try {
        ExportDataSetToExcel(*rs, {}, std::make_unique<RecordingConversation>(&m_log, script), {});
    } catch (const ExcelError &e) {
        QCOMPARE(QString::fromStdString(e.what()), "\"[FORMULA(\"=1+1\", \"R2C1\")]\" not accepted by Excel");
    }
    // Refused once without waiting, then once more after waiting for "Ready".
    QVERIFY(m_log.contains("exec-wait [FORMULA(\"=1+1\", \"R2C1\")]"));
    QCOMPARE(m_log.last(), "close");
}

void TestExcel::noExcelAsksForPath()
{
    const auto rs = textTable();
    RecordingConversation::Script script;
    script.failOpens = 3; // the first open and its two retries
    auto conversation = std::make_unique<RecordingConversation>(&m_log, script);
    RecordingConversation *seen = conversation.get();
    int asked = 0;
    ExcelExportHooks hooks;
    hooks.askExcelPath = [&]() -> std::optional<QString> {
        ++asked;
        return QStringLiteral("/opt/office/EXCEL.EXE");
    };
    QCOMPARE(ExportDataSetToExcel(*rs, {}, std::move(conversation), hooks), ExcelExportResult::Done);
    QCOMPARE(asked, 1);
    QCOMPARE(m_log.filter("FORMULA").size(), 4);

    m_log.clear();
    script.failOpens = 100;
    hooks.askExcelPath = [&]() -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    QCOMPARE(ExportDataSetToExcel(*rs, {}, std::make_unique<RecordingConversation>(&m_log, script), hooks),
             ExcelExportResult::Cancelled);
    QCOMPARE(asked, 2);
    QCOMPARE(m_log, QStringList({"open Excel|System", "open Excel|System", "open Excel|System"}));
    Q_UNUSED(seen);
}

void TestExcel::rowLimitStops()
{
    Recordset rs(FieldList{field("a", DataType::Integer)});
    for (int i = 0; i < 5; ++i)
        rs.appendRecord({i});
    QStringList messages;
    ExcelExportHooks hooks;
    hooks.message = [&](const QString &text) { messages << text; };
    hooks.rowLimit = 3;
    QCOMPARE(
        ExportDataSetToExcel(
            rs, {}, std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{}), hooks),
        ExcelExportResult::RowLimit);
    QCOMPARE(m_log.filter("FORMULA"),
             QStringList({"exec [FORMULA(0, \"R1C1\")]", "exec [FORMULA(1, \"R2C1\")]",
                          "exec [FORMULA(2, \"R3C1\")]"}));
    QCOMPARE(messages, QStringList({"A sheet holds 3 rows: the rows after row 3 were not exported."}));
    QCOMPARE(ExcelExportHooks().rowLimit, 1048576);
}

void TestExcel::formulaMacroParsed_data()
{
    QTest::addColumn<QString>("macro");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    const auto row = [](const char *tag, const char *macro, bool valid, bool isText, const char *text, int r,
                        int c) {
        QTest::newRow(tag) << QString::fromUtf8(macro) << valid << isText << QString::fromUtf8(text) << r
                           << c;
    };
    row("text", "[FORMULA(\"abc\", \"R2C3\")]", true, true, "abc", 2, 3);
    row("quotes and comma", "[FORMULA(\"a\"\", \"\"b\", \"R1C1\")]", true, true, "a\", \"b", 1, 1);
    row("number", "[FORMULA(-1.5, \"R1048576C16384\")]", true, false, "-1.5", 1048576, 16384);
    row("active cell", "[FORMULA(\"x\")]", true, true, "x", 0, 0);
    row("unclosed", "[FORMULA(\"x, \"R1C1\")]", false, false, "", 0, 0);
    row("other macro", "[APP.RESTORE]", false, false, "", 0, 0);
    row("blanks before the address", "[FORMULA(7,   \"R3C4\")]", true, false, "7", 3, 4);
    row("not an address", "[FORMULA(7, \"X3C4\")]", false, false, "", 0, 0);
    row("text after the address", "[FORMULA(7, \"R3C4\"x)]", false, false, "", 0, 0);
    row("no column", "[FORMULA(7, \"R3\")]", false, false, "", 0, 0);
    row("row past every sheet", "[FORMULA(7, \"R99999999999C1\")]", false, false, "", 0, 0);
}

void TestExcel::formulaMacroParsed()
{
    QFETCH(QString, macro);
    QFETCH(bool, valid);
    const auto formula = parseFormulaMacro(macro);
    QCOMPARE(formula.has_value(), valid);
    if (!valid)
        return;
    QTEST(formula->value.isText, "isText");
    QTEST(formula->value.text, "text");
    QTEST(formula->row, "row");
    QTEST(formula->column, "column");
}

void TestExcel::xlsxReadBack()
{
    Recordset rs(FieldList{field("s", DataType::WideString), field("f", DataType::Float),
                           field("m", DataType::Currency), field("i", DataType::Integer)});
    rs.appendRecord({QString("=1+1"), 0.0, 12.5, QVariant()});
    rs.appendRecord({QString("a\"b <&>"), 0.5, 0, 7});
    QStringList opened;
    auto conversation = std::make_unique<XlsxConversation>(m_dir.path(), [&](const QString &path) {
        opened << path;
        return true;
    });
    // The export owns the conversation and ends it: the file is known by what was opened.
    QCOMPARE(ExportDataSetToExcel(rs, {}, std::move(conversation), {}), ExcelExportResult::Done);
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().startsWith(m_dir.path()));
    QVERIFY(opened.first().endsWith(".xlsx"));
    const QByteArray sheet = unzipMember(opened.first(), "xl/worksheets/sheet1.xml");
    QCOMPARE(sheetCells(sheet), QStringList({"A1=s:=1+1", "B1=n:0", "C1=n:12.5", "A2=s:a\"b &lt;&amp;&gt;",
                                             "B2=n:0.5", "C2=n:0", "D2=n:7"}));
    QVERIFY(!sheet.contains("<f>"));
}

void TestExcel::xlsxRefusesRowsOutOfOrder()
{
    XlsxConversation xlsx(m_dir.path(), [](const QString &) { return true; });
    QVERIFY(!xlsx.execute("[FORMULA(1, \"R1C1\")]", false)); // not open yet
    QVERIFY(xlsx.open("Excel", "System"));
    QVERIFY(xlsx.execute("[FORMULA(1, \"R2C1\")]", false));
    QVERIFY(!xlsx.execute("[FORMULA(1, \"R1C1\")]", false));
    QVERIFY(!xlsx.execute("[FORMULA(1, \"R1048577C1\")]", false));
    QVERIFY(!xlsx.execute("[RUN(\"macro\")]", false));
    QCOMPARE(xlsx.request("Status"), std::optional<QString>("Ready"));
    QVERIFY(QFile::exists(xlsx.fileName()));
    // Closed before the program was to show it (an export that failed): nothing is left.
    xlsx.close();
    QVERIFY(!QFile::exists(xlsx.fileName()));
    QVERIFY(xlsx.outcome().failure.isEmpty() && xlsx.outcome().unshownFile.isEmpty());
}

void TestExcel::exactCellNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    const auto row = [](const char *text, bool number, double value = 0) {
        QTest::newRow(text) << QString::fromLatin1(text) << number << value;
    };
    row("0", true, 0);
    row("-0.10", true, -0.1);
    row("16777216", true, 16777216);
    row("1E-05", true, 1e-5);
    row("3.4028235E+38", true, 3.4028235e38);
    row("-922337203685477.5808", false);         // money's smallest: a double rounds it
    row("123456789012345678.0123456789", false); // decimal(38,10)
    row("0.30000000000000004", false);           // seventeen digits; the file keeps sixteen
    row("1.7976931348623157E+308", false);       // beyond a sheet's largest number
    row("4.9406564584124654E-324", false);       // subnormal: a sheet reads it as 0
    row("9007199254740993", false);              // bigint past a double's whole numbers
    row("9007199254740992", true, 9007199254740992.0);
    row("1e400", false);
    row("inf", false);
    row("12abc", false);
}

void TestExcel::exactCellNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    const std::optional<double> cell = exactCellNumber(text);
    QCOMPARE(cell.has_value(), number);
    if (number)
        QTEST(*cell, "value");
}

void TestExcel::unwritableWorkbookReportedAndRemoved_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("the disk fills up") << true;
    QTest::newRow("the folder is gone when the workbook is finished") << false;
}

void TestExcel::unwritableWorkbookReportedAndRemoved()
{
    QFETCH(bool, diskFull);
    const QString folder = m_dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(folder));
    Recordset rs(FieldList{field("a", DataType::Integer), field("b", DataType::String)});
    const int rows = 20000;
    for (int i = 0; i < rows; ++i)
        rs.appendRecord({i, QStringLiteral("row %1 of a table too big for the disk").arg(i)});
    int opened = 0;
    auto conversation = std::make_unique<XlsxConversation>(folder, [&](const QString &) {
        ++opened;
        return true;
    });
    ExcelExportHooks hooks;
    // A full disk: every file of this process stops growing at 64 KB.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto restoreLimit = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &before); });
    if (diskFull) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    } else {
        hooks.progress = [&](int row) {
            if (row == rows)
                QDir(folder).removeRecursively();
        };
    }
    QString failure;
    try {
        ExportDataSetToExcel(rs, {}, std::move(conversation), hooks);
    } catch (const ExcelError &e) {
        failure = QString::fromStdString(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &before);
    QVERIFY2(failure.startsWith(QStringLiteral("The workbook \"") + folder) &&
                 failure.contains(QStringLiteral("could not be written: ")),
             qPrintable(failure));
    QCOMPARE(opened, 0);
    // No half workbook, and none of the writer's own files, is left.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void TestExcel::workbookFolderRefusedIsReported()
{
    // A folder that cannot be made: its parent is a file.
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = plain.fileName() + QStringLiteral("/sub");
    int asked = 0;
    ExcelExportHooks hooks;
    hooks.askExcelPath = [&]() -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    QString failure;
    try {
        ExportDataSetToExcel(*textTable(), {}, std::make_unique<XlsxConversation>(folder), hooks);
    } catch (const ExcelError &e) {
        failure = QString::fromStdString(e.what());
    }
    QVERIFY2(failure.startsWith(QStringLiteral("The workbook could not be created in \"%1\"").arg(folder)),
             qPrintable(failure));
    // The question for Excel's path would not help here: it is not asked.
    QCOMPARE(asked, 0);
}

void TestExcel::unshownWorkbookSavedWhereTheUserSays_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("not saved") << false;
}

void TestExcel::unshownWorkbookSavedWhereTheUserSays()
{
    QFETCH(bool, save);
    const QString temporary = m_dir.filePath(QStringLiteral("temporary"));
    QVERIFY(QDir().mkpath(temporary));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("kept"))));
    const QString target = m_dir.filePath(QStringLiteral("kept/rows.xlsx"));
    QFile::remove(target);
    int opens = 0;
    const auto previous = setExcelConversationFactory([&]() -> std::unique_ptr<ExcelConversation> {
        return std::make_unique<XlsxConversation>(temporary, [&](const QString &) {
            ++opens;
            return false; // no program here takes an .xlsx
        });
    });
    const auto restoreFactory = qScopeGuard([&] { setExcelConversationFactory(previous); });
    QStringList boxes;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        boxes << box->windowTitle();
        auto *files = qobject_cast<QFileDialog *>(box);
        if (!files || !save)
            return QDialog::Rejected;
        files->selectFile(target);
        return QDialog::Accepted;
    });
    TFrmToXls dialog(textTable());
    dialog.clbFieldsDblClick();
    dialog.PrintClick();
    QCOMPARE(opens, 1);
    QCOMPARE(boxes, QStringList({UnshownWorkbookTitle}));
    QCOMPARE(dialog.ui->prBar->value(), 2);
    if (save)
        QCOMPARE(sheetCells(unzipMember(target, "xl/worksheets/sheet1.xml")),
                 QStringList({"A1=s:x", "B1=s:say \"hi\"", "A2=s:=1+1", "B2=s:%1 %2"}));
    else
        QVERIFY(!QFile::exists(target));
    // Saved or not, no workbook is left in the temporary folder.
    QCOMPARE(QDir(temporary).entryList(QDir::Files), QStringList());
}

void TestExcel::dialogNothingToDo()
{
    int made = 0;
    const auto previous = setExcelConversationFactory([&]() -> std::unique_ptr<ExcelConversation> {
        ++made;
        return std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{});
    });
    QStringList boxes;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        boxes << static_cast<QMessageBox *>(box)->text();
        return QMessageBox::Ok;
    });
    TFrmToXls dialog(textTable());
    QCOMPARE(dialog.ui->clbFields->count(), 2);
    dialog.PrintClick();
    QCOMPARE(boxes, QStringList({"Nothing to do!"}));
    QCOMPARE(made, 0);
    QVERIFY(dialog.ui->Print->isEnabled());
    setExcelConversationFactory(previous);
}

void TestExcel::dialogExportsCheckedFields()
{
    const auto previous = setExcelConversationFactory([&]() -> std::unique_ptr<ExcelConversation> {
        return std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{});
    });
    TFrmToXls dialog(textTable());
    dialog.ui->clbFields->item(1)->setCheckState(Qt::Checked);
    dialog.PrintClick();
    QCOMPARE(m_log.filter("FORMULA"), QStringList({"exec [FORMULA(\"say \"\"hi\"\"\", \"R1C1\")]",
                                                   "exec [FORMULA(\"%1 %2\", \"R2C1\")]"}));
    QCOMPARE(dialog.ui->prBar->value(), 2);
    QVERIFY(dialog.ui->Print->isEnabled() && dialog.ui->btnClose->isEnabled());
    dialog.clbFieldsDblClick();
    QCOMPARE(dialog.ui->clbFields->item(0)->checkState(), Qt::Checked);
    setExcelConversationFactory(previous);
}

void TestExcel::dialogCloseStopsTheExport()
{
    const auto previous = setExcelConversationFactory([&]() -> std::unique_ptr<ExcelConversation> {
        return std::make_unique<RecordingConversation>(&m_log, RecordingConversation::Script{});
    });
    const int rows = 5000;
    auto rs = std::make_shared<Recordset>(FieldList{field("a", DataType::Integer)});
    for (int i = 0; i < rows; ++i)
        rs->appendRecord({i});
    TFrmToXls dialog(rs);
    dialog.show();
    dialog.ui->clbFields->item(0)->setCheckState(Qt::Checked);
    bool closeAsked = false;
    QTimer::singleShot(0, &dialog, [&] {
        closeAsked = dialog.ui->btnClose->isEnabled() && !dialog.ui->Print->isEnabled();
        dialog.ui->btnClose->click();
    });
    dialog.PrintClick();
    QVERIFY(closeAsked);
    // Stopped after the row in hand: Excel keeps and shows the rows written, input given back.
    const int written = int(m_log.filter("FORMULA").size());
    QVERIFY2(written > 0 && written < rows, qPrintable(QString::number(written)));
    QCOMPARE(dialog.ui->prBar->value(), written);
    QCOMPARE(m_log.mid(m_log.size() - 3),
             QStringList({"exec [DISABLE.INPUT(FALSE)]", "exec [APP.RESTORE]", "close"}));
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.ui->Print->isEnabled());
    dialog.ui->btnClose->click();
    QVERIFY(!dialog.isVisible());
    setExcelConversationFactory(previous);
}

BRONTAL_TEST_MAIN(TestExcel)
#include "tst_excel.moc"

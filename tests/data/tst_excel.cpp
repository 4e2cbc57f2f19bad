#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "platform/XlsxConversation.h"
#include "tests/data/RecordingConversation.h"
#include "ui_FrmToXls.h"
#include "workbench/data/excel/Excel.h"
#include "workbench/data/excel/ExcelExport.h"
#include "workbench/data/excel/FrmToXls.h"

#include <QInputDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unzip.h>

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

// One member of a zip file, read whole; "<missing>" when it is not there.
QByteArray unzipMember(const QString &zip, const char *member)
{
    unzFile file = unzOpen(QFile::encodeName(zip).constData());
    if (!file)
        return "<no zip>";
    QByteArray out = "<missing>";
    if (unzLocateFile(file, member, 1) == UNZ_OK && unzOpenCurrentFile(file) == UNZ_OK) {
        out.clear();
        char buffer[8192];
        int n = 0;
        while ((n = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        unzCloseCurrentFile(file);
    }
    unzClose(file);
    return out;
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
    xlsx.close();
    QVERIFY(QFile::exists(xlsx.fileName()));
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

QTEST_MAIN(TestExcel)
#include "tst_excel.moc"

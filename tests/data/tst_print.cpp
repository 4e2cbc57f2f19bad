#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "tests/TestGuard.h"
#include "ui_FrmPrnDS.h"
#include "workbench/data/print/FrmPrnDS.h"
#include "workbench/data/print/PrintData.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace db;

namespace
{

std::shared_ptr<Recordset> rows(int count)
{
    FieldInfo id;
    id.name = "id";
    id.type = DataType::Integer;
    FieldInfo name;
    name.name = "name";
    name.type = DataType::String;
    name.size = 20;
    auto rs = std::make_shared<Recordset>(FieldList{id, name});
    for (int i = 0; i < count; ++i)
        rs->appendRecord({i, QStringLiteral("row %1").arg(i)});
    return rs;
}

// The pages of a PDF file: its page objects.
int pdfPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void dataPages_data();
    void dataPages();
    void headerOnEveryPage();
    void stringPages_data();
    void stringPages();
    void dialogPrintsCheckedFields();

private:
    std::unique_ptr<QPrinter> pdfPrinter(const QString &name)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(m_dir.filePath(name));
        return printer;
    }
    QTemporaryDir m_dir;
};

void TestPrint::init()
{
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
}

void TestPrint::dataPages_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("fields");
    const auto row = [](const char *tag, int records, const char *title, const QStringList &fields) {
        QTest::newRow(tag) << records << QString::fromLatin1(title) << fields;
    };
    row("empty", 0, "", QStringList{"id", "name"});
    row("one record", 1, "Orders", QStringList{"id", "name"});
    row("no field checked", 30, "", QStringList{});
    row("several pages", 400, "Orders", QStringList{"name", "id"});
}

void TestPrint::dataPages()
{
    QFETCH(int, records);
    QFETCH(QString, title);
    QFETCH(QStringList, fields);
    const auto printer = pdfPrinter(QStringLiteral("data-%1.pdf").arg(QTest::currentDataTag()));
    int printed = 0;
    const int pages =
        PrintDataSet(*printer, title, fields, *rows(records), [&](int count) { printed = count; });
    QCOMPARE(printed, records);
    QCOMPARE(pdfPages(printer->outputFileName()), pages);
    // A page of A4 holds a few dozen lines at this printer's resolution.
    QCOMPARE(pages > 1, records > 100);
    QVERIFY(pages <= std::max(1, records / 20 + 1));
}

void TestPrint::headerOnEveryPage()
{
    const auto printer = pdfPrinter("probe.pdf");
    const int pages = PrintDataSet(*printer, QString(), {"id"}, *rows(300));
    QVERIFY(pages >= 3);
    // Find the records a page holds: the largest count that still fits on one page.
    int perPage = 0;
    for (int n = 1; n < 300; ++n) {
        if (PrintDataSet(*pdfPrinter("fit.pdf"), QString(), {"id"}, *rows(n)) > 1)
            break;
        perPage = n;
    }
    QVERIFY(perPage > 10);
    // Every further page starts with its header on the top line, so it holds two records more
    // than the first page, whose top two lines are left blank above the header.
    QCOMPARE(PrintDataSet(*pdfPrinter("two.pdf"), QString(), {"id"}, *rows(perPage + perPage + 2)), 2);
    QCOMPARE(PrintDataSet(*pdfPrinter("three.pdf"), QString(), {"id"}, *rows(perPage + perPage + 3)), 3);
}

void TestPrint::stringPages_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("several");
    const auto row = [](const char *tag, int lines, bool several) { QTest::newRow(tag) << lines << several; };
    row("empty job", 0, false);
    row("a few lines", 5, false);
    row("long source", 600, true);
}

void TestPrint::stringPages()
{
    QFETCH(int, lines);
    QFETCH(bool, several);
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("SELECT %1 FROM dbo.T").arg(i);
    const auto printer = pdfPrinter(QStringLiteral("lines-%1.pdf").arg(QTest::currentDataTag()));
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
    const int pages = PrintStrings(*printer, text, &font);
    QCOMPARE(pdfPages(printer->outputFileName()), pages);
    QCOMPARE(pages > 1, several);
}

void TestPrint::dialogPrintsCheckedFields()
{
    const auto printer = pdfPrinter("dialog.pdf");
    TFrmPrnDS dialog(rows(250), *printer);
    QCOMPARE(dialog.ui->stCurPrn->text(), printer->outputFileName());
    QCOMPARE(dialog.ui->clbFields->count(), 2);
    QCOMPARE(dialog.ui->lblLines->text(), "Printed : 0");
    dialog.ui->clbFields->item(1)->setCheckState(Qt::Checked);
    dialog.ui->edTitle->setText("Names");
    dialog.PrintClick();
    QCOMPARE(dialog.ui->lblLines->text(), "Printed : 250");
    QVERIFY(pdfPages(printer->outputFileName()) >= 3);
}

BRONTAL_TEST_MAIN(TestPrint)
#include "tst_print.moc"

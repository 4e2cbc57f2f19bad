#include "db/Recordset.h"
#include "tests/FullDisk.h"
#include "tests/TestGuard.h"
#include "workbench/data/export/DataExport.h"
#include "workbench/data/export/InsertScript.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace db;

namespace
{

FieldInfo field(const QString &name, DataType type, const QString &sqlType, int size = 0)
{
    FieldInfo f;
    f.name = name;
    f.sourceName = name;
    f.type = type;
    f.sqlTypeName = sqlType;
    f.size = size;
    return f;
}

// Every kind of value the writers meet, and a null of each.
std::unique_ptr<Recordset> sample()
{
    auto rs = std::make_unique<Recordset>(FieldList{
        field("id", DataType::Integer, "int"), field("name", DataType::String, "varchar", 6),
        field("ok", DataType::Boolean, "bit"), field("price", DataType::Currency, "money"),
        field("when", DataType::DateTime, "datetime"), field("bin", DataType::Bytes, "varbinary", 4),
        field("memo", DataType::Memo, "text"), field("amount", DataType::Decimal, "decimal")});
    rs->appendRecord({1, QString("O'Neil"), true, QString("12.5"),
                      QDateTime(QDate(2026, 12, 17), QTime(8, 5, 6, 7)), QByteArray("\x01\xff", 2),
                      QString("memo"), QString("12345678901234567890.1234")});
    rs->appendRecord({2, QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    return rs;
}

QString run(const std::function<bool(QIODevice &)> &writer)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer(buffer);
    return QString::fromUtf8(buffer.data());
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void terminators_data();
    void terminators();
    void delimited();
    void delimitedOptions();
    void delimitedQuoting_data();
    void delimitedQuoting();
    void noFieldsChosen();
    void fixedWidth();
    void htmlEscapesAndDeclaresCharset();
    void insertValues_data();
    void insertValues();
    void insertStatementsInFieldOrder();
    void insertTextCannotSplitTheScript();
    void missingFieldThrows();
    void stoppedWriteKeepsTheOldFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

void TestExport::terminators_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    const auto row = [](const char *tag, const QString &t, const QString &e) {
        QTest::newRow(tag) << t << e;
    };
    row("cr lf", "{CR}{LF}", "\r\n");
    row("lower case", "{cr}{lf}", "\r\n");
    row("tab", "{Tab}", "\t");
    row("literal", ";", ";");
    row("mixed", "x{TAB}y", "x\ty");
}

void TestExport::terminators()
{
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    QCOMPARE(ExpandTerminator(text), expanded);
}

void TestExport::delimited()
{
    Recordset rs(
        FieldList{field("a", DataType::String, "varchar", 3), field("b", DataType::String, "varchar", 2)});
    rs.appendRecord({QString("x"), QString("yy")});
    DelimitedExport options;
    options.header = true;
    QCOMPARE(run([&](QIODevice &out) { return ExportDataSetDelimited(out, rs, options); }),
             QString("a  \tb \t\r\nx  \tyy\r\n"));
}

void TestExport::delimitedOptions()
{
    const auto rs = sample();
    DelimitedExport options;
    options.fields = {"id", "ok"};
    options.fieldTerminator = ",";
    options.rowTerminator = "\n";
    const QString plain = run([&](QIODevice &out) { return ExportDataSetDelimited(out, *rs, options); });
    QVERIFY(plain.startsWith("1"));
    QVERIFY(plain.contains("True"));
    options.boolsAsNumbers = true;
    const QString numbers = run([&](QIODevice &out) { return ExportDataSetDelimited(out, *rs, options); });
    const QStringList lines = numbers.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(",1    "));
    QVERIFY(lines[1].endsWith(",0    "));
    // The memo column is a blob: left out even when asked for.
    options.fields = {"memo"};
    QCOMPARE(run([&](QIODevice &out) { return ExportDataSetDelimited(out, *rs, options); }), QString("\n\n"));
}

void TestExport::delimitedQuoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("fieldTerminator");
    QTest::addColumn<QString>("rowTerminator");
    QTest::addColumn<QString>("line");
    const auto row = [](const char *tag, const QString &value, const QString &field, const QString &rowEnd,
                        const QString &line) { QTest::newRow(tag) << value << field << rowEnd << line; };
    // The field v is six wide, w one; w holds "z".
    row("plain", "abc", ",", "\r\n", "abc   ,z");
    row("blanks stay unquoted", " a b ", ",", "\r\n", " a b  ,z");
    row("field terminator", "a,b", ",", "\r\n", "\"a,b   \",z");
    row("quotes doubled", "say \"hi\"", ",", "\r\n", "\"say \"\"hi\"\"\",z");
    row("CR LF", "a\r\nb", "\t", "\r\n", "\"a\r\nb  \"\tz");
    row("lone LF", "a\nb", "\t", "\r\n", "\"a\nb   \"\tz");
    row("lone CR", "a\rb", "\t", "\r\n", "\"a\rb   \"\tz");
    row("TAB under the TAB terminator", "a\tb", "\t", "\r\n", "\"a\tb   \"\tz");
    row("TAB under a comma", "a\tb", ",", "\r\n", "a\tb   ,z");
    row("typed row terminator", "a;b", ",", ";", "\"a;b   \",z");
    row("longer terminator", "a||b", "||", "\r\n", "\"a||b  \"||z");
    row("part of a longer terminator", "a|b", "||", "\r\n", "a|b   ||z");
    row("empty", "", ",", "\r\n", "      ,z");
}

void TestExport::delimitedQuoting()
{
    QFETCH(QString, value);
    QFETCH(QString, line);
    Recordset rs(
        FieldList{field("v", DataType::String, "varchar", 6), field("w", DataType::String, "varchar", 1)});
    rs.appendRecord({value, QString("z")});
    QFETCH(QString, fieldTerminator);
    QFETCH(QString, rowTerminator);
    DelimitedExport options;
    options.fieldTerminator = fieldTerminator;
    options.rowTerminator = rowTerminator;
    QCOMPARE(run([&](QIODevice &out) { return ExportDataSetDelimited(out, rs, options); }),
             line + rowTerminator);
}

void TestExport::noFieldsChosen()
{
    const auto rs = sample();
    DelimitedExport options;
    options.fields = {"memo"};
    options.header = true;
    QCOMPARE(run([&](QIODevice &out) { return ExportDataSetDelimited(out, *rs, options); }),
             QString("\r\n\r\n\r\n"));
}

void TestExport::fixedWidth()
{
    Recordset rs(FieldList{field("a", DataType::String, "varchar", 3),
                           field("long name", DataType::String, "varchar", 2)});
    QCOMPARE(run([&](QIODevice &out) { return ExportDataSetFixedWidth(out, rs); }),
             QString("a   long name \r\n"));
    rs.appendRecord({QString("abcd"), QVariant()});
    QCOMPARE(run([&](QIODevice &out) { return ExportDataSetFixedWidth(out, rs); }),
             QString("a   long name \r\nabcd") + QString(1 + 9 + 1, u' ') + "\r\n");
}

void TestExport::htmlEscapesAndDeclaresCharset()
{
    Recordset rs(FieldList{field("a<b", DataType::String, "varchar", 10)});
    rs.appendRecord({QString::fromUtf8("<script>&\"Ж")});
    const QString html = run([&](QIODevice &out) { return ExportRecordsetToHtml(out, rs); });
    QVERIFY(html.contains("<meta charset=\"utf-8\">"));
    QVERIFY(html.contains("<th>a&lt;b</th>"));
    QVERIFY(html.contains(QString::fromUtf8("<td>&lt;script&gt;&amp;&quot;Ж</td>")));
    QVERIFY(html.contains("border=\"1\" cellspacing=\"0\" cellpadding=\"0\" bordercolorlight=\"#000000\""));
    QVERIFY(html.contains("<tr align=\"right\">"));
    QVERIFY(!html.contains("<script>"));
}

void TestExport::insertValues_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const auto row = [](const char *tag, int c, const QString &f, const QString &s) {
        QTest::newRow(tag) << c << f << s;
    };
    row("integer quoted", 0, "'1'", "'2'");
    row("text national, quote doubled", 1, "N'O''Neil'", "NULL");
    row("boolean", 2, "1", "0");
    row("money quoted with a dot", 3, "'12.5000'", "NULL");
    row("date iso", 4, "'20261217 08:05:06.007'", "NULL");
    row("bytes", 5, "0x01ff", "NULL");
    row("decimal whole", 7, "'12345678901234567890.1234'", "NULL");
}

void TestExport::insertValues()
{
    QFETCH(int, column);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const auto rs = sample();
    QCOMPARE(insertValueText(*rs, 0, column), first);
    QCOMPARE(insertValueText(*rs, 1, column), second);
}

void TestExport::insertStatementsInFieldOrder()
{
    const auto rs = sample();
    const QString script = run([&](QIODevice &out) {
        return WriteInsertStatements({"name", "id"}, *rs, ObjectName("dbo", "t]1"), out);
    });
    QCOMPARE(script, QString("INSERT INTO [dbo].[t]]1] ([id],[name]) VALUES('1',N'O''Neil')\r\n"
                             "INSERT INTO [dbo].[t]]1] ([id],[name]) VALUES('2',NULL)\r\n"));
}

void TestExport::insertTextCannotSplitTheScript()
{
    Recordset rs(FieldList{field("t", DataType::String, "varchar", 100)});
    // Written as stored: the blanks ahead and the line break behind are kept.
    rs.appendRecord({QString("  a\r\nGO\r\nb\n")});
    QCOMPARE(insertValueText(rs, 0, 0),
             QString("N'  a'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'b'+CHAR(10)"));
    rs.appendRecord({QString::fromUtf8("日本語")});
    QCOMPARE(insertValueText(rs, 1, 0), QString::fromUtf8("N'日本語'"));
}

void TestExport::missingFieldThrows()
{
    const auto rs = sample();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY_THROWS_EXCEPTION(DbException,
                             WriteInsertStatements({"nope"}, *rs, ObjectName("dbo", "t"), buffer));
    DelimitedExport options;
    options.fields = {"nope"};
    QVERIFY_THROWS_EXCEPTION(DbException, ExportDataSetDelimited(buffer, *rs, options));
}

void TestExport::stoppedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/out.txt");
    QVERIFY(writeFileWhole(path, [](QIODevice &out) { return out.write("old") == 3; }));
    const auto rs = sample();
    const bool complete = writeFileWhole(path, [&](QIODevice &out) {
        return ExportDataSetFixedWidth(out, *rs, {}, [](qint64 rows) { return rows < 1; });
    });
    QVERIFY(!complete);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    QCOMPARE(QDir(dir.filePath("sub")).entryList(QDir::Files), QStringList({"out.txt"}));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             writeFileWhole("/proc/nope/x.txt", [](QIODevice &) { return true; }));
}

void TestExport::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("room");
    // A small text stays in the file's buffer until the file is committed; a large one is
    // refused while it is written.
    QTest::newRow("a few bytes") << QByteArray("new text") << 0;
    QTest::newRow("a few kilobytes") << QByteArray(4000, 'k') << 0;
    QTest::newRow("a few kilobytes, room for some") << QByteArray(12000, 'k') << 4096;
    QTest::newRow("a megabyte") << QByteArray(1 << 20, 'm') << 64 * 1024;
}

// A disk that fills up under a write: the old file stays as it was, no temporary file is left
// behind, and the failure is reported.
void TestExport::fullDiskKeepsTheOldFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, room);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    QVERIFY(writeFileWhole(path, [](QIODevice &out) { return out.write("old text") == 8; }));
    QString error;
    try {
        FullDisk full(room);
        QVERIFY(full.isSet());
        // As the exports write: a refused write is thrown.
        const bool complete = writeFileWhole(path, [&text](QIODevice &out) {
            if (out.write(text) != text.size())
                throw std::runtime_error(out.errorString().toStdString());
            return true;
        });
        QVERIFY(!complete);
    } catch (const std::runtime_error &e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(!error.isEmpty(), "no error");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old text"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.txt"}));
}

BRONTAL_TEST_APPLESS_MAIN(TestExport)
#include "tst_export.moc"

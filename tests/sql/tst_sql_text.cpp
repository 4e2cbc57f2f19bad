#include "db/Recordset.h"
#include "tests/TestGuard.h"
#include "workbench/sql/SqlText.h"

#include <QLocale>
#include <QTest>

namespace
{

db::FieldInfo field(const char *name, db::DataType type, int size = 0, int precision = 0)
{
    db::FieldInfo f;
    f.name = QString::fromLatin1(name);
    f.sourceName = f.name;
    f.type = type;
    f.size = size;
    f.precision = precision;
    f.nullable = true;
    return f;
}

} // namespace

class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void widthsPerType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("row");
        const auto row = [](const char *tag, db::DataType type, int size, int precision,
                            const QVariant &value, const char *header, const char *line) {
            QTest::newRow(tag) << int(type) << size << precision << value << QString::fromLatin1(header)
                               << QString::fromLatin1(line);
        };
        row("int", db::DataType::Integer, 0, 0, 7, "c          ", "7          ");
        row("smallint", db::DataType::SmallInt, 0, 0, -3, "c      ", "-3     ");
        row("tinyint", db::DataType::Byte, 0, 0, 255, "c   ", "255 ");
        row("bit", db::DataType::Boolean, 0, 0, true, "c     ", "True  ");
        row("bigint", db::DataType::LargeInt, 0, 0, 1, "c                    ", "1                    ");
        row("float", db::DataType::Float, 0, 0, 0.5, "c          ", "0.5        ");
        row("decimal(9,2)", db::DataType::Decimal, 9, 9, QStringLiteral("12.50"), "c           ",
            "12.50       ");
        row("datetime", db::DataType::DateTime, 0, 0, QDateTime(QDate(2001, 2, 3), QTime(0, 0), Qt::UTC),
            "c                  ", "3 Feb 2001         ");
        row("varchar(4)", db::DataType::String, 4, 0, QStringLiteral("ab"), "c    ", "ab   ");
        row("nvarchar(2) longer first value", db::DataType::WideString, 2, 0, QStringLiteral("abcdef"),
            "c      ", "abcdef ");
        row("varchar null", db::DataType::String, 2, 0, QVariant(), "c    ", "NULL ");
        row("uniqueidentifier", db::DataType::Guid, 0, 0,
            QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
            "c                                      ", "{6F9619FF-8B86-D011-B42D-00C04FC964FF} ");
        row("varbinary(3)", db::DataType::Bytes, 3, 0, QByteArray("\x01\xff", 2), "c      ", "01FF   ");
    }
    void widthsPerType()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(int, precision);
        QFETCH(QVariant, value);
        db::Recordset rs({field("c", db::DataType(type), size, precision)});
        rs.appendRecord({value});
        QStringList lines;
        WriteRecordsetAsText(lines, rs);
        QCOMPARE(lines.size(), 6);
        QTEST(lines[0], "header");
        QCOMPARE(lines[1], QString(lines[0].size() - 1, u'-') + u' ');
        QTEST(lines[2], "row");
        QCOMPARE(lines.mid(3), (QStringList{QString(), QStringLiteral("( 1 row(s) affected)"), QString()}));
    }

    void exampleOfTwoColumns()
    {
        db::Recordset rs({field("id", db::DataType::Integer), field("name", db::DataType::String, 5)});
        rs.appendRecord({1, QStringLiteral("abc")});
        rs.appendRecord({2, QVariant()});
        QStringList lines;
        WriteRecordsetAsText(lines, rs);
        QCOMPARE(lines, (QStringList{QStringLiteral("id         name  "), QStringLiteral("---------- ----- "),
                                     QStringLiteral("1          abc   "), QStringLiteral("2          NULL  "),
                                     QString(), QStringLiteral("( 2 row(s) affected)"), QString()}));
    }

    void laterLongerValuePushesTheLine()
    {
        db::Recordset rs({field("a", db::DataType::String, 2), field("b", db::DataType::Integer)});
        rs.appendRecord({QStringLiteral("x"), 1});
        rs.appendRecord({QStringLiteral("wxyz"), 2});
        QStringList lines;
        WriteRecordsetAsText(lines, rs);
        QCOMPARE(lines[3], QStringLiteral("wxyz 2          "));
    }

    void emptyResultAndBlobColumns()
    {
        db::Recordset rs({field("t", db::DataType::Memo), field("n", db::DataType::SmallInt)});
        QStringList lines;
        WriteRecordsetAsText(lines, rs);
        QCOMPARE(lines, (QStringList{QStringLiteral("n      "), QStringLiteral("------ "), QString(),
                                     QStringLiteral("( 0 row(s) affected)"), QString()}));
    }

    void rowsAffectedAndMessages()
    {
        QCOMPARE(RowsAffectedText(3), QStringLiteral("Row affected:3"));
        db::ErrorEntry info;
        info.description = QStringLiteral("hello");
        db::ErrorEntry error;
        error.description = QStringLiteral("bad");
        error.severity = 16;
        error.number = db::ErrorEntry::ErrorNumber;
        db::ErrorEntry second = info;
        second.description = QStringLiteral("again");
        QCOMPARE(MessageLines({info, error, second}), (QStringList{"hello", "again"}));
    }
};

BRONTAL_TEST_MAIN(TestSqlText)
#include "tst_sql_text.moc"

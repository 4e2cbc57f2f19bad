// The rules of the table data view, the record filter and the field chooser, without windows.
#include "tests/TestGuard.h"
#include "workbench/data/TableDataRules.h"

#include <QTest>

using db::DataType;

class TestDataRules : public QObject
{
    Q_OBJECT

private slots:
    void matchCriterion_data();
    void matchCriterion();
    void upperCaseWin1251();
    void chosenFields_data();
    void chosenFields();
    void editField_data();
    void sameServerAndDatabase_data();
    void sameServerAndDatabase();
    void editField();
    void pendingRowColour();
    void maxRecords();
    void filterFieldsLeaveBlobsOut();
};

void TestDataRules::matchCriterion_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("matches");
    const auto row = [](const char *tag, const char *field, const char *criterion, FilterParts parts,
                        bool noCase, bool matches) {
        QTest::newRow(tag) << QString::fromUtf8(field) << QString::fromUtf8(criterion) << int(parts) << noCase
                           << matches;
    };
    const auto start = FilterParts::StartOfField, whole = FilterParts::WholeField, any = FilterParts::AnyPart;
    row("start matches abc", "abc", "ab", start, false, true);
    row("start does not match cab", "cab", "ab", start, false, false);
    row("any part matches abc", "abc", "ab", any, false, true);
    row("any part matches cab", "cab", "ab", any, false, true);
    row("whole does not match abc", "abc", "ab", whole, false, false);
    row("whole does not match cab", "cab", "ab", whole, false, false);
    row("whole matches itself", "ab", "ab", whole, false, true);
    row("criterion longer than the field", "a", "ab", start, false, false);
    row("case counts when asked", "ABC", "ab", start, false, false);
    row("case ignored", "ABC", "ab", start, true, true);
    row("cyrillic case ignored", "Москва", "МОСК", start, true, true);
    row("cyrillic case counts", "Москва", "МОСК", start, false, false);
    row("yo small and capital", "ёлка", "Ё", start, true, true);
    row("empty field", "", "a", any, true, false);
}

void TestDataRules::matchCriterion()
{
    QFETCH(QString, field);
    QFETCH(QString, criterion);
    QFETCH(int, parts);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, matches);
    QCOMPARE(MatchCriterion(field, criterion, FilterParts(parts), caseInsensitive), matches);
}

void TestDataRules::upperCaseWin1251()
{
    QCOMPARE(UpperCaseWin1251(QString::fromUtf8("abz ABZ 09 абвгдежзийклмнопрстуфхцчшщъыьэюя ё")),
             QString::fromUtf8("ABZ ABZ 09 АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ Ё"));
    // Letters outside the code page's Latin and Cyrillic pairs stay as they are.
    QCOMPARE(UpperCaseWin1251(QString::fromUtf8("éßі")), QString::fromUtf8("éßі"));
}

void TestDataRules::chosenFields_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("result");
    const auto row = [](const char *tag, const QStringList &checked, const char *result) {
        QTest::newRow(tag) << checked << QString::fromUtf8(result);
    };
    row("two", {"a", "b"}, "a;b");
    row("one", {"City"}, "City");
    row("none", {}, "");
    row("names trimmed", {" a ", "b "}, "a;b");
}

void TestDataRules::chosenFields()
{
    QFETCH(QStringList, checked);
    QFETCH(QString, result);
    QCOMPARE(JoinChosenFields(checked), result);
}

void TestDataRules::editField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("edit");
    const auto row = [](const char *tag, DataType type, int size, bool edit) {
        QTest::newRow(tag) << int(type) << size << edit;
    };
    row("varchar 254", DataType::String, 254, true);
    row("varchar 255", DataType::String, 255, false);
    row("varchar 300", DataType::String, 300, false);
    row("int", DataType::Integer, 0, true);
    row("smallint", DataType::SmallInt, 0, true);
    row("tinyint", DataType::Byte, 0, true);
    row("bit", DataType::Boolean, 0, true);
    row("float", DataType::Float, 0, true);
    row("money", DataType::Currency, 0, true);
    row("datetime", DataType::DateTime, 0, true);
    row("varbinary", DataType::Bytes, 16, true);
    row("decimal", DataType::Decimal, 0, false);
    row("bigint", DataType::LargeInt, 0, false);
    row("nvarchar", DataType::WideString, 40, false);
    row("uniqueidentifier", DataType::Guid, 0, false);
    row("text", DataType::Memo, 0, false);
    row("image", DataType::Blob, 0, false);
}

void TestDataRules::editField()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(bool, edit);
    db::FieldInfo field;
    field.type = DataType(type);
    field.size = size;
    QCOMPARE(IsEditField(field), edit);
}

void TestDataRules::pendingRowColour()
{
    using db::LockType;
    using db::RecordStatus;
    QCOMPARE(PendingRowColour(LockType::BatchOptimistic, RecordStatus::Modified), QColor(192, 192, 192));
    QCOMPARE(PendingRowColour(LockType::BatchOptimistic, RecordStatus::New), QColor(255, 255, 202));
    QVERIFY(!PendingRowColour(LockType::BatchOptimistic, RecordStatus::Unmodified).isValid());
    QVERIFY(!PendingRowColour(LockType::Optimistic, RecordStatus::Modified).isValid());
}

void TestDataRules::maxRecords()
{
    QCOMPARE(ParseMaxRecords(QStringLiteral("100")), 100);
    QCOMPARE(ParseMaxRecords(QStringLiteral("0")), 0);
    QVERIFY_THROWS_EXCEPTION(db::DbException, ParseMaxRecords(QStringLiteral("abc")));
    QVERIFY_THROWS_EXCEPTION(db::DbException, ParseMaxRecords(QString()));
}

void TestDataRules::filterFieldsLeaveBlobsOut()
{
    db::FieldList fields(3);
    fields[0].name = QStringLiteral("ID");
    fields[0].type = DataType::Integer;
    fields[1].name = QStringLiteral("Note");
    fields[1].type = DataType::Memo;
    fields[2].name = QStringLiteral("Photo");
    fields[2].type = DataType::Blob;
    QCOMPARE(FilterFieldNames(fields), QStringList{"ID"});
    QCOMPARE(FilterFieldNames(fields.mid(1)), QStringList());
}

void TestDataRules::sameServerAndDatabase_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    const QString base =
        QStringLiteral("Provider=SQLOLEDB;Data Source=srv,1433;Initial Catalog=HR;User ID=sa");
    QTest::newRow("the same") << base << true;
    QTest::newRow("other keys, order and case")
        << QStringLiteral(
               "initial catalog=hr;Application Name=x;Provider=SQLOLEDB.1;data source=SRV,1433;Password=p")
        << true;
    QTest::newRow("another database")
        << QStringLiteral("Provider=SQLOLEDB;Data Source=srv,1433;Initial Catalog=Sales;User ID=sa") << false;
    QTest::newRow("another server")
        << QStringLiteral("Provider=SQLOLEDB;Data Source=srv2,1433;Initial Catalog=HR;User ID=sa") << false;
    QTest::newRow("another port")
        << QStringLiteral("Provider=SQLOLEDB;Data Source=srv,1434;Initial Catalog=HR;User ID=sa") << false;
    QTest::newRow("no database named")
        << QStringLiteral("Provider=SQLOLEDB;Data Source=srv,1433;User ID=sa") << false;
    QTest::newRow("a driver's string") << QStringLiteral("DRIVER=FreeTDS;SERVER=srv;DATABASE=HR") << false;
}

void TestDataRules::sameServerAndDatabase()
{
    QFETCH(QString, other);
    QFETCH(bool, same);
    const QString base =
        QStringLiteral("Provider=SQLOLEDB;Data Source=srv,1433;Initial Catalog=HR;User ID=sa");
    QCOMPARE(SameServerAndDatabase(base, other), same);
    QCOMPARE(SameServerAndDatabase(other, base), same);
}

BRONTAL_TEST_GUILESS_MAIN(TestDataRules)
#include "tst_data_rules.moc"

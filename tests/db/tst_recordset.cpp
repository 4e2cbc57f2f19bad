#include "db/Recordset.h"
#include "db/ResultReader.h"
#include "tests/TestGuard.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace db;

namespace
{

FieldInfo field(const QString &name, DataType type, int size = 0)
{
    FieldInfo f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// id, name, price; five rows with one null name.
std::unique_ptr<Recordset> sample()
{
    auto rs = std::make_unique<Recordset>(FieldList{field("id", DataType::Integer),
                                                    field("Name", DataType::String, 20),
                                                    field("price", DataType::Currency)});
    rs->appendRecord({3, "cherry", 2.5});
    rs->appendRecord({1, "apple", 1.25});
    rs->appendRecord({5, QVariant(), 9.0});
    rs->appendRecord({2, "banana", 0.75});
    rs->appendRecord({4, "Apple", 1.25});
    rs->first();
    return rs;
}

QList<int> ids(Recordset &rs)
{
    QList<int> list;
    for (rs.first(); !rs.eof(); rs.next())
        list << rs.value(0).toInt();
    return list;
}

// The ways of leaving the record being inserted.
enum class Leave { Move, Next, Prior, First, Last, Insert, Append, Release, Post };

} // namespace

Q_DECLARE_METATYPE(Leave)

class TestRecordset : public QObject
{
    Q_OBJECT
private slots:
    void navigation();
    void emptyRecordset();
    void fieldsByNameAndPosition();
    void uniqueNames_data();
    void uniqueNames();
    void sortByIndexFieldNames_data();
    void sortByIndexFieldNames();
    void sortUnknownFieldThrows();
    void filterFunction();
    void bookmarksSurviveSort();
    void editPostCancel();
    void editedRecordTextAsPosted_data();
    void editedRecordTextAsPosted();
    void insertAndCancel();
    void leavingANewRecord_data();
    void leavingANewRecord();
    void deleteRecord();
    void readOnlyRefusesEdits();
    void batchPendingAndCancel();
    void pendingFilterGroup();
    void signalsForViews();
    void displayTextOfNumbers_data();
    void displayTextOfNumbers();
    void displayTextFollowsLocaleChange();
    void viewOfAppendedBlocksTakesEdits();
};

void TestRecordset::navigation()
{
    auto rs = sample();
    QCOMPARE(rs->recordCount(), 5);
    QCOMPARE(rs->recNo(), 0);
    QVERIFY(rs->bof());
    QVERIFY(!rs->eof());
    QCOMPARE(ids(*rs), QList<int>({3, 1, 5, 2, 4}));
    QVERIFY(rs->eof());
    rs->last();
    QCOMPARE(rs->value(0).toInt(), 4);
    rs->prior();
    QCOMPARE(rs->value("ID").toInt(), 2);
    rs->moveBy(-10);
    QCOMPARE(rs->recNo(), 0);
    QVERIFY(rs->bof());
    rs->prior();
    QVERIFY(rs->bof());
    QCOMPARE(rs->recNo(), 0);
    rs->setRecNo(2);
    QVERIFY(rs->field("name").isNull());
    QCOMPARE(rs->field("name").asString(), QString());
    QVERIFY_THROWS_EXCEPTION(DbException, rs->setRecNo(5));
}

void TestRecordset::emptyRecordset()
{
    Recordset rs(FieldList{field("a", DataType::Integer)});
    rs.first();
    QVERIFY(rs.bof() && rs.eof());
    QCOMPARE(rs.recNo(), -1);
    QVERIFY(rs.value(0).isNull());
    QVERIFY_THROWS_EXCEPTION(DbException, rs.edit());
}

void TestRecordset::fieldsByNameAndPosition()
{
    auto rs = sample();
    QCOMPARE(rs->fieldIndex("NAME"), 1);
    QCOMPARE(rs->field("Price").dataType(), DataType::Currency);
    QCOMPARE(rs->field(2).name(), QString("price"));
    QVERIFY(!rs->findField("nope").isValid());
    try {
        rs->field("nope");
        QFAIL("no exception");
    } catch (const DbException &e) {
        QCOMPARE(e.message(), QString("Field 'nope' not found"));
    }
    QCOMPARE(rs->field("price").asString(), QString("2.5000"));
    QCOMPARE((*rs)["name"].toString(), QString("cherry"));
}

void TestRecordset::uniqueNames_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("unnamed") << QStringList{"", "", "a"} << QStringList{"COLUMN1", "COLUMN2", "a"};
    QTest::newRow("repeated") << QStringList{"a", "A", "a"} << QStringList{"a", "A_1", "a_2"};
    QTest::newRow("taken") << QStringList{"", "COLUMN1"} << QStringList{"COLUMN2", "COLUMN1"};
    QTest::newRow("repeat taken") << QStringList{"a", "a", "a_1"} << QStringList{"a", "a_2", "a_1"};
}

void TestRecordset::uniqueNames()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, names);
    FieldList fields;
    for (const QString &s : source) {
        FieldInfo f;
        f.sourceName = s;
        fields << f;
    }
    ResultReader::makeUniqueNames(fields);
    QStringList got;
    for (const FieldInfo &f : fields)
        got << f.name;
    QCOMPARE(got, names);
}

void TestRecordset::sortByIndexFieldNames_data()
{
    QTest::addColumn<QString>("indexFields");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QList<int>>("order");
    const auto row = [](const char *tag, const QString &indexFields, const QString &sort,
                        const QList<int> &order) { QTest::newRow(tag) << indexFields << sort << order; };
    // clang-format off
    row("id", "id", "", QList<int>{1, 2, 3, 4, 5});
    row("name nulls first, case ignored", "name;id", "", QList<int>{5, 1, 4, 2, 3});
    row("price then id", "price;ID", "", QList<int>{2, 1, 4, 3, 5});
    row("none", "", "", QList<int>{3, 1, 5, 2, 4});
    row("desc", "", "price DESC, [id]", QList<int>{5, 3, 1, 4, 2});
    // clang-format on
}

void TestRecordset::sortByIndexFieldNames()
{
    QFETCH(QString, indexFields);
    QFETCH(QString, sort);
    QFETCH(QList<int>, order);
    auto rs = sample();
    if (sort.isEmpty())
        rs->setIndexFieldNames(indexFields);
    else
        rs->setSort(sort);
    QCOMPARE(ids(*rs), order);
}

void TestRecordset::sortUnknownFieldThrows()
{
    auto rs = sample();
    rs->setIndexFieldNames("id");
    QVERIFY_THROWS_EXCEPTION(DbException, rs->setIndexFieldNames("id;nosuch"));
    QCOMPARE(rs->indexFieldNames(), QString("id"));
}

void TestRecordset::filterFunction()
{
    auto rs = sample();
    rs->setFilterFunction(
        [](const Recordset &r, Recordset::Bookmark b) { return r.valueOf(b, 2).toDouble() < 2; });
    QCOMPARE(rs->recordCount(), 5); // not in force until filtered
    rs->setFiltered(true);
    QCOMPARE(ids(*rs), QList<int>({1, 2, 4}));
    rs->setFiltered(false);
    QCOMPARE(rs->recordCount(), 5);
}

void TestRecordset::bookmarksSurviveSort()
{
    auto rs = sample();
    rs->setRecNo(3); // id 2
    const auto mark = rs->bookmark();
    rs->setIndexFieldNames("id");
    QCOMPARE(rs->value(0).toInt(), 2); // the current record is kept
    rs->first();
    QVERIFY(rs->gotoBookmark(mark));
    QCOMPARE(rs->value(0).toInt(), 2);
    QCOMPARE(rs->recNo(), 1);
}

void TestRecordset::editPostCancel()
{
    auto rs = sample();
    rs->edit();
    rs->setValue("name", "cherries");
    QCOMPARE(rs->value(1).toString(), QString("cherries"));
    rs->cancel();
    QCOMPARE(rs->value(1).toString(), QString("cherry"));
    rs->field("name").setValue(QString::fromUtf8("вишня [x] 'y'"));
    QCOMPARE(rs->state(), EditState::Edit);
    rs->post();
    QCOMPARE(rs->state(), EditState::Browse);
    QCOMPARE(rs->value(1).toString(), QString::fromUtf8("вишня [x] 'y'"));
    QVERIFY_THROWS_EXCEPTION(DbException, rs->setValue("price", "cheap"));
    rs->cancel();
    // Moving to another record posts the edit.
    rs->setValue("price", 3);
    rs->next();
    rs->prior();
    QCOMPARE(rs->value(2).toDouble(), 3.0);
}

void TestRecordset::editedRecordTextAsPosted_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");
    const auto row = [](const char *tag, const int &type, const QVariant &value, const QString &text,
                        const QString &display) { QTest::newRow(tag) << type << value << text << display; };
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime dt(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    // clang-format off
    row("bit", int(DataType::Boolean), QVariant(true), "True", "True");
    row("bit from text", int(DataType::Boolean), QVariant("0"), "False", "False");
    row("money", int(DataType::Currency), QVariant(1234.5), "1234.5000", "1234,5000");
    row("float", int(DataType::Float), QVariant(0.1), "0.1", "0,1");
    row("decimal", int(DataType::Decimal), QVariant("12.50"), "12.50", "12,50");
    row("decimal, more digits than a double", int(DataType::Decimal), QVariant(" 12345678901234567.1234 "), "12345678901234567.1234", "12345678901234567,1234");
    row("datetime", int(DataType::DateTime), QVariant(dt), "2001-02-03 04:05:06.000", QLocale().toString(dt.date(), QLocale::ShortFormat) + " 04:05:06");
    row("date only", int(DataType::DateTime), QVariant("2001-02-03"), "2001-02-03 00:00:00.000", QLocale().toString(QDate(2001, 2, 3), QLocale::ShortFormat));
    row("bytes", int(DataType::Bytes), QVariant(QByteArray("\x01\xab", 2)), "0x01ab", "01AB");
    row("null", int(DataType::Integer), QVariant(), "", "");
    // clang-format on
}

void TestRecordset::editedRecordTextAsPosted()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QString, display);
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The record being edited reads as it will once posted, in every rendering.
    Recordset rs(FieldList{field("v", DataType(type), 10)});
    rs.setLockType(LockType::Optimistic);
    rs.appendRecord({QVariant()});
    rs.first();
    rs.edit();
    rs.setValue(0, value);
    QCOMPARE(rs.textAt(0, 0), text);
    QCOMPARE(rs.field(0).asString(), text);
    QCOMPARE(rs.displayTextAt(0, 0), display);
    QCOMPARE(rs.field(0).displayText(), display);
    rs.post();
    QCOMPARE(rs.textAt(0, 0), text);
    QCOMPARE(rs.displayTextAt(0, 0), display);
    // A new record too.
    rs.append();
    rs.setValue(0, value);
    QCOMPARE(rs.field(0).asString(), text);
    QCOMPARE(rs.field(0).displayText(), display);
}

void TestRecordset::insertAndCancel()
{
    auto rs = sample();
    rs->setRecNo(1);
    rs->insert();
    QCOMPARE(rs->recordCount(), 6);
    QCOMPARE(rs->recNo(), 1);
    QVERIFY(rs->value(0).isNull());
    rs->cancel();
    QCOMPARE(rs->recordCount(), 5);
    QCOMPARE(ids(*rs), QList<int>({3, 1, 5, 2, 4}));
    rs->append();
    rs->setValue(0, 6);
    rs->post();
    QCOMPARE(ids(*rs), QList<int>({3, 1, 5, 2, 4, 6}));
}

void TestRecordset::leavingANewRecord_data()
{
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<int>("count");        // records after leaving
    QTest::addColumn<QVariant>("current"); // the id of the current record then
    const auto row = [](const char *tag, Leave leave, bool assigned, int count, const QVariant &current) {
        QTest::newRow(tag) << leave << assigned << count << current;
    };
    // A new record before id 5 of 3, 1, 5, 2, 4; with its id assigned, 9.
    row("move below, nothing assigned", Leave::Move, false, 5, 2);
    row("move below, assigned", Leave::Move, true, 6, 2);
    row("next, nothing assigned", Leave::Next, false, 5, 5);
    row("next, assigned", Leave::Next, true, 6, 5);
    row("prior, nothing assigned", Leave::Prior, false, 5, 1);
    row("prior, assigned", Leave::Prior, true, 6, 1);
    row("first, nothing assigned", Leave::First, false, 5, 3);
    row("last, nothing assigned", Leave::Last, false, 5, 4);
    row("last, assigned", Leave::Last, true, 6, 4);
    // Another new record (its id not assigned yet) in its place.
    row("insert, nothing assigned", Leave::Insert, false, 6, QVariant());
    row("insert, assigned", Leave::Insert, true, 7, QVariant());
    row("append, nothing assigned", Leave::Append, false, 6, QVariant());
    row("released, nothing assigned", Leave::Release, false, 5, 5);
    row("released, assigned", Leave::Release, true, 6, 9);
    // An explicit post writes the record, assigned or not.
    row("posted, nothing assigned", Leave::Post, false, 6, QVariant());
    row("posted, assigned", Leave::Post, true, 6, 9);
}

void TestRecordset::leavingANewRecord()
{
    QFETCH(Leave, leave);
    QFETCH(bool, assigned);
    QFETCH(int, count);
    QFETCH(QVariant, current);
    auto rs = sample();
    rs->setRecNo(2);
    rs->insert();
    if (assigned)
        rs->setValue(0, 9);
    QSignalSpy moved(rs.get(), &Recordset::currentChanged);
    switch (leave) {
    case Leave::Move:
        rs->setRecNo(4); // id 2, as the rows stood with the new record
        break;
    case Leave::Next:
        rs->next();
        break;
    case Leave::Prior:
        rs->prior();
        break;
    case Leave::First:
        rs->first();
        break;
    case Leave::Last:
        rs->last();
        break;
    case Leave::Insert:
        rs->insert();
        break;
    case Leave::Append:
        rs->append();
        break;
    case Leave::Release:
        rs->releaseEdit();
        break;
    case Leave::Post:
        rs->post();
        break;
    }
    QCOMPARE(rs->recordCount(), count);
    QCOMPARE(rs->isNull(0) ? QVariant() : rs->value(0), current);
    const bool inserting = leave == Leave::Insert || leave == Leave::Append;
    QCOMPARE(rs->state(), inserting ? EditState::Insert : EditState::Browse);
    // Views hear of the record they are to show, also when it has the number the new one had;
    // a record written stays current.
    if (leave == Leave::Post || (leave == Leave::Release && assigned)) {
        QVERIFY(moved.isEmpty());
    } else {
        QVERIFY(!moved.isEmpty());
        QCOMPARE(moved.last().first().toInt(), rs->recNo());
    }
    rs->cancel();
    QList<int> kept{3, 1, 5, 2, 4};
    if (assigned)
        kept.insert(2, 9);
    else if (leave == Leave::Post)
        kept.insert(2, 0);
    QCOMPARE(ids(*rs), kept);
}

void TestRecordset::deleteRecord()
{
    auto rs = sample();
    rs->setRecNo(4);
    rs->deleteRecord();
    QCOMPARE(rs->recordCount(), 4);
    QCOMPARE(rs->recNo(), 3);
    QCOMPARE(ids(*rs), QList<int>({3, 1, 5, 2}));
}

void TestRecordset::readOnlyRefusesEdits()
{
    auto rs = sample();
    rs->setLockType(LockType::ReadOnly);
    QVERIFY(!rs->canModify());
    QVERIFY_THROWS_EXCEPTION(DbException, rs->edit());
    QVERIFY_THROWS_EXCEPTION(DbException, rs->append());
    QVERIFY_THROWS_EXCEPTION(DbException, rs->deleteRecord());
    QCOMPARE(rs->recordCount(), 5);
}

void TestRecordset::batchPendingAndCancel()
{
    auto rs = sample();
    rs->setLockType(LockType::BatchOptimistic);
    rs->setValue("name", "changed");
    rs->post();
    rs->setValue("name", "changed twice");
    rs->post();
    rs->append();
    rs->setValue(0, 9);
    rs->post();
    rs->setRecNo(1);
    rs->deleteRecord();
    QCOMPARE(rs->pendingCount(), 3);
    QCOMPARE(rs->recordCount(), 5);
    rs->first();
    QCOMPARE(rs->recordStatus(), RecordStatus::Modified);
    rs->last();
    QCOMPARE(rs->recordStatus(), RecordStatus::New);
    rs->cancelBatch();
    QCOMPARE(rs->pendingCount(), 0);
    QCOMPARE(ids(*rs), QList<int>({3, 1, 5, 2, 4}));
    rs->first();
    QCOMPARE(rs->value(1).toString(), QString("cherry"));
    QCOMPARE(rs->recordStatus(), RecordStatus::Unmodified);
}

void TestRecordset::pendingFilterGroup()
{
    auto rs = sample();
    rs->setLockType(LockType::BatchOptimistic);
    rs->setRecNo(2);
    rs->setValue("name", "named");
    rs->post();
    rs->setFilterGroup(FilterGroup::PendingRecords);
    QCOMPARE(ids(*rs), QList<int>({5}));
    rs->setFilterGroup(FilterGroup::None);
    QCOMPARE(rs->recordCount(), 5);

    // A row deleted in the batch is one of the pending changes: shown only in that group,
    // where it can be looked at but not changed again.
    rs->first();
    rs->deleteRecord();
    QCOMPARE(ids(*rs), QList<int>({1, 5, 2, 4}));
    rs->setFilterGroup(FilterGroup::PendingRecords);
    QCOMPARE(ids(*rs), QList<int>({3, 5}));
    rs->first();
    QCOMPARE(rs->recordStatus(), RecordStatus::Deleted);
    QVERIFY_THROWS_EXCEPTION(DbException, rs->edit());
    QVERIFY_THROWS_EXCEPTION(DbException, rs->setValue("name", "again"));
    QVERIFY_THROWS_EXCEPTION(DbException, rs->deleteRecord());
    QCOMPARE(rs->value("name").toString(), QString("cherry"));
    rs->setFilterGroup(FilterGroup::None);
    QCOMPARE(ids(*rs), QList<int>({1, 5, 2, 4}));
    rs->cancelBatch();
    QCOMPARE(ids(*rs), QList<int>({3, 1, 5, 2, 4}));
}

void TestRecordset::signalsForViews()
{
    auto rs = sample();
    QSignalSpy inserted(rs.get(), &Recordset::rowInserted);
    QSignalSpy removed(rs.get(), &Recordset::rowRemoved);
    QSignalSpy changed(rs.get(), &Recordset::rowChanged);
    QSignalSpy reset(rs.get(), &Recordset::viewReset);
    QSignalSpy beforePost(rs.get(), &Recordset::beforePost);
    QSignalSpy beforeInsert(rs.get(), &Recordset::beforeInsert);
    QSignalSpy beforeDelete(rs.get(), &Recordset::beforeDelete);
    rs->append();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().first().toInt(), 5);
    QCOMPARE(beforeInsert.count(), 1);
    rs->setValue(0, 7);
    rs->post();
    QCOMPARE(beforePost.count(), 1);
    QVERIFY(changed.count() >= 1);
    rs->deleteRecord();
    QCOMPARE(beforeDelete.count(), 1);
    QCOMPARE(removed.count(), 1);
    rs->setIndexFieldNames("id");
    QCOMPARE(reset.count(), 1);
}

void TestRecordset::displayTextOfNumbers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    const auto row = [](const char *tag, DataType type, double value) {
        QTest::newRow(tag) << int(type) << value;
    };
    row("quarter", DataType::Float, 0.25);
    row("negative", DataType::Float, -1234.5);
    row("tenth", DataType::Float, 0.1);
    row("sum of tenths", DataType::Float, 0.1 + 0.2);
    row("third", DataType::Float, 1.0 / 3);
    row("smallest fixed", DataType::Float, 1e-4);
    row("below fixed", DataType::Float, 2.5e-5);
    row("small with digits", DataType::Float, 0.000123);
    row("fifteen digits", DataType::Float, 123456789012345.0);
    row("sixteen digits", DataType::Float, 1234567890123456.0);
    row("fifteen digits with a fraction", DataType::Float, 12345678901234.5);
    row("ten to the fifteen", DataType::Float, 1e15);
    row("whole", DataType::Float, 42.0);
    row("six decimals", DataType::Float, -99999.999999);
    row("seven decimals", DataType::Float, 1.2345678);
    row("zero", DataType::Float, 0.0);
    row("negative zero", DataType::Float, -0.0);
    row("huge", DataType::Float, 1.5e300);
    row("real quarter", DataType::Single, 0.25);
    row("real tenth", DataType::Single, 0.1);
    row("real negative", DataType::Single, -3.75);
}

// Floats read as the general conversion to fifteen significant digits writes them, in the
// locale's decimal point and minus sign.
void TestRecordset::displayTextOfNumbers()
{
    QFETCH(int, type);
    QFETCH(double, value);
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Recordset rs(FieldList{field("v", DataType(type))});
    rs.appendRecord({value});
    const double stored = DataType(type) == DataType::Single ? double(float(value)) : value;
    QString expected = QString::number(stored, 'g', 15);
    expected.replace(u'.', u',');
    QCOMPARE(rs.displayTextAt(0, 0), expected);
}

// The texts of dates and times shown follow the locale when it changes between two reads.
void TestRecordset::displayTextFollowsLocaleChange()
{
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const QDateTime noon(QDate(2001, 2, 3), QTime(12, 30, 15), Qt::UTC);
    const QDateTime midnight(QDate(2001, 2, 3), QTime(0, 0), Qt::UTC);
    const QDateTime nextDay(QDate(2001, 2, 4), QTime(12, 30, 15), Qt::UTC);
    Recordset rs(FieldList{field("d", DataType::DateTime)});
    for (const QDateTime &dt : {noon, midnight, nextDay, noon})
        rs.appendRecord({dt});
    for (const QLocale &locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        const QString day = locale.toString(QDate(2001, 2, 3), QLocale::ShortFormat);
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(QStringLiteral(" t"));
        timeFormat.remove(u't');
        const QString time = locale.toString(QTime(12, 30, 15), timeFormat.trimmed());
        QCOMPARE(rs.displayTextAt(0, 0), day + u' ' + time);
        QCOMPARE(rs.displayTextAt(1, 0), day);
        QCOMPARE(rs.displayTextAt(2, 0),
                 locale.toString(QDate(2001, 2, 4), QLocale::ShortFormat) + u' ' + time);
        QCOMPARE(rs.displayTextAt(3, 0), day + u' ' + time);
    }
}

// Rows that arrive in blocks are shown in store order without being listed one by one; an
// insert in the middle, a delete, a sort and its removal still find every row and bookmark.
void TestRecordset::viewOfAppendedBlocksTakesEdits()
{
    auto rs = std::make_unique<Recordset>(FieldList{field("id", DataType::Integer)});
    RowStore block;
    block.setFields(rs->fieldInfos());
    int next = 0;
    for (int n : {3, 4}) {
        block.clear();
        block.appendRows(n);
        for (int r = 0; r < n; ++r, ++next) {
            const qint32 v = next * 10;
            block.putFixedAt(r, 0, &v);
        }
        rs->appendBlock(std::move(block));
    }
    QCOMPARE(ids(*rs), QList<int>({0, 10, 20, 30, 40, 50, 60}));
    QCOMPARE(rs->recNoOf(6), 6);
    QCOMPARE(rs->recNoOf(7), -1);

    rs->setRecNo(2);
    rs->insert();
    rs->setValue(0, 15);
    rs->post();
    const Recordset::Bookmark inserted = rs->bookmark();
    QCOMPARE(inserted, 7);
    QCOMPARE(ids(*rs), QList<int>({0, 10, 15, 20, 30, 40, 50, 60}));
    QCOMPARE(rs->recNoOf(inserted), 2);
    QCOMPARE(rs->recNoOf(3), 4);
    rs->first();
    rs->deleteRecord();
    QCOMPARE(ids(*rs), QList<int>({10, 15, 20, 30, 40, 50, 60}));
    QCOMPARE(rs->recNoOf(0), -1);

    rs->setIndexFieldNames("id");
    rs->setSort("id DESC");
    QCOMPARE(ids(*rs), QList<int>({60, 50, 40, 30, 20, 15, 10}));
    QVERIFY(rs->gotoBookmark(inserted));
    QCOMPARE(rs->recNo(), 5);
    rs->setSort(QString());
    rs->setIndexFieldNames(QString());
    // Without an order the store's order comes back: the inserted row after the rest.
    QCOMPARE(ids(*rs), QList<int>({10, 20, 30, 40, 50, 60, 15}));
    QVERIFY(rs->gotoBookmark(inserted));
    QCOMPARE(rs->value(0).toInt(), 15);
}

BRONTAL_TEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"

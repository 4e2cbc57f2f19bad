#include "db/RecordsetModel.h"
#include "tests/TestGuard.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace db;

namespace
{

RecordsetPtr sample()
{
    FieldInfo id, name, price;
    id.name = "id";
    id.type = DataType::Integer;
    name.name = "name";
    name.type = DataType::String;
    price.name = "price";
    price.type = DataType::Float;
    auto rs = std::make_shared<Recordset>(FieldList{id, name, price});
    rs->appendRecord({2, "b", 1.5});
    rs->appendRecord({1, QVariant(), 2.25});
    rs->appendRecord({3, "c", QVariant()});
    return rs;
}

} // namespace

class TestModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void shape();
    void displayFollowsLocaleEditKeepsValue();
    void editThroughModel();
    void readOnlyNotEditable();
    void batchStatusRole();
    void rowsFollowRecordset();
    void sortFromHeader();
    void rowsOfAFetchInSteps();
    void currentRecordOnARowHeldBack();
};

void TestModel::shape()
{
    RecordsetModel model(sample());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("name"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    RecordsetModel empty;
    QCOMPARE(empty.rowCount(), 0);
    QCOMPARE(empty.columnCount(), 0);
}

void TestModel::displayFollowsLocaleEditKeepsValue()
{
    RecordsetModel model(sample());
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString("1,5"));
    // An editor is given the exact value in the locale.
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toString(), QString("1,5"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString());
    QVERIFY(model.data(model.index(1, 1), RecordsetModel::IsNullRole).toBool());
    QVERIFY(!model.data(model.index(0, 1), RecordsetModel::IsNullRole).toBool());
    model.setNullText("NULL");
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString("NULL"));
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
}

void TestModel::editThroughModel()
{
    RecordsetModel model(sample());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    QVERIFY(model.setData(model.index(2, 1), "changed"));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QString("changed"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(model.recordset()->state(), EditState::Browse);
    QSignalSpy failed(&model, &RecordsetModel::editFailed);
    QVERIFY(!model.setData(model.index(0, 0), "not a number"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains("not a number"));
    QCOMPARE(model.recordset()->state(), EditState::Browse);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("2"));
}

void TestModel::readOnlyNotEditable()
{
    auto rs = sample();
    rs->setLockType(LockType::ReadOnly);
    RecordsetModel model(rs);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 1), "x"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("b"));
}

void TestModel::batchStatusRole()
{
    auto rs = sample();
    rs->setLockType(LockType::BatchOptimistic);
    RecordsetModel model(rs);
    model.setData(model.index(1, 1), "x");
    QCOMPARE(model.data(model.index(1, 0), RecordsetModel::RecordStatusRole).toInt(),
             int(RecordStatus::Modified));
    QCOMPARE(model.data(model.index(0, 0), RecordsetModel::RecordStatusRole).toInt(),
             int(RecordStatus::Unmodified));
    rs->append();
    rs->setValue(0, 9);
    rs->post();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(3, 0), RecordsetModel::RecordStatusRole).toInt(), int(RecordStatus::New));
    rs->cancelBatch();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString());
}

void TestModel::rowsFollowRecordset()
{
    auto rs = sample();
    RecordsetModel model(rs);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    rs->append();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 4);
    rs->cancel();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    rs->first();
    rs->deleteRecord();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("1"));
}

void TestModel::sortFromHeader()
{
    RecordsetModel model(sample());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 3);
    QCOMPARE(model.data(model.index(2, 0)).toInt(), 1);
    model.sort(2);
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 3); // null price first
}

// While a fetch fills the recordset, blocks reach the views in steps: the first at once, the
// next ones together after a while or before a row the user adds, all of them when the
// fetch ends.
void TestModel::rowsOfAFetchInSteps()
{
    FieldInfo id;
    id.name = "id";
    id.type = DataType::Integer;
    auto rs = std::make_shared<Recordset>(FieldList{id});
    RowStore block;
    block.setFields({id});
    int next = 0;
    const auto appendBlock = [&](int rows) {
        block.clear();
        block.appendRows(rows);
        for (int r = 0; r < rows; ++r, ++next)
            block.putFixedAt(r, 0, &next);
        rs->appendBlock(std::move(block));
    };
    rs->setFetching(true);
    RecordsetModel model(rs);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    appendBlock(100);
    QCOMPARE(model.rowCount(), 100);
    appendBlock(50);
    appendBlock(70);
    QCOMPARE(rs->recordCount(), 220);
    QCOMPARE(model.rowCount(), 100);
    // A row added by the user: the held-back rows come first.
    rs->setLockType(LockType::Optimistic);
    rs->append();
    QCOMPARE(model.rowCount(), 221);
    rs->cancel();
    QCOMPARE(model.rowCount(), 220);
    appendBlock(30);
    QCOMPARE(model.rowCount(), 220);
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 250, 5000);
    QCOMPARE(inserted.last().at(1).toInt(), 220);
    QCOMPARE(inserted.last().at(2).toInt(), 249);
    appendBlock(40);
    rs->setFetching(false);
    QCOMPARE(model.rowCount(), 290);
    for (int r = 0; r < 290; r += 29)
        QCOMPARE(model.data(model.index(r, 0)).toInt(), r);
    // Once the fetch is over, rows appended reach the views at once.
    appendBlock(10);
    QCOMPARE(model.rowCount(), 300);
}

// A view shows the current record: when it moves onto a row of a fetch still held back, the rows
// up to it are announced first.
void TestModel::currentRecordOnARowHeldBack()
{
    FieldInfo id;
    id.name = "id";
    id.type = DataType::Integer;
    auto rs = std::make_shared<Recordset>(FieldList{id});
    rs->setFetching(true);
    RecordsetModel model(rs);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int block = 0; block < 3; ++block) {
        RowStore rows;
        rows.setFields({id});
        rows.appendRows(100);
        rs->appendBlock(std::move(rows));
    }
    QCOMPARE(model.rowCount(), 100);
    QList<int> shownWhenCurrent;
    connect(rs.get(), &Recordset::currentChanged, &model,
            [&](int recNo) { shownWhenCurrent << (recNo < model.rowCount() ? recNo : -1); });
    rs->setRecNo(50);
    rs->setRecNo(250);
    QCOMPARE(shownWhenCurrent, (QList<int>{50, 250}));
    QCOMPARE(model.rowCount(), 300);
}

BRONTAL_TEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"

// The record search "Seek": its matching rules as a table of criteria over a small recordset
// of every kind of field, and the window: its fields, its messages, any number of criteria,
// and the running loop that keeps the window painting, can be stopped and cannot be closed.
#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "tests/TestGuard.h"
#include "ui_FrmSeek.h"
#include "workbench/data/seek/FrmSeek.h"
#include "workbench/data/seek/SeekRules.h"

#include <QButtonGroup>
#include <QTest>
#include <QTimer>

using namespace db;

namespace
{

FieldInfo field(const char *name, DataType type, const char *sqlType, int size = 0)
{
    FieldInfo f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.sqlTypeName = QString::fromLatin1(sqlType);
    f.size = size;
    return f;
}

// A blob first, then a field of each kind the grid shows as text.
RecordsetPtr sample()
{
    auto rs = std::make_shared<Recordset>(FieldList{
        field("memo", DataType::WideMemo, "ntext"), field("id", DataType::Integer, "int"),
        field("name", DataType::WideString, "nvarchar", 20), field("price", DataType::Float, "float"),
        field("born", DataType::DateTime, "datetime"), field("flag", DataType::Boolean, "bit")});
    const auto date = [](int y, int m, int d, QTime t = QTime(0, 0)) { return QDateTime(QDate(y, m, d), t); };
    rs->appendRecord({QString("Alpha memo"), 1, QString("Alpha"), 1.5, date(2001, 2, 3), true});
    rs->appendRecord(
        {QVariant(), 2, QString("beta"), QVariant(), date(2005, 6, 7, QTime(10, 20, 30)), false});
    rs->appendRecord({QVariant(), 12, QString::fromUtf8("БЕТА"), 0.25, QVariant(), QVariant()});
    rs->appendRecord({QVariant(), 21, QVariant(), 2.0, date(2001, 12, 31), true});
    rs->appendRecord({QVariant(), 3, QString("alphabet"), 10.5, QVariant(), false});
    rs->first();
    return rs;
}

// "name=value;name=value" as criteria on the sample's fields.
QList<SeekCriterion> criteriaOf(const Recordset &rs, const QString &text)
{
    QList<SeekCriterion> criteria;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        criteria.append({rs.fieldIndex(part.left(eq)), part.mid(eq + 1)});
    }
    return criteria;
}

// Every message box: its text; anything else is refused.
struct Messages {
    QStringList shown;
    std::function<int(QDialog *)> other;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            shown << message->text();
            return int(QMessageBox::Ok);
        }
        return other ? other(box) : int(QDialog::Rejected);
    }};
};

void typeValue(TFrmSeek &seek, const QString &label, const QString &value)
{
    const QList<QTableWidgetItem *> found = seek.ui->sgParam->findItems(label, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(label));
    seek.ui->sgParam->item(found.first()->row(), 1)->setText(value);
}

} // namespace

Q_DECLARE_METATYPE(SeekDirection)
Q_DECLARE_METATYPE(SeekMatch)
Q_DECLARE_METATYPE(SeekResult)

class TestSeek : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void emptyDataIsNotFound();
    void rowsArrivingDuringTheSearchAreSearched();
    void windowListsSearchableFields();
    void windowWithoutSearchableFields();
    void nothingToDo();
    void foundAndNotFoundThroughTheWindow();
    void manyCriteria();
    void longSearchPaintsRefusesCloseAndStops();
    void showSeekRunsModally();
};

void TestSeek::initTestCase()
{
    // The grid's texts follow the user's locale: numbers and dates are searched as shown.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestSeek::search_data()
{
    QTest::addColumn<SeekDirection>("direction");
    QTest::addColumn<SeekMatch>("match");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("from");
    QTest::addColumn<SeekResult>("result");
    QTest::addColumn<int>("at");
    const auto row = [](const char *tag, SeekDirection direction, SeekMatch match, bool ci,
                        const char *criteria, int from, SeekResult result, int at) {
        QTest::newRow(tag) << direction << match << ci << QString::fromUtf8(criteria) << from << result << at;
    };
    using D = SeekDirection;
    using M = SeekMatch;
    using R = SeekResult;
    row("global start of text", D::Global, M::StartOfField, false, "name=Al", 3, R::Found, 0);
    row("forward skips the current record", D::Forward, M::StartOfField, false, "name=al", 0, R::Found, 4);
    row("case kept: no match, ends on the last", D::Global, M::WholeField, false, "name=alpha", 2,
        R::NotFound, 4);
    row("case ignored: whole field", D::Global, M::WholeField, true, "name=alpha", 2, R::Found, 0);
    row("case ignored: Cyrillic", D::Global, M::WholeField, true, "name=бета", 0, R::Found, 2);
    row("case kept: Cyrillic", D::Global, M::WholeField, false, "name=бета", 0, R::NotFound, 4);
    row("any part", D::Global, M::AnyPart, false, "name=pha", 4, R::Found, 0);
    row("any part forward", D::Forward, M::AnyPart, false, "name=pha", 0, R::Found, 4);
    row("whole field is not a start", D::Global, M::WholeField, false, "name=Alph", 0, R::NotFound, 4);
    row("number whole", D::Global, M::WholeField, false, "id=2", 0, R::Found, 1);
    row("number whole forward", D::Forward, M::WholeField, false, "id=2", 1, R::NotFound, 4);
    row("number start forward", D::Forward, M::StartOfField, false, "id=2", 1, R::Found, 3);
    row("number any part forward", D::Forward, M::AnyPart, false, "id=2", 1, R::Found, 2);
    row("decimals as shown", D::Global, M::WholeField, false, "price=1,5", 4, R::Found, 0);
    row("decimals not as shown", D::Global, M::WholeField, false, "price=1.5", 4, R::NotFound, 4);
    row("date as shown", D::Global, M::WholeField, false, "born=31.12.01", 0, R::Found, 3);
    row("date and time by its start", D::Global, M::StartOfField, false, "born=07.06.05", 0, R::Found, 1);
    row("boolean", D::Forward, M::WholeField, false, "flag=True", 0, R::Found, 3);
    row("null passed over backward", D::Backward, M::AnyPart, true, "name=ET", 4, R::Found, 1);
    row("backward ends on the first", D::Backward, M::StartOfField, false, "name=x", 4, R::NotFound, 0);
    row("null price never matches", D::Global, M::AnyPart, false, "price=0", 1, R::Found, 2);
    row("two criteria, same record", D::Global, M::StartOfField, false, "name=al;flag=False", 0, R::Found, 4);
    row("two criteria, no record", D::Global, M::StartOfField, true, "name=be;id=12", 0, R::NotFound, 4);
    row("forward on the last", D::Forward, M::StartOfField, false, "name=A", 4, R::NotFound, 4);
    row("backward on the first", D::Backward, M::StartOfField, false, "name=A", 0, R::NotFound, 0);
}

void TestSeek::search()
{
    QFETCH(SeekDirection, direction);
    QFETCH(SeekMatch, match);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, criteria);
    QFETCH(int, from);
    QFETCH(SeekResult, result);
    QFETCH(int, at);
    const RecordsetPtr rs = sample();
    rs->setRecNo(from);
    SeekOptions options;
    options.criteria = criteriaOf(*rs, criteria);
    options.match = match;
    options.caseInsensitive = caseInsensitive;
    options.direction = direction;
    int steps = 0;
    QCOMPARE(SeekRecord(*rs, options, [&](int) { return ++steps < 100; }), result);
    QCOMPARE(rs->recNo(), at);
}

void TestSeek::emptyDataIsNotFound()
{
    auto rs = std::make_shared<Recordset>(FieldList{field("id", DataType::Integer, "int")});
    for (const SeekDirection direction :
         {SeekDirection::Global, SeekDirection::Forward, SeekDirection::Backward}) {
        SeekOptions options;
        options.criteria = {{0, QStringLiteral("1")}};
        options.direction = direction;
        QCOMPARE(SeekRecord(*rs, options), SeekResult::NotFound);
        QCOMPARE(rs->recNo(), -1);
    }
}

void TestSeek::rowsArrivingDuringTheSearchAreSearched()
{
    const RecordsetPtr rs = sample();
    SeekOptions options;
    options.criteria = criteriaOf(*rs, QStringLiteral("name=late"));
    options.direction = SeekDirection::Global;
    bool added = false;
    const SeekResult result = SeekRecord(*rs, options, [&](int) {
        if (!added)
            rs->appendRecord({QVariant(), 99, QString("late"), QVariant(), QVariant(), QVariant()});
        added = true;
        return true;
    });
    QCOMPARE(result, SeekResult::Found);
    QCOMPARE(rs->recNo(), 5);
}

void TestSeek::windowListsSearchableFields()
{
    TFrmSeek seek(sample());
    QCOMPARE(seek.windowTitle(), QString("Seek"));
    QStringList labels;
    for (int row = 0; row < seek.ui->sgParam->rowCount(); ++row)
        labels << seek.ui->sgParam->item(row, 0)->text();
    QCOMPARE(labels, QStringList({"id", "name", "price", "born", "flag"}));
    QVERIFY(!(seek.ui->sgParam->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(seek.ui->sgParam->item(0, 1)->flags() & Qt::ItemIsEditable);
    QCOMPARE(seek.ui->cbType->currentText(), QString("Start of Field"));
    QVERIFY(seek.ui->rbForward->isChecked());
    QVERIFY(!seek.ui->chbCase->isChecked());
    QVERIFY(seek.ui->btnStart->isEnabled());
    QVERIFY(!seek.ui->btnStop->isEnabled());
    QCOMPARE(seek.ui->btnStop->text(), QString("Sto&p"));
}

void TestSeek::windowWithoutSearchableFields()
{
    TFrmSeek seek(std::make_shared<Recordset>(FieldList{field("pic", DataType::Blob, "image")}));
    QCOMPARE(seek.ui->sgParam->rowCount(), 0);
    QVERIFY(!seek.ui->btnStart->isEnabled());
}

void TestSeek::nothingToDo()
{
    const RecordsetPtr rs = sample();
    rs->setRecNo(2);
    TFrmSeek seek(rs);
    Messages messages;
    seek.ui->btnStart->click();
    QCOMPARE(messages.shown, QStringList({"Nothing to do !!!"}));
    QCOMPARE(rs->recNo(), 2);
}

void TestSeek::foundAndNotFoundThroughTheWindow()
{
    const RecordsetPtr rs = sample();
    TFrmSeek seek(rs);
    Messages messages;
    typeValue(seek, "name", "alp");
    seek.ui->chbCase->setChecked(true);
    seek.ui->btnStart->click();
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(rs->recNo(), 4);

    // On from the last record: nothing more, and the user is told.
    seek.ui->btnStart->click();
    QCOMPARE(messages.shown, QStringList({"There aren't any matching records!"}));
    QCOMPARE(rs->recNo(), 4);
    QVERIFY(seek.ui->btnStart->isEnabled());
    QVERIFY(!seek.ui->btnStop->isEnabled());

    // "Global" starts again from the top, its bar counting the records passed.
    seek.ui->rbGlobal->click();
    QCOMPARE(seek.ui->prBar->value(), 0);
    seek.ui->cbType->setCurrentText("Match whole field");
    typeValue(seek, "name", "alphabet");
    typeValue(seek, "flag", "False");
    seek.ui->btnStart->click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(rs->recNo(), 4);
    QCOMPARE(seek.ui->prBar->maximum(), 5);
    QCOMPARE(seek.ui->prBar->value(), 4);

    // Backward from there, the whole word in another case.
    seek.ui->rbBackward->click();
    seek.ui->cbType->setCurrentText("Any part of Field");
    typeValue(seek, "name", "");
    typeValue(seek, "flag", "");
    typeValue(seek, "price", "1,5");
    seek.ui->btnStart->click();
    QCOMPARE(rs->recNo(), 0);
}

void TestSeek::manyCriteria()
{
    // More fields than the old fixed table of criteria held: every value typed counts.
    const int fieldCount = 300;
    FieldList fields;
    for (int i = 0; i < fieldCount; ++i)
        fields.append(field(qPrintable(QStringLiteral("f%1").arg(i)), DataType::Integer, "int"));
    auto rs = std::make_shared<Recordset>(fields);
    QVariantList values;
    for (int i = 0; i < fieldCount; ++i)
        values << i;
    QVariantList lastDiffers = values;
    lastDiffers.last() = -1;
    rs->appendRecord(lastDiffers);
    rs->appendRecord(values);
    rs->first();

    TFrmSeek seek(rs);
    QCOMPARE(seek.ui->sgParam->rowCount(), fieldCount);
    for (int i = 0; i < fieldCount; ++i)
        seek.ui->sgParam->item(i, 1)->setText(QString::number(i));
    QCOMPARE(seek.Options().criteria.size(), fieldCount);
    Messages messages;
    seek.ui->rbGlobal->click();
    seek.ui->cbType->setCurrentText("Match whole field");
    seek.ui->btnStart->click();
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(rs->recNo(), 1);
}

void TestSeek::longSearchPaintsRefusesCloseAndStops()
{
    const int rows = 200000;
    auto rs = std::make_shared<Recordset>(FieldList{field("name", DataType::String, "varchar", 10)});
    for (int i = 0; i < rows; ++i)
        rs->appendRecord({QStringLiteral("row")});
    rs->first();
    TFrmSeek seek(rs);
    seek.show();
    typeValue(seek, "name", "none");
    seek.ui->rbGlobal->click();
    Messages messages;

    // While the loop runs, events still arrive: a timer fires, the window takes a close
    // request and refuses it, and "Stop" ends the search.
    bool ranDuringLoop = false;
    bool closeRefused = false;
    bool controlsHeld = false;
    QTimer::singleShot(0, &seek, [&] {
        ranDuringLoop = seek.Running();
        controlsHeld = !seek.ui->btnStart->isEnabled() && seek.ui->btnStop->isEnabled() &&
                       !seek.ui->btnClose->isEnabled();
        seek.close();
        seek.reject();
        closeRefused = seek.isVisible() && seek.Running();
        seek.ui->btnStop->click();
    });
    seek.ui->btnStart->click();
    QVERIFY(ranDuringLoop);
    QVERIFY(controlsHeld);
    QVERIFY(closeRefused);
    // Stopped: no message, the cursor on the record reached.
    QCOMPARE(messages.shown, QStringList());
    QVERIFY2(rs->recNo() > 0 && rs->recNo() < rows - 1, qPrintable(QString::number(rs->recNo())));
    QCOMPARE(seek.ui->prBar->value(), rs->recNo());
    QVERIFY(!seek.Running());
    QVERIFY(seek.ui->btnStart->isEnabled());
    QVERIFY(seek.ui->btnClose->isEnabled());
    QVERIFY(!seek.ui->btnStop->isEnabled());

    // Once it is over, the window closes.
    seek.ui->btnClose->click();
    QVERIFY(!seek.isVisible());
    QCOMPARE(seek.result(), int(QDialog::Rejected));
}

void TestSeek::showSeekRunsModally()
{
    const RecordsetPtr rs = sample();
    Messages messages;
    QStringList titles;
    messages.other = [&](QDialog *box) {
        titles << box->windowTitle();
        auto *seek = qobject_cast<TFrmSeek *>(box);
        if (!seek)
            return int(QDialog::Rejected);
        typeValue(*seek, "id", "21");
        seek->ui->btnStart->click();
        return int(QDialog::Rejected);
    };
    ShowSeek(rs);
    QCOMPARE(titles, QStringList({"Seek"}));
    QCOMPARE(rs->recNo(), 3);

    // A closed recordset has nothing to search.
    rs->close();
    ShowSeek(rs);
    QCOMPARE(titles.size(), 1);
}

BRONTAL_TEST_MAIN(TestSeek)
#include "tst_seek.moc"

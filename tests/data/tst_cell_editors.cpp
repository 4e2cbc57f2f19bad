// The table view's cell editors and form view over every SQL Server 2000 type, against the
// stand-in: an editor opened and left as it was sends nothing; an edit writes back exactly
// what was typed, read for the column's type at its full precision; text the type cannot take
// is refused with a message and the old value kept. The editors are the real ones, opened
// through the grid, typed into and committed with Enter.
#include "db/Connection.h"
#include "db/RecordsetModel.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/data/MemoEdits.h"
#include "workbench/data/TableDataView.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace Standin;

namespace
{

const QString Select = QStringLiteral("SELECT TOP 100 * FROM [dbo].[EveryType]");
const QString Keys = QStringLiteral("EXEC sp_pkeys @table_name = N'EveryType', @table_owner = N'dbo'");

// A table of every type the server has: the first row at the types' edges, the second all
// NULL but its key.
struct TypeColumn {
    Column column;
    QVariant edge;
};

QList<TypeColumn> everyType()
{
    const auto sized = [](const char *name, SqlType type, int size) {
        return Column(QString::fromLatin1(name), type, size);
    };
    // clang-format off
    return {
        {sized("ID", SqlType::Int, 0), 1},
        {sized("Flag", SqlType::Bit, 0), true},
        {sized("Tiny", SqlType::TinyInt, 0), 255},
        {sized("Small", SqlType::SmallInt, 0), -32768},
        {sized("Whole", SqlType::Int, 0), QVariant(-2147483647 - 1)},
        {sized("Big", SqlType::BigInt, 0), QVariant(std::numeric_limits<qint64>::max())},
        {Column::decimal("Rate", 38, 10), "123456789012345678.0123456789"},
        {Column::decimal("Num", 9, 2, SqlType::Numeric), "-1234567.89"},
        {sized("Cash", SqlType::Money, 0), "1234567890123.4567"},
        {sized("Petty", SqlType::SmallMoney, 0), "-214748.3648"},
        {sized("Ratio", SqlType::Real, 0), "1E-05"},
        {sized("Wide", SqlType::Float, 0), "3.14159265358979"},
        {sized("Hired", SqlType::DateTime, 0), "9999-12-31 23:59:59.997"},
        {sized("Met", SqlType::SmallDateTime, 0), "1900-01-01 00:00:00"},
        {sized("Code", SqlType::Char, 10), " a'b]     "},
        {sized("Note", SqlType::VarChar, 50), "line 1\r\nline 2 "},
        {sized("NCode", SqlType::NChar, 4), QStringLiteral("\u0416\u0443\u043a ")},
        {sized("Name", SqlType::NVarChar, 40), QStringLiteral("\u65e5\u672c 'x' ]")},
        {sized("Memo", SqlType::Text, 0), "long ]\r\n'text'"},
        {sized("NMemo", SqlType::NText, 0), QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {sized("Fixed", SqlType::Binary, 4), QByteArray::fromHex("000080ff")},
        {sized("Photo", SqlType::VarBinary, 16), QByteArray::fromHex("00ff10")},
        {sized("Pic", SqlType::Image, 0), QByteArray::fromHex("89504e47")},
        {sized("Guid", SqlType::UniqueIdentifier, 0), "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
    };
    // clang-format on
}

// The table; memo, when given, is the text column's value in the first row.
Reply tableReply(const QString &memo = QString())
{
    Columns columns;
    QVariantList edges, nulls;
    for (const TypeColumn &c : everyType()) {
        columns << c.column;
        edges << (c.column.name == u"Memo" && !memo.isNull() ? QVariant(memo) : c.edge);
        nulls << QVariant();
    }
    columns[0].nullable = false;
    nulls[0] = 2;
    return Reply().resultSet(columns, {edges, nulls});
}

// sp_pkeys's answer: the key ID, or no key.
Reply keyReply(bool keyed = true)
{
    const Rows rows{{"HR", "dbo", "EveryType", "ID", 1, "PK_EveryType"}};
    return Reply().resultSet(
        {Column("TABLE_QUALIFIER", SqlType::NVarChar, 128), Column("TABLE_OWNER", SqlType::NVarChar, 128),
         Column("TABLE_NAME", SqlType::NVarChar, 128), Column("COLUMN_NAME", SqlType::NVarChar, 128),
         Column("KEY_SEQ", SqlType::SmallInt), Column("PK_NAME", SqlType::NVarChar, 128)},
        keyed ? rows : Rows());
}

QString update(const QString &set, int id)
{
    return QStringLiteral("UPDATE [dbo].[EveryType] SET %1 WHERE [ID] = %2").arg(set).arg(id);
}

// Keys for an editor: "" leaves it as it was; text replaces what it shows.
const QString Untouched = QStringLiteral("<untouched>");

} // namespace

class TestCellEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cellEditors_data();
    void cellEditors();
    void formView_data();
    void formView();
    void formMemoKeepsLineEnds_data();
    void formMemoKeepsLineEnds();
    void rowWithoutKey_data();
    void rowWithoutKey();

private:
    db::Recordset &table() const { return *m_window->FTableData->table(); }
    QModelIndex cell(int row, const QString &field) const
    {
        return m_window->DBGridEh->model()->index(row, table().fieldIndex(field));
    }
    // Opens the cell's editor as the user does (F2), types the text over what it shows (or
    // leaves it) and presses Enter.
    void editCell(int row, const QString &field, const QString &typed);
    // Reads the table again, as choosing it in the list does.
    void reopen();

    Server m_server;
    QTemporaryDir m_config;
    TFrmReview *m_window = nullptr;
    QStringList m_errors;
};

void TestCellEditors::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
}

void TestCellEditors::init()
{
    Scenario scenario = SampleServer::scenario(ServerVersion::Sql2000);
    m_server.setScenario(scenario);
    m_server.prependRule(Rule::exact(Select).reply(tableReply()));
    m_server.prependRule(Rule::exact(Keys).reply(keyReply()));
    m_server.prependRule(Rule::regex(QStringLiteral("(?s)UPDATE \\[dbo\\]\\.\\[EveryType\\] SET .*"))
                             .reply(Reply().rowCount(1)));
    m_window = new TFrmReview;
    m_errors.clear();
    setAppExceptionHandler(
        [this](QObject *, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    m_window->resize(1000, 700);
    m_window->show();
    m_window->edMaxRec->setText(QStringLiteral("100"));
    m_window->Connect->open(
        QStringLiteral(
            "Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=HR;User ID=sa;Password=brontal")
            .arg(m_server.port()));
    // The table is the test's own: the box gets its entry as the catalogue would list it.
    m_window->cbTables->setEnabled(true);
    m_window->cbTables->addItem(
        QStringLiteral("dbo.EveryType"),
        QVariant::fromValue(db::ObjectName(QStringLiteral("dbo"), QStringLiteral("EveryType"))));
    m_window->cbTables->setCurrentIndex(m_window->cbTables->count() - 1);
    reopen();
}

void TestCellEditors::reopen()
{
    emit m_window->cbTables->activated(m_window->cbTables->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->FTableData->isFetching(), 20000);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(table().recordCount(), 2);
    m_server.clearCalls();
}

void TestCellEditors::cleanup()
{
    delete m_window;
    m_window = nullptr;
    setAppExceptionHandler({});
}

void TestCellEditors::editCell(int row, const QString &field, const QString &typed)
{
    QTableView *grid = m_window->DBGridEh;
    grid->setFocus();
    grid->setCurrentIndex(cell(row, field));
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = grid->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    if (typed != Untouched) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        if (typed.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            typeText(editor, typed);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor from the event queue.
    QTRY_VERIFY(!grid->viewport()->findChild<QLineEdit *>());
}

void TestCellEditors::cellEditors_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // the SET clause; empty: nothing is sent
    QTest::addColumn<QString>("error"); // the message of a refusal
    const auto row = [](const char *tag, int recNo, const char *field, const QString &typed,
                        const QString &set, const QString &error = {}) {
        QTest::newRow(tag) << recNo << QString::fromLatin1(field) << typed << set << error;
    };
    // Every column of both rows, at its edge and NULL: opened and left, nothing goes.
    for (const TypeColumn &c : everyType())
        for (int r : {0, 1})
            QTest::addRow("%s %s untouched", qPrintable(c.column.name), r ? "null" : "edge")
                << r << c.column.name << Untouched << QString() << QString();
    // clang-format off
    row("bit", 0, "Flag", "False", "[Flag] = 0");
    row("tinyint into null", 1, "Tiny", "0", "[Tiny] = 0");
    row("smallint", 0, "Small", "32767", "[Small] = 32767");
    row("int", 0, "Whole", "2147483647", "[Whole] = 2147483647");
    row("bigint", 0, "Big", "-9223372036854775808", "[Big] = -9223372036854775808");
    row("decimal(38,10)", 0, "Rate", "-987654321098765432.1234567891", "[Rate] = -987654321098765432.1234567891");
    row("decimal into null", 1, "Rate", "0.5", "[Rate] = 0.5000000000");
    row("numeric to its scale", 0, "Num", "1234567.8", "[Num] = 1234567.80");
    row("money", 0, "Cash", "-922337203685477.5808", "[Cash] = -922337203685477.5808");
    row("money into null", 1, "Cash", "12.3456", "[Cash] = 12.3456");
    row("smallmoney", 0, "Petty", "214748.3647", "[Petty] = 214748.3647");
    row("smalldatetime to the minute", 1, "Met", "2001-02-03 04:05:29.999", "[Met] = '20010203 04:06:00.000'");
    row("real 2^24", 0, "Ratio", "16777216", "[Ratio] = 16777216E0");
    row("real 1e-5", 1, "Ratio", "1e-5", "[Ratio] = 1E-05");
    row("float 0.1 + 0.2", 0, "Wide", "0.30000000000000004", "[Wide] = 0.30000000000000004E0");
    row("float largest", 0, "Wide", "1.7976931348623157E+308", "[Wide] = 1.7976931348623157E+308");
    row("float subnormal", 1, "Wide", "4.9406564584124654E-324", "[Wide] = 5E-324");
    row("datetime least", 0, "Hired", "1753-01-01", "[Hired] = '17530101 00:00:00.000'");
    row("datetime to its ticks", 1, "Hired", "2001-02-03 04:05:06.002", "[Hired] = '20010203 04:05:06.003'");
    row("datetime as the grid shows it", 0, "Hired", "3 Feb 2001 04:05:07", "[Hired] = '20010203 04:05:07.000'");
    row("smalldatetime largest", 0, "Met", "2079-06-06 23:59", "[Met] = '20790606 23:59:00.000'");
    row("char blanks and quotes", 0, "Code", "  it's ] ", "[Code] = '  it''s ] '");
    row("varchar", 1, "Note", "'quoted' ]", "[Note] = '''quoted'' ]'");
    row("nchar", 1, "NCode", QStringLiteral("\u00e9t\u00e9"), QStringLiteral("[NCode] = N'\u00e9t\u00e9'"));
    row("nvarchar non-ASCII", 0, "Name", QStringLiteral("Zo\u00eb \u65e5\u672c"), QStringLiteral("[Name] = N'Zo\u00eb \u65e5\u672c'"));
    row("text", 0, "Memo", "plain", "[Memo] = 'plain'");
    row("ntext", 1, "NMemo", QStringLiteral("\u0416"), QStringLiteral("[NMemo] = N'\u0416'"));
    row("binary", 0, "Fixed", "0x00010203", "[Fixed] = 0x00010203");
    row("varbinary without 0x", 0, "Photo", "0A0B0C0D", "[Photo] = 0x0a0b0c0d");
    row("varbinary empty", 1, "Photo", "0x", "[Photo] = 0x");
    row("image high bytes", 0, "Pic", "0x80ff00", "[Pic] = 0x80ff00");
    row("uniqueidentifier", 1, "Guid", "00000000-0000-0000-0000-000000000001", "[Guid] = N'{00000000-0000-0000-0000-000000000001}'");
    // An emptied field is NULL, but for text, where it is empty text.
    row("money emptied", 0, "Cash", "", "[Cash] = NULL");
    row("datetime emptied", 0, "Hired", "", "[Hired] = NULL");
    row("varbinary emptied", 0, "Photo", "", "[Photo] = NULL");
    row("varchar emptied", 0, "Note", "", "[Note] = ''");
    // Refused: the message, nothing sent, the old value kept.
    row("money past four places", 0, "Cash", "12.34567", {}, "'12.34567' is not a valid Currency value");
    row("decimal past its scale", 0, "Rate", "1.12345678901", {}, "'1.12345678901' is not a valid Decimal value");
    row("int past its range", 0, "Whole", "2147483648", {}, "'2147483648' is not a valid Integer value");
    row("real past its range", 0, "Ratio", "1e39", {}, "'1e39' is not a valid Single value");
    row("datetime before 1753", 0, "Hired", "1752-12-31", {}, "'1752-12-31' is not a valid DateTime value");
    // Smallmoney and smalldatetime allow NULL here: the driver names them money and datetime.
    row("smallmoney past its range", 0, "Petty", "214748.3648", {}, "'214748.3648' is not a valid Currency value");
    row("smallmoney into null past its range", 1, "Petty", "-214748.3649", {}, "'-214748.3649' is not a valid Currency value");
    row("smalldatetime past its range", 0, "Met", "2079-06-06 23:59:30", {}, "'2079-06-06 23:59:30' is not a valid DateTime value");
    row("smalldatetime into null before 1900", 1, "Met", "1899-12-31 23:59", {}, "'1899-12-31 23:59' is not a valid DateTime value");
    row("varbinary odd digits", 0, "Photo", "0A0B0CE", {}, "'0A0B0CE' is not a valid Bytes value");
    row("key emptied", 0, "ID", "", {}, "Field 'ID' must have a value");
    // clang-format on
}

void TestCellEditors::cellEditors()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, error);
    const int id = row + 1;
    const QString before = m_window->DBGridEh->model()->data(cell(row, field)).toString();
    editCell(row, field, typed);
    QCOMPARE(m_errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(m_server.callTexts(), sent.isEmpty() ? QStringList() : QStringList{update(sent, id)});
    QCOMPARE(table().state(), db::EditState::Browse);
    if (sent.isEmpty())
        QCOMPARE(m_window->DBGridEh->model()->data(cell(row, field)).toString(), before);
}

// The form view's one-line editors show the edit text and read it back: left as they are
// they send nothing, and a change goes as typed.
void TestCellEditors::formView_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("error");
    const auto row = [](const char *field, const char *shown, const QString &typed, const QString &set,
                        const QString &error = {}) {
        QTest::newRow(
            qPrintable(QString::fromLatin1(field) + u' ' + (typed == Untouched ? "untouched" : typed)))
            << QString::fromLatin1(field) << QString::fromLatin1(shown) << typed << set << error;
    };
    // clang-format off
    row("Photo", "0x00ff10", Untouched, {});
    row("Photo", "0x00ff10", "0x00ff10EE", "[Photo] = 0x00ff10ee");
    row("Photo", "0x00ff10", "0x00ff10E", {}, "'0x00ff10E' is not a valid Bytes value");
    row("Hired", "31 Dec 9999 23:59:59.997", Untouched, {});
    row("Hired", "31 Dec 9999 23:59:59.997", "3 Feb 2001 04:05:07.123", "[Hired] = '20010203 04:05:07.123'");
    row("Cash", "1234567890123.4567", Untouched, {});
    row("Cash", "1234567890123.4567", "1234567890123.4568", "[Cash] = 1234567890123.4568");
    row("Wide", "3.14159265358979", Untouched, {});
    row("Ratio", "1E-05", Untouched, {});
    row("Flag", "True", Untouched, {});
    row("Code", " a'b]     ", Untouched, {});
    // clang-format on
}

void TestCellEditors::formView()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, error);
    m_window->btnViewField->click();
    auto *editor = m_window->sbByField->findChild<QLineEdit *>(field);
    QVERIFY(editor);
    QCOMPARE(editor->text(), shown);
    editor->setFocus();
    if (typed != Untouched) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        typeText(editor, typed);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(m_server.callTexts(), sent.isEmpty() ? QStringList() : QStringList{update(sent, 1)});
    // A refused text gives way to the value kept.
    if (!error.isEmpty())
        QTRY_COMPARE(editor->text(), shown);
}

// The form view's memo keeps the line ends the user did not type (CR LF, LF or a lone CR, as
// the value has them); a line break typed gets CR LF in a value that has any, else LF. The keys
// are pressed in the memo; a click into another field leaves it.
void TestCellEditors::formMemoKeepsLineEnds_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("keys"); // a character to type, or a key by its name
    QTest::addColumn<QString>("sent");     // the text sent; null: nothing
    QTest::newRow("untouched") << "a\r\nb\nc" << QStringList{} << QString();
    QTest::newRow("typed at the end") << "a\r\nb\nc" << QStringList{"Ctrl+End", "!"} << "a\r\nb\nc!";
    QTest::newRow("typed inside") << "a\r\nb\nc" << QStringList{"Ctrl+Home", "Down", "End", "!"}
                                  << "a\r\nb!\nc";
    QTest::newRow("lone CR") << "a\rb\r\nc" << QStringList{"Ctrl+End", "!"} << "a\rb\r\nc!";
    QTest::newRow("line typed after CR LF")
        << "a\r\nb\nc" << QStringList{"Ctrl+End", "Return", "d"} << "a\r\nb\nc\r\nd";
    QTest::newRow("line typed after LF") << "a\nb" << QStringList{"Ctrl+End", "Return", "c"} << "a\nb\nc";
    QTest::newRow("line break deleted") << "a\r\nb\nc" << QStringList{"Ctrl+Home", "End", "Del"} << "ab\nc";
    addNeighbourEditRows();
}

void TestCellEditors::formMemoKeepsLineEnds()
{
    QFETCH(QString, value);
    QFETCH(QStringList, keys);
    QFETCH(QString, sent);
    m_server.prependRule(Rule::exact(Select).reply(tableReply(value)));
    reopen();
    m_window->btnViewField->click();
    auto *memo = m_window->sbByField->findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
    QVERIFY(memo);
    memo->setFocus();
    pressKeys(memo, keys);
    // Leaving the memo for another field commits it.
    auto *other = m_window->sbByField->findChild<QLineEdit *>(QStringLiteral("Tiny"));
    QVERIFY(other);
    QTest::mouseClick(other, Qt::LeftButton);
    QVERIFY(other->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(), sent.isNull()
                                       ? QStringList()
                                       : QStringList{update(QStringLiteral("[Memo] = '%1'").arg(sent), 1)});
    QCOMPARE(table().field(QStringLiteral("Memo")).asString(), sent.isNull() ? value : sent);
}

// A table without a key: its row is found by every value but text, ntext and image, each in a
// form the server finds equal to what it stores (a real through CONVERT, as its float literal
// would not be; money and decimals with all their digits; the date to the millisecond).
void TestCellEditors::rowWithoutKey_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("where");
    QTest::newRow("edge values")
        << 0
        << QStringLiteral(
               "[ID] = 1 AND [Flag] = 1 AND [Tiny] = 255 AND [Small] = -32768 AND [Whole] = -2147483648 AND "
               "[Big] = 9223372036854775807 AND [Rate] = 123456789012345678.0123456789 AND [Num] = "
               "-1234567.89 "
               "AND [Cash] = 1234567890123.4567 AND [Petty] = -214748.3648 AND [Ratio] = CONVERT(real, "
               "1E-05) "
               "AND [Wide] = 3.14159265358979E0 AND [Hired] = '99991231 23:59:59.997' AND "
               "[Met] = '19000101 00:00:00.000' AND [Code] = ' a''b]     ' AND [Note] = 'line 1\r\nline 2 ' "
               "AND [NCode] = N'\u0416\u0443\u043a ' AND [Name] = N'\u65e5\u672c ''x'' ]' AND "
               "[Fixed] = 0x000080ff AND [Photo] = 0x00ff10 AND "
               "[Guid] = N'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'");
    QTest::newRow("nulls")
        << 1
        << QStringLiteral("[ID] = 2 AND [Flag] IS NULL AND [Tiny] IS NULL AND [Small] IS NULL AND "
                          "[Whole] IS NULL AND [Big] IS NULL AND [Rate] IS NULL AND [Num] IS NULL AND "
                          "[Cash] IS NULL AND [Petty] IS NULL AND [Ratio] IS NULL AND [Wide] IS NULL AND "
                          "[Hired] IS NULL AND [Met] IS NULL AND [Code] IS NULL AND [Note] IS NULL AND "
                          "[NCode] IS NULL AND [Name] IS NULL AND [Fixed] IS NULL AND [Photo] IS NULL AND "
                          "[Guid] IS NULL");
}

void TestCellEditors::rowWithoutKey()
{
    QFETCH(int, row);
    QFETCH(QString, where);
    m_server.prependRule(Rule::exact(Keys).reply(keyReply(false)));
    reopen();
    editCell(row, QStringLiteral("Tiny"), QStringLiteral("7"));
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_server.callTexts(),
             QStringList{QStringLiteral("UPDATE [dbo].[EveryType] SET [Tiny] = 7 WHERE ") + where});
}

BRONTAL_TEST_MAIN(TestCellEditors)
#include "tst_cell_editors.moc"

/*
 * Checks the XML that recordsetToXml makes from small in-memory recordsets, and the file that
 * saveRecordsetXmlFile writes from the same data. The content tests look at the output twice: as
 * raw bytes, where the exact spelling of the schema part matters, and through QXmlStreamReader,
 * where the row values must come back unchanged. The file tests use recordsetToXml as the
 * yardstick for what is on disk, so they rely on the content tests for its correctness. Each test
 * builds its own recordset, and the file tests their own temporary folder, so no order between
 * them is needed.
 */
#include "db/Recordset.h"
#include "db/XmlPersist.h"
#include "tests/FullDisk.h"
#include "tests/TestGuard.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace db;

namespace
{

FieldInfo field(const QString &name, DataType type, const QString &sqlType, int size = 0,
                bool nullable = true)
{
    FieldInfo f;
    f.name = name;
    f.type = type;
    f.sqlTypeName = sqlType;
    f.size = size;
    f.nullable = nullable;
    return f;
}

} // namespace

// Qt Test runs the private slots it finds through the meta-object, and calls datatypes once for
// each row that datatypes_data adds, pairing the two by the _data suffix.
class TestXml : public QObject
{
    Q_OBJECT
private slots:
    void schemaAndRows();
    void datatypes_data();
    void datatypes();
    void writesFileAndReplacesIt();
    void fullDiskKeepsTheOldFile();
};

void TestXml::schemaAndRows()
{
    Recordset rs(FieldList{field("id", DataType::Integer, "int", 0, false),
                           field("my name", DataType::String, "varchar", 20),
                           field("when", DataType::DateTime, "datetime")});
    // The string holds both kinds of quote, markup characters and a non-ASCII letter, so it
    // survives only if the writer escapes and encodes attribute values properly.
    rs.appendRecord(
        {1, QString::fromUtf8("a'b<c>&\"Ж\""), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC)});
    rs.appendRecord({2, QVariant(), QVariant()});
    const QByteArray xml = recordsetToXml(rs);

    // Well-formed, with the rowset namespaces.
    QXmlStreamReader reader(xml);
    QStringList rows;
    QStringList attributeTypes;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.qualifiedName() == u"s:AttributeType")
            attributeTypes << reader.attributes().value("name").toString();
        if (reader.isStartElement() && reader.qualifiedName() == u"z:row") {
            QStringList parts;
            for (const QXmlStreamAttribute &a : reader.attributes())
                parts << a.qualifiedName().toString() + "=" + a.value().toString();
            rows << parts.join('|');
        }
    }
    // atEnd() also turns true on a parse error, so without this check a broken document would just
    // look like one with fewer rows.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // These checks read the bytes because a parser would hide the quote style and attribute order.
    QVERIFY(xml.startsWith("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'"));
    QVERIFY(xml.contains("xmlns:rs='urn:schemas-microsoft-com:rowset'"));
    QVERIFY(xml.contains("<s:extends type='rs:rowbase'/>"));
    // A name that is no XML name is written as c<index> with its own name beside it.
    QCOMPARE(attributeTypes, QStringList({"id", "c1", "when"}));
    QVERIFY(xml.contains("name='c1' rs:name='my name'"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], QString::fromUtf8("id=1|c1=a'b<c>&\"Ж\"|when=2001-02-03T04:05:06"));
    // Nulls are left out of a row.
    QCOMPARE(rows[1], QString("id=2"));
    // The field was declared with size 0, so the length 4 and precision 10 come from its type;
    // maybenull='false' comes from its nullable flag.
    QVERIFY(xml.contains("<s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true' "
                         "rs:maybenull='false'/>"));
}

void TestXml::datatypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sqlType");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("datatype");
    QTest::addColumn<QString>("text");
    // The typed parameters make each streamed value match its column's type; Qt Test rejects a
    // mismatch, such as a plain literal in a QString column.
    const auto row = [](const char *tag, const int &type, const QString &sqlType, const int &size,
                        const QVariant &value, const QString &datatype, const QString &text) {
        QTest::newRow(tag) << type << sqlType << size << value << datatype << text;
    };
    // clang-format off
    row("bit", int(DataType::Boolean), "bit", 0, QVariant(true), "dt:type='boolean'", "True");
    // Currency is written with four decimals, so 12.5 becomes 12.5000.
    row("money", int(DataType::Currency), "money", 0, QVariant(12.5), "dt:type='i8' rs:dbtype='currency'", "12.5000");
    row("nvarchar", int(DataType::WideString), "nvarchar", 30, QVariant("x"), "dt:type='string' dt:maxLength='30'", "x");
    row("char", int(DataType::String), "char", 3, QVariant("abc"), "dt:type='string' rs:dbtype='str' dt:maxLength='3' rs:fixedlength='true'", "abc");
    row("text", int(DataType::Memo), "text", 0, QVariant("long"), "dt:type='string' rs:dbtype='str' dt:maxLength='2147483647' rs:long='true'", "long");
    row("image", int(DataType::Blob), "image", 0, QVariant(QByteArray("\x01\xfe", 2)), "dt:type='bin.hex' dt:maxLength='2147483647' rs:long='true'", "01fe");
    row("guid", int(DataType::Guid), "uniqueidentifier", 0, QVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), "dt:type='uuid' dt:maxLength='16'", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // A parser turns literal line breaks in an attribute into spaces, so "a\r\nb" comes back
    // intact only if they are written as character references.
    row("line breaks", int(DataType::String), "varchar", 10, QVariant("a\r\nb"), "dt:type='string'", "a\r\nb");
    // clang-format on
}

void TestXml::datatypes()
{
    QFETCH(int, type);
    QFETCH(QString, sqlType);
    QFETCH(int, size);
    QFETCH(QVariant, value);
    QFETCH(QString, datatype);
    QFETCH(QString, text);
    Recordset rs(FieldList{field("v", DataType(type), sqlType, size)});
    rs.appendRecord({value});
    const QByteArray xml = recordsetToXml(rs);
    QVERIFY2(xml.contains(datatype.toUtf8()), xml.constData());
    QXmlStreamReader reader(xml);
    // Stays empty if no z:row is found, which fails the final comparison because every expected
    // text is non-empty.
    QString got;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.qualifiedName() == u"z:row")
            got = reader.attributes().value("v").toString();
    }
    QVERIFY(!reader.hasError());
    QCOMPARE(got, text);
}

void TestXml::writesFileAndReplacesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    Recordset rs(FieldList{field("a", DataType::Integer, "int")});
    rs.appendRecord({1});
    saveRecordsetXmlFile(rs, path);
    rs.appendRecord({2});
    saveRecordsetXmlFile(rs, path); // answered Yes to the overwrite question
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), recordsetToXml(rs));
    QVERIFY_THROWS_EXCEPTION(DbException, saveRecordsetXmlFile(rs, dir.filePath("no/such/dir/x.xml")));
}

// A disk that fills up under the write: the old file stays, and the failure is thrown.
void TestXml::fullDiskKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    Recordset rs(FieldList{field("a", DataType::Integer, "int")});
    rs.appendRecord({1});
    saveRecordsetXmlFile(rs, path);
    // Taken before the second record is added, since afterwards rs no longer matches the file on
    // disk.
    const QByteArray old = recordsetToXml(rs);
    rs.appendRecord({2});
    {
        // The inner block ends this object's lifetime before the file is read back.
        FullDisk full(0);
        QVERIFY(full.isSet());
        QVERIFY_THROWS_EXCEPTION(DbException, saveRecordsetXmlFile(rs, path));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    // Hidden files are listed too, so a partly written temporary file left beside out.xml would
    // fail the test even with a leading dot in its name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.xml"}));
}

BRONTAL_TEST_GUILESS_MAIN(TestXml)
#include "tst_xml.moc"

// Every export of a result that holds every type at its edges, read back from the file it
// wrote: the delimited and fixed-width texts, HTML, XML, the Excel workbook and the INSERT
// script each give back the stored values. The rows come from the stand-in server through the
// real driver.

#include "db/Connection.h"
#include "db/ObjectName.h"
#include "db/Recordset.h"
#include "db/XmlPersist.h"
#include "platform/XlsxConversation.h"
#include "standin/StandinServer.h"
#include "tests/TestGuard.h"
#include "tests/data/EdgeValues.h"
#include "tests/data/WorkbookFile.h"
#include "workbench/data/excel/ExcelExport.h"
#include "workbench/data/export/DataExport.h"
#include "workbench/data/export/InsertScript.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdlib>

using namespace db;

namespace
{

enum class Export { Delimited, FixedWidth, Html, Xml, Excel, Insert };

const char *exportName(Export e)
{
    switch (e) {
    case Export::Delimited:
        return "delimited";
    case Export::FixedWidth:
        return "fixed width";
    case Export::Html:
        return "HTML";
    case Export::Xml:
        return "XML";
    case Export::Excel:
        return "Excel";
    case Export::Insert:
        return "INSERT script";
    }
    return "";
}

// What a file holds for one field of one row as its reader finds it: none when the field is
// left out (NULL, or a column the export does not write).
using ReadRow = QHash<QString, QString>;
struct ReadBack {
    QList<ReadRow> rows;
    QStringList columns; // the columns the file has, in order
    QHash<QString, int> widths;
};

QString text(const std::function<bool(QIODevice &)> &writer)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writer(buffer))
        return QStringLiteral("<stopped>");
    return QString::fromUtf8(buffer.data());
}

// The text in quotes that starts at `at` (on the opening quote, a double or a single one), the
// quote doubled inside it made single; `at` ends after the closing quote.
QString readQuoted(const QString &text, qsizetype &at)
{
    const QChar quote = text[at];
    QString out;
    for (++at; at < text.size(); ++at) {
        if (text[at] != quote) {
            out += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == quote) {
            out += quote;
            ++at;
        } else {
            ++at;
            break;
        }
    }
    return out;
}

// Fields of a delimited text as a spreadsheet reads them: a field in double quotes may hold
// the terminators and doubled quotes.
QList<QStringList> readDelimited(const QString &text, const QString &fieldEnd, const QString &rowEnd)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    qsizetype at = 0;
    while (at < text.size()) {
        if (field.isEmpty() && text[at] == u'"') {
            field = readQuoted(text, at);
            continue;
        }
        if (QStringView(text).mid(at).startsWith(fieldEnd)) {
            row << std::exchange(field, {});
            at += fieldEnd.size();
        } else if (QStringView(text).mid(at).startsWith(rowEnd)) {
            row << std::exchange(field, {});
            rows << std::exchange(row, {});
            at += rowEnd.size();
        } else {
            field += text[at++];
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

QString htmlText(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A cell text of a workbook: "_x000D_" and the like stand for characters.
QString workbookText(const QString &text)
{
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    auto it = escaped.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The literals of an INSERT statement's VALUES list: NULL as none, a quoted text (joined with
// CHAR(n) pieces) as its characters, anything else as it stands.
QList<std::optional<QString>> insertValues(const QString &line)
{
    QList<std::optional<QString>> values;
    const qsizetype start = line.indexOf(QStringLiteral(") VALUES("));
    if (start < 0 || !line.endsWith(u')'))
        return values;
    const QString list = line.mid(start + 9, line.size() - start - 10);
    qsizetype at = 0;
    while (at <= list.size()) {
        std::optional<QString> value;
        QString piece;
        bool quoted = false;
        for (;;) {
            if (list.mid(at, 2) == u"N'" || list.mid(at, 1) == u"'") {
                quoted = true;
                at += list[at] == u'N' ? 1 : 0;
                piece += readQuoted(list, at);
            } else if (list.mid(at, 5) == u"CHAR(") {
                const qsizetype close = list.indexOf(u')', at);
                piece += QChar(list.mid(at + 5, close - at - 5).toInt());
                quoted = true;
                at = close + 1;
            } else {
                qsizetype end = list.indexOf(u',', at);
                if (end < 0)
                    end = list.size();
                piece = list.mid(at, end - at);
                at = end;
            }
            if (at < list.size() && list[at] == u'+') {
                ++at;
                continue;
            }
            break;
        }
        if (quoted || piece != u"NULL")
            value = piece;
        values << value;
        ++at; // the comma
    }
    return values;
}

// A decimal number's value as sign, significant digits and the place of the first:
// "-0.10", "-1E-1" and "-.1" give the same.
QString decimalKey(const QString &number)
{
    QString t = number.trimmed();
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+'))
        t.remove(0, 1);
    int exponent = 0;
    const qsizetype e = t.indexOf(u'E', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = t.mid(e + 1).toInt();
        t.truncate(e);
    }
    qsizetype point = t.indexOf(u'.');
    if (point < 0)
        point = t.size();
    else
        t.remove(point, 1);
    qsizetype first = 0;
    while (first < t.size() && t[first] == u'0')
        ++first;
    QString digits = t.mid(first);
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.isEmpty())
        return QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + digits + u'e' +
           QString::number(point - first + exponent);
}

// Whether the text read back is the number stored: the same float, real or decimal value.
bool sameNumber(DataType type, const QString &read, const QString &stored)
{
    bool ok = false;
    switch (type) {
    case DataType::Single: {
        // strtof, not QString::toFloat, which refuses what rounds to the largest real.
        const QByteArray a = read.trimmed().toLatin1(), b = stored.toLatin1();
        char *end = nullptr;
        const float value = std::strtof(a.constData(), &end);
        return *end == '\0' && !a.isEmpty() && value == std::strtof(b.constData(), nullptr);
    }
    case DataType::Float:
        return read.trimmed().toDouble(&ok) == stored.toDouble() && ok;
    default:
        return decimalKey(read) == decimalKey(stored);
    }
}

} // namespace

Q_DECLARE_METATYPE(Export)

class TestExportReadBack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void storedValuesReadBack_data();
    void storedValuesReadBack();
    void delimitedRowsAndFieldsHold();

private:
    ReadBack readBack(Export format);
    void checkReadBack(int column, Export format);

    std::unique_ptr<Standin::Server> m_server;
    std::unique_ptr<Connection> m_conn;
    RecordsetPtr m_rs;
    QList<EdgeValue> m_cases;
    QHash<int, ReadBack> m_files;
    QString m_delimited;
    QTemporaryDir m_dir;
};

void TestExportReadBack::initTestCase()
{
    // A locale whose short date has a two-digit year.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_cases = edgeValues();
    Standin::Columns columns;
    Standin::Row row;
    for (int i = 0; i < m_cases.size(); ++i) {
        Standin::Column c = m_cases[i].column;
        c.name = QStringLiteral("c%1").arg(i);
        columns << c;
        row << m_cases[i].sent;
    }
    Standin::Scenario scenario;
    scenario.login("sa", "pw");
    // Two rows alike: a reader that lost a row's end would find one row, or three.
    scenario.rule(
        Standin::Rule::exact("SELECT * FROM edges").reply(Standin::Reply().resultSet(columns, {row, row})));
    m_server = std::make_unique<Standin::Server>(scenario);
    QString error;
    QVERIFY2(m_server->start(0, &error), qPrintable(error));
    m_conn = std::make_unique<Connection>();
    m_conn->open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=master;Data Source=127.0.0.1,%1;"
                                "User ID=sa;Password=pw")
                     .arg(m_server->port()));
    m_rs = m_conn->openQuery(QStringLiteral("SELECT * FROM edges"));
    QVERIFY(m_rs);
    QCOMPARE(m_rs->recordCount(), 2);
    QCOMPARE(m_rs->fieldCount(), int(m_cases.size()));
    // What the program holds is the stored value: the files are read against it.
    for (int i = 0; i < m_cases.size(); ++i) {
        QCOMPARE(m_rs->isNullAt(0, i), !m_cases[i].exact.has_value());
        if (m_cases[i].exact)
            QCOMPARE(m_rs->textAt(0, i), *m_cases[i].exact);
    }
}

void TestExportReadBack::cleanupTestCase()
{
    m_rs.reset();
    m_conn.reset();
    if (m_server)
        m_server->stop();
}

ReadBack TestExportReadBack::readBack(Export format)
{
    if (m_files.contains(int(format)))
        return m_files[int(format)];
    ReadBack file;
    const int fields = m_rs->fieldCount();
    switch (format) {
    case Export::Delimited: {
        DelimitedExport options;
        options.header = true;
        options.fieldTerminator = QStringLiteral(",");
        m_delimited = text([&](QIODevice &out) { return ExportDataSetDelimited(out, *m_rs, options); });
        const QList<QStringList> lines =
            readDelimited(m_delimited, options.fieldTerminator, options.rowTerminator);
        // The header ends with a field terminator: its last field is empty.
        for (const QString &name : lines.value(0).mid(0, lines.value(0).size() - 1)) {
            file.columns << name.trimmed();
            file.widths[name.trimmed()] = int(name.size());
        }
        for (qsizetype r = 1; r < lines.size(); ++r) {
            ReadRow row;
            for (qsizetype i = 0; i < lines[r].size() && i < file.columns.size(); ++i)
                row[file.columns[i]] = lines[r][i];
            file.rows << row;
        }
        break;
    }
    case Export::FixedWidth:
        // A file a field: a value may be longer than its column, which moves the next ones.
        file.rows = {{}, {}};
        for (int i = 0; i < fields; ++i) {
            const QString name = m_rs->fieldInfos()[i].name;
            const QString all =
                text([&](QIODevice &out) { return ExportDataSetFixedWidth(out, *m_rs, {name}); });
            const qsizetype headerEnd = all.indexOf(QStringLiteral("\r\n"));
            const QString header = all.left(headerEnd);
            if (header.trimmed().isEmpty())
                continue; // a blob: not written
            file.columns << name;
            file.widths[name] = int(header.size()) - 1;
            // Both rows alike: each half is a row, its value padded, a blank and CR LF.
            const QString data = all.mid(headerEnd + 2);
            const QString one = data.left(data.size() / 2);
            if (data != one + one || !one.endsWith(QStringLiteral(" \r\n")))
                continue;
            file.rows[0][name] = file.rows[1][name] = one.chopped(3);
        }
        break;
    case Export::Html: {
        const QString html = text([&](QIODevice &out) { return ExportRecordsetToHtml(out, *m_rs); });
        static const QRegularExpression rowPattern(QStringLiteral("<tr[^>]*>(.*?)</tr>"),
                                                   QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression cellPattern(QStringLiteral("<t[hd]>(.*?)</t[hd]>"),
                                                    QRegularExpression::DotMatchesEverythingOption);
        auto rows = rowPattern.globalMatch(html);
        bool header = true;
        while (rows.hasNext()) {
            const QString tr = rows.next().captured(1);
            auto cells = cellPattern.globalMatch(tr);
            ReadRow row;
            for (int i = 0; cells.hasNext(); ++i) {
                const QString cell = htmlText(cells.next().captured(1));
                if (header)
                    file.columns << cell;
                else
                    row[file.columns.value(i)] = cell;
            }
            if (!header)
                file.rows << row;
            header = false;
        }
        break;
    }
    case Export::Xml: {
        const QString path = m_dir.filePath(QStringLiteral("edges.xml"));
        writeFileWhole(path, [&](QIODevice &out) { return saveRecordsetXml(*m_rs, out); });
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&in);
        QHash<QString, QString> names; // attribute name in the rows -> field name
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.qualifiedName() == u"s:AttributeType") {
                const QString field = a.hasAttribute(QStringLiteral("rs:name"))
                                          ? a.value(QStringLiteral("rs:name")).toString()
                                          : a.value(QStringLiteral("name")).toString();
                names[a.value(QStringLiteral("name")).toString()] = field;
                file.columns << field;
            } else if (xml.qualifiedName() == u"z:row") {
                ReadRow row;
                for (const QXmlStreamAttribute &attribute : a)
                    row[names.value(attribute.qualifiedName().toString())] = attribute.value().toString();
                file.rows << row;
            }
        }
        if (xml.hasError())
            qWarning("XML: %s", qPrintable(xml.errorString()));
        break;
    }
    case Export::Excel: {
        QString workbook;
        auto conversation = std::make_unique<XlsxConversation>(m_dir.path(), [&](const QString &path) {
            workbook = path;
            return true;
        });
        ExportDataSetToExcel(*m_rs, {}, std::move(conversation), {});
        // Column i + 1 holds field i, row 1 the first record; blobs leave theirs empty.
        for (int i = 0; i < fields; ++i) {
            if (!m_rs->fieldInfos()[i].isBlob())
                file.columns << m_rs->fieldInfos()[i].name;
        }
        QXmlStreamReader xml(unzipMember(workbook, "xl/worksheets/sheet1.xml"));
        QString cell;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"c") {
                cell = xml.attributes().value(QStringLiteral("r")).toString();
            } else if (xml.isStartElement() && (xml.name() == u"t" || xml.name() == u"v")) {
                static const QRegularExpression address(QStringLiteral("^([A-Z]+)(\\d+)$"));
                const auto m = address.match(cell);
                int column = 0;
                for (const QChar c : m.captured(1))
                    column = column * 26 + (c.unicode() - u'A' + 1);
                const int row = m.captured(2).toInt();
                while (file.rows.size() < row)
                    file.rows << ReadRow();
                const bool isText = xml.name() == u"t";
                const QString value = xml.readElementText();
                file.rows[row - 1][m_rs->fieldInfos().value(column - 1).name] =
                    isText ? workbookText(value) : value;
            }
        }
        if (xml.hasError())
            qWarning("workbook: %s", qPrintable(xml.errorString()));
        break;
    }
    case Export::Insert: {
        QStringList all;
        for (const FieldInfo &f : m_rs->fieldInfos())
            all << f.name;
        const QString script = text([&](QIODevice &out) {
            return WriteInsertStatements(all, *m_rs,
                                         ObjectName(QStringLiteral("dbo"), QStringLiteral("edges")), out);
        });
        file.columns = all;
        for (const QString &line : script.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QList<std::optional<QString>> values = insertValues(line);
            ReadRow row;
            for (qsizetype i = 0; i < values.size() && i < all.size(); ++i) {
                if (values[i])
                    row[all[i]] = *values[i];
            }
            file.rows << row;
        }
        break;
    }
    }
    m_files[int(format)] = file;
    return file;
}

void TestExportReadBack::storedValuesReadBack_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Export>("format");
    const QList<EdgeValue> cases = edgeValues();
    for (int i = 0; i < cases.size(); ++i) {
        for (Export format : {Export::Delimited, Export::FixedWidth, Export::Html, Export::Xml, Export::Excel,
                              Export::Insert})
            QTest::addRow("%s: %s", cases[i].tag, exportName(format)) << i << format;
    }
}

void TestExportReadBack::storedValuesReadBack()
{
    QFETCH(int, column);
    QFETCH(Export, format);
    // A reader that refuses a text fails this case only.
    guardTest([&] { checkReadBack(column, format); });
}

void TestExportReadBack::checkReadBack(int column, Export format)
{
    const ReadBack file = readBack(format);
    const EdgeValue &edge = m_cases[column];
    const FieldInfo &info = m_rs->fieldInfos()[column];
    const QString name = info.name;
    // The text exports and the workbook leave text, ntext and image out.
    const bool written = !info.isBlob() || format == Export::Xml || format == Export::Insert;
    QCOMPARE(file.columns.contains(name), written);
    QCOMPARE(file.rows.size(), 2);
    if (!written)
        return;
    for (const ReadRow &row : file.rows) {
        const std::optional<QString> read = row.contains(name) ? std::optional(row[name]) : std::nullopt;
        const DataType type = info.type;
        switch (format) {
        case Export::Delimited:
        case Export::FixedWidth: {
            // The exact text padded to the column's width (a longer one whole); NULL and empty
            // text alike blank.
            QVERIFY(read);
            const int width = file.widths[name];
            QVERIFY(width > 0);
            QCOMPARE(*read, edge.exact.value_or(QString()).leftJustified(width));
            break;
        }
        case Export::Html:
            QVERIFY(read);
            QCOMPARE(*read, edge.exact.value_or(QString()));
            break;
        case Export::Xml:
            QCOMPARE(read.has_value(), edge.exact.has_value());
            if (!read)
                break;
            if (type == DataType::DateTime) {
                QDateTime when = QDateTime::fromString(*read, Qt::ISODateWithMs);
                QCOMPARE(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), *edge.exact);
            } else if (type == DataType::Bytes || type == DataType::Blob) {
                QCOMPARE(QStringLiteral("0x") + read->toLower(), *edge.exact);
            } else if (isNumericType(type)) {
                QVERIFY2(sameNumber(type, *read, *edge.exact), qPrintable(*read));
            } else {
                QCOMPARE(*read, *edge.exact);
            }
            break;
        case Export::Excel:
            // A workbook has no empty text: it leaves the cell out, as for NULL.
            QCOMPARE(read.has_value(), edge.exact.has_value() && !edge.exact->isEmpty());
            if (!read)
                break;
            if (isNumericType(type))
                QVERIFY2(sameNumber(type, *read, *edge.exact), qPrintable(*read));
            else
                QCOMPARE(*read, *edge.exact);
            break;
        case Export::Insert:
            QCOMPARE(read.has_value(), edge.exact.has_value());
            if (!read)
                break;
            if (type == DataType::Boolean) {
                QCOMPARE(*read, *edge.exact == u"True" ? QString("1") : QString("0"));
            } else if (type == DataType::DateTime) {
                const QDateTime when = QDateTime::fromString(*read, QStringLiteral("yyyyMMdd HH:mm:ss.zzz"));
                QCOMPARE(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), *edge.exact);
            } else if (isNumericType(type)) {
                QVERIFY2(sameNumber(type, *read, *edge.exact), qPrintable(*read));
            } else {
                QCOMPARE(*read, *edge.exact);
            }
            break;
        }
    }
}

void TestExportReadBack::delimitedRowsAndFieldsHold()
{
    // A header and two rows, each with every field that is not a blob (and the header with
    // an empty one after its last terminator).
    readBack(Export::Delimited);
    const QList<QStringList> lines = readDelimited(m_delimited, QStringLiteral(","), QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    int written = 0;
    for (const FieldInfo &f : m_rs->fieldInfos())
        written += f.isBlob() ? 0 : 1;
    QCOMPARE(lines[0].size(), written + 1);
    QCOMPARE(lines[0].last(), QString());
    QCOMPARE(lines[1].size(), written);
    QCOMPARE(lines[2], lines[1]);
}

BRONTAL_TEST_MAIN(TestExportReadBack)
#include "tst_export_readback.moc"

#include "db/XmlPersist.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SaveFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace db
{

namespace
{

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\r':
            out += QStringLiteral("&#xD;");
            break;
        case '\n':
            out += QStringLiteral("&#xA;");
            break;
        case '\t':
            out += QStringLiteral("&#x9;");
            break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("&#x%1;").arg(ch.unicode(), 0, 16);
            else
                out += ch;
        }
    }
    return out;
}

bool isXmlName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        const bool start = ch.isLetter() || ch == u'_';
        const bool rest = start || ch.isDigit() || ch == u'-' || ch == u'.';
        if (i == 0 ? !start : !rest)
            return false;
    }
    return true;
}

struct TypeInfo {
    QString dtType;
    QString dbType;
    qint64 maxLength = 0;
    int precision = 0;
    int scale = -1;
    bool fixed = false;
    bool isLong = false;
};

TypeInfo typeInfo(const FieldInfo &f)
{
    TypeInfo t;
    const QString sql = f.sqlTypeName;
    switch (f.type) {
    case DataType::Boolean:
        t = {QStringLiteral("boolean"), {}, 2, 0, -1, true};
        break;
    case DataType::Byte:
        t = {QStringLiteral("ui1"), {}, 1, 3, -1, true};
        break;
    case DataType::SmallInt:
        t = {QStringLiteral("i2"), {}, 2, 5, -1, true};
        break;
    case DataType::Integer:
        t = {QStringLiteral("int"), {}, 4, 10, -1, true};
        break;
    case DataType::LargeInt:
        t = {QStringLiteral("i8"), {}, 8, 19, -1, true};
        break;
    case DataType::Single:
        t = {QStringLiteral("r4"), {}, 4, 7, -1, true};
        break;
    case DataType::Float:
        t = {QStringLiteral("float"), {}, 8, 15, -1, true};
        break;
    case DataType::Currency:
        t = {QStringLiteral("i8"), QStringLiteral("currency"), 8, 19, -1, true};
        break;
    case DataType::Decimal:
        t = {QStringLiteral("number"), QStringLiteral("numeric"), 19, qMax(1, f.precision), f.scale, true};
        break;
    case DataType::DateTime:
        t = {QStringLiteral("dateTime"), QStringLiteral("variantdate"), 16, 23, 3, true};
        break;
    case DataType::String:
        t = {QStringLiteral("string"), QStringLiteral("str"), f.size, 0, -1, sql == u"char"};
        break;
    case DataType::WideString:
        t = {QStringLiteral("string"), {}, f.size, 0, -1, sql == u"nchar"};
        break;
    case DataType::Memo:
        t = {QStringLiteral("string"), QStringLiteral("str"), 2147483647, 0, -1, false, true};
        break;
    case DataType::WideMemo:
        t = {QStringLiteral("string"), {}, 1073741823, 0, -1, false, true};
        break;
    case DataType::Bytes:
        t = {QStringLiteral("bin.hex"), {}, f.size, 0, -1, sql == u"binary" || sql == u"timestamp"};
        break;
    case DataType::Blob:
        t = {QStringLiteral("bin.hex"), {}, 2147483647, 0, -1, false, true};
        break;
    case DataType::Guid:
        t = {QStringLiteral("uuid"), {}, 16, 0, -1, true};
        break;
    case DataType::Unknown:
        t = {QStringLiteral("string"), {}, f.size, 0, -1};
        break;
    }
    return t;
}

QString xmlValue(const Recordset &rs, int recNo, int col)
{
    const FieldInfo &f = rs.fieldInfos()[col];
    switch (f.type) {
    case DataType::DateTime: {
        const QDateTime dt = rs.valueAt(recNo, col).toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case DataType::Bytes:
    case DataType::Blob:
        return QString::fromLatin1(rs.valueAt(recNo, col).toByteArray().toHex());
    default:
        return rs.textAt(recNo, col);
    }
}

} // namespace

bool saveRecordsetXml(const Recordset &rs, QIODevice &device,
                      const std::function<bool(qint64 rows)> &progress)
{
    // The text goes to the device in pieces of many rows.
    const auto flush = [&device](QString &text) {
        const QByteArray bytes = text.toUtf8();
        if (device.write(bytes) != bytes.size())
            throw DbException(QStringLiteral("Cannot write the recordset: %1").arg(device.errorString()));
        text.resize(0);
    };
    const FieldList &fields = rs.fieldInfos();
    QStringList names;
    QString out;
    out += QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                          "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                          "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                          "\txmlns:z='#RowsetSchema'>\n"
                          "<s:Schema id='RowsetSchema'>\n"
                          "\t<s:ElementType name='row' content='eltOnly'");
    out += rs.canModify() ? QStringLiteral(" rs:updatable='true'>\n") : QStringLiteral(">\n");
    for (int i = 0; i < fields.size(); ++i) {
        const FieldInfo &f = fields[i];
        const QString name = isXmlName(f.name) ? f.name : QStringLiteral("c%1").arg(i);
        names << name;
        out += QStringLiteral("\t\t<s:AttributeType name='%1'").arg(escape(name));
        if (name != f.name)
            out += QStringLiteral(" rs:name='%1'").arg(escape(f.name));
        out += QStringLiteral(" rs:number='%1'").arg(i + 1);
        if (f.nullable)
            out += QStringLiteral(" rs:nullable='true'");
        if (!f.readOnly)
            out += QStringLiteral(" rs:writeunknown='true'");
        if (!f.baseTable.isEmpty())
            out += QStringLiteral(" rs:basetable='%1'").arg(escape(f.baseTable));
        if (!f.baseColumn.isEmpty())
            out += QStringLiteral(" rs:basecolumn='%1'").arg(escape(f.baseColumn));
        if (f.key)
            out += QStringLiteral(" rs:keycolumn='true'");
        if (f.autoIncrement)
            out += QStringLiteral(" rs:autoincrement='true'");
        out += QStringLiteral(">\n");
        const TypeInfo t = typeInfo(f);
        out += QStringLiteral("\t\t\t<s:datatype dt:type='%1'").arg(t.dtType);
        if (!t.dbType.isEmpty())
            out += QStringLiteral(" rs:dbtype='%1'").arg(t.dbType);
        out += QStringLiteral(" dt:maxLength='%1'").arg(t.maxLength);
        if (t.scale >= 0)
            out += QStringLiteral(" rs:scale='%1'").arg(t.scale);
        if (t.precision > 0)
            out += QStringLiteral(" rs:precision='%1'").arg(t.precision);
        if (t.fixed)
            out += QStringLiteral(" rs:fixedlength='true'");
        if (t.isLong)
            out += QStringLiteral(" rs:long='true'");
        if (!f.nullable)
            out += QStringLiteral(" rs:maybenull='false'");
        out += QStringLiteral("/>\n\t\t</s:AttributeType>\n");
    }
    out += QStringLiteral("\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n");
    for (int r = 0; r < rs.recordCount(); ++r) {
        out += QStringLiteral("\t<z:row");
        for (int c = 0; c < fields.size(); ++c) {
            if (rs.isNullAt(r, c))
                continue;
            out += u' ' + names[c] + QStringLiteral("='") + escape(xmlValue(rs, r, c)) + u'\'';
        }
        out += QStringLiteral("/>\n");
        if (out.size() >= 1 << 16)
            flush(out);
        if (progress && !progress(r + 1))
            return false;
    }
    out += QStringLiteral("</rs:data>\n</xml>");
    flush(out);
    return true;
}

QByteArray recordsetToXml(const Recordset &rs)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    saveRecordsetXml(rs, buffer);
    return buffer.data();
}

void saveRecordsetXmlFile(const Recordset &recordset, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DbException(QStringLiteral("Cannot create file \"%1\": %2").arg(path, file.errorString()));
    saveRecordsetXml(recordset, file);
    if (!commitWhole(file))
        throw DbException(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
}

} // namespace db

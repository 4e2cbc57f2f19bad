#include "db/Value.h"

#include "db/DbError.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <cmath>

namespace db
{

DataType dataTypeFromSqlName(const QString &typeName)
{
    static const QHash<QString, DataType> map = {
        {QStringLiteral("bit"), DataType::Boolean},
        {QStringLiteral("tinyint"), DataType::Byte},
        {QStringLiteral("smallint"), DataType::SmallInt},
        {QStringLiteral("int"), DataType::Integer},
        {QStringLiteral("bigint"), DataType::LargeInt},
        {QStringLiteral("real"), DataType::Single},
        {QStringLiteral("float"), DataType::Float},
        {QStringLiteral("money"), DataType::Currency},
        {QStringLiteral("smallmoney"), DataType::Currency},
        {QStringLiteral("decimal"), DataType::Decimal},
        {QStringLiteral("numeric"), DataType::Decimal},
        {QStringLiteral("datetime"), DataType::DateTime},
        {QStringLiteral("smalldatetime"), DataType::DateTime},
        {QStringLiteral("char"), DataType::String},
        {QStringLiteral("varchar"), DataType::String},
        {QStringLiteral("sysname"), DataType::WideString},
        {QStringLiteral("nchar"), DataType::WideString},
        {QStringLiteral("nvarchar"), DataType::WideString},
        {QStringLiteral("sql_variant"), DataType::WideString},
        {QStringLiteral("text"), DataType::Memo},
        {QStringLiteral("ntext"), DataType::WideMemo},
        {QStringLiteral("binary"), DataType::Bytes},
        {QStringLiteral("varbinary"), DataType::Bytes},
        {QStringLiteral("timestamp"), DataType::Bytes},
        {QStringLiteral("image"), DataType::Blob},
        {QStringLiteral("uniqueidentifier"), DataType::Guid},
    };
    QString name = typeName.trimmed().toLower();
    // "int identity", "numeric() identity": the base type is the first word.
    const qsizetype blank = name.indexOf(u' ');
    if (blank > 0)
        name.truncate(blank);
    const qsizetype paren = name.indexOf(u'(');
    if (paren > 0)
        name.truncate(paren);
    return map.value(name, DataType::Unknown);
}

QString dataTypeName(DataType type)
{
    switch (type) {
    case DataType::Unknown:
        return QStringLiteral("Unknown");
    case DataType::Boolean:
        return QStringLiteral("Boolean");
    case DataType::Byte:
        return QStringLiteral("Byte");
    case DataType::SmallInt:
        return QStringLiteral("SmallInt");
    case DataType::Integer:
        return QStringLiteral("Integer");
    case DataType::LargeInt:
        return QStringLiteral("LargeInt");
    case DataType::Single:
        return QStringLiteral("Single");
    case DataType::Float:
        return QStringLiteral("Float");
    case DataType::Currency:
        return QStringLiteral("Currency");
    case DataType::Decimal:
        return QStringLiteral("Decimal");
    case DataType::DateTime:
        return QStringLiteral("DateTime");
    case DataType::String:
        return QStringLiteral("String");
    case DataType::WideString:
        return QStringLiteral("WideString");
    case DataType::Memo:
        return QStringLiteral("Memo");
    case DataType::WideMemo:
        return QStringLiteral("WideMemo");
    case DataType::Bytes:
        return QStringLiteral("Bytes");
    case DataType::Blob:
        return QStringLiteral("Blob");
    case DataType::Guid:
        return QStringLiteral("Guid");
    }
    return QString();
}

bool isBlobType(DataType type)
{
    return type == DataType::Memo || type == DataType::WideMemo || type == DataType::Blob;
}

bool isStringType(DataType type)
{
    return type == DataType::String || type == DataType::WideString || type == DataType::Memo ||
           type == DataType::WideMemo || type == DataType::Guid;
}

bool isNumericType(DataType type)
{
    switch (type) {
    case DataType::Byte:
    case DataType::SmallInt:
    case DataType::Integer:
    case DataType::LargeInt:
    case DataType::Single:
    case DataType::Float:
    case DataType::Currency:
    case DataType::Decimal:
        return true;
    default:
        return false;
    }
}

QMetaType metaTypeOf(DataType type)
{
    switch (type) {
    case DataType::Boolean:
        return QMetaType::fromType<bool>();
    case DataType::Byte:
    case DataType::SmallInt:
    case DataType::Integer:
        return QMetaType::fromType<int>();
    case DataType::LargeInt:
        return QMetaType::fromType<qlonglong>();
    case DataType::Single:
    case DataType::Float:
    case DataType::Currency:
    case DataType::Decimal:
        return QMetaType::fromType<double>();
    case DataType::DateTime:
        return QMetaType::fromType<QDateTime>();
    case DataType::Bytes:
    case DataType::Blob:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

namespace
{

[[noreturn]] void badValue(const QVariant &value, DataType type)
{
    throw DbException(
        QStringLiteral("'%1' is not a valid %2 value").arg(value.toString(), dataTypeName(type)));
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format :
         {"yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss",
          "yyyyMMdd HH:mm:ss.zzz", "yyyyMMdd HH:mm:ss", "yyyy-MM-dd", "yyyyMMdd", "yyyy-MM-dd HH:mm"}) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid()) {
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
    }
    return {};
}

} // namespace

QVariant convertValue(const QVariant &value, DataType type)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    bool ok = true;
    switch (type) {
    case DataType::Boolean: {
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            if (t == u"true" || t == u"1" || t == u"yes")
                return true;
            if (t == u"false" || t == u"0" || t == u"no")
                return false;
            badValue(value, type);
        }
        return value.toBool();
    }
    case DataType::Byte:
    case DataType::SmallInt:
    case DataType::Integer: {
        const qlonglong v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                 : value.toLongLong(&ok);
        const qlonglong lo = type == DataType::Byte ? 0 : type == DataType::SmallInt ? -32768 : INT_MIN;
        const qlonglong hi = type == DataType::Byte ? 255 : type == DataType::SmallInt ? 32767 : INT_MAX;
        if (!ok || v < lo || v > hi)
            badValue(value, type);
        return int(v);
    }
    case DataType::LargeInt: {
        const qlonglong v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                 : value.toLongLong(&ok);
        if (!ok)
            badValue(value, type);
        return v;
    }
    case DataType::Single:
    case DataType::Float:
    case DataType::Currency:
    case DataType::Decimal: {
        const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                              : value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            badValue(value, type);
        return v;
    }
    case DataType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        const QDateTime dt = parseDateTime(value.toString());
        if (!dt.isValid())
            badValue(value, type);
        return dt;
    }
    case DataType::Bytes:
    case DataType::Blob:
        return value.toByteArray();
    case DataType::Guid: {
        const QUuid id =
            value.typeId() == QMetaType::QUuid ? value.toUuid() : QUuid(value.toString().trimmed());
        if (id.isNull() && !value.toString().trimmed().startsWith(u"{00000000"))
            badValue(value, type);
        return id.toString(QUuid::WithBraces).toUpper();
    }
    default:
        return value.toString();
    }
}

QString sqlLiteral(const QVariant &value, DataType type)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (type) {
    case DataType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case DataType::Byte:
    case DataType::SmallInt:
    case DataType::Integer:
    case DataType::LargeInt:
        return QString::number(value.toLongLong());
    case DataType::Single:
    case DataType::Float:
        return QString::number(value.toDouble(), 'g', type == DataType::Single ? 9 : 17);
    case DataType::Currency:
        return QString::number(value.toDouble(), 'f', 4);
    case DataType::Decimal:
        if (value.typeId() == QMetaType::QString)
            return value.toString();
        return QString::number(value.toDouble(), 'g', 17);
    case DataType::DateTime: {
        const QDateTime dt = value.toDateTime();
        return u'\'' + dt.toString(QStringLiteral("yyyyMMdd HH:mm:ss.zzz")) + u'\'';
    }
    case DataType::Bytes:
    case DataType::Blob:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex());
    case DataType::String:
    case DataType::Memo: {
        // Plain ASCII goes as a narrow literal so that it compares with the column's own
        // type; anything else keeps every character as a Unicode literal.
        QString t = value.toString();
        bool ascii = true;
        for (QChar ch : std::as_const(t))
            ascii = ascii && ch.unicode() < 128;
        t.replace(u'\'', QStringLiteral("''"));
        return (ascii ? QStringLiteral("'") : QStringLiteral("N'")) + t + u'\'';
    }
    default: {
        QString t = value.toString();
        t.replace(u'\'', QStringLiteral("''"));
        return QStringLiteral("N'") + t + u'\'';
    }
    }
}

int compareValues(const QVariant &a, const QVariant &b, DataType type)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case DataType::Boolean:
    case DataType::Byte:
    case DataType::SmallInt:
    case DataType::Integer:
    case DataType::LargeInt: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case DataType::Single:
    case DataType::Float:
    case DataType::Currency:
    case DataType::Decimal: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case DataType::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case DataType::Bytes:
    case DataType::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    }
}

} // namespace db

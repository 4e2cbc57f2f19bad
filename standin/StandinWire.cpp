#include "standin/StandinWire.h"

#include <QDateTime>
#include <QUuid>

#include <cmath>
#include <cstring>

namespace Standin::Wire
{

using U128 = unsigned __int128;

namespace
{

enum TypeCode : uint8_t {
    NullType = 0x1F,
    ImageType = 0x22,
    TextType = 0x23,
    GuidType = 0x24,
    VarBinaryType = 0x25,
    IntNType = 0x26,
    VarCharType = 0x27,
    BinaryType = 0x2D,
    CharType = 0x2F,
    Int1Type = 0x30,
    BitType = 0x32,
    Int2Type = 0x34,
    Int4Type = 0x38,
    DateTime4Type = 0x3A,
    Flt4Type = 0x3B,
    MoneyType = 0x3C,
    DateTimeType = 0x3D,
    Flt8Type = 0x3E,
    NTextType = 0x63,
    BitNType = 0x68,
    DecimalNType = 0x6A,
    NumericNType = 0x6C,
    FltNType = 0x6D,
    MoneyNType = 0x6E,
    DateTimeNType = 0x6F,
    Money4Type = 0x7A,
    Int8Type = 0x7F,
    BigVarBinType = 0xA5,
    BigVarCharType = 0xA7,
    BigBinaryType = 0xAD,
    BigCharType = 0xAF,
    NVarCharType = 0xE7,
    NCharType = 0xEF
};

constexpr uint16_t TimestampUserType = 80;

const char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isCollated(uint8_t code)
{
    switch (code) {
    case BigCharType:
    case BigVarCharType:
    case NCharType:
    case NVarCharType:
    case TextType:
    case NTextType:
        return true;
    default:
        return false;
    }
}

bool isBlob(uint8_t code)
{
    return code == TextType || code == NTextType || code == ImageType;
}

int decimalBytes(int precision)
{
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

qint64 toInt64(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString s = value.toString().trimmed();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n;
        return qint64(std::llround(s.toDouble()));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return qint64(std::llround(value.toDouble()));
    default:
        return value.toLongLong();
    }
}

double toDouble(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().toDouble();
    return value.toDouble();
}

bool toBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().trimmed().toLower();
        return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
    }
    return value.toBool();
}

// Text of a number value for the decimal parsers; doubles keep their digits.
QString numberText(const QVariant &value, int scale)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'f', qMax(scale, 4));
    default:
        return value.toString();
    }
}

QDateTime toDateTime(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    const QString s = value.toString().trimmed();
    for (const char *format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                               "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyyMMdd"}) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(format));
        if (dt.isValid()) {
            dt.setTimeSpec(Qt::UTC);
            return dt;
        }
    }
    // Fractions of other lengths (".1", ".12") as the server reads them.
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        QDateTime dt = QDateTime::fromString(s.left(dot), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) {
            const QString frac = (s.mid(dot + 1) + QStringLiteral("000")).left(3);
            dt.setTimeSpec(Qt::UTC);
            return dt.addMSecs(frac.toInt());
        }
    }
    return {};
}

const QDate baseDate(1900, 1, 1);

QByteArray guidBytes(const QVariant &value)
{
    const QUuid uuid =
        value.typeId() == QMetaType::QUuid ? value.toUuid() : QUuid(value.toString().trimmed());
    QByteArray b = uuid.toRfc4122();
    // The first three groups go little-endian.
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
    return b;
}

QUuid guidFromBytes(const uint8_t *p)
{
    QByteArray b(reinterpret_cast<const char *>(p), 16);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
    return QUuid::fromRfc4122(b);
}

// Bytes of a value as stored in a char/text/binary column.
QByteArray storedBytes(const Column &c, const QVariant &value)
{
    switch (c.type) {
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::Text:
        return toCp1252(value.toString());
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::NText: {
        const QString s = value.toString();
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    }
    case SqlType::Binary:
    case SqlType::VarBinary:
    case SqlType::Image:
    case SqlType::Timestamp:
        return parseBinary(value);
    default:
        return {};
    }
}

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

const uint8_t DefaultCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

// ---- PacketWriter

PacketWriter::PacketWriter(std::function<bool(const uint8_t *, size_t)> send, int packetSize, uint16_t spid)
    : m_send(std::move(send)), m_packetSize(packetSize), m_spid(spid)
{
    m_buf.resize(size_t(packetSize));
}

void PacketWriter::setPacketSize(int packetSize)
{
    m_packetSize = packetSize;
    m_buf.resize(size_t(packetSize));
}

void PacketWriter::begin(uint8_t type)
{
    m_type = type;
    m_pos = HeaderSize;
    m_packetId = 1;
}

void PacketWriter::u16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
}

void PacketWriter::u32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
}

void PacketWriter::u64(uint64_t v)
{
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
}

void PacketWriter::put(const void *data, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (size > 0 && m_ok) {
        if (m_pos == size_t(m_packetSize) && !sendPacket(false))
            return;
        const size_t chunk = std::min(size, size_t(m_packetSize) - m_pos);
        std::memcpy(m_buf.data() + m_pos, p, chunk);
        m_pos += chunk;
        p += chunk;
        size -= chunk;
    }
}

void PacketWriter::utf16(const QString &text)
{
    put(text.utf16(), size_t(text.size()) * 2);
}

void PacketWriter::bVarchar(const QString &text)
{
    const QString t = text.left(255);
    byte(uint8_t(t.size()));
    utf16(t);
}

void PacketWriter::usVarchar(const QString &text)
{
    const QString t = text.left(65535);
    u16(uint16_t(t.size()));
    utf16(t);
}

bool PacketWriter::sendPacket(bool last)
{
    uint8_t *h = m_buf.data();
    h[0] = m_type;
    h[1] = last ? 0x01 : 0x00;
    h[2] = uint8_t(m_pos >> 8);
    h[3] = uint8_t(m_pos);
    h[4] = uint8_t(m_spid >> 8);
    h[5] = uint8_t(m_spid);
    h[6] = m_packetId++;
    h[7] = 0;
    // Packets go out a batch at a time: fewer system calls and wake-ups on both ends.
    m_wire.insert(m_wire.end(), m_buf.begin(), m_buf.begin() + ptrdiff_t(m_pos));
    m_pos = HeaderSize;
    if (last || m_wire.size() >= WireBatch)
        return sendWire(last);
    return m_ok;
}

bool PacketWriter::sendWire(bool last)
{
    if (!m_wire.empty() && m_ok && !m_send(m_wire.data(), m_wire.size()))
        m_ok = false;
    m_wire.clear();
    // After the last packet the next ATTENTION belongs to the idle connection, not here.
    if (m_ok && !last && m_afterPacket)
        m_afterPacket();
    return m_ok;
}

bool PacketWriter::flushPartial()
{
    if (!m_ok)
        return false;
    if (m_pos > HeaderSize)
        sendPacket(false);
    return sendWire(false);
}

bool PacketWriter::finish()
{
    if (!m_ok)
        return false;
    return sendPacket(true);
}

// ---- Reader

uint8_t Reader::u8()
{
    const uint8_t *p = bytes(1);
    return p ? p[0] : 0;
}

uint16_t Reader::u16()
{
    const uint8_t *p = bytes(2);
    return p ? uint16_t(p[0] | (p[1] << 8)) : 0;
}

uint32_t Reader::u32()
{
    const uint8_t *p = bytes(4);
    return p ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24) : 0;
}

uint64_t Reader::u64()
{
    const uint64_t lo = u32();
    const uint64_t hi = u32();
    return lo | (hi << 32);
}

const uint8_t *Reader::bytes(size_t n)
{
    if (!m_ok || remaining() < n) {
        m_ok = false;
        return nullptr;
    }
    const uint8_t *p = m_p;
    m_p += n;
    return p;
}

QString Reader::utf16(size_t chars)
{
    const uint8_t *p = bytes(chars * 2);
    if (!p)
        return {};
    QString s(qsizetype(chars), Qt::Uninitialized);
    std::memcpy(s.data(), p, chars * 2);
    return s;
}

// ---- text and numbers

QByteArray toCp1252(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *o = out.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *o++ = char(u);
            continue;
        }
        char c = '?';
        for (int i = 0; i < 32; ++i) {
            if (cp1252High[i] == u) {
                c = char(0x80 + i);
                break;
            }
        }
        *o++ = c;
    }
    return out;
}

QString fromCp1252(const uint8_t *data, size_t size)
{
    QString s(qsizetype(size), Qt::Uninitialized);
    QChar *o = s.data();
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        o[i] = (b >= 0x80 && b < 0xA0) ? QChar(cp1252High[b - 0x80]) : QChar(b);
    }
    return s;
}

bool parseDecimal(const QString &text, int scale, bool *negative, unsigned __int128 *magnitude)
{
    const QStringView s = QStringView(text).trimmed();
    qsizetype i = 0;
    *negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        *negative = s[i] == QLatin1Char('-');
        ++i;
    }
    U128 m = 0;
    int fraction = 0;
    bool dot = false, digits = false, roundUp = false, cut = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (dot && fraction == scale) {
                // Digits past the scale round the value half up.
                if (!cut)
                    roundUp = c >= u'5';
                cut = true;
                continue;
            }
            if (dot)
                ++fraction;
            m = m * 10 + unsigned(c - u'0');
        } else if (c == u'.' && !dot) {
            dot = true;
        } else if (c == u'e' || c == u'E') {
            // Exponent notation comes from doubles; turn it into plain digits first.
            bool ok = false;
            const double d = text.toDouble(&ok);
            return ok && parseDecimal(QString::number(d, 'f', scale), scale, negative, magnitude);
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    for (; fraction < scale; ++fraction)
        m *= 10;
    if (roundUp)
        ++m;
    *magnitude = m;
    if (m == 0)
        *negative = false;
    return true;
}

QString formatDecimal(bool negative, unsigned __int128 magnitude, int scale)
{
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    if (scale > 0) {
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - scale, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QByteArray parseBinary(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    QString s = value.toString().trimmed();
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        s = s.mid(2);
    if (s.size() % 2)
        s.prepend(QLatin1Char('0'));
    return QByteArray::fromHex(s.toLatin1());
}

// ---- columns

WireColumn wireColumn(const Column &column, const Rows *rows, int columnIndex)
{
    WireColumn w;
    w.column = column;
    Column &c = w.column;
    auto widest = [&](int fallback) {
        if (c.size > 0)
            return c.size;
        int n = 0;
        if (rows) {
            for (const Row &row : *rows) {
                if (columnIndex < row.size() && !isNull(row.at(columnIndex))) {
                    const QByteArray b = storedBytes(c, row.at(columnIndex));
                    const bool wide = c.type == SqlType::NChar || c.type == SqlType::NVarChar;
                    n = qMax(n, int(wide ? b.size() / 2 : b.size()));
                }
            }
        }
        return n > 0 ? n : fallback;
    };
    switch (c.type) {
    case SqlType::TinyInt:
        w.code = IntNType;
        w.maxBytes = 1;
        break;
    case SqlType::SmallInt:
        w.code = IntNType;
        w.maxBytes = 2;
        break;
    case SqlType::Int:
        w.code = IntNType;
        w.maxBytes = 4;
        break;
    case SqlType::BigInt:
        w.code = IntNType;
        w.maxBytes = 8;
        break;
    case SqlType::Bit:
        w.code = BitNType;
        w.maxBytes = 1;
        break;
    case SqlType::Real:
        w.code = FltNType;
        w.maxBytes = 4;
        break;
    case SqlType::Float:
        w.code = FltNType;
        w.maxBytes = 8;
        break;
    case SqlType::Money:
        w.code = MoneyNType;
        w.maxBytes = 8;
        break;
    case SqlType::SmallMoney:
        w.code = MoneyNType;
        w.maxBytes = 4;
        break;
    case SqlType::Decimal:
    case SqlType::Numeric:
        w.code = c.type == SqlType::Decimal ? DecimalNType : NumericNType;
        if (c.precision <= 0)
            c.precision = 18;
        c.precision = qMin(c.precision, 38);
        c.scale = qBound(0, c.scale, c.precision);
        w.maxBytes = uint32_t(decimalBytes(c.precision));
        break;
    case SqlType::DateTime:
        w.code = DateTimeNType;
        w.maxBytes = 8;
        break;
    case SqlType::SmallDateTime:
        w.code = DateTimeNType;
        w.maxBytes = 4;
        break;
    case SqlType::Char:
        w.code = BigCharType;
        c.size = qMin(widest(1), 8000);
        w.maxBytes = uint32_t(c.size);
        break;
    case SqlType::VarChar:
        w.code = BigVarCharType;
        c.size = qMin(widest(rows ? 1 : 255), 8000);
        w.maxBytes = uint32_t(c.size);
        break;
    case SqlType::NChar:
        w.code = NCharType;
        c.size = qMin(widest(1), 4000);
        w.maxBytes = uint32_t(c.size * 2);
        break;
    case SqlType::NVarChar:
        w.code = NVarCharType;
        c.size = qMin(widest(rows ? 1 : 4000), 4000);
        w.maxBytes = uint32_t(c.size * 2);
        break;
    case SqlType::Text:
        w.code = TextType;
        w.maxBytes = 0x7FFFFFFF;
        break;
    case SqlType::NText:
        w.code = NTextType;
        w.maxBytes = 0x7FFFFFFE;
        break;
    case SqlType::Image:
        w.code = ImageType;
        w.maxBytes = 0x7FFFFFFF;
        break;
    case SqlType::Binary:
        w.code = BigBinaryType;
        c.size = qMin(widest(1), 8000);
        w.maxBytes = uint32_t(c.size);
        break;
    case SqlType::VarBinary:
        w.code = BigVarBinType;
        c.size = qMin(widest(rows ? 1 : 255), 8000);
        w.maxBytes = uint32_t(c.size);
        break;
    case SqlType::UniqueIdentifier:
        w.code = GuidType;
        w.maxBytes = 16;
        break;
    case SqlType::Timestamp:
        w.code = BigBinaryType;
        w.userType = TimestampUserType;
        c.size = 8;
        w.maxBytes = 8;
        break;
    }
    return w;
}

void writeTypeInfo(PacketWriter &out, const WireColumn &column, int version, bool inColMetadata)
{
    out.byte(column.code);
    switch (column.code) {
    case DecimalNType:
    case NumericNType:
        out.byte(uint8_t(column.maxBytes));
        out.byte(uint8_t(column.column.precision));
        out.byte(uint8_t(column.column.scale));
        return;
    case BigCharType:
    case BigVarCharType:
    case NCharType:
    case NVarCharType:
    case BigBinaryType:
    case BigVarBinType:
        out.u16(uint16_t(column.maxBytes));
        break;
    case TextType:
    case NTextType:
    case ImageType:
        out.u32(column.maxBytes);
        break;
    default:
        out.byte(uint8_t(column.maxBytes));
        break;
    }
    if (version >= Tds71 && isCollated(column.code))
        out.put(DefaultCollation, 5);
    if (inColMetadata && isBlob(column.code))
        out.usVarchar(QString()); // table name
}

void writeColMetadata(PacketWriter &out, const std::vector<WireColumn> &columns, int version)
{
    out.byte(ColMetadataToken);
    out.u16(uint16_t(columns.size()));
    for (const WireColumn &w : columns) {
        out.u16(w.userType);
        out.u16(uint16_t((w.column.nullable ? 0x0001 : 0) | 0x0008));
        writeTypeInfo(out, w, version, true);
        out.bVarchar(w.column.name);
    }
}

void writeValue(PacketWriter &out, const WireColumn &w, const QVariant &value)
{
    const Column &c = w.column;
    const bool null = isNull(value);
    switch (w.code) {
    case IntNType:
    case BitNType:
    case FltNType:
    case MoneyNType:
    case DateTimeNType:
    case GuidType:
        if (null) {
            out.byte(0);
            return;
        }
        break;
    case DecimalNType:
    case NumericNType: {
        bool negative = false;
        unsigned __int128 m = 0;
        if (null || !parseDecimal(numberText(value, c.scale), c.scale, &negative, &m)) {
            out.byte(0);
            return;
        }
        out.byte(uint8_t(w.maxBytes));
        out.byte(negative ? 0 : 1);
        uint8_t b[16];
        for (int i = 0; i < 16; ++i)
            b[i] = uint8_t(m >> (8 * i));
        out.put(b, w.maxBytes - 1);
        return;
    }
    case BigCharType:
    case BigVarCharType:
    case NCharType:
    case NVarCharType:
    case BigBinaryType:
    case BigVarBinType: {
        if (null) {
            out.u16(0xFFFF);
            return;
        }
        QByteArray b = storedBytes(c, value);
        if (b.size() > qsizetype(w.maxBytes))
            b.truncate(w.maxBytes);
        if (w.code == BigCharType || w.code == NCharType) {
            // Fixed-length text is padded with blanks, binary with zeros.
            while (b.size() < qsizetype(w.maxBytes)) {
                b.append(' ');
                if (w.code == NCharType)
                    b.append('\0');
            }
        } else if (w.code == BigBinaryType) {
            b = b.leftJustified(w.maxBytes, '\0');
        }
        out.u16(uint16_t(b.size()));
        out.put(b.constData(), size_t(b.size()));
        return;
    }
    case TextType:
    case NTextType:
    case ImageType: {
        if (null) {
            out.byte(0);
            return;
        }
        static const uint8_t textPtr[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                            0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
        static const uint8_t timestamp[8] = {0, 0, 0, 0, 0, 0, 0, 1};
        const QByteArray b = storedBytes(c, value);
        out.byte(16);
        out.put(textPtr, 16);
        out.put(timestamp, 8);
        out.u32(uint32_t(b.size()));
        out.put(b.constData(), size_t(b.size()));
        return;
    }
    default:
        break;
    }

    out.byte(uint8_t(w.maxBytes));
    switch (c.type) {
    case SqlType::TinyInt:
        out.byte(uint8_t(toInt64(value)));
        break;
    case SqlType::SmallInt:
        out.u16(uint16_t(toInt64(value)));
        break;
    case SqlType::Int:
        out.u32(uint32_t(toInt64(value)));
        break;
    case SqlType::BigInt:
        out.u64(uint64_t(toInt64(value)));
        break;
    case SqlType::Bit:
        out.byte(toBool(value) ? 1 : 0);
        break;
    case SqlType::Real: {
        const float f = float(toDouble(value));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out.u32(bits);
        break;
    }
    case SqlType::Float: {
        const double d = toDouble(value);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.u64(bits);
        break;
    }
    case SqlType::Money:
    case SqlType::SmallMoney: {
        bool negative = false;
        unsigned __int128 m = 0;
        parseDecimal(numberText(value, 4), 4, &negative, &m);
        // Two's complement in unsigned arithmetic: the smallest money value has no positive twin.
        const uint64_t units = negative ? uint64_t(0) - uint64_t(m) : uint64_t(m);
        if (c.type == SqlType::Money) {
            out.u32(uint32_t(units >> 32));
            out.u32(uint32_t(units));
        } else {
            out.u32(uint32_t(units));
        }
        break;
    }
    case SqlType::DateTime: {
        const QDateTime dt = toDateTime(value);
        const qint64 days = baseDate.daysTo(dt.date());
        const qint64 ms = dt.time().msecsSinceStartOfDay();
        out.u32(uint32_t(int32_t(days)));
        out.u32(uint32_t((ms * 3 + 5) / 10));
        break;
    }
    case SqlType::SmallDateTime: {
        const QDateTime dt = toDateTime(value).addSecs(30);
        out.u16(uint16_t(baseDate.daysTo(dt.date())));
        out.u16(uint16_t(dt.time().hour() * 60 + dt.time().minute()));
        break;
    }
    case SqlType::UniqueIdentifier:
        out.put(guidBytes(value).constData(), 16);
        break;
    default:
        break;
    }
}

// ---- RPC parameters

bool readParam(Reader &in, int version, Param *param)
{
    const uint8_t nameLen = in.u8();
    param->name = in.utf16(nameLen);
    const uint8_t status = in.u8();
    param->output = status & 0x01;
    const uint8_t code = in.u8();
    if (!in.ok())
        return false;

    Column &c = param->type;
    int lengthSize = 1; // size of the value's length prefix; 0 for fixed types
    int fixed = 0;
    switch (code) {
    case NullType:
        lengthSize = 0;
        c.type = SqlType::Int;
        break;
    case Int1Type:
        c.type = SqlType::TinyInt, lengthSize = 0, fixed = 1;
        break;
    case BitType:
        c.type = SqlType::Bit, lengthSize = 0, fixed = 1;
        break;
    case Int2Type:
        c.type = SqlType::SmallInt, lengthSize = 0, fixed = 2;
        break;
    case Int4Type:
        c.type = SqlType::Int, lengthSize = 0, fixed = 4;
        break;
    case Int8Type:
        c.type = SqlType::BigInt, lengthSize = 0, fixed = 8;
        break;
    case Flt4Type:
        c.type = SqlType::Real, lengthSize = 0, fixed = 4;
        break;
    case Flt8Type:
        c.type = SqlType::Float, lengthSize = 0, fixed = 8;
        break;
    case DateTime4Type:
        c.type = SqlType::SmallDateTime, lengthSize = 0, fixed = 4;
        break;
    case DateTimeType:
        c.type = SqlType::DateTime, lengthSize = 0, fixed = 8;
        break;
    case MoneyType:
        c.type = SqlType::Money, lengthSize = 0, fixed = 8;
        break;
    case Money4Type:
        c.type = SqlType::SmallMoney, lengthSize = 0, fixed = 4;
        break;
    case IntNType: {
        const uint8_t n = in.u8();
        c.type = n == 1   ? SqlType::TinyInt
                 : n == 2 ? SqlType::SmallInt
                 : n == 8 ? SqlType::BigInt
                          : SqlType::Int;
        break;
    }
    case BitNType:
        in.u8();
        c.type = SqlType::Bit;
        break;
    case FltNType:
        c.type = in.u8() == 4 ? SqlType::Real : SqlType::Float;
        break;
    case MoneyNType:
        c.type = in.u8() == 4 ? SqlType::SmallMoney : SqlType::Money;
        break;
    case DateTimeNType:
        c.type = in.u8() == 4 ? SqlType::SmallDateTime : SqlType::DateTime;
        break;
    case GuidType:
        in.u8();
        c.type = SqlType::UniqueIdentifier;
        break;
    case DecimalNType:
    case NumericNType:
    case 0x37:
    case 0x3F:
        in.u8();
        c.precision = in.u8();
        c.scale = in.u8();
        c.type = (code == DecimalNType || code == 0x37) ? SqlType::Decimal : SqlType::Numeric;
        break;
    case CharType:
    case VarCharType:
    case BinaryType:
    case VarBinaryType:
        c.size = in.u8();
        c.type = code == CharType      ? SqlType::Char
                 : code == VarCharType ? SqlType::VarChar
                 : code == BinaryType  ? SqlType::Binary
                                       : SqlType::VarBinary;
        break;
    case BigCharType:
    case BigVarCharType:
    case NCharType:
    case NVarCharType:
    case BigBinaryType:
    case BigVarBinType: {
        const uint16_t max = in.u16();
        lengthSize = 2;
        switch (code) {
        case BigCharType:
            c.type = SqlType::Char, c.size = max;
            break;
        case BigVarCharType:
            c.type = SqlType::VarChar, c.size = max;
            break;
        case NCharType:
            c.type = SqlType::NChar, c.size = max / 2;
            break;
        case NVarCharType:
            c.type = SqlType::NVarChar, c.size = max / 2;
            break;
        case BigBinaryType:
            c.type = SqlType::Binary, c.size = max;
            break;
        default:
            c.type = SqlType::VarBinary, c.size = max;
            break;
        }
        break;
    }
    case TextType:
    case NTextType:
    case ImageType:
        in.u32();
        lengthSize = 4;
        c.type = code == TextType ? SqlType::Text : code == NTextType ? SqlType::NText : SqlType::Image;
        break;
    default:
        return false;
    }
    if (version >= Tds71 && isCollated(code))
        in.bytes(5);
    if (!in.ok())
        return false;

    // The value.
    size_t length = size_t(fixed);
    if (code == NullType) {
        param->value = QVariant();
        return true;
    }
    if (lengthSize == 1) {
        length = in.u8();
        if (length == 0 && code != CharType && code != VarCharType && code != BinaryType &&
            code != VarBinaryType) {
            param->value = QVariant();
            return in.ok();
        }
    } else if (lengthSize == 2) {
        length = in.u16();
        if (length == 0xFFFF) {
            param->value = QVariant();
            return in.ok();
        }
    } else if (lengthSize == 4) {
        const uint32_t n = in.u32();
        if (n == 0xFFFFFFFF) {
            param->value = QVariant();
            return in.ok();
        }
        length = n;
    }
    const uint8_t *p = in.bytes(length);
    if (!p)
        return false;
    Reader v(p, length);
    switch (c.type) {
    case SqlType::TinyInt:
        param->value = int(v.u8());
        break;
    case SqlType::SmallInt:
        param->value = int(int16_t(v.u16()));
        break;
    case SqlType::Int:
        param->value = int(int32_t(v.u32()));
        break;
    case SqlType::BigInt:
        param->value = qlonglong(v.u64());
        break;
    case SqlType::Bit:
        param->value = v.u8() != 0;
        break;
    case SqlType::Real: {
        const uint32_t bits = v.u32();
        float f;
        std::memcpy(&f, &bits, 4);
        param->value = double(f);
        break;
    }
    case SqlType::Float: {
        const uint64_t bits = v.u64();
        double d;
        std::memcpy(&d, &bits, 8);
        param->value = d;
        break;
    }
    case SqlType::Money:
    case SqlType::SmallMoney: {
        qint64 units;
        if (length == 8) {
            const uint64_t hi = v.u32();
            const uint64_t lo = v.u32();
            units = qint64((hi << 32) | lo);
        } else {
            units = int32_t(v.u32());
        }
        const bool negative = units < 0;
        const unsigned __int128 m = negative ? U128(-static_cast<__int128>(units)) : U128(units);
        param->value = formatDecimal(negative, m, 4);
        break;
    }
    case SqlType::Decimal:
    case SqlType::Numeric: {
        if (length < 1)
            return false;
        const bool negative = v.u8() == 0;
        unsigned __int128 m = 0;
        for (size_t i = 0; i + 1 < length && i < 16; ++i)
            m |= U128(p[1 + i]) << (8 * i);
        param->value = formatDecimal(negative && m != 0, m, c.scale);
        break;
    }
    case SqlType::DateTime:
    case SqlType::SmallDateTime: {
        QDateTime dt(baseDate, QTime(0, 0), Qt::UTC);
        if (length == 8) {
            const int32_t days = int32_t(v.u32());
            const uint32_t ticks = v.u32();
            dt = dt.addDays(days).addMSecs((qint64(ticks) * 10 + 1) / 3);
        } else {
            const uint16_t days = v.u16();
            const uint16_t minutes = v.u16();
            dt = dt.addDays(days).addSecs(qint64(minutes) * 60);
        }
        param->value = dt;
        break;
    }
    case SqlType::UniqueIdentifier:
        if (length != 16)
            return false;
        param->value = guidFromBytes(p);
        break;
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::Text:
        param->value = fromCp1252(p, length);
        break;
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::NText:
        if (length % 2)
            return false;
        param->value = v.utf16(length / 2);
        break;
    default:
        param->value = QByteArray(reinterpret_cast<const char *>(p), qsizetype(length));
        break;
    }
    return v.ok();
}

} // namespace Standin::Wire

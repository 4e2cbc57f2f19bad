#include "db/Field.h"

#include "db/Recordset.h"

#include <QDateTime>
#include <QLocale>

namespace db
{

int FieldInfo::displayWidth() const
{
    switch (type) {
    case DataType::String:
    case DataType::WideString:
        return size > 0 ? size : 10;
    case DataType::Boolean:
        return 5;
    case DataType::Guid:
        return 38;
    default:
        return 10;
    }
}

const FieldInfo &Field::info() const
{
    return m_rs->fieldInfos().at(m_index);
}

bool Field::isNull() const
{
    return m_rs->isNull(m_index);
}

QVariant Field::value() const
{
    return m_rs->value(m_index);
}

QString Field::asString() const
{
    if (m_rs->recNo() >= 0)
        return m_rs->textAt(m_rs->recNo(), m_index);
    const QVariant v = value();
    return v.isNull() ? QString() : v.toString();
}

QString Field::displayText() const
{
    if (m_rs->recNo() >= 0)
        return m_rs->displayTextAt(m_rs->recNo(), m_index);
    const QVariant v = value();
    return v.isNull() ? QString() : v.toString();
}

qint64 Field::asInteger() const
{
    return value().toLongLong();
}
double Field::asFloat() const
{
    return value().toDouble();
}
bool Field::asBoolean() const
{
    return value().toBool();
}
QByteArray Field::asBytes() const
{
    return value().toByteArray();
}

void Field::setValue(const QVariant &value) const
{
    const_cast<Recordset *>(m_rs)->setValue(m_index, value);
}

} // namespace db

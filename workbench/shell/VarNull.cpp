#include "workbench/shell/VarNull.h"

#include <QDateTime>

QString VarToStrNull(const QVariant &value)
{
    if (value.isNull())
        return {};
    // Flags and times read as a field's text does.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

int VarToIntNull(const QVariant &value, int defaultValue)
{
    if (value.isNull())
        return defaultValue;
    bool ok = false;
    const int result =
        value.typeId() == QMetaType::QString ? value.toString().trimmed().toInt(&ok) : value.toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(value.toString()).toStdString());
    return result;
}

double VarToFloatNull(const QVariant &value, double defaultValue)
{
    if (value.isNull())
        return defaultValue;
    bool ok = false;
    const double result =
        value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()).toStdString());
    return result;
}

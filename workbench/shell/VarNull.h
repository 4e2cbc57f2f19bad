#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

// A value that cannot be read as the number asked for.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Null-aware readings of dataset values. A null value (SQL NULL, or no value at all) gives an
// empty text or the default; anything else is converted, and a text that is not a number
// raises EConvertError.
QString VarToStrNull(const QVariant &value);
int VarToIntNull(const QVariant &value, int defaultValue);
double VarToFloatNull(const QVariant &value, double defaultValue);

#include "db/Command.h"

#include <QRegularExpression>

namespace db
{

namespace
{

Connection &requireConnection(Connection *connection)
{
    if (!connection)
        throw DbException(QStringLiteral("The command has no connection"));
    return *connection;
}

// "varchar(20)", "decimal(10,2)", "int": the declaration of a variable for a parameter.
QString declaredType(const Parameter &p)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString base = p.sqlTypeName.trimmed();
    const qsizetype blank = base.indexOf(u' ');
    if (blank > 0)
        base.truncate(blank);
    if (base.isEmpty())
        base = QStringLiteral("sql_variant");
    const QString lower = base.toLower();
    const QString type = plain.match(base).hasMatch() ? base : quoteIdentifier(base);
    if (lower == u"char" || lower == u"varchar" || lower == u"binary" || lower == u"varbinary" ||
        lower == u"nchar" || lower == u"nvarchar")
        return QStringLiteral("%1(%2)").arg(type).arg(qMax(1, p.precision > 0 ? p.precision : p.size));
    if (lower == u"decimal" || lower == u"numeric")
        return QStringLiteral("%1(%2,%3)").arg(type).arg(qMax(1, p.precision)).arg(qMax(0, p.scale));
    return type;
}

QString literalFor(const Parameter &p)
{
    // Values typed as text go as Unicode text and the server converts them to the
    // parameter's type.
    if (p.value.typeId() == QMetaType::QString)
        return sqlLiteral(p.value, DataType::WideString);
    return sqlLiteral(p.value, p.type);
}

bool isOutput(const Parameter &p)
{
    return p.direction == ParameterDirection::Output || p.direction == ParameterDirection::InputOutput;
}

} // namespace

qint64 Command::execute()
{
    return requireConnection(m_conn).executeNoRecords(m_text, m_timeout);
}

Results Command::open()
{
    return requireConnection(m_conn).execute(m_text, m_timeout);
}

void StoredProc::refreshParameters()
{
    Connection &conn = requireConnection(m_conn);
    const QString &owner = m_name.owner;
    const QString &name = m_name.name;
    QString sql = QStringLiteral("EXEC sp_sproc_columns @procedure_name = %1")
                      .arg(sqlLiteral(name, DataType::WideString));
    if (!owner.isEmpty())
        sql += QStringLiteral(", @procedure_owner = %1").arg(sqlLiteral(owner, DataType::WideString));
    const RecordsetPtr rs = conn.execute(sql).firstOpen();
    m_params.clear();
    if (!rs || rs->isEmpty())
        throw DbException(QStringLiteral("Could not find stored procedure '%1'.").arg(m_name.caption()),
                          conn.errors());
    const int colName = rs->fieldIndex(QStringLiteral("COLUMN_NAME"));
    const int colType = rs->fieldIndex(QStringLiteral("COLUMN_TYPE"));
    const int typeName = rs->fieldIndex(QStringLiteral("TYPE_NAME"));
    const int precision = rs->fieldIndex(QStringLiteral("PRECISION"));
    const int length = rs->fieldIndex(QStringLiteral("LENGTH"));
    const int scale = rs->fieldIndex(QStringLiteral("SCALE"));
    if (colName < 0 || colType < 0)
        throw DbException(QStringLiteral("Unexpected parameter list for '%1'").arg(m_name.caption()),
                          conn.errors());
    for (rs->first(); !rs->eof(); rs->next()) {
        Parameter p;
        p.name = rs->value(colName).toString();
        switch (rs->value(colType).toInt()) {
        case 1:
            p.direction = ParameterDirection::Input;
            break;
        case 2:
            p.direction = ParameterDirection::InputOutput;
            break;
        case 4:
            p.direction = ParameterDirection::Output;
            break;
        case 5:
            p.direction = ParameterDirection::ReturnValue;
            break;
        case 3:
            continue; // a result column, not a parameter
        default:
            p.direction = ParameterDirection::Unknown;
            break;
        }
        if (typeName >= 0)
            p.sqlTypeName = rs->value(typeName).toString().trimmed();
        p.type = dataTypeFromSqlName(p.sqlTypeName);
        if (precision >= 0)
            p.precision = rs->value(precision).toInt();
        if (length >= 0)
            p.size = rs->value(length).toInt();
        if (scale >= 0)
            p.scale = rs->value(scale).toInt();
        m_params.append(p);
    }
}

Parameter *StoredProc::findParameter(const QString &name)
{
    for (Parameter &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0 ||
            p.name.compare(u'@' + name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

bool StoredProc::hasOutputs() const
{
    for (const Parameter &p : m_params)
        if (isOutput(p) || p.direction == ParameterDirection::ReturnValue)
            return true;
    return false;
}

QString StoredProc::callStatement() const
{
    const QString proc = m_name.quoted();
    QStringList declares, sets, args, selects;
    QString returnVar;
    for (const Parameter &p : m_params) {
        if (p.direction == ParameterDirection::ReturnValue) {
            returnVar = QStringLiteral("@RETURN_VALUE");
            declares << returnVar + QStringLiteral(" int");
            selects << returnVar + QStringLiteral(" AS ") + quoteIdentifier(p.name);
            continue;
        }
        if (isOutput(p)) {
            declares << p.name + u' ' + declaredType(p);
            if (p.direction == ParameterDirection::InputOutput && !p.value.isNull())
                sets << QStringLiteral("SET %1 = %2").arg(p.name, literalFor(p));
            args << QStringLiteral("%1 = %1 OUTPUT").arg(p.name);
            selects << p.name + QStringLiteral(" AS ") + quoteIdentifier(p.name);
        } else {
            args << QStringLiteral("%1 = %2").arg(p.name, literalFor(p));
        }
    }
    QStringList lines;
    if (!declares.isEmpty())
        lines << QStringLiteral("DECLARE ") + declares.join(QStringLiteral(", "));
    lines << sets;
    QString exec = QStringLiteral("EXEC ");
    if (!returnVar.isEmpty())
        exec += returnVar + QStringLiteral(" = ");
    exec += proc;
    if (!args.isEmpty())
        exec += u' ' + args.join(QStringLiteral(", "));
    lines << exec;
    if (!selects.isEmpty())
        lines << QStringLiteral("SELECT ") + selects.join(QStringLiteral(", "));
    return lines.join(QStringLiteral("\r\n"));
}

void StoredProc::readOutputs(Results &results)
{
    if (!hasOutputs() || results.isEmpty())
        return;
    const RecordsetPtr last = results.at(results.count() - 1);
    results.removeLast();
    if (!last || !last->isOpen() || last->isEmpty())
        return;
    last->first();
    int col = 0;
    for (Parameter &p : m_params) {
        if (p.direction == ParameterDirection::ReturnValue || isOutput(p)) {
            if (col < last->fieldCount())
                p.value = last->value(col);
            ++col;
        }
    }
}

Results StoredProc::open()
{
    Results results = requireConnection(m_conn).execute(callStatement(), m_timeout);
    readOutputs(results);
    return results;
}

void StoredProc::execute()
{
    Results results = requireConnection(m_conn).execute(callStatement(), m_timeout);
    readOutputs(results);
}

} // namespace db

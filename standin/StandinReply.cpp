#include "standin/StandinReply.h"

#include <QSet>

namespace Standin
{

Column Column::decimal(const QString &name, int precision, int scale, SqlType type)
{
    Column c(name, type);
    c.precision = precision;
    c.scale = scale;
    return c;
}

Reply &Reply::resultSet(const Columns &columns, const Rows &rows, DoneKind done)
{
    ReplyItem item;
    item.kind = ReplyItem::ResultSet;
    item.columns = columns;
    item.rows = rows;
    item.done = done;
    return add(item);
}

Reply &Reply::generate(const Columns &columns, qint64 count, RowGenerator generator, DoneKind done)
{
    ReplyItem item;
    item.kind = ReplyItem::Generate;
    item.columns = columns;
    item.count = count;
    item.generator = std::move(generator);
    item.done = done;
    return add(item);
}

Reply &Reply::rowCount(qint64 count, DoneKind done)
{
    ReplyItem item;
    item.kind = ReplyItem::Done;
    item.count = count;
    item.done = done;
    return add(item);
}

bool Reply::endsBatch() const
{
    static const QSet<int> statementOnly = {3902, 3903, 628, 6401, 8134, 8115, 220,
                                            232,  2812, 201, 8144, 8145, 214,  8178};
    // The last error decides: a procedure's reply ends with what ended the procedure.
    bool ends = false;
    for (qsizetype i = m_scopeEnd; i < m_items.size(); ++i) {
        const ReplyItem &item = m_items.at(i);
        if (item.kind != ReplyItem::Message)
            continue;
        if (item.number == 3621)
            ends = false; // "The statement has been terminated."
        else if (item.severity > 10)
            ends = !statementOnly.contains(item.number) &&
                   (item.severity >= 15 || item.number == 208 || item.number == 207 || item.number == 1205);
    }
    return ends;
}

Reply &Reply::done(DoneKind done)
{
    return rowCount(-1, done);
}

Reply &Reply::doneInProc(qint64 count)
{
    return rowCount(count, DoneKind::DoneInProc);
}

Reply &Reply::doneProc(qint64 count)
{
    return rowCount(count, DoneKind::DoneProc);
}

static ReplyItem message(int number, const QString &text, int severity, int state, int line,
                         const QString &procedure)
{
    ReplyItem item;
    item.kind = ReplyItem::Message;
    item.number = number;
    item.text = text;
    item.severity = severity;
    item.state = state;
    item.line = line;
    item.procedure = procedure;
    return item;
}

Reply &Reply::info(int number, const QString &text, int severity, int state, int line,
                   const QString &procedure)
{
    return add(message(number, text, qBound(0, severity, 10), state, line, procedure));
}

Reply &Reply::error(int number, const QString &text, int severity, int state, int line,
                    const QString &procedure)
{
    return add(message(number, text, qBound(11, severity, 25), state, line, procedure));
}

Reply &Reply::returnStatus(int status)
{
    ReplyItem item;
    item.kind = ReplyItem::ReturnStatus;
    item.number = status;
    return add(item);
}

Reply &Reply::returnValue(const QString &name, const Column &type, const QVariant &value)
{
    ReplyItem item;
    item.kind = ReplyItem::ReturnValue;
    item.name = name;
    item.columns = {type};
    item.value = value;
    return add(item);
}

Reply &Reply::useDatabase(const QString &name)
{
    ReplyItem item;
    item.kind = ReplyItem::UseDatabase;
    item.text = name;
    return add(item);
}

Reply &Reply::addDatabase(const QString &name)
{
    ReplyItem item;
    item.kind = ReplyItem::AddDatabase;
    item.text = name;
    return add(item);
}

Reply &Reply::dropDatabase(const QString &name)
{
    ReplyItem item;
    item.kind = ReplyItem::DropDatabase;
    item.text = name;
    return add(item);
}

Reply &Reply::noCount(bool on)
{
    ReplyItem item;
    item.kind = ReplyItem::NoCount;
    item.count = on ? 1 : 0;
    m_items.append(item);
    return *this;
}

Reply &Reply::delay(int milliseconds)
{
    ReplyItem item;
    item.kind = ReplyItem::Delay;
    item.count = milliseconds;
    return add(item);
}

Reply &Reply::append(const Reply &other)
{
    if (other.m_scopeEnd > 0)
        m_scopeEnd = m_items.size() + other.m_scopeEnd;
    m_items.append(other.m_items);
    return *this;
}

Reply &Reply::endFailedStatement(DoneKind done)
{
    bool failed = false;
    for (const ReplyItem &item : std::as_const(m_items))
        failed = failed || (item.kind == ReplyItem::Message && item.severity > 10);
    if (failed && m_items.last().kind != ReplyItem::Done)
        this->done(done);
    return *this;
}

Reply &Reply::endScope()
{
    m_scopeEnd = m_items.size();
    return *this;
}

Reply &Reply::add(const ReplyItem &item)
{
    m_items.append(item);
    return *this;
}

} // namespace Standin

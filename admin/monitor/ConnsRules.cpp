#include "admin/monitor/ConnsRules.h"

#include "workbench/shell/ReviewRules.h"
#include "workbench/shell/VarNull.h"

#include <QLocale>

#include <cmath>

namespace
{

QString trimmed(const QHash<QString, QVariant> &row, const char *column)
{
    return VarToStrNull(row.value(QLatin1String(column))).trimmed();
}

// A text read as a whole number, as the list's order reads its cells.
bool wholeNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QString ownSpidStatement()
{
    return QStringLiteral("select @@SPID");
}

QString connectionsStatement()
{
    // A parallel query gives its process a row for every execution context (ecid): the list
    // has one row a process, its own context's with the counters of all its contexts summed,
    // and the process that any of its contexts waits on (a context that waits on its own
    // process blocks nobody).
    return QStringLiteral(
        "select p.spid, c.blocked, c.cpu, c.physical_io, c.memusage, p.loginame, p.nt_username, "
        "p.nt_domain, p.hostname, p.program_name, p.cmd, p.status, case when p.dbid = 0 then '' when "
        "p.dbid <> 0 then db_name(p.dbid) end as dbname, p.net_library, case p.waittype when 0 then 0 "
        "else 1 end as wt, p.lastwaittype from master.dbo.sysprocesses p with(nolock) join (select spid, "
        "max(case when blocked <> spid then blocked else 0 end) as blocked, sum(cpu) as cpu, "
        "sum(physical_io) as physical_io, sum(memusage) as memusage from master.dbo.sysprocesses "
        "with(nolock) group by spid) c on c.spid = p.spid where p.ecid = 0");
}

QString killStatement(int spid)
{
    return QStringLiteral("KILL ") + QString::number(spid);
}

QStringList connsColumnCaptions(bool delta)
{
    return {QStringLiteral("SPID"),
            QStringLiteral("Blocking SPID"),
            delta ? QStringLiteral("Delta IO") : QStringLiteral("IO"),
            delta ? QStringLiteral("Delta Memory") : QStringLiteral("Memory"),
            delta ? QStringLiteral("Delta CPU") : QStringLiteral("CPU"),
            QStringLiteral("LoginName"),
            QStringLiteral("Status/WaitType"),
            QStringLiteral("NT User"),
            QStringLiteral("Host Name"),
            QStringLiteral("Application"),
            QStringLiteral("Command"),
            QStringLiteral("DB Name"),
            QStringLiteral("NetLib")};
}

QString statusWaitText(const QVariant &status, const QVariant &wt, const QVariant &lastWaitType)
{
    const QString text = VarToStrNull(status).trimmed();
    if (wt.isNull() || wt.toLongLong() == 0)
        return text;
    return text + QStringLiteral(" / ") + VarToStrNull(lastWaitType).trimmed();
}

QString ntUserText(const QVariant &user, const QVariant &domain)
{
    const QString name = VarToStrNull(user).trimmed();
    if (name.isEmpty())
        return {};
    return name + QLatin1Char('/') + VarToStrNull(domain).trimmed();
}

ConnsRow connsRow(const QHash<QString, QVariant> &row)
{
    ConnsRow r;
    const QString spid = trimmed(row, "spid");
    r.spid = spid.toInt();
    const QVariant wt = row.value(QStringLiteral("wt"));
    r.waiting = !wt.isNull() && wt.toLongLong() != 0;
    r.cells = QStringList{
        spid,
        VarToStrNull(row.value(QStringLiteral("blocked"))),
        VarToStrNull(row.value(QStringLiteral("physical_io"))),
        VarToStrNull(row.value(QStringLiteral("memusage"))),
        VarToStrNull(row.value(QStringLiteral("cpu"))),
        trimmed(row, "loginame"),
        statusWaitText(row.value(QStringLiteral("status")), wt, row.value(QStringLiteral("lastwaittype"))),
        ntUserText(row.value(QStringLiteral("nt_username")), row.value(QStringLiteral("nt_domain"))),
        trimmed(row, "hostname"),
        trimmed(row, "program_name"),
        trimmed(row, "cmd"),
        trimmed(row, "dbname"),
        trimmed(row, "net_library")};
    return r;
}

ConnsState connsState(int spid, int ownSpid, bool waiting)
{
    if (spid == ownSpid)
        return OwnSession;
    return waiting ? WaitingProcess : NoState;
}

QString counterChange(const QString &previous, const QString &current, double *change)
{
    bool ok = false;
    double before = previous.trimmed().toDouble(&ok);
    if (!ok)
        before = 0;
    double now = current.trimmed().toDouble(&ok);
    if (!ok)
        now = 0;
    *change = std::fabs(before - now);
    return QString::number(*change, 'g', QLocale::FloatingPointShortest);
}

void ConnsCounters::apply(ConnsRow &row, bool delta)
{
    static const int cells[3] = {ColIO, ColMemory, ColCPU};
    const QString spid = row.cells.at(ColSpid);
    for (int counter = 0; counter < 3; ++counter) {
        QString &cell = row.cells[cells[counter]];
        const QString current = cell;
        if (delta) {
            double change = 0;
            cell = counterChange(m_previous[counter].value(spid), current, &change);
            m_totals[counter] += change;
        } else {
            m_totals[counter] += current.trimmed().toDouble();
        }
        m_previous[counter].insert(spid, current);
    }
}

double ConnsCounters::total(int counter) const
{
    return m_totals[counter] == 0 ? 1 : m_totals[counter];
}

bool BlocksNobody(const QString &spid, const QStringList &blockingCells)
{
    if (spid.isEmpty() || spid == QLatin1String("0"))
        return true;
    return !blockingCells.contains(spid);
}

bool keptWhenWaitingOnly(ConnsState state, const QString &spid, const QStringList &blockingCells)
{
    return state == WaitingProcess || !BlocksNobody(spid, blockingCells);
}

int counterImage(const QString &cell, double total)
{
    qint64 value = 0;
    if (!wholeNumber(cell, &value))
        value = qint64(cell.trimmed().toDouble());
    return PercentToImageIndex(double(value) * 100 / total);
}

bool connsLessThan(int column, const QString &a, const QString &b, int spidA, int spidB)
{
    if (column == ColSpid)
        return spidA < spidB;
    qint64 x = 0, y = 0;
    if (wholeNumber(a, &x) && wholeNumber(b, &y))
        return x > y;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

int timerIntervalMs(const QString &text)
{
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok)
        return 10 * 1000;
    if (seconds <= 0)
        return 0;
    return int(qMin<qint64>(seconds * 1000, std::numeric_limits<int>::max()));
}

QString killQuestion(const QString &spid)
{
    return QStringLiteral("Do you really want to kill process [") + spid + QLatin1Char(']');
}

QString killDoneText(const QString &spid)
{
    return QStringLiteral("Process [") + spid + QStringLiteral("] was killed successfully");
}

QString killFailedText(const QString &message)
{
    return QStringLiteral("Error:") + message;
}

QString totalConnectionsText(int count)
{
    return QStringLiteral("Total number of connections: ") + QString::number(count);
}

QString timedRefreshFailedText(int count, const QString &message)
{
    return totalConnectionsText(count) + QStringLiteral(" (timed refresh failed: ") + message + u')';
}

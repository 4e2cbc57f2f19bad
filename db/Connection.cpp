#include "db/Connection.h"

#include "db/ConnectionString.h"
#include "db/Drivers.h"
#include "db/Odbc.h"
#include "db/ResultReader.h"

#include <QScopeGuard>
#include <QThread>

#include <chrono>
#include <thread>

namespace db
{

namespace
{

constexpr SQLSMALLINT DiagMsgState = -1150; // SQL_DIAG_SS_MSGSTATE
constexpr SQLSMALLINT DiagLine = -1154;     // SQL_DIAG_SS_LINE

// The largest timeout in seconds that the driver can count in milliseconds.
constexpr qint64 MaxTimeout = 2147483;

} // namespace

int effectiveTimeout(qint64 seconds)
{
    if (seconds <= 0 || seconds > MaxTimeout)
        return 0;
    return int(seconds);
}

// Results ------------------------------------------------------------------------------

RecordsetPtr Results::current() const
{
    return m_pos < m_list.size() ? m_list[m_pos] : nullptr;
}

RecordsetPtr Results::nextRecordset()
{
    if (m_pos < m_list.size())
        ++m_pos;
    return current();
}

RecordsetPtr Results::firstOpen() const
{
    for (const RecordsetPtr &rs : m_list)
        if (rs && rs->isOpen())
            return rs;
    return nullptr;
}

qint64 Results::recordsAffected() const
{
    qint64 sum = -1;
    for (const RecordsetPtr &rs : m_list)
        if (rs && rs->recordsAffected() >= 0)
            sum = (sum < 0 ? 0 : sum) + rs->recordsAffected();
    return sum;
}

// Connection ---------------------------------------------------------------------------

Connection::Connection(QObject *parent) : QObject(parent) {}

Connection::~Connection()
{
    waitWhileBusy();
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
}

void Connection::waitWhileBusy()
{
    if (!m_busy.load())
        return;
    cancel();
    for (int i = 0; i < 6000 && m_busy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}

void Connection::open(const QString &connectionString)
{
    setConnectionString(connectionString);
    open();
}

namespace
{

// Every diagnostic of the handle as entries of an error collection. At login the messages
// 5701 and 5703 (database and language changed) are left out.
void readDiagnostics(short handleType, void *handle, void *dbc, bool atLogin, ErrorList &out)
{
    const odbc::DiagReader diag(handleType, handle, dbc);
    SQLINTEGER count = 0;
    if (!odbc::succeeded(diag.field(0, SQL_DIAG_NUMBER, &count, 0, nullptr)))
        return;
    for (SQLSMALLINT rec = 1; rec <= count; ++rec) {
        SQLINTEGER native = 0;
        diag.field(rec, SQL_DIAG_NATIVE, &native, 0, nullptr);
        if (atLogin && (native == 5701 || native == 5703))
            continue;
        ErrorEntry e;
        e.sqlState = diag.text(rec, SQL_DIAG_SQLSTATE).left(5);
        e.description = odbc::stripPrefixes(diag.text(rec, SQL_DIAG_MESSAGE_TEXT));
        e.nativeError = native;
        // The driver keeps the server's class (severity) in the message-state field.
        SQLINTEGER value = 0;
        if (odbc::succeeded(diag.field(rec, DiagMsgState, &value, 0, nullptr)))
            e.severity = value;
        // A diagnostic that is not a warning is an error, whatever class came with it.
        if (e.severity <= 10 && !e.sqlState.startsWith(u"01"))
            e.severity = 16;
        SQLUSMALLINT line = 0;
        if (odbc::succeeded(diag.field(rec, DiagLine, &line, 0, nullptr)))
            e.line = line;
        e.server = diag.text(rec, SQL_DIAG_SERVER_NAME);
        e.number = e.severity > 10 ? ErrorEntry::ErrorNumber : 0;
        out.append(e);
    }
}

// The message of a failure: the server's own words first ("Login failed for user 'sa'."),
// then the driver's ("Unable to connect to data source"), which the driver lists ahead of them.
QString failureMessage(const ErrorList &errors, const QString &fallbackMessage)
{
    for (const bool fromServer : {true, false}) {
        for (const ErrorEntry &e : errors) {
            if (e.isError() && (!fromServer || e.nativeError != 0))
                return e.description;
        }
    }
    return fallbackMessage;
}

} // namespace

void Connection::addDiagnostics(short handleType, void *handle, bool atLogin)
{
    readDiagnostics(handleType, handle, handleType == SQL_HANDLE_DBC ? handle : m_dbc, atLogin, m_errors);
}

bool Connection::hasErrors() const
{
    for (const ErrorEntry &e : m_errors)
        if (e.isError())
            return true;
    return false;
}

void Connection::fail(const QString &fallbackMessage)
{
    throw DbException(failureMessage(m_errors, fallbackMessage), m_errors);
}

void Connection::requireOpen() const
{
    if (!m_dbc)
        throw DbException(QStringLiteral("Operation is not allowed when the object is closed."), m_errors);
}

void Connection::open()
{
    const LinkRequest request = prepareOpen();
    adopt(connectLink(request));
}

Connection::LinkRequest Connection::prepareOpen()
{
    if (m_dbc)
        close();
    emit beforeConnect(this);
    m_errors.clear();
    m_transLevel = 0;
    return {m_connectionString, m_connectionTimeout};
}

Connection::Link Connection::connectLink(const LinkRequest &request)
{
    Link link;
    const ConnectionString cs(request.connectionString);
    ConnectionString::OdbcOptions options;
    options.driver = freeTdsDriver();
    options.configuredServers = freeTdsConfigServers();
    options.dataSources = odbcDataSourceServers();
    const QString odbcText = cs.toOdbc(options);

    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_DBC, odbc::environment(), &dbc))) {
        link.message = QStringLiteral("Cannot allocate a connection handle");
        return link;
    }
    SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(SQLULEN(effectiveTimeout(request.loginTimeout))), 0);
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR *>(odbc::wide(odbcText)),
                                           SQL_NTS, out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS)
        readDiagnostics(SQL_HANDLE_DBC, dbc, dbc, true, link.errors);
    if (!odbc::succeeded(rc)) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        link.message = failureMessage(link.errors, QStringLiteral("Cannot connect to the server"));
        return link;
    }
    link.dbc = dbc;
    return link;
}

void Connection::freeLink(Link &link)
{
    if (!link.dbc)
        return;
    SQLDisconnect(link.dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, link.dbc);
    link.dbc = nullptr;
}

void Connection::adopt(Link link)
{
    if (m_dbc)
        close();
    m_errors = link.errors;
    m_transLevel = 0;
    if (!link.dbc)
        throw DbException(link.message, m_errors);
    m_dbc = link.dbc;
    m_lost = false;
    emit afterConnect(this);
}

void Connection::close()
{
    if (!m_dbc)
        return;
    // A statement still running on another thread is cancelled and ended first: its
    // handles must not be freed under it.
    waitWhileBusy();
    closeHandles();
}

void Connection::closeHandles()
{
    if (!m_dbc)
        return;
    {
        std::lock_guard lock(m_stmtMutex);
        m_stmt = nullptr;
    }
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = nullptr;
    m_transLevel = 0;
    emit afterDisconnect(this);
}

void Connection::dropConnection()
{
    // The server went away: free what is left and say so, in our words rather than the
    // driver's ("Unknown error"), whose diagnostics stay in the collection. This runs inside
    // the statement that found the link dead, which must not wait for itself.
    m_lost = true;
    closeHandles();
    emit connectionLost(this);
    throw DbException(ConnectionLostMessage, m_errors).setConnectionLost();
}

void Connection::reserve()
{
    requireOpen();
    // One test-and-set: of two callers that find the connection free, only one gets it. The
    // hold is looked at after it, and holdFor() the other way round, so that of a statement
    // and a hold that start together at least one is refused.
    bool free = false;
    if (!m_busy.compare_exchange_strong(free, true))
        throw DbException(ConnectionBusyMessage, m_errors).setConnectionBusy();
    const QThread *holder = m_holder.load();
    if (holder && holder != QThread::currentThread()) {
        m_busy = false;
        throw DbException(ConnectionBusyMessage, m_errors).setConnectionBusy();
    }
    m_cancelled = false;
}

void Connection::holdFor(const QThread *worker)
{
    requireOpen();
    const QThread *none = nullptr;
    if (!m_holder.compare_exchange_strong(none, worker))
        throw DbException(ConnectionBusyMessage, m_errors).setConnectionBusy();
    if (m_busy.load()) {
        m_holder = nullptr;
        throw DbException(ConnectionBusyMessage, m_errors).setConnectionBusy();
    }
}

void Connection::release()
{
    m_holder = nullptr;
}

void Connection::cancel()
{
    std::lock_guard lock(m_stmtMutex);
    if (m_cancelled.exchange(true))
        return;
    // While rows stream in, the reader sees the flag between blocks and cancels on its
    // own thread: the driver does not take a cancel from another thread in mid-fetch
    // well. While the server has not answered yet, the cancel goes out from here.
    if (m_stmt && !m_fetching)
        SQLCancel(m_stmt);
}

void Connection::addStatementDiagnostics(void *stmt)
{
    addDiagnostics(SQL_HANDLE_STMT, stmt);
}

bool Connection::linkDead() const
{
    if (!m_dbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    return odbc::succeeded(SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void Connection::setFetching(bool on)
{
    std::lock_guard lock(m_stmtMutex);
    m_fetching = on;
}

Results Connection::execute(const QString &sql, int timeoutSeconds)
{
    return run(sql, timeoutSeconds, {});
}

RecordsetPtr Connection::openQuery(const QString &sql, int timeoutSeconds)
{
    Results results = execute(sql, timeoutSeconds);
    return results.isEmpty() ? nullptr : results.at(0);
}

qint64 Connection::executeNoRecords(const QString &sql, int timeoutSeconds)
{
    FetchHooks hooks;
    hooks.keepRows = false;
    return run(sql, timeoutSeconds, hooks).recordsAffected();
}

Results Connection::run(const QString &sql, int timeoutSeconds, const FetchHooks &hooks)
{
    if (!hooks.reserved)
        reserve();
    auto busy = qScopeGuard([this] { m_busy = false; });
    if (!m_dbc)
        throw DbException(QStringLiteral("Operation is not allowed when the object is closed."), m_errors);
    m_errors.clear();
    m_lastResults = Results();

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
        addDiagnostics(SQL_HANDLE_DBC, m_dbc);
        if (linkDead())
            dropConnection();
        fail(QStringLiteral("Cannot allocate a statement handle"));
    }
    // The text goes to the server as it stands: no escape processing.
    SQLSetStmtAttrW(stmt, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    const int timeout =
        effectiveTimeout(timeoutSeconds == DefaultTimeout ? m_commandTimeout : timeoutSeconds);
    SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout)), 0);
    bool cancelledBeforeStart = false;
    {
        std::lock_guard lock(m_stmtMutex);
        m_stmt = stmt;
        // A cancel that came after reserve() and before there was a statement to cancel.
        cancelledBeforeStart = m_cancelled.load();
    }
    auto freeStmt = qScopeGuard([this, &stmt] {
        {
            std::lock_guard lock(m_stmtMutex);
            m_stmt = nullptr;
        }
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    });
    if (cancelledBeforeStart)
        fail(QStringLiteral("Operation cancelled"));

    ResultReader reader(this, stmt, hooks);
    reader.run(sql);
    m_lastResults = reader.results();
    if (hooks.partial)
        *hooks.partial = reader.results();
    if (reader.connectionLost()) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        stmt = nullptr;
        {
            std::lock_guard lock(m_stmtMutex);
            m_stmt = nullptr;
        }
        dropConnection();
    }
    if (reader.cancelled())
        fail(QStringLiteral("Operation cancelled"));
    // An error may also arrive with rows (the driver then reports success with
    // information): any error of the batch fails it.
    if (reader.failed() || hasErrors())
        fail(QStringLiteral("Execute SQL Error!"));
    return reader.results();
}

int Connection::beginTrans()
{
    executeNoRecords(QStringLiteral("BEGIN TRANSACTION"));
    ++m_transLevel;
    emit beginTransComplete(this, m_transLevel);
    return m_transLevel;
}

void Connection::commitTrans()
{
    executeNoRecords(QStringLiteral("COMMIT TRANSACTION"));
    if (m_transLevel > 0)
        --m_transLevel;
    emit commitTransComplete(this);
}

void Connection::rollbackTrans()
{
    executeNoRecords(QStringLiteral("ROLLBACK TRANSACTION"));
    m_transLevel = 0;
    emit rollbackTransComplete(this);
}

int Connection::syncTransactionLevel()
{
    const RecordsetPtr rs = openQuery(QStringLiteral("SELECT @@TRANCOUNT"));
    const int level = rs && rs->isOpen() && !rs->isEmpty() ? rs->value(0).toInt() : 0;
    if (level == m_transLevel)
        return level;
    m_transLevel = level;
    if (level > 0)
        emit beginTransComplete(this, level);
    else
        emit commitTransComplete(this);
    return level;
}

QStringList Connection::fieldNames(const ObjectName &table)
{
    const RecordsetPtr rs = openQuery(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table.quoted()));
    return rs ? rs->fieldNames() : QStringList();
}

} // namespace db

#pragma once

// The script that the stand-in server answers from: server settings, logins and an ordered
// list of rules. Rules are tried in order; the first that matches answers.

#include "standin/StandinReply.h"
#include "standin/StandinSql.h"

#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Standin
{

// A statement's text with its tokens, read once and shared by every rule that looks at it.
struct LexedText {
    QString text;
    QList<Sql::Token> tokens;
    // The text with touching tokens set apart (see Sql::separateTouchingTokens) and its tokens.
    QString separated;
    QList<Sql::Token> separatedTokens;
    QString canonical;

    explicit LexedText(const QString &sql);
};

// The client connection a request came on, as the code that answers it may ask of it (on the
// connection's thread, while the request is answered).
class ClientSession
{
public:
    virtual ~ClientSession() = default;
    // A number that no other connection of the process has had.
    virtual quint64 sessionId() const = 0;
    // True once the client has cancelled the request (ATTENTION) or gone away. Reads what the
    // client sent meanwhile; cheap enough to ask every few milliseconds of a long statement.
    virtual bool interrupted() = 0;
    // Runs `cleanup` on the connection's thread when the connection ends: the client logged
    // out or dropped, or the server stopped.
    virtual void atEnd(std::function<void()> cleanup) = 0;
};

enum class ServerVersion {
    Sql70,  // reports 7.00.x in LOGINACK
    Sql2000 // reports 8.00.x
};

// One request as the server saw it; handed to responder rules.
struct Request {
    enum Kind { Batch, Rpc };
    Kind kind = Batch;
    // Batch: the whole text as sent. RPC: the procedure name (a procedure sent by id gets its
    // name, "sp_executesql" and so on). For sp_executesql `statement` holds the @stmt text.
    QString text;
    QString statement;
    QList<Param> params;
    // Regular-expression rules: [0] the whole text, then the groups.
    QStringList captures;
    int connectionId = 0;
    QString login;
    QString database;
    ServerVersion version = ServerVersion::Sql2000;
    // The line of the batch on which the statement begins (a statement of a longer batch).
    int line = 1;
    // The request's number on its connection (from 1): the statements of one batch share it,
    // and so do the procedure calls of one RPC message.
    int batch = 0;
    // The statement's tokens; set by the server, read by rules (made on demand when missing).
    std::shared_ptr<const LexedText> lexed;
    // The connection the request came on; nullptr for a request made up outside a server.
    ClientSession *client = nullptr;
    // What the reply to one statement may hold (rows collected before they are sent), in bytes.
    qint64 maxReplyBytes = 128LL * 1024 * 1024;
    // The SQL text that rules match: the batch, or the statement an RPC carries.
    bool isSql() const { return kind == Batch || !statement.isNull(); }
    const QString &sql() const { return kind == Batch ? text : statement; }
};

using Responder = std::function<Reply(const Request &request)>;
// Answers a statement that no rule answers, or declines it (std::nullopt).
using Fallback = std::function<std::optional<Reply>(const Request &request)>;
// A statement of a batch that the server cuts into statements; `ruled`: a rule answers it.
struct BatchStatement {
    Sql::Range range; // in the batch's SQL text
    bool ruled = false;
    std::shared_ptr<const LexedText> lexed; // its text, read as it is answered
};
// Looks at a batch cut into statements before any of them is answered: a reply (the errors that
// keep the batch from compiling) answers the whole batch, and none of its statements runs;
// std::nullopt lets them run.
using BatchCompiler =
    std::function<std::optional<Reply>(const Request &batch, const QList<BatchStatement> &statements)>;

class Rule
{
public:
    enum Match {
        Exact,      // the text byte for byte as sent
        Normalized, // the same tokens: white space and comments between them do not count
        Regex,      // the whole text matches the pattern (anchored at both ends), with tokens that
                    // touch set apart by a space, and no capture begins or ends inside a word,
                    // number or operator
        Procedure,  // an RPC by procedure name, any case, a leading owner ("dbo.") ignored
        Any         // every batch and every statement of sp_executesql and the like (a catch-all)
    };

    // A SQL batch, or the @stmt of sp_executesql.
    static Rule exact(const QString &sql);
    static Rule normalized(const QString &sql);
    static Rule regex(const QString &pattern);
    // An RPC request (procedure sent by name or by id).
    static Rule procedure(const QString &name);
    static Rule any();

    Rule &reply(const Reply &reply);
    // Builds the reply on the connection's thread, per request. Must be thread-safe.
    Rule &respond(Responder responder);
    // Waits before the reply starts; ATTENTION cancels the wait.
    Rule &delay(int milliseconds);
    // Applies only while the connection's current database is this (any case).
    Rule &inDatabase(const QString &database);
    // Applies only to a server of this version.
    Rule &forVersion(ServerVersion version);
    // Applies to the first n requests that match it, then no more (-1: always).
    Rule &times(int n);
    // Applies only while the condition holds for the request (asked on the connection's thread;
    // must be thread-safe).
    Rule &when(std::function<bool(const Request &request)> condition);

    Match match() const { return m_match; }
    const QString &pattern() const { return m_pattern; }
    const Reply &cannedReply() const { return m_reply; }
    const Responder &responder() const { return m_responder; }
    int delayMs() const { return m_delayMs; }
    const QString &database() const { return m_database; }
    bool hasVersion() const { return m_hasVersion; }
    ServerVersion version() const { return m_version; }
    int limit() const { return m_limit; }
    bool applies(const Request &request) const { return !m_condition || m_condition(request); }

    // Tests the rule against a request: text (or procedure name) and, for Regex, the
    // captures. Does not look at database, version or limit.
    bool matches(const Request &request, QStringList *captures = nullptr) const;
    // Counts one use against times(); false when the rule is used up. Copies of a rule share
    // the count.
    bool consume() const;

private:
    Match m_match = Any;
    QString m_pattern;
    QString m_canonical; // Normalized: the pattern's tokens
    QRegularExpression m_regex;
    Reply m_reply;
    Responder m_responder;
    int m_delayMs = 0;
    QString m_database;
    bool m_hasVersion = false;
    ServerVersion m_version = ServerVersion::Sql2000;
    int m_limit = -1;
    std::function<bool(const Request &request)> m_condition;
    std::shared_ptr<std::atomic<int>> m_used = std::make_shared<std::atomic<int>>(0);
};

// An ordered list of rules that scenarios share and combine.
class RuleSet
{
public:
    RuleSet &add(const Rule &rule);
    RuleSet &append(const RuleSet &other);
    RuleSet &prepend(const RuleSet &other);
    const QList<Rule> &rules() const { return m_rules; }
    bool isEmpty() const { return m_rules.isEmpty(); }

private:
    QList<Rule> m_rules;
};

struct Login {
    QString name;
    QString password;
    // Where a login that names no database lands; empty: the scenario's default.
    QString defaultDatabase;
};

class Scenario
{
public:
    ServerVersion version = ServerVersion::Sql2000;
    int build = 0; // 0: 2039 for 2000, 1063 for 7.0
    QString serverName = "STANDIN";
    QList<Login> logins;                // empty: every login is accepted
    QStringList databases;              // empty: every database exists
    QString defaultDatabase = "master"; // for logins without a default database of their own
    QString language = "us_english";
    RuleSet rules;
    // Asked about a statement that no rule and nothing built in answers, before the error a
    // server would give (the sample server runs such statements in its engine).
    Fallback fallback;
    // Asked about a batch that no rule takes whole, before its statements are answered one by
    // one (the sample server compiles the batch, as a server does).
    BatchCompiler compile;

    Scenario &login(const QString &name, const QString &password, const QString &defaultDatabase = {});
    Scenario &database(const QString &name);
    Scenario &rule(const Rule &rule);
    Scenario &append(const RuleSet &rules);
    Scenario &prepend(const RuleSet &rules);

    // "8.00.2039" or "7.00.1063".
    QString versionString() const;
    int effectiveBuild() const;

    // Reads a scenario written as JSON (see standin/README.md). Files named in "include"
    // are read relative to baseDir. On failure returns false and says why in *error.
    static bool fromJson(const QByteArray &json, Scenario *scenario, QString *error,
                         const QString &baseDir = {});
    static bool fromJsonFile(const QString &path, Scenario *scenario, QString *error);
};

} // namespace Standin

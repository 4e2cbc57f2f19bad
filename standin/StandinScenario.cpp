#include "standin/StandinScenario.h"

namespace Standin
{

namespace
{

QString normalizeSpace(const QString &text)
{
    return text.simplified();
}

// A procedure name without brackets and without a leading owner or database part.
QString bareProcedureName(const QString &name)
{
    QString n = name.trimmed();
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        n = n.mid(dot + 1);
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
        n = n.mid(1, n.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    return n;
}

} // namespace

LexedText::LexedText(const QString &sql) : text(sql), tokens(Sql::tokenize(sql))
{
    separated = Sql::separateTouchingTokens(text, tokens);
    separatedTokens = separated.size() == text.size() ? tokens : Sql::tokenize(separated);
    canonical = Sql::canonical(text, tokens);
}

Rule Rule::exact(const QString &sql)
{
    Rule r;
    r.m_match = Exact;
    r.m_pattern = sql;
    return r;
}

Rule Rule::normalized(const QString &sql)
{
    Rule r;
    r.m_match = Normalized;
    r.m_pattern = normalizeSpace(sql);
    r.m_canonical = Sql::canonical(sql, Sql::tokenize(sql));
    return r;
}

Rule Rule::regex(const QString &pattern)
{
    Rule r;
    r.m_match = Regex;
    r.m_pattern = pattern;
    r.m_regex = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    return r;
}

Rule Rule::procedure(const QString &name)
{
    Rule r;
    r.m_match = Procedure;
    r.m_pattern = bareProcedureName(name);
    return r;
}

Rule Rule::any()
{
    return Rule();
}

Rule &Rule::reply(const Reply &reply)
{
    m_reply = reply;
    return *this;
}

Rule &Rule::respond(Responder responder)
{
    m_responder = std::move(responder);
    return *this;
}

Rule &Rule::delay(int milliseconds)
{
    m_delayMs = milliseconds;
    return *this;
}

Rule &Rule::inDatabase(const QString &database)
{
    m_database = database;
    return *this;
}

Rule &Rule::forVersion(ServerVersion version)
{
    m_hasVersion = true;
    m_version = version;
    return *this;
}

Rule &Rule::times(int n)
{
    m_limit = n;
    return *this;
}

Rule &Rule::when(std::function<bool(const Request &request)> condition)
{
    m_condition = std::move(condition);
    return *this;
}

bool Rule::matches(const Request &request, QStringList *captures) const
{
    // A batch and sp_executesql's statement are matched as SQL text; other RPCs by name.
    const bool isSql = request.isSql();
    const QString &sql = request.sql();
    const auto lexed = [&] {
        if (request.lexed && request.lexed->text.size() == sql.size() && request.lexed->text == sql)
            return request.lexed;
        return std::make_shared<const LexedText>(sql);
    };
    switch (m_match) {
    case Exact:
        return isSql && sql == m_pattern;
    case Normalized:
        return isSql && lexed()->canonical == m_canonical;
    case Regex: {
        if (!isSql || !m_regex.isValid())
            return false;
        const std::shared_ptr<const LexedText> text = lexed();
        const QRegularExpressionMatch m = m_regex.match(text->separated);
        if (!m.hasMatch())
            return false;
        // A rule reads whole tokens: no part it takes may begin or end inside one.
        for (int group = 1; group <= m.lastCapturedIndex(); ++group) {
            if (m.capturedStart(group) < 0)
                continue;
            if (!Sql::isTokenBoundary(text->separatedTokens, m.capturedStart(group)) ||
                !Sql::isTokenBoundary(text->separatedTokens, m.capturedEnd(group)))
                return false;
        }
        if (captures)
            *captures = m.capturedTexts();
        return true;
    }
    case Procedure:
        return request.kind == Request::Rpc &&
               bareProcedureName(request.text).compare(m_pattern, Qt::CaseInsensitive) == 0;
    case Any:
        return isSql;
    }
    return false;
}

bool Rule::consume() const
{
    if (m_limit < 0)
        return true;
    int used = m_used->load();
    while (used < m_limit) {
        if (m_used->compare_exchange_weak(used, used + 1))
            return true;
    }
    return false;
}

RuleSet &RuleSet::add(const Rule &rule)
{
    m_rules.append(rule);
    return *this;
}

RuleSet &RuleSet::append(const RuleSet &other)
{
    m_rules.append(other.m_rules);
    return *this;
}

RuleSet &RuleSet::prepend(const RuleSet &other)
{
    m_rules = other.m_rules + m_rules;
    return *this;
}

Scenario &Scenario::login(const QString &name, const QString &password, const QString &defaultDatabase)
{
    logins.append({name, password, defaultDatabase});
    return *this;
}

Scenario &Scenario::database(const QString &name)
{
    databases.append(name);
    return *this;
}

Scenario &Scenario::rule(const Rule &rule)
{
    rules.add(rule);
    return *this;
}

Scenario &Scenario::append(const RuleSet &other)
{
    rules.append(other);
    return *this;
}

Scenario &Scenario::prepend(const RuleSet &other)
{
    rules.prepend(other);
    return *this;
}

int Scenario::effectiveBuild() const
{
    if (build > 0)
        return build;
    return version == ServerVersion::Sql70 ? 1063 : 2039;
}

QString Scenario::versionString() const
{
    return QStringLiteral("%1.00.%2").arg(version == ServerVersion::Sql70 ? 7 : 8).arg(effectiveBuild());
}

} // namespace Standin

/*
 * Reads the tokens once, from left to right, into a flat list of steps: plain statements and
 * conditions point into the text, while IF, WHILE, BREAK, CONTINUE and GOTO turn into jumps whose
 * targets are step indexes. A forward jump is added before its target is known and patched when
 * the reader gets there; a GOTO waits until the whole text is read, since its label may come
 * later. Errors are thrown as a Reply and caught in read(), which returns them in the flow without
 * steps. readStepTexts is a separate, later pass that needs the same text, because the steps hold
 * positions in it.
 */
#include "standin/sample/SampleFlow.h"

#include "standin/sample/SampleTypes.h"

#include <QHash>

namespace Standin
{

using namespace Sql;

namespace
{

class Reader
{
public:
    // The text is held by reference and must outlive the reader. Comments are dropped from the
    // tokens first, so an index k counts only tokens that matter and k + 1 is the next real one.
    Reader(const QString &text, const QList<Token> &tokens, int firstLine)
        : m_text(text), m_t(withoutComments(tokens)), m_firstLine(firstLine)
    {
    }

    Flow read()
    {
        Flow flow;
        try {
            qsizetype k = 0;
            while ((k = skipSemicolons(k)) < m_t.size())
                k = labelOrStatement(k);
            // Labels are looked up in lower case, so GOTO Done finds the label done.
            for (const auto &[step, label] : std::as_const(m_gotos)) {
                const QString name = bareName(m_text, m_t.at(label));
                const auto at = m_labels.constFind(name.toLower());
                if (at == m_labels.cend())
                    fail(133,
                         QStringLiteral(
                             "A GOTO statement references the label '%1' but the label has not been "
                             "declared.")
                             .arg(name),
                         label);
                m_steps[step].target = *at;
            }
            // Set last, so that an error thrown above leaves the flow without half-patched steps.
            flow.steps = m_steps;
        } catch (const Reply &error) {
            flow.error = error;
        }
        return flow;
    }

private:
    // Empty past the end and for tokens that are not plain words, so a bracketed [END] does not
    // pass for the keyword.
    QString word(qsizetype k) const
    {
        return k < m_t.size() && m_t.at(k).kind == TokenKind::Word ? tokenText(m_text, m_t.at(k)).toUpper()
                                                                   : QString();
    }
    bool isSemicolon(qsizetype k) const
    {
        return k < m_t.size() && m_t.at(k).kind == TokenKind::Punct && m_text.at(m_t.at(k).start) == u';';
    }
    qsizetype skipSemicolons(qsizetype k) const
    {
        while (isSemicolon(k))
            ++k;
        return k;
    }
    int lineOf(qsizetype k) const { return m_firstLine + m_t.at(qMin(k, m_t.size() - 1)).line - 1; }

    [[noreturn]] void fail(int number, const QString &message, qsizetype k, int severity = 15) const
    {
        throw Reply().error(number, message, severity, 1, lineOf(k));
    }
    // The server's syntax error near the token at k (the last one past the end).
    [[noreturn]] void syntaxError(qsizetype k) const
    {
        Token t = m_t.at(qMin(k, m_t.size() - 1));
        t.line += m_firstLine - 1;
        const SyntaxError e = syntaxErrorNear(m_text, t);
        throw Reply().error(e.number, e.message, 15, 1, e.line);
    }

    // With first equal to end, as jump() passes them, the step keeps its default range and line.
    // The range keeps the line within the text, step.line the line of the batch.
    qsizetype add(FlowStep::Kind kind, qsizetype first, qsizetype end)
    {
        FlowStep step;
        step.kind = kind;
        if (first < end) {
            step.range = Range{m_t.at(first).start, m_t.at(end - 1).end, m_t.at(first).line};
            step.line = lineOf(first);
        }
        m_steps << step;
        return m_steps.size() - 1;
    }
    // A target of -1 stands for one that the caller patches later.
    qsizetype jump(qsizetype target = -1)
    {
        const qsizetype at = add(FlowStep::Jump, 0, 0);
        m_steps[at].target = target;
        return at;
    }

    // A label is where the next step is; then the statement, when one follows.
    qsizetype labelOrStatement(qsizetype k)
    {
        if (!isLabel(m_text, m_t, k))
            return statement(k);
        const QString name = bareName(m_text, m_t.at(k));
        if (m_labels.contains(name.toLower()))
            fail(132,
                 QStringLiteral(
                     "The label '%1' has already been declared. Label names must be unique within a "
                     "query batch or stored procedure.")
                     .arg(name),
                 k);
        // The index of a step not yet added: a label at the very end of the text gets the number
        // of steps, which means the end. The name and its colon are the two tokens skipped.
        m_labels.insert(name.toLower(), m_steps.size());
        return k + 2;
    }

    // One statement of any kind from k: the index after it. Blocks nest only so deep (an ELSE IF
    // is one level more), as the server's parser lets them.
    qsizetype statement(qsizetype k)
    {
        // The destructor lowers the depth on each way out, also when a nested statement throws.
        struct Nesting {
            int &depth;
            explicit Nesting(int &d) : depth(++d) {}
            ~Nesting() { --depth; }
        } nesting(m_nesting);
        k = skipSemicolons(k);
        if (m_nesting > MaxNesting) {
            const Tsql::Error e = Tsql::nestedTooDeeply();
            fail(e.number, e.message, k, e.severity);
        }
        if (k >= m_t.size())
            syntaxError(k);
        const QString w = word(k);
        if (w == u"IF" || w == u"WHILE") {
            const qsizetype end = statementEnd(m_text, m_t, k);
            // Nothing stands between the keyword and the end of its condition.
            if (end == k + 1)
                syntaxError(end);
            const qsizetype test = add(FlowStep::Test, k + 1, end);
            if (w == u"IF") {
                qsizetype next = statement(end);
                const qsizetype elseAt = skipSemicolons(next);
                if (word(elseAt) == u"ELSE") {
                    // IF a X ELSE Y gives the steps 0 test, 1 X, 2 jump, 3 Y: the test goes to 3
                    // when it is not true, and the jump after X goes to 4, past Y.
                    const qsizetype past = jump();
                    m_steps[test].target = m_steps.size();
                    next = statement(elseAt + 1);
                    m_steps[past].target = m_steps.size();
                } else {
                    m_steps[test].target = m_steps.size();
                }
                return next;
            }
            // The loop is entered before its body is read, so that BREAK and CONTINUE find the
            // innermost one. WHILE a X gives 0 test, 1 X, 2 jump to 0; the test and each BREAK go
            // to 3.
            m_loops.append(Loop{test, {}});
            const qsizetype next = statement(end);
            jump(test);
            const Loop loop = m_loops.takeLast();
            m_steps[test].target = m_steps.size();
            for (const qsizetype b : loop.breaks)
                m_steps[b].target = m_steps.size();
            return next;
        }
        if (w == u"BREAK" || w == u"CONTINUE") {
            if (m_loops.isEmpty())
                throw Reply().error(50000,
                                    Tsql::notSupported(w + QStringLiteral(" outside a WHILE loop")).message,
                                    16, 1, lineOf(k));
            if (w == u"BREAK")
                m_loops.last().breaks << jump();
            else
                jump(m_loops.last().test);
            return k + 1;
        }
        if (w == u"GOTO") {
            const TokenKind kind = k + 1 < m_t.size() ? m_t.at(k + 1).kind : TokenKind::Invalid;
            if (kind != TokenKind::Word && kind != TokenKind::Bracketed && kind != TokenKind::Quoted)
                syntaxError(k + 1);
            m_gotos << qMakePair(jump(), k + 1);
            return k + 2;
        }
        if (isFlowWord(m_text, m_t, k) && w == u"BEGIN") {
            // A block holds one statement at least.
            qsizetype at = skipSemicolons(k + 1);
            if (word(at) == u"END")
                syntaxError(at);
            while ((at = skipSemicolons(at)) < m_t.size() && word(at) != u"END")
                at = labelOrStatement(at);
            if (at >= m_t.size())
                syntaxError(at);
            return at + 1;
        }
        if (w == u"ELSE" || w == u"END")
            syntaxError(k);
        // A procedure, view, trigger or function that is created holds the rest of the text.
        static const QSet<QString> modules = {"PROC",     "PROCEDURE", "VIEW", "TRIGGER",
                                              "FUNCTION", "DEFAULT",   "RULE"};
        // Without this the module's body would be cut up into steps of the batch that creates it.
        const qsizetype end = (w == u"CREATE" || w == u"ALTER") && modules.contains(word(k + 1))
                                  ? m_t.size()
                                  : statementEnd(m_text, m_t, k);
        add(FlowStep::Statement, k, end);
        return end;
    }

    // statement() calls itself for each level, so this also bounds the stack it uses.
    static constexpr int MaxNesting = 1000;

    struct Loop {
        qsizetype test;
        QList<qsizetype> breaks;
    };

    const QString &m_text;
    const QList<Token> m_t;
    const int m_firstLine;
    QList<FlowStep> m_steps;
    QList<Loop> m_loops;
    int m_nesting = 0;
    QHash<QString, qsizetype> m_labels;         // by lower-case name: the step that follows
    QList<QPair<qsizetype, qsizetype>> m_gotos; // the jump and its label's token
};

} // namespace

Flow readFlow(const QString &text, const QList<Token> &tokens, int firstLine)
{
    return Reader(text, tokens, firstLine).read();
}

void readStepTexts(Flow &flow, const QString &text)
{
    for (FlowStep &step : flow.steps) {
        // Jumps have no text. A step that already has its text is left alone, so a second call
        // does not tokenize it again.
        if (step.kind == FlowStep::Jump || !step.text.isNull())
            continue;
        step.text = text.mid(step.range.start, step.range.end - step.range.start);
        step.tokens = tokenize(step.text);
    }
}

} // namespace Standin

#pragma once

// A batch, a procedure's body or the text EXEC runs, read as the server reads its control of
// flow: IF ... ELSE, WHILE with BREAK and CONTINUE, BEGIN ... END, GOTO and its labels. What
// it gives is the statements and conditions in the order they are written, with the jumps
// between them, for the sample to compile and run one by one.

#include "standin/StandinReply.h"
#include "standin/StandinSql.h"

#include <optional>

namespace Standin
{

struct FlowStep {
    enum Kind {
        Statement, // runs `range`, then goes on to the next step
        Test,      // the condition of IF or WHILE in `range`: when it is not true, goes to `target`
        Jump       // goes to `target`: past ELSE, back to a loop's condition, BREAK, CONTINUE, GOTO
    };
    Kind kind = Statement;
    Sql::Range range;      // in the text read
    int line = 1;          // the line of the batch on which `range` begins
    qsizetype target = -1; // a step; the number of steps is the end
    bool ruled = false;    // a rule of the scenario answers the statement, not the sample's engine
    // The text of `range` and its tokens, read once for compiling and running it however often
    // (see readStepTexts).
    QString text;
    QList<Sql::Token> tokens;
};

struct Flow {
    QList<FlowStep> steps;
    // What keeps the text from running at all: a syntax error of its blocks, a GOTO to a label
    // that is not there, or the sample's refusal.
    std::optional<Reply> error;

    // Whether the text is one statement and nothing else.
    bool single() const { return steps.size() == 1 && steps.first().kind == FlowStep::Statement; }
};

// Reads a text (its tokens as Sql::tokenize gives them) whose first line is line firstLine of
// its batch.
Flow readFlow(const QString &text, const QList<Sql::Token> &tokens, int firstLine);
// Each statement and condition of a flow read from the text it was read from: its text and tokens.
void readStepTexts(Flow &flow, const QString &text);

} // namespace Standin

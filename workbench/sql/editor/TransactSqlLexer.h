#pragma once

#include <Qsci/qscilexersql.h>

// The SQL highlighter of the editor and the source panes: Scintilla's SQL lexer with the
// words of Transact-SQL (SQL Server 7.0 and 2000): keywords, functions, data types and
// system procedures. Scintilla styles only the lines that change, so typing stays instant
// in a long script.
class TTransactSqlLexer : public QsciLexerSQL
{
    Q_OBJECT
public:
    static constexpr int EditorPixelHeight = 12;

    explicit TTransactSqlLexer(QObject *parent = nullptr);

    const char *keywords(int set) const override;
};

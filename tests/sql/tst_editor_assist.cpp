// The editor assistance on the main window against the stand-in's sample server: the
// assistant tree and its templates, the object tree's template items, completion, the find
// keys, Ctrl+click and opening a script file.
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/editor/EditorAssist.h"
#include "workbench/tree/ObjectTree.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

// Drives a real main window by clicks, keys and menu actions and checks the editor text it ends up
// with and the SQL the sample server received. The server is started once for the whole run, while
// each test gets a new window with the assistance installed on it and a fresh default answerer for
// modal boxes. Tests that need data call connectTo first, which also empties the server's call
// log, so that exact comparisons of statements cover just what the test itself caused. Errors
// reaching the application's exception handler collect in m_errors, and cleanup fails the test
// unless that list is empty again.
class TestEditorAssist : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void assistantTree();
    void templates_data();
    void templates();
    void templateFromObjectTree();
    void undoAfterTemplate();
    void editorTextTwelvePixelsHigh();
    void highlighting_data();
    void highlighting();
    void highlightingAfterAnEdit();
    void changedTextAsksFirst();
    void fieldCompletion();
    void tableCompletion();
    void findKeys();
    void ctrlClick();
    void openScriptFile_data();
    void openScriptFile();

private:
    void connectTo(const QString &database);
    QTreeWidgetItem *assistantNode(const QString &caption) const;
    // Shared by the tests and kept running between them, so its call log carries over until
    // connectTo or a test clears it.
    Standin::Server m_server;
    TFrmReview *m_window = nullptr;
    TEditorAssist *m_assist = nullptr;
    // A test that provokes an error on purpose must check and clear this list itself, as
    // openScriptFile does, or cleanup reports the error as a failure.
    QStringList m_errors;
    // The default answerer for the length of one test. Tests that expect a certain box put their
    // own answerer in a local variable.
    std::unique_ptr<ModalBox::ScopedAnswerer> m_answerer;
    // Class names of the boxes that reached the default answerer. An empty list is how
    // undoAfterTemplate proves that no question was asked.
    QStringList m_boxes;
};

void TestEditorAssist::initTestCase()
{
    // No port is fixed here: connectTo takes the actual one from m_server.port().
    QString error;
    QVERIFY2(m_server.start(0, &error), qPrintable(error));
    m_server.setScenario(Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000));
}

void TestEditorAssist::init()
{
    m_boxes.clear();
    // A box nobody expected fails the test instead of hanging it.
    m_answerer = std::make_unique<ModalBox::ScopedAnswerer>([this](QDialog *box) {
        m_boxes << box->metaObject()->className();
        return int(QDialog::Rejected);
    });
    // The handler and the answerer keep a pointer to this test object, not to the window, so the
    // window can be replaced for each test without touching their code.
    m_window = new TFrmReview;
    m_assist = installEditorAssist(*m_window);
    setAppExceptionHandler(
        [this](QObject *, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    m_window->resize(900, 700);
    m_window->show();
    m_window->FOpts->ShowOwner = true;
}

// Goes through the window's own connection and tree refresh, so that the trees and the completion
// work on the sample data as they do in use.
void TestEditorAssist::connectTo(const QString &database)
{
    m_window->Connect->open(
        QStringLiteral(
            "Provider=SQLOLEDB;Data Source=127.0.0.1,%1;Initial Catalog=%2;User ID=sa;Password=brontal")
            .arg(m_server.port())
            .arg(database));
    m_window->SetConnectedUI(true);
    m_window->RefreshObjectTree();
    // Drops the statements sent by connecting and filling the tree. Without this the exact
    // comparisons of callTexts() in the tests would see them too.
    m_server.clearCalls();
}

void TestEditorAssist::cleanup()
{
    // The window goes first, while the answerer and the exception handler are still in place, so a
    // box or an error during its destruction is still caught.
    delete m_window;
    m_window = nullptr;
    m_answerer.reset();
    setAppExceptionHandler({});
    // Stays last because a failing QCOMPARE returns at once, and the steps above must have run by
    // then.
    QCOMPARE(m_errors, QStringList());
}

// Searches below the top level too, since the objects hang under the two category nodes. The
// caption must match in full, owner included; with no match value(0) gives a null pointer.
QTreeWidgetItem *TestEditorAssist::assistantNode(const QString &caption) const
{
    const auto found = m_window->tvAss->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

void TestEditorAssist::assistantTree()
{
    connectTo("HR");
    TFrmReview &w = *m_window;
    w.btnAss->click();
    QVERIFY(!w.pnlSQLAss->isHidden());
    QCOMPARE(w.tvAss->topLevelItemCount(), 2);
    QCOMPARE(w.tvAss->topLevelItem(0)->text(0), QStringLiteral("Tables/Views"));
    QCOMPARE(w.tvAss->topLevelItem(1)->text(0), QStringLiteral("Procedures/Functions"));
    QTreeWidgetItem *notes = assistantNode("hr.Order ]Notes");
    QVERIFY(notes);
    QVERIFY(assistantNode("dbo.ListEmployees"));
    QVERIFY(!m_assist->btnIns->isEnabled());
    // From here on the log holds what selecting and expanding the node sends, so the single query
    // expected below also shows that the second expansion sent none.
    m_server.clearCalls();
    // The kind of the current node decides the buttons: a table enables insert, update and delete,
    // a procedure only execute. Before any selection insert is disabled as well.
    w.tvAss->setCurrentItem(notes);
    QVERIFY(m_assist->btnIns->isEnabled() && m_assist->btnUpd->isEnabled() && m_assist->btnDel->isEnabled());
    QVERIFY(!m_assist->btnExe->isEnabled());
    // Expanded twice, read once.
    w.tvAss->expandItem(notes);
    w.tvAss->collapseItem(notes);
    w.tvAss->expandItem(notes);
    QCOMPARE(
        m_server.callTexts(),
        QStringList{"select name as objname from syscolumns where id = OBJECT_ID('[hr].[Order ]]Notes]') "
                    "order by colorder"});
    // The closing bracket in the table's name is doubled in the query, Order ]Notes becoming
    // [Order ]]Notes], while the child captions show plain column names.
    QCOMPARE(notes->childCount(), 3);
    QCOMPARE(notes->child(0)->text(0), QStringLiteral("Line, No"));
    w.tvAss->setCurrentItem(assistantNode("dbo.ListEmployees"));
    QVERIFY(!m_assist->btnIns->isEnabled() && m_assist->btnExe->isEnabled());

    // Hidden, it keeps its width for the next showing.
    w.btnAss->click();
    QVERIFY(w.pnlSQLAss->isHidden());
    QVERIFY(m_assist->AssistantWidth > 0);
}

// Each row names a tree node, the button to click, the exact text expected in the editor and the
// exact statements the click may send, in order.
void TestEditorAssist::templates_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("statements");
    const auto row = [](const char *tag, const char *node, const char *button, const char *text,
                        const QStringList &statements) {
        QTest::newRow(tag) << QString::fromUtf8(node) << QString::fromUtf8(button) << QString::fromUtf8(text)
                           << statements;
    };
    // Insert and update both list the columns, so both rows expect this same query.
    const QString notes =
        "select name as objname from syscolumns where id = OBJECT_ID('[hr].[Order ]]Notes]') "
        "order by colorder";
    // Names are bracketed with an inner closing bracket doubled, so the column Note] is written
    // [Note]]]. The placeholder between angle brackets keeps the plain name, <Note]>.
    row("insert", "hr.Order ]Notes", "btnIns",
        "INSERT INTO [hr].[Order ]]Notes]\r\n( [Line, No],[Unit Price],[Note]]] )\r\nVALUES\r\n"
        "( <Line, No>,<Unit Price>,<Note]> )",
        {notes});
    row("update", "hr.Order ]Notes", "btnUpd",
        "UPDATE [hr].[Order ]]Notes]\r\nSET [Line, No] = <Line, No>,\r\n[Unit Price] = <Unit Price>,\r\n"
        "[Note]]] = <Note]>\r\nWHERE <Search conditions,,>",
        {notes});
    // A delete template names no columns, so no statement at all may reach the server.
    row("delete", "O'Brien.Odd]Name", "btnDel",
        "DELETE FROM [O'Brien].[Odd]]Name]\r\nWHERE <Search conditions,,>", {});
    // The quote in O'Brien is doubled only inside the string literal of the OBJECT_ID query. In
    // the UPDATE the name stands in brackets, where a quote needs no doubling.
    row("update with a quote in the owner", "O'Brien.Odd]Name", "btnUpd",
        "UPDATE [O'Brien].[Odd]]Name]\r\nSET [Col]]1] = <Col]1>,\r\n[It's] = <It's>\r\nWHERE <Search "
        "conditions,,>",
        {"select name as objname from syscolumns where id = OBJECT_ID('[O''Brien].[Odd]]Name]') order by "
         "colorder"});
    // The parameters come from sp_sproc_columns.
    row("execute", "dbo.ListEmployees", "btnExe",
        "DECLARE\r\n\t@RETURN_VALUE INT,\r\n\t@DeptID SMALLINT\r\nEXEC @RETURN_VALUE=[dbo].[ListEmployees] "
        "@DeptID\r\nSELECT @RETURN_VALUE",
        {"EXEC sp_sproc_columns 'ListEmployees' , 'dbo'"});
}

void TestEditorAssist::templates()
{
    QFETCH(QString, node);
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QStringList, statements);
    connectTo("HR");
    TFrmReview &w = *m_window;
    w.btnAss->click();
    // Starts from another page, so that the last check proves that the button itself brings the
    // SQL page to the front.
    w.SetActivePage(w.tsProcs);
    w.tvAss->setCurrentItem(assistantNode(node));
    // Cleared after the node is selected, so the comparison covers the click alone.
    m_server.clearCalls();
    w.findChild<QToolButton *>(button)->click();
    QCOMPARE(w.Memo->text(), text);
    QCOMPARE(m_server.callTexts(), statements);
    QCOMPARE(w.pgCtrl->currentWidget(), w.tsSQL);
}

void TestEditorAssist::templateFromObjectTree()
{
    connectTo("Sales");
    TFrmReview &w = *m_window;
    // Taken by position, so the caption is checked next: a different order in the sample data then
    // fails here and not in the template text.
    QTreeWidgetItem *customers = w.FTree->category(TreeCategory::Tables)->child(1);
    QCOMPARE(customers->text(0), QStringLiteral("sales.Customers"));
    w.tvSP->setCurrentItem(customers);
    m_server.clearCalls();
    QVERIFY(w.mipInsert->isEnabled());
    // The tree's menu action gives the same form of text and the same column query as the
    // assistant's insert button.
    w.mipInsert->trigger();
    QCOMPARE(w.Memo->text(),
             QStringLiteral("INSERT INTO [sales].[Customers]\r\n( [CustomerID],[Note] )\r\nVALUES\r\n( "
                            "<CustomerID>,<Note> )"));
    QCOMPARE(m_server.callTexts(),
             QStringList{"select name as objname from syscolumns where id = OBJECT_ID('[sales].[Customers]') "
                         "order by colorder"});
}

// The editor's text is Courier New 12 pixels high in every style: Scintilla sizes styles in
// points, and a font given in pixels reached it without a size (text a pixel or two high).
void TestEditorAssist::editorTextTwelvePixelsHigh()
{
    TFrmReview &w = *m_window;
    // Pixels are points times dpi divided by 72: at 96 dpi a size of 9 points gives the 12 pixels
    // wanted.
    const qreal dpi = w.Memo->logicalDpiY();
    for (int style : {int(QsciLexerSQL::Default), int(QsciLexerSQL::Keyword), int(QsciLexerSQL::Comment)}) {
        // Scintilla reports this size in hundredths of a point, so 900 means 9 points. The half
        // pixel of tolerance below leaves room for rounding.
        const qreal points =
            w.Memo->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, style) / 100.0;
        QVERIFY2(qAbs(points * dpi / 72.0 - 12) < 0.5,
                 qPrintable(QString("style %1: %2 pt").arg(style).arg(points)));
    }
    QCOMPARE(w.Memo->lexer()->font(QsciLexerSQL::Default).family(), QString("Courier New"));
}

using StyledRanges = QList<QPair<QString, int>>;

// Each row is a text cut into adjoining ranges with the style expected for each. Joined in order
// they give the text to type, so spaces and line ends must be listed too.
void TestEditorAssist::highlighting_data()
{
    QTest::addColumn<StyledRanges>("ranges");
    // A bracketed name is expected in the identifier style from its opening to its closing
    // bracket, whatever quotes, keywords or comment marks it holds.
    const int normal = QsciLexerSQL::Default, keyword = QsciLexerSQL::Keyword,
              name = QsciLexerSQL::Identifier, op = QsciLexerSQL::Operator,
              string = QsciLexerSQL::SingleQuotedString, quoted = QsciLexerSQL::DoubleQuotedString,
              comment = QsciLexerSQL::Comment, lineComment = QsciLexerSQL::CommentLine,
              number = QsciLexerSQL::Number, function = QsciLexerSQL::KeywordSet5,
              type = QsciLexerSQL::KeywordSet6, procedure = QsciLexerSQL::KeywordSet7;
    // The doubled bracket does not end the name: it runs on to the last bracket, and the quote
    // inside it opens no literal.
    QTest::newRow("quote inside a bracketed name") << StyledRanges{
        {"SELECT", keyword}, {" ", normal}, {"*", op}, {" ", normal},          {"FROM", keyword},
        {" ", normal},       {"hr", name},  {".", op}, {"[Pay]]Roll's]", name}};
    QTest::newRow("code after a bracketed name with a quote") << StyledRanges{
        {"SELECT", keyword}, {" ", normal},   {"[it's]", name}, {" ", normal},        {"=", op},
        {" ", normal},       {"'a'", string}, {" ", normal},    {"-- x", lineComment}};
    QTest::newRow("escaped bracket then a quote")
        << StyledRanges{{"SELECT", keyword}, {" ", normal}, {"[x]]']", name}, {" ", normal},
                        {"+", op},           {" ", normal}, {"'y'", string}};
    QTest::newRow("double quote and comment marks inside a name")
        << StyledRanges{{"[a\"b--/*c]", name}, {" ", normal}, {"/* c */", comment}};
    QTest::newRow("bracketed keyword is a name")
        << StyledRanges{{"SELECT", keyword}, {" ", normal}, {"[select]", name}, {" ", normal},
                        {"FROM", keyword},   {" ", normal}, {"[from]", name}};
    QTest::newRow("name over a line end")
        << StyledRanges{{"SELECT", keyword}, {" ", normal}, {"[a\n'b]", name}, {" ", normal},
                        {"FROM", keyword},   {" ", normal}, {"t", name}};
    // Without a closing bracket the name runs to the end of the text, across the line end.
    QTest::newRow("name left open") << StyledRanges{{"SELECT", keyword}, {" ", normal}, {"[a'b\nc", name}};
    QTest::newRow("bracket inside a literal")
        << StyledRanges{{"PRINT", keyword}, {" ", normal}, {"'a[b'", string}, {" ", normal},
                        {"+", op},          {" ", normal}, {"[c]", name}};
    QTest::newRow("doubled quote and a bracket inside a literal") << StyledRanges{
        {"PRINT", keyword}, {" ", normal}, {"'it''s ]'", string}, {" ", normal}, {"[d]", name}};
    QTest::newRow("bracket inside a double-quoted text") << StyledRanges{
        {"SELECT", keyword}, {" ", normal}, {"\"a[b\"", quoted}, {" ", normal}, {"[c]", name}};
    // The reverse case: inside a comment a bracket opens no name, so SELECT after the comment is a
    // keyword again.
    QTest::newRow("bracket inside a block comment") << StyledRanges{
        {"/* [x\ny */", comment}, {" ", normal}, {"SELECT", keyword}, {" ", normal}, {"1", number}};
    QTest::newRow("bracket inside a line comment")
        << StyledRanges{{"-- [x\n", lineComment}, {"SELECT", keyword}, {" ", normal}, {"'y'", string}};
    QTest::newRow("literal over a line end")
        << StyledRanges{{"PRINT", keyword}, {" ", normal}, {"'a\n[b'", string}, {" ", normal}, {"[c]", name}};
    QTest::newRow("functions, types and procedures") << StyledRanges{
        {"EXEC", keyword},   {" ", normal},   {"sp_help", procedure}, {";", op},     {" ", normal},
        {"SELECT", keyword}, {" ", normal},   {"CAST", function},     {"(", op},     {"1.5", number},
        {" ", normal},       {"AS", keyword}, {" ", normal},          {"int", type}, {")", op}};
}

// What the highlighter makes of text typed into the editor, key by key: each range of the
// text in its style.
void TestEditorAssist::highlighting()
{
    QFETCH(StyledRanges, ranges);
    TFrmReview &w = *m_window;
    QString text;
    for (const auto &range : ranges)
        text += range.first;
    // The simulated keys are meant for the editor, so it takes the focus before the typing starts.
    w.Memo->setFocus();
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(w.Memo, Qt::Key_Return);
        else
            QTest::keyClicks(w.Memo, QString(c));
        // Styled as the editor styles while it is typed into: from the changed line on.
        w.Memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    }
    // Makes sure the editor added or changed nothing while typing, such as a different line end.
    // Any extra character would shift the positions compared below.
    QCOMPARE(w.Memo->text(), text);
    QStringList wrong;
    int position = 0;
    for (const auto &[part, style] : ranges) {
        // Scintilla counts positions in bytes of UTF-8, so the length of a range is taken from its
        // encoded form and not from the QString.
        const int length = int(part.toUtf8().size());
        for (int i = position; i < position + length; ++i) {
            const int shown = int(w.Memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i));
            if (shown != style) {
                wrong << QStringLiteral("\"%1\" at %2: %3, not %4")
                             .arg(part)
                             .arg(i - position)
                             .arg(w.SynSQLSyn1->description(shown), w.SynSQLSyn1->description(style));
                // One entry for each wrong range is enough. The position still moves on by the
                // full length, so later ranges are checked at the right place.
                break;
            }
        }
        position += length;
    }
    // The mismatches are gathered first, so one run shows all wrong ranges of a row together.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

// A quote typed into a name of a text already shown changes nothing after the name; a bracket
// opened after it makes the rest a name, on the lines below too, until it is taken back.
void TestEditorAssist::highlightingAfterAnEdit()
{
    TFrmReview &w = *m_window;
    w.Memo->setText("SELECT * FROM hr.[PayRolls]\nWHERE x = 'a'");
    // Has the whole text styled before reading, so the answer does not depend on what has been
    // painted so far. Line and index count from zero.
    const auto styleOf = [&w](int line, int index) {
        w.Memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        return int(w.Memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                         w.Memo->positionFromLineIndex(line, index)));
    };
    QCOMPARE(styleOf(1, 0), int(QsciLexerSQL::Keyword));
    w.Memo->setFocus();
    // Index 25 lies between the last l and the s of PayRolls: the name's opening bracket is at 17
    // and its closing one at 26.
    w.Memo->setCursorPosition(0, 25);
    QTest::keyClicks(w.Memo, "'");
    QCOMPARE(w.Memo->text(0), QStringLiteral("SELECT * FROM hr.[PayRoll's]\n"));
    QCOMPARE(styleOf(0, 25), int(QsciLexerSQL::Identifier));
    QCOMPARE(styleOf(1, 0), int(QsciLexerSQL::Keyword));
    QCOMPARE(styleOf(1, 10), int(QsciLexerSQL::SingleQuotedString));
    // With the quote added the line is 28 characters long, so this is its end, right after the
    // closing bracket.
    w.Memo->setCursorPosition(0, 28);
    QTest::keyClicks(w.Memo, "[");
    QCOMPARE(styleOf(0, 28), int(QsciLexerSQL::Identifier));
    QCOMPARE(styleOf(1, 0), int(QsciLexerSQL::Identifier));
    // Index 11 is the a inside the literal. The open name swallows the quotes around it, so the
    // letter is no longer styled as a string.
    QCOMPARE(styleOf(1, 11), int(QsciLexerSQL::Identifier));
    QTest::keyClick(w.Memo, Qt::Key_Backspace);
    QCOMPARE(styleOf(1, 0), int(QsciLexerSQL::Keyword));
    QCOMPARE(styleOf(1, 10), int(QsciLexerSQL::SingleQuotedString));

    // The source pane shares the highlighter.
    w.mmProcSrc->setText("EXEC [it's] 'x'");
    w.mmProcSrc->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    // Position 8 is the quote inside [it's], and position 13 is the x of the literal that follows.
    QCOMPARE(int(w.mmProcSrc->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 8)),
             int(QsciLexerSQL::Identifier));
    QCOMPARE(int(w.mmProcSrc->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 13)),
             int(QsciLexerSQL::SingleQuotedString));
}

void TestEditorAssist::undoAfterTemplate()
{
    connectTo("HR");
    TFrmReview &w = *m_window;
    w.Memo->setText("select 1\r\nselect 2");
    // Marks the text as unchanged, so that replacing it raises no question.
    w.Memo->setModified(false);
    w.btnAss->click();
    w.tvAss->setCurrentItem(assistantNode("hr.Order ]Notes"));
    m_assist->btnDel->click();
    QCOMPARE(w.Memo->text(),
             QStringLiteral("DELETE FROM [hr].[Order ]]Notes]\r\nWHERE <Search conditions,,>"));
    // A template just inserted counts as unchanged text, so another one may replace it without
    // asking.
    QVERIFY(!w.Memo->isModified());
    // A single undo brings back the whole former text, so the replacement must be one undo step
    // and must not empty the undo history.
    w.Memo->undo();
    QCOMPARE(w.Memo->text(), QStringLiteral("select 1\r\nselect 2"));
    w.Memo->redo();
    QCOMPARE(w.Memo->text(),
             QStringLiteral("DELETE FROM [hr].[Order ]]Notes]\r\nWHERE <Search conditions,,>"));
    QCOMPARE(m_boxes, QStringList());
}

void TestEditorAssist::changedTextAsksFirst()
{
    TFrmReview &w = *m_window;
    w.Memo->setText("select 1");
    w.Memo->setModified(false);
    // Real typing is used because it sets the modified state, which is what triggers the question.
    QTest::keyClicks(w.Memo, "x");
    QVERIFY(w.Memo->isModified());
    const QString typed = w.Memo->text();
    // The answerer below captures this by reference, so changing it switches the reply from No to
    // Yes between the calls.
    int answer = QMessageBox::No;
    QString question;
    ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
        question = qobject_cast<QMessageBox *>(box)->text();
        return answer;
    });
    // On No the call returns false and the editor keeps exactly what was typed.
    QVERIFY(!m_assist->ReplaceEditorText("select 2"));
    QCOMPARE(question, QStringLiteral("The SQL text has been changed. Replace it?"));
    QCOMPARE(w.Memo->text(), typed);
    answer = QMessageBox::Yes;
    QVERIFY(m_assist->ReplaceEditorText("select 2"));
    QCOMPARE(w.Memo->text(), QStringLiteral("select 2"));
    // Text loaded and not changed since is replaced without a question.
    question.clear();
    QVERIFY(m_assist->ReplaceEditorText("select 3"));
    QCOMPARE(question, QString());
}

void TestEditorAssist::fieldCompletion()
{
    connectTo("Sales");
    TFrmReview &w = *m_window;
    w.Memo->setText("select * from sales.Customers c, Orders\r\nwhere c.");
    // The columns of all tables in the FROM list are proposed in the order of the tables, not just
    // those of the alias c before the dot.
    QCOMPARE(m_assist->FieldProposals(),
             QStringList({"CustomerID", "Note", "OrderID", "OrderDate", "Total"}));
    // A table without an owner is looked up as dbo. The condition 1 = 0 returns no rows, just the
    // column descriptions.
    QCOMPARE(m_server.callTexts(), QStringList({"SELECT * FROM [sales].[Customers] WHERE 1 = 0",
                                                "SELECT * FROM [dbo].[Orders] WHERE 1 = 0"}));
    // The columns are kept: no query the second time.
    m_server.clearCalls();
    w.Memo->setText("select * from Customers, sales.Customers where ");
    // CustomerID is listed once although sales.Customers has it too, and that table's Note follows
    // the columns of dbo.Customers.
    QCOMPARE(m_assist->FieldProposals(),
             QStringList({"CustomerID", "Name", "City", "Country", "Phone", "Note"}));
    // Only dbo.Customers is new here; sales.Customers was already read for the first text.
    QCOMPARE(m_server.callTexts(), QStringList{"SELECT * FROM [dbo].[Customers] WHERE 1 = 0"});

    // Shift+Space shows them; choosing one replaces what was typed after the dot.
    w.Memo->setText("select c.No from sales.Customers c");
    // Index 11 is right after "No". Accepting the proposal must turn c.No into c.Note and not into
    // c.NoNote.
    w.Memo->setCursorPosition(0, 11);
    QTest::keyClick(w.Memo, Qt::Key_Space, Qt::ShiftModifier);
    QVERIFY(w.Memo->isListActive());
    QTest::keyClick(w.Memo, Qt::Key_Return);
    QCOMPARE(w.Memo->text(), QStringLiteral("select c.Note from sales.Customers c"));
}

void TestEditorAssist::tableCompletion()
{
    TFrmReview &w = *m_window;
    // The proposals come from this box, which is filled by hand, so the test needs no connection.
    w.cbTables->addItems({"dbo.Customers", "sales.Customers", "dbo.OrderLines", "dbo.Orders"});
    w.Memo->setText("select * from sales.c");
    // Index 21 is the end of the text. The part typed so far, sales.c, is replaced as a whole by
    // the qualified name.
    w.Memo->setCursorPosition(0, 21);
    QTest::keyClick(w.Memo, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(w.Memo->isListActive());
    QTest::keyClick(w.Memo, Qt::Key_Return);
    QCOMPARE(w.Memo->text(), QStringLiteral("select * from sales.Customers"));
    // A second's pause after "-" shows the list too.
    w.Memo->setText("");
    QTest::keyClicks(w.Memo, "-");
    // The list must not appear at once; the wait below allows up to three seconds for the
    // one-second pause.
    QVERIFY(!w.Memo->isListActive());
    QTRY_VERIFY_WITH_TIMEOUT(w.Memo->isListActive(), 3000);
    w.Memo->cancelList();
}

void TestEditorAssist::findKeys()
{
    TFrmReview &w = *m_window;
    w.Memo->setText("Abc x\r\nabc y ABC");
    w.Memo->setCursorPosition(0, 0);
    QString asked;
    ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
        auto *input = qobject_cast<QInputDialog *>(box);
        // Read before the value is overwritten, so it records what the box proposed: the x
        // selected in the editor.
        asked = input->windowTitle() + u'/' + input->labelText() + u'/' + input->textValue();
        input->setTextValue("abc");
        return int(QDialog::Accepted);
    });
    w.Memo->setSelection(0, 4, 0, 5);
    QTest::keyClick(w.Memo, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(asked, QStringLiteral("Find What/String/x"));
    // The search starts from the selected x, so the Abc before it is passed over and the match is
    // the one on the second line.
    QCOMPARE(w.Memo->selectedText(), QStringLiteral("abc"));
    int line = 0, index = 0;
    w.Memo->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QTest::keyClick(w.Memo, Qt::Key_F2);
    // ABC is a match for abc, so the search ignores case.
    QCOMPARE(w.Memo->selectedText(), QStringLiteral("ABC"));
    // Past the last match the search does not wrap around: the selection collapses to its end.
    QTest::keyClick(w.Memo, Qt::Key_F2);
    QVERIFY(!w.Memo->hasSelectedText());
    w.Memo->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 9);
    // The source view has the same keys.
    w.mmProcSrc->setText("select abc");
    w.mmProcSrc->setCursorPosition(0, 0);
    QTest::keyClick(w.mmProcSrc, Qt::Key_F2);
    QCOMPARE(w.mmProcSrc->selectedText(), QStringLiteral("abc"));
}

void TestEditorAssist::ctrlClick()
{
    connectTo("Sales");
    TFrmReview &w = *m_window;
    w.SetActivePage(w.tsSQL);
    w.Memo->setText("select * from Orders o join sales.OpenOrders x join guest.Orders");
    // Ctrl+clicks the character at the given position. The point is halfway between its left edge
    // and that of the next character, and half a line down, so it falls inside the character in
    // any font.
    const auto click = [&](int position) {
        const auto x = [&](int at) {
            return int(w.Memo->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, at));
        };
        const int y = int(w.Memo->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, position));
        const int height = int(w.Memo->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0));
        // The event goes to the viewport, since in a scroll area that is the widget which receives
        // the mouse.
        QTest::mouseClick(w.Memo->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          QPoint((x(position) + x(position + 1)) / 2, y + height / 2));
    };
    // Position 16 lies inside the first Orders, which covers 14 to 19. Written without an owner,
    // it leads to dbo.Orders, and the page with the object tree comes to the front.
    click(16);
    QCOMPARE(w.pgCtrl->currentWidget(), w.tsProcs);
    QCOMPARE(w.tvSP->currentItem()->text(0), QStringLiteral("dbo.Orders"));
    // Position 36 lies inside OpenOrders, so a click on the object part also takes the owner
    // before the dot into account.
    click(36);
    QCOMPARE(w.tvSP->currentItem()->text(0), QStringLiteral("sales.OpenOrders"));
    // A name of an owner without such an object finds nothing.
    click(60);
    // Position 60 lies in guest.Orders. The search does not fall back to dbo.Orders, and the
    // former selection stays.
    QCOMPARE(w.tvSP->currentItem()->text(0), QStringLiteral("sales.OpenOrders"));
}

void TestEditorAssist::openScriptFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // what the editor shows; empty when the file is refused
    QTest::addColumn<QString>("error"); // the start of the message of a refused file
    const QString text = QStringLiteral("select 'caf\u00E9'\r\nselect 2\r\n");
    // The readable rows hold the same text in different encodings. The é is the single byte E9
    // here and the two bytes C3 A9 in UTF-8.
    QTest::newRow("windows-1252") << QByteArray("select 'caf\xE9'\r\nselect 2\r\n") << text << QString();
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBFselect 'caf\xC3\xA9'\r\nselect 2\r\n") << text
                                     << QString();
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    // Each QChar is one 16-bit unit. Little-endian puts the low byte first, so é becomes E9 00,
    // and big-endian gives 00 E9.
    for (const QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("utf-16 little-endian") << le << text << QString();
    QTest::newRow("utf-16 big-endian") << be << text << QString();
    // The editor would end the text at the NUL: the file is refused, not shown cut.
    QTest::newRow("NUL byte") << QByteArray("select 1\r\nselect '\0' + 'tail'\r\n", 31) << QString()
                              << QStringLiteral("The file \"%1\" holds a NUL character (line 2)");
    QTest::newRow("utf-16 without mark") << QByteArray("s\0e\0l\0", 6) << QString()
                                         << QStringLiteral("The file \"%1\" holds a NUL character (line 1)");
}

void TestEditorAssist::openScriptFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, error);
    TFrmReview &w = *m_window;
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sql");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before the window opens it, so that the bytes are on disk and not left in a buffer.
    file.close();
    QString title;
    // Plays the user in the file dialog: notes its title, selects the prepared file and accepts.
    ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
        auto *dialog = qobject_cast<QFileDialog *>(box);
        title = dialog->windowTitle();
        dialog->selectFile(path);
        return int(QDialog::Accepted);
    });
    w.Memo->setText("select 1");
    // Unchanged text brings up no question about replacing it. The answerer above can handle just
    // a file dialog, so a message box would break it.
    w.Memo->setModified(false);
    QVERIFY(w.miOpenscriptfile->isEnabled());
    w.miOpenscriptfile->trigger();
    QCOMPARE(title, QStringLiteral("Select a file"));
    if (!error.isEmpty()) {
        // A refused file gives exactly one error and leaves the editor's text as it was. The list
        // is cleared afterwards because cleanup expects it to be empty.
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().startsWith(error.arg(path)), qPrintable(m_errors.first()));
        m_errors.clear();
        QCOMPARE(w.Memo->text(), QStringLiteral("select 1"));
        return;
    }
    QCOMPARE(w.Memo->text(), text);
    // Opening a file can be undone in one step, like inserting a template.
    w.Memo->undo();
    QCOMPARE(w.Memo->text(), QStringLiteral("select 1"));
}

BRONTAL_TEST_MAIN(TestEditorAssist)
#include "tst_editor_assist.moc"

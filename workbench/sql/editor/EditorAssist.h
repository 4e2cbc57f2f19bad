#pragma once

#include "db/ObjectName.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class QsciScintilla;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class TFrmReview;

// The help the main window's SQL editor gets: the assistant tree beside it with the four
// statement templates, completion of table and column names, the find keys, Ctrl+click to
// an object of the object tree, "Open script file..." and dropping tree nodes into the text.
// The find keys and Ctrl+click serve the object source view too.
class TEditorAssist : public QObject
{
    Q_OBJECT
public:
    explicit TEditorAssist(TFrmReview &window);

    // The template buttons under the assistant tree: "Insert", "Update", "Delete", "Execute".
    QToolButton *btnIns = nullptr;
    QToolButton *btnUpd = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnExe = nullptr;

    void btnAssClick();
    void tvAssExpanding(QTreeWidgetItem *node);
    void tvAssChange();
    // The four template buttons and the object tree's four template items; the sender's tag
    // picks the template, its kind the tree.
    void mipDeleteClick(QObject *Sender);
    // Table names (Ctrl+Space, a second after "-") and the columns of the tables named in the
    // text (Shift+Space, a second after ".").
    void scpTablesExecute();
    void scpFieldsExecute();
    // The column names completion offers after ".": of every table or view the text names.
    QStringList FieldProposals();
    // Searches forward from the caret, letter case ignored, and selects the match; without
    // one it beeps and collapses the selection to its end.
    void DoSearchReplaceText(QsciScintilla *editor, const QString &text);
    // Ctrl+click: the object tree node of the word at the position, shown on its page.
    void GoToObjectAt(QsciScintilla *editor, const QPoint &pos);
    void miOpenscriptfile222Click();
    // Replaces the editor's whole text as one step that undo takes back; text the user has
    // changed since it was loaded is replaced only after the question. Returns false when
    // the user kept it.
    bool ReplaceEditorText(const QString &text);

    int AssistantWidth = 0;
    const QString &FindText() const { return m_findText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFrmReview &m_window;
    QTimer *m_tablesTimer = nullptr;
    QTimer *m_fieldsTimer = nullptr;
    QString m_findText;
    // Column names per table, asked once per connection.
    QHash<QString, QStringList> m_fieldCache;

    bool editorKeyDown(QsciScintilla *editor, QKeyEvent *key);
    void showList(int id, const QStringList &entries, const QString &endChars, int lines);
    void listChosen(int id, const QString &entry);
    QStringList fieldsOf(const db::ObjectName &table);
};

// Builds the editor assistance on the main window and wires it to it.
TEditorAssist *installEditorAssist(TFrmReview &window);

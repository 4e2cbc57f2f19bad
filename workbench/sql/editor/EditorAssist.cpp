#include "workbench/sql/editor/EditorAssist.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/ScriptFile.h"
#include "workbench/sql/editor/EditorRules.h"
#include "workbench/tree/ObjectTree.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <Qsci/qsciscintilla.h>

namespace
{
constexpr int TablesList = 1;
constexpr int FieldsList = 2;
const QString TablesEndChars = QStringLiteral("[]()");
const QString FieldsEndChars = QStringLiteral("()[].");
// The width the assistant panel has in the form.
constexpr int DesignAssistantWidth = 221;

// Owner and name of an assistant node.
constexpr int NameRole = Qt::UserRole;
// Set once a node's children were read.
constexpr int LoadedRole = Qt::UserRole + 1;

int level(const QTreeWidgetItem *node)
{
    int n = 0;
    for (const QTreeWidgetItem *up = node->parent(); up; up = up->parent())
        ++n;
    return n;
}

QString nameKey(const db::ObjectName &name)
{
    return name.owner.toLower() + u'.' + name.name.toLower();
}
} // namespace

TEditorAssist::TEditorAssist(TFrmReview &window) : QObject(&window), m_window(window)
{
    TFrmReview &w = m_window;
    QsciScintilla *memo = w.Memo;
    setObjectName(QStringLiteral("EditorAssist"));

    // The editor: line numbers in the gutter, tab accepted, drag-and-drop editing.
    for (QsciScintilla *editor : {w.Memo, w.mmProcSrc}) {
        editor->setMarginLineNumbers(0, true);
        editor->setMarginWidth(0, QStringLiteral("000000"));
        editor->installEventFilter(this);
        editor->viewport()->installEventFilter(this);
    }
    memo->SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, 1);
    memo->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, QsciScintilla::SC_ORDER_CUSTOM);

    // The assistant: a tree and the four template buttons under it.
    w.tvAss->setObjectName(QStringLiteral("tvAss"));
    w.tvAss->setStyleSheet(QStringLiteral("QTreeWidget { background: silver; }"));
    w.tvAss->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w.tvAss->setSelectionBehavior(QAbstractItemView::SelectRows);
    w.tvAss->setDragEnabled(true);
    w.tvAss->setDragDropMode(QAbstractItemView::DragOnly);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    struct Template {
        QToolButton **button;
        const char *name;
        const char *caption;
        const char *hint;
        int tag;
    };
    const Template templates[] = {
        {&btnIns, "btnIns", "Insert", "Insert script", 1},
        {&btnUpd, "btnUpd", "Update", "Update script", 2},
        {&btnDel, "btnDel", "Delete", "Delete script", 3},
        {&btnExe, "btnExe", "Execute", "Execute script", 4},
    };
    for (const Template &t : templates) {
        auto *button = new QToolButton(w.pnlSQLAss);
        button->setObjectName(QString::fromLatin1(t.name));
        button->setText(QString::fromLatin1(t.caption));
        button->setToolTip(QString::fromLatin1(t.hint));
        button->setAutoRaise(true);
        button->setProperty("tag", t.tag);
        button->setEnabled(false);
        buttons->addWidget(button);
        *t.button = button;
        connect(button, &QToolButton::clicked, this,
                guard([this, button] { mipDeleteClick(button); }, button));
    }
    w.layAss->addLayout(buttons);
    for (QAction *item : {w.mipInsert, w.mipUpdate, w.mipDelete, w.mipExeScript})
        w.SetToolEntry(item, [this, item](const QString &) { mipDeleteClick(item); });

    connect(w.btnAss, &QToolButton::clicked, this, guard([this] { btnAssClick(); }, w.btnAss));
    connect(w.tvAss, &QTreeWidget::itemExpanded, this,
            guard([this](QTreeWidgetItem *node) { tvAssExpanding(node); }, w.tvAss));
    connect(w.tvAss, &QTreeWidget::currentItemChanged, this, guard([this] { tvAssChange(); }, w.tvAss));
    // The form starts with the assistant hidden; showing it gives it the design width.
    AssistantWidth = DesignAssistantWidth;
    w.Splitter1->handle(1)->setEnabled(w.btnAss->isChecked());

    // Completion: the key, or a second's pause after "-" (tables) or "." (columns).
    m_tablesTimer = new QTimer(this);
    m_fieldsTimer = new QTimer(this);
    for (QTimer *timer : {m_tablesTimer, m_fieldsTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(1000);
    }
    connect(m_tablesTimer, &QTimer::timeout, this, guard([this] { scpTablesExecute(); }, memo));
    connect(m_fieldsTimer, &QTimer::timeout, this, guard([this] { scpFieldsExecute(); }, memo));
    connect(memo, &QsciScintilla::SCN_CHARADDED, this, [this](int ch) {
        if (ch == '-')
            m_tablesTimer->start();
        else if (ch == '.')
            m_fieldsTimer->start();
    });
    connect(memo, &QsciScintilla::userListActivated, this,
            guard([this](int id, const QString &entry) { listChosen(id, entry); }, memo));
    // Column names are asked again after each connect.
    for (auto signal : {&db::Connection::afterConnect, &db::Connection::afterDisconnect})
        connect(w.Connect, signal, this, [this] { m_fieldCache.clear(); });

    w.SetToolEntry(w.miOpenscriptfile, [this](const QString &) { miOpenscriptfile222Click(); });
}

// ---- the assistant

void TEditorAssist::btnAssClick()
{
    TFrmReview &w = m_window;
    QSplitter *splitter = w.Splitter1;
    if (w.btnAss->isChecked()) {
        w.tvAss->clear();
        auto *tables = new QTreeWidgetItem(w.tvAss, {QStringLiteral("Tables/Views")});
        const quint8 kinds = w.mipSysTbl->isChecked() ? 15 : 6;
        for (const db::ObjectName &name : getTableViewNames(*w.Connect, kinds)) {
            auto *node =
                new QTreeWidgetItem(tables, {catalogEntry(name.owner, name.name, w.FOpts->ShowOwner)});
            node->setData(0, NameRole, QVariant::fromValue(name));
            node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        auto *procedures = new QTreeWidgetItem(w.tvAss, {QStringLiteral("Procedures/Functions")});
        for (const QString &sql : {procedureListStatement(w.FOpts->AvoidDtProc), functionListStatement()}) {
            QList<db::ObjectName> names;
            readCatalogRows(*w.Connect, sql, names);
            sortCatalogRows(names);
            for (const db::ObjectName &name : names) {
                auto *node = new QTreeWidgetItem(procedures, {catalogEntry(name.owner, name.name, true)});
                node->setData(0, NameRole, QVariant::fromValue(name));
                node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            }
        }
        for (QTreeWidgetItem *root : {tables, procedures}) {
            root->setData(0, LoadedRole, true);
            root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
        }
        w.pnlSQLAss->show();
        QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        splitter->setSizes({qMax(0, total - AssistantWidth), AssistantWidth});
        splitter->handle(1)->setEnabled(true);
        tvAssChange();
    } else {
        if (w.pnlSQLAss->isVisible() && w.pnlSQLAss->width() > 0)
            AssistantWidth = w.pnlSQLAss->width();
        splitter->handle(1)->setEnabled(false);
        w.pnlSQLAss->hide();
    }
}

void TEditorAssist::tvAssExpanding(QTreeWidgetItem *node)
{
    if (node->data(0, LoadedRole).toBool())
        return;
    const auto name = node->data(0, NameRole).value<db::ObjectName>();
    for (const QString &column : GetColumnList(*m_window.Connect, name))
        new QTreeWidgetItem(node, {column});
    node->setData(0, LoadedRole, true);
}

void TEditorAssist::tvAssChange()
{
    const QTreeWidgetItem *node = m_window.tvAss->currentItem();
    const bool object = node && level(node) == 1;
    const bool table = object && node->parent() == m_window.tvAss->topLevelItem(0);
    for (QToolButton *button : {btnIns, btnUpd, btnDel})
        button->setEnabled(table);
    btnExe->setEnabled(object && !table);
}

// ---- templates

void TEditorAssist::mipDeleteClick(QObject *Sender)
{
    TFrmReview &w = m_window;
    const bool fromObjectTree = qobject_cast<QAction *>(Sender) != nullptr;
    QTreeWidget *tree = fromObjectTree ? w.tvSP : w.tvAss;
    QTreeWidgetItem *node = tree->currentItem();
    if (!node)
        return;
    const db::ObjectName name =
        fromObjectTree ? w.FTree->objectOf(node)->ObjName : node->data(0, NameRole).value<db::ObjectName>();
    if (name.isEmpty())
        return;
    QString text;
    switch (Sender->property("tag").toInt()) {
    case 1:
        text = BuildInsertTemplate(*w.Connect, name);
        break;
    case 2:
        text = BuildUpdateTemplate(*w.Connect, name);
        break;
    case 3:
        text = BuildDeleteTemplate(name);
        break;
    case 4:
        text = BuildExecTemplate(*w.Connect, name);
        break;
    default:
        return;
    }
    if (ReplaceEditorText(text))
        w.SetActivePage(w.tsSQL);
}

bool TEditorAssist::ReplaceEditorText(const QString &text)
{
    QsciScintilla *memo = m_window.Memo;
    if (memo->isModified() && !memo->text().trimmed().isEmpty() &&
        ModalBox::message(m_window.mainWidget(), QMessageBox::Question,
                          QStringLiteral("The SQL text has been changed. Replace it?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    memo->beginUndoAction();
    memo->selectAll();
    if (text.isEmpty())
        memo->removeSelectedText();
    else
        memo->replaceSelectedText(text);
    memo->endUndoAction();
    memo->SendScintilla(QsciScintilla::SCI_GOTOPOS, 0);
    memo->setModified(false);
    return true;
}

// ---- completion

// The text of the caret's line up to the caret, and the caret's position.
static QString textBeforeCaret(QsciScintilla *memo, long &pos)
{
    pos = memo->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long lineStart = memo->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                               memo->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, pos));
    return memo->text(int(lineStart), int(pos));
}

void TEditorAssist::showList(int id, const QStringList &entries, const QString &endChars, int lines)
{
    QsciScintilla *memo = m_window.Memo;
    long pos = 0;
    const QString before = textBeforeCaret(memo, pos);
    const QStringList matching = matchingEntries(entries, tokenBefore(before, int(before.size()), endChars));
    if (matching.isEmpty())
        return;
    memo->SendScintilla(QsciScintilla::SCI_AUTOCSETMAXHEIGHT, lines);
    memo->showUserList(id, matching);
}

void TEditorAssist::scpTablesExecute()
{
    m_tablesTimer->stop();
    showList(TablesList, m_window.tableNames(), TablesEndChars, 20);
}

QStringList TEditorAssist::fieldsOf(const db::ObjectName &table)
{
    const QString key = nameKey(table);
    auto cached = m_fieldCache.constFind(key);
    if (cached == m_fieldCache.constEnd())
        cached = m_fieldCache.insert(key, m_window.Connect->fieldNames(table));
    return *cached;
}

QStringList TEditorAssist::FieldProposals()
{
    QList<QStringList> perTable;
    for (const db::ObjectName &table : tablesNamedInText(m_window.Memo->text(), *m_window.FObjects))
        perTable << fieldsOf(table);
    return mergeFieldNames(perTable);
}

void TEditorAssist::scpFieldsExecute()
{
    m_fieldsTimer->stop();
    showList(FieldsList, FieldProposals(), FieldsEndChars, 12);
}

void TEditorAssist::listChosen(int id, const QString &entry)
{
    QsciScintilla *memo = m_window.Memo;
    long pos = 0;
    const QString before = textBeforeCaret(memo, pos);
    const QString token =
        tokenBefore(before, int(before.size()), id == TablesList ? TablesEndChars : FieldsEndChars);
    memo->SendScintilla(QsciScintilla::SCI_SETSEL, pos - token.toUtf8().size(), pos);
    memo->replaceSelectedText(entry);
}

// ---- find keys and Ctrl+click

void TEditorAssist::DoSearchReplaceText(QsciScintilla *editor, const QString &text)
{
    const QByteArray what = text.toUtf8();
    const long from = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long length = editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    long found = -1;
    if (!what.isEmpty()) {
        editor->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, from, length);
        editor->SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, 0);
        found = editor->SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, what.size(), what.constData());
    }
    if (found >= 0) {
        editor->SendScintilla(QsciScintilla::SCI_SETSEL, found,
                              editor->SendScintilla(QsciScintilla::SCI_GETTARGETEND));
        return;
    }
    QApplication::beep();
    const long end = editor->SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);
    editor->SendScintilla(QsciScintilla::SCI_SETSEL, end, end);
}

void TEditorAssist::GoToObjectAt(QsciScintilla *editor, const QPoint &pos)
{
    const long position = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINTCLOSE, pos.x(), pos.y());
    if (position < 0)
        return;
    const long line = editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position);
    const long lineStart = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const QString before = editor->text(int(lineStart), int(position));
    const QString key = objectNodeKey(nameAt(editor->text(int(line)), int(before.size())));
    if (key.isEmpty())
        return;
    TFrmReview &w = m_window;
    for (QTreeWidgetItemIterator it(w.tvSP); *it; ++it) {
        if ((*it)->text(0).toUpper() == key) {
            if (w.pgCtrl->currentWidget() != w.tsProcs)
                w.SetActivePage(w.tsProcs);
            w.tvSP->setCurrentItem(*it);
            return;
        }
    }
}

bool TEditorAssist::editorKeyDown(QsciScintilla *editor, QKeyEvent *key)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (editor == m_window.Memo) {
        if (key->key() != Qt::Key_Minus && key->key() != Qt::Key_Period) {
            m_tablesTimer->stop();
            m_fieldsTimer->stop();
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
            scpTablesExecute();
            return true;
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ShiftModifier) {
            scpFieldsExecute();
            return true;
        }
    }
    if (key->key() == Qt::Key_F2 && !ctrl) {
        DoSearchReplaceText(editor, m_findText);
        return true;
    }
    if (!ctrl)
        return false;
    editor->viewport()->setCursor(Qt::PointingHandCursor);
    if (key->key() == Qt::Key_A) {
        editor->selectAll();
        return true;
    }
    if (key->key() == Qt::Key_F) {
        QInputDialog ask(m_window.mainWidget());
        ask.setWindowTitle(QStringLiteral("Find What"));
        ask.setLabelText(QStringLiteral("String"));
        ask.setTextValue(editor->selectedText());
        if (ModalBox::exec(&ask) == QDialog::Accepted) {
            m_findText = ask.textValue();
            DoSearchReplaceText(editor, m_findText);
        }
        return true;
    }
    return false;
}

// ---- script files

void TEditorAssist::miOpenscriptfile222Click()
{
    QFileDialog dialog(m_window.mainWidget(), QStringLiteral("Select a file"));
    dialog.setNameFilters({QStringLiteral("SQL files(*.sql)"), QStringLiteral("All files(*.*)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ModalBox::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ReplaceEditorText(readScriptFile(dialog.selectedFiles().constFirst()));
}

// ---- events of the editors

bool TEditorAssist::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        // Nothing else is looked at: the editors may be on their way out.
        return QObject::eventFilter(watched, event);
    }
    TFrmReview &w = m_window;
    QsciScintilla *editor = nullptr;
    for (QsciScintilla *e : {w.Memo, w.mmProcSrc}) {
        if (watched == e || watched == e->viewport())
            editor = e;
    }
    if (!editor)
        return QObject::eventFilter(watched, event);
    try {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == editor && editorKeyDown(editor, static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::KeyRelease:
            if (watched == editor)
                editor->viewport()->setCursor(Qt::IBeamCursor);
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (watched == editor->viewport() && (mouse->modifiers() & Qt::ControlModifier)) {
                GoToObjectAt(editor, mouse->position().toPoint());
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            if (editor != w.Memo || watched != editor->viewport())
                break;
            auto *drop = static_cast<QDropEvent *>(event);
            auto *tree = qobject_cast<QTreeWidget *>(drop->source());
            if (tree != w.tvAss && tree != w.tvSP && tree != w.tvDeps)
                break;
            // The caret follows the mouse; the drop puts the node's text there, and the
            // clipboard keeps what it held.
            const QPoint at = drop->position().toPoint();
            const long pos = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINT, at.x(), at.y());
            editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, pos);
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (event->type() == QEvent::Drop) {
                const QTreeWidgetItem *node = tree->currentItem();
                editor->replaceSelectedText(node ? node->text(0) : QString());
                editor->setFocus();
            }
            return true;
        }
        default:
            break;
        }
    } catch (...) {
        reportAppException(watched, std::current_exception());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TEditorAssist *installEditorAssist(TFrmReview &window)
{
    return new TEditorAssist(window);
}

#include "workbench/data/TableDataView.h"

#include "db/Connection.h"
#include "db/RecordsetModel.h"
#include "db/TableFetch.h"
#include "platform/ModalBox.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/data/FieldEditors.h"
#include "workbench/data/FrmChkList.h"
#include "workbench/data/FrmFltr.h"
#include "workbench/data/GridDelegate.h"
#include "workbench/data/TableDataRules.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>

namespace
{

QList<TableDataView *> &liveViews()
{
    static QList<TableDataView *> views;
    return views;
}

// Paints rows with pending batch changes in their colours.
class PendingRowDelegate : public GridDelegate
{
public:
    PendingRowDelegate(std::function<db::LockType()> lockType, QObject *parent)
        : GridDelegate(parent), m_lockType(std::move(lockType))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto status = db::RecordStatus(index.data(db::RecordsetModel::RecordStatusRole).toInt());
        const QColor colour = PendingRowColour(m_lockType(), status);
        if (colour.isValid())
            option->backgroundBrush = colour;
    }

private:
    std::function<db::LockType()> m_lockType;
};

const QString DeleteRecordQuestion = QStringLiteral("Delete record?");

// The form view's editors show the edit text, as the grid's cell editors do, and give back
// only what the user changed, as text read for the field's type: leaving an editor untouched
// sends nothing, and each field reads back the form it shows.
class FormViewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(text);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            memo->setPlainText(text);
        // The text as the editor holds it (a memo keeps lines, not their ends).
        editor->setProperty(ShownText, editorText(editor));
        editor->setProperty(ValueText, text);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QString text = editorText(editor);
        if (text == editor->property(ShownText).toString())
            return;
        editor->setProperty(ShownText, text);
        // The line ends the user did not type are given back as the value had them.
        if (qobject_cast<QPlainTextEdit *>(editor))
            text = RestoreLineEnds(editor->property(ValueText).toString(), text);
        // Text the field cannot take is refused (the model says why); the editor shows again
        // the value kept.
        if (!model->setData(index, text))
            setEditorData(editor, index);
    }

private:
    static constexpr const char *ShownText = "shownText";
    static constexpr const char *ValueText = "valueText";

    static QString editorText(QWidget *editor)
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            return line->text();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            return memo->toPlainText();
        return QString();
    }
};

} // namespace

TableDataView::TableDataView(const TableDataControls &controls, TFrmFltr *filter, TFrmChkList *chooser,
                             TableDataPlace place, QWidget *window)
    : QObject(window), m_c(controls), m_filter(filter), m_chooser(chooser), m_place(place), m_window(window),
      m_table(std::make_shared<db::Recordset>())
{
    liveViews().append(this);
    if (m_c.cbLock && m_c.cbLock->currentIndex() >= 0)
        m_lockType = db::LockType(m_c.cbLock->currentIndex());
    if (WorkbenchHost *host = Workbench()) {
        m_session = &host->sessionConnection();
        // Closing the session closes its tables; whoever closes it has asked about pending
        // changes first. A lost link closes nothing: the rows read stay (a read under way ends
        // with the failure and says so), and so do pending changes, to be sent once connected
        // again.
        connect(m_session, &db::Connection::afterDisconnect, this, [this] {
            if (m_session && !m_session->isOpen() && !m_session->wasLost()) {
                m_fetch->stop();
                m_table->close();
            }
        });
    }
    m_fetch = new db::TableFetch(m_session, this);
    connect(m_fetch, &db::TableFetch::opened, this,
            guard([this](const db::RecordsetPtr &rows) { adopt(rows); }, m_window));
    connect(m_fetch, &db::TableFetch::finished, this,
            guard([this](bool ok, const QString &message,
                         const db::ErrorList &errors) { fetchFinished(ok, message, errors); },
                  m_window));
    attachGrid();

    if (m_c.cbTables)
        connect(m_c.cbTables, &QComboBox::activated, this, guard([this] { cbTablesChange(); }, m_c.cbTables));
    if (m_c.cbLock)
        connect(m_c.cbLock, &QComboBox::activated, this, guard([this] { cbLockChange(); }, m_c.cbLock));
    const auto click = [this](QAbstractButton *button, void (TableDataView::*handler)()) {
        if (button)
            connect(button, &QAbstractButton::clicked, this,
                    guard([this, handler] { (this->*handler)(); }, button));
    };
    click(m_c.btnUpdBatch, &TableDataView::btnUpdBatchClick);
    click(m_c.btnCancelBatch, &TableDataView::btnCancelBatchClick);
    click(m_c.btnBatchFlt, &TableDataView::btnBatchFltClick);
    click(m_c.btnIdxAppl, &TableDataView::btnIdxApplClick);
    click(m_c.btnShowFields, &TableDataView::btnShowFieldsClick);
    click(m_c.btnViewField, &TableDataView::btnViewFieldClick);
    if (m_c.feIdxFields)
        connect(m_c.feIdxFields, &QLineEdit::returnPressed, this,
                guard([this] { btnIdxApplClick(); }, m_c.feIdxFields));
    for (QLineEdit *edit : {m_c.feIdxFields, m_c.edMaxRec})
        if (edit)
            edit->installEventFilter(this);
    setBatchButtons(false);
}

TableDataView::~TableDataView()
{
    liveViews().removeAll(this);
    // The fetch ends before the grid it fills goes; the model and the editors go with the
    // window, and the table must not call back into them.
    m_fetch->stop();
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
}

bool TableDataView::isFetching() const
{
    return m_fetch->isRunning();
}

db::Connection &TableDataView::connection() const
{
    if (!m_session)
        throw db::DbException(QStringLiteral("The table has no connection"));
    return *m_session;
}

void TableDataView::setFormViewReference(QWidget *area)
{
    m_formReference = area;
}

// The one place where a grid gets its rows.
void TableDataView::attachGrid()
{
    m_model = new db::RecordsetModel(m_table, this);
    QTableView *grid = m_c.grid;
    grid->setModel(m_model);
    setUpDataGrid(grid, new PendingRowDelegate([this] { return m_table->lockType(); }, grid));
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->installEventFilter(this);
    connect(m_model, &db::RecordsetModel::editFailed, this,
            [this](const QString &message, const db::ErrorList &errors) {
                reportAppException(m_c.grid, std::make_exception_ptr(db::DbException(message, errors)));
            });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guard(
                [this](const QModelIndex &current, const QModelIndex &) {
                    if (current.isValid() && current.row() < m_table->recordCount() &&
                        current.row() != m_table->recNo())
                        m_table->setRecNo(current.row());
                },
                grid));

    m_mapper = new QDataWidgetMapper(this);
    m_mapper->setModel(m_model);
    m_mapper->setSubmitPolicy(QDataWidgetMapper::AutoSubmit);
    m_mapper->setItemDelegate(new FormViewDelegate(m_mapper));
}

void TableDataView::closeTable()
{
    m_table->close();
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
}

// The rows of a new read, as soon as their fields are known: the grid, the form view, the
// filter form and the chooser take them, and grow with them.
void TableDataView::adopt(const db::RecordsetPtr &rows)
{
    closeTable();
    m_table = rows;
    db::Recordset *table = rows.get();
    table->setFilterFunction([this](const db::Recordset &rs, db::Recordset::Bookmark row) {
        return !m_filter || m_filter->Accepts(rs, row);
    });
    for (auto before :
         {&db::Recordset::beforeInsert, &db::Recordset::beforePost, &db::Recordset::beforeDelete})
        m_links << connect(table, before, this,
                           [this] { setBatchButtons(m_table->lockType() == db::LockType::BatchOptimistic); });
    m_links << connect(table, &db::Recordset::beforeClose, this, &TableDataView::freeFormView);
    m_links << connect(table, &db::Recordset::currentChanged, m_mapper, &QDataWidgetMapper::setCurrentIndex);
    if (m_carry.keep) {
        // A field of the order that the table no longer has leaves the natural order.
        try {
            table->setIndexFieldNames(m_carry.indexFieldNames);
        } catch (const db::DbException &) {
            m_c.feIdxFields->clear();
        }
        if (m_carry.filtered)
            table->setFiltered(true);
    }
    m_model->setRecordset(rows);
    // (After the model, which shows rows held back before the grid goes to one.)
    m_links << connect(table, &db::Recordset::currentChanged, this, &TableDataView::showCurrentRecord);
    // The same table read again keeps the user's criteria and the chooser's last choice.
    if (m_filter) {
        if (m_carry.keep)
            m_filter->Retarget(table);
        else
            m_filter->SetDataSet(table);
    }
    if (m_chooser && !m_carry.keep)
        m_chooser->SetFields(table);
    buildFormView();
    // The form view's editors wait for the rows, as the grid's editing does.
    if (m_c.sbByField)
        m_c.sbByField->setEnabled(false);
    setBatchButtons(false);
    if (m_place == TableDataPlace::MainPage)
        m_c.feIdxFields->setEnabled(true);
    for (QAbstractButton *button : {m_c.btnShowFields, m_c.btnIdxAppl})
        if (button)
            button->setEnabled(true);
    if (m_c.btnGoSrc)
        m_c.btnGoSrc->setEnabled(!m_c.cbTables->currentText().isEmpty());
    emit tableOpened(true);
}

void TableDataView::fetchFinished(bool ok, const QString &message, const db::ErrorList &errors)
{
    const bool opened = m_table == m_fetch->recordset() && m_table->isOpen();
    if (!opened) {
        reportOpenFailure(std::make_exception_ptr(db::DbException(message, errors)));
        return;
    }
    if (m_c.sbByField)
        m_c.sbByField->setEnabled(ok);
    if (ok && m_carry.keep && m_carry.bookmark >= 0)
        m_table->gotoBookmark(m_carry.bookmark);
    m_carry = {};
    emit fetchEnded(ok);
    if (ok)
        return;
    // The rows that came stay, read-only; the failure is said as an open failure is, a lost
    // link in its own words.
    db::DbException failed(message, errors);
    if (message == db::ConnectionLostMessage)
        failed.setConnectionLost();
    const auto failure = std::make_exception_ptr(failed);
    if (m_place == TableDataPlace::MainPage)
        reportAppException(m_c.cbTables, failure);
    else
        ModalBox::message(m_window, QMessageBox::Warning, message);
}

void TableDataView::reportOpenFailure(std::exception_ptr failure)
{
    m_carry = {};
    if (m_filter)
        m_filter->SetDataSet(nullptr);
    if (m_chooser)
        m_chooser->SetFields(nullptr);
    setBatchButtons(false);
    if (m_place == TableDataPlace::MainPage)
        m_c.feIdxFields->setEnabled(true);
    for (QAbstractButton *button : {m_c.btnShowFields, m_c.btnIdxAppl, m_c.btnGoSrc})
        if (button)
            button->setEnabled(false);
    emit tableOpened(false);
    if (m_place == TableDataPlace::MainPage) {
        reportAppException(m_c.cbTables, failure);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        ModalBox::message(m_window, QMessageBox::Warning, ExceptionMessage(e));
    }
}

void TableDataView::startFetch(const Carry &carry)
{
    m_carry = carry;
    try {
        m_readOn = connection().connectionString();
        m_fetch->start(m_name, m_maxRecords, m_lockType);
    } catch (...) {
        reportOpenFailure(std::current_exception());
    }
}

// The same table read again (after a batch, or under another lock type): the current
// record, the order and the filter stay.
void TableDataView::reopen()
{
    Carry carry;
    carry.keep = true;
    carry.bookmark = m_table->bookmark();
    carry.indexFieldNames = m_table->indexFieldNames();
    carry.filtered = m_table->filtered();
    m_fetch->stop();
    closeTable();
    startFetch(carry);
}

// Whatever moved the current record (a search, a filter or order, a row that came or went), the
// grid's current row is the current record, shown and selected, so that a command on the
// current row acts on the row the user sees.
void TableDataView::showCurrentRecord(int recNo)
{
    QTableView *grid = m_c.grid;
    const QModelIndex current = grid->currentIndex();
    if (recNo < 0 || recNo >= m_model->rowCount() || (current.isValid() && current.row() == recNo))
        return;
    grid->selectionModel()->setCurrentIndex(m_model->index(recNo, qMax(0, current.column())),
                                            QItemSelectionModel::ClearAndSelect);
}

void TableDataView::buildFormView()
{
    if (!m_c.sbByField)
        return;
    const QWidget *reference = m_formReference ? m_formReference.data() : m_c.sbByField;
    const int editorWidth = reference->contentsRect().width() / 2;
    const int labelWidth = reference->fontMetrics().horizontalAdvance(QString(31, u'E'));
    BuildFieldEditors(m_c.sbByField, m_mapper, m_table->fieldInfos(), editorWidth, labelWidth);
    m_mapper->setCurrentIndex(m_table->recNo());
}

void TableDataView::freeFormView()
{
    if (m_c.sbByField)
        FreeFieldEditors(m_c.sbByField, m_mapper);
}

void TableDataView::setBatchButtons(bool enabled)
{
    for (QAbstractButton *button : {m_c.btnUpdBatch, m_c.btnCancelBatch, m_c.btnBatchFlt})
        if (button)
            button->setEnabled(enabled);
    // A dead "Show Modified" button is not left down over a grid of no rows.
    if (!enabled && m_c.btnBatchFlt && m_c.btnBatchFlt->isChecked()) {
        m_c.btnBatchFlt->setChecked(false);
        btnBatchFltClick();
    }
}

void TableDataView::selectOpenTable()
{
    const int index = m_table->isOpen() ? FindTableBoxEntry(m_c.cbTables, m_name) : -1;
    if (index >= 0)
        m_c.cbTables->setCurrentIndex(index);
}

void TableDataView::cbTablesChange()
{
    if (m_c.cbTables->currentText().isEmpty())
        return;
    if (!ReleasePendingEdits()) {
        selectOpenTable();
        return;
    }
    openTable();
}

void TableDataView::openTable()
{
    m_fetch->stop();
    closeTable();
    if (m_c.btnBatchFlt)
        m_c.btnBatchFlt->setChecked(false);
    m_maxRecords = ParseMaxRecords(m_c.edMaxRec->text());
    m_c.feIdxFields->clear();
    connection(); // without a session there is nothing to open: that reaches the handler
    m_name = TableBoxName(m_c.cbTables, m_c.cbTables->currentIndex());
    startFetch({});
}

void TableDataView::cbLockChange()
{
    const int type = m_c.cbLock->currentIndex();
    if (type < 0)
        return;
    if (!m_table->isOpen() && !isFetching()) {
        m_lockType = db::LockType(type);
        return;
    }
    if (type == int(m_lockType))
        return;
    // No (to either question) keeps the table open under its lock type, and the list shows it.
    const auto keep = [this] { m_c.cbLock->setCurrentIndex(int(m_lockType)); };
    if (ModalBox::message(m_window, QMessageBox::Question, ReopenQuestion,
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes ||
        !ReleasePendingEdits()) {
        keep();
        return;
    }
    m_lockType = db::LockType(type);
    setBatchButtons(false);
    reopen();
}

void TableDataView::reportBatchFailure(std::exception_ptr failure)
{
    // The server's errors when it sent any; the failure itself otherwise: a failed batch is
    // never passed over in silence. A lost link is said in its own words.
    try {
        std::rethrow_exception(failure);
    } catch (const db::DbException &e) {
        if (e.connectionLost())
            throw;
    } catch (...) {
    }
    CheckAdoErrors(&connection());
    std::rethrow_exception(failure);
}

void TableDataView::sendBatch()
{
    // Changes kept over a lost link go only where they were read.
    if (connection().isOpen() && !SameServerAndDatabase(connection().connectionString(), m_readOn))
        throw db::DbException(OtherSessionError);
    m_table->updateBatch();
}

void TableDataView::btnUpdBatchClick()
{
    try {
        sendBatch();
    } catch (...) {
        // What could not be sent stays pending, and the buttons stay to send it again.
        reportBatchFailure(std::current_exception());
    }
    setBatchButtons(false);
    reopen();
}

void TableDataView::btnCancelBatchClick()
{
    setBatchButtons(false);
    try {
        m_table->cancelBatch();
    } catch (...) {
        reportBatchFailure(std::current_exception());
    }
}

void TableDataView::btnBatchFltClick()
{
    if (m_c.btnBatchFlt->isChecked()) {
        m_table->setFilterGroup(db::FilterGroup::PendingRecords);
        return;
    }
    // The user's own filter, when in use, stays in force.
    m_table->setFilterGroup(db::FilterGroup::None);
    if (!m_filter || !m_filter->UseFilter())
        m_table->setFiltered(false);
}

void TableDataView::btnIdxApplClick()
{
    const QString names = m_c.feIdxFields->text();
    if (m_place == TableDataPlace::MainPage) {
        m_table->setIndexFieldNames(names);
        return;
    }
    try {
        m_table->setIndexFieldNames(names);
    } catch (const db::DbException &) {
        ModalBox::message(m_window, QMessageBox::Warning, IndexFieldsError);
        m_table->setIndexFieldNames({});
    }
}

void TableDataView::btnShowFieldsClick()
{
    if (m_chooser)
        m_c.feIdxFields->setText(m_chooser->DropDown(m_c.feIdxFields));
}

void TableDataView::btnViewFieldClick()
{
    const bool form = m_c.btnViewField->isChecked();
    m_c.sbByField->setVisible(form);
    m_c.grid->setVisible(!form);
}

void TableDataView::ShowFilter()
{
    if (m_filter)
        ModalBox::exec(m_filter);
}

bool TableDataView::ReleasePendingEdits(PendingRelease why)
{
    if (!m_table->isOpen())
        return true;
    // A new row nobody typed into goes without a word.
    m_table->releaseEdit();
    const int count = m_table->pendingCount();
    if (count == 0)
        return true;
    // Changes that a lost link left unsent outlive the session: they are sent once connected
    // again, or dropped by the user.
    if (why == PendingRelease::SessionChange && m_session && !m_session->isOpen())
        return true;
    const auto answer =
        ModalBox::message(m_window, QMessageBox::Question, PendingChangesQuestion.arg(count),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        try {
            sendBatch();
        } catch (...) {
            reportBatchFailure(std::current_exception());
        }
    } else if (answer == QMessageBox::No) {
        m_table->cancelBatch();
    } else {
        return false;
    }
    setBatchButtons(false);
    return true;
}

bool TableDataView::ReleaseAll(PendingRelease why)
{
    QList<QPointer<TableDataView>> views;
    for (TableDataView *view : std::as_const(liveViews()))
        views.append(view);
    for (const auto &view : std::as_const(views))
        if (view && !view->ReleasePendingEdits(why))
            return false;
    return true;
}

bool TableDataView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Text,
                             event->type() == QEvent::FocusIn ? QColor(Qt::black) : QColor(192, 192, 192));
            edit->setPalette(palette);
        }
        return false;
    }
    if (watched != m_c.grid || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    bool handled = false;
    guard(
        [&] {
            if (!m_table->isOpen())
                return;
            if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier && m_table->canModify()) {
                m_table->insert();
                handled = true;
            } else if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier &&
                       m_table->canModify() && !m_table->isEmpty()) {
                handled = true;
                if (ModalBox::message(m_window, QMessageBox::Question, DeleteRecordQuestion,
                                      QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
                    m_table->deleteRecord();
            } else if (key->key() == Qt::Key_Escape && m_table->state() != db::EditState::Browse) {
                m_table->cancel();
                handled = true;
            } else if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
                       m_table->canModify() && m_table->state() == db::EditState::Browse &&
                       m_table->recNo() == m_table->recordCount() - 1) {
                m_table->append();
                handled = true;
            }
        },
        m_c.grid)();
    return handled;
}

// ---- the table box

void FillTableBox(QComboBox *box, db::Connection &connection, quint8 kinds, bool withOwner)
{
    const QList<db::ObjectName> names = getTableViewNames(connection, kinds);
    box->clear();
    for (const db::ObjectName &name : names)
        box->addItem(catalogEntry(name.owner, name.name, withOwner), QVariant::fromValue(name));
}

db::ObjectName TableBoxName(const QComboBox *box, int index)
{
    const QVariant data = index >= 0 ? box->itemData(index) : QVariant();
    if (data.canConvert<db::ObjectName>() && !data.value<db::ObjectName>().isEmpty())
        return data.value<db::ObjectName>();
    // An entry the program did not make (none today) is read as a user would type it.
    return db::ObjectName::parse(index >= 0 ? box->itemText(index) : box->currentText());
}

int FindTableBoxEntry(const QComboBox *box, const db::ObjectName &name)
{
    for (int i = 0; i < box->count(); ++i)
        if (TableBoxName(box, i) == name)
            return i;
    return -1;
}

QString TableTabsStyle()
{
    return QStringLiteral(
        "QTabBar::tab { background: rgb(128, 128, 128); min-width: 43px; padding: 2px 0px 2px "
        "7px; font-weight: normal; }"
        "QTabBar::tab:selected { font-weight: bold; }");
}

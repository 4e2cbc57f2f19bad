#include "admin/databases/FrmNewDB.h"

#include "admin/databases/LongStatement.h"

#include "db/Connection.h"
#include "platform/HelpSystem.h"
#include "platform/ModalBox.h"
#include "ui_FrmNewDB.h"
#include "workbench/server/FrmSVRTree.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace
{

enum FileColumn { ColFName, ColLoc, ColFileSize, ColGroup };

// The Location cell's editor: the path and an ellipsis button that picks a folder on the server.
class LocationDelegate : public QStyledItemDelegate
{
public:
    LocationDelegate(QObject *parent, std::function<void()> choose)
        : QStyledItemDelegate(parent), m_choose(std::move(choose))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (index.column() != ColLoc)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *editor = new QWidget(parent);
        auto *layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *text = new QLineEdit(editor);
        text->setObjectName(QStringLiteral("edLocation"));
        layout->addWidget(text, 1);
        auto *button = new QToolButton(editor);
        button->setText(QStringLiteral("..."));
        layout->addWidget(button);
        editor->setFocusProxy(text);
        connect(button, &QToolButton::clicked, editor, guard([this, editor] {
                    // The chosen folder goes into the row itself; the editor closes without
                    // writing its older text over it.
                    auto *self = const_cast<LocationDelegate *>(this);
                    emit self->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                    m_choose();
                }));
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *text = editor->findChild<QLineEdit *>(QStringLiteral("edLocation")))
            text->setText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *text = editor->findChild<QLineEdit *>(QStringLiteral("edLocation")))
            model->setData(index, text->text());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    std::function<void()> m_choose;
};

} // namespace

TFrmNewDB::TFrmNewDB(db::Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmNewDB>()), m_connection(connection)
{
    ui->setupUi(this);
    setProperty(HelpSystem::ContextProperty, 14);
    m_pages[0] = {ui->dbgData,       ui->dbcbDtAutogr,   ui->dbrgDTGrow, ui->dbrgDTGrowMeg,
                  ui->dbrgDTGrowPct, ui->dbedDtFileSize, ui->dbrgMax,    ui->dbrgMaxUnl,
                  ui->dbrgMaxRes,    ui->dbedDTMaxSize,  true,           {}};
    m_pages[1] = {ui->RxDBGrid1,     ui->dbcbTRAutogr,   ui->dbrgTRGrow, ui->dbrgTRGrowMeg,
                  ui->dbrgTRGrowPct, ui->dbedTRFileSize, ui->dbrgTRMax,  ui->dbrgTRMaxUnl,
                  ui->dbrgTRMaxRes,  ui->dbedTRMaxSize,  false,          {}};
    // The designed widths, or more where a title needs it.
    const auto widths = [](QTableWidget *grid, const QList<int> &designed) {
        QHeaderView *header = grid->horizontalHeader();
        for (int c = 0; c < designed.size(); ++c)
            header->resizeSection(c, qMax(designed.at(c), header->sectionSizeHint(c)));
    };
    widths(ui->dbgData, {138, 149, 80, 178});
    widths(ui->RxDBGrid1, {230, 239, 80});
    setupPage(0);
    setupPage(1);
    connectGuarded(ui->edName, &QLineEdit::textChanged, this, &TFrmNewDB::edNameChange);
    connectGuarded(ui->btnApply, &QPushButton::clicked, this, &TFrmNewDB::btnApplyClick);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    centerOnMainWindow(this);
}

TFrmNewDB::~TFrmNewDB() = default;

void TFrmNewDB::setupPage(int page)
{
    FilePage &p = m_pages[page];
    p.grid->verticalHeader()->hide();
    p.grid->setWordWrap(false);
    p.grid->setItemDelegate(new LocationDelegate(p.grid, guard([this, page] { ChooseLocation(page); })));
    p.grid->installEventFilter(this);
    connect(p.grid, &QTableWidget::currentCellChanged, this,
            guard([this, page](int row, int, int, int) { showRow(page, row); }));
    connect(p.grid, &QTableWidget::cellChanged, this,
            guard([this, page](int row, int column) { cellChanged(page, row, column); }));
    // A path is read whole: the Location column grows with the longest one (never below its
    // designed width; the grid scrolls when it outgrows the dialog).
    connect(p.grid, &QTableWidget::cellChanged, this, [grid = p.grid](int, int column) {
        if (column != ColLoc)
            return;
        QHeaderView *header = grid->horizontalHeader();
        const int needed = static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(ColLoc);
        header->resizeSection(ColLoc, qMax(header->sectionSize(ColLoc), needed));
    });
    connect(p.autogr, &QCheckBox::clicked, this, guard([this, page] { growthChanged(page); }));
    for (QRadioButton *radio : {p.megabytes, p.percent, p.unrestricted, p.restricted})
        connect(radio, &QRadioButton::clicked, this, guard([this, page] { growthChanged(page); }));
    for (QSpinBox *box : {p.growSize, p.maxSize})
        connect(box, &QSpinBox::valueChanged, this, guard([this, page] { growthChanged(page); }));
}

int TFrmNewDB::pageOf(QObject *grid) const
{
    return grid == m_pages[0].grid ? 0 : grid == m_pages[1].grid ? 1 : -1;
}

bool TFrmNewDB::eventFilter(QObject *watched, QEvent *event)
{
    // The grids' own keys: Insert, or Down on the last row, adds a row; Ctrl+Delete deletes one.
    const int page = pageOf(watched);
    if (page >= 0 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QTableWidget *grid = m_pages[page].grid;
        const bool lastRow = grid->currentRow() == grid->rowCount() - 1;
        if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Down && lastRow)) {
            guard([this, page] { AppendFile(page); })();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier) {
            guard([this, page] { DeleteFile(page); })();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmNewDB::LoadDefaultDataDir()
{
    FDataFolder.clear();
    const db::RecordsetPtr rs = m_connection.openQuery(MasterFileQuery());
    if (rs && rs->isOpen() && rs->recordCount() > 0) {
        rs->first();
        FDataFolder = DataFolderOf(VarToStrNull(rs->value(0)));
    }
}

void TFrmNewDB::Prepare()
{
    FFilesEdited = false;
    LoadDefaultDataDir();
    AppendFile(0);
    AppendFile(1);
}

void TFrmNewDB::AppendFile(int page)
{
    FilePage &p = m_pages[page];
    p.rows.append(DbFileSpec());
    const int row = int(p.rows.size()) - 1;
    m_filling = true;
    p.grid->insertRow(row);
    const DbFileSpec &spec = p.rows.at(row);
    p.grid->setItem(row, ColFName, new QTableWidgetItem(spec.FNAME));
    p.grid->setItem(row, ColLoc, new QTableWidgetItem(spec.LOC));
    p.grid->setItem(row, ColFileSize, new QTableWidgetItem(QString::number(spec.SIZE)));
    if (p.hasGroup)
        p.grid->setItem(row, ColGroup, new QTableWidgetItem(spec.FGROUP));
    m_filling = false;
    p.grid->setCurrentCell(row, ColFName);
    showRow(page, row);
}

void TFrmNewDB::DeleteFile(int page)
{
    FilePage &p = m_pages[page];
    const int row = p.grid->currentRow();
    if (row < 0 || row >= p.rows.size())
        return;
    if (ModalBox::message(this, QMessageBox::Question, QStringLiteral("Delete record?"),
                          QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    p.rows.removeAt(row);
    m_filling = true;
    p.grid->removeRow(row);
    m_filling = false;
    showRow(page, p.grid->currentRow());
}

void TFrmNewDB::cellChanged(int page, int row, int column)
{
    if (m_filling)
        return;
    FilePage &p = m_pages[page];
    if (row < 0 || row >= p.rows.size())
        return;
    // From the first thing the user types into a grid, the name no longer proposes files.
    FFilesEdited = true;
    DbFileSpec &spec = p.rows[row];
    const QString text = p.grid->item(row, column) ? p.grid->item(row, column)->text() : QString();
    switch (column) {
    case ColFName:
        spec.FNAME = text;
        break;
    case ColLoc:
        spec.LOC = text;
        break;
    case ColFileSize:
        spec.SIZE = text.trimmed().toInt();
        break;
    case ColGroup:
        spec.FGROUP = text;
        break;
    }
}

void TFrmNewDB::showRow(int page, int row)
{
    FilePage &p = m_pages[page];
    m_filling = true;
    if (row >= 0 && row < p.rows.size()) {
        const DbFileSpec &spec = p.rows.at(row);
        p.autogr->setChecked(spec.AUTOGR);
        (spec.ISMEG ? p.megabytes : p.percent)->setChecked(true);
        p.growSize->setValue(spec.GSIZE);
        (spec.ISMAX ? p.unrestricted : p.restricted)->setChecked(true);
        p.maxSize->setValue(spec.MSIZE);
    }
    m_filling = false;
    showGrowthControls(page);
}

void TFrmNewDB::showGrowthControls(int page)
{
    FilePage &p = m_pages[page];
    const bool grows = p.autogr->isChecked();
    p.grow->setEnabled(grows);
    p.growSize->setEnabled(grows);
    p.maximum->setEnabled(grows);
    p.maxSize->setEnabled(grows && p.restricted->isChecked());
}

void TFrmNewDB::growthChanged(int page)
{
    showGrowthControls(page);
    if (m_filling)
        return;
    FilePage &p = m_pages[page];
    const int row = p.grid->currentRow();
    if (row < 0 || row >= p.rows.size())
        return;
    DbFileSpec &spec = p.rows[row];
    spec.AUTOGR = p.autogr->isChecked();
    spec.ISMEG = p.megabytes->isChecked();
    spec.GSIZE = p.growSize->value();
    spec.ISMAX = p.unrestricted->isChecked();
    spec.MSIZE = p.maxSize->value();
}

void TFrmNewDB::edNameChange()
{
    const QString name = ui->edName->text();
    if (!FFilesEdited) {
        const QString suffixes[2][2] = {{QStringLiteral("_Data"), QStringLiteral("_Data.mdf")},
                                        {QStringLiteral("_Log"), QStringLiteral("_Log.LDF")}};
        for (int page = 0; page < 2; ++page) {
            FilePage &p = m_pages[page];
            const int row = p.grid->currentRow();
            if (row < 0 || row >= p.rows.size())
                continue;
            DbFileSpec &spec = p.rows[row];
            spec.FNAME = name + suffixes[page][0];
            spec.LOC = FDataFolder + name + suffixes[page][1];
            m_filling = true;
            p.grid->item(row, ColFName)->setText(spec.FNAME);
            p.grid->item(row, ColLoc)->setText(spec.LOC);
            m_filling = false;
        }
    }
    ui->btnApply->setEnabled(!name.trimmed().isEmpty());
}

void TFrmNewDB::ChooseLocation(int page)
{
    FilePage &p = m_pages[page];
    const int row = p.grid->currentRow();
    if (row < 0 || row >= p.rows.size())
        return;
    const QString folder = SelectServerPath(m_connection, QString(), QString(), true);
    if (folder.isEmpty())
        return;
    DbFileSpec &spec = p.rows[row];
    spec.LOC = WithTrailingBackslash(folder) + spec.FNAME;
    m_filling = true;
    p.grid->item(row, ColLoc)->setText(spec.LOC);
    m_filling = false;
}

bool TFrmNewDB::CreateDatabase()
{
    // A cell still being edited is posted first.
    for (FilePage &p : m_pages) {
        QWidget *editor = QApplication::focusWidget();
        if (!editor || editor == p.grid || !p.grid->isAncestorOf(editor))
            continue;
        while (editor->parentWidget() && editor->parentWidget() != p.grid->viewport())
            editor = editor->parentWidget();
        QMetaObject::invokeMethod(p.grid, "commitData", Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(p.grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    const QString statement = CreateDatabaseStatement(ui->edName->text(), DataFiles(), LogFiles());
    try {
        // The server allocates and clears the files: this may take long.
        runStoppable(m_connection, statement, NoCommandTimeout,
                     QStringLiteral("Creating database %1...").arg(ui->edName->text()), this);
        return true;
    } catch (...) {
        // The server's errors as the error window lists them; a failure without any goes
        // there as it is.
        CheckAdoErrors(&m_connection);
        throw;
    }
}

void TFrmNewDB::btnApplyClick()
{
    if (CreateDatabase()) {
        ModalBox::message(this, QMessageBox::Information,
                          QStringLiteral("DB [%1] was successfully created!").arg(ui->edName->text()));
    }
}

void ShowNewDB(db::Connection &Connection)
{
    TFrmNewDB form(Connection, Workbench() ? Workbench()->mainWidget() : nullptr);
    form.Prepare();
    ModalBox::exec(&form);
}

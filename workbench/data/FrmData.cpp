#include "workbench/data/FrmData.h"

#include "workbench/catalog/CatalogQueries.h"
#include "workbench/data/FrmChkList.h"
#include "workbench/data/FrmFltr.h"
#include "workbench/data/TableDataView.h"
#include "workbench/data/excel/FrmToXls.h"
#include "workbench/data/export/ExportCommands.h"
#include "workbench/data/seek/FrmSeek.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/ReviewConnectHost.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"

#include <QCloseEvent>
#include <QMenu>
#include <memory>

namespace
{

int createdCount = 0;

QString nextCaption()
{
    return QStringLiteral("Data View[%1]").arg(createdCount);
}

} // namespace

int TFrmData::Created()
{
    return createdCount;
}

TFrmData::TFrmData() : TToolWindow(nextCaption())
{
    setupUi(Body());
    FFltForm = new TFrmFltr(this);
    FChkForm = new TFrmChkList(this);
    ++createdCount;

    ppmActs = new QMenu(this);
    mipSearch = ppmActs->addAction(QStringLiteral("Search..."));
    mipSearch->setShortcut(Qt::Key_F3);
    mipFilter = ppmActs->addAction(QStringLiteral("Filter..."));
    mipFilter->setShortcut(Qt::Key_F4);
    ppmActs->addSeparator();
    ExporttoTXT1 = ppmActs->addAction(QStringLiteral("Export to TXT..."));
    ExporttoXLS1 = ppmActs->addAction(QStringLiteral("Export to XLS..."));
    InsertScript1 = ppmActs->addAction(QStringLiteral("'Insert' Script..."));
    Body()->addActions({mipSearch, mipFilter});
    for (QAction *item : {mipSearch, mipFilter})
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    pcTable->setStyleSheet(TableTabsStyle());

    m_view = new TableDataView(TableControlsOf(*this, DBGrid), FFltForm, FChkForm, TableDataPlace::DataWindow,
                               this);
    if (FrmReview)
        m_view->setFormViewReference(FrmReview->pnlMainData);
    connect(m_view, &TableDataView::tableOpened, this, [this](bool ok) {
        if (ok)
            setWindowTitle(QStringLiteral("Data{%1}").arg(cbTables->currentText()));
        updateActions();
    });
    connect(m_view, &TableDataView::fetchEnded, this, [this] { updateActions(); });
    updateActions();
    connect(btnGoSrc, &QToolButton::clicked, this, guard([this] { btnGoSrcClick(); }, btnGoSrc));
    connect(btnActions, &QToolButton::clicked, this, guard([this] { btnActionsClick(); }, btnActions));
    connect(mipSearch, &QAction::triggered, this, guard([this] { mipSearchClick(); }, mipSearch));
    connect(mipFilter, &QAction::triggered, this, guard([this] { mipFilterClick(); }, mipFilter));
    connect(ExporttoTXT1, &QAction::triggered, this, guard([this] { ExporttoTXT1Click(); }, ExporttoTXT1));
    connect(ExporttoXLS1, &QAction::triggered, this, guard([this] { ExporttoXLS1Click(); }, ExporttoXLS1));
    connect(InsertScript1, &QAction::triggered, this, guard([this] { InsertScript1Click(); }, InsertScript1));
}

TFrmData::~TFrmData() = default;

void TFrmData::cbTablesChange()
{
    m_view->cbTablesChange();
}

void TFrmData::btnGoSrcClick()
{
    if (FrmReview)
        FrmReview->GoToTableNode(TableBoxName(cbTables, cbTables->currentIndex()));
}

void TFrmData::btnActionsClick()
{
    ppmActs->popup(btnActions->mapToGlobal(QPoint(0, btnActions->height())));
}

void TFrmData::mipSearchClick()
{
    if (m_view->isOpen())
        ShowSeek(m_view->table());
}

void TFrmData::mipFilterClick()
{
    m_view->ShowFilter();
}

void TFrmData::updateActions()
{
    const bool ready = m_view->isOpen() && !m_view->isFetching();
    for (QAction *item : {ExporttoTXT1, ExporttoXLS1, InsertScript1})
        item->setEnabled(ready);
}

void TFrmData::ExporttoTXT1Click()
{
    if (m_view->isOpen() && !m_view->isFetching())
        ExportDataSetToText(m_view->table());
}

void TFrmData::ExporttoXLS1Click()
{
    if (m_view->isOpen() && !m_view->isFetching())
        ShowExportToExcel(m_view->table());
}

void TFrmData::InsertScript1Click()
{
    if (!m_view->isOpen() || m_view->isFetching())
        return;
    // The file chosen last is the one the main window's INSERT script remembers.
    QString unshared;
    WriteInsertScript(m_view->table(), FrmReview ? FrmReview->FInsertFileName : unshared);
}

void TFrmData::closeEvent(QCloseEvent *event)
{
    bool released = false;
    try {
        released = m_view->ReleasePendingEdits();
    } catch (...) {
        reportAppException(this, std::current_exception());
    }
    if (!released) {
        event->ignore();
        return;
    }
    TToolWindow::closeEvent(event);
}

TFrmData *ShowDataView(const db::ObjectName &name)
{
    auto window = std::make_unique<TFrmData>();
    const bool systemTables = FrmReview && FrmReview->mipSysTbl->isChecked();
    // A list that cannot be read leaves no window behind.
    FillTableBox(window->cbTables, Workbench()->sessionConnection(),
                 ReviewConnectHost::TableListKinds(systemTables), Workbench()->options().ShowOwner);
    window->cbTables->setCurrentIndex(-1);
    if (!name.isEmpty()) {
        int index = FindTableBoxEntry(window->cbTables, name);
        if (index < 0)
            index = window->cbTables->findText(name.caption(Workbench()->options().ShowOwner),
                                               Qt::MatchFixedString);
        if (index >= 0) {
            window->cbTables->setCurrentIndex(index);
            guard([&window] { window->cbTablesChange(); }, window.get())();
        }
    }
    if (FrmReview && FrmReview->btnDocs->isChecked()) {
        window->show();
        window->DockInto(FrmReview->pnlDocSite);
    } else {
        window->ShowTool(false);
    }
    return window.release();
}

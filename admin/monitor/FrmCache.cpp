#include "admin/monitor/FrmCache.h"

#include "admin/monitor/CacheRules.h"
#include "db/Connection.h"
#include "ui_FrmCache.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStyle>

TFrmCache::TFrmCache(db::Connection &connection, QAction *launcher, int timeoutSeconds)
    : TToolWindow(QStringLiteral("Cache Objects"), launcher), ui(std::make_unique<Ui::TFrmCache>()),
      m_connection(connection), m_timeout(timeoutSeconds)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Cache Objects"));
    const QStringList titles = cacheGridTitles();
    ui->dbgMain->setColumnCount(titles.size());
    ui->dbgMain->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c)
        ui->dbgMain->setColumnWidth(c, c == 0 ? 110 : c == 1 ? 130 : c == 3 ? 90 : 80);
    ui->dbgMain->verticalHeader()->hide();
    ui->dbgMain->verticalHeader()->setDefaultSectionSize(20);
    ui->dbgMain->setWordWrap(false);
    ui->dbgMain->horizontalHeader()->setSectionsClickable(true);
    ui->splContent->setSizes({320, 120});
    showSortMarker();

    connectGuarded(ui->RxSpeedButton1, &QPushButton::clicked, this, &TFrmCache::RxSpeedButton1Click);
    connectGuarded(ui->btnEnable, &QPushButton::clicked, this, &TFrmCache::btnEnableClick);
    connect(ui->dbgMain->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard([this](int column) { dbgMainTitleBtnClick(column); }, this));
    connect(ui->dbgMain, &QTableWidget::currentCellChanged, this, [this](int row) {
        ui->DBMemo1->setPlainText(row >= 0 && row < m_texts.size() ? m_texts.at(row) : QString());
    });
    resize(760, 460);
}

TFrmCache::~TFrmCache() = default;

void TFrmCache::LoadCache()
{
    if (IsWorking())
        return;
    HourGlass wait;
    QTableWidget *grid = ui->dbgMain;
    grid->setUpdatesEnabled(false);
    const auto done = qScopeGuard([grid] { grid->setUpdatesEnabled(true); });
    grid->setRowCount(0);
    m_texts.clear();
    ui->DBMemo1->clear();
    // The statement runs off the window's thread so that the windows keep painting.
    db::RecordsetPtr rs;
    {
        Working working(this);
        rs = runOffThread(m_connection, cacheStatement(m_sortField), m_timeout).firstOpen();
    }
    if (!rs || !rs->isOpen())
        return;
    const QStringList fields = cacheGridFields();
    QList<int> columns;
    for (const QString &field : fields)
        columns << rs->fieldIndex(field);
    const int sql = rs->fieldIndex(QStringLiteral("sql"));
    grid->setRowCount(rs->recordCount());
    for (int r = 0; r < rs->recordCount(); ++r) {
        for (int c = 0; c < fields.size(); ++c)
            grid->setItem(
                r, c, new QTableWidgetItem(columns[c] < 0 ? QString() : rs->displayTextAt(r, columns[c])));
        m_texts << (sql < 0 ? QString() : rs->textAt(r, sql));
    }
    if (grid->rowCount() > 0) {
        grid->setCurrentCell(0, 0);
        ui->DBMemo1->setPlainText(m_texts.first());
    }
}

void TFrmCache::showSortMarker()
{
    const QStringList fields = cacheGridFields();
    const QIcon marker = style()->standardIcon(QStyle::SP_ArrowUp);
    for (int c = 0; c < fields.size(); ++c)
        ui->dbgMain->horizontalHeaderItem(c)->setIcon(fields.at(c) == m_sortField ? marker : QIcon());
}

void TFrmCache::RxSpeedButton1Click()
{
    LoadCache();
}

void TFrmCache::dbgMainTitleBtnClick(int column)
{
    const QStringList fields = cacheGridFields();
    if (column < 0 || column >= fields.size() || IsWorking())
        return;
    m_sortField = fields.at(column);
    showSortMarker();
    LoadCache();
}

void TFrmCache::btnEnableClick()
{
    if (IsWorking())
        return;
    try {
        {
            Working working(this);
            HourGlass wait;
            runOffThread(m_connection, freeCacheStatement(), m_timeout);
        }
        LoadCache();
    } catch (const std::exception &) {
        // Server errors are reported as "Execute SQL Error!" with the connection's entries;
        // anything else is not shown.
        CheckAdoErrors(&m_connection);
    }
}

void ShowCachedObjects(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmCache(host->sessionConnection(), launcher, host->options().CmdTimeOut);
    form->ShowToolAfter([form] { form->LoadCache(); });
}

#include "objtools/indexes/FrmIdxDefrag.h"

#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmIdxDefrag.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/RunOffThread.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>

namespace
{

QPixmap cellImage(int index)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor grey(Qt::gray);
    const QColor teal(0, 128, 128);
    if (index == 0) {
        p.setPen(grey);
        p.drawRect(0, 0, 9, 9);
        return pixmap;
    }
    // The frame's left and right edges: inset by one pixel at an extent's ends.
    const bool insetLeft = index == 1 || index == 2;
    const bool insetRight = index == 1 || index == 4 || index == 5;
    const int left = insetLeft ? 1 : 0;
    const int right = insetRight ? 8 : 9;
    const bool filled = index <= 4;
    if (filled)
        p.fillRect(QRect(QPoint(left, 1), QPoint(right, 8)), grey);
    p.setPen(teal);
    p.drawLine(left, 1, right, 1);
    p.drawLine(left, 8, right, 8);
    if (insetLeft)
        p.drawLine(left, 1, left, 8);
    if (insetRight)
        p.drawLine(right, 1, right, 8);
    return pixmap;
}

} // namespace

ExtentMapView::ExtentMapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pb"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const std::array<QPixmap, 7> &ExtentMapView::cellImages()
{
    static const std::array<QPixmap, 7> images = [] {
        std::array<QPixmap, 7> all;
        for (int i = 0; i < 7; ++i)
            all[size_t(i)] = cellImage(i);
        return all;
    }();
    return images;
}

void ExtentMapView::setData(const ExtentData *data)
{
    m_data = data;
    const int rows = data ? data->pageCount() / 80 : 0;
    FLabelWidth = 2 * fontMetrics().horizontalAdvance(QString::number(data ? data->FLastPage : 0)) + 20;
    resize(FLabelWidth + 800, (rows + 1) * 10 + 20);
    update();
}

void ExtentMapView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().window());
    if (!m_data)
        return;
    const auto &images = cellImages();
    const int pages = m_data->pageCount();
    const int rows = m_data->mapRows();
    // Only the rows that the exposed rectangle touches.
    const int firstRow = std::max(0, (event->rect().top() - 10) / 10);
    const int lastRow = std::min(rows - 1, event->rect().bottom() / 10);
    p.setPen(palette().windowText().color());
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    for (int r = firstRow; r <= lastRow; ++r) {
        const int y = r * 10 + 10;
        const int first = r * 80;
        const int count = std::min(80, pages - first);
        p.drawText(QRect(5, y - 1, FLabelWidth - 5, 10), Qt::AlignLeft | Qt::AlignVCenter,
                   extentRowLabel(m_data->FFirstPage + first, m_data->FFirstPage + first + count - 1,
                                  m_data->FLastPage));
        for (int c = 0; c < count; ++c) {
            const size_t cell = size_t(first + c);
            if (cell >= m_data->FCells.size())
                break;
            p.drawPixmap(FLabelWidth + c * 10, y, images[m_data->FCells[cell]]);
        }
    }
}

TfrmIdxDefrag::TfrmIdxDefrag(const db::ObjectName &table, const QString &entryName, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmIdxDefrag>()), FTable(table), FIndex(entryName)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowTitle(table.caption() + u'.' + entryName);
    pb = new ExtentMapView;
    ui->ScrollBox1->setWidget(pb);
    ui->ScrollBox1->horizontalScrollBar()->setSingleStep(60);
    ui->ScrollBox1->verticalScrollBar()->setSingleStep(38);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmIdxDefrag::~TfrmIdxDefrag() = default;

void TfrmIdxDefrag::LoadExtents(const QString &connectionString, const QString &dbName)
{
    m_data = ExtentData();
    try {
        db::Connection connection;
        connection.setCommandTimeout(30000);
        connection.setConnectionString(connectionString);
        OpenUnderWaitWindow(connection);
        const db::Results results = runOffThread(connection, ExtentInfoStatement(dbName, FTable, FIndex));
        const db::RecordsetPtr rs = results.firstOpen();
        if (rs) {
            const int page = rs->fieldIndex(QStringLiteral("page_id"));
            const int alloc = rs->fieldIndex(QStringLiteral("pg_alloc"));
            const int size = rs->fieldIndex(QStringLiteral("ext_size"));
            const int file = rs->fieldIndex(QStringLiteral("file_id"));
            const auto read = [&](int col) {
                return col < 0 || rs->isNull(col) ? 0 : rs->value(col).toInt();
            };
            for (rs->first(); !rs->eof(); rs->next()) {
                if (!m_data.addExtent({read(page), read(alloc), read(size), read(file)}))
                    break;
            }
        }
        if (m_data.Failure.isEmpty())
            m_data.finish();
    } catch (const std::exception &e) {
        m_data.fail(QStringLiteral("The extents could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    showData();
}

void TfrmIdxDefrag::showData()
{
    auto *model = new QStandardItemModel(0, 4, ui->RxDBGrid1);
    model->setHorizontalHeaderLabels({QStringLiteral("Page Number"), QStringLiteral("Extent size"),
                                      QStringLiteral("Allocated pages"), QStringLiteral("File ID")});
    for (const ExtentRow &row : m_data.Rows) {
        QList<QStandardItem *> items;
        for (int value : {row.PageNum, row.ExtSize, row.PgAlloc, row.FileID}) {
            auto *item = new QStandardItem;
            item->setData(value, Qt::DisplayRole);
            items << item;
        }
        model->appendRow(items);
    }
    QAbstractItemModel *old = ui->RxDBGrid1->model();
    ui->RxDBGrid1->setModel(model);
    delete old;
    const int widths[] = {167, 230, 224, 166};
    for (int c = 0; c < 4; ++c)
        ui->RxDBGrid1->setColumnWidth(c, widths[c]);

    // Totals only of a load that ran to its end; a failed load says why instead.
    if (m_data.Complete) {
        ui->stTotPages->setText(formatExtentCount(m_data.FTotalPages));
        ui->stTotExt->setText(formatExtentCount(m_data.FExtentCount));
        if (m_data.FExtentCount > 0) {
            ui->stAvg->setText(formatExtentAverage(m_data.FTotalPages / m_data.FExtentCount));
            ui->stAvgFill->setText(formatExtentAverage(m_data.FFillSum / m_data.FExtentCount * 100));
        }
    }
    ui->lblFailure->setText(m_data.Failure);
    ui->lblFailure->setVisible(!m_data.Failure.isEmpty());
    pb->setData(m_data.Complete ? &m_data : nullptr);
}

void ShowIndexExtents(const db::ObjectName &table, const QString &entryName)
{
    WorkbenchHost *host = Workbench();
    TfrmIdxDefrag form(table, entryName, host->mainWidget());
    {
        HourGlass wait;
        form.LoadExtents(host->sessionConnection().connectionString(), host->options().DBName);
    }
    form.resize(820, form.height());
    form.move(host->mainWidget()->frameGeometry().center() - form.rect().center());
    ModalBox::exec(&form);
}

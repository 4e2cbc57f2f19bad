#include "objtools/findsrc/FrmSearch.h"

#include "db/Connection.h"
#include "ui_FrmSearch.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QScopeGuard>

namespace
{

constexpr int MatchMarker = 1;

} // namespace

TFrmSearch::TFrmSearch(db::Connection &connection, QAction *launcher)
    : TToolWindow(QStringLiteral("Find in objects"), launcher), ui(std::make_unique<Ui::TFrmSearch>()),
      m_connection(connection)
{
    ui->setupUi(Body());
    lblCaption->setText(QStringLiteral(" Find In Objects"));
    ui->pcMain->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: 100px; }"));
    ui->mmProcSrc->setMarginWidth(0, 0);
    ui->mmProcSrc->setMarginWidth(1, 0);
    ui->mmProcSrc->setTabWidth(4);
    ui->mmProcSrc->setPaper(palette().button().color());
    if (WorkbenchHost *host = Workbench())
        ui->mmProcSrc->setLexer(host->sqlHighlighter());
    ui->mmProcSrc->markerDefine(QsciScintilla::Background, MatchMarker);
    ui->mmProcSrc->setMarkerBackgroundColor(QColor(0xC1, 0xDA, 0xDB), MatchMarker);
    ui->Splitter1->setStretchFactor(1, 1);

    auto *grid = static_cast<QGridLayout *>(ui->gbIn->layout());
    for (const FindKindInfo &kind : FindKinds()) {
        auto *box = new QCheckBox(kind.caption, ui->gbIn);
        box->setProperty("tag", kind.tag);
        box->setEnabled(kind.searchable);
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        grid->addWidget(box, int(FindInBoxes.size()) / 3, int(FindInBoxes.size()) % 3);
        FindInBoxes.append(box);
        cbRulesClick(box);
        connect(box, &QCheckBox::toggled, this, [this, box] { cbRulesClick(box); });
    }

    connectGuarded(ui->edFind, &QLineEdit::textChanged, this, &TFrmSearch::edFindChange);
    connectGuarded(ui->btnFind, &QPushButton::clicked, this, &TFrmSearch::btnFindClick);
    connectGuarded(ui->FlatButton1, &QPushButton::clicked, this, &TFrmSearch::RxSpeedButton1Click);
    connectGuarded(ui->tvMain, &QTreeWidget::currentItemChanged, this, &TFrmSearch::tvMainChange);
    // A connect of the main window (which closes and opens the session connection) ends a run.
    connect(&m_connection, &db::Connection::beforeConnect, this, [this] { FStop = true; });
    connect(&m_connection, &db::Connection::afterDisconnect, this, [this] { FStop = true; });
    resize(560, 420);
}

TFrmSearch::~TFrmSearch() = default;

void TFrmSearch::cbRulesClick(QCheckBox *box)
{
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, box->isChecked() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    box->setPalette(p);
}

void TFrmSearch::edFindChange()
{
    ui->btnFind->setEnabled(!FRunning && !ui->edFind->text().isEmpty());
}

FindOptions TFrmSearch::options() const
{
    return {ui->cbRegExp->isChecked(), ui->cbCase->isChecked()};
}

void TFrmSearch::setRunning(bool running)
{
    FRunning = running;
    for (QWidget *control : {static_cast<QWidget *>(ui->edFind), static_cast<QWidget *>(ui->cbRegExp),
                             static_cast<QWidget *>(ui->cbCase), static_cast<QWidget *>(ui->gbIn)})
        control->setEnabled(!running);
    edFindChange();
}

void TFrmSearch::btnFindClick()
{
    if (FRunning || ui->edFind->text().isEmpty())
        return;
    FStop = false;
    ui->tvMain->clear();
    ui->mmProcSrc->clear();
    FMatchLines.clear();
    FFoundCount = 0;
    ui->stStat->setText(QStringLiteral("Obtained items - %1").arg(0));
    ui->pbMain->setRange(0, int(FindInBoxes.size()));
    ui->pbMain->setValue(0);
    setRunning(true);
    // However the run ends (Stop, a failure, a close asked for meanwhile), the result shows
    // and a close that waited for the run goes ahead.
    const auto done = qScopeGuard([this] {
        setRunning(false);
        ui->pcMain->setCurrentWidget(ui->tsResult);
        if (FClosePending)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    const bool avoidDtProc = Workbench() && Workbench()->options().AvoidDtProc;
    for (QCheckBox *box : FindInBoxes) {
        const int tag = box->property("tag").toInt();
        if (tag != 0 && box->isChecked() && box->isEnabledTo(ui->gbIn)) {
            auto *group = new QTreeWidgetItem(ui->tvMain, {box->text()});
            SearchKind(FillSearchNames(m_connection, tag, avoidDtProc), tag, group);
            group->setExpanded(true);
        }
        ui->pbMain->setValue(ui->pbMain->value() + 1);
        QCoreApplication::processEvents();
        if (FStop)
            break;
    }
}

void TFrmSearch::SearchKind(const QList<db::ObjectName> &Names, int Tag, QTreeWidgetItem *GroupNode)
{
    if (FStop)
        return;
    const bool showOwner = !Workbench() || Workbench()->options().ShowOwner;
    const FindOptions opts = options();
    const QString find = ui->edFind->text();
    ui->pbSec->setRange(0, int(Names.size()));
    ui->pbSec->setValue(0);
    for (const db::ObjectName &name : Names) {
        ui->pbSec->setValue(ui->pbSec->value() + 1);
        const QStringList lines = GetSearchText(m_connection, Tag, name);
        if (TextMatches(lines.join(QStringLiteral("\r\n")), find, opts)) {
            auto *node = new QTreeWidgetItem(GroupNode, {name.caption(showOwner)});
            node->setData(0, NameRole, QVariant::fromValue(name));
            node->setData(0, TagRole, Tag);
            ++FFoundCount;
            ui->stStat->setText(QStringLiteral("Obtained items - %1").arg(FFoundCount));
        }
        QCoreApplication::processEvents();
        if (FStop)
            return;
    }
}

void TFrmSearch::RxSpeedButton1Click()
{
    FStop = true;
}

void TFrmSearch::tvMainChange()
{
    const QTreeWidgetItem *node = ui->tvMain->currentItem();
    if (!node || !node->parent() || FRunning)
        return;
    // The object is read by the owner and name it was found by, shown with its owner or not.
    const QStringList lines = GetSearchText(m_connection, node->data(0, TagRole).toInt(),
                                            node->data(0, NameRole).value<db::ObjectName>());
    ui->mmProcSrc->setText(lines.join(QStringLiteral("\r\n")));
    MarkMatchLines();
}

void TFrmSearch::MarkMatchLines()
{
    ui->mmProcSrc->markerDeleteAll(MatchMarker);
    QStringList lines;
    for (int i = 0; i < ui->mmProcSrc->lines(); ++i) {
        QString line = ui->mmProcSrc->text(i);
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        lines.append(line);
    }
    FMatchLines = ::MarkMatchLines(lines, ui->edFind->text(), options());
    for (int number : FMatchLines)
        ui->mmProcSrc->markerAdd(number - 1, MatchMarker);
}

void TFrmSearch::closeEvent(QCloseEvent *event)
{
    // The run's loop still uses this window: stop it, and close once it has ended.
    if (FRunning) {
        FStop = true;
        FClosePending = true;
        event->ignore();
        return;
    }
    TToolWindow::closeEvent(event);
}

void ShowFindInObjects(QAction *launcher)
{
    WorkbenchHost *host = Workbench();
    auto *form = new TFrmSearch(host->sessionConnection(), launcher);
    form->ShowTool();
}

// How fast the object comparison goes through 2,000 procedures between two stand-ins, how
// many statements each object costs on each side, and how soon Stop ends a run.

#include "db/Connection.h"
#include "objtools/compare/FrmSQLComp.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "ui_FrmSQLComp.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace Standin;

namespace
{

constexpr int ObjectCount = 2000;

// The sample with many procedures more; the slave's copy has every tenth one changed.
std::shared_ptr<const SampleCatalog> catalogWith(bool slave)
{
    auto catalog = std::make_shared<SampleCatalog>(SampleCatalog::builtIn());
    SampleDatabase &sales = *std::find_if(catalog->databases.begin(), catalog->databases.end(),
                                          [](const SampleDatabase &d) { return d.name == "Sales"; });
    int id = 0;
    for (const SampleObject &o : sales.objects)
        id = std::max(id, o.id);
    for (int i = 0; i < ObjectCount; ++i) {
        SampleObject p;
        p.id = ++id;
        p.name = QString("pBench%1").arg(i, 4, 10, QChar('0'));
        p.owner = "dbo";
        p.xtype = "P";
        p.text =
            QString("CREATE PROCEDURE %1 @id int\r\nAS\r\n-- reads one order\r\nSELECT * FROM Orders WHERE "
                    "OrderID = @id%2\r\n")
                .arg(p.name, slave && i % 10 == 0 ? " + 1" : "");
        sales.objects.append(p);
    }
    sales.buildIndex();
    return catalog;
}

int callsOf(const Server &server)
{
    return int(server.calls().size());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ModalBox::setAnswerer([](QDialog *) { return 0; });
    Server master(SampleServer::scenario(ServerVersion::Sql2000, catalogWith(false)));
    Server slave(SampleServer::scenario(ServerVersion::Sql2000, catalogWith(true)));
    if (!master.start() || !slave.start())
        return 1;
    TFrmReview review;
    review.FOpts->ShowOwner = true;
    review.Connect->open(master.odbcConnectionString("sa", "brontal", "Sales"));
    review.RefreshObjectTree();

    // One round trip of the kind the run makes most.
    QElapsedTimer timer;
    timer.start();
    const int probes = 200;
    for (int i = 0; i < probes; ++i)
        review.Connect->openQuery("sp_helptext '[dbo].[pBench0001]'");
    const double roundTrip = double(timer.nsecsElapsed()) / probes / 1e6;

    TFrmSQLComp form(*review.Connect);
    form.ui->edSlvSrv->setText(QString("127.0.0.1,%1").arg(slave.port()));
    form.ui->edUName->setText("sa");
    form.ui->edPwd->setText("brontal");
    form.ui->cbDbName->setEditText("Sales");
    form.btnNextClick();
    QTreeWidget *procedures = form.Lists.at(CmpProcedures);
    int checked = 0;
    for (int i = 0; i < procedures->topLevelItemCount(); ++i) {
        if (procedures->topLevelItem(i)->text(0).startsWith("dbo.pBench")) {
            procedures->topLevelItem(i)->setCheckState(0, Qt::Checked);
            ++checked;
        }
    }
    master.clearCalls();
    slave.clearCalls();
    timer.restart();
    form.btnNextClick();
    const double runMs = double(timer.nsecsElapsed()) / 1e6;
    const int rows = form.ui->lvResult->topLevelItemCount() - CompareKindCount;
    const int trips = callsOf(master) + callsOf(slave);
    std::printf("compared %d procedures in %.0f ms (%.2f ms each), %d differ\n", checked, runMs,
                runMs / checked, rows);
    std::printf("statements: master %.2f, slave %.2f an object\n", double(callsOf(master)) / checked,
                double(callsOf(slave)) / checked);
    std::printf("round trip %.3f ms: %d round trips take at least %.0f ms, ratio %.2f\n", roundTrip, trips,
                trips * roundTrip, runMs / (trips * roundTrip));

    // Stop pressed a quarter of a second into a run.
    form.btnPrevClick();
    QElapsedTimer stopped;
    QTimer::singleShot(250, &form, [&] {
        stopped.start();
        form.ui->btnStop->click();
    });
    form.btnNextClick();
    std::printf("Stop: the run ended %.1f ms after Stop was pressed, with %d of %d rows\n",
                double(stopped.nsecsElapsed()) / 1e6, form.ui->lvResult->topLevelItemCount(),
                rows + CompareKindCount);
    return 0;
}

#pragma once

// What the monitoring windows' tests share: the sample server, a main window connected to it,
// a watch on modal boxes that nobody expected, and a clock that shows whether the event loop
// ran while a window worked.

#include "admin/AdminTools.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/StandinServer.h"
#include "standin/sample/SampleServer.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"

#include <QDialog>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class MonitorFixture
{
public:
    std::unique_ptr<Standin::Server> server;
    std::unique_ptr<TFrmReview> review;
    // The class names of the boxes shown while no test answerer was installed.
    QStringList unexpected;

    // Starts the sample server of the version and connects the main window as the login ("sa"
    // unless said) to the database; false when the server does not start.
    bool start(Standin::ServerVersion version, const QString &database, const QString &login = "sa",
               const QString &password = "brontal")
    {
        review.reset();
        server = std::make_unique<Standin::Server>(Standin::SampleServer::scenario(version));
        if (!server->start())
            return false;
        ModalBox::setAnswerer([this](QDialog *box) -> int {
            unexpected << box->metaObject()->className();
            return 0;
        });
        review = std::make_unique<TFrmReview>();
        review->Connect->open(server->odbcConnectionString(
            login, password, database, version == Standin::ServerVersion::Sql70 ? "7.0" : "7.1"));
        review->FOpts->CmdTimeOut = 10;
        review->FOpts->ServerVersion = version == Standin::ServerVersion::Sql70 ? 7 : 8;
        server->clearCalls();
        return true;
    }

    void stop()
    {
        ModalBox::setAnswerer({});
        review.reset();
        server.reset();
    }

    // The main window with the monitoring windows on its launchers, connected.
    void installTools()
    {
        installMonitorTools(*review);
        review->SetConnectedUI(true);
    }
};

// The values of the error windows shown while the action runs, one list a window.
inline QList<QStringList> errorWindowsDuring(const std::function<void()> &action)
{
    QList<QStringList> shown;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) {
        QStringList values{QString::fromLatin1(box->metaObject()->className())};
        if (auto *error = qobject_cast<TFrmError *>(box)) {
            for (const ErrorRow &row : error->Rows())
                values << row.second;
        }
        shown << values;
        return 0;
    });
    action();
    return shown;
}

// How often a 20 ms timer fired while the action ran: the event loop kept going when it is
// more than a few.
inline int ticksDuring(const std::function<void()> &action, const std::function<void()> &onTick = {})
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (onTick)
            onTick();
    });
    ticker.start(20);
    action();
    return ticks;
}

// Counts the paint events a widget gets while it lives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The texts of one column of a list, top to bottom.
inline QStringList column(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// The texts of one column of a grid, top to bottom.
inline QStringList gridColumn(const QTableWidget *grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->item(r, c)->text();
    return out;
}

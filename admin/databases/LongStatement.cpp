#include "admin/databases/LongStatement.h"

#include "db/Connection.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/RunOffThread.h"

#include <QPushButton>

void runStoppable(db::Connection &connection, const QString &sql, int timeoutSeconds, const QString &caption,
                  QWidget *owner)
{
    WaitGuard wait(ShowWait(0, caption, owner));
    QPushButton *stop = wait.get()->ShowCancel();
    stop->setText(QStringLiteral("Stop"));
    QObject::connect(stop, &QPushButton::clicked, stop, [&connection, stop] {
        stop->setEnabled(false);
        connection.cancel();
    });
    runOnConnection(
        connection, [&] { connection.execute(sql, timeoutSeconds); }, QEventLoop::AllEvents);
}

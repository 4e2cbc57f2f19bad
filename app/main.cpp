#include "AppException.h"
#include "AppOpts.h"
#include "FrmPop.h"
#include "FrmReview.h"
#include "HelpSystem.h"
#include "ReviewConnectHost.h"
#include "Session.h"

#include "Connection.h"

#include <QSettings>

int main(int argc, char *argv[])
{
    // 1. The application; an exception escaping any event handler is reported and the
    // program goes on.
    TApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(BRONTAL_VERSION));

    // 2. Title and help file.
    QApplication::setApplicationName(QStringLiteral("Brontal[MS SQL]"));
    HelpSystem::setHelpFile(QStringLiteral("BRONTAL.HLP"));
    HelpSystem::F1Filter help;
    app.installEventFilter(&help);

    // The settings, the options and the session connection live for the whole run.
    QSettings settings{QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication)};
    TAppOpts opts;
    MainValues mainValues;
    db::Connection Connect;

    // 3. The main window, visible from the start.
    TFrmReview frmReview;
    if (!frmReview.FOpts) {
        opts.ShowOwner = true;
        frmReview.FOpts = &opts;
        frmReview.OnRestorePlacement = [&] { RestoreOptions(settings, opts, mainValues); };
        frmReview.OnSavePlacement = [&] {
            SaveOptions(settings, opts, mainValues);
            SyncOwnerOnly(settings);
        };
    }
    TAppOpts &sessionOpts = *frmReview.FOpts;
    QObject::connect(&Connect, &db::Connection::beforeConnect, [&] {
        const ConnectTimeouts timeouts = BeforeConnectTimeouts(sessionOpts);
        Connect.setCommandTimeout(timeouts.command);
        Connect.setConnectionTimeout(timeouts.connection);
    });
    const auto connectedUI = [&] { frmReview.SetConnectedUI(Connect.isOpen()); };
    QObject::connect(&Connect, &db::Connection::afterConnect, connectedUI);
    QObject::connect(&Connect, &db::Connection::afterDisconnect, connectedUI);
    frmReview.CloseSession = [&] { Connect.close(); };
    frmReview.SessionErrors = [&] { return Connect.errors(); };
    frmReview.show();

    // 4. The connect popup, after the main window's first showing; F10 shows it.
    ReviewConnectHost connectHost(frmReview, Connect);
    TFrmPop frmPop(connectHost, settings, &frmReview);
    FrmPop = &frmPop;
    frmReview.SetToolEntry(frmReview.actConnect, [](const QString &) { ShowConnectPopup(); });

    // Tool entry routines are registered on their launchers here as the tools join.

    // 5. The message loop.
    return app.exec();
}

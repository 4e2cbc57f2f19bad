#pragma once

#include "platform/SqlServerList.h"
#include "workbench/session/AliasStore.h"
#include "workbench/session/ConnectSequence.h"

#include <QWidget>

#include <memory>

class QSettings;
class QListWidgetItem;
class TDbNavigator;

namespace Ui
{
class TFrmPop;
}

// The connect popup: server, database and login of the session, the connect toggle,
// the database list of the server and the saved aliases. It has no border, stays on
// top and closes when it loses the focus, except while a dialog of its own is open. The
// boxes and dialogs its handlers raise open above it.
class TFrmPop : public QWidget
{
    Q_OBJECT

public:
    TFrmPop(ConnectHost &host, QSettings &settings, QWidget *mainWindow);
    ~TFrmPop() override;

    Ui::TFrmPop *ui() const { return m_ui.get(); }
    // The record navigator that the main window points at the current grid.
    TDbNavigator *Navigator() const;

    // Connects when btnConnect is down, disconnects when it is up. Callers outside the
    // popup set the button first.
    void btnConnectClick();

    // The saved aliases, loaded once when the popup is created.
    void LoadAliases();
    const QList<TAliasRec> &Aliases() const { return m_aliases; }
    void DeleteAlias(const TAliasRec &alias);
    // False (and nothing written) when the alias is no longer stored.
    bool RenameAlias(const TAliasRec &alias, const QString &newName);

    // Where the server list looks (tests point it at loopback).
    void SetServerLookup(const platform::ServerLookup &lookup) { m_serverLookup = lookup; }

    // The popup is centred on the main window whenever it is shown.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Runs a handler of the popup: a dialog it opens keeps the popup open and is shown
    // above it, and what it throws goes to the application's handler.
    template <typename F> void RunOwn(F handler);

    ConnectFields Fields() const;
    // The server, database, user, password and integrated-security edits as one login.
    LoginFields LoginEdits() const;
    // Fills the edits from a login; the integrated-security box only when withIntegrated.
    void SetLoginEdits(const LoginFields &login, bool withIntegrated);
    void ConnectByKey();
    void FinishConnectOrDisconnect();
    void cbDbNameChange(const QString &text);
    void cbInSecClick();
    void btnStrClick();
    void ftcMainChange(int index);
    void btnGetSQLsClick();
    void btnAddClick();
    void btnDelClick();
    void lvSvrEdited(QListWidgetItem *item);
    void UseAlias(QListWidgetItem *item);
    void AddAliasItem(int index);

    std::unique_ptr<Ui::TFrmPop> m_ui;
    ConnectHost &m_host;
    AliasStore m_store;
    QList<TAliasRec> m_aliases;
    platform::ServerLookup m_serverLookup = platform::ServerLookup::system();
    QWidget *m_mainWindow;
    int m_ownHandlers = 0;
};

// The one connect popup of the program.
extern TFrmPop *FrmPop;

// Shows the connect popup (File, Connect/Disconnect..., F10).
void ShowConnectPopup();

// The name of the account this program runs under; empty when it cannot be read.
QString GetWinUserName();

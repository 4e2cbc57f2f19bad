#include "workbench/session/ReviewConnectHost.h"

#include "workbench/catalog/CatalogQueries.h"
#include "workbench/data/TableDataView.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/Session.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/FrmWait.h"

#include "db/Connection.h"

ReviewConnectHost::ReviewConnectHost(TFrmReview &review) : m_review(review) {}

db::Connection &ReviewConnectHost::Connect() const
{
    return *m_review.Connect;
}

QString ReviewConnectHost::BuildConnectionString(const QString &dbName, const QString &server,
                                                 bool integrated, const QString &userName,
                                                 const QString &password)
{
    return ::BuildConnectionString(m_review.FOpts->OleProv, dbName, server, integrated, userName, password);
}

void ReviewConnectHost::OpenSession(const QString &connectionString)
{
    Connect().setConnectionString(connectionString);
    OpenUnderWaitWindow(Connect());
}

QString ReviewConnectHost::CurrentDatabase()
{
    return GetCurrentDatabase(Connect());
}

bool ReviewConnectHost::ReleaseSession()
{
    return TableDataView::ReleaseAll(PendingRelease::SessionChange);
}

void ReviewConnectHost::CloseSession() noexcept
{
    Connect().close();
}

quint8 ReviewConnectHost::TableListKinds(bool showSystemTables)
{
    const quint8 user = UserTables | UserViews;
    return showSystemTables ? quint8(user | SystemTables | SystemViews) : user;
}

void ReviewConnectHost::FillTableList()
{
    FillTableBox(m_review.cbTables, Connect(), TableListKinds(m_review.mipSysTbl->isChecked()),
                 m_review.FOpts->ShowOwner);
}

int ReviewConnectHost::GetServerMajorVersion()
{
    return ::GetServerMajorVersion(Connect());
}

void ReviewConnectHost::EnableTableList()
{
    m_review.cbTables->setEnabled(true);
}

void ReviewConnectHost::RefreshObjectTree()
{
    m_review.RefreshObjectTree();
}

QString ReviewConnectHost::GetPostfix()
{
    return ::GetPostfix(Connect(), m_review.FOpts->DBName);
}

void ReviewConnectHost::CloseAllWindows()
{
    m_review.CloseAllWindows();
}

void ReviewConnectHost::DisableTableControls() noexcept
{
    m_review.cbTables->setEnabled(false);
    m_review.feIdxFields->setEnabled(false);
    m_review.feIdxFields->clear();
    if (auto *showFields = m_review.findChild<QWidget *>(QStringLiteral("btnShowFields")))
        showFields->setEnabled(false);
}

SessionFacts ReviewConnectHost::Facts() const
{
    const TAppOpts &o = *m_review.FOpts;
    SessionFacts facts;
    facts.login() = o.login();
    facts.ServerVersion = o.ServerVersion;
    facts.DbSetPostfix = m_review.FDbSetPostfix;
    return facts;
}

void ReviewConnectHost::SetFacts(const SessionFacts &facts) noexcept
{
    TAppOpts &o = *m_review.FOpts;
    o.login() = facts.login();
    o.ServerVersion = facts.ServerVersion;
    m_review.FDbSetPostfix = facts.DbSetPostfix;
}

QString ReviewConnectHost::Caption() const
{
    return m_review.windowTitle();
}

void ReviewConnectHost::SetCaption(const QString &caption) noexcept
{
    m_review.setWindowTitle(caption);
}

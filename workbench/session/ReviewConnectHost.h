#pragma once

#include "workbench/session/ConnectSequence.h"

class TFrmReview;

namespace db
{
class Connection;
}

// The main window's side of the connect popup: the session connection, the options and the
// controls that a connect or a disconnect changes.
class ReviewConnectHost : public ConnectHost
{
public:
    explicit ReviewConnectHost(TFrmReview &review);

    QString BuildConnectionString(const QString &dbName, const QString &server, bool integrated,
                                  const QString &userName, const QString &password) override;
    void OpenSession(const QString &connectionString) override;
    QString CurrentDatabase() override;
    bool ReleaseSession() override;
    void CloseSession() noexcept override;
    void FillTableList() override;
    int GetServerMajorVersion() override;
    void EnableTableList() override;
    void RefreshObjectTree() override;
    QString GetPostfix() override;
    void CloseAllWindows() override;
    void DisableTableControls() noexcept override;
    SessionFacts Facts() const override;
    void SetFacts(const SessionFacts &facts) noexcept override;
    QString Caption() const override;
    void SetCaption(const QString &caption) noexcept override;

    // The kinds of the table list: system and user tables and views while "Show System
    // Tables" is checked, else user tables and views.
    static quint8 TableListKinds(bool showSystemTables);

private:
    db::Connection &Connect() const;

    TFrmReview &m_review;
};

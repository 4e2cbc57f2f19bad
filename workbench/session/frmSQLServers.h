#pragma once

#include "platform/SqlServerList.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TfrmSQLServers;
}

// The list of SQL Servers that can be reached, to pick one from.
class TfrmSQLServers : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSQLServers(QWidget *parent = nullptr);
    ~TfrmSQLServers() override;

    Ui::TfrmSQLServers *ui() const { return m_ui.get(); }

    // Fills the list from every source of the lookup; a source that fails adds nothing.
    void FillServers(const platform::ServerLookup &lookup);
    QString SelectedServer() const;

private:
    std::unique_ptr<Ui::TfrmSQLServers> m_ui;
};

// Runs the server list dialog; name is the chosen server, or empty when none was chosen.
void SelectSqlServer(QString &name, const platform::ServerLookup &lookup = platform::ServerLookup::system(),
                     QWidget *parent = nullptr);

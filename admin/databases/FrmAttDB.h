#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmAttDB;
}
namespace db
{
class Connection;
}

// "Attach DB": a database from up to 16 files picked on the server's disks. Modal; works on
// the session connection.
class TFrmAttDB : public QDialog
{
    Q_OBJECT

public:
    TFrmAttDB(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmAttDB() override;

    std::unique_ptr<Ui::TFrmAttDB> ui;
    bool Attached() const { return FAttached; }
    QStringList Files() const;

public slots:
    void btnAddFileClick();
    void btnDelFileClick();
    void btnApplyClick();

private:
    void enableApply();

    db::Connection &m_connection;
    bool FAttached = false;
};

// True when an attach statement ran without error.
bool ShowAttachDB();

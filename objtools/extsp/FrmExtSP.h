#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmExtSP;
class TFrmAddExtSP;
} // namespace Ui

namespace db
{
class Connection;
}

// "Extended procedures": the extended stored procedures of master with their DLLs, a filter
// by DLL, drop and unload. Modal; works on the session connection.
class TFrmExtSP : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmExtSP(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmExtSP() override;

    void LoadExtSPs();
    void DropExtSP(const QString &Name);

    std::unique_ptr<Ui::TFrmExtSP> ui;

public slots:
    void btnEnableClick();
    void btnDropClick();
    void btnUnloadClick();
    void cbDllChange();

private:
    void FillDllCombo(const QStringList &dlls);

    db::Connection &m_connection;
};

// "Add extended SP": reads the export names of a DLL file and registers the ticked ones as
// extended procedures of that file's name. Modal; works on the session connection.
class TFrmAddExtSP : public QDialog
{
    Q_OBJECT

public:
    TFrmAddExtSP(db::Connection &connection, QString dbName, QWidget *parent = nullptr);
    ~TFrmAddExtSP() override;

    std::unique_ptr<Ui::TFrmAddExtSP> ui;

public slots:
    void feDLLChange();
    void feDLLExit();
    void btnApplClick();

private:
    void browse();

    db::Connection &m_connection;
    QString m_dbName;
};

// The entry routines: the list dialog, and the registration dialog alone.
int ShowExtSPs();
void ShowAddExtSP();

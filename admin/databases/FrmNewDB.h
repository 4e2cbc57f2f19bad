#pragma once

#include "admin/databases/DatabaseRules.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QTableWidget;
namespace Ui
{
class TFrmNewDB;
}
namespace db
{
class Connection;
}

// "New DB": a database from a name, data files in file groups and log files, each with its
// logical name, path, size, growth and maximum size; names and paths are proposed from the
// name and the master database's folder. Modal.
class TFrmNewDB : public QDialog
{
    Q_OBJECT

public:
    TFrmNewDB(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmNewDB() override;

    std::unique_ptr<Ui::TFrmNewDB> ui;

    // Reads the data folder and gives each table its first row, as the dialog opens.
    void Prepare();
    void LoadDefaultDataDir();
    QString DataFolder() const { return FDataFolder; }
    bool FilesEdited() const { return FFilesEdited; }
    // The rows of the data files (mdData) and the log files (mdTran).
    const QList<DbFileSpec> &DataFiles() const { return m_pages[0].rows; }
    const QList<DbFileSpec> &LogFiles() const { return m_pages[1].rows; }
    // Appends a row with the defaults and makes it the current one (0 data, 1 log).
    void AppendFile(int page);
    // Deletes the current row after asking.
    void DeleteFile(int page);
    // Builds and runs the statement; true when it ran without an exception.
    bool CreateDatabase();
    // The Location button of the current row of a page.
    void ChooseLocation(int page);

public slots:
    void edNameChange();
    void btnApplyClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One page of files: its grid, its growth controls and its rows.
    struct FilePage {
        QTableWidget *grid = nullptr;
        QCheckBox *autogr = nullptr;
        QGroupBox *grow = nullptr;
        QRadioButton *megabytes = nullptr;
        QRadioButton *percent = nullptr;
        QSpinBox *growSize = nullptr;
        QGroupBox *maximum = nullptr;
        QRadioButton *unrestricted = nullptr;
        QRadioButton *restricted = nullptr;
        QSpinBox *maxSize = nullptr;
        bool hasGroup = false;
        QList<DbFileSpec> rows;
    };
    void setupPage(int page);
    void showRow(int page, int row);
    void showGrowthControls(int page);
    void growthChanged(int page);
    void cellChanged(int page, int row, int column);
    int pageOf(QObject *grid) const;

    db::Connection &m_connection;
    FilePage m_pages[2];
    bool FFilesEdited = false;
    QString FDataFolder;
    bool m_filling = false;
};

// Tools, Create DataBase..., and the databases window's New DB...
void ShowNewDB(db::Connection &Connection);

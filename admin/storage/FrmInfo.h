#pragma once

#include <QDialog>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui
{
class TFrmInfo;
}
namespace db
{
class Connection;
class Results;
} // namespace db

// "System Info": the server's version facts, one database's description, options and files,
// and the server configuration options. Database options are toggled and server options
// changed by a double click. Opened for a named database, the two server pages are hidden.
class TFrmInfo : public QDialog
{
    Q_OBJECT

public:
    TFrmInfo(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmInfo() override;

    // The database the window describes.
    QString FDbName;

    // Hides the "Server" and "Server Options" pages.
    void HideServerPages();
    bool ServerPagesShown() const;

    void LoadServerInfo();
    void LoadDatabaseInfo(const QString &DbName);
    void LoadDbOptions(const QString &DbName);
    void LoadServerOptions();

    // Whether a row of "DB Options" shows the option as set (image 5) or not (image 4).
    static int OptionImage(const QTreeWidgetItem *row);

    std::unique_ptr<Ui::TFrmInfo> ui;

public slots:
    void lvDbOptDblClick();
    void lvSrvOptDblClick();
    // F5 reloads the list that has the focus, chosen by its tag.
    void ReloadList(QTreeWidget *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOptionImage(QTreeWidgetItem *row, int image);
    // Every result of one statement, read off the window's thread.
    db::Results read(const QString &sql);

    db::Connection &m_connection;
};

// Opens the window modally: for the current database with every page when DbName is empty,
// else for that database without the server pages.
void ShowSystemInfo(const QString &DbName);

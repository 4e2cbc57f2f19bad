#pragma once

#include "admin/storage/StorageRules.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmShrink;
}
namespace db
{
class Connection;
}

// "Shrink file": shrinks one file of the current database with DBCC SHRINKFILE and reports
// the sizes the server returns, in pages. Stays open after each Apply.
class TFrmShrink : public QDialog
{
    Q_OBJECT

public:
    TFrmShrink(db::Connection &connection, QWidget *parent = nullptr);
    ~TFrmShrink() override;

    ShrinkOption SelectedOption() const;
    // True when the last Apply returned the server's result row.
    bool Result() const { return FResult; }

    std::unique_ptr<Ui::TFrmShrink> ui;

public slots:
    void ApplyClick();

private:
    db::Connection &m_connection;
    bool FResult = false;
};

// Opens the dialog for a file with its allocated size in kilobytes (as text); true when a
// shrink returned its result.
bool ShowShrinkFile(db::Connection &connection, const QString &fileName, const QString &allocatedKilobytes);

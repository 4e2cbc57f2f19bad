#pragma once

#include "db/ObjectName.h"
#include "objtools/indexes/IndexRules.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmUpdStat;
}
namespace db
{
class Connection;
}

// "Update Statistic Parameters": the options of one UPDATE STATISTICS statement, run on the
// connection given. Modal.
class TFrmUpdStat : public QDialog
{
    Q_OBJECT

public:
    TFrmUpdStat(db::Connection &connection, const db::ObjectName &table, bool showOwner, const QString &entry,
                QWidget *parent = nullptr);
    ~TFrmUpdStat() override;

    UpdateStatisticsOptions Options() const;
    bool Applied() const { return FApplied; }

    std::unique_ptr<Ui::TFrmUpdStat> ui;

public slots:
    void rbFullClick();
    void rgAffClick();
    void Button1Click();

private:
    db::Connection &FConnection;
    db::ObjectName m_table;
    bool FApplied = false;
};

// Shows the dialog; true when the statement ran.
bool EditUpdateStatistics(db::Connection &Connection, const db::ObjectName &Table, bool ShowOwner,
                          const QString &EntryName);

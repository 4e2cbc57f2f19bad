#pragma once

#include "db/Recordset.h"
#include "workbench/data/seek/SeekRules.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
namespace Ui
{
class TFrmSeek;
}

// "Seek": moves a recordset's current record to the next record whose fields match the values
// typed beside their labels. The search runs in the window, keeps it painting and can be
// stopped; the window cannot be closed while it runs.
class TFrmSeek : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSeek(db::RecordsetPtr dataSet, QWidget *parent = nullptr);
    ~TFrmSeek() override;

    std::unique_ptr<Ui::TFrmSeek> ui;
    QButtonGroup *rgDirectItems = nullptr; // ids: SeekDirection

    // The options the controls hold now: every grid row with a value is a criterion.
    SeekOptions Options() const;
    bool Running() const { return FRunning; }

public slots:
    void btnStartClick();
    void btnStopClick();
    void rgDirectClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    db::RecordsetPtr FDataSet;
    QList<SeekField> FFields; // the grid's rows
    bool FStop = false;
    bool FRunning = false;
};

// Opens the search on the recordset, modally.
void ShowSeek(const db::RecordsetPtr &dataSet);

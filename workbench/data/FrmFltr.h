#pragma once

#include "db/Recordset.h"
#include "workbench/data/TableDataRules.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui
{
class TFrmFltr;
}

// The record filter ("Filter"): one criteria row per field, a match mode and a case option.
// Its owner lets the dataset's record filter ask Accepts() for each record; "Apply" (or
// Enter in the grid) switches filtering on or off by "Use Filter" and refreshes the dataset.
class TFrmFltr : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmFltr(QWidget *parent = nullptr);
    ~TFrmFltr() override;

    Ui::TFrmFltr *ui() const { return m_ui.get(); }

    // Loads a criteria row for every field that is not a blob and raises "Use Filter".
    void SetDataSet(db::Recordset *dataSet);
    db::Recordset *DataSet() const { return m_dataSet; }
    // The same table read again into a new dataset: the criteria stay, Apply acts on it.
    void Retarget(db::Recordset *dataSet) { m_dataSet = dataSet; }

    // True when the record satisfies the criterion of that grid row.
    bool MatchRow(int row, const db::Recordset &dataSet, db::Recordset::Bookmark record) const;
    // True when every row with a criterion matches; stops at the first that fails.
    bool Accepts(const db::Recordset &dataSet, db::Recordset::Bookmark record) const;

    FilterParts Parts() const;
    bool UseFilter() const;

public slots:
    void btnApplyClick();
    void rgPartsClick();
    void sgParamSetEditText(int row, int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitFields();

    std::unique_ptr<Ui::TFrmFltr> m_ui;
    QPointer<db::Recordset> m_dataSet;
    bool m_loading = false;
};

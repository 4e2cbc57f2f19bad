#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmChkList;
}
namespace db
{
class Recordset;
}

// The drop-down field chooser: a borderless check list of a dataset's field names, dropped
// under an edit box. The check-mark button confirms the checked names, the other closes
// and keeps the last confirmed choice; check marks stay until the next SetFields.
class TFrmChkList : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmChkList(QWidget *parent = nullptr);
    ~TFrmChkList() override;

    Ui::TFrmChkList *ui() const { return m_ui.get(); }

    // Lists the dataset's field names, unchecked, and forgets the last result.
    void SetFields(const db::Recordset *dataSet);
    // Shows the list under the control, as wide as it, modally; returns the last confirmed
    // choice, trimmed.
    QString DropDown(QWidget *control);
    QString Result() const { return m_result; }

public slots:
    // Both buttons: Tag 1 confirms the checked names, Tag 0 only closes.
    void SpeedButton1Click(QObject *sender);

private:
    std::unique_ptr<Ui::TFrmChkList> m_ui;
    QString m_result;
};

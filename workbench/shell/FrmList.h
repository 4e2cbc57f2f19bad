#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TFrmList;
}

// A pick list: the user selects any number of entries.
class TFrmList : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmList(QWidget *parent = nullptr);
    ~TFrmList() override;

    Ui::TFrmList *ui() const { return m_ui.get(); }
    QStringList SelectedEntries() const; // in list order

private:
    std::unique_ptr<Ui::TFrmList> m_ui;
};

// Shows the pick list modally. On "Apply" the items are replaced by the selected entries
// (none selected leaves the list empty) and the result is true; otherwise they stay as
// they were and the result is false.
bool SelectFromList(QStringList &items);

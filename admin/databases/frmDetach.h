#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class TfrmDetach;
}

// "Detach DB": the question before a database is detached, with the choice whether the server
// runs UPDATE STATISTICS first. Sends nothing itself.
class TfrmDetach : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDetach(QWidget *parent = nullptr);
    ~TfrmDetach() override;

    std::unique_ptr<Ui::TfrmDetach> ui;
};

// True when the user answered Yes; RunUpdateStats then takes the box's state (otherwise it is
// left as it was).
bool ConfirmDetach(const QString &DBName, bool &RunUpdateStats);

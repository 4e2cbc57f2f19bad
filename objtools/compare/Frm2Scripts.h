#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui
{
class TFrm2Scripts;
}

// The master and slave texts of one object side by side; a line that occurs nowhere in the
// other text is marked.
class TFrm2Scripts : public QDialog
{
    Q_OBJECT

public:
    TFrm2Scripts(const QStringList &Master, const QStringList &Slave, QWidget *parent = nullptr);
    ~TFrm2Scripts() override;

    std::unique_ptr<Ui::TFrm2Scripts> ui;
    static constexpr int MasterMarker = 1;
    static constexpr int SlaveMarker = 2;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

void ShowTwoScripts(const QStringList &Master, const QStringList &Slave, QWidget *parent = nullptr);

#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

#include "workbench/session/AppOpts.h"

namespace Ui
{
class TFrmOpt;
}

// Gives the names of the installed data-access drivers offered as providers.
using DriverLister = std::function<QStringList()>;

inline constexpr char RefreshProviderItem[] = "<Refresh>";

// What the options dialog shows, as texts and flags.
struct OptionsForm {
    QString histFolder;
    QString userName;
    QString password;
    bool avoidDtProc = false;
    bool autoDock = false;
    bool ansiQI = false;
    bool showOwner = false;
    QString conTimeOut;
    QString cmdTimeOut;
    int conType = 0;
    QString provider;
};

OptionsForm optionsFormFromOpts(const TAppOpts &opts, const QString &histFile);
// Checks every value first, then applies them all: the history file in the chosen folder, the
// login, the timeouts, the connect type, the provider and the flags. When a value is bad,
// nothing is applied and the message is returned.
QString applyOptionsForm(const OptionsForm &form, TAppOpts &opts, QString &histFile);
// The provider box's items: every driver name, trimmed, then "<Refresh>".
QStringList providerItems(const QStringList &drivers);

// The options dialog.
class TFrmOpt : public QDialog
{
    Q_OBJECT

public:
    TFrmOpt(TAppOpts &opts, QString &histFile, DriverLister drivers, QWidget *parent = nullptr);
    ~TFrmOpt() override;

    // The connection timeout, connect type and provider can be changed only while the session
    // connection is closed.
    void setConnected(bool connected);

    // Closing with "Ok" applies the dialog; a bad value keeps it open and applies nothing.
    void done(int result) override;

private slots:
    void cbProvChange(const QString &text);
    void btnHistClick();

private:
    OptionsForm form() const;

    std::unique_ptr<Ui::TFrmOpt> ui;
    TAppOpts &FOpts;
    QString &FHistFile;
    DriverLister FDrivers;
};

// Opens the options dialog modally. Returns whether it was closed with "Ok".
bool ShowOptions(TAppOpts &opts, QString &histFile, bool connected, DriverLister drivers,
                 QWidget *parent = nullptr);

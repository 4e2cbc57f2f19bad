#include "workbench/session/FrmPop.h"
#include "ui_FrmPop.h"

#include "platform/ApplicationTitle.h"
#include "platform/ModalBox.h"
#include "workbench/session/frmSQLServers.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/HourGlass.h"

#include "db/AsyncOpen.h"
#include "workbench/shell/SQLErrors.h"

#include <QInputDialog>
#include <QSettings>
#include <QStyle>

#include <pwd.h>
#include <unistd.h>

TFrmPop *FrmPop = nullptr;

namespace
{

const QString RefreshItem = QStringLiteral("<Refresh>");
constexpr int AliasIndexRole = Qt::UserRole;

QString OpenFailureMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return ExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

QString GetWinUserName()
{
    char buffer[1024];
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name).left(255);
}

TFrmPop::TFrmPop(ConnectHost &host, QSettings &settings, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TFrmPop>()), m_host(host), m_store(settings, readScramblerKeys(settings)),
      m_mainWindow(mainWindow)
{
    m_ui->setupUi(this);
    setBackgroundRole(QPalette::Window);
    m_ui->ftcMain->addTab(tr("Main"));
    m_ui->ftcMain->addTab(tr("Aliases"));
    m_ui->ftcMain->setDrawBase(false);
    m_ui->btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_ui->btnConnect->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    m_ui->lvSvr->setIconSize(QSize(16, 16));

    connect(m_ui->btnConnect, &QToolButton::clicked, this, [this] { RunOwn([this] { btnConnectClick(); }); });
    connect(m_ui->btnClose, &QToolButton::clicked, this, &QWidget::close);
    for (QLineEdit *edit : {m_ui->edSrvName, m_ui->edUser, m_ui->edPass, m_ui->cbDbName->lineEdit()})
        connect(edit, &QLineEdit::returnPressed, this, [this] { RunOwn([this] { ConnectByKey(); }); });
    // A choice from the list (the same entry again included) or a text typed into the box;
    // never a text set by the code.
    const auto dbNameChange = [this](const QString &text) { RunOwn([this, text] { cbDbNameChange(text); }); };
    connect(m_ui->cbDbName, &QComboBox::textActivated, this, dbNameChange);
    connect(m_ui->cbDbName->lineEdit(), &QLineEdit::textEdited, this, dbNameChange);
    connect(m_ui->cbInSec, &QCheckBox::clicked, this, &TFrmPop::cbInSecClick);
    connect(m_ui->btnStr, &QToolButton::clicked, this, &TFrmPop::btnStrClick);
    connect(m_ui->ftcMain, &QTabBar::currentChanged, this, &TFrmPop::ftcMainChange);
    connect(m_ui->btnGetSQLs, &QToolButton::clicked, this, [this] { RunOwn([this] { btnGetSQLsClick(); }); });
    connect(m_ui->btnAdd, &QToolButton::clicked, this, [this] { RunOwn([this] { btnAddClick(); }); });
    connect(m_ui->btnDel, &QToolButton::clicked, this, [this] { RunOwn([this] { btnDelClick(); }); });
    connect(m_ui->lvSvr, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { RunOwn([this, item] { lvSvrEdited(item); }); });
    connect(m_ui->lvSvr, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { RunOwn([this, item] { UseAlias(item); }); });

    LoadAliases();
}

TFrmPop::~TFrmPop() = default;

TDbNavigator *TFrmPop::Navigator() const
{
    return m_ui->dbNav;
}

template <typename F> void TFrmPop::RunOwn(F handler)
{
    ++m_ownHandlers;
    const ModalBox::ScopedOwner boxesAbove(this);
    guard(std::move(handler), this)();
    --m_ownHandlers;
}

void TFrmPop::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void TFrmPop::FormShow()
{
    m_ui->ftcMain->setCurrentIndex(0);
    ftcMainChange(0);
    SetLoginEdits(m_host.Facts(), false);
    m_ui->edSrvName->setFocus();
    if (m_mainWindow) {
        QRect r = rect();
        r.moveCenter(m_mainWindow->frameGeometry().center());
        move(r.topLeft());
    }
}

void TFrmPop::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Losing the focus closes the popup, unless one of its own handlers opened a dialog.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && m_ownHandlers == 0)
        close();
}

LoginFields TFrmPop::LoginEdits() const
{
    LoginFields f;
    f.Server = m_ui->edSrvName->text();
    f.DBName = m_ui->cbDbName->currentText();
    f.UserName = m_ui->edUser->text();
    f.Password = m_ui->edPass->text();
    f.IntegratedSecurity = m_ui->cbInSec->isChecked();
    return f;
}

void TFrmPop::SetLoginEdits(const LoginFields &login, bool withIntegrated)
{
    m_ui->edSrvName->setText(login.Server);
    m_ui->cbDbName->setEditText(login.DBName);
    m_ui->edUser->setText(login.UserName);
    m_ui->edPass->setText(login.Password);
    if (withIntegrated)
        m_ui->cbInSec->setChecked(login.IntegratedSecurity);
}

ConnectFields TFrmPop::Fields() const
{
    ConnectFields f;
    f.login() = LoginEdits();
    f.UseRawString = m_ui->btnStr->isChecked();
    f.RawString = m_ui->mmStr->toPlainText();
    return f;
}

void TFrmPop::btnConnectClick()
{
    ++m_ownHandlers;
    const auto done = qScopeGuard([this] { --m_ownHandlers; });
    const ModalBox::ScopedOwner boxesAbove(this);
    // Nothing the user would lose with the session goes without the question; kept, the
    // session stays connected and the button down.
    bool released = false;
    const auto stay = qScopeGuard([this, &released] {
        if (!released)
            m_ui->btnConnect->setChecked(true);
    });
    released = m_host.ReleaseSession();
    if (!released)
        return;
    if (m_ui->btnConnect->isChecked()) {
        std::exception_ptr openFailure;
        ConnectResult result;
        try {
            HourGlass wait;
            result = RunConnect(m_host, Fields(), GetWinUserName(), &openFailure);
        } catch (...) {
            // The connect was undone; the popup shows the disconnected state before the
            // error is reported.
            m_ui->btnConnect->setChecked(false);
            FinishConnectOrDisconnect();
            throw;
        }
        if (result == ConnectResult::OpenFailed)
            ShowErrorText(OpenFailureMessage(openFailure));
        if (result != ConnectResult::Connected) {
            m_ui->btnConnect->setChecked(false);
            return;
        }
    } else {
        RunDisconnect(m_host);
    }
    FinishConnectOrDisconnect();
}

void TFrmPop::FinishConnectOrDisconnect()
{
    const bool connected = m_ui->btnConnect->isChecked();
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_ui->edSrvName, m_ui->edUser, m_ui->edPass, m_ui->cbDbName})
        w->setEnabled(!connected);
    if (connected)
        close();
    setApplicationTitle(m_host.Caption());
}

void TFrmPop::ConnectByKey()
{
    m_ui->btnConnect->setChecked(true);
    btnConnectClick();
}

void TFrmPop::cbInSecClick()
{
    const bool integrated = m_ui->cbInSec->isChecked();
    m_ui->edUser->setEnabled(!integrated);
    m_ui->edPass->setEnabled(!integrated);
}

void TFrmPop::btnStrClick()
{
    m_ui->mmStr->setVisible(m_ui->btnStr->isChecked());
}

void TFrmPop::ftcMainChange(int index)
{
    m_ui->pnlStd->setVisible(index == 0);
    m_ui->pnlSvrs->setVisible(index != 0);
}

void TFrmPop::btnGetSQLsClick()
{
    QString name;
    SelectSqlServer(name, m_serverLookup, this);
    if (!name.isEmpty())
        m_ui->edSrvName->setText(name);
}

void TFrmPop::cbDbNameChange(const QString &text)
{
    if (text != RefreshItem)
        return;
    // The list comes over a connection of its own to "master", never the session's. A login
    // the user abandons leaves the list as it was.
    db::Connection connection;
    connection.setConnectionString(
        m_host.BuildConnectionString(QStringLiteral("master"), m_ui->edSrvName->text(),
                                     m_ui->cbInSec->isChecked(), m_ui->edUser->text(), m_ui->edPass->text()));
    try {
        OpenUnderWaitWindow(connection);
    } catch (const db::OpenCancelled &) {
        return;
    }
    HourGlass wait;
    const QStringList names = ReadDatabaseList(connection);

    m_ui->cbDbName->clear();
    m_ui->cbDbName->addItems(names);
    m_ui->cbDbName->addItem(RefreshItem);
    m_ui->cbDbName->setCurrentIndex(-1);
    m_ui->cbDbName->setEditText(QString());
}

void TFrmPop::LoadAliases()
{
    m_aliases = m_store.LoadAliases();
    const QSignalBlocker block(m_ui->lvSvr);
    m_ui->lvSvr->clear();
    for (int i = 0; i < m_aliases.size(); ++i)
        AddAliasItem(i);
}

void TFrmPop::AddAliasItem(int index)
{
    const TAliasRec &rec = m_aliases.at(index);
    const QSignalBlocker block(m_ui->lvSvr);
    auto *item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DriveNetIcon), rec.Alias);
    item->setData(AliasIndexRole, index);
    item->setToolTip(rec.Server + QLatin1Char('.') + rec.DBName + QLatin1Char('.') + rec.UserName);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_ui->lvSvr->addItem(item);
}

void TFrmPop::btnAddClick()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("New Alias"));
    dialog.setLabelText(QStringLiteral("Alias Name"));
    dialog.setTextValue(QString());
    if (ModalBox::exec(&dialog) != QDialog::Accepted)
        return;
    TAliasRec rec;
    rec.login() = LoginEdits();
    rec.Alias = dialog.textValue();
    const std::optional<TAliasRec> added = m_store.AddAlias(rec);
    if (!added)
        return;
    m_aliases.append(*added);
    AddAliasItem(int(m_aliases.size()) - 1);
}

void TFrmPop::DeleteAlias(const TAliasRec &alias)
{
    m_store.DeleteAlias(alias.Number);
}

bool TFrmPop::RenameAlias(const TAliasRec &alias, const QString &newName)
{
    return m_store.RenameAlias(alias.Number, newName);
}

void TFrmPop::btnDelClick()
{
    QListWidgetItem *item = m_ui->lvSvr->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString question = QStringLiteral("Delete alias [") + item->text() + QStringLiteral("] ?");
    if (ModalBox::message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    DeleteAlias(m_aliases.at(item->data(AliasIndexRole).toInt()));
    delete item;
}

void TFrmPop::lvSvrEdited(QListWidgetItem *item)
{
    TAliasRec &rec = m_aliases[item->data(AliasIndexRole).toInt()];
    if (item->text() == rec.Alias)
        return;
    if (RenameAlias(rec, item->text())) {
        rec.Alias = item->text();
        return;
    }
    const QString newName = item->text();
    {
        const QSignalBlocker block(m_ui->lvSvr);
        item->setText(rec.Alias);
    }
    ModalBox::message(this, QMessageBox::Warning,
                      QStringLiteral("The alias [%1] is no longer stored; it was not renamed to [%2].")
                          .arg(rec.Alias, newName));
}

void TFrmPop::UseAlias(QListWidgetItem *item)
{
    if (!item)
        return;
    const TAliasRec &rec = m_aliases.at(item->data(AliasIndexRole).toInt());
    SetLoginEdits(rec, true);
    cbInSecClick();
    m_ui->btnConnect->setChecked(true);
    btnConnectClick();
}

void ShowConnectPopup()
{
    if (!FrmPop)
        return;
    FrmPop->show();
    FrmPop->raise();
    FrmPop->activateWindow();
}

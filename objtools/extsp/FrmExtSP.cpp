#include "objtools/extsp/FrmExtSP.h"

#include "db/Connection.h"
#include "objtools/extsp/ExtSPRules.h"
#include "objtools/extsp/PEFileInfo.h"
#include "platform/ModalBox.h"
#include "ui_FrmAddExtSP.h"
#include "ui_FrmExtSP.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStyle>

namespace
{

void centreOnMainWindow(QWidget *dialog)
{
    if (WorkbenchHost *host = Workbench())
        dialog->move(host->mainWidget()->frameGeometry().center() - dialog->rect().center());
}

// Called from a handler: server errors go on as "Execute SQL Error!" with the connection's
// entries; a failure that left no server error goes on as it is, never silently dropped.
[[noreturn]] void raiseFailure(const db::Connection &connection)
{
    CheckAdoErrors(&connection);
    throw;
}

} // namespace

TFrmExtSP::TFrmExtSP(db::Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmExtSP>()), m_connection(connection)
{
    ui->setupUi(this);
    ui->lvTrig->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->lvTrig->header()->setSectionsClickable(false);
    // Nothing is chosen at the start, so there is no DLL to unload yet.
    ui->btnUnload->setEnabled(false);
    connectGuarded(ui->btnEnabled, &QPushButton::clicked, this, &TFrmExtSP::btnEnableClick);
    connectGuarded(ui->btnDrop, &QPushButton::clicked, this, &TFrmExtSP::btnDropClick);
    connectGuarded(ui->btnUnload, &QPushButton::clicked, this, &TFrmExtSP::btnUnloadClick);
    connect(ui->cbDll, &QComboBox::activated, this, guard([this] { cbDllChange(); }, ui->cbDll));
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    centreOnMainWindow(this);
}

TFrmExtSP::~TFrmExtSP() = default;

void TFrmExtSP::LoadExtSPs()
{
    HourGlass wait;
    ui->lvTrig->setUpdatesEnabled(false);
    ui->lvTrig->clear();
    const auto restore = qScopeGuard([this] { ui->lvTrig->setUpdatesEnabled(true); });
    const db::RecordsetPtr query = m_connection.openQuery(QStringLiteral("sp_helpextendedproc"));
    QStringList dlls;
    const QString filter = ui->cbDll->currentText();
    if (query && query->isOpen()) {
        for (query->first(); !query->eof(); query->next()) {
            const QString name = query->field(0).asString();
            const QString dll = query->field(1).asString().trimmed();
            dlls << dll;
            if (extSPRowShown(filter, dll))
                new QTreeWidgetItem(ui->lvTrig, {name, dll});
        }
    }
    FillDllCombo(dlls);
}

void TFrmExtSP::FillDllCombo(const QStringList &dlls)
{
    const QString remembered = ui->cbDll->currentText();
    ui->cbDll->clear();
    ui->cbDll->addItems(extSPDllItems(dlls));
    ui->cbDll->setCurrentIndex(ui->cbDll->findText(remembered, Qt::MatchExactly));
}

void TFrmExtSP::cbDllChange()
{
    LoadExtSPs();
    ui->btnUnload->setEnabled(extSPCanUnload(ui->cbDll->currentText()));
}

void TFrmExtSP::DropExtSP(const QString &Name)
{
    m_connection.executeNoRecords(extSPDropStatement(Name));
}

void TFrmExtSP::btnDropClick()
{
    QStringList names;
    for (int i = 0; i < ui->lvTrig->topLevelItemCount(); ++i) {
        if (ui->lvTrig->topLevelItem(i)->isSelected())
            names << ui->lvTrig->topLevelItem(i)->text(0);
    }
    if (names.isEmpty())
        return;
    // Dropping a registration cannot be undone from here: ask first.
    const QString question = names.size() == 1
                                 ? QStringLiteral("Drop extended procedure [%1]?").arg(names.first())
                                 : QStringLiteral("Drop %1 extended procedures?").arg(names.size());
    if (ModalBox::message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // A failure ends the run at that row; what was dropped before it stays dropped, and the
    // list shows what is left.
    try {
        for (const QString &name : names)
            DropExtSP(name);
    } catch (...) {
        try {
            LoadExtSPs();
        } catch (...) {
        }
        raiseFailure(m_connection);
    }
    LoadExtSPs();
}

void TFrmExtSP::btnUnloadClick()
{
    const QString text = ui->cbDll->currentText();
    if (!extSPCanUnload(text))
        return;
    const QString name = extSPUnloadName(text);
    if (name.isEmpty()) {
        ModalBox::message(
            this, QMessageBox::Warning,
            QStringLiteral("The DLL name [%1] cannot be unloaded: a DLL to unload is named with "
                           "letters, digits and _ # @ $ - only.")
                .arg(text));
        return;
    }
    if (ModalBox::message(
            this, QMessageBox::Question,
            QStringLiteral("Do you really want to unload DLL [%1] from server memory?").arg(text),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        m_connection.executeNoRecords(extSPUnloadStatement(name));
    } catch (...) {
        raiseFailure(m_connection);
    }
    CheckAdoErrors(&m_connection);
    ModalBox::message(this, QMessageBox::Information,
                      QStringLiteral("The DLL has been unloaded successfully!"));
}

void TFrmExtSP::btnEnableClick()
{
    ShowAddExtSP();
    LoadExtSPs();
}

TFrmAddExtSP::TFrmAddExtSP(db::Connection &connection, QString dbName, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmAddExtSP>()), m_connection(connection),
      m_dbName(std::move(dbName))
{
    ui->setupUi(this);
    ui->btnRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload, nullptr, this));
    ui->btnRefresh->setEnabled(false);
    connect(ui->feDLL, &QLineEdit::textChanged, this, [this] { feDLLChange(); });
    connect(ui->feDLL, &QLineEdit::editingFinished, this, guard([this] { feDLLExit(); }, ui->feDLL));
    connect(ui->btnRefresh, &QToolButton::clicked, this, guard([this] { feDLLExit(); }, ui->btnRefresh));
    connect(ui->btnBrowse, &QToolButton::clicked, this, guard([this] { browse(); }, ui->btnBrowse));
    connectGuarded(ui->btnAppl, &QPushButton::clicked, this, &TFrmAddExtSP::btnApplClick);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    centreOnMainWindow(this);
}

TFrmAddExtSP::~TFrmAddExtSP() = default;

void TFrmAddExtSP::feDLLChange()
{
    const bool any = !ui->feDLL->text().isEmpty();
    ui->btnAppl->setEnabled(any);
    ui->btnRefresh->setEnabled(any);
}

void TFrmAddExtSP::feDLLExit()
{
    if (ui->feDLL->text().isEmpty())
        return;
    const TPEFileInfo info(ui->feDLL->text(), 0);
    ui->clbFnames->clear();
    for (const QString &line : info.GetExports()) {
        auto *item = new QListWidgetItem(line.section(u'\t', 0, 0), ui->clbFnames);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TFrmAddExtSP::browse()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), ui->feDLL->text(),
                                                      QStringLiteral("DLL(*.dll);;All files (*)"));
    if (file.isEmpty())
        return;
    ui->feDLL->setText(file);
    feDLLExit();
}

void TFrmAddExtSP::btnApplClick()
{
    QStringList names;
    for (int i = 0; i < ui->clbFnames->count(); ++i) {
        if (ui->clbFnames->item(i)->checkState() == Qt::Checked)
            names << ui->clbFnames->item(i)->text();
    }
    try {
        m_connection.executeNoRecords(extSPRegisterBatch(names, ui->feDLL->text(), m_dbName));
    } catch (...) {
        // A batch that failed part way may have left the session in master.
        try {
            m_connection.executeNoRecords(extSPReturnStatement(m_dbName));
        } catch (...) {
        }
        raiseFailure(m_connection);
    }
    ModalBox::message(this, QMessageBox::Information,
                      QStringLiteral("Stored Procedures was registed successfully."));
    ui->btnAppl->setEnabled(false);
}

int ShowExtSPs()
{
    WorkbenchHost *host = Workbench();
    TFrmExtSP dialog(host->sessionConnection(), host->mainWidget());
    dialog.LoadExtSPs();
    return ModalBox::exec(&dialog);
}

void ShowAddExtSP()
{
    WorkbenchHost *host = Workbench();
    TFrmAddExtSP dialog(host->sessionConnection(), host->options().DBName, host->mainWidget());
    ModalBox::exec(&dialog);
}

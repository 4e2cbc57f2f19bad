#include "workbench/bulk/FrmBulk.h"
#include "ui_FrmBulk.h"

#include "platform/ModalBox.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/server/FrmSVRTree.h"
#include "workbench/server/ServerPath.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/HourGlass.h"
#include "workbench/shell/WorkbenchHost.h"

#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QRegularExpressionValidator>

namespace
{
// The load's command may run for a long time; the timeout only guards against a dead server.
constexpr int LoadTimeout = 100000;

// A number field's value; none when it is empty.
std::optional<qint64> numberOf(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text.toLongLong();
}

// Replaces the editor's text as one step the user can undo.
void ReplaceEditorText(QsciScintilla *editor, const QString &text)
{
    editor->beginUndoAction();
    editor->selectAll();
    editor->replaceSelectedText(text);
    editor->endUndoAction();
}

const TAppOpts &options()
{
    static const TAppOpts none;
    WorkbenchHost *host = Workbench();
    return host ? host->options() : none;
}
} // namespace

TFrmBulk::TFrmBulk(db::Connection &connection, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TFrmBulk>()), FConnection(&connection)
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    m_ui->cbCodePage->addItems(BcpCodePages());
    m_ui->cbCodePage->setCurrentText(QStringLiteral("RAW"));
    m_ui->cbFileType->addItems(BcpFileTypes());
    m_ui->cbFieldDel->addItems(BcpFieldTerminators());
    m_ui->cbRowDel->addItems(BcpRowTerminators());
    m_ui->cbRowDel->setCurrentIndex(m_ui->cbRowDel->findText(BcpSettings().rowTerminator));
    // Number fields take digits only.
    for (QLineEdit *edit : {m_ui->edBatchSize, m_ui->edFRow, m_ui->edLRow, m_ui->edMaxErr})
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
    m_ui->lblProg->setTextFormat(Qt::PlainText);
    m_ui->pb->setRange(0, 100);
    m_ui->pb->setValue(0);

    cnt.setCommandTimeout(LoadTimeout);
    connect(m_ui->cbTable, &QComboBox::currentIndexChanged, this, [this] { UpdateApply(); });
    connect(m_ui->feFile, &QLineEdit::textChanged, this, [this] { UpdateApply(); });
    connectGuarded(m_ui->Button1, &QPushButton::clicked, this, &TFrmBulk::Button1Click);
    connectGuarded(m_ui->btnFeFile, &QToolButton::clicked, this, &TFrmBulk::feFileButtonClick);
    connect(m_ui->lblProg, &QLabel::linkActivated, this, guard([this] { lblProgClick(); }, m_ui->lblProg));
    connect(&ds, &db::AsyncFetch::fetchProgress, this,
            guard([this](qint64 progress, qint64 maxProgress, const QVariantList &lastRow) {
                dsFetchProgress(progress, maxProgress, lastRow);
            }));
    connect(&ds, &db::AsyncFetch::fetchComplete, this, guard([this] { dsFetchComplete(); }));
    connect(&ds, &db::AsyncFetch::fetchFailed, this,
            guard([this](const QString &message, const db::ErrorList &errors) {
                dsFetchFailed(message, errors);
            }));
}

TFrmBulk::~TFrmBulk() = default;

void TFrmBulk::FillTables(const QString &tableName)
{
    m_ui->cbTable->clear();
    const bool withOwner = options().ShowOwner;
    for (const db::ObjectName &table : getTableViewNames(*FConnection, TableViewKind::UserTables))
        m_ui->cbTable->addItem(table.caption(withOwner), QVariant::fromValue(table));
    m_ui->cbTable->setCurrentIndex(tableName.isEmpty() ? -1 : m_ui->cbTable->findText(tableName));
}

BcpSettings TFrmBulk::Settings() const
{
    const TAppOpts &opts = options();
    BcpSettings s;
    s.database = opts.DBName;
    s.table = m_ui->cbTable->currentData().value<db::ObjectName>();
    s.fileName = m_ui->feFile->text();
    s.integratedSecurity = opts.IntegratedSecurity;
    s.userName = opts.UserName;
    s.password = opts.Password;
    s.batchSize = numberOf(m_ui->edBatchSize);
    s.codePage = m_ui->cbCodePage->currentText();
    s.fileType = m_ui->cbFileType->currentText();
    s.fieldTerminator = m_ui->cbFieldDel->currentText();
    s.rowTerminator = m_ui->cbRowDel->currentText();
    s.firstRow = numberOf(m_ui->edFRow);
    s.lastRow = numberOf(m_ui->edLRow);
    s.maxErrors = numberOf(m_ui->edMaxErr);
    s.lockTable = m_ui->cbLock->isChecked();
    s.checkConstraints = m_ui->cbCheckConst->isChecked();
    s.fireTriggers = m_ui->cbTriggs->isEnabled() && m_ui->cbTriggs->isChecked();
    s.keepIdentity = m_ui->cbIden->isChecked();
    s.keepNulls = m_ui->cbNulls->isChecked();
    s.serverVersion = opts.ServerVersion;
    s.serverName = opts.Server;
    return s;
}

void TFrmBulk::UpdateApply()
{
    m_ui->Button1->setEnabled(!ds.isRunning() && !m_ui->cbTable->currentText().isEmpty() &&
                              !m_ui->feFile->text().isEmpty());
}

void TFrmBulk::SetStatus(const QString &text, bool link)
{
    if (link) {
        m_ui->lblProg->setTextFormat(Qt::RichText);
        m_ui->lblProg->setText(
            QStringLiteral("<a href=\"result\" style=\"color: blue;\">%1</a>").arg(text.toHtmlEscaped()));
    } else {
        m_ui->lblProg->setTextFormat(Qt::PlainText);
        m_ui->lblProg->setText(text);
    }
    m_ui->lblProg->repaint();
}

void TFrmBulk::feFileButtonClick()
{
    if (!FConnection)
        return;
    m_ui->feFile->setText(SelectServerPath(*FConnection, {}, QStringLiteral("*.txt"), false));
}

void TFrmBulk::lblProgClick()
{
    ModalBox::message(this, QMessageBox::Information, FResult);
}

void TFrmBulk::Button1Click()
{
    if (!FConnection)
        return;
    // The command; a value the server's shell would read refuses the load.
    const BcpSettings settings = Settings();
    QString statement;
    QString shown;
    try {
        statement = BcpStatement(settings, false);
        shown = BcpStatement(settings, true);
    } catch (const BcpRefused &refused) {
        ModalBox::message(this, QMessageBox::Warning, refused.message());
        return;
    }
    // Only the masked form is ever shown; the editor keeps its earlier text for undo.
    if (WorkbenchHost *host = Workbench()) {
        if (QsciScintilla *editor = host->sqlEditor())
            ReplaceEditorText(editor, shown);
    }
    ModalBox::message(this, QMessageBox::Information, shown);
    if (m_ui->cbTrunc->isChecked() &&
        ModalBox::message(
            this, QMessageBox::Question,
            QStringLiteral("Truncate table %1 before loading? Every row it holds will be deleted.")
                .arg(settings.table.caption()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // The load's own connection on a copy of the session's connection string.
    m_ui->pb->setRange(0, 100);
    m_ui->pb->setValue(0);
    m_ui->Button1->setEnabled(false);
    bool started = false;
    const auto restore = qScopeGuard([this, &started] {
        if (!started)
            UpdateApply();
    });
    HourGlass wait;
    if (cnt.isOpen())
        cnt.close();
    cnt.setConnectionTimeout(FConnection->connectionTimeout());
    cnt.open(FConnection->connectionString());

    // The table is emptied only when the file is there to fill it again.
    if (m_ui->cbTrunc->isChecked()) {
        SetStatus(QStringLiteral("Checking data file..."));
        if (!ServerDisk(cnt).fileExists(settings.fileName)) {
            SetStatus(QStringLiteral("Data file not found."));
            ModalBox::message(
                this, QMessageBox::Warning,
                QStringLiteral("The data file \"%1\" was not found on the server. The table was not "
                               "truncated.")
                    .arg(settings.fileName));
            return;
        }
        SetStatus(QStringLiteral("Truncating table.."));
        cnt.executeNoRecords(QStringLiteral("TRUNCATE TABLE ") + settings.table.quoted());
        SetStatus(QStringLiteral("Table truncated."));
    }
    // The output is read on the worker; progress and completion come back as signals.
    SetStatus(QStringLiteral("Insert in progress..."));
    FSucceeded = false;
    ds.start(statement, LoadTimeout);
    started = true;
    // The length of bcp's output is not known ahead: the bar shows work going on.
    m_ui->pb->setRange(0, 0);
}

void TFrmBulk::dsFetchProgress(qint64 progress, qint64 maxProgress, const QVariantList &lastRow)
{
    m_ui->lblProg->setTextFormat(Qt::PlainText);
    m_ui->lblProg->setText(lastRow.isEmpty() ? QString() : lastRow.first().toString());
    if (maxProgress > 0) {
        m_ui->pb->setRange(0, 100);
        m_ui->pb->setValue(int(progress * 100 / maxProgress));
    }
}

void TFrmBulk::dsFetchComplete()
{
    SetStatus(QStringLiteral("Checking errors..."));
    const ShellOutput output = ReadShellOutput(ds.results());
    FResult = BcpResultText(output);
    FSucceeded = BcpSucceeded(output);
    m_ui->pb->setRange(0, 100);
    m_ui->pb->setValue(FSucceeded ? 100 : 0);
    SetStatus(FSucceeded ? QStringLiteral("Completed. Click here to check result...")
                         : QStringLiteral("Failed. Click here to check result..."),
              true);
    Finish();
}

void TFrmBulk::dsFetchFailed(const QString &message, const db::ErrorList &errors)
{
    FSucceeded = false;
    m_ui->pb->setRange(0, 100);
    m_ui->pb->setValue(0);
    // Stopped because the user closed the window: nothing to report.
    if (ds.wasCancelled()) {
        SetStatus(QStringLiteral("Insert cancelled."));
        UpdateApply();
        return;
    }
    SetStatus(QStringLiteral("Insert failed."));
    Finish();
    throw db::DbException(message, errors);
}

void TFrmBulk::Finish()
{
    UpdateApply();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFrmBulk::closeEvent(QCloseEvent *event)
{
    if (ds.isRunning()) {
        if (ModalBox::message(this, QMessageBox::Question,
                              QStringLiteral("The load is still running. Cancel it and close the window?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        ds.cancel();
    }
    QWidget::closeEvent(event);
}

TFrmBulk *ShowBulkInsert(db::Connection &connection, const QString &tableName)
{
    auto *form = new TFrmBulk(connection);
    try {
        form->ui()->cbTriggs->setEnabled(options().ServerVersion == 8);
        form->FillTables(tableName);
    } catch (...) {
        delete form;
        throw;
    }
    centerOnMainWindow(form);
    form->show();
    return form;
}

#include "admin/databases/FrmRenDB.h"

#include "admin/databases/DatabaseRules.h"
#include "db/AsyncOpen.h"
#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "ui_FrmRenDB.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmWait.h"
#include "workbench/shell/SQLErrors.h"
#include "workbench/shell/VarNull.h"
#include "workbench/shell/WorkbenchHost.h"

#include <exception>

TFrmRenDB::TFrmRenDB(int Mode, const QString &DBName, db::Connection &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmRenDB>()), FMode(Mode), FDBName(DBName),
      m_session(session), m_ds(std::make_unique<db::Connection>())
{
    ui->setupUi(this);
    setWindowTitle(Mode == 0 ? QStringLiteral("Rename DataBase") : QStringLiteral("Take DB on/offline"));
    ui->pnlRename->setVisible(Mode == 0);
    ui->pnlOnOff->setVisible(Mode == 1);
    connect(ui->cbOldName, &QComboBox::currentIndexChanged, this, guard([this] { EnableApply(); }));
    connect(ui->edNewName, &QLineEdit::textChanged, this, guard([this] { EnableApply(); }));
    connect(ui->rbOnline, &QRadioButton::clicked, this, guard([this] { EnableApply(); }));
    connect(ui->rbOffline, &QRadioButton::clicked, this, guard([this] { EnableApply(); }));
    connectGuarded(ui->btnGo, &QPushButton::clicked, this, &TFrmRenDB::btnGoClick);
    centerOnMainWindow(this);
}

TFrmRenDB::~TFrmRenDB() = default;

void TFrmRenDB::LoadRenDBNames()
{
    const QString sessionDb = Workbench() ? Workbench()->options().DBName : QString();
    m_ds->setConnectionString(MasterConnectionString(m_session.connectionString()));
    OpenUnderWaitWindow(*m_ds);
    ui->cbOldName->clear();
    const db::RecordsetPtr rs = m_ds->openQuery(RenameListQuery(sessionDb));
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next())
            ui->cbOldName->addItem(VarToStrNull(rs->value(0)).trimmed());
    }
    ui->cbOldName->setCurrentIndex(
        FDBName.isEmpty() ? -1 : ui->cbOldName->findText(FDBName, Qt::MatchFixedString));
    EnableApply();
}

void TFrmRenDB::EnableApply()
{
    if (FMode == 0)
        ui->btnGo->setEnabled(!ui->cbOldName->currentText().isEmpty() && !ui->edNewName->text().isEmpty());
    else
        ui->btnGo->setEnabled(ui->rbOnline->isChecked() || ui->rbOffline->isChecked());
}

void TFrmRenDB::AddLogLine(const QString &Text, bool Append)
{
    if (!Append) {
        ui->mmLog->appendPlainText(Text);
        return;
    }
    QStringList lines = ui->mmLog->toPlainText().split(QLatin1Char('\n'));
    lines.last() += Text;
    ui->mmLog->setPlainText(lines.join(QLatin1Char('\n')));
}

bool TFrmRenDB::runStep(db::Connection &connection, const QString &logText, const QString &statement)
{
    AddLogLine(logText, false);
    try {
        connection.executeNoRecords(statement);
        CheckAdoErrors(&connection);
    } catch (const std::exception &e) {
        AddLogLine(QStringLiteral("Not complete"), true);
        AddLogLine(QStringLiteral(">") + ExceptionMessage(e), false);
        return false;
    }
    AddLogLine(QStringLiteral("Ok"), true);
    return true;
}

void TFrmRenDB::RenameDatabase()
{
    const QString oldName = ui->cbOldName->currentText();
    const QList<RenameStep> steps = RenameSteps(oldName, ui->edNewName->text());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (runStep(*m_ds, steps.at(i).logText, steps.at(i).statement))
            continue;
        // A refused rename leaves the database as it was, open to every user again.
        if (i == 1) {
            const RenameStep back = RenameSteps(oldName, oldName).at(2);
            runStep(*m_ds, back.logText, back.statement);
        }
        return;
    }
}

void TFrmRenDB::SetDatabaseOnOff()
{
    const bool offline = ui->rbOffline->isChecked();
    runStep(m_session,
            offline ? QStringLiteral("Switching DB into offline mode.")
                    : QStringLiteral("Switching DB into online mode."),
            OnOffStatement(ui->cbOldName->currentText(), offline));
}

void TFrmRenDB::btnGoClick()
{
    ui->mmLog->clear();
    if (FMode == 0)
        RenameDatabase();
    else
        SetDatabaseOnOff();
}

void ShowRenDB(int Mode, const QString &DBName)
{
    WorkbenchHost *host = Workbench();
    TFrmRenDB form(Mode, DBName, host->sessionConnection(), host->mainWidget());
    try {
        form.LoadRenDBNames();
    } catch (const db::OpenCancelled &) {
        return; // the user gave up waiting for the server
    }
    ModalBox::exec(&form);
}

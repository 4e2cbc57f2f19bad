#include "admin/AdminTools.h"
#include "objtools/compare/FrmSQLComp.h"
#include "objtools/extsp/FrmExtSP.h"
#include "objtools/findsrc/FrmSearch.h"
#include "objtools/indexes/FrmIdxs.h"
#include "objtools/objprops/FrmObjProp.h"
#include "objtools/procexe/FrmProcExe.h"
#include "objtools/scriptgen/FrmScript.h"
#include "objtools/tablefrag/FrmTblDens.h"
#include "objtools/triggers/FrmTriggers.h"
#include "platform/ApplicationTitle.h"
#include "platform/HelpSystem.h"
#include "workbench/bulk/FrmBulk.h"
#include "workbench/data/FrmData.h"
#include "workbench/data/TableDataView.h"
#include "workbench/data/excel/FrmToXls.h"
#include "workbench/data/export/ExportCommands.h"
#include "workbench/data/print/FrmPrnDS.h"
#include "workbench/data/print/PrintData.h"
#include "workbench/data/seek/FrmSeek.h"
#include "workbench/data/viewnote/FrmViewNote.h"
#include "workbench/session/AppOpts.h"
#include "workbench/session/DbNavigator.h"
#include "workbench/session/FrmPop.h"
#include "workbench/session/ReviewConnectHost.h"
#include "workbench/shell/AboutBox.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/SqlPage.h"
#include "workbench/sql/editor/EditorAssist.h"
#include "workbench/sql/plan/FrmPlan.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <Qsci/qscilexersql.h>

int main(int argc, char *argv[])
{
    // The application; an exception escaping any event handler is reported and the
    // program goes on.
    TApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(BRONTAL_VERSION));

    // Title and help file. The title is our own, not Qt's display name, which Qt would append
    // to every window's caption; the organisation and program names stay fixed, since
    // settings and data folders are found by them.
    QApplication::setOrganizationName(QLatin1String(SettingsOrganization));
    QApplication::setApplicationName(QLatin1String(SettingsApplication));
    setApplicationTitle(QStringLiteral("Brontal[MS SQL]"));
    HelpSystem::setHelpFile(QStringLiteral("BRONTAL.HLP"));
    QApplication::setWindowIcon(applicationIcon());
    HelpSystem::F1Filter help;
    app.installEventFilter(&help);

    // The main window, visible from the start.
    TFrmReview frmReview;
    // The SQL and history pages, before the first showing loads the history.
    InstallSqlPages(frmReview);
    // The editor's assistant, templates, completion, find keys and script files.
    installEditorAssist(frmReview);
    frmReview.show();

    // The connect popup, after the main window's first showing; F10 shows it. Its aliases
    // are kept in the program's settings.
    QSettings settings{QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication)};
    ReviewConnectHost connectHost(frmReview);
    TFrmPop frmPop(connectHost, settings, &frmReview);
    FrmPop = &frmPop;
    frmReview.OnNavigatorSource = [&frmPop](QTableView *grid) { frmPop.Navigator()->SetDataSource(grid); };
    frmReview.SetToolEntry(frmReview.actConnect, [](const QString &) { ShowConnectPopup(); });

    // Tool entry routines, registered on their launchers.
    // The RecordSet menu's search and exports of the current data.
    const auto withData = [&frmReview](void (*command)(const db::RecordsetPtr &)) {
        return [&frmReview, command](const QString &) {
            if (const db::RecordsetPtr data = frmReview.CurrentData())
                command(data);
        };
    };
    frmReview.SetToolEntry(frmReview.miSearch, withData(ShowSeek));
    frmReview.SetToolEntry(frmReview.miOutputto, withData(ShowSaveToFile));
    frmReview.SetToolEntry(frmReview.miToXls, withData(ShowExportToExcel));
    frmReview.SetToolEntry(frmReview.miToXml, withData(ExportRecordsetToXml));
    frmReview.SetToolEntry(frmReview.miToHTML, withData(ExportRecordsetToHtml));
    frmReview.SetToolEntry(frmReview.miInsert, [&frmReview](const QString &) {
        if (const db::RecordsetPtr data = frmReview.CurrentData())
            WriteInsertScript(data, frmReview.FInsertFileName);
    });
    // File, Print: the data of the active page (on "SQL" the active result tab), or the
    // object source shown on "MSSQL Objects".
    frmReview.SetToolEntry(frmReview.actPrint, [&frmReview](const QString &) {
        const ReviewPage page = frmReview.ActivePage();
        if (page == ReviewPage::Table || page == ReviewPage::Sql) {
            if (const db::RecordsetPtr data = frmReview.CurrentData())
                ShowPrintDataSet(data);
        } else if (page == ReviewPage::Objects && frmReview.PgCtrlObj->currentWidget() == frmReview.tsProc) {
            const QFont font = frmReview.SynSQLSyn1 ? frmReview.SynSQLSyn1->font(QsciLexerSQL::Default)
                                                    : frmReview.mmProcSrc->font();
            PrintStrings(WorkbenchPrinter(),
                         frmReview.mmProcSrc->text().split(QRegularExpression("\r\n|\n|\r")), &font);
        }
    });
    // "Extended View": one viewer at a time, on the selected field of the current data.
    QPointer<TFrmViewNote> viewNote;
    frmReview.SetToolEntry(frmReview.ExtView1, [&frmReview, &viewNote](const QString &) {
        const db::RecordsetPtr data = frmReview.CurrentData();
        const QString field = frmReview.CurrentField();
        if (!data || field.isEmpty())
            return;
        delete viewNote;
        viewNote = ShowViewNote(data, field, field);
    });
    frmReview.SetToolEntry(frmReview.actPrintSetup, [](const QString &) { ShowPrinterSetup(); });
    frmReview.SetToolEntry(frmReview.ExtendedSPs1, [](const QString &) { ShowExtSPs(); });
    frmReview.SetToolEntry(frmReview.mipAddextSP, [](const QString &) { ShowAddExtSP(); });
    const auto procExe = [](const QString &name) { ShowProcExe(db::ObjectName::parse(name)); };
    frmReview.SetToolEntry(frmReview.mipExecute, procExe);
    frmReview.SetToolEntry(frmReview.btnProcExec, procExe);
    frmReview.SetToolEntry(frmReview.miObjPros,
                           [&frmReview](const QString &) { ShowObjectProperties(frmReview.miObjPros); });
    frmReview.SetToolEntry(frmReview.Property1, [&frmReview](const QString &name) {
        ShowObjectProperties(frmReview.miObjPros, db::ObjectName::parse(name));
    });
    frmReview.SetToolEntry(frmReview.miIdx, [&frmReview](const QString &) { ShowIndexes(frmReview.miIdx); });
    frmReview.SetToolEntry(frmReview.mipCmpObjects, [](const QString &) { ShowSQLComp(); });
    frmReview.SetToolEntry(frmReview.miFind,
                           [&frmReview](const QString &) { ShowFindInObjects(frmReview.miFind); });
    frmReview.SetToolEntry(frmReview.miTrg, [&frmReview](const QString &) { ShowTriggers(frmReview.miTrg); });
    frmReview.SetToolEntry(frmReview.miTblFrag,
                           [&frmReview](const QString &) { ShowTableFragmentation(frmReview.miTblFrag); });
    frmReview.SetToolEntry(frmReview.mipGenScipt, [](const QString &) { ShowGenScript(); });
    frmReview.SetToolEntry(frmReview.mipBCPIns,
                           [&frmReview](const QString &) { ShowBulkInsert(*frmReview.Connect, {}); });
    // The plan windows work on a copy of the session's connection string.
    frmReview.SetToolEntry(frmReview.ExecutionPlan1, [&frmReview](const QString &) {
        ShowExecutionPlan(frmReview.sessionConnection().connectionString(), QString());
    });
    frmReview.SetToolEntry(frmReview.btnPlan, [&frmReview](const QString &text) {
        ShowExecutionPlan(frmReview.sessionConnection().connectionString(), text);
    });
    frmReview.SetToolEntry(frmReview.btnSepWnd, [&frmReview](const QString &) {
        ShowDataView(TableBoxName(frmReview.cbTables, frmReview.cbTables->currentIndex()));
    });
    // The administration windows.
    installSecurityTools(frmReview);
    installDatabaseTools(frmReview);
    installStorageTools(frmReview);
    installMonitorTools(frmReview);

    // The message loop.
    return app.exec();
}

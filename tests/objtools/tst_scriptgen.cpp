// The script generator against the stand-in's sample server: whole scripts compared byte for
// byte with the golden files, the order of the sections, the drop templates, CREATE made ALTER,
// names that must be quoted, and the window's run: written whole, stopped, failed, opened.
#include "db/Connection.h"
#include "objtools/scriptgen/FrmScript.h"
#include "objtools/scriptgen/ScriptWriter.h"
#include "platform/ModalBox.h"
#include "standin/sample/SampleServer.h"
#include "tests/session/StandinSession.h"
#include "ui_FrmScript.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/session/AppOpts.h"
#include "workbench/shell/FrmReview.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

using namespace Standin;

Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{

// The hostile database: its catalogue served by the sample server's own rules.
Scenario oddScenario(ServerVersion version)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/scriptgen_odd.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("scriptgen_odd.json is missing");
    auto catalog = std::make_shared<SampleCatalog>();
    QString error;
    if (!SampleCatalog::fromJson(file.readAll(), catalog.get(), &error))
        qFatal("scriptgen_odd.json: %s", qPrintable(error));
    Scenario s;
    s.version = version;
    s.login(QStringLiteral("sa"), QStringLiteral("brontal"));
    s.database(QStringLiteral("master"));
    for (const SampleDatabase &db : catalog->databases)
        s.database(db.name);
    s.append(SampleServer::rules(catalog));
    return s;
}

Scenario scenarioOf(const QString &database, ServerVersion version)
{
    return database == QLatin1String("Odd's") ? oddScenario(version) : SampleServer::scenario(version);
}

ScriptOptions everything(const QString &database)
{
    ScriptOptions o;
    o.Rules = o.Defaults = o.Domains = o.Tables = o.Procedures = o.Triggers = o.Indexes = o.Views =
        o.Functions = true;
    o.QuotedIdent = o.AnsiNulls = true;
    o.DBName = database;
    return o;
}

QString runWriter(db::Connection &connection, const ScriptOptions &options)
{
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(connection, options, out, tables);
    writer.Run();
    out.flush();
    return text;
}

// Writes a marker where each section of the other tabs would go.
class MarkedWriter : public ScriptWriter
{
public:
    using ScriptWriter::ScriptWriter;
    void ScriptExtProcs() override { writeLine(QStringLiteral("<ExtProcs>")); }
    void ScriptInserts() override
    {
        if (!m_options.InsertTables.isEmpty())
            writeLine(QStringLiteral("<Inserts>"));
    }
    void ScriptUsers(bool CreatePass) override
    {
        writeLine(CreatePass ? QStringLiteral("<Users>") : QStringLiteral("<Grants>"));
    }
};

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Catches what the window hands to the desktop to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestScriptGen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void golden_data();
    void golden();
    void sectionOrder_data();
    void sectionOrder();
    void dropTemplates_data();
    void dropTemplates();
    void createToAlter_data();
    void createToAlter();
    void dbSetHeader_data();
    void dbSetHeader();
    void hostileNames_data();
    void hostileNames();
    void noStatementRepeatedForAnObject();
    void headerNameCannotEndTheComment();
    void defaultFileName_data();
    void defaultFileName();
    void windowWritesWholeFileAndOpensIt();
    void onlyScriptFilesAreOpened();
    void stoppedRunKeepsTheOldFile();
    void failedRunKeepsTheOldFile();
    void kindBoxesGreyWhileUnchecked();
    void entryRoutineShowsTheWindowModally();

private:
    OpenedUrls m_opened;
};

void TestScriptGen::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestScriptGen::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestScriptGen::init()
{
    // A failure shown in a modal box must fail the test, not wait for a click.
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
    m_opened.urls.clear();
}

void TestScriptGen::golden_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<bool>("owners");
    QTest::addColumn<bool>("noComments");
    QTest::addColumn<bool>("uniqueAsIndex");
    QTest::addColumn<QString>("file");
    const auto row = [](const char *tag, ServerVersion v, const char *db, bool d, bool o, bool n, bool u) {
        QTest::newRow(tag) << v << QString::fromUtf8(db) << d << o << n << u
                           << QString::fromLatin1(tag) + ".sql";
    };
    row("sales2000_drops_owners", ServerVersion::Sql2000, "Sales", true, true, false, false);
    row("sales2000_create", ServerVersion::Sql2000, "Sales", false, false, false, false);
    row("sales70_drops_owners", ServerVersion::Sql70, "Sales", true, true, false, false);
    row("sales70_create_nocomments", ServerVersion::Sql70, "Sales", false, false, true, false);
    row("hr2000_drops_owners_uqindex", ServerVersion::Sql2000, "HR", true, true, false, true);
    row("hr70_create", ServerVersion::Sql70, "HR", false, false, false, false);
    row("odd2000_drops_owners", ServerVersion::Sql2000, "Odd's", true, true, false, false);
    row("odd70_drops_uqindex", ServerVersion::Sql70, "Odd's", true, false, false, true);
}

void TestScriptGen::golden()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(bool, drops);
    QFETCH(bool, owners);
    QFETCH(bool, noComments);
    QFETCH(bool, uniqueAsIndex);
    QFETCH(QString, file);
    StandinSession session(scenarioOf(database, version), database);
    ScriptOptions options = everything(database);
    options.ExistsObj = drops;
    options.ShowOwner = owners;
    options.NoComments = noComments;
    options.UniqueAsIndex = uniqueAsIndex;
    const QByteArray script = runWriter(session.connection, options).toUtf8();
    QVERIFY(session.server.unmatchedCalls().isEmpty());
    const QString golden = QStringLiteral(GOLDEN_DIR "/") + file;
    if (qEnvironmentVariableIsSet("BRONTAL_UPDATE_GOLDEN"))
        writeFile(golden, script);
    const QByteArray expected = readFile(golden);
    QVERIFY2(!expected.isEmpty(), qPrintable(golden));
    if (script != expected) {
        const QList<QByteArray> got = script.split('\n');
        const QList<QByteArray> want = expected.split('\n');
        for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i)
            QCOMPARE(got.at(i), want.at(i));
        QCOMPARE(got.size(), want.size());
    }
    // Plain UTF-8 text without a byte-order mark, every line ended by CR LF.
    QVERIFY(!script.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(script.count('\n'), script.count("\r\n"));
    QCOMPARE(script.count('\r'), script.count("\r\n"));
}

void TestScriptGen::sectionOrder_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("sections");
    const auto row = [](const char *tag, const char *choice, const char *sections) {
        QTest::newRow(tag) << QString::fromLatin1(choice) << QString::fromLatin1(sections);
    };
    row("nothing", "", "");
    row("every kind", "rules defaults domains tables procs functions views triggers indexes",
        "Rules|Defaults|Domains|Tables|Stored procedures|User functions|Views|Stored "
        "procedures|Triggers|Indexes");
    row("every tab", "rules tables procs views indexes extprocs inserts after users",
        "<Users>|Rules|Tables|<Inserts>|Stored procedures|Views|<ExtProcs>|Stored "
        "procedures|Indexes|<Grants>");
    row("data at the end", "tables triggers inserts", "Tables|Triggers|<Inserts>");
    row("data after tables without tables", "procs inserts after",
        "<Inserts>|Stored procedures|Stored procedures");
    row("data after tables, none checked", "tables after", "Tables");
    row("procedures alone: stubs and texts", "procs", "Stored procedures|Stored procedures");
    row("users only", "users", "<Users>|<Grants>");
}

void TestScriptGen::sectionOrder()
{
    QFETCH(QString, choice);
    QFETCH(QString, sections);
    const QStringList words = choice.split(u' ', Qt::SkipEmptyParts);
    ScriptOptions o;
    o.DBName = QStringLiteral("Sales");
    o.Rules = words.contains("rules");
    o.Defaults = words.contains("defaults");
    o.Domains = words.contains("domains");
    o.Tables = words.contains("tables");
    o.Procedures = words.contains("procs");
    o.Functions = words.contains("functions");
    o.Views = words.contains("views");
    o.Triggers = words.contains("triggers");
    o.Indexes = words.contains("indexes");
    if (words.contains("extprocs"))
        o.ExtProcs << QStringLiteral("xp_a  [a.dll]");
    if (words.contains("inserts"))
        o.InsertTables << db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Orders"));
    o.InsertAfterTables = words.contains("after");
    if (words.contains("users"))
        o.Users << ScriptPrincipal{QStringLiteral("sales"), false};

    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    MarkedWriter writer(session.connection, o, out, tables);
    writer.Run();
    out.flush();
    QStringList found;
    static const QRegularExpression begin(QStringLiteral("^  (.*)  Begin$"));
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        if (const auto m = begin.match(line); m.hasMatch())
            found << m.captured(1);
        else if (line.startsWith(u'<'))
            found << line;
    }
    QCOMPARE(found.join(u'|'), sections);
    if (sections.isEmpty())
        QCOMPARE(text, QString());
}

void TestScriptGen::dropTemplates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("script");
    const auto row = [](const char *tag, TMSObjKind k, const char *n, const char *s) {
        QTest::newRow(tag) << int(k) << QString::fromUtf8(n) << QString::fromUtf8(s);
    };
    row("procedure", TMSObjKind::Procedure, "[dbo].[P1]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[P1]') and OBJECTPROPERTY(id, "
        "N'IsProcedure') = 1) drop procedure [dbo].[P1]");
    row("table with a quote", TMSObjKind::Table, "[O'Brien].[T]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[T]') and "
        "OBJECTPROPERTY(id, "
        "N'IsUserTable') = 1) drop table [O'Brien].[T]");
    row("view", TMSObjKind::View, "[dbo].[v]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[v]') and OBJECTPROPERTY(id, "
        "N'IsView') = 1) drop view [dbo].[v]");
    row("function", TMSObjKind::Function, "dbo.fn",
        "if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fn') and xtype in (N'FN', N'IF', "
        "N'TF')) drop function dbo.fn");
    row("trigger", TMSObjKind::Trigger, "[dbo].[tr]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[tr]') and OBJECTPROPERTY(id, "
        "N'IsTrigger') = 1) drop trigger [dbo].[tr]");
    row("default", TMSObjKind::Default, "[dbo].[df]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[df]') and OBJECTPROPERTY(id, "
        "N'IsDefault') = 1) drop default [dbo].[df]");
    row("rule: two blanks before drop", TMSObjKind::Rule, "[dbo].[rl]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[rl]') and OBJECTPROPERTY(id, "
        "N'IsRule') = 1)  drop rule [dbo].[rl]");
    row("domain: both in literals", TMSObjKind::Domain, "Dom'x",
        "if exists (select * from dbo.systypes where name = N'Dom''x') exec sp_droptype N'Dom''x'");
}

void TestScriptGen::dropTemplates()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, script);
    QCOMPARE(DropIfExistsScript(TMSObjKind(kind), name), script);
}

void TestScriptGen::createToAlter_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char *tag, const QStringList &l, const QStringList &e) {
        QTest::newRow(tag) << l << e;
    };
    row("plain", {"CREATE PROCEDURE P AS", "SELECT 1"}, {"ALTER PROCEDURE P AS", "SELECT 1"});
    row("any letter case", {"create proc P AS", "SELECT 1"}, {"ALTER proc P AS", "SELECT 1"});
    row("comment block keeps its create",
        {"/* we create it here", "   create again */", "CREATE PROCEDURE P AS", "RETURN"},
        {"/* we create it here", "   create again */", "ALTER PROCEDURE P AS", "RETURN"});
    row("line comment and empty lines", {"-- create", "", "  CREATE PROCEDURE P AS RETURN"},
        {"-- create", "", "  ALTER PROCEDURE P AS RETURN"});
    row("only the first create", {"CREATE PROCEDURE P AS", "CREATE TABLE #t (a int)"},
        {"ALTER PROCEDURE P AS", "CREATE TABLE #t (a int)"});
    row("no create", {"-- nothing but a comment"}, {"-- nothing but a comment"});
    row("empty", {}, {});
}

void TestScriptGen::createToAlter()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    CreateToAlter(lines);
    QCOMPARE(lines, expected);
}

void TestScriptGen::dbSetHeader_data()
{
    QTest::addColumn<bool>("ansiNulls");
    QTest::addColumn<bool>("quotedIdent");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("header");
    const auto row = [](const char *tag, bool a, bool q, const QStringList &s, const char *h) {
        QTest::newRow(tag) << a << q << s << QString::fromLatin1(h);
    };
    const QString ansi = QStringLiteral("sp_dboption @dbname='Sales', @optname='ANSI nulls'");
    const QString quoted = QStringLiteral("sp_dboption @dbname='Sales', @optname='quoted identifier'");
    row("neither", false, false, {}, "");
    row("quoted identifier only", false, true, {quoted}, "SET QUOTED_IDENTIFIER OFF\r\nGO\r\n");
    row("both, ANSI nulls first", true, true, {ansi, quoted},
        "SET ANSI_NULLS ON\r\nGO\r\nSET QUOTED_IDENTIFIER OFF\r\nGO\r\n");
}

void TestScriptGen::dbSetHeader()
{
    QFETCH(bool, ansiNulls);
    QFETCH(bool, quotedIdent);
    QFETCH(QStringList, statements);
    QFETCH(QString, header);
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    ScriptOptions o;
    o.DBName = QStringLiteral("Sales");
    o.AnsiNulls = ansiNulls;
    o.QuotedIdent = quotedIdent;
    o.Procedures = true;
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(session.connection, o, out, tables);
    writer.Run();
    out.flush();
    QCOMPARE(writer.DbSetHeader(), header);
    QCOMPARE(session.batches().mid(0, statements.size()), statements);
    // The stub pass writes the header after every stub; the full pass never.
    const qsizetype procedures = session.batches().count(procedureListStatement(false));
    QCOMPARE(procedures, 2);
    if (!header.isEmpty()) {
        QCOMPARE(text.count(QStringLiteral("AS \r\nGO\r\n\r\n") + header + QStringLiteral("\r\n")), 5);
    }
}

void TestScriptGen::hostileNames_data()
{
    QTest::addColumn<QString>("line");
    const auto row = [](const char *tag, const char *l) { QTest::newRow(tag) << QString::fromUtf8(l); };
    row("rule drop",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[rl]]x]') and "
        "OBJECTPROPERTY(id, N'IsRule') = 1)  drop rule [O'Brien].[rl]]x]");
    row("default drop",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[T1 DROP TABLE x]') and "
        "OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [dbo].[T1 DROP TABLE x]");
    row("domain drop",
        "if exists (select * from dbo.systypes where name = N'Dom''x') exec sp_droptype N'Dom''x'");
    row("domain rule", "EXEC sp_bindrule N'[O''Brien].[rl]]x]', N'[Dom''x]'");
    row("referring key drop",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[FK''x]') and "
        "OBJECTPROPERTY(id, "
        "N'IsForeignKey') = 1) ALTER TABLE [a]]b].[T1 DROP TABLE x] DROP CONSTRAINT [FK'x]");
    row("table drop", "if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[a.b]') and "
                      "OBJECTPROPERTY(id, "
                      "N'IsUserTable') = 1) drop table [O'Brien].[a.b]");
    row("table", "CREATE TABLE [O'Brien].[a.b]");
    row("stub", "CREATE PROCEDURE [O'Brien].[P1 DROP TABLE x] ");
    row("function drop", "if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[fn]]x]') "
                         "and xtype in (N'FN', "
                         "N'IF', N'TF')) drop function [a]]b].[fn]]x]");
    row("view drop", "if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[v.dot]') and "
                     "OBJECTPROPERTY(id, "
                     "N'IsView') = 1) drop view [a]]b].[v.dot]");
    row("view row kept with its blanks", "    SELECT [c]]1], [it's] FROM [O'Brien].[a.b]   ");
    row("trigger drop",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[T1 DROP TABLE x]') and "
        "OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [O'Brien].[T1 DROP TABLE x]");
    row("index, descending key kept",
        "CREATE NONCLUSTERED INDEX [IX]]x] ON [O'Brien].[a.b]([it's],[c]]1] DESC )");
    row("indexed view, clustered first",
        "CREATE UNIQUE CLUSTERED INDEX [IXv]]clustered] ON [a]]b].[v.dot]([c]]1] )");
    row("procedure literal joined whole",
        "SELECT 'a string literal that runs on and on past the end of a row of sp_helptext, so the server "
        "cuts it "
        "in the middle of the quotes, and the script must keep it whole: not one line break may be put in "
        "where "
        "the server cut the row, or the literal changes and the procedure with it' AS it");
}

void TestScriptGen::hostileNames()
{
    QFETCH(QString, line);
    StandinSession session(oddScenario(ServerVersion::Sql2000), QStringLiteral("Odd's"));
    ScriptOptions o = everything(QStringLiteral("Odd's"));
    o.ExistsObj = true;
    const QString text = runWriter(session.connection, o);
    QVERIFY(session.server.unmatchedCalls().isEmpty());
    QVERIFY2(text.split(QStringLiteral("\r\n")).contains(line), qPrintable(line));
    // The indexed view's clustered index comes before its other index.
    QVERIFY(text.indexOf(QStringLiteral("INDEX [IXv]]clustered]")) <
            text.indexOf(QStringLiteral("INDEX [IXv nonclustered]")));
    // No name runs as SQL: outside comments, bracketed names and string literals, the words
    // of the names are nowhere.
    static const QRegularExpression bracketed(QStringLiteral("\\[(?:[^\\]]|\\]\\])*\\]"));
    static const QRegularExpression literal(QStringLiteral("N?'(?:[^']|'')*'"));
    for (const QString &l : text.split(QStringLiteral("\r\n"))) {
        if (l.startsWith(QLatin1String("--")))
            continue;
        const QString bare = QString(l).remove(bracketed).remove(literal);
        QVERIFY2(!bare.contains(QLatin1String("DROP TABLE x"), Qt::CaseInsensitive), qPrintable(l));
        QVERIFY2(!bare.contains(u'\''), qPrintable(l));
    }
}

void TestScriptGen::noStatementRepeatedForAnObject()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    ScriptOptions o = everything(QStringLiteral("Sales"));
    o.ExistsObj = true;
    runWriter(session.connection, o);
    QSet<QString> seen;
    QStringList repeated;
    for (const QString &sql : session.batches()) {
        if (seen.contains(sql))
            repeated << sql;
        seen.insert(sql);
    }
    // The procedure list is read once for the stubs and once for the texts; nothing else twice.
    QCOMPARE(repeated, QStringList{procedureListStatement(false)});
}

void TestScriptGen::headerNameCannotEndTheComment()
{
    db::Connection unused;
    ScriptOptions o;
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(unused, o, out, tables);
    writer.WriteObjectHeader(QStringLiteral("dbo.T\r\nDROP TABLE x\n--"));
    out.flush();
    const QString dashes(52, u'-');
    QCOMPARE(text,
             dashes + QStringLiteral("\r\n-- dbo.T  DROP TABLE x --\r\n") + dashes + QStringLiteral("\r\n"));
}

void TestScriptGen::defaultFileName_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("file");
    const auto row = [](const char *tag, const char *s, const char *d, const char *f) {
        QTest::newRow(tag) << QString::fromUtf8(s) << QString::fromUtf8(d) << QString::fromUtf8(f);
    };
    row("named instance", "SRV1\\INST1", "Orders", "SRV1$INST1_Orders.sql");
    row("plain server", "SRV1", "Orders", "SRV1_Orders.sql");
    row("path characters replaced", "../srv", "a/b\\c", ".._srv_a_b_c.sql");
    row("blanks, quotes and others", "my srv", "Odd's db*", "my_srv_Odd_s_db_.sql");
    row("letters outside ASCII", "srv", "Zürich", "srv_Z_rich.sql");
}

void TestScriptGen::defaultFileName()
{
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, file);
    QCOMPARE(DefaultScriptFileName(server, database), file);
}

void TestScriptGen::windowWritesWholeFileAndOpensIt()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    TAppOpts opts;
    opts.Server = QStringLiteral("STANDIN\\SQL2000");
    opts.DBName = QStringLiteral("Sales");
    opts.ShowOwner = true;
    TFrmScript form(session.connection, opts);
    // The default file is in the user's own folder, never in a shared one.
    const QString folder = ScriptFolder();
    QCOMPARE(form.ui->feFile->text(), folder + QStringLiteral("/STANDIN$SQL2000_Sales.sql"));
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(form.ui->clbTables->count(), 6);
    QCOMPARE(form.ui->clbTables->findItems(QStringLiteral("sales.Customers"), Qt::MatchExactly).size(), 1);
    QVERIFY(form.ui->cbIntegr->isChecked());

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    writeFile(name, "old script\r\n");
    form.ui->feFile->setText(name);
    form.ui->cbRules->setChecked(true);
    form.ui->cbDefs->setChecked(true);
    form.ui->btnGo->click();
    QCOMPARE(form.ui->lblStat->text(), QStringLiteral("Scipting comleted."));
    const ScriptOptions o = form.CurrentOptions();
    QCOMPARE(readFile(name), runWriter(session.connection, o).toUtf8());
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(name)});
    QVERIFY(form.ui->btnGo->isEnabled());
    QVERIFY(!form.ui->btnStop->isEnabled());

    // A second Apply writes the file anew.
    form.ui->cbDefs->setChecked(false);
    form.ui->btnGo->click();
    QVERIFY(!readFile(name).contains("Defaults"));
    QVERIFY(readFile(name).contains("Rules"));
}

void TestScriptGen::onlyScriptFilesAreOpened()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    TAppOpts opts;
    opts.DBName = QStringLiteral("Sales");
    TFrmScript form(session.connection, opts);
    QTemporaryDir dir;
    for (const char *file : {"a.TXT", "b.sql", "c.bat", "d.desktop", "e"}) {
        form.ui->feFile->setText(dir.filePath(QString::fromLatin1(file)));
        form.ui->btnGo->click();
        QCOMPARE(form.ui->lblStat->text(), QStringLiteral("Scipting comleted."));
        QVERIFY(QFile::exists(dir.filePath(QString::fromLatin1(file))));
    }
    QCOMPARE(m_opened.urls, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.TXT"))),
                                         QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.sql")))}));
}

void TestScriptGen::stoppedRunKeepsTheOldFile()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    // Once the window is open, the user table list takes its time, so the run is still going when Stop is
    // pressed.
    TAppOpts opts;
    opts.DBName = QStringLiteral("Sales");
    TFrmScript form(session.connection, opts);
    session.server.prependRule(
        Rule::exact(tableViewListStatements(TableViewKind::UserTables).value(0))
            .delay(3000)
            .reply(Reply().resultSet(
                {Column("name", SqlType::NVarChar, 128), Column("owner", SqlType::NVarChar, 128)}, {})));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    writeFile(name, "old script\r\n");
    form.ui->feFile->setText(name);
    form.ui->cbRules->setChecked(true);
    form.ui->cbTables->setChecked(true);
    bool startDisabled = true;
    bool optionsDisabled = true;
    bool closeRefused = false;
    QString progress;
    QTimer::singleShot(300, &form, [&] {
        progress = form.ui->lblStat->text();
        startDisabled = !form.ui->btnGo->isEnabled() && !form.ui->btnClose->isEnabled();
        optionsDisabled = !form.ui->pgc->isEnabled();
        form.show();
        form.reject();
        closeRefused = form.isVisible() && form.Running();
        form.ui->btnStop->click();
    });
    QElapsedTimer clock;
    clock.start();
    form.ui->btnGo->click();
    QVERIFY(startDisabled);
    QVERIFY(optionsDisabled);
    QVERIFY(closeRefused);
    // The window painted the progress while the statement was still running.
    QCOMPARE(progress, QStringLiteral("Extracting tables list."));
    QVERIFY2(clock.elapsed() < 2500, "the stop waited for the statement to end");
    QCOMPARE(readFile(name), QByteArray("old script\r\n"));
    QCOMPARE(form.ui->lblStat->text(),
             QStringLiteral("Stopped: the script was not written, the previous file is kept."));
    QVERIFY(m_opened.urls.isEmpty());
    QVERIFY(form.ui->btnGo->isEnabled());
    QVERIFY(form.ui->pgc->isEnabled());
}

void TestScriptGen::failedRunKeepsTheOldFile()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    session.server.prependRule(Rule::exact(defaultListStatement())
                                   .reply(Reply().error(229, QStringLiteral("SELECT permission denied."))));
    TAppOpts opts;
    opts.DBName = QStringLiteral("Sales");
    TFrmScript form(session.connection, opts);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    writeFile(name, "old script\r\n");
    form.ui->feFile->setText(name);
    form.ui->cbRules->setChecked(true);
    form.ui->cbDefs->setChecked(true);
    QVERIFY_THROWS_EXCEPTION(std::exception, form.btnGoClick());
    QCOMPARE(readFile(name), QByteArray("old script\r\n"));
    QCOMPARE(form.ui->lblStat->text(),
             QStringLiteral("Failed: the script was not written, the previous file is kept."));
    QVERIFY(m_opened.urls.isEmpty());
    QVERIFY(form.ui->btnGo->isEnabled());
    // No half file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.sql")});
}

void TestScriptGen::kindBoxesGreyWhileUnchecked()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    TAppOpts opts;
    opts.DBName = QStringLiteral("Sales");
    TFrmScript form(session.connection, opts);
    QCOMPARE(form.windowTitle(), QStringLiteral("Genereate SQL Script"));

    QVERIFY(form.ui->cbViews->styleSheet().contains(QLatin1String("#808080")));
    form.ui->cbViews->click();
    QVERIFY(form.ui->cbViews->styleSheet().contains(QLatin1String("#000000")));
    QVERIFY(form.ui->cbViews->styleSheet().contains(QLatin1String("bold")));
    QCOMPARE(form.ui->pgc->tabText(1), QStringLiteral("Extended SP"));
    QCOMPARE(form.ui->cbIntegr->text(), QStringLiteral("Insert script right after tables creation "));
    // Select All and Unselect All on the Insert tab.
    form.ui->Button3->click();
    QCOMPARE(form.CurrentOptions().InsertTables.size(), 6);
    form.ui->Button4->click();
    QVERIFY(form.CurrentOptions().InsertTables.isEmpty());
}

void TestScriptGen::entryRoutineShowsTheWindowModally()
{
    Server server(SampleServer::scenario(ServerVersion::Sql2000));
    QVERIFY(server.start());
    TFrmReview review;
    review.Connect->open(server.odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"),
                                                     QStringLiteral("Sales")));
    review.FOpts->Server = QStringLiteral("STANDIN");
    review.FOpts->DBName = QStringLiteral("Sales");
    review.FOpts->ShowOwner = false;
    QString title;
    QString file;
    QStringList tables;
    QWidget *parent = nullptr;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        if (auto *form = qobject_cast<TFrmScript *>(box)) {
            title = form->windowTitle();
            file = QFileInfo(form->ui->feFile->text()).fileName();
            parent = form->parentWidget();
            for (int i = 0; i < form->ui->clbTables->count(); ++i)
                tables << form->ui->clbTables->item(i)->text();
        }
        return QDialog::Rejected;
    });
    ShowGenScript();
    QCOMPARE(title, QStringLiteral("Genereate SQL Script"));
    QCOMPARE(file, QStringLiteral("STANDIN_Sales.sql"));
    QCOMPARE(parent, static_cast<QWidget *>(&review));
    // Without owners shown, two tables of one name are two entries.
    QCOMPARE(tables, (QStringList{"Customers", "Customers", "Indices", "OrderLines", "Orders", "Products"}));
}

QTEST_MAIN(TestScriptGen)
#include "tst_scriptgen.moc"

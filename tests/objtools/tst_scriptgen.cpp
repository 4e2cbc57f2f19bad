// The script generator against the stand-in's sample server: whole scripts compared byte for
// byte with the golden files, the order of the sections, the drop templates, CREATE made ALTER,
// names that must be quoted, and the window's run: written whole, stopped, failed, opened.
#include "db/Connection.h"
#include "objtools/scriptgen/FrmScript.h"
#include "objtools/scriptgen/ScriptWriter.h"
#include "platform/ModalBox.h"
#include "standin/sample/SampleServer.h"
#include "tests/FullDisk.h"
#include "tests/OpenedUrls.h"
#include "tests/TestGuard.h"
#include "tests/data/LongTexts.h"
#include "tests/data/ServerTextReader.h"
#include "tests/objtools/ScriptGenCatalogs.h"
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

#include <atomic>
#include <optional>
#include <thread>

using namespace Standin;

// Drives the script writer and its window against an in-process sample server and checks both
// ends: the text that comes out and the statements the server recorded. A typical test opens a
// StandinSession for one server version and database, fills a ScriptOptions or ticks the boxes of
// a TFrmScript, runs it, then compares text, status line, file and batches. Rules put in front of
// the server's own make a chosen statement fail or wait; where the window itself sends that
// statement while it is built, the rule must come after the window. Two members outlive a single
// test: the record of opened files, emptied before each test, and the long-text script, built once
// for its rows.
Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{

Scenario scenarioOf(const QString &database, ServerVersion version)
{
    return ScriptGenCatalogs::scenarioOf(database, version);
}

// The database name holds an apostrophe, so the name has to be doubled wherever it goes into a
// string literal. The scenario behind it also supplies the owners, tables and principals with
// brackets, quotes and line breaks that the hostile-name tests look for.
Scenario oddScenario(ServerVersion version)
{
    return scenarioOf(QStringLiteral("Odd's"), version);
}

// Switches on the nine object kinds and the two database settings. The drops, the owner display,
// the comments switch and the lists of the other tabs (extended procedures, data tables, users)
// keep their defaults, so a caller that wants those sets them on the returned value.
ScriptOptions everything(const QString &database)
{
    ScriptOptions o;
    o.Rules = o.Defaults = o.Domains = o.Tables = o.Procedures = o.Triggers = o.Indexes = o.Views =
        o.Functions = true;
    o.QuotedIdent = o.AnsiNulls = true;
    o.DBName = database;
    return o;
}

// Runs one writer from start to end and returns its text. The tables list is only there because
// the constructor takes one; it is thrown away here. An exception from Run passes through to the
// caller and the text collected so far is lost, so tests that examine a failing run build their
// own writer.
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
    // This marker is written without a condition, so the rows of sectionOrder that choose no
    // extended procedure also check that Run does not call this section for an empty list.
    void ScriptExtProcs() override { writeLine(QStringLiteral("<ExtProcs>")); }
    void ScriptInserts() override
    {
        // Unlike the other two markers this one looks at its own list. The row "data after tables,
        // none checked" sets InsertAfterTables with no table chosen and expects nothing between
        // the tables and the end, whether or not Run makes the call.
        if (!m_options.InsertTables.isEmpty())
            writeLine(QStringLiteral("<Inserts>"));
    }
    void ScriptUsers(bool CreatePass) override
    {
        // The users section is called twice in a run, first to create and later to grant. Two
        // different markers let sectionOrder check that the creation stands before the objects and
        // the grants after them.
        writeLine(CreatePass ? QStringLiteral("<Users>") : QStringLiteral("<Grants>"));
    }
};

// A missing file and an empty one give the same empty result. Callers that need the file to exist
// must test for that themselves, as golden does before it compares.
QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    // QVERIFY in a helper records the failure and returns from the helper alone; the test that
    // called it carries on. WriteOnly also cuts an existing file to nothing first, so the file
    // ends up holding exactly these bytes.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init called before each
// row. A new test therefore needs its declaration here, and its _data partner must match it by
// name.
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
    void failedRunKeepsTheOldFile_data();
    void failedRunKeepsTheOldFile();
    void kindBoxesGreyWhileUnchecked();
    void entryRoutineShowsTheWindowModally();
    void extProcList();
    void extProcSection_data();
    void extProcSection();
    void dataSection_data();
    void dataSection();
    void failingTableInTheMiddle_data();
    void failingTableInTheMiddle();
    void windowAsksAbortOrIgnore_data();
    void windowAsksAbortOrIgnore();
    void dataLeavesOutComputedAndTimestamp();
    void dataKeepsLongTexts_data();
    void dataKeepsLongTexts();
    void usersTabList_data();
    void usersTabList();
    void userScriptLines_data();
    void userScriptLines();
    void securityPassesOnTheirOwnConnection();
    void tempProceduresLiveOnTheirConnection();
    void hostileSecurityNames_data();
    void hostileSecurityNames();
    void proceduresDroppedWhenThePassFails();
    void proceduresDroppedWhenStopped();
    void windowScriptsUsersAndCountsErrors();
    void windowDoesNotOpenWhenTheUsersFail();
    void lostConnectionEndsTheRunOnce_data();
    void lostConnectionEndsTheRunOnce();
    void ownedCreateText_data();
    void ownedCreateText();

private:
    // Registered by address as the handler for file URLs, so opening a script adds to a list here
    // and starts no program. It has to live as long as the registration does, which is why
    // cleanupTestCase takes the handler away before this object goes.
    OpenedUrls m_opened;
    // Filled by the first row of dataKeepsLongTexts and read by the later ones. It stays empty if
    // that first run throws, so the next row then tries again.
    std::optional<ServerText::Script> m_longTexts;
};

void TestScriptGen::initTestCase()
{
    // Has to come before the first window is built: in test mode QStandardPaths gives locations
    // set apart for tests, so anything stored under them stays away from the real settings and
    // files of whoever runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestScriptGen::cleanupTestCase()
{
    // The handler points into this test object. Left registered, a later request to open a file
    // URL would call into an object that is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestScriptGen::init()
{
    // A failure shown in a modal box must fail the test, not wait for a click.
    ModalBox::setAnswerer([](QDialog *box) -> int {
        // The answer 0 closes the box at once, as a rejected dialog would. Tests that expect a box
        // install a ScopedAnswerer of their own for the length of the call, and this one covers
        // everything else.
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
    // The tests compare the complete list of opened files, so a file opened by an earlier test or
    // row would make the next comparison fail.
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
    // Words separated by blanks. "users" and "data" fill the lists of those tabs, "identity" keeps
    // the identity values, "atend" moves the rows behind the other objects, and "objects" keeps
    // the object kinds switched on as well. An empty value means the object kinds alone.
    QTest::addColumn<QString>("extra");
    const auto row = [](const char *tag, ServerVersion v, const char *db, bool d, bool o, bool n, bool u,
                        const char *extra = "") {
        // The tag doubles as the name of the golden file: "sales2000_create" is compared with
        // sales2000_create.sql. Renaming a row therefore means renaming its file too. The database
        // name is read as UTF-8 because one of the rows has a Japanese name.
        QTest::newRow(tag) << v << QString::fromUtf8(db) << d << o << n << u
                           << QString::fromLatin1(tag) + ".sql" << QString::fromLatin1(extra);
    };
    row("sales2000_drops_owners", ServerVersion::Sql2000, "Sales", true, true, false, false);
    row("sales2000_create", ServerVersion::Sql2000, "Sales", false, false, false, false);
    row("sales70_drops_owners", ServerVersion::Sql70, "Sales", true, true, false, false);
    row("sales70_create_nocomments", ServerVersion::Sql70, "Sales", false, false, true, false);
    row("hr2000_drops_owners_uqindex", ServerVersion::Sql2000, "HR", true, true, false, true);
    row("hr70_create", ServerVersion::Sql70, "HR", false, false, false, false);
    row("odd2000_drops_owners", ServerVersion::Sql2000, "Odd's", true, true, false, false);
    row("odd70_drops_uqindex", ServerVersion::Sql70, "Odd's", true, false, false, true);
    // The sections of the other tabs alone: every user and role of the Users tab, every table's data.
    row("sales2000_security_data", ServerVersion::Sql2000, "Sales", false, true, false, false,
        "users data identity");
    row("sales70_security_data", ServerVersion::Sql70, "Sales", false, false, false, false, "users data");
    row("hr2000_security_nocomments", ServerVersion::Sql2000, "HR", false, true, true, false, "users");
    row("hr70_security_data", ServerVersion::Sql70, "HR", false, true, false, false,
        "users data identity atend");
    row("odd2000_security_data", ServerVersion::Sql2000, "Odd's", false, true, false, false,
        "users data identity");
    // Objects that use one another across the sections, with their rows loaded at the end; then
    // with the unique keys as indexes and the rows after the tables, the server numbering them.
    row("deps2000_drops_data_atend", ServerVersion::Sql2000, "Depends", true, true, false, false,
        "objects data identity atend");
    row("deps2000_uqindex_data", ServerVersion::Sql2000, "Depends", false, false, false, true,
        "objects data");
    // Names outside every 8-bit code page.
    row("nihongo2000_drops_data", ServerVersion::Sql2000, "日本語", true, true, false, false,
        "objects data identity");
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
    QFETCH(QString, extra);
    StandinSession session(scenarioOf(database, version), database);
    const QStringList extras = extra.split(u' ', Qt::SkipEmptyParts);
    // With no extra words the object kinds are on; with extra words they are off unless "objects"
    // is among them. "users data" thus starts from an empty ScriptOptions and scripts just those
    // two sections, while "objects data" scripts the kinds and the rows together.
    ScriptOptions options =
        extras.isEmpty() || extras.contains("objects") ? everything(database) : ScriptOptions();
    // Set again for both branches, since the empty ScriptOptions carries no database name.
    options.DBName = database;
    options.ExistsObj = drops;
    options.ShowOwner = owners;
    options.NoComments = noComments;
    options.UniqueAsIndex = uniqueAsIndex;
    if (extras.contains("users"))
        options.Users = loadScriptPrincipals(session.connection);
    if (extras.contains("data"))
        options.InsertTables = getTableViewNames(session.connection, TableViewKind::UserTables);
    options.IdentityInsert = extras.contains("identity");
    // The sense is turned round: "atend" means not after the tables. Without the word the rows
    // follow the tables section directly, before triggers and indexes are made.
    options.InsertAfterTables = !extras.contains("atend");
    // Loading the principals and the table names above sends statements too. Clearing the record
    // here leaves just the writer's own calls for the check on unmatched statements below.
    session.server.clearCalls();
    const QByteArray script = runWriter(session.connection, options).toUtf8();
    // A statement for which the sample server has no rule means the writer sent a text nobody
    // foresaw. This is checked before the golden comparison, so that the report shows the
    // offending statement and not merely the script that came out wrong because of it.
    QVERIFY2(session.server.unmatchedCalls().isEmpty(),
             qPrintable(session.server.unmatchedCalls().value(0).text));
    const QString golden = QStringLiteral(GOLDEN_DIR "/") + file;
    // With this variable set the new script overwrites the golden file and is then compared with
    // itself, so the comparison cannot fail. The checks on unmatched statements, byte-order mark
    // and line ends still apply; the changed golden files have to be read through by a person.
    if (qEnvironmentVariableIsSet("BRONTAL_UPDATE_GOLDEN"))
        writeFile(golden, script);
    const QByteArray expected = readFile(golden);
    // An absent golden file is reported by its path. Otherwise the first line of the script would
    // be compared with an empty text, which says little about the cause.
    QVERIFY2(!expected.isEmpty(), qPrintable(golden));
    if (script != expected) {
        const QList<QByteArray> got = script.split('\n');
        const QList<QByteArray> want = expected.split('\n');
        // The scripts are long, so the comparison goes line by line to make the report name the
        // first line that differs. If one script is merely the beginning of the other, the loop
        // finds no difference and the comparison of the line counts after it fails instead.
        for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i)
            QCOMPARE(got.at(i), want.at(i));
        QCOMPARE(got.size(), want.size());
    }
    // Plain UTF-8 text without a byte-order mark, every line ended by CR LF.
    QVERIFY(!script.startsWith("\xEF\xBB\xBF"));
    // Both comparisons are needed. A line feed without a carriage return raises the count of line
    // feeds above that of the pairs, and a lone carriage return does the same to the other count.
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
    // Stored procedures appear twice. The first section creates stubs, so that functions, views
    // and other procedures can refer to them; the second, after the views, gives them their real
    // text with ALTER. Triggers and indexes come after that, when everything they are attached to
    // exists.
    row("every kind", "rules defaults domains tables procs functions views triggers indexes",
        "Rules|Defaults|Domains|Tables|Stored procedures|User functions|Views|Stored "
        "procedures|Triggers|Indexes");
    row("every tab", "rules tables procs views indexes extprocs inserts after users",
        "<Users>|Rules|Tables|<Inserts>|Stored procedures|Views|<ExtProcs>|Stored "
        "procedures|Indexes|<Grants>");
    // Without "after" the rows come behind the triggers. Compare the row before it, where "after"
    // puts them directly behind the tables and ahead of the procedure stubs.
    row("data at the end", "tables triggers inserts", "Tables|Triggers|<Inserts>");
    // With the Tables box unchecked there is no tables section to follow. The rows still take that
    // place in the order, here ahead of the first procedures section, and do not move to the end.
    row("data after tables without tables", "procs inserts after",
        "<Inserts>|Stored procedures|Stored procedures");
    row("data after tables, none checked", "tables after", "Tables");
    row("procedures alone: stubs and texts", "procs", "Stored procedures|Stored procedures");
    row("users only", "users", "<Users>|<Grants>");
    // The drops of everything the script makes come first, in one section of their own.
    row("drops", "users drops rules tables views", "<Users>|Drop objects|Rules|Tables|Views|<Grants>");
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
    o.ExistsObj = words.contains("drops");
    // The text has the form of an entry in the window's list: name, two blanks, DLL in square
    // brackets. The marker does not look into it, so here it only makes the list non-empty.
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
    // Sections for the object kinds are the real ones and read the sample server; just the three
    // sections of the other tabs are replaced by a one-line marker.
    MarkedWriter writer(session.connection, o, out, tables);
    writer.Run();
    out.flush();
    QStringList found;
    // A section opens with a comment whose middle line is two blanks, the title, two blanks and
    // "Begin". "  Stored procedures  Begin" gives "Stored procedures". The matching "End" lines do
    // not fit the pattern, so a section is counted once.
    static const QRegularExpression begin(QStringLiteral("^  (.*)  Begin$"));
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        if (const auto m = begin.match(line); m.hasMatch())
            found << m.captured(1);
        else if (line.startsWith(u'<'))
            found << line;
    }
    QCOMPARE(found.join(u'|'), sections);
    // The search above sees nothing but headings and markers. When nothing is chosen, any other
    // text, such as a stray SET line, would slip past it, so the whole output has to be empty.
    if (sections.isEmpty())
        QCOMPARE(text, QString());
}

void TestScriptGen::dropTemplates_data()
{
    // The enumeration travels through the table as a plain int and is cast back in dropTemplates,
    // so it needs no metatype declaration of its own.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("script");
    const auto row = [](const char *tag, TMSObjKind k, const char *n, const char *s) {
        QTest::newRow(tag) << int(k) << QString::fromUtf8(n) << QString::fromUtf8(s);
    };
    row("procedure", TMSObjKind::Procedure, "[dbo].[P1]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[P1]') and OBJECTPROPERTY(id, "
        "N'IsProcedure') = 1) drop procedure [dbo].[P1]");
    // The name arrives already bracketed, and the template uses it twice in two ways. Inside the
    // N'...' literal the apostrophe is doubled, giving N'[O''Brien].[T]'; after "drop table" it
    // stays single, because between brackets an apostrophe has no special meaning.
    row("table with a quote", TMSObjKind::Table, "[O'Brien].[T]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[O''Brien].[T]') and "
        "OBJECTPROPERTY(id, "
        "N'IsUserTable') = 1) drop table [O'Brien].[T]");
    row("view", TMSObjKind::View, "[dbo].[v]",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[v]') and OBJECTPROPERTY(id, "
        "N'IsView') = 1) drop view [dbo].[v]");
    // Functions are recognised by their type codes and not by one OBJECTPROPERTY name: FN is a
    // scalar function, IF an inline one and TF a table function with a body of several statements.
    // Leaving one out would keep functions of that sort from being dropped.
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
    // A user-defined type is given without brackets, unlike the other kinds. Both places it goes
    // to, the search in systypes and the argument of sp_droptype, are string literals, so doubling
    // the apostrophe is enough: Dom'x becomes N'Dom''x'.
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
    // The comment runs over two lines and holds the word on both of them. The search must remember
    // from one line to the next that it is still inside the comment, or the first line would
    // become "we ALTER it here" and the procedure would remain a CREATE.
    row("comment block keeps its create",
        {"/* we create it here", "   create again */", "CREATE PROCEDURE P AS", "RETURN"},
        {"/* we create it here", "   create again */", "ALTER PROCEDURE P AS", "RETURN"});
    row("line comment and empty lines", {"-- create", "", "  CREATE PROCEDURE P AS RETURN"},
        {"-- create", "", "  ALTER PROCEDURE P AS RETURN"});
    // The search stops after the first hit outside comments. A later CREATE belongs to the body,
    // here a temporary table, and changing it would break the procedure when it runs.
    row("only the first create", {"CREATE PROCEDURE P AS", "CREATE TABLE #t (a int)"},
        {"ALTER PROCEDURE P AS", "CREATE TABLE #t (a int)"});
    row("no create", {"-- nothing but a comment"}, {"-- nothing but a comment"});
    row("empty", {}, {});
}

void TestScriptGen::createToAlter()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    // The list is changed in place. QFETCH made it a local copy of the row's data, so the table
    // itself stays as it was.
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
    // Each switched-on option costs one question to the server, and these are the exact texts of
    // the two questions. The rows list them in the order they must be sent.
    const QString ansi = QStringLiteral("sp_dboption @dbname='Sales', @optname='ANSI nulls'");
    const QString quoted = QStringLiteral("sp_dboption @dbname='Sales', @optname='quoted identifier'");
    row("neither", false, false, {}, "");
    // The option decides whether a setting is asked for, and the server's answer decides ON or
    // OFF. QuotedIdent is true here, yet the line says OFF, because that is what the sample
    // database reports; ANSI nulls come back as ON in the next row.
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
    // The questions must be the very first statements of the run, before any list is read. With
    // neither option set this compares two empty lists, so for that row the empty header is what
    // counts.
    QCOMPARE(session.batches().mid(0, statements.size()), statements);
    // Procedures are written in two sections, stubs and texts, yet their list may be read just
    // once. Reading it again would cost time and could bring a different set of procedures the
    // second time.
    const qsizetype procedures = session.batches().count(procedureListStatement(false));
    QCOMPARE(procedures, 1);
    // Each stub and each ALTER is followed by the database's settings again.
    if (!header.isEmpty()) {
        // The two patterns do not overlap. After a stub there is an empty line between GO and the
        // settings; after an ALTER the settings follow GO directly. So the first count finds the
        // five stubs and the second the five real texts. With an empty header the patterns would
        // match ordinary text, hence the condition.
        QCOMPARE(text.count(QStringLiteral("AS \r\nRETURN\r\nGO\r\n\r\n") + header + QStringLiteral("\r\n")),
                 5);
        QCOMPARE(text.count(QStringLiteral("\r\nGO\r\n") + header + QStringLiteral("\r\n")), 5);
    }
}

void TestScriptGen::hostileNames_data()
{
    // One row holds one complete line that must occur in the script, blanks included. Every row
    // produces the whole script again and looks for its own line, so a failure names precisely the
    // statement that was quoted wrongly.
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
    // Two rules of quoting apply one after the other here. The rule rl]x is bracketed first, which
    // doubles the closing bracket to [rl]]x]; then the whole two-part name becomes a literal,
    // which doubles apostrophes: O'Brien turns into N'[O''Brien]. The type Dom'x goes the same way
    // and ends as N'[Dom''x]'.
    row("domain rule", "EXEC sp_bindrule N'[O''Brien].[rl]]x]', N'[Dom''x]'");
    row("rule created for its owner", "CREATE RULE [O'Brien].[rl]]x] AS @v > 0");
    row("default created for its owner", "CREATE DEFAULT [dbo].[T1 DROP TABLE x] AS 'it''s'");
    row("referring key drop",
        "if exists (select * from dbo.sysobjects where id = object_id(N'[a]]b].[FK''x]') and "
        "OBJECTPROPERTY(id, "
        "N'IsForeignKey') = 1) ALTER TABLE [a]]b].[T1 DROP TABLE x] DROP CONSTRAINT [FK'x]");
    // The dot belongs to the table's name. Without brackets around each part, a.b would be read as
    // table b of owner a.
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
    // sp_helptext returns a text in rows of limited length, and such a row may end anywhere, even
    // inside a string literal. The writer has to join the rows as they come and break lines only
    // where the text itself has a break.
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
    // The text is cut into lines and compared for whole lines. A search in the full text would
    // also accept the expected statement with something extra in front of it or behind it.
    QVERIFY2(text.split(QStringLiteral("\r\n")).contains(line), qPrintable(line));
    // The indexed view's clustered index comes before its other index.
    QVERIFY(text.indexOf(QStringLiteral("INDEX [IXv]]clustered]")) <
            text.indexOf(QStringLiteral("INDEX [IXv nonclustered]")));
    // No name runs as SQL: outside comments, bracketed names and string literals, the words
    // of the names are nowhere.
    static const QRegularExpression bracketed(QStringLiteral("\\[(?:[^\\]]|\\]\\])*\\]"));
    static const QRegularExpression literal(QStringLiteral("N?'(?:[^']|'')*'"));
    for (const QString &l : text.split(QStringLiteral("\r\n"))) {
        // Comment lines may show names without any quoting, so they are left out of the search.
        if (l.startsWith(QLatin1String("--")))
            continue;
        // Brackets must go before literals. In "drop table [O'Brien].[T]" the lone apostrophe
        // would otherwise open a literal that never ends. A quoted name inside a literal still
        // works out: N'[O''Brien].[rl]]x]' shrinks to N'.' and is then removed as a literal.
        const QString bare = QString(l).remove(bracketed).remove(literal);
        QVERIFY2(!bare.contains(QLatin1String("DROP TABLE x"), Qt::CaseInsensitive), qPrintable(l));
        // Once the complete literals are gone, a remaining apostrophe means one that was opened
        // and not closed on its line, which is how a badly doubled name would show up.
        QVERIFY2(!bare.contains(u'\''), qPrintable(l));
    }
}

void TestScriptGen::noStatementRepeatedForAnObject()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    ScriptOptions o = everything(QStringLiteral("Sales"));
    // With the drops on, the same objects are named in two places: in the drop section at the
    // front and again where they are created. That is where a second reading of a list would most
    // likely creep in.
    o.ExistsObj = true;
    runWriter(session.connection, o);
    QSet<QString> seen;
    QStringList repeated;
    for (const QString &sql : session.batches()) {
        if (seen.contains(sql))
            repeated << sql;
        seen.insert(sql);
    }
    // Every list and every text is read once, the procedures' settings too (the stub and its
    // ALTER are written under the same lines).
    QCOMPARE(repeated, QStringList());
}

void TestScriptGen::headerNameCannotEndTheComment()
{
    // The connection stays closed. Writing a header is pure text work, and this test would fail
    // with an error if it began to ask the server something.
    db::Connection unused;
    ScriptOptions o;
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(unused, o, out, tables);
    writer.WriteObjectHeader(QStringLiteral("dbo.T\r\nDROP TABLE x\n--"));
    out.flush();
    const QString dashes(52, u'-');
    // The carriage return and the line feed each become one blank. So "dbo.T", CR, LF, "DROP"
    // gives two blanks, and the single line feed before the dashes gives one. Left in place, a
    // break would end the "--" comment and the rest of the name would run as SQL.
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
    // The backslash between server and instance becomes a dollar sign, which keeps the instance
    // recognisable.
    row("named instance", "SRV1\\INST1", "Orders", "SRV1$INST1_Orders.sql");
    row("plain server", "SRV1", "Orders", "SRV1_Orders.sql");
    // Other characters outside the permitted set become one underscore each. In the database name
    // this includes the backslash, so a/b\c gives a_b_c, while the dots of the server part remain.
    // Without the slash, ".._srv" is an ordinary file name and does not lead to a parent folder.
    row("path characters replaced", "../srv", "a/b\\c", ".._srv_a_b_c.sql");
    row("blanks, quotes and others", "my srv", "Odd's db*", "my_srv_Odd_s_db_.sql");
    // One letter gives one underscore: Zürich turns into Z_rich. The row is read as UTF-8 for this
    // reason, since as Latin-1 the letter would arrive as two characters and leave two
    // underscores.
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
    // The folder and the file name come from different places: ScriptFolder gives the path, and
    // the server and database in the options give the name, with the backslash changed to a dollar
    // sign.
    QCOMPARE(form.ui->feFile->text(), folder + QStringLiteral("/STANDIN$SQL2000_Sales.sql"));
    QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(form.ui->clbTables->count(), 6);
    // Two owners have a table called Customers. With ShowOwner on the entries carry the owner, so
    // this one can be found by a single exact match.
    QCOMPARE(form.ui->clbTables->findItems(QStringLiteral("sales.Customers"), Qt::MatchExactly).size(), 1);
    QVERIFY(form.ui->cbIntegr->isChecked());

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    // An existing file with known contents shows later that the run replaced it; a mere check that
    // the file exists would pass without a single byte written.
    writeFile(name, "old script\r\n");
    form.ui->feFile->setText(name);
    form.ui->cbRules->setChecked(true);
    form.ui->cbDefs->setChecked(true);
    form.ui->btnGo->click();
    QCOMPARE(form.ui->lblStat->text(), QStringLiteral("Scipting comleted."));
    const ScriptOptions o = form.CurrentOptions();
    // The window's options are read back and given to a writer of the test's own on the same
    // session. Byte equality then shows that the window adds nothing of its own to the script and
    // that the file was completely written before the run ended.
    QCOMPARE(readFile(name), runWriter(session.connection, o).toUtf8());
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(name)});
    QVERIFY(form.ui->btnGo->isEnabled());
    QVERIFY(!form.ui->btnStop->isEnabled());

    // A second Apply writes the file anew.
    form.ui->cbDefs->setChecked(false);
    form.ui->btnGo->click();
    // Had the second run added to the file, the defaults section of the first one would still be
    // in it. The rules section is still ticked and shows that a new script was really written.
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
    // Both halves matter: all five files are written and reported as completed, but just the .txt
    // and .sql ones go on to the desktop, with the letter case of the extension ignored. A desktop
    // may start a .bat or .desktop file instead of showing it, and a name without an extension
    // says nothing about what would open it.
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
    // The starting values are chosen so that the test cannot pass if the timer below does not
    // fire: closeRefused stays false and progress stays empty, and both are checked after the run.
    bool startDisabled = true;
    bool optionsDisabled = true;
    bool closeRefused = false;
    QString progress;
    // The click on Go further down does not return until the run is over. This timer can fire in
    // the middle only because the run keeps processing events while its statement waits, and that
    // is the very thing under test.
    QTimer::singleShot(300, &form, [&] {
        progress = form.ui->lblStat->text();
        startDisabled = !form.ui->btnGo->isEnabled() && !form.ui->btnClose->isEnabled();
        optionsDisabled = !form.ui->pgc->isEnabled();
        // A dialog that is not shown cannot be seen to stay open, so it is shown first. reject
        // normally hides a dialog; during a run the window must ignore it, since the run still
        // uses the window and its connection.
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
    // The statement takes 3000 ms and Stop is pressed after about 300. Staying below 2500 proves
    // that the statement was cancelled and not merely waited for, with room left for a slow
    // machine.
    QVERIFY2(clock.elapsed() < 2500, "the stop waited for the statement to end");
    QCOMPARE(readFile(name), QByteArray("old script\r\n"));
    QCOMPARE(form.ui->lblStat->text(),
             QStringLiteral("Stopped: the script was not written, the previous file is kept."));
    QVERIFY(m_opened.urls.isEmpty());
    QVERIFY(form.ui->btnGo->isEnabled());
    QVERIFY(form.ui->pgc->isEnabled());
}

void TestScriptGen::failedRunKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("a list refused") << false;
    // The script is a few hundred bytes, less than the file buffers.
    QTest::newRow("the disk full") << true;
}

void TestScriptGen::failedRunKeepsTheOldFile()
{
    QFETCH(bool, diskFull);
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    // Rules come before defaults in a script, so by the time the list of defaults is refused the
    // run has already produced some output. The old file must survive all the same.
    if (!diskFull)
        session.server.prependRule(
            Rule::exact(defaultListStatement())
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
    {
        // The full disk lasts for this block only. It has to be over before the file is read back
        // and the folder listed, and it is set up after the old file has been written.
        std::optional<FullDisk> full;
        if (diskFull)
            QVERIFY(full.emplace(0).isSet());
        // The slot is called directly instead of through a click, because Qt does not support an
        // exception passing through a signal. The status line and buttons checked below must have
        // been put right on the way out of the exception.
        QVERIFY_THROWS_EXCEPTION(std::exception, form.btnGoClick());
    }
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

    // The state is read from the style sheet: grey while the box is unchecked, black and bold once
    // it is checked. A click is used here and not setChecked, as a user would do it.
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
    // A plain Server is used here because the connection has to be the review window's own. The
    // routine under test takes no arguments, so everything it needs is set on that window first.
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
    // The window exists only while ShowGenScript runs, so title, file name, parent and entries are
    // copied out while it waits for its answer. Rejected then closes it without a run.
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

void TestScriptGen::extProcList()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    TAppOpts opts;
    opts.DBName = QStringLiteral("Sales");
    TFrmScript form(session.connection, opts);
    // The server's own DLLs are left out, compared with their letter case.
    QStringList items;
    for (int i = 0; i < form.ui->clbExtsp->count(); ++i)
        items << form.ui->clbExtsp->item(i)->text();
    // The second entry stays although its DLL differs from a server DLL in letter case alone.
    // Ignoring the case would hide a procedure that somebody registered by hand.
    QCOMPARE(items, (QStringList{"xp_hello  [xp_demo.dll]", "xp_O'Page  [XPSTAR.DLL]"}));
    QVERIFY(IsSystemExtProcDll(QStringLiteral("xpstar.dll")));
    QVERIFY(!IsSystemExtProcDll(QStringLiteral("XPSTAR.DLL")));
    QVERIFY(IsSystemExtProcDll(QStringLiteral("(server internal)")));
    form.ui->Button1->click();
    // The checked entries reach the writer as the same texts the list shows, DLL in brackets
    // included. The writer takes name and DLL apart again, so the two must keep to one format.
    QCOMPARE(form.CurrentOptions().ExtProcs, items);
    form.ui->Button2->click();
    QVERIFY(form.CurrentOptions().ExtProcs.isEmpty());
}

void TestScriptGen::extProcSection_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("noComments");
    QTest::addColumn<QString>("script");
    const auto row = [](const char *tag, const QStringList &i, bool e, bool n, const char *s) {
        QTest::newRow(tag) << i << e << n << QString::fromUtf8(s);
    };
    const char *begin =
        "/******************************************************\r\n  Extended procedures  Begin\r\n"
        "******************************************************/\r\n\r\n";
    const char *end =
        "\r\n/******************************************************\r\n  Extended procedures  End\r\n"
        "******************************************************/\r\n\r\n";
    // An empty list leaves out even the heading and the end line of the section.
    row("nothing checked", {}, true, false, "");
    // The guarded call is followed by a GO of its own, and the section ends with another, hence
    // two in a row. The byte array built here is a temporary that lives until the end of the
    // statement, which is long enough, as the row makes its own copy of the text.
    row("guarded", {"xp_a  [a.dll]"}, true, false,
        (QByteArray(begin) +
         "\r\nif( not exists (select * from master..sysobjects where xtype = 'X' and name = 'xp_a'))\r\n"
         "exec master..sp_addextendedproc 'xp_a', 'a.dll'\r\nGO\r\nGO\r\n" +
         end)
            .constData());
    // Without the guard the calls stand in one batch under a single GO. Apostrophes are doubled in
    // the name and in the path alike: xp_O'Page becomes 'xp_O''Page' and the O'Brien folder
    // becomes O''Brien.
    row("two unguarded, quotes doubled", {"xp_a  [a.dll]", "xp_O'Page  [C:\\O'Brien\\x.dll]"}, false, false,
        (QByteArray(begin) +
         "\r\nexec master..sp_addextendedproc 'xp_a', 'a.dll'\r\nexec master..sp_addextendedproc "
         "'xp_O''Page', "
         "'C:\\O''Brien\\x.dll'\r\nGO\r\n" +
         end)
            .constData());
    // The N prefix is decided for each literal by itself. The Japanese name needs it, or the
    // server would convert it to its code page and lose the letters; the plain DLL name next to it
    // goes without.
    row("no comments", {"xp_日本  [a.dll]"}, false, true,
        "\r\nexec master..sp_addextendedproc N'xp_日本', 'a.dll'\r\nGO\r\n");
}

void TestScriptGen::extProcSection()
{
    QFETCH(QStringList, items);
    QFETCH(bool, exists);
    QFETCH(bool, noComments);
    QFETCH(QString, script);
    db::Connection unused;
    ScriptOptions o;
    o.ExtProcs = items;
    o.ExtProcExists = exists;
    o.NoComments = noComments;
    // The connection was not opened, so this also shows that the section is made from the chosen
    // entries alone, with no question to the server.
    QCOMPARE(runWriter(unused, o), script);
}

void TestScriptGen::dataSection_data()
{
    QTest::addColumn<bool>("identity");
    QTest::addColumn<bool>("noComments");
    QTest::addColumn<QString>("script");
    const auto row = [](const char *tag, bool i, bool n, const QString &s) {
        QTest::newRow(tag) << i << n << s;
    };
    const QString begin =
        QStringLiteral("/******************************************************\r\n  Insert data   Begin\r\n"
                       "******************************************************/\r\n\r\n");
    const QString end =
        QStringLiteral("\r\n/******************************************************\r\n  Insert data  "
                       "End\r\n******************************************************/\r\n\r\n");
    const QString dashes = QString(59, u'-') + QStringLiteral("\r\n");
    // The identity column only between SET IDENTITY_INSERT ON and OFF; without them the server
    // numbers the rows.
    const QString head =
        QStringLiteral("INSERT INTO [dbo].[Employees] ([EmployeeID],[FullName],[DeptID],[Salary],"
                       "[Hired],[Badge],[Rating]) VALUES(");
    // The three rows cover the forms a value can take: numbers and dates as quoted text, dates
    // without separators so that the language setting cannot swap day and month, text with N,
    // binary as hexadecimal, and NULL. An empty binary value is 0x and differs from NULL. Line
    // breaks in a text become CHAR(13)+CHAR(10); the third row would otherwise put "GO" on a line
    // of its own and cut the statement in two.
    const QString rows =
        head +
        QStringLiteral("'1',N'Ann O''Neil','1','4200.5000','20010203 04:05:06.123',0x0a0bff,'4.5')\r\n") +
        head + QStringLiteral("'2',N'Jürgen 日本','2',NULL,NULL,NULL,NULL)\r\n") + head +
        QStringLiteral(
            "'3',N'  Two'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'lines ','1','0.0000','19991231 "
            "23:59:59.997',0x,'-0.5')\r\n");
    // The same columns without EmployeeID. Both the column list and the values must leave it out,
    // or the remaining values would move one column to the left.
    const QString numbered = QStringLiteral(
        "INSERT INTO [dbo].[Employees] ([FullName],[DeptID],[Salary],[Hired],[Badge],[Rating]) VALUES(");
    const QString serverNumbered =
        numbered +
        QStringLiteral("N'Ann O''Neil','1','4200.5000','20010203 04:05:06.123',0x0a0bff,'4.5')\r\n") +
        numbered + QStringLiteral("N'Jürgen 日本','2',NULL,NULL,NULL,NULL)\r\n") + numbered +
        QStringLiteral("N'  Two'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'lines ','1','0.0000','19991231 "
                       "23:59:59.997',0x,'-0.5')\r\n");
    // SET IDENTITY_INSERT fails on a table without an identity column. IDENT_INCR and IDENT_SEED
    // return NULL for such a table, so the line can be written for any table and does nothing
    // where it is not wanted.
    const QString on = QStringLiteral("IF(\tIDENT_INCR( '[dbo].[Employees]' ) IS NOT NULL OR "
                                      "IDENT_SEED('[dbo].[Employees]') IS NOT NULL ) SET IDENTITY_INSERT "
                                      "[dbo].[Employees] ON\r\n");
    QString off = on;
    // The search text ends with the line break, so it fits just once, at the end of the line. The
    // line that switches off thus stays in step with the one that switches on.
    off.replace(QStringLiteral(" ON\r\n"), QStringLiteral(" OFF\r\n"));
    // The table may have its keys and triggers already: they are off while its rows go in.
    const QString comment = QStringLiteral(
        "-- The rows are loaded with the foreign keys, checks and triggers of their tables switched off, so "
        "that no row waits for\r\n-- its parent and no trigger changes a copied value; they are switched on "
        "again after the last table.\r\n");
    const QString switchOff =
        QStringLiteral("ALTER TABLE [dbo].[Employees] NOCHECK CONSTRAINT ALL\r\n"
                       "ALTER TABLE [dbo].[Employees] DISABLE TRIGGER ALL\r\nGO\r\n\r\n");
    const QString switchOn = QStringLiteral("ALTER TABLE [dbo].[Employees] CHECK CONSTRAINT ALL\r\n"
                                            "ALTER TABLE [dbo].[Employees] ENABLE TRIGGER ALL\r\nGO\r\n");
    // This row has everything: section frame, explanation, heading of the table and identity
    // lines. The next row has neither comments nor identity lines, yet switching the keys and
    // triggers off and on remains, since that is part of the work and not a remark.
    row("identity lines", true, false,
        begin + comment + switchOff + dashes + QStringLiteral("--Insert data into dbo.Employees\r\n") +
            dashes + on + rows + off + QStringLiteral("GO\r\n\r\n") + switchOn + end);
    row("no identity lines, no comments", false, true,
        switchOff + serverNumbered + QStringLiteral("GO\r\n\r\n") + switchOn);
}

void TestScriptGen::dataSection()
{
    QFETCH(bool, identity);
    QFETCH(bool, noComments);
    QFETCH(QString, script);
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    ScriptOptions o;
    o.DBName = QStringLiteral("HR");
    o.ShowOwner = true;
    o.InsertTables << db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Employees"));
    o.IdentityInsert = identity;
    o.NoComments = noComments;
    QCOMPARE(runWriter(session.connection, o), script);
    // Exactly three statements, in this order. The indexes are read first because the script needs
    // other settings if the database has an indexed view. The second finds the columns that cannot
    // be written; its flag is the reverse of the identity option, because without the identity
    // lines that column has to be left out too.
    QCOMPARE(session.batches(), (QStringList{ScriptIndexesStatement(),
                                             UnwritableColumnsStatement({"dbo", "Employees"}, !identity),
                                             "SELECT * FROM [dbo].[Employees]"}));
}

void TestScriptGen::failingTableInTheMiddle_data()
{
    QTest::addColumn<bool>("abort");
    QTest::newRow("ignore: the next table follows") << false;
    QTest::newRow("abort: the section ends, the run goes on") << true;
}

void TestScriptGen::failingTableInTheMiddle()
{
    QFETCH(bool, abort);
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    // The refused table is the second of three, so the test sees a table finished before the error
    // and one still waiting when it happens.
    session.server.prependRule(Rule::exact(QStringLiteral("SELECT * FROM [hr].[T1 DROP TABLE x]"))
                                   .reply(Reply().error(229, QStringLiteral("SELECT permission denied."))));
    ScriptOptions o;
    o.DBName = QStringLiteral("HR");
    o.NoComments = true;
    o.IdentityInsert = true;
    o.InsertAfterTables = false;
    o.InsertTables = {{"dbo", "Departments"}, {"hr", "T1 DROP TABLE x"}, {"dbo", "Employees"}};
    // Chosen although the override below writes nothing, so an extended procedure in the options
    // leaves no trace in the expected lines.
    o.ExtProcs << QStringLiteral("xp_a  [a.dll]");
    o.Users << ScriptPrincipal{QStringLiteral("hr"), false};
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    // The data section is the real one; the others are marked.
    struct DataWriter : ScriptWriter {
        using ScriptWriter::ScriptWriter;
        void ScriptExtProcs() override {}
        void ScriptUsers(bool CreatePass) override
        {
            writeLine(CreatePass ? QStringLiteral("<Users>") : QStringLiteral("<Grants>"));
        }
    } writer(session.connection, o, out, tables);
    QStringList asked;
    // The return value is the answer: true gives up the rest of the data section, false goes on
    // with the next table. Either way the error counts, and Run itself does not throw.
    writer.OnDataError = [&](const QString &message) {
        asked << message;
        return abort;
    };
    writer.Run();
    out.flush();
    QCOMPARE(asked, QStringList{"SELECT permission denied."});
    QCOMPARE(writer.ErrorCount(), 1);
    QCOMPARE(writer.DataAborted(), abort);
    const auto identity = [](const char *table, const char *word) {
        // The table name occurs three times under the same marker, and the call of arg with two
        // texts replaces both markers in one pass. A name that held a percent sign and a digit
        // would therefore not be replaced a second time.
        return QStringLiteral("IF(\tIDENT_INCR( '%1' ) IS NOT NULL OR IDENT_SEED('%1') IS NOT NULL ) SET "
                              "IDENTITY_INSERT %1 %2")
            .arg(QString::fromUtf8(table), QString::fromLatin1(word));
    };
    // The keys and triggers of the three tables are off for the section, and on again also
    // when it is aborted.
    QStringList switching;
    for (const char *word :
         {"NOCHECK CONSTRAINT ALL", "DISABLE TRIGGER ALL", "CHECK CONSTRAINT ALL", "ENABLE TRIGGER ALL"}) {
        // Twelve lines in four groups of three: entries 0 to 2 are NOCHECK, 3 to 5 DISABLE, 6 to 8
        // CHECK and 9 to 11 ENABLE, with the tables in the order they were chosen.
        for (const char *table : {"[dbo].[Departments]", "[hr].[T1 DROP TABLE x]", "[dbo].[Employees]"})
            switching << QStringLiteral("ALTER TABLE %1 %2")
                             .arg(QString::fromUtf8(table), QString::fromLatin1(word));
    }
    const auto switchLines = [&switching](int first) {
        QStringList lines;
        for (int t = 0; t < 3; ++t)
            lines << switching.at(first * 3 + t) << switching.at((first + 1) * 3 + t);
        return lines << "GO";
    };
    // The refused table leaves its ON line, its OFF line and a GO with no row between them. The
    // OFF line matters: a session can have IDENTITY_INSERT on for just one table at a time, so the
    // next table could not switch it on otherwise.
    QStringList expected =
        QStringList{"<Users>"} + switchLines(0) + QStringList{""} +
        QStringList{identity("[dbo].[Departments]", "ON"),
                    "INSERT INTO [dbo].[Departments] ([DeptID],[Title]) VALUES('1',N'Accounts')",
                    "INSERT INTO [dbo].[Departments] ([DeptID],[Title]) VALUES('2',N'Stores')",
                    identity("[dbo].[Departments]", "OFF"),
                    "GO",
                    "",
                    identity("[hr].[T1 DROP TABLE x]", "ON"),
                    identity("[hr].[T1 DROP TABLE x]", "OFF"),
                    "GO",
                    ""};
    if (!abort) {
        expected << identity("[dbo].[Employees]", "ON");
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // The rows of the last table are taken from the script itself and only counted, because
        // dataSection already checks their text. What is tested here is that they stand in the
        // right place.
        expected << lines.filter(QStringLiteral("INSERT INTO [dbo].[Employees]"));
        QCOMPARE(lines.filter(QStringLiteral("INSERT INTO [dbo].[Employees]")).size(), 3);
        expected << identity("[dbo].[Employees]", "OFF") << "GO"
                 << "";
    }
    expected << switchLines(2);
    // The empty entry at the end comes from the line break after the last marker. The grants show
    // that the run went on after the data section, even when that section was aborted.
    expected << "<Grants>"
             << "";
    QCOMPARE(text.split(QStringLiteral("\r\n")), expected);
    QStringList selects = {"SELECT * FROM [dbo].[Departments]", "SELECT * FROM [hr].[T1 DROP TABLE x]"};
    // After an abort the third table must not even be read, so its SELECT may not appear among the
    // statements sent.
    if (!abort)
        selects << "SELECT * FROM [dbo].[Employees]";
    QCOMPARE(session.batches().filter(QStringLiteral("SELECT * FROM")), selects);
}

void TestScriptGen::windowAsksAbortOrIgnore_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("status");
    QTest::newRow("ignore") << int(QMessageBox::Ignore)
                            << QStringLiteral("Scripting completed with 1 errors.");
    QTest::newRow("abort") << int(QMessageBox::Abort)
                           << QStringLiteral(
                                  "Scripting completed with 1 errors; the data section was aborted.");
}

void TestScriptGen::windowAsksAbortOrIgnore()
{
    QFETCH(int, answer);
    QFETCH(QString, status);
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    session.server.prependRule(Rule::exact(QStringLiteral("SELECT * FROM [dbo].[Departments]"))
                                   .reply(Reply().error(229, QStringLiteral("SELECT permission denied."))));
    TAppOpts opts;
    opts.DBName = QStringLiteral("HR");
    opts.ShowOwner = true;
    TFrmScript form(session.connection, opts);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    form.ui->feFile->setText(name);
    // Places the rows at the end and not behind the tables. No object kind is ticked either, so
    // the data section is the only one in this run.
    form.ui->cbIntegr->setChecked(false);
    for (const char *table : {"dbo.Departments", "dbo.Employees"})
        form.ui->clbTables->findItems(QString::fromLatin1(table), Qt::MatchExactly)
            .value(0)
            ->setCheckState(Qt::Checked);
    QStringList boxes;
    bool asExpected = false;
    ModalBox::ScopedAnswerer answerer([&](QDialog *box) -> int {
        auto *message = qobject_cast<QMessageBox *>(box);
        if (!message)
            return 0;
        boxes << message->text();
        // The result is kept in a variable and checked after the click, because QVERIFY leaves the
        // function with a plain return and cannot be used in a lambda that has to return a value.
        asExpected = message->icon() == QMessageBox::Critical &&
                     message->standardButtons() == (QMessageBox::Abort | QMessageBox::Ignore);
        return answer;
    });
    form.ui->btnGo->click();
    QCOMPARE(boxes, QStringList{"SELECT permission denied."});
    // The error icon, the buttons Abort and Ignore.
    QVERIFY(asExpected);
    QCOMPARE(form.ui->lblStat->text(), status);
    // The run completed: the file is written and opened.
    QCOMPARE(readFile(name).contains("INSERT INTO [dbo].[Employees]"), answer == QMessageBox::Ignore);
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(name)});
}

void TestScriptGen::dataLeavesOutComputedAndTimestamp()
{
    StandinSession session(oddScenario(ServerVersion::Sql2000), QStringLiteral("Odd's"));
    ScriptOptions o;
    o.DBName = QStringLiteral("Odd's");
    o.NoComments = true;
    o.IdentityInsert = true;
    o.InsertTables << db::ObjectName(QStringLiteral("dbo"), QStringLiteral("Stamped"));
    const QString on = QStringLiteral("IF(\tIDENT_INCR( '[dbo].[Stamped]' ) IS NOT NULL OR "
                                      "IDENT_SEED('[dbo].[Stamped]') IS NOT NULL ) SET IDENTITY_INSERT "
                                      "[dbo].[Stamped] ON\r\n");
    QString off = on;
    off.replace(QStringLiteral(" ON\r\n"), QStringLiteral(" OFF\r\n"));
    // The identity column stays, framed by its lines; the computed and the timestamp column go.
    // The database has an indexed view: the rows go in under the settings it needs.
    QCOMPARE(runWriter(session.connection, o),
             IndexedViewSetOptions() +
                 QStringLiteral("\r\nALTER TABLE [dbo].[Stamped] NOCHECK CONSTRAINT ALL\r\n"
                                "ALTER TABLE [dbo].[Stamped] DISABLE TRIGGER ALL\r\nGO\r\n\r\n") +
                 on +
                 QStringLiteral("INSERT INTO [dbo].[Stamped] ([ID],[Qty],[Note]) VALUES('1','5',N'it''s')\r\n"
                                "INSERT INTO [dbo].[Stamped] ([ID],[Qty],[Note]) VALUES('2','7',NULL)\r\n") +
                 off +
                 QStringLiteral("GO\r\n\r\nALTER TABLE [dbo].[Stamped] CHECK CONSTRAINT ALL\r\n"
                                "ALTER TABLE [dbo].[Stamped] ENABLE TRIGGER ALL\r\nGO\r\n"));
    // The second statement is written out here in full, where dataSection takes it from the
    // function that builds it. Its text is therefore checked once by itself. It does not mention
    // the identity column, because IdentityInsert is on.
    QCOMPARE(
        session.batches(),
        (QStringList{ScriptIndexesStatement(),
                     "select name from syscolumns where id = object_id('[dbo].[Stamped]') and (iscomputed = "
                     "1 or xtype = 189) order by colid",
                     "SELECT * FROM [dbo].[Stamped]"}));
}

void TestScriptGen::dataKeepsLongTexts_data()
{
    addLongTextRows();
}

void TestScriptGen::dataKeepsLongTexts()
{
    // The data section read back as the server runs it, its batches cut at the "GO" lines:
    // every text reaches its column whole.
    QFETCH(int, row);
    QFETCH(int, column);
    // The script with the long texts is made once and read once; the other rows just look up their
    // own text in the result. A row run alone makes it for itself, so the rows do not depend on
    // their order.
    if (!m_longTexts) {
        StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
        const db::ObjectName table(QStringLiteral("dbo"), QStringLiteral("LongTexts"));
        // No column comes back as one that cannot be written, so all columns of the table have to
        // appear in the INSERT lines. Both rules must be in place before the run, since the sample
        // table is supplied by them.
        session.server.prependRule(
            Rule::exact(UnwritableColumnsStatement(table, false))
                .reply(Reply().resultSet({Column("name", SqlType::NVarChar, 128)}, {})));
        session.server.prependRule(Rule::exact(InsertDataStatement(table))
                                       .reply(Reply().resultSet(longTextColumns(), longTextRows())));
        ScriptOptions o;
        o.DBName = QStringLiteral("HR");
        o.IdentityInsert = true;
        o.InsertTables << table;
        m_longTexts = ServerText::read(runWriter(session.connection, o));
    }
    compareLongText(*m_longTexts, row, column);
}

void TestScriptGen::usersTabList_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("items");
    const auto row = [](const char *tag, ServerVersion v, const char *db, const QStringList &items) {
        QTest::newRow(tag) << v << QString::fromUtf8(db) << items;
    };
    // Roles first (public and the fixed roles left out), then the users with access but dbo
    // and guest; "R:" marks a role.
    row("Sales 2000", ServerVersion::Sql2000, "Sales",
        {"R:order_clerks", "R:order_entry", "DOM\\clerk", "sales"});
    row("HR 7.0", ServerVersion::Sql70, "HR",
        {"R:it's]staff", "R:payroll", "Ann]Lee's", "hr", "Jürgen", "O'Brien"});
}

void TestScriptGen::usersTabList()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(QStringList, items);
    StandinSession session(SampleServer::scenario(version), database);
    TAppOpts opts;
    opts.DBName = database;
    TFrmScript form(session.connection, opts);
    QStringList shown;
    for (int i = 0; i < form.ui->lvUsers->count(); ++i) {
        const QListWidgetItem *item = form.ui->lvUsers->item(i);
        QVERIFY(!item->icon().isNull());
        QCOMPARE(item->checkState(), Qt::Unchecked);
        // The mark "R:" is added here from the role flag kept in the item's data; the window shows
        // the bare name. It lets one list of texts check order, name and kind together.
        shown << (item->data(Qt::UserRole + 1).toBool() ? QStringLiteral("R:") : QString()) + item->text();
    }
    QCOMPARE(shown, items);
    QVERIFY(session.batches().contains(LoadUsersStatement()));
    // Select All and Unselect All of the Users tab.
    form.ui->pgc->setCurrentIndex(3);
    form.ui->Button5->click();
    const ScriptOptions o = form.CurrentOptions();
    QCOMPARE(o.Users.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool role = items.at(i).startsWith(QLatin1String("R:"));
        QCOMPARE(o.Users.at(i).IsRole, role);
        // Takes the two characters of the mark off again, so "R:payroll" is compared with the name
        // payroll and IsRole true. The names must reach the options unquoted, because the writer
        // does the quoting.
        QCOMPARE(o.Users.at(i).Name, role ? items.at(i).mid(2) : items.at(i));
    }
    form.ui->Button6->click();
    QVERIFY(form.CurrentOptions().Users.isEmpty());
}

void TestScriptGen::userScriptLines_data()
{
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isRole");
    QTest::addColumn<bool>("createPass");
    QTest::addColumn<QStringList>("lines");
    const auto row = [](const char *tag, ServerVersion v, const char *db, const char *name, bool role,
                        bool create, const QStringList &lines) {
        QTest::newRow(tag) << v << QString::fromUtf8(db) << QString::fromUtf8(name) << role << create
                           << lines;
    };
    // In the first pass a user becomes a single sp_grantdbaccess line. Both names are literals, so
    // the apostrophe is doubled and the bracket stays: 'Ann]Lee''s'. In the grants of the next row
    // the same user is a bracketed name and it is the other way round: [Ann]]Lee's].
    row("user: access", ServerVersion::Sql2000, "HR", "Ann]Lee's", false, true,
        {"EXEC sp_grantdbaccess @loginame= 'DOM\\Ann]Lee''s',@name_in_db='Ann]Lee''s'", "GO"});
    row("user: two roles and one grant", ServerVersion::Sql2000, "HR", "Ann]Lee's", false, false,
        {"EXEC sp_addrolemember @rolename='it''s]staff', @membername='Ann]Lee''s'",
         "EXEC sp_addrolemember @rolename='payroll', @membername='Ann]Lee''s'",
         "GRANT  SELECT ON [dbo].[Departments] TO [Ann]]Lee's]", "GO"});
    row("user outside ASCII", ServerVersion::Sql70, "HR", "Jürgen", false, true,
        {"EXEC sp_grantdbaccess @loginame= N'Jürgen',@name_in_db=N'Jürgen'", "GO"});
    // A user without a login gives one comment line in either pass and no GO after it, since there
    // is no statement to end. The writer counts it as an error and the run goes on.
    row("user without a login: create", ServerVersion::Sql2000, "HR", "O'Brien", false, true,
        {"--!!Error : User not found!"});
    row("user without a login: grants", ServerVersion::Sql2000, "HR", "O'Brien", false, false,
        {"--!!Error : User not found!"});
    row("column permissions, a denied column", ServerVersion::Sql2000, "HR", "hr", false, false,
        {"EXEC sp_addrolemember @rolename='payroll', @membername='hr'",
         "DENY  SELECT ON [dbo].[Employees] ([Salary]) TO [hr]",
         "GRANT  INSERT ON [hr].[Order ]]Notes] TO [hr]",
         "GRANT  REFERENCES ON [O'Brien].[Odd]]Name] ([Col]]1]) TO [hr]", "GO"});
    // A permission on some of the columns is written as one GRANT per column, in the order of the
    // column names. Role memberships come first, then the objects by name. The option to pass a
    // right on follows on the same line as its grant.
    row("every column but one; deny; grant option", ServerVersion::Sql2000, "Sales", "sales", false, false,
        {"EXEC sp_addrolemember @rolename='order_clerks', @membername='sales'",
         "GRANT  UPDATE ON [dbo].[Customers] ([City]) TO [sales]",
         "GRANT  UPDATE ON [dbo].[Customers] ([CustomerID]) TO [sales]",
         "GRANT  UPDATE ON [dbo].[Customers] ([Name]) TO [sales]",
         "GRANT  UPDATE ON [dbo].[Customers] ([Phone]) TO [sales]",
         "DENY  DELETE ON [dbo].[Orders] TO [sales]",
         "GRANT  SELECT ON [dbo].[Products] TO [sales] WITH GRANT OPTION", "GO"});
    row("role: create", ServerVersion::Sql2000, "Sales", "order_clerks", true, true,
        {"EXEC sp_addrole @rolename='order_clerks'", "GO"});
    row("role grants on 2000: the function too", ServerVersion::Sql2000, "Sales", "order_clerks", true, false,
        {"GRANT  SELECT ON [dbo].[Customers] ([City]) TO [order_clerks]",
         "GRANT  SELECT ON [dbo].[Customers] ([Name]) TO [order_clerks]",
         "GRANT  EXECUTE ON [dbo].[fnOrderTotal] TO [order_clerks]",
         "GRANT  SELECT ON [dbo].[Orders] TO [order_clerks]",
         "GRANT  INSERT ON [dbo].[Orders] TO [order_clerks]",
         "GRANT  SELECT ON [dbo].[vCustomerOrders] TO [order_clerks]",
         "GRANT  EXECUTE ON [sales].[AddOrder] TO [order_clerks]", "GO"});
    // The same role as in the row above, but without the EXECUTE line for fnOrderTotal: server
    // version 7.0 has no user-defined functions.
    row("role grants on 7.0: no function", ServerVersion::Sql70, "Sales", "order_clerks", true, false,
        {"GRANT  SELECT ON [dbo].[Customers] ([City]) TO [order_clerks]",
         "GRANT  SELECT ON [dbo].[Customers] ([Name]) TO [order_clerks]",
         "GRANT  SELECT ON [dbo].[Orders] TO [order_clerks]",
         "GRANT  INSERT ON [dbo].[Orders] TO [order_clerks]",
         "GRANT  SELECT ON [dbo].[vCustomerOrders] TO [order_clerks]",
         "GRANT  EXECUTE ON [sales].[AddOrder] TO [order_clerks]", "GO"});
    // An application role needs a password to be created. The script puts the fixed text
    // {password} in its place, where a real one has to be entered before the script is run.
    row("application role", ServerVersion::Sql70, "Sales", "order_entry", true, true,
        {"EXEC sp_addapprole @rolename='order_entry', @password= {password}", "GO"});
    row("member of a fixed role", ServerVersion::Sql2000, "Sales", "DOM\\clerk", false, false,
        {"EXEC sp_addrolemember @rolename='db_datareader', @membername='DOM\\clerk'",
         "EXEC sp_addrolemember @rolename='order_clerks', @membername='DOM\\clerk'",
         "GRANT  SELECT ON [dbo].[Indices] TO [DOM\\clerk]", "GO"});
    row("no such role", ServerVersion::Sql2000, "Sales", "nobody", true, true,
        {"--!!Error : Role not found"});
}

void TestScriptGen::userScriptLines()
{
    QFETCH(ServerVersion, version);
    QFETCH(QString, database);
    QFETCH(QString, name);
    QFETCH(bool, isRole);
    QFETCH(bool, createPass);
    QFETCH(QStringList, lines);
    StandinSession session(SampleServer::scenario(version), database);
    // UserScriptLines only executes the two temporary procedures. They have to exist on this same
    // connection beforehand; in a full run the pass itself creates them.
    session.connection.executeNoRecords(UserGrantProcedureText());
    session.connection.executeNoRecords(RoleGrantProcedureText());
    ScriptOptions o;
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(session.connection, o, out, tables);
    // The list starts with an old entry to show that the method clears it and does not add to it.
    // A caller may therefore use one list for name after name.
    QStringList got{"left over"};
    writer.UserScriptLines(session.connection, name, isRole, createPass, got);
    QCOMPARE(got, lines);
    QCOMPARE(writer.ErrorCount(), lines.first().startsWith(QLatin1String("--!!Error")) ? 1 : 0);
    // One name costs a single statement, and which of the two procedures is called depends on
    // whether the name is a role.
    QCOMPARE(session.batches().last(), UserScriptStatement(name, isRole));
    QVERIFY(session.server.unmatchedCalls().isEmpty());
}

// The calls of one connection, by text, without the driver's own SET statements at login.
static QStringList callsOf(const Server &server, int connection)
{
    QStringList texts;
    for (const Call &call : server.calls()) {
        if (call.connectionId == connection && !call.text.startsWith(QLatin1String("SET ")))
            texts << call.text;
    }
    return texts;
}

void TestScriptGen::securityPassesOnTheirOwnConnection()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    ScriptOptions o;
    o.DBName = QStringLiteral("HR");
    o.Rules = true;
    o.Users = {{QStringLiteral("payroll"), true}, {QStringLiteral("Jürgen"), false}};
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(session.connection, o, out, tables);
    // A statement of the session's own first, so that its connection comes first below.
    session.connection.openQuery(QStringLiteral("SELECT @@TRANCOUNT"));
    writer.Run();
    out.flush();
    QVERIFY(session.server.unmatchedCalls().isEmpty());
    QList<int> ids;
    for (const Call &call : session.server.calls()) {
        // Keeps the connections in the order in which they first spoke: position 0 is the session,
        // 1 the pass that creates and 2 the pass that grants.
        if (!ids.contains(call.connectionId))
            ids << call.connectionId;
    }
    // The session, then a connection of each pass's own, opened with the session's string.
    QCOMPARE(ids.size(), 3);
    QVERIFY(ids.at(0) < ids.at(1) && ids.at(1) < ids.at(2));
    for (const Call &call : session.server.calls()) {
        QCOMPARE(call.login, QStringLiteral("sa"));
        QCOMPARE(call.database, QStringLiteral("HR"));
    }
    // The session connection never sees the temporary procedures.
    for (const QString &sql : callsOf(session.server, ids.at(0)))
        QVERIFY2(!sql.contains(QLatin1String("#_________")), qPrintable(sql));
    // Both procedures are created before the first name and dropped after the last one, whatever
    // mix of users and roles is chosen. The names are handled in the order of the options, so the
    // role comes first here.
    const QStringList pass = {UserGrantProcedureText(),
                              RoleGrantProcedureText(),
                              "EXEC #_________ROLEGRANT 'payroll'",
                              "EXEC #_________USERGRANT N'Jürgen'",
                              "DROP PROCEDURE #_________USERGRANT",
                              "DROP PROCEDURE #_________ROLEGRANT"};
    QCOMPARE(callsOf(session.server, ids.at(1)), pass);
    QCOMPARE(callsOf(session.server, ids.at(2)), pass);
    // Both passes closed their connections again.
    QVERIFY(session.server.waitForConnectionCount(1));
    // The texts of the two procedures, as sent.
    for (const auto &[file, sql] : {std::pair{"usergrant_procedure.sql", UserGrantProcedureText()},
                                    std::pair{"rolegrant_procedure.sql", RoleGrantProcedureText()}}) {
        const QString golden = QStringLiteral(GOLDEN_DIR "/") + QString::fromLatin1(file);
        if (qEnvironmentVariableIsSet("BRONTAL_UPDATE_GOLDEN"))
            writeFile(golden, sql.toUtf8());
        QCOMPARE(QString::fromUtf8(readFile(golden)), sql);
    }
    const QString dashes(52, u'-');
    QVERIFY(text.contains(dashes + QStringLiteral("\r\n-- payroll\r\n") + dashes +
                          QStringLiteral("\r\nEXEC sp_addrole @rolename='payroll'\r\nGO\r\n\r\n")));
    QVERIFY(text.contains(
        QStringLiteral("-- Jürgen\r\n") + dashes +
        QStringLiteral("\r\nEXEC sp_addrolemember @rolename='it''s]staff', @membername=N'Jürgen'"
                       "\r\nGRANT  SELECT ON [dbo].[Departments] TO [Jürgen]\r\nGO\r\n")));
}

void TestScriptGen::tempProceduresLiveOnTheirConnection()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    db::Connection other;
    // The same connection string means the same login and the same database. What the second
    // connection can or cannot see then depends on nothing but being a different connection, as it
    // does for a "#" procedure on a real server.
    other.open(session.connection.connectionString());
    session.connection.executeNoRecords(UserGrantProcedureText());
    const QString exec = UserScriptStatement(QStringLiteral("sales"), false);
    // Another connection does not find it, nor can it drop it.
    QVERIFY_THROWS_EXCEPTION(db::DbException, other.openQuery(exec));
    QCOMPARE(QString::fromUtf8(other.errors().value(0).description.toUtf8()),
             QStringLiteral("Could not find stored procedure '#_________USERGRANT'."));
    QVERIFY_THROWS_EXCEPTION(db::DbException,
                             other.executeNoRecords(QStringLiteral("DROP PROCEDURE #_________USERGRANT")));
    // Its own finds it, cannot create it twice, and loses it with the drop.
    QVERIFY(session.connection.openQuery(exec)->recordCount() > 0);
    // A second creation on the same connection is refused. That is why a pass has to drop its
    // procedures, or use a connection that is closed afterwards.
    QVERIFY_THROWS_EXCEPTION(db::DbException, session.connection.executeNoRecords(UserGrantProcedureText()));
    session.connection.executeNoRecords(QStringLiteral("DROP PROCEDURE #_________USERGRANT"));
    QVERIFY_THROWS_EXCEPTION(db::DbException, session.connection.openQuery(exec));
    // The other connection makes one of its own.
    other.executeNoRecords(UserGrantProcedureText());
    // The session has dropped its own procedure by now, so the answer here can only come from the
    // one this connection has just made.
    QVERIFY(other.openQuery(exec)->recordCount() > 0);
}

void TestScriptGen::hostileSecurityNames_data()
{
    QTest::addColumn<QString>("line");
    const auto row = [](const char *tag, const char *l) { QTest::newRow(tag) << QString::fromUtf8(l); };
    row("login with a quote", "EXEC sp_grantdbaccess @loginame= 'DOM\\O''Brien',@name_in_db='O''Brien'");
    row("grantee with a quote", "GRANT  REFERENCES ON [O'Brien].[a.b] TO [O'Brien]");
    row("grantee and object with ]", "GRANT  UPDATE ON [a]]b].[T1 DROP TABLE x] ([ref]) TO [a]]b]");
    // A name with a line break cannot be written on one line as it is, so the statement becomes a
    // literal that is put together and executed. Apostrophes are then doubled twice: the one in
    // r]' becomes two in the inner statement and four in the outer literal, and a fifth closes
    // that piece before +CHAR(13). "GO" thus stays in the middle of a line.
    row("role with a line break", "DECLARE @line1 nvarchar(4000) SET @line1 = N'EXEC sp_addrole "
                                  "@rolename=''r]'''''+CHAR(13)+CHAR(10)+N'GO''' "
                                  "EXEC (@line1)");
    // Here the name stands in brackets and not in quotes. The bracket is doubled for the inner
    // statement, and the apostrophe once, for the outer literal; together with the closing one
    // that makes three.
    row("permission of a role with a line break",
        "DECLARE @line1 nvarchar(4000) SET @line1 = N'GRANT  SELECT ON "
        "[a]]b].[v.dot] TO [r]]'''+CHAR(13)+CHAR(10)+N'GO]' EXEC (@line1)");
    // The number goes up within one batch, because the same variable may not be declared twice in
    // it.
    row("second such line of the batch: a column permission",
        "DECLARE @line2 nvarchar(4000) SET @line2 = N'GRANT  SELECT ON [O''Brien].[a.b] ([c]]1]) TO "
        "[r]]'''+CHAR(13)+CHAR(10)+N'GO]' EXEC (@line2)");
    row("member with line breaks in both names",
        "DECLARE @line1 nvarchar(4000) SET @line1 = N'EXEC sp_addrolemember "
        "@rolename=''r]'''''+CHAR(13)+CHAR(10)+"
        "N'GO'', @membername=''x'+CHAR(13)+CHAR(10)+N'GO'+CHAR(13)+CHAR(10)+N'y''' EXEC (@line1)");
    row("header without the line break", "-- x  GO  y");
    row("names outside the server's code page",
        "EXEC sp_grantdbaccess @loginame= N'DOM\\利用者',@name_in_db=N'利用者'");
    row("grantee outside the server's code page", "GRANT  SELECT ON [O'Brien].[a.b] TO [利用者]");
}

void TestScriptGen::hostileSecurityNames()
{
    QFETCH(QString, line);
    StandinSession session(oddScenario(ServerVersion::Sql2000), QStringLiteral("Odd's"));
    ScriptOptions o;
    o.DBName = QStringLiteral("Odd's");
    o.Users = loadScriptPrincipals(session.connection);
    // Guards the rows above and the count of batches below: they depend on exactly these five
    // principals being in the sample database.
    QCOMPARE(o.Users.size(), 5);
    const QString text = runWriter(session.connection, o);
    QVERIFY(session.server.unmatchedCalls().isEmpty());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QVERIFY2(lines.contains(line), qPrintable(line));
    // Every line outside comments closes each literal and bracketed name it opens: no name runs
    // on into the next line, and no part of a name stands alone as "GO".
    int batches = 0;
    for (const QString &l : lines) {
        // Leaves out the comment lines, including the three lines of a section heading, whose
        // middle line begins with "  Users". Names may appear there without quoting.
        if (l.startsWith(QLatin1String("--")) || l.startsWith(QLatin1String("/*")) ||
            l.startsWith(QLatin1String("  Users")) || l.endsWith(QLatin1String("*/")))
            continue;
        if (l == QLatin1String("GO"))
            ++batches;
        QString bare;
        QChar open;
        for (qsizetype i = 0; i < l.size(); ++i) {
            const QChar c = l.at(i);
            // An opening bracket is closed by its counterpart and an apostrophe by another one. A
            // single variable for the open sign is enough, since neither has a meaning inside the
            // other.
            const QChar close = open == u'[' ? QChar(u']') : open;
            if (open.isNull() && (c == u'\'' || c == u'[')) {
                open = c;
            } else if (open.isNull()) {
                bare += c;
            } else if (c == close && i + 1 < l.size() && l.at(i + 1) == close) {
                // Two closing signs in a row stand for one character of the name, so the second is
                // skipped and the name stays open. In [a]]b] the pair after a is passed over in
                // this way, and the last bracket closes the name.
                ++i;
            } else if (c == close) {
                open = QChar();
            }
        }
        // Still open at the end of the line means that a name with a line break was written as it
        // is, or that a closing sign inside a name was not doubled.
        QVERIFY2(open.isNull(), qPrintable(l));
        QVERIFY2(!bare.contains(u']') && !bare.contains(QLatin1String("DROP TABLE x")), qPrintable(l));
    }
    // One batch for each name in each pass.
    QCOMPARE(batches, 2 * 5);
    // The procedures are asked for a name outside the server's code page as it is.
    QVERIFY(session.batches().contains(QStringLiteral("EXEC #_________USERGRANT N'利用者'")));
}

void TestScriptGen::proceduresDroppedWhenThePassFails()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    session.server.prependRule(
        Rule::regex(QStringLiteral("(?s)CREATE PROCEDURE #_________ROLEGRANT.*"))
            .reply(
                Reply().error(262, QStringLiteral("CREATE PROCEDURE permission denied in database 'HR'."))));
    ScriptOptions o;
    o.DBName = QStringLiteral("HR");
    o.Users = {{QStringLiteral("hr"), false}};
    QString text;
    QTextStream out(&text);
    QList<db::ObjectName> tables;
    ScriptWriter writer(session.connection, o, out, tables);
    QVERIFY_THROWS_EXCEPTION(db::DbException, writer.Run());
    // Users are the only thing chosen, so the session's connection sends nothing before the pass
    // starts, and the first call recorded belongs to the connection the pass opened.
    const int own = session.server.calls().value(0).connectionId;
    // The one that was made is dropped, on the connection that made it, which is closed.
    QCOMPARE(callsOf(session.server, own), (QStringList{UserGrantProcedureText(), RoleGrantProcedureText(),
                                                        "DROP PROCEDURE #_________USERGRANT"}));
    QVERIFY(session.server.waitForConnectionCount(1));
}

void TestScriptGen::proceduresDroppedWhenStopped()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    TAppOpts opts;
    opts.DBName = QStringLiteral("HR");
    TFrmScript form(session.connection, opts);
    // The window must be there already: it is the run and not the loading of the window that has
    // to wait, and the record of calls is cleared after it so that the first call is that of the
    // pass.
    session.server.prependRule(Rule::exact(QStringLiteral("EXEC #_________USERGRANT 'hr'"))
                                   .delay(3000)
                                   .reply(Reply().resultSet({Column("a", SqlType::NVarChar, 4000)}, {})));
    session.server.clearCalls();
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    form.ui->feFile->setText(name);
    form.ui->lvUsers->findItems(QStringLiteral("hr"), Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    QTimer::singleShot(500, &form, [&] { form.ui->btnStop->click(); });
    QElapsedTimer clock;
    clock.start();
    form.ui->btnGo->click();
    QVERIFY2(clock.elapsed() < 2500, "the stop waited for the procedure to end");
    QCOMPARE(form.ui->lblStat->text(),
             QStringLiteral("Stopped: the script was not written, the previous file is kept."));
    // There was no file before, so a stopped run must not leave one, not even an empty one.
    QVERIFY(!QFile::exists(name));
    const int own = session.server.calls().value(0).connectionId;
    // The two DROP statements come after the cancelled call on the same connection. Stopping has
    // to end the running statement without making the connection useless for this clean-up.
    QCOMPARE(callsOf(session.server, own),
             (QStringList{UserGrantProcedureText(), RoleGrantProcedureText(), "EXEC #_________USERGRANT 'hr'",
                          "DROP PROCEDURE #_________USERGRANT", "DROP PROCEDURE #_________ROLEGRANT"}));
    QVERIFY(session.server.waitForConnectionCount(1));
}

void TestScriptGen::windowScriptsUsersAndCountsErrors()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql70), QStringLiteral("HR"));
    TAppOpts opts;
    opts.DBName = QStringLiteral("HR");
    TFrmScript form(session.connection, opts);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    form.ui->feFile->setText(name);
    for (const char *user : {"O'Brien", "payroll"})
        form.ui->lvUsers->findItems(QString::fromUtf8(user), Qt::MatchExactly)
            .value(0)
            ->setCheckState(Qt::Checked);
    form.ui->btnGo->click();
    // The user without a login fails in both passes; the run goes on and says so.
    QCOMPARE(form.ui->lblStat->text(), QStringLiteral("Scripting completed with 2 errors."));
    const QByteArray script = readFile(name);
    QCOMPARE(script.count("--!!Error : User not found!\r\n"), 2);
    QVERIFY(script.indexOf("  Users/Roles  Begin") < script.indexOf("  Users/Roles grants  Begin"));
    QVERIFY(script.contains("EXEC sp_addrole @rolename='payroll'\r\nGO\r\n"));
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(name)});
    QVERIFY(session.server.waitForConnectionCount(1));
}

void TestScriptGen::windowDoesNotOpenWhenTheUsersFail()
{
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("Sales"));
    session.server.prependRule(Rule::exact(LoadUsersStatement())
                                   .reply(Reply().error(229, QStringLiteral("SELECT permission denied."))));
    TAppOpts opts;
    opts.DBName = QStringLiteral("Sales");
    // The list of users is read while the window is being built. If the server refuses it, the
    // constructor throws and no window with an empty or incomplete list appears.
    QVERIFY_THROWS_EXCEPTION(db::DbException, TFrmScript(session.connection, opts));
}

void TestScriptGen::lostConnectionEndsTheRunOnce_data()
{
    QTest::addColumn<QString>("call");
    // The server goes away while the data of the second of three tables is read, or while the
    // users-and-roles pass runs its procedure on its own connection.
    QTest::newRow("in the data section") << QStringLiteral("SELECT * FROM [dbo].[Employees]");
    QTest::newRow("in the users pass") << QStringLiteral("EXEC #_________USERGRANT 'hr'");
}

void TestScriptGen::lostConnectionEndsTheRunOnce()
{
    QFETCH(QString, call);
    StandinSession session(SampleServer::scenario(ServerVersion::Sql2000), QStringLiteral("HR"));
    TAppOpts opts;
    opts.DBName = QStringLiteral("HR");
    opts.ShowOwner = true;
    TFrmScript form(session.connection, opts);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.sql"));
    writeFile(name, "old script\r\n");
    form.ui->feFile->setText(name);
    // Gives the run something to write before the data section, so that there is a started script
    // to throw away when the connection is lost.
    form.ui->cbRules->setChecked(true);
    form.ui->cbIntegr->setChecked(false);
    for (const char *table : {"dbo.Departments", "dbo.Employees", "dbo.Projects"})
        form.ui->clbTables->findItems(QString::fromLatin1(table), Qt::MatchExactly)
            .value(0)
            ->setCheckState(Qt::Checked);
    form.ui->lvUsers->findItems(QStringLiteral("hr"), Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    // The chosen statement waits; while it waits, the server stops.
    session.server.prependRule(Rule::exact(call).delay(5000).reply(Reply().done()));
    // Set from the server's observer and read by the thread below as well as by the test, hence
    // atomic.
    std::atomic<bool> reached{false};
    session.server.setCallObserver([&](const Call &c) {
        if (c.text == call)
            reached = true;
    });
    std::thread stopper([&] {
        QElapsedTimer clock;
        clock.start();
        // Waits until the chosen statement has reached the server, so that the connection breaks
        // in the middle of it and not before. The limit of 20 seconds lets the thread end, and the
        // join below return, if the statement does not come.
        while (!reached && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Stopping from a second thread is necessary because the test's own thread is inside the
        // run at that moment.
        session.server.stop();
    });
    QStringList boxes;
    ModalBox::ScopedAnswerer answerer([&](QDialog *box) -> int {
        if (auto *message = qobject_cast<QMessageBox *>(box))
            boxes << message->text();
        // If the window did ask about the lost table, Ignore would make it try the next one. Both
        // the box and the SELECT on the third table would then show up in the checks below.
        return QMessageBox::Ignore;
    });
    QString failure;
    // Caught by hand, since the message is compared later and the thread must be joined first. A
    // check that failed before the join would leave the function with the thread still joinable,
    // and its destructor would end the whole program.
    try {
        form.btnGoClick();
    } catch (const db::DbException &e) {
        failure = e.message();
    }
    stopper.join();
    QVERIFY(reached);
    // Said once, by the error the run ends with; nobody is asked about the other tables.
    QCOMPARE(failure, db::ConnectionLostMessage);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(readFile(name), QByteArray("old script\r\n"));
    QCOMPARE(form.ui->lblStat->text(),
             QStringLiteral("Failed: the script was not written, the previous file is kept."));
    QVERIFY(m_opened.urls.isEmpty());
    QVERIFY(form.ui->btnGo->isEnabled());
    // Nothing after the lost statement was sent.
    QCOMPARE(session.server.callTexts().filter(QStringLiteral("SELECT * FROM [dbo].[Projects]")).size(), 0);
}

void TestScriptGen::ownedCreateText_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("owned");
    const auto row = [](const char *tag, const char *o, const char *n, const char *t, const char *e) {
        QTest::newRow(tag) << QString::fromUtf8(o) << QString::fromUtf8(n) << QString::fromUtf8(t)
                           << QString::fromUtf8(e);
    };
    // The name in the text is replaced by owner and name, both in brackets, and the rest stays as
    // it is, the letter case of CREATE included. A script run by somebody else then still creates
    // the object for its owner.
    row("bare name", "sales", "dfToday", "CREATE DEFAULT dfToday AS getdate()",
        "CREATE DEFAULT [sales].[dfToday] AS getdate()");
    row("bracketed name with ]", "O'Brien", "rl]x", "CREATE RULE [rl]]x] AS @v > 0",
        "CREATE RULE [O'Brien].[rl]]x] AS @v > 0");
    // An owner already in the text is replaced together with the name, so it does not become a
    // name of three parts. The line break after the name is kept.
    row("owner given already", "dbo", "rl", "create rule dbo.rl\r\nas @v > 0",
        "create rule [dbo].[rl]\r\nas @v > 0");
    row("quoted name", "dbo", "d x", "CREATE DEFAULT \"d x\" AS 1", "CREATE DEFAULT [dbo].[d x] AS 1");
    // The comment in front holds a complete CREATE RULE. The search must pass over it and change
    // the real statement behind it, or the object would be created without its owner.
    row("comments before it stay", "dbo", "rl", "/* CREATE RULE old AS 1 */\r\nCREATE RULE rl AS @v > 0",
        "/* CREATE RULE old AS 1 */\r\nCREATE RULE [dbo].[rl] AS @v > 0");
    // With nothing after the name the text does not have the expected form, and it comes back
    // unchanged. The same holds for an empty text in the next row.
    row("another shape stays", "dbo", "rl", "CREATE RULE rl", "CREATE RULE rl");
    row("empty", "dbo", "rl", "", "");
}

void TestScriptGen::ownedCreateText()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, owned);
    QCOMPARE(OwnedCreateText(text, db::ObjectName(owner, name)), owned);
}

BRONTAL_TEST_MAIN(TestScriptGen)
#include "tst_scriptgen.moc"

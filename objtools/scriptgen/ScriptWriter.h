#pragma once

#include "db/ObjectName.h"
#include "workbench/catalog/MSObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <stdexcept>

class QTextStream;
namespace db
{
class Connection;
}

// The script generator's run without its window: the options of one run, the fixed order of
// the sections, the file's framing (banners, object headers, "GO" lines, the database SET
// header), the drop-if-exists templates and the writers of the database's own objects. Every
// statement it sends goes over the connection it is given; every name it writes or sends is
// built from owner and name held apart.

// A user or role checked on the Users tab.
struct ScriptPrincipal {
    QString Name;
    bool IsRole = false;
};

// What one run writes: the Main tab's boxes, the other tabs' checked items, and the facts of
// the session the names and headers come from.
struct ScriptOptions {
    // The nine object kinds.
    bool Rules = false;
    bool Defaults = false;
    bool Domains = false;
    bool Tables = false;
    bool Procedures = false;
    bool Triggers = false;
    bool Indexes = false;
    bool Views = false;
    bool Functions = false;
    // "Check QUOTED IDENTIFIER", "Check ANSI NULLS", "Check existence of object in script",
    // "Unique constraint as index", "No comments".
    bool QuotedIdent = false;
    bool AnsiNulls = false;
    bool ExistsObj = false;
    bool UniqueAsIndex = false;
    bool NoComments = false;
    // "Extended SP" tab: the checked items and "Check existence in script".
    QStringList ExtProcs;
    bool ExtProcExists = false;
    // "Insert" tab: the checked tables, the identity lines, and whether the data goes right
    // after the tables' creation.
    QList<db::ObjectName> InsertTables;
    bool IdentityInsert = false;
    bool InsertAfterTables = true;
    // "Users" tab.
    QList<ScriptPrincipal> Users;

    // The session: the database the SET header is read for, and how names are shown.
    QString DBName;
    bool ShowOwner = false;
    bool AvoidDtProc = false;
};

// A run ended by the user before its end.
class ScriptStopped : public std::runtime_error
{
public:
    ScriptStopped() : std::runtime_error("The script was stopped.") {}
};

// The drop-if-exists statement of an object kind, filled with the name as the writer passes it:
// inside the N'...' literal with its quotes doubled, after "drop" as it stands.
QString DropIfExistsScript(TMSObjKind Kind, const QString &Name);

// The first CREATE after the leading comments of a source made ALTER; the comments stay.
void CreateToAlter(QStringList &Lines);

// The statements of the run, as sent.
QString DbSetOptionStatement(const QString &DBName, int Option);
QString TableRefsStatement(const db::ObjectName &Table);
QString ScriptIndexesStatement();

// The lines as one text, each line ending in CR LF.
QString ListText(const QStringList &Lines);

// The folder the default script goes to: the user's own data folder, "scripts" in it, created
// readable by its owner only. Throws when it cannot be made.
QString ScriptFolder();
// The default script's file name: the server (each "\" made "$"), "_", the database, ".sql",
// every character outside letters, digits, ".", "_", "$" and "-" made "_".
QString DefaultScriptFileName(const QString &Server, const QString &DBName);
// Whether a finished script may be handed to the desktop to open: a .sql or .txt file.
bool OpensAsScript(const QString &FileName);

class ScriptWriter
{
public:
    // TableNames is the window's list of tables: the Tables section reloads it, the Triggers
    // section loads it only when it is empty.
    ScriptWriter(db::Connection &Connection, const ScriptOptions &Options, QTextStream &Out,
                 QList<db::ObjectName> &TableNames);
    virtual ~ScriptWriter();

    // Progress text of each step; called on the thread that runs the writer.
    std::function<void(const QString &)> OnStatus;
    // Set from another thread to end the run at the next object (ScriptStopped).
    const std::atomic<bool> *Stop = nullptr;

    // The whole run: the database SET header, then every section in its fixed order.
    void Run();

    // Option 0: ANSI nulls, 1: quoted identifier. Appends the line and its "GO".
    void ReadDbSetOption(int Option);
    const QString &DbSetHeader() const { return m_dbSetHeader; }

    void WriteSection(const QString &Name, bool IsBegin);
    void WriteObjectHeader(const QString &DisplayName);
    void LoadTableNames();

    void ScriptRules();
    void ScriptDefaults();
    void ScriptDomains();
    void ScriptTables();
    void ScriptProcedures(bool Stubs);
    void ScriptFunctions();
    void ScriptViews();
    void ScriptTriggers();
    void ScriptIndexes();

    // The sections of the Extended SP, Insert and Users tabs. They write nothing yet: the
    // extended procedures, the table data and the users and roles with their permissions are
    // filled in here. ScriptInserts is called inside the Tables section when the data goes
    // right after the tables (or in the Tables section's place when Tables is off), and as a
    // section of its own near the end otherwise.
    virtual void ScriptExtProcs();
    virtual void ScriptInserts();
    virtual void ScriptUsers(bool CreatePass);

    // The guarded drops of every foreign key of another table that refers to this table.
    void ScriptDropRefFKs(const db::ObjectName &Table);
    // The key columns of an index: each name as a script writes it, " DESC" on a descending
    // key, each followed by ",", the last comma made a blank.
    QString IndexColumns(const db::ObjectName &Table, int IndexID, int KeyCount);

protected:
    // Shows the progress text; ends the run here when a stop was asked for.
    void status(const QString &text);
    void checkStop() const;
    // A line and its CR LF.
    void writeLine(const QString &text);
    void writeGo();
    // The drop of an object, with its "GO", when drops are asked for.
    void writeDrop(TMSObjKind kind, const QString &name);
    // A section of objects that stand alone with their source (rules, defaults): status,
    // header, drop, the source trimmed as one line, "GO".
    using SourceReader = std::function<void(const db::ObjectName &, QStringList &)>;
    void scriptSourceObjects(const QString &section, const QString &listStatement, const QString &what,
                             TMSObjKind kind, const SourceReader &read);

    db::Connection &m_connection;
    const ScriptOptions &m_options;
    QTextStream &m_out;
    QList<db::ObjectName> &m_tableNames;
    QString m_dbSetHeader;
};

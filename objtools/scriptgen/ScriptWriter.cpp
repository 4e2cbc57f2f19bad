#include "objtools/scriptgen/ScriptWriter.h"

#include "db/Connection.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/catalog/TableDDL.h"
#include "workbench/shell/VarNull.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace
{

const QString CRLF = QStringLiteral("\r\n");

// Indexed by TMSObjKind; "%0:s" is the name as the writer passes it.
const char *const DropIfExistsScripts[] = {
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and OBJECTPROPERTY(id, "
    "N'IsProcedure') = 1) drop procedure %0:s",
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and OBJECTPROPERTY(id, "
    "N'IsUserTable') = 1) drop table %0:s",
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and OBJECTPROPERTY(id, N'IsView') "
    "= 1) drop view %0:s",
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and xtype in (N'FN', N'IF', "
    "N'TF')) drop function %0:s",
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and OBJECTPROPERTY(id, "
    "N'IsTrigger') = 1) drop trigger %0:s",
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and OBJECTPROPERTY(id, "
    "N'IsDefault') = 1) drop default %0:s",
    "if exists (select * from dbo.sysobjects where id = object_id(N'%0:s') and OBJECTPROPERTY(id, N'IsRule') "
    "= 1)  drop rule %0:s",
    "if exists (select * from dbo.systypes where name = N'%0:s') exec sp_droptype N'%0:s'",
};

// A function as the drop names it: owner and name, each bare when it is a regular identifier.
QString functionName(const db::ObjectName &name)
{
    return ScriptName(name.owner) + u'.' + ScriptName(name.name);
}

QString text(const db::RecordsetPtr &rs, const char *column)
{
    return VarToStrNull(rs->value(QString::fromLatin1(column))).trimmed();
}

} // namespace

QString DropIfExistsScript(TMSObjKind Kind, const QString &Name)
{
    QString script = QString::fromLatin1(DropIfExistsScripts[int(Kind)]);
    script.replace(QStringLiteral("N'%0:s'"), QStringLiteral("N'") + QuoteSqlText(Name) + u'\'');
    script.replace(QStringLiteral("%0:s"), Name);
    return script;
}

void CreateToAlter(QStringList &Lines)
{
    const QString whole = ListText(Lines);
    const QString statement = StripLeadingComments(whole);
    const qsizetype create = statement.indexOf(QLatin1String("CREATE"), 0, Qt::CaseInsensitive);
    if (statement.isEmpty() || create < 0)
        return;
    QString altered = statement;
    altered.replace(create, 6, QStringLiteral("ALTER"));
    // The statement is the text from its first character outside the leading comments on.
    const QString head = whole.left(whole.size() - statement.size());
    QStringList lines = (head + altered).split(CRLF);
    lines.removeLast(); // the text ended with its line break
    Lines = lines;
}

QString DbSetOptionStatement(const QString &DBName, int Option)
{
    return QStringLiteral("sp_dboption @dbname=%1, @optname='%2'")
        .arg(db::quoteLiteral(DBName),
             Option == 0 ? QStringLiteral("ANSI nulls") : QStringLiteral("quoted identifier"));
}

QString TableRefsStatement(const db::ObjectName &Table)
{
    return QStringLiteral("sp_MStablerefs N'%1', N'actualkeys', N'foreign'")
        .arg(QuoteSqlText(Table.quoted()));
}

QString ScriptIndexesStatement()
{
    // The table's owner and name come apart, so that a name is never split again.
    return QStringLiteral(
        "select si.name as name, (CASE  WHEN (si.status & 16) > 0 THEN 1 ELSE 0 END) as isclust, (CASE  WHEN "
        "(si.status & 2) > 0 THEN 1 ELSE 0 END) as isuniq, (CASE  WHEN (si.status & 2048) > 0 THEN 1 ELSE 0 "
        "END) as ispk, (CASE  WHEN (si.status & 8388608) > 0 THEN 1 ELSE 0 END) as isauto, si.keycnt as "
        "keycnt, si.indid as indid, USER_NAME(so.uid) as tblowner, so.name as tblname, OBJECTPROPERTY ( "
        "so.id ,'IsView') as isView from sysindexes si left join sysobjects so on so.id = si.id where  "
        "si.indid > 0 and  si.indid < 255 and so.xtype <> 'S' and not ((si.status & 8388608)> 0 ) and not "
        "((si.status & 2048) > 0) and not ((si.status & 32) > 0) order by  si.name");
}

QString ListText(const QStringList &Lines)
{
    QString out;
    for (const QString &line : Lines)
        out += line + CRLF;
    return out;
}

QString ScriptFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    const QString folder = base + QStringLiteral("/scripts");
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString DefaultScriptFileName(const QString &Server, const QString &DBName)
{
    QString name = QString(Server).replace(u'\\', u'$') + u'_' + DBName + QStringLiteral(".sql");
    for (QChar &c : name) {
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'_' || c == u'$' || c == u'-';
        if (!plain)
            c = u'_';
    }
    return name;
}

bool OpensAsScript(const QString &FileName)
{
    const QString suffix = QFileInfo(FileName).suffix();
    return suffix.compare(QLatin1String("sql"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

ScriptWriter::ScriptWriter(db::Connection &Connection, const ScriptOptions &Options, QTextStream &Out,
                           QList<db::ObjectName> &TableNames)
    : m_connection(Connection), m_options(Options), m_out(Out), m_tableNames(TableNames)
{
}

ScriptWriter::~ScriptWriter() = default;

void ScriptWriter::checkStop() const
{
    if (Stop && Stop->load())
        throw ScriptStopped();
}

void ScriptWriter::status(const QString &text)
{
    checkStop();
    if (OnStatus)
        OnStatus(text);
}

void ScriptWriter::writeLine(const QString &text)
{
    m_out << text << CRLF;
}

void ScriptWriter::writeGo()
{
    writeLine(QStringLiteral("GO"));
}

void ScriptWriter::writeDrop(TMSObjKind kind, const QString &name)
{
    if (!m_options.ExistsObj)
        return;
    writeLine(DropIfExistsScript(kind, name));
    writeGo();
}

void ScriptWriter::Run()
{
    m_dbSetHeader.clear();
    if (m_options.AnsiNulls)
        ReadDbSetOption(0);
    if (m_options.QuotedIdent)
        ReadDbSetOption(1);

    // Each step runs only under its condition, in this order.
    const std::pair<bool, std::function<void()>> sections[] = {
        {!m_options.Users.isEmpty(), [this] { ScriptUsers(true); }},
        {m_options.Rules, [this] { ScriptRules(); }},
        {m_options.Defaults, [this] { ScriptDefaults(); }},
        {m_options.Domains, [this] { ScriptDomains(); }},
        {m_options.Tables, [this] { ScriptTables(); }},
        // The data that goes right after the tables goes there also without them.
        {!m_options.Tables && m_options.InsertAfterTables && !m_options.InsertTables.isEmpty(),
         [this] { ScriptInserts(); }},
        {m_options.Procedures, [this] { ScriptProcedures(true); }},
        {m_options.Functions, [this] { ScriptFunctions(); }},
        {m_options.Views, [this] { ScriptViews(); }},
        {!m_options.ExtProcs.isEmpty(), [this] { ScriptExtProcs(); }},
        {m_options.Procedures, [this] { ScriptProcedures(false); }},
        {m_options.Triggers, [this] { ScriptTriggers(); }},
        {m_options.Indexes, [this] { ScriptIndexes(); }},
        {!m_options.InsertAfterTables && !m_options.InsertTables.isEmpty(), [this] { ScriptInserts(); }},
        {!m_options.Users.isEmpty(), [this] { ScriptUsers(false); }},
    };
    for (const auto &[wanted, write] : sections) {
        checkStop();
        if (wanted)
            write();
    }
    checkStop();
}

void ScriptWriter::ReadDbSetOption(int Option)
{
    const db::RecordsetPtr rs = m_connection.openQuery(DbSetOptionStatement(m_options.DBName, Option));
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    rs->first();
    const QString setting = VarToStrNull(rs->value(QStringLiteral("CurrentSetting"))).toUpper();
    const QString word = setting == QLatin1String("OFF") ? QStringLiteral("OFF") : QStringLiteral("ON");
    m_dbSetHeader += (Option == 0 ? QStringLiteral("SET ANSI_NULLS %1\r\nGO\r\n")
                                  : QStringLiteral("SET QUOTED_IDENTIFIER %1\r\nGO\r\n"))
                         .arg(word);
}

void ScriptWriter::WriteSection(const QString &Name, bool IsBegin)
{
    if (m_options.NoComments)
        return;
    if (!IsBegin)
        writeLine(QString());
    writeLine(u'/' + QString(54, u'*'));
    writeLine(QStringLiteral("  ") + Name + QStringLiteral("  ") +
              (IsBegin ? QStringLiteral("Begin") : QStringLiteral("End")));
    writeLine(QString(54, u'*') + u'/');
    writeLine(QString());
}

void ScriptWriter::WriteObjectHeader(const QString &DisplayName)
{
    if (m_options.NoComments)
        return;
    // A name may hold a line break; in the comment it would end the comment and run as SQL.
    QString shown = DisplayName;
    shown.replace(u'\r', u' ').replace(u'\n', u' ');
    writeLine(QString(52, u'-'));
    writeLine(QStringLiteral("-- ") + shown);
    writeLine(QString(52, u'-'));
}

void ScriptWriter::LoadTableNames()
{
    status(QStringLiteral("Extracting tables list."));
    m_tableNames.clear();
    m_tableNames = getTableViewNames(m_connection, TableViewKind::UserTables);
}

void ScriptWriter::scriptSourceObjects(const QString &section, const QString &listStatement,
                                       const QString &what, TMSObjKind kind, const SourceReader &read)
{
    WriteSection(section, true);
    QList<db::ObjectName> names;
    readCatalogRows(m_connection, listStatement, names);
    QStringList lines;
    for (const db::ObjectName &object : std::as_const(names)) {
        status(QStringLiteral("Generating script for ") + what + u' ' + object.caption());
        WriteObjectHeader(object.caption());
        writeDrop(kind, object.quoted());
        read(object, lines);
        writeLine(lines.join(CRLF));
        writeGo();
    }
    WriteSection(section, false);
}

void ScriptWriter::ScriptRules()
{
    scriptSourceObjects(
        QStringLiteral("Rules"), ruleListStatement(), QStringLiteral("rule"), TMSObjKind::Rule,
        [this](const db::ObjectName &rule, QStringList &lines) { GetRuleText(lines, rule, m_connection); });
}

void ScriptWriter::ScriptDefaults()
{
    scriptSourceObjects(
        QStringLiteral("Defaults"), defaultListStatement(), QStringLiteral("default"), TMSObjKind::Default,
        [this](const db::ObjectName &def, QStringList &lines) { GetDefaultText(m_connection, def, lines); });
}

void ScriptWriter::ScriptDomains()
{
    WriteSection(QStringLiteral("Domains"), true);
    QList<db::ObjectName> names;
    readCatalogRows(m_connection, domainListStatement(), names);
    QStringList lines;
    for (const db::ObjectName &domain : names) {
        // A type is created and dropped by its name alone.
        const QString name = domain.name;
        status(QStringLiteral("Generating script for domain ") + name);
        WriteObjectHeader(name);
        writeDrop(TMSObjKind::Domain, name);
        lines.clear();
        GetDomainDDL(m_connection, db::ObjectName(QString(), name), lines);
        writeLine(ListText(lines));
        writeGo();
    }
    WriteSection(QStringLiteral("Domains"), false);
}

void ScriptWriter::ScriptTables()
{
    WriteSection(QStringLiteral("Tables"), true);
    LoadTableNames();
    QStringList lines;
    for (const db::ObjectName &table : std::as_const(m_tableNames)) {
        const QString shown = table.caption(m_options.ShowOwner);
        status(QStringLiteral("Generating script for table ") + shown);
        WriteObjectHeader(shown);
        if (m_options.ExistsObj) {
            ScriptDropRefFKs(table);
            writeDrop(TMSObjKind::Table, table.quoted());
        }
        GetTableDDL(m_connection, table, lines, false, !m_options.UniqueAsIndex);
        writeLine(ListText(lines));
        writeGo();
        writeLine(QString());
    }
    if (m_options.InsertAfterTables)
        ScriptInserts();
    for (const db::ObjectName &table : std::as_const(m_tableNames)) {
        lines.clear();
        status(QStringLiteral("Generating FKs for table ") + table.caption(m_options.ShowOwner));
        GetForeignKeysDDL(m_connection, table, lines);
        const QString text = ListText(lines);
        if (!text.trimmed().isEmpty()) {
            writeLine(text);
            writeGo();
        }
    }
    WriteSection(QStringLiteral("Tables"), false);
}

void ScriptWriter::ScriptDropRefFKs(const db::ObjectName &Table)
{
    const db::RecordsetPtr rs = m_connection.openQuery(TableRefsStatement(Table));
    if (!rs || !rs->isOpen())
        return;
    for (rs->first(); !rs->eof(); rs->next()) {
        const QString key = text(rs, "candidate_key");
        // The server names the referring table in brackets, owner and name.
        const db::ObjectName table = db::ObjectName::parse(text(rs, "candidate_table"));
        const db::ObjectName constraint(table.owner, key);
        writeLine(QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'%1') and "
                                 "OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE %2 DROP CONSTRAINT %3")
                      .arg(QuoteSqlText(constraint.quoted()), table.quoted(), db::quoteIdentifier(key)));
        writeGo();
    }
}

void ScriptWriter::ScriptProcedures(bool Stubs)
{
    WriteSection(QStringLiteral("Stored procedures"), true);
    QList<db::ObjectName> names;
    readCatalogRows(m_connection, procedureListStatement(m_options.AvoidDtProc), names);
    sortCatalogRows(names);
    QStringList lines;
    if (Stubs) {
        // Every procedure exists, empty, before the functions and views that may call it.
        for (auto it = names.crbegin(); it != names.crend(); ++it) {
            const db::ObjectName &proc = *it;
            status(QStringLiteral("Generating header for SP ") + proc.caption());
            const QString header =
                GetSetOptionsHeader(m_connection, proc, m_options.AnsiNulls, m_options.QuotedIdent);
            if (!header.isEmpty())
                writeLine(header);
            writeDrop(TMSObjKind::Procedure, proc.quoted());
            writeLine(QStringLiteral("CREATE PROCEDURE ") + proc.quoted() +
                      QStringLiteral(" \r\nAS \r\nGO\r\n"));
            if (!m_dbSetHeader.isEmpty())
                writeLine(m_dbSetHeader);
        }
    } else {
        for (const db::ObjectName &proc : std::as_const(names)) {
            status(QStringLiteral("Generating script for SP ") + proc.caption());
            WriteObjectHeader(proc.caption());
            GetProcSource(m_connection, lines, proc);
            CreateToAlter(lines);
            m_out << ListText(lines);
            writeGo();
        }
    }
    WriteSection(QStringLiteral("Stored procedures"), false);
}

void ScriptWriter::ScriptFunctions()
{
    WriteSection(QStringLiteral("User functions"), true);
    QList<db::ObjectName> names;
    readCatalogRows(m_connection, functionListStatement(), names);
    sortCatalogRows(names);
    QStringList lines;
    for (const db::ObjectName &function : std::as_const(names)) {
        status(QStringLiteral("Generating script for UDF ") + function.caption());
        WriteObjectHeader(function.caption());
        writeDrop(TMSObjKind::Function, functionName(function));
        GetProcSource(m_connection, lines, function);
        m_out << ListText(lines);
        writeGo();
    }
    WriteSection(QStringLiteral("User functions"), false);
}

void ScriptWriter::ScriptViews()
{
    WriteSection(QStringLiteral("Views"), true);
    QList<db::ObjectName> names;
    readCatalogRows(m_connection, tableViewListStatements(TableViewKind::UserViews).value(0), names);
    QStringList lines;
    for (const db::ObjectName &view : std::as_const(names)) {
        const QString shown = view.quoted();
        status(QStringLiteral("Generating script for view ") + shown);
        WriteObjectHeader(shown);
        const QString header =
            GetSetOptionsHeader(m_connection, view, m_options.AnsiNulls, m_options.QuotedIdent);
        if (!header.isEmpty())
            writeLine(header);
        writeDrop(TMSObjKind::View, shown);
        GetViewText(m_connection, view, lines);
        m_out << ListText(lines);
        writeGo();
        if (!m_dbSetHeader.isEmpty())
            writeLine(m_dbSetHeader);
    }
    WriteSection(QStringLiteral("Views"), false);
}

void ScriptWriter::ScriptTriggers()
{
    WriteSection(QStringLiteral("Triggers"), true);
    if (m_tableNames.isEmpty())
        LoadTableNames();
    QStringList lines;
    for (const db::ObjectName &table : std::as_const(m_tableNames)) {
        QList<db::ObjectName> triggers;
        readCatalogRows(m_connection, triggerListStatement(table), triggers);
        for (const db::ObjectName &listed : std::as_const(triggers)) {
            // A trigger belongs to its table's owner.
            const db::ObjectName trigger(table.owner, listed.name);
            const QString shown = table.caption(m_options.ShowOwner) + QStringLiteral("->") + listed.name;
            status(QStringLiteral("Generating script for tirgger ") + shown);
            WriteObjectHeader(shown);
            const QString header =
                GetSetOptionsHeader(m_connection, trigger, m_options.AnsiNulls, m_options.QuotedIdent);
            if (!header.isEmpty())
                writeLine(header);
            writeDrop(TMSObjKind::Trigger, trigger.quoted());
            GetTriggerText(m_connection, db::ObjectName(QString(), listed.name), table, lines);
            writeLine(ListText(lines));
            writeGo();
            if (!m_dbSetHeader.isEmpty())
                writeLine(m_dbSetHeader);
        }
    }
    WriteSection(QStringLiteral("Triggers"), false);
}

void ScriptWriter::ScriptIndexes()
{
    WriteSection(QStringLiteral("Indexes"), true);
    struct IndexRow {
        QString name;
        bool clustered = false;
        bool unique = false;
        bool onView = false;
        int keyCount = 0;
        int indid = 0;
        db::ObjectName table;
    };
    QList<IndexRow> rows;
    const db::RecordsetPtr rs = m_connection.openQuery(ScriptIndexesStatement());
    if (rs && rs->isOpen()) {
        for (rs->first(); !rs->eof(); rs->next()) {
            IndexRow row;
            row.name = text(rs, "name");
            row.clustered = VarToIntNull(rs->value(QStringLiteral("isclust")), 0) == 1;
            row.unique = VarToIntNull(rs->value(QStringLiteral("isuniq")), 0) == 1;
            row.onView = VarToIntNull(rs->value(QStringLiteral("isView")), 0) == 1;
            row.keyCount = VarToIntNull(rs->value(QStringLiteral("keycnt")), 0);
            row.indid = VarToIntNull(rs->value(QStringLiteral("indid")), 0);
            row.table = db::ObjectName(text(rs, "tblowner"), text(rs, "tblname"));
            rows << row;
        }
    }
    // A view's clustered index must exist before its other indexes; clustered ones go first.
    std::stable_partition(rows.begin(), rows.end(), [](const IndexRow &r) { return r.clustered; });
    for (const IndexRow &row : std::as_const(rows)) {
        // A table's unique index is carried by its creation text as a UNIQUE constraint.
        if (row.unique && !m_options.UniqueAsIndex && !row.onView)
            continue;
        status(QStringLiteral("Generating index ") + row.name);
        writeLine(QStringLiteral("CREATE ") + (row.unique ? QStringLiteral("UNIQUE ") : QString()) +
                  (row.clustered ? QStringLiteral("CLUSTERED ") : QStringLiteral("NONCLUSTERED ")) +
                  QStringLiteral("INDEX ") + db::quoteIdentifier(row.name) + QStringLiteral(" ON ") +
                  row.table.quoted() + u'(' + IndexColumns(row.table, row.indid, row.keyCount) + u')');
        writeGo();
    }
    WriteSection(QStringLiteral("Indexes"), false);
}

QString ScriptWriter::IndexColumns(const db::ObjectName &Table, int IndexID, int KeyCount)
{
    return IndexKeyColumns(m_connection, Table, IndexID, KeyCount, false);
}

void ScriptWriter::ScriptExtProcs() {}

void ScriptWriter::ScriptInserts() {}

void ScriptWriter::ScriptUsers(bool) {}

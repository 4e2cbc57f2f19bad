// A generated script read back as a server would run it, against the catalogue it came from:
// every object it creates finds what it uses created before it, under the settings it was made
// with; every object it drops leaves nothing behind that still uses it; every row goes in where
// no key or trigger can refuse or change it, and names an identity column only between SET
// IDENTITY_INSERT ON and OFF.
#include "db/Connection.h"
#include "objtools/scriptgen/ScriptWriter.h"
#include "tests/TestGuard.h"
#include "tests/objtools/ScriptGenCatalogs.h"
#include "tests/session/StandinSession.h"
#include "workbench/catalog/CatalogQueries.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextStream>

using namespace Standin;

Q_DECLARE_METATYPE(Standin::ServerVersion)

namespace
{

QString objectKey(const QString &owner, const QString &name)
{
    return (owner + QChar(0) + name).toLower();
}

QString objectKey(const SampleObject &o)
{
    return objectKey(o.owner, o.name);
}

QString typeKey(const QString &name)
{
    return QStringLiteral("type:") + name.toLower();
}

QString indexKey(const SampleObject &table, const QString &index)
{
    return QStringLiteral("ix:") + objectKey(table) + QChar(0) + index.toLower();
}

bool is(const SampleObject &o, const QStringList &xtypes)
{
    return xtypes.contains(o.xtype);
}

// A name in a statement from pos on: parts in brackets ("]]" inside), in double quotes or
// bare, joined by "."; pos ends after it.
db::ObjectName takeName(const QString &text, qsizetype &pos)
{
    const qsizetype start = pos;
    for (;;) {
        if (pos < text.size() && (text.at(pos) == u'[' || text.at(pos) == u'"')) {
            const QChar close = text.at(pos) == u'[' ? QChar(u']') : QChar(u'"');
            for (++pos; pos < text.size(); ++pos) {
                if (text.at(pos) == close) {
                    if (pos + 1 < text.size() && text.at(pos + 1) == close)
                        ++pos;
                    else
                        break;
                }
            }
            ++pos;
        } else {
            while (pos < text.size() && !text.at(pos).isSpace() && text.at(pos) != u'.' &&
                   text.at(pos) != u'(')
                ++pos;
        }
        if (pos < text.size() && text.at(pos) == u'.')
            ++pos;
        else
            break;
    }
    QString span = text.mid(start, pos - start);
    span.remove(u'"');
    return db::ObjectName::parse(span);
}

db::ObjectName nameAfter(const QString &line, qsizetype at)
{
    return takeName(line, at);
}

// The script as a server reads it, statement by statement, against the catalogue.
class ScriptReader
{
public:
    ScriptReader(const SampleDatabase &db, ServerVersion version, bool checkSettings)
        : m_db(db), m_version(version), m_checkSettings(checkSettings)
    {
        // What a connection through the driver starts with.
        for (const char *on :
             {"ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "CONCAT_NULL_YIELDS_NULL", "QUOTED_IDENTIFIER"})
            m_settings.insert(QString::fromLatin1(on), true);
        m_settings.insert(QStringLiteral("ARITHABORT"), false);
        m_settings.insert(QStringLiteral("NUMERIC_ROUNDABORT"), false);
        // Before the drops, the target holds every object of the catalogue.
        for (const SampleObject &o : m_db.objects) {
            if (visible(o) && o.xtype != QLatin1String("S") && o.status > 0) {
                m_present.insert(objectKey(o));
                for (const SampleIndex &index : o.indexes)
                    m_present.insert(indexKey(o, index.name));
            }
        }
        for (const SampleDomain &d : m_db.domains)
            m_present.insert(typeKey(d.name));
    }

    QStringList failures;
    int creations = 0;
    int drops = 0;
    int rows = 0;

    void read(const QString &script)
    {
        QList<QStringList> batches{{}};
        for (const QString &line : script.split(QStringLiteral("\r\n"))) {
            if (line == QLatin1String("GO"))
                batches << QStringList();
            else
                batches.last() << line;
        }
        for (const QStringList &batch : std::as_const(batches)) {
            for (qsizetype i = 0; i < batch.size(); ++i)
                statement(batch, i);
        }
    }

private:
    bool visible(const SampleObject &o) const
    {
        return !(o.sql2000Only && m_version == ServerVersion::Sql70);
    }

    const SampleObject *used(const QString &qualified) const
    {
        const SampleObject *o = m_db.object(qualified.section(u'.', 0, 0), qualified.section(u'.', 1));
        return o && visible(*o) ? o : nullptr;
    }

    // The object a script names, an owner left out read as the only one of that name (dbo's
    // first).
    const SampleObject *find(const db::ObjectName &name, const QStringList &xtypes) const
    {
        const SampleObject *found = nullptr;
        for (const SampleObject &o : m_db.objects) {
            if (!visible(o) || !is(o, xtypes) || o.name.compare(name.name, Qt::CaseInsensitive) != 0)
                continue;
            if (!name.owner.isEmpty() && o.owner.compare(name.owner, Qt::CaseInsensitive) != 0)
                continue;
            if (!found || o.owner == QLatin1String("dbo"))
                found = &o;
        }
        return found;
    }

    // The unique index of a table whose keys a foreign key names.
    const SampleIndex *keyIndex(const SampleObject &table, const QStringList &columns) const
    {
        for (const SampleIndex &index : table.indexes) {
            if ((index.status & SampleIndex::Unique) && index.columns.size() == columns.size() &&
                std::all_of(index.columns.begin(), index.columns.end(),
                            [&](const QString &c) { return columns.contains(c, Qt::CaseInsensitive); }))
                return &index;
        }
        return nullptr;
    }

    // What must exist before the object can be made, and what keeps it from being dropped.
    QStringList dependencies(const SampleObject &o) const
    {
        QStringList keys;
        for (const QString &name : o.uses) {
            if (const SampleObject *u = used(name); u && u != &o)
                keys << objectKey(*u);
        }
        if (o.parentId) {
            if (const SampleObject *parent = m_db.object(o.parentId))
                keys << objectKey(*parent);
        }
        for (const SampleColumn &c : o.columns) {
            if (o.xtype == QLatin1String("U") && m_db.domain(c.type))
                keys << typeKey(c.type);
        }
        if (o.xtype == QLatin1String("F")) {
            if (const SampleObject *target = m_db.object(o.referencedId)) {
                keys << objectKey(*target);
                if (const SampleIndex *index = keyIndex(*target, o.referencedColumns))
                    keys << indexKey(*target, index->name);
            }
        }
        return keys;
    }

    QStringList domainDependencies(const SampleDomain &d) const
    {
        QStringList keys;
        for (const QString &bound : {d.rule, d.defaultName}) {
            if (const SampleObject *o = bound.isEmpty() ? nullptr : used(bound))
                keys << objectKey(*o);
        }
        return keys;
    }

    void fail(const QString &what) { failures << what; }

    void needAll(const QString &what, const QStringList &keys)
    {
        ++creations;
        for (const QString &k : keys) {
            if (!m_created.contains(k))
                fail(what + QStringLiteral(" is made before ") + QString(k).replace(QChar(0), u'.'));
        }
    }

    void needSettings(const SampleObject &o)
    {
        if (!m_checkSettings)
            return;
        if (m_settings.value(QStringLiteral("QUOTED_IDENTIFIER")) != o.quotedIdentifier ||
            m_settings.value(QStringLiteral("ANSI_NULLS")) != o.ansiNulls)
            fail(o.name + QStringLiteral(" is made under other settings than its own"));
    }

    bool indexedViewSettings() const
    {
        for (const char *on : {"ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "ARITHABORT",
                               "CONCAT_NULL_YIELDS_NULL", "QUOTED_IDENTIFIER"}) {
            if (!m_settings.value(QString::fromLatin1(on)))
                return false;
        }
        return !m_settings.value(QStringLiteral("NUMERIC_ROUNDABORT"));
    }

    void create(const SampleObject &o) { m_created.insert(objectKey(o)); }

    void createTable(const SampleObject &table, const QStringList &batch)
    {
        const QString text = batch.join(u'\n');
        // The table needs its types; the functions its columns and checks call come after it.
        needAll(table.name, dependencies(table).filter(QStringLiteral("type:")));
        // A function not made yet is not called from the table's text.
        for (const QString &name : table.uses) {
            const SampleObject *f = used(name);
            if (f && !m_created.contains(objectKey(*f)) && text.contains(f->name, Qt::CaseInsensitive))
                fail(table.name + QStringLiteral(" calls ") + f->name + QStringLiteral(" before it is made"));
        }
        create(table);
        for (const SampleObject &o : m_db.objects) {
            if (o.parentId != table.id)
                continue;
            const bool inText = text.contains(QStringLiteral("CONSTRAINT ") + db::quoteIdentifier(o.name));
            if (is(o, {"PK", "D"}) || (is(o, {"UQ", "C"}) && inText))
                create(o);
        }
        for (const SampleIndex &index : table.indexes) {
            if ((index.status & SampleIndex::PrimaryKey) ||
                ((index.status & SampleIndex::UniqueKey) &&
                 text.contains(QStringLiteral("CONSTRAINT ") + db::quoteIdentifier(index.name))))
                m_created.insert(indexKey(table, index.name));
        }
    }

    void drop(const QString &key, const QString &what)
    {
        ++drops;
        // What goes with it: its triggers, keys, checks, defaults and indexes.
        QSet<QString> going{key};
        for (const SampleObject &o : m_db.objects) {
            if (objectKey(o) != key || !visible(o))
                continue;
            for (const SampleObject &child : m_db.objects) {
                if (child.parentId == o.id)
                    going.insert(objectKey(child));
            }
            for (const SampleIndex &index : o.indexes)
                going.insert(indexKey(o, index.name));
        }
        for (const SampleObject &o : m_db.objects) {
            if (!m_present.contains(objectKey(o)) || going.contains(objectKey(o)))
                continue;
            if (dependencies(o).contains(key))
                fail(what + QStringLiteral(" is dropped while ") + o.name + QStringLiteral(" uses it"));
        }
        for (const SampleDomain &d : m_db.domains) {
            if (m_present.contains(typeKey(d.name)) && domainDependencies(d).contains(key))
                fail(what + QStringLiteral(" is dropped while the type ") + d.name +
                     QStringLiteral(" uses it"));
        }
        for (const QString &k : std::as_const(going))
            m_present.remove(k);
    }

    void dropStatement(const QString &line)
    {
        static const QRegularExpression dropOf(
            QStringLiteral("\\)\\s+drop (table|view|procedure|function|trigger|default|rule) "));
        QRegularExpressionMatch m;
        qsizetype at = -1;
        for (auto it = dropOf.globalMatch(line); it.hasNext();)
            m = it.next();
        if (m.hasMatch()) {
            at = m.capturedEnd();
            const db::ObjectName name = takeName(line, at);
            static const QHash<QString, QStringList> kinds{
                {"table", {"U"}},     {"view", {"V"}},
                {"procedure", {"P"}}, {"function", {"FN", "IF", "TF"}},
                {"trigger", {"TR"}},  {"default", {"D"}},
                {"rule", {"R"}}};
            if (const SampleObject *o = find(name, kinds.value(m.captured(1))))
                drop(objectKey(*o), o->name);
            else
                fail(QStringLiteral("a drop of an unknown object: ") + line);
            return;
        }
        static const QRegularExpression type(QStringLiteral("exec sp_droptype N'((?:[^']|'')*)'$"));
        if (const auto t = type.match(line); t.hasMatch()) {
            drop(typeKey(t.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))), t.captured(1));
            return;
        }
        const qsizetype fk = line.lastIndexOf(QLatin1String(" DROP CONSTRAINT "));
        const qsizetype table = line.indexOf(QLatin1String(") ALTER TABLE "));
        if (fk > 0 && table > 0) {
            qsizetype pos = table + 14;
            const db::ObjectName owner = takeName(line, pos);
            pos = fk + 17;
            const db::ObjectName key = takeName(line, pos);
            if (const SampleObject *o = find(db::ObjectName(owner.owner, key.name), {"F"}))
                drop(objectKey(*o), o->name);
            return;
        }
        fail(QStringLiteral("a statement that drops nothing known: ") + line);
    }

    void statement(const QStringList &batch, qsizetype &i)
    {
        const QString &line = batch.at(i);
        const auto starts = [&line](const char *word) { return line.startsWith(QLatin1String(word)); };
        static const QRegularExpression set(QStringLiteral("^SET (\\w+) (ON|OFF)$"));
        if (const auto m = set.match(line); m.hasMatch()) {
            m_settings.insert(m.captured(1), m.captured(2) == QLatin1String("ON"));
        } else if (starts("if exists (")) {
            dropStatement(line);
        } else if (starts("CREATE RULE ") || starts("CREATE DEFAULT ")) {
            qsizetype at = line.indexOf(u' ', 7) + 1;
            const db::ObjectName name = nameAfter(line, at);
            if (name.owner.isEmpty())
                fail(QStringLiteral("a rule or default without its owner: ") + line);
            if (const SampleObject *o = find(name, {"R", "D"})) {
                needAll(o->name, dependencies(*o));
                create(*o);
            }
        } else if (starts("EXEC sp_addtype N'")) {
            static const QRegularExpression type(QStringLiteral("^EXEC sp_addtype N'((?:[^']|'')*)'"));
            const QString name =
                type.match(line).captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
            if (const SampleDomain *d = m_db.domain(name))
                needAll(d->name, domainDependencies(*d));
            m_created.insert(typeKey(name));
        } else if (starts("CREATE TABLE ")) {
            if (const SampleObject *o = find(nameAfter(line, 13), {"U"}))
                createTable(*o, batch);
        } else if (starts("CREATE PROCEDURE ") || starts("ALTER PROCEDURE ")) {
            const bool stub = starts("CREATE");
            if (const SampleObject *o = find(nameAfter(line, stub ? 17 : 16), {"P"})) {
                // A stub uses nothing; the body of its ALTER does.
                needAll(o->name, stub ? QStringList() : dependencies(*o));
                needSettings(*o);
                create(*o);
            }
        } else if (starts("CREATE FUNCTION ") || starts("CREATE VIEW ")) {
            const bool view = starts("CREATE VIEW");
            const SampleObject *o =
                view ? find(nameAfter(line, 12), {"V"}) : find(nameAfter(line, 16), {"FN", "IF", "TF"});
            if (o) {
                needAll(o->name, dependencies(*o));
                needSettings(*o);
                create(*o);
            }
        } else if (starts("CREATE TRIGGER ")) {
            qsizetype at = 15;
            const db::ObjectName name = takeName(line, at);
            at = line.indexOf(QLatin1String(" ON "), at) + 4;
            const SampleObject *parent = find(takeName(line, at), {"U", "V"});
            const SampleObject *o = parent ? find(db::ObjectName(parent->owner, name.name), {"TR"}) : nullptr;
            if (o) {
                needAll(o->name, dependencies(*o));
                needSettings(*o);
                create(*o);
            }
        } else if (starts("CREATE UNIQUE ") || starts("CREATE CLUSTERED ") ||
                   starts("CREATE NONCLUSTERED ")) {
            qsizetype at = line.indexOf(QLatin1String(" INDEX ")) + 7;
            const QString index = takeName(line, at).name;
            at = line.indexOf(QLatin1String(" ON "), at) + 4;
            if (const SampleObject *table = find(takeName(line, at), {"U", "V"})) {
                needAll(index, {objectKey(*table)});
                if (table->xtype == QLatin1String("V") && !indexedViewSettings())
                    fail(QStringLiteral("the index ") + index +
                         QStringLiteral(" of a view under other settings"));
                m_created.insert(indexKey(*table, index));
            }
        } else if (starts("ALTER TABLE ")) {
            alterTable(batch, i);
        } else if (starts("IF(\tIDENT_INCR(")) {
            static const QRegularExpression identity(QStringLiteral("SET IDENTITY_INSERT (.*) (ON|OFF)$"));
            const auto m = identity.match(line);
            qsizetype at = 0;
            const QString table = m.captured(1);
            if (const SampleObject *o = find(takeName(table, at), {"U"}))
                m_identityOn.insert(objectKey(*o), m.captured(2) == QLatin1String("ON"));
        } else if (starts("INSERT INTO ")) {
            insert(line);
        }
    }

    void alterTable(const QStringList &batch, qsizetype &i)
    {
        const QString &line = batch.at(i);
        qsizetype at = 12;
        const SampleObject *table = find(takeName(line, at), {"U"});
        if (!table) {
            fail(QStringLiteral("an unknown table: ") + line);
            return;
        }
        const QString rest = line.mid(at).trimmed();
        if (rest.isEmpty() && i + 2 < batch.size()) {
            // A foreign key: its name on the next line, what it refers to on the one after.
            qsizetype k = batch.at(i + 1).indexOf(QLatin1String("ADD CONSTRAINT ")) + 15;
            const QString name = takeName(batch.at(i + 1), k).name;
            if (const SampleObject *o = find(db::ObjectName(table->owner, name), {"F"})) {
                needAll(o->name, dependencies(*o));
                create(*o);
            }
            i += 2;
        } else if (rest.startsWith(QLatin1String("ADD CONSTRAINT "))) {
            qsizetype k = at + 16;
            const QString name = takeName(line, k).name;
            if (const SampleObject *o = find(db::ObjectName(table->owner, name), {"C"})) {
                needAll(o->name, dependencies(*o));
                create(*o);
            }
        } else if (rest.startsWith(QLatin1String("ADD "))) {
            // A computed column: the functions it calls exist.
            for (const QString &name : table->uses) {
                const SampleObject *f = used(name);
                if (f && line.contains(f->name, Qt::CaseInsensitive) && !m_created.contains(objectKey(*f)))
                    fail(table->name + QStringLiteral(": a column calls ") + f->name +
                         QStringLiteral(" before it is made"));
            }
            ++creations;
        } else if (rest == QLatin1String("NOCHECK CONSTRAINT ALL") ||
                   rest == QLatin1String("DISABLE TRIGGER ALL")) {
            m_switchedOff.insert(objectKey(*table) + rest.section(u' ', 0, 0));
        } else if (rest == QLatin1String("CHECK CONSTRAINT ALL")) {
            m_switchedOff.remove(objectKey(*table) + QStringLiteral("NOCHECK"));
        } else if (rest == QLatin1String("ENABLE TRIGGER ALL")) {
            m_switchedOff.remove(objectKey(*table) + QStringLiteral("DISABLE"));
        } else {
            fail(QStringLiteral("an ALTER TABLE the reader does not know: ") + line);
        }
    }

    void insert(const QString &line)
    {
        ++rows;
        qsizetype at = 12;
        const SampleObject *table = find(takeName(line, at), {"U"});
        if (!table || !m_created.contains(objectKey(*table))) {
            fail(QStringLiteral("a row for a table not made: ") + line);
            return;
        }
        for (const SampleObject &o : m_db.objects) {
            if (o.parentId != table->id || !m_created.contains(objectKey(o)))
                continue;
            if (o.xtype == QLatin1String("F") &&
                !m_switchedOff.contains(objectKey(*table) + QStringLiteral("NOCHECK")))
                fail(table->name + QStringLiteral(": a row goes in past the foreign key ") + o.name);
            if (o.xtype == QLatin1String("TR") &&
                !m_switchedOff.contains(objectKey(*table) + QStringLiteral("DISABLE")))
                fail(table->name + QStringLiteral(": a row goes in past the trigger ") + o.name);
        }
        // The columns the statement names.
        const qsizetype open = line.indexOf(u'(', at);
        const QString list = line.mid(open + 1, line.indexOf(QLatin1String(") VALUES("), open) - open - 1);
        for (const SampleColumn &c : table->columns) {
            if (c.identity && list.contains(db::quoteIdentifier(c.name)) &&
                !m_identityOn.value(objectKey(*table)))
                fail(table->name +
                     QStringLiteral(": a row names the identity column outside IDENTITY_INSERT"));
        }
        // A table an indexed view reads takes rows only under the view's settings.
        for (const SampleObject &view : m_db.objects) {
            if (view.xtype != QLatin1String("V") || view.indexes.isEmpty() || !visible(view) ||
                !dependencies(view).contains(objectKey(*table)))
                continue;
            for (const SampleIndex &index : view.indexes) {
                if (m_created.contains(indexKey(view, index.name)) && !indexedViewSettings())
                    fail(table->name + QStringLiteral(": rows under other settings than the indexed view's"));
            }
        }
    }

    const SampleDatabase &m_db;
    ServerVersion m_version;
    bool m_checkSettings;
    QHash<QString, bool> m_settings;
    QSet<QString> m_created;
    QSet<QString> m_present;
    QSet<QString> m_switchedOff;
    QHash<QString, bool> m_identityOn;
};

} // namespace

class TestScriptGenOrder : public QObject
{
    Q_OBJECT
private slots:
    void scriptReadsBackInOrder_data();
    void scriptReadsBackInOrder();
    void dependencyOrder_data();
    void dependencyOrder();
};

void TestScriptGenOrder::scriptReadsBackInOrder_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<ServerVersion>("version");
    QTest::addColumn<QString>("choice");
    const auto row = [](const char *db, ServerVersion v, const char *choice) {
        const QString tag = QString::fromUtf8(db) + (v == ServerVersion::Sql70 ? " 7.0 " : " 2000 ") + choice;
        QTest::newRow(qPrintable(tag)) << QString::fromUtf8(db) << v << QString::fromLatin1(choice);
    };
    for (const char *db : {"Sales", "HR", "Odd's", "Depends"}) {
        row(db, ServerVersion::Sql2000, "drops data atend identity");
        row(db, ServerVersion::Sql2000, "uqindex data");
    }
    for (const char *db : {"Sales", "HR", "Odd's"})
        row(db, ServerVersion::Sql70, "drops data atend identity");
    row("日本語", ServerVersion::Sql2000, "drops data atend identity");
}

void TestScriptGenOrder::scriptReadsBackInOrder()
{
    QFETCH(QString, database);
    QFETCH(ServerVersion, version);
    QFETCH(QString, choice);
    const QStringList words = choice.split(u' ');
    StandinSession session(ScriptGenCatalogs::scenarioOf(database, version), database);
    ScriptOptions o;
    o.Rules = o.Defaults = o.Domains = o.Tables = o.Procedures = o.Triggers = o.Indexes = o.Views =
        o.Functions = true;
    o.QuotedIdent = o.AnsiNulls = true;
    o.DBName = database;
    o.ShowOwner = true;
    o.ExistsObj = words.contains("drops");
    o.UniqueAsIndex = words.contains("uqindex");
    o.InsertTables = getTableViewNames(session.connection, TableViewKind::UserTables);
    o.InsertAfterTables = !words.contains("atend");
    o.IdentityInsert = words.contains("identity");
    QString script;
    QTextStream out(&script);
    QList<db::ObjectName> tables;
    ScriptWriter writer(session.connection, o, out, tables);
    writer.Run();
    out.flush();
    QVERIFY(session.server.unmatchedCalls().isEmpty());
    QCOMPARE(writer.ErrorCount(), 0);

    const auto catalog = ScriptGenCatalogs::catalogOf(database);
    ScriptReader reader(*catalog->database(database), version, true);
    reader.read(script);
    QVERIFY2(reader.failures.isEmpty(), qPrintable(reader.failures.join(u'\n')));
    // The reader saw the script's statements: a check that finds nothing proves nothing.
    QVERIFY(reader.creations > 0);
    qsizetype rows = 0;
    for (const SampleObject &table : catalog->database(database)->objects)
        rows += table.rows.size();
    QCOMPARE(reader.rows, rows);
    QCOMPARE(reader.drops > 0, o.ExistsObj);
}

void TestScriptGenOrder::dependencyOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("uses"); // "a>b": a uses b
    QTest::addColumn<QStringList>("order");
    QTest::newRow("nothing used: the list's order")
        << QStringList{"a", "b", "c"} << QStringList{} << QStringList{"a", "b", "c"};
    QTest::newRow("a view over the next")
        << QStringList{"a", "b", "c"} << QStringList{"a>b"} << QStringList{"b", "a", "c"};
    QTest::newRow("a chain backwards")
        << QStringList{"a", "b", "c"} << QStringList{"a>b", "b>c"} << QStringList{"c", "b", "a"};
    QTest::newRow("what is not in the list is ignored")
        << QStringList{"a", "b"} << QStringList{"a>x", "b>a"} << QStringList{"a", "b"};
    QTest::newRow("a circle keeps the list's order")
        << QStringList{"a", "b", "c"} << QStringList{"a>b", "b>a"} << QStringList{"c", "a", "b"};
}

void TestScriptGenOrder::dependencyOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, uses);
    QFETCH(QStringList, order);
    QList<db::ObjectName> list;
    for (const QString &n : names)
        list << db::ObjectName(QStringLiteral("dbo"), n);
    const auto usesOf = [&uses](const db::ObjectName &n) {
        QList<db::ObjectName> found;
        for (const QString &u : uses) {
            if (u.section(u'>', 0, 0) == n.name)
                found << db::ObjectName(QStringLiteral("dbo"), u.section(u'>', 1));
        }
        return found;
    };
    QStringList got;
    for (const db::ObjectName &n : ::dependencyOrder(list, usesOf))
        got << n.name;
    QCOMPARE(got, order);
}

BRONTAL_TEST_MAIN(TestScriptGenOrder)
#include "tst_scriptgen_order.moc"

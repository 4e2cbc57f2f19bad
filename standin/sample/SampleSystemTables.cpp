/*
 * Builds the system tables and INFORMATION_SCHEMA views of SQL Server 7.0 and 2000 from a sample
 * catalogue. withSystemTables copies the catalogue and, for each database, lays out empty tables,
 * fills them with row builders that read the unmodified source through a DatabaseFacts, converts
 * the values with engineRow and hands the result to install. Tables whose contents change while
 * the server runs get just their columns there; currentRows reads their rows at request time from
 * the store, security and monitor state. Rows are plain value lists matched to columns by
 * position, so a builder and its column list must change together.
 */
#include "standin/sample/SampleSystemTables.h"

#include "standin/sample/SampleTypes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace Standin::SampleSystemTables
{

namespace
{

using namespace SampleRules;

// ---- Types as the system tables describe them ----------------------------------------------

// A type of SQL Server 2000 as systypes holds it: its number (xtype), length in bytes (the
// largest for a type with a length), precision and scale, the older type and user type numbers,
// and whether its length varies.
struct TypeFacts {
    // Kept in lower case: columnFacts tests its first letter and its ending case-sensitively,
    // while typeFacts ignores case when it looks a name up.
    const char *name;
    int xtype;
    int length;
    int xprec;
    int xscale;
    int type;
    int usertype;
    // Decides the sign of a column's offset in syscolumns and which sum its length joins in
    // sysindexesRows.
    bool variable;
    // Left out of most entries, which then read false; systypesRows skips an entry with true when
    // it answers as version 7.0.
    bool since2000 = false;
};

const QList<TypeFacts> &systemTypes()
{
    // The order matters beyond looks: typeFacts falls back to the entry at position 19, counted
    // from 0, so an entry inserted before varchar would change what an unknown type is taken for.
    static const QList<TypeFacts> types{{"image", 34, 16, 0, 0, 34, 20, false},
                                        {"text", 35, 16, 0, 0, 35, 19, false},
                                        {"uniqueidentifier", 36, 16, 0, 0, 37, 0, false},
                                        {"tinyint", 48, 1, 3, 0, 48, 5, false},
                                        {"smallint", 52, 2, 5, 0, 52, 6, false},
                                        {"int", 56, 4, 10, 0, 56, 7, false},
                                        {"smalldatetime", 58, 4, 16, 0, 58, 22, false},
                                        {"real", 59, 4, 24, 0, 59, 23, false},
                                        {"money", 60, 8, 19, 4, 60, 11, false},
                                        {"datetime", 61, 8, 23, 3, 61, 12, false},
                                        {"float", 62, 8, 53, 0, 62, 8, false},
                                        {"sql_variant", 98, 8016, 0, 0, 39, 0, false, true},
                                        {"ntext", 99, 16, 0, 0, 35, 0, false},
                                        {"bit", 104, 1, 1, 0, 50, 16, false},
                                        {"decimal", 106, 17, 38, 38, 55, 24, false},
                                        {"numeric", 108, 17, 38, 38, 63, 10, false},
                                        {"smallmoney", 122, 4, 10, 4, 122, 21, false},
                                        {"bigint", 127, 8, 19, 0, 63, 0, false, true},
                                        {"varbinary", 165, 8000, 0, 0, 37, 4, true},
                                        {"varchar", 167, 8000, 0, 0, 39, 2, true},
                                        {"binary", 173, 8000, 0, 0, 45, 3, false},
                                        {"char", 175, 8000, 0, 0, 47, 1, false},
                                        {"timestamp", 189, 8, 0, 0, 45, 80, false},
                                        {"nvarchar", 231, 8000, 0, 0, 39, 0, true},
                                        {"nchar", 239, 8000, 0, 0, 47, 0, false},
                                        {"sysname", 231, 256, 0, 0, 39, 18, true}};
    return types;
}

// Looks a type up by name and hands out a reference into the static list, which stays valid for
// the life of the program. An unknown name does not fail but reads as varchar, so a caller that
// must tell unknown types apart has to check first.
const TypeFacts &typeFacts(const QString &name)
{
    for (const TypeFacts &t : systemTypes()) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t;
    }
    return systemTypes().at(19); // varchar
}

bool isCharacter(const QString &type)
{
    // The ending covers char, varchar, nchar and nvarchar in one test; text and ntext need their
    // own. The result decides whether a column gets collation values or NULL.
    return type.endsWith(QLatin1String("char"), Qt::CaseInsensitive) ||
           type.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("ntext"), Qt::CaseInsensitive) == 0;
}

bool isDecimal(const QString &type)
{
    return type.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0 ||
           type.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;
}

// A column's type as syscolumns describes it: xtype, length in bytes, precision and scale, the
// older type number (which tells a column that allows NULL apart) and prec and scale.
struct ColumnFacts {
    int xtype = 0;
    // In bytes, unlike the length passed to columnFacts, which counts characters for nchar and
    // nvarchar.
    int length = 0;
    int xprec = 0;
    int xscale = 0;
    int type = 0;
    int usertype = 0;
    // A variant so that a type without a meaningful value can leave NULL in the table; scale stays
    // null for character, binary and other types whose xprec is 0.
    QVariant prec;
    QVariant scale;
    bool character = false;
    bool variable = false;
};

// Starts from the type's largest form in systemTypes and then narrows it to the declared length or
// precision. For example nvarchar with length 50 gives 100 bytes and prec 50, and decimal with 10
// and 2 gives xprec 10 and xscale 2. The nullable flag alters nothing but the older type number.
ColumnFacts columnFacts(const QString &typeName, int length, int precision, int scale, bool nullable)
{
    const TypeFacts &t = typeFacts(typeName);
    ColumnFacts f;
    f.xtype = t.xtype;
    f.length = t.length;
    f.xprec = t.xprec;
    f.xscale = t.xscale;
    f.type = t.type;
    f.usertype = t.usertype;
    f.character = isCharacter(typeName);
    f.variable = t.variable;
    const QString name = QString::fromLatin1(t.name);
    // The name comes from systemTypes, so case-sensitive tests are enough here, and a leading n
    // can mean only nchar or nvarchar. A length of 0, meaning none was declared, counts as 1.
    if (name.endsWith(QLatin1String("char")) || name.endsWith(QLatin1String("binary"))) {
        const int n = qMax(1, length);
        f.length = name.startsWith(u'n') ? n * 2 : n;
        f.prec = n;
    } else if (isDecimal(name)) {
        // A decimal declared without a precision gets 18, SQL Server's default; the storage size
        // is worked out from that figure, not from the 17 bytes of the widest decimal.
        const int p = precision > 0 ? precision : 18;
        f.length = Tsql::decimalSize(p);
        f.xprec = p;
        f.xscale = scale;
        f.prec = p;
        f.scale = scale;
    } else if (f.character) {
        // What is left of the character types is text and ntext. Their prec is the limit in
        // characters, so ntext, with two bytes to a character, has half the figure of text, while
        // length stays at the 16 bytes held in the row.
        f.prec = name == u"ntext" ? 1073741823 : 2147483647;
    } else {
        // An xprec of 0 marks a type without precision, such as image or uniqueidentifier, and its
        // scale stays NULL. An int gets prec 10 and scale 0, a datetime 23 and 3.
        f.prec = f.xprec;
        if (f.xprec > 0)
            f.scale = f.xscale;
    }
    if (nullable) {
        // The older numbers of the types that allow NULL: intn, floatn, moneyn, datetimn and the
        // decimals'.
        static const QHash<int, int> orNull{{48, 38},   {52, 38},  {56, 38},  {59, 109}, {62, 109}, {60, 110},
                                            {122, 110}, {58, 111}, {61, 111}, {55, 106}, {63, 108}};
        // bigint must be left out because it shares the older number 63 with numeric and would
        // otherwise turn into 108. A number that is not in the table, such as 50 for bit, stays as
        // it is, so for those types the older number does not reveal that NULL is allowed.
        if (name != u"bigint")
            f.type = orNull.value(f.type, f.type);
    }
    return f;
}

// The collation of a database's character columns: its name, number and TDS form.
struct CollationFacts {
    QString name;
    qint64 id = 0;
    // Already in the "0x" text form that engineRow gives binary values; ten hex digits fill the
    // five bytes of syscolumns.tdscollation.
    QString tds;
};

// Pairs the database's collation name with its numbers. A name other than Japanese_CI_AS is kept
// as it is but goes with the second set of numbers, so a further collation needs its own branch
// here.
CollationFacts collationOf(const QString &database)
{
    const QString name = databaseCollation(database);
    if (name == u"Japanese_CI_AS")
        return {name, 13632529, QStringLiteral("0x1104D00000")};
    return {name, 872468488, QStringLiteral("0x0904D00034")};
}

// ---- Building tables -------------------------------------------------------------------------

SampleColumn column(const char *name, const char *type, int length = 0, bool nullable = false)
{
    // Describes one column of a system table. The name and type are taken as Latin-1 literals, and
    // precision and scale keep their defaults.
    SampleColumn c;
    c.name = QLatin1String(name);
    c.type = QLatin1String(type);
    c.length = length;
    c.nullable = nullable;
    // sysname is stored as nvarchar(128), whatever length was passed. columnEntries recognises
    // that very pair of type and length and turns it back into sysname, so the two places must
    // agree.
    if (c.type == u"sysname") {
        c.type = QStringLiteral("nvarchar");
        c.length = 128;
    }
    return c;
}

// Makes a table without rows and without an id; the row builders supply the first and install the
// second.
SampleObject table(const char *name, QList<SampleColumn> columns)
{
    SampleObject t;
    t.name = QLatin1String(name);
    t.owner = QStringLiteral("dbo");
    // The type "S" is what currentRows checks before it answers, and what makes columnEntries take
    // the columns from the system tables built here.
    t.xtype = QStringLiteral("S");
    t.columns = std::move(columns);
    return t;
}

// A table of a running server's own (logins, users, processes) as the engine holds it.
SampleObject table(const char *name, const Columns &columns)
{
    // Translates the columns field by field and passes them to the overload above. Rows are not
    // carried over, since currentRows fetches them anew for a request.
    QList<SampleColumn> list;
    for (const Column &c : columns) {
        SampleColumn s;
        s.name = c.name;
        s.type = sqlTypeName(c.type);
        s.length = c.size;
        s.precision = c.precision;
        s.scale = c.scale;
        s.nullable = c.nullable;
        list << s;
    }
    return table(name, list);
}

QString dateText(const QDateTime &when)
{
    // Milliseconds are written with three digits and hours run from 00 to 23, as in "2000-08-06
    // 01:40:52.233", the form withSystemTables also uses for a database without a known creation
    // date.
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString binaryText(const QByteArray &bytes)
{
    // The two bytes 0x0A and 0xFF become "0x0AFF"; an empty array gives just "0x".
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

// A value as the engine stores it: binary as "0x..." text, dates as text; char(n) and nchar(n)
// padded with blanks to their length.
QVariantList engineRow(const QList<SampleColumn> &columns, const QVariantList &row)
{
    // Works by position, so a row may be shorter than the column list but must not be longer.
    // Values that are already text pass through the first step unchanged, which lets the row
    // builders mix ready-made "0x" and date text with raw values.
    QVariantList out;
    for (qsizetype i = 0; i < row.size(); ++i) {
        QVariant v = row.at(i);
        const SampleColumn &c = columns.at(i);
        if (v.typeId() == QMetaType::QByteArray) {
            v = binaryText(v.toByteArray());
        } else if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime when = v.toDateTime();
            // An invalid date becomes NULL and not an empty text.
            v = when.isValid() ? QVariant(dateText(when)) : QVariant();
        }
        // Padding comes after the conversions and skips NULL, which must not turn into a run of
        // blanks. A char(2) holding "U" becomes "U " with one blank; a text longer than the column
        // is not cut.
        if (!v.isNull() && (c.type == u"char" || c.type == u"nchar"))
            v = v.toString().leftJustified(c.length, u' ');
        out << v;
    }
    return out;
}

// The system tables a database keeps in the order sysobjects numbers those of 2000.
QList<SampleObject> emptyDatabaseTables()
{
    // The column order here is the contract for the row builders: sysobjectsRows, for example,
    // lists 25 values for the 25 columns of sysobjects. Adding, removing or moving a column means
    // doing the same in the builder, as nothing checks that names and values still match.
    return {
        table("sysobjects", {column("name", "sysname"),         column("id", "int"),
                             column("xtype", "char", 2),        column("uid", "smallint"),
                             column("info", "smallint"),        column("status", "int"),
                             column("base_schema_ver", "int"),  column("replinfo", "int"),
                             column("parent_obj", "int"),       column("crdate", "datetime"),
                             column("ftcatid", "smallint"),     column("schema_ver", "int"),
                             column("stats_schema_ver", "int"), column("type", "char", 2),
                             column("userstat", "smallint"),    column("sysstat", "smallint"),
                             column("indexdel", "smallint"),    column("refdate", "datetime"),
                             column("version", "int"),          column("deltrig", "int"),
                             column("instrig", "int"),          column("updtrig", "int"),
                             column("seltrig", "int"),          column("category", "int"),
                             column("cache", "smallint")}),
        table("sysindexes", {column("id", "int"),
                             column("status", "int"),
                             column("first", "binary", 6, true),
                             column("indid", "smallint"),
                             column("root", "binary", 6, true),
                             column("minlen", "smallint"),
                             column("keycnt", "smallint"),
                             column("groupid", "smallint"),
                             column("dpages", "int"),
                             column("reserved", "int"),
                             column("used", "int"),
                             column("rowcnt", "bigint"),
                             column("rowmodctr", "int"),
                             column("reserved3", "tinyint"),
                             column("reserved4", "tinyint"),
                             column("xmaxlen", "smallint"),
                             column("maxirow", "smallint"),
                             column("OrigFillFactor", "tinyint"),
                             column("StatVersion", "tinyint"),
                             column("reserved2", "int"),
                             column("FirstIAM", "binary", 6, true),
                             column("impid", "smallint"),
                             column("lockflags", "smallint"),
                             column("pgmodctr", "int"),
                             column("keys", "varbinary", 1088, true),
                             column("name", "sysname", 0, true),
                             column("statblob", "image", 0, true),
                             column("maxlen", "int"),
                             column("rows", "int")}),
        table("syscolumns", {column("name", "sysname", 0, true),
                             column("id", "int"),
                             column("xtype", "tinyint"),
                             column("typestat", "tinyint"),
                             column("xusertype", "smallint"),
                             column("length", "smallint"),
                             column("xprec", "tinyint"),
                             column("xscale", "tinyint"),
                             column("colid", "smallint"),
                             column("xoffset", "smallint"),
                             column("bitpos", "tinyint"),
                             column("reserved", "tinyint"),
                             column("colstat", "smallint"),
                             column("cdefault", "int"),
                             column("domain", "int"),
                             column("number", "smallint"),
                             column("colorder", "smallint"),
                             column("autoval", "varbinary", 255, true),
                             column("offset", "smallint"),
                             column("collationid", "int", 0, true),
                             column("language", "int", 0, true),
                             column("status", "tinyint"),
                             column("type", "tinyint"),
                             column("usertype", "smallint", 0, true),
                             column("printfmt", "varchar", 255, true),
                             column("prec", "smallint", 0, true),
                             column("scale", "int", 0, true),
                             column("iscomputed", "int"),
                             column("isoutparam", "int"),
                             column("isnullable", "int"),
                             column("collation", "sysname", 0, true),
                             column("tdscollation", "binary", 5, true)}),
        table("systypes", {column("name", "sysname"),
                           column("xtype", "tinyint"),
                           column("status", "tinyint"),
                           column("xusertype", "smallint"),
                           column("length", "smallint"),
                           column("xprec", "tinyint"),
                           column("xscale", "tinyint"),
                           column("tdefault", "int"),
                           column("domain", "int"),
                           column("uid", "smallint"),
                           column("reserved", "smallint"),
                           column("collationid", "int", 0, true),
                           column("usertype", "smallint", 0, true),
                           column("variable", "bit"),
                           column("allownulls", "bit", 0, true),
                           column("type", "tinyint"),
                           column("printfmt", "varchar", 255, true),
                           column("prec", "smallint", 0, true),
                           column("scale", "tinyint", 0, true),
                           column("collation", "sysname", 0, true)}),
        table("syscomments", {column("id", "int"), column("number", "smallint"), column("colid", "smallint"),
                              column("status", "smallint"), column("ctext", "varbinary", 8000),
                              column("texttype", "smallint", 0, true),
                              column("language", "smallint", 0, true), column("encrypted", "bit"),
                              column("compressed", "bit"), column("text", "nvarchar", 4000, true)}),
        table("sysfiles",
              {column("fileid", "smallint"), column("groupid", "smallint"), column("size", "int"),
               column("maxsize", "int"), column("growth", "int"), column("status", "int"),
               column("perf", "int"), column("name", "nchar", 128), column("filename", "nchar", 260)}),
        table("sysfilegroups", {column("groupid", "smallint"), column("allocpolicy", "smallint"),
                                column("status", "int"), column("groupname", "sysname")}),
        table("sysreferences",
              [] {
                  // The nine leading columns are followed by fkey1 to fkey16 and then rkey1 to
                  // rkey16, 41 in all. referencesRows appends its key numbers in the same order.
                  QList<SampleColumn> columns{
                      column("constid", "int"),        column("fkeyid", "int"),
                      column("rkeyid", "int"),         column("rkeyindid", "smallint"),
                      column("keycnt", "smallint"),    column("forkeys", "binary", 32),
                      column("refkeys", "binary", 32), column("fkeydbid", "smallint"),
                      column("rkeydbid", "smallint")};
                  for (const char *side : {"fkey", "rkey"}) {
                      for (int i = 1; i <= 16; ++i) {
                          // The name is put together at run time, so column gets an empty one
                          // first and the numbered name is set afterwards.
                          SampleColumn c = column("", "smallint");
                          c.name = QLatin1String(side) + QString::number(i);
                          columns << c;
                      }
                  }
                  return columns;
              }()),
        table("sysforeignkeys",
              {column("constid", "int"), column("fkeyid", "int"), column("rkeyid", "int"),
               column("fkey", "smallint"), column("rkey", "smallint"), column("keyno", "smallint")}),
        table("sysconstraints", {column("constid", "int"), column("id", "int"), column("colid", "smallint"),
                                 column("spare1", "tinyint"), column("status", "int"),
                                 column("actions", "int"), column("error", "int")}),
        table("syssegments", {column("segment", "int"), column("name", "sysname"), column("status", "int")}),
        table("sysdatabases",
              {column("name", "sysname"), column("dbid", "smallint"), column("sid", "varbinary", 85, true),
               column("mode", "smallint"), column("status", "int"), column("status2", "int", 0, true),
               column("crdate", "datetime"), column("reserved", "datetime"), column("category", "int"),
               column("cmptlevel", "tinyint"), column("filename", "nvarchar", 260, true),
               column("version", "smallint", 0, true)}),
    };
}

// ---- What the catalogue's databases hold ------------------------------------------------------

QString char2(const QString &code)
{
    // Codes of one letter get a trailing blank, as a char(2) column holds them: "U" becomes "U ",
    // while "PK" stays as it is.
    return code.leftJustified(2, u' ');
}

// The low bits of sysobjects.sysstat: the kind of object.
int kindNumber(const QString &xtype)
{
    // Several codes share a number: procedures and the three kinds of function are all 4, and the
    // keys are 9. A code that is not listed gives 0.
    static const QHash<QString, int> kinds{{"S", 1},  {"V", 2},  {"U", 3}, {"P", 4},  {"FN", 4},
                                           {"IF", 4}, {"TF", 4}, {"D", 6}, {"R", 7},  {"TR", 8},
                                           {"PK", 9}, {"UQ", 9}, {"F", 9}, {"C", 10}, {"X", 4}};
    return kinds.value(xtype);
}

int uidOf(const SampleDatabase &db, const QString &owner)
{
    // Falls back to 1, the uid of dbo, for an unknown owner. For objects this does not arise,
    // because DatabaseFacts::shows has dropped those without a known owner; for the owner of a
    // domain it can.
    const SampleUser *u = db.userByName(owner);
    return u ? u->uid : 1;
}

// The id of an object named "owner.name" (a domain's rule or default); 0 when none.
int idOf(const SampleDatabase &db, const QString &qualified)
{
    if (qualified.isEmpty())
        return 0;
    // Cuts at the first dot, so the object's own name may contain more of them: "dbo.a.b" is
    // looked up as object "a.b" of dbo. The name must carry its owner, or the whole text would be
    // taken for the owner.
    const SampleObject *o = db.object(qualified.section(u'.', 0, 0), qualified.section(u'.', 1));
    return o ? o->id : 0;
}

int columnId(const SampleObject &table, const QString &name)
{
    // Gives the position counted from 1, which is the colid that syscolumnsRows writes for the
    // same column, so the two can be joined. 0 means that there is no such column.
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (table.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i + 1);
    }
    return 0;
}

// The first column a constraint's text names in brackets.
QString firstBracketed(const QString &text)
{
    // Inside brackets a closing bracket is written twice, so the pattern reads over a pair and
    // stops at a single one, and the pair is then reduced: "([a]]b] > 0)" gives "a]b". Without a
    // bracketed name the result is empty, which columnId turns into 0.
    static const QRegularExpression name(QStringLiteral("\\[((?:[^\\]]|\\]\\])*)\\]"));
    return name.match(text).captured(1).replace(QStringLiteral("]]"), QStringLiteral("]"));
}

struct DatabaseFacts {
    // A reference, so the database must outlive this object. withSystemTables passes the database
    // of the original catalogue, which install does not touch.
    const SampleDatabase &db;
    ServerVersion version;
    // Creation date as text, used for both crdate and refdate of the objects because the sample
    // has no dates of their own.
    QString created;
    CollationFacts collation;

    // An object is hidden when the version does not have it or when its owner is not a user of the
    // database. The row builders that walk the objects share this test, so an object that is
    // absent from sysobjects has no rows under its own id in syscolumns or syscomments either.
    bool shows(const SampleObject &o) const { return visible(o, version) && db.userByName(o.owner); }
};

QList<QVariantList> sysobjectsRows(const DatabaseFacts &f)
{
    QList<QVariantList> rows;
    for (const SampleObject &o : f.db.objects) {
        if (!f.shows(o))
            continue;
        // The values follow the column order of sysobjects. Three of them are derived from the
        // kind of object: userstat is 1 for a user table, sysstat comes from kindNumber, and
        // category is 2 for a system table. Columns the sample has no data for hold 0.
        rows << QVariantList{o.name,
                             o.id,
                             char2(o.xtype),
                             uidOf(f.db, o.owner),
                             0,
                             o.status,
                             0,
                             0,
                             o.parentId,
                             f.created,
                             0,
                             0,
                             0,
                             char2(o.type()),
                             o.xtype == u"U" ? 1 : 0,
                             kindNumber(o.xtype),
                             0,
                             f.created,
                             0,
                             0,
                             0,
                             0,
                             0,
                             o.xtype == u"S" ? 2 : 0,
                             0};
    }
    return rows;
}

// One column or parameter of an object as syscolumns holds it.
struct ColumnEntry {
    QString name;
    QString type;
    // As declared, with the length in characters; columnFacts turns these into bytes and stored
    // precision.
    int length = 0, precision = 0, scale = 0;
    bool nullable = true, identity = false, computed = false, output = false;
    // Object ids of the default and of the rule or check that apply to the column; 0 when there is
    // none.
    int cdefault = 0, domain = 0;
    int xusertype = 0;                      // a domain's own number; 0 for a system type
    // Points into the source database and is valid as long as that is. It stays null for a column
    // of a system type.
    const SampleDomain *userType = nullptr; // the domain the column is declared with
};

// The columns of a table or view, the parameters of a procedure or function, as syscolumns lists
// them: a domain read as its base type, with its default and rule.
QList<ColumnEntry> columnEntries(const DatabaseFacts &f, const SampleObject &o,
                                 const QHash<QString, int> &domainNumbers,
                                 const QList<SampleObject> &systemTables)
{
    // Chooses one of three sources by the kind of object: the system tables built here, the
    // object's own columns, or the parameters of a routine. Other kinds, such as keys and
    // triggers, give an empty list and so no rows.
    QList<ColumnEntry> entries;
    // A view that lists no columns of its own is looked up by name among the system tables too;
    // when none matches, it simply has no entries.
    if (o.xtype == u"S" || (o.xtype == u"V" && o.columns.isEmpty())) {
        // A system table or view: the columns of the engine's own.
        for (const SampleObject &t : systemTables) {
            if (t.name.compare(o.name, Qt::CaseInsensitive) != 0)
                continue;
            for (const SampleColumn &c : t.columns) {
                // Undoes what column did to sysname, so that syscolumns can show the user type
                // number 256 for it.
                const bool sysname = c.type == u"nvarchar" && c.length == 128;
                entries << ColumnEntry{
                    c.name, sysname ? QStringLiteral("sysname") : c.type, c.length, 0, 0, c.nullable};
            }
        }
    } else if (o.xtype == u"U" || o.xtype == u"V") {
        for (const SampleColumn &c : o.columns) {
            ColumnEntry e{c.name,  c.type,     c.length,   c.precision,
                          c.scale, c.nullable, c.identity, !c.computed.isEmpty()};
            // When the column's type names a domain, type, length, precision and scale are
            // replaced by the domain's, but nullability stays the column's own. The default and
            // rule found here are starting values that the constraints below are weighed against.
            if (const SampleDomain *d = f.db.domain(c.type)) {
                e.type = d->type;
                e.length = d->length;
                e.precision = d->precision;
                e.scale = d->scale;
                e.xusertype = domainNumbers.value(d->name.toLower());
                e.cdefault = idOf(f.db, d->defaultName);
                e.domain = idOf(f.db, d->rule);
                e.userType = d;
            }
            // Looks through the whole database for constraints hanging on this table. A default
            // constraint of the column replaces the default bound to its domain. A check is taken
            // only while no rule or earlier check has filled the place, so the domain's rule wins
            // over a check, and the first of several checks wins over the later ones.
            for (const SampleObject &k : f.db.objects) {
                if (k.parentId != o.id)
                    continue;
                if (k.xtype == u"D" && k.name.compare(c.defaultName, Qt::CaseInsensitive) == 0)
                    e.cdefault = k.id;
                else if (k.xtype == u"C" && !e.domain &&
                         firstBracketed(k.text).compare(c.name, Qt::CaseInsensitive) == 0)
                    e.domain = k.id;
            }
            entries << e;
        }
    } else if (o.xtype == u"P" || o.xtype == u"FN" || o.xtype == u"IF" || o.xtype == u"TF") {
        // Parameters are entered as allowing NULL, and never as identity or computed; what
        // distinguishes them is the output flag.
        for (const ProcParameter &p : procedureParameters(f.db, o))
            entries << ColumnEntry{p.name, p.type, p.length, p.precision, p.scale,
                                   true,   false,  false,    p.output};
    }
    return entries;
}

QList<QVariantList> syscolumnsRows(const DatabaseFacts &f, const QHash<QString, int> &domainNumbers,
                                   const QList<SampleObject> &systemTables)
{
    QList<QVariantList> rows;
    // Adds the rows of one object and works out where each column lies in a stored row. For int,
    // varchar, bit, bit, datetime the offsets come out as 4, -1, 8, 8 and 9, and the second bit
    // has bitpos 1.
    const auto add = [&](int id, const QList<ColumnEntry> &entries) {
        // Declared inside the function so that the count starts afresh for each object. Fixed
        // columns count upwards from 4, variable ones downwards from -1, and a bitByte of -1 means
        // that no byte for bits has been opened yet.
        int fixedOffset = 4, variableOffset = 0, bitByte = -1, bitCount = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const ColumnEntry &c = entries.at(i);
            const ColumnFacts t = columnFacts(c.type, c.length, c.precision, c.scale, c.nullable);
            int offset = 0, bitpos = 0;
            // Computed columns and output parameters take no room in this layout: they keep offset
            // 0 and do not move the columns after them.
            if (!c.computed && !c.output) {
                if (c.type == u"bit") {
                    // Eight bits share one byte, even when other columns stand between them,
                    // because the byte's offset is remembered. The first and the ninth bit open a
                    // new byte at the current end of the fixed part.
                    if (bitByte < 0 || bitCount == 8) {
                        bitByte = fixedOffset++;
                        bitCount = 0;
                    }
                    offset = bitByte;
                    bitpos = bitCount++;
                } else if (t.variable) {
                    // The figure is the column's ordinal among the variable ones with a minus
                    // sign, not a distance in bytes, since such columns have no fixed place.
                    offset = --variableOffset;
                } else {
                    offset = fixedOffset;
                    fixedOffset += t.length;
                }
            }
            // Bits add up: a column that allows NULL has 0x08, an identity column that does not
            // has 0x80, and an output parameter, which is entered as allowing NULL, has 0x48.
            const int status = (c.nullable ? 0x08 : 0) | (c.identity ? 0x80 : 0) | (c.output ? 0x40 : 0);
            const int colid = int(i + 1);
            // xusertype is the domain's number, 256 for sysname, or else xtype, the same values
            // systypesRows writes, so a join on it finds the type. The offset appears twice, as
            // xoffset and offset, and colid also serves as colorder. Collation columns are NULL
            // for types without characters.
            rows << QVariantList{c.name,
                                 id,
                                 t.xtype,
                                 0,
                                 c.xusertype ? c.xusertype : (c.type == u"sysname" ? 256 : t.xtype),
                                 t.length,
                                 t.xprec,
                                 t.xscale,
                                 colid,
                                 offset,
                                 bitpos,
                                 0,
                                 0,
                                 c.cdefault,
                                 c.domain,
                                 0,
                                 colid,
                                 QVariant(),
                                 offset,
                                 t.character ? QVariant(f.collation.id) : QVariant(),
                                 t.character ? QVariant(0) : QVariant(),
                                 status,
                                 t.type,
                                 c.xusertype ? c.xusertype : t.usertype,
                                 QVariant(),
                                 t.prec,
                                 t.scale,
                                 c.computed ? 1 : 0,
                                 c.output ? 1 : 0,
                                 c.nullable ? 1 : 0,
                                 t.character ? QVariant(f.collation.name) : QVariant(),
                                 t.character ? QVariant(f.collation.tds) : QVariant()};
        }
    };
    for (const SampleObject &o : f.db.objects) {
        if (f.shows(o))
            add(o.id, columnEntries(f, o, domainNumbers, systemTables));
    }
    return rows;
}

// The number of each domain: 257 on, in the catalogue's order.
QHash<QString, int> domainNumbers(const SampleDatabase &db)
{
    // Both systypesRows and syscolumnsRows use this map, so a column always points to its domain's
    // row. Keys are in lower case and must be looked up that way. The numbers follow position, so
    // a domain inserted in the catalogue shifts those after it; 256 is left to sysname.
    QHash<QString, int> numbers;
    int next = 257;
    for (const SampleDomain &d : db.domains)
        numbers.insert(d.name.toLower(), next++);
    return numbers;
}

QList<QVariantList> systypesRows(const DatabaseFacts &f, const QHash<QString, int> &numbers)
{
    QList<QVariantList> rows;
    // One place sets the order of the 20 columns for system types and domains alike; what differs
    // between the two is passed in.
    const auto add = [&](const QString &name, const ColumnFacts &t, int xusertype, int tdefault, int domain,
                         int uid, bool variable, const QVariant &allowNulls, int usertype) {
        rows << QVariantList{
            name,       t.xtype,  0,          xusertype,
            t.length,   t.xprec,  t.xscale,   tdefault,
            domain,     uid,      0,          t.character ? QVariant(f.collation.id) : QVariant(),
            usertype,   variable, allowNulls, t.type,
            QVariant(), t.prec,   t.scale,    t.character ? QVariant(f.collation.name) : QVariant()};
    };
    for (const TypeFacts &type : systemTypes()) {
        // Leaves bigint and sql_variant out for version 7.0.
        if (type.since2000 && f.version == ServerVersion::Sql70)
            continue;
        const QString name = QString::fromLatin1(type.name);
        ColumnFacts t = columnFacts(name, type.length, type.xprec, type.xscale, false);
        // The system types describe their largest instance.
        t.length = type.length;
        if (t.character || name.endsWith(QLatin1String("binary")))
            t.prec = name.startsWith(u'n') || name == u"sysname" ? type.length / 2 : type.length;
        // A system type has no default and no rule. sysname stands apart twice: its number is 256,
        // because its xtype 231 is already the number of nvarchar, and it does not allow NULL.
        add(name, t, name == u"sysname" ? 256 : type.xtype, 0, 0, 4, type.variable,
            name == u"sysname" ? QVariant(false) : QVariant(true), type.usertype);
    }
    for (const SampleDomain &d : f.db.domains) {
        // Asked for as not nullable so that the older type number stays the plain one of the base
        // type; whether the domain allows NULL is shown in allownulls instead. The domain's number
        // fills both xusertype and usertype.
        const ColumnFacts t = columnFacts(d.type, d.length, d.precision, d.scale, false);
        const int number = numbers.value(d.name.toLower());
        add(d.name, t, number, idOf(f.db, d.defaultName), idOf(f.db, d.rule), uidOf(f.db, d.owner),
            typeFacts(d.type).variable, d.nullable, number);
    }
    return rows;
}

QList<QVariantList> sysindexesRows(const DatabaseFacts &f)
{
    QList<QVariantList> rows;
    // Six zero bytes stand for a page address in first, root and FirstIAM, because the sample
    // keeps no pages.
    const QByteArray noPage(6, '\0');
    for (const SampleObject &o : f.db.objects) {
        // Tables are listed whether or not they have an index; a view is listed only when it has
        // one.
        if (!f.shows(o) || (o.xtype != u"U" && !(o.xtype == u"V" && !o.indexes.isEmpty())))
            continue;
        const std::optional<TableSpace> space = tableSpace(f.db.name, o.owner + u'.' + o.name);
        // Without measured space for the table, the number of rows held in the catalogue serves as
        // its row count.
        const qint64 tableRows = space ? space->rows : o.rows.size();
        // Sums the column sizes into a fixed part, starting at 4 bytes like the offsets of
        // syscolumns, and a variable part with the largest lengths. A column declared with a
        // domain is measured by the domain's base type, since columnFacts does not know domains
        // and would take the name for varchar.
        int fixed = 4, variable = 0;
        bool large = false;
        for (const SampleColumn &c : o.columns) {
            const SampleDomain *d = f.db.domain(c.type);
            const QString type = d ? d->type : c.type;
            const ColumnFacts t = columnFacts(type, d ? d->length : c.length, d ? d->precision : c.precision,
                                              d ? d->scale : c.scale, c.nullable);
            large = large || type == u"text" || type == u"ntext" || type == u"image";
            if (t.variable)
                variable += t.length;
            else
                fixed += t.length;
        }
        // A table without an index numbered 1, the clustered one, is a heap and needs the row with
        // indid 0 in its place. So each table has exactly one row that stands for its data.
        const bool heap = std::none_of(o.indexes.cbegin(), o.indexes.cend(),
                                       [](const SampleIndex &i) { return i.indid == 1; });
        const auto add = [&](int indid, const QString &name, qint32 status, int keys, bool pages) {
            // Indid 0 or 1 is the table itself and carries its measured space; other indexes are
            // shown with one page each. A page has 8 KB, so 800 KB reserved with 80 KB unused
            // gives reserved 100 and used 90. Entries without pages, such as statistics, show 0.
            const bool table = indid <= 1;
            const qint64 reserved = pages ? (table && space ? space->reservedKb / 8 : 1) : 0;
            const qint64 used = pages ? (table && space ? (space->reservedKb - space->unusedKb) / 8 : 1) : 0;
            const qint64 dpages = pages ? (table && space ? space->dataKb / 8 : 1) : 0;
            // Statistics and hypothetical indexes hold no rows of their own and count 0, whatever
            // the size of the table.
            const qint64 count =
                status & (SampleIndex::Statistics | SampleIndex::Hypothetical) ? 0 : tableRows;
            // The longest possible row is capped at 8060 bytes, SQL Server's limit for a row: 200
            // fixed and 16000 variable bytes still show 8060. minlen and maxirow are filled just
            // for the row that stands for the table.
            rows << QVariantList{o.id,
                                 status,
                                 binaryText(noPage),
                                 indid,
                                 binaryText(noPage),
                                 table ? fixed : 0,
                                 keys,
                                 1,
                                 dpages,
                                 reserved,
                                 used,
                                 count,
                                 0,
                                 0,
                                 0,
                                 qMin(8060, fixed + variable),
                                 table ? qMin(8060, fixed + variable) : 0,
                                 0,
                                 0,
                                 0,
                                 binaryText(noPage),
                                 0,
                                 0,
                                 0,
                                 QVariant(),
                                 name,
                                 QVariant(),
                                 8000,
                                 count};
        };
        // The heap's row carries the table's own name, has no key columns and comes before the
        // indexes.
        if (heap)
            add(0, o.name, 0, 0, true);
        for (const SampleIndex &i : o.indexes) {
            const bool statistics = i.status & (SampleIndex::Statistics | SampleIndex::Hypothetical |
                                                SampleIndex::AutoStatistics);
            // Statistics the server made by itself carry 0x20 beside 0x800000.
            const qint32 status =
                i.status & SampleIndex::AutoStatistics ? i.status | SampleIndex::Hypothetical : i.status;
            // Statistics are passed as having no pages. The status includes the bit added above,
            // which also makes the row count of automatic statistics 0.
            add(i.indid, i.name, status, int(i.columns.size()), !statistics);
        }
        // The large values of text, ntext and image columns get one further row with indid 255,
        // however many such columns there are. Its name is the table's with a t in front: Orders
        // gives tOrders.
        if (large)
            add(255, u't' + o.name, 0, 0, true);
    }
    return rows;
}

// The source of each object, cut into syscomments rows, and of each computed column (number:
// the column's).
QList<QVariantList> syscommentsRows(const DatabaseFacts &f)
{
    QList<QVariantList> rows;
    // colid numbers the parts of one text from 1, so that a reader can put a long source together
    // again by ordering on it. ctext holds the same characters as text, as the bytes of their
    // UTF-16 form, two for each unit; the byte array takes a copy.
    const auto add = [&rows](int id, int number, const QStringList &parts) {
        int colid = 0;
        for (const QString &text : parts) {
            const QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            rows << QVariantList{id, number, ++colid, 0, binaryText(bytes), 2, 0, false, false, text};
        }
    };
    for (const SampleObject &o : f.db.objects) {
        if (!f.shows(o))
            continue;
        // Procedures carry number 1 and other objects 0. An object without text, such as a table,
        // gives no row at this point.
        if (!o.text.isEmpty())
            add(o.id, o.xtype == u"P" ? 1 : 0, o.commentRows());
        // The column's position becomes the number, equal to its colid in syscolumns, which keeps
        // the expressions of several computed columns apart under the one table id.
        for (qsizetype i = 0; i < o.columns.size(); ++i) {
            if (!o.columns.at(i).computed.isEmpty())
                add(o.id, int(i + 1), {o.columns.at(i).computed});
        }
    }
    return rows;
}

// The key a foreign key refers to: the index of the primary or unique key on those columns.
int referencedIndex(const SampleDatabase &db, const SampleObject &fk)
{
    const SampleObject *target = db.object(fk.referencedId);
    if (!target)
        return 0;
    // The key must be unique and name the same columns in the same order, so a key on (a, b) does
    // not serve a reference to (b, a). Index entries are cut at the first blank, which turns "a
    // DESC" into "a" before the comparison. The first match wins, and 0 means there is none.
    for (const SampleIndex &i : target->indexes) {
        QStringList columns;
        for (const QString &c : i.columns)
            columns << c.section(u' ', 0, 0);
        if ((i.status & SampleIndex::Unique) && columns == fk.referencedColumns)
            return i.indid;
    }
    return 0;
}

QList<QVariantList> referencesRows(const DatabaseFacts &f, bool perColumn)
{
    // Serves two tables from the same data: sysforeignkeys with a row for each pair of columns
    // when perColumn is set, and sysreferences with one wide row for each foreign key otherwise. A
    // key whose table or referenced table cannot be found is left out.
    QList<QVariantList> rows;
    for (const SampleObject &fk : f.db.objects) {
        if (fk.xtype != u"F" || !f.shows(fk))
            continue;
        const SampleObject *from = f.db.object(fk.parentId);
        const SampleObject *to = f.db.object(fk.referencedId);
        if (!from || !to)
            continue;
        QList<int> fkeys, rkeys;
        // Column names become colids pair by pair. If the referenced list is shorter, value gives
        // an empty name and the number becomes 0, so both lists keep the same length and can be
        // walked together.
        for (qsizetype i = 0; i < fk.keyColumns.size(); ++i) {
            fkeys << columnId(*from, fk.keyColumns.at(i));
            rkeys << columnId(*to, fk.referencedColumns.value(i));
        }
        // keyno counts from 1 in the order the key declares its columns: a key on two columns
        // gives two rows, with keyno 1 and 2.
        if (perColumn) {
            for (qsizetype i = 0; i < fkeys.size(); ++i)
                rows << QVariantList{fk.id, from->id, to->id, fkeys.at(i), rkeys.at(i), int(i + 1)};
            continue;
        }
        // Packs up to 16 column numbers into the 32 bytes of forkeys and refkeys, two bytes each
        // with the low byte first. Columns 3 and 5 start the value with 0x03000500, and unused
        // places stay zero.
        const auto keyBytes = [](const QList<int> &keys) {
            QByteArray bytes(32, '\0');
            for (qsizetype i = 0; i < keys.size() && i < 16; ++i) {
                bytes[int(2 * i)] = char(keys.at(i) & 0xff);
                bytes[int(2 * i + 1)] = char(keys.at(i) >> 8);
            }
            return binaryText(bytes);
        };
        QVariantList row{
            fk.id,           from->id, to->id, referencedIndex(f.db, fk), int(fkeys.size()), keyBytes(fkeys),
            keyBytes(rkeys), 0,        0};
        // Appends fkey1 to fkey16 and then rkey1 to rkey16. value gives 0 beyond the end of a
        // list, so the row reaches its full 41 values even for a key on one column.
        for (const QList<int> &keys : {fkeys, rkeys}) {
            for (int i = 0; i < 16; ++i)
                row << keys.value(i);
        }
        rows << row;
    }
    return rows;
}

// sysconstraints: a row for each key, foreign key, check and default, with the column it is
// declared on (0 for a constraint of several columns) and its kind in the status bits.
QList<QVariantList> sysconstraintsRows(const DatabaseFacts &f)
{
    static const QHash<QString, int> kinds{{"PK", 1}, {"UQ", 2}, {"F", 3}, {"C", 4}, {"D", 5}};
    QList<QVariantList> rows;
    for (const SampleObject &o : f.db.objects) {
        // A default that belongs to no table has a parentId of 0 and is not a constraint, so it is
        // passed over.
        if (!kinds.contains(o.xtype) || o.parentId == 0 || !f.shows(o))
            continue;
        const SampleObject *table = f.db.object(o.parentId);
        if (!table)
            continue;
        // Stays empty when the constraint belongs to no single column, as for a key on two
        // columns; columnId then gives 0.
        QString name;
        // A default does not name its column itself, so the table is searched for the column that
        // names the default.
        if (o.xtype == u"D") {
            for (const SampleColumn &c : table->columns) {
                if (c.defaultName.compare(o.name, Qt::CaseInsensitive) == 0)
                    name = c.name;
            }
        } else if (o.xtype == u"C") {
            name = firstBracketed(o.text);
        } else if (o.keyColumns.size() == 1) {
            name = o.keyColumns.first();
        }
        const int colid = columnId(*table, name);
        // The low bits tell the kind, and 16 or 32 is added according to whether a column was
        // found. A primary key on one column has status 17, one on two columns 33, and a column's
        // default 21.
        rows << QVariantList{o.id, table->id, colid, 0, kinds.value(o.xtype) | (colid ? 16 : 32), 4096, 0};
    }
    return rows;
}

// ---- The information schema ------------------------------------------------------------------

// SQL Server 2000's views of INFORMATION_SCHEMA (7.0 has all but the three of routines).
const QSet<QString> &informationSchemaNames()
{
    // The names are in upper case, and isInformationSchemaView converts its argument to match. The
    // list is longer than what informationSchemaViews builds, so a name found here does not mean
    // that the view has rows to give.
    static const QSet<QString> names{"CHECK_CONSTRAINTS",
                                     "COLUMN_DOMAIN_USAGE",
                                     "COLUMN_PRIVILEGES",
                                     "COLUMNS",
                                     "CONSTRAINT_COLUMN_USAGE",
                                     "CONSTRAINT_TABLE_USAGE",
                                     "DOMAIN_CONSTRAINTS",
                                     "DOMAINS",
                                     "KEY_COLUMN_USAGE",
                                     "PARAMETERS",
                                     "REFERENTIAL_CONSTRAINTS",
                                     "ROUTINES",
                                     "ROUTINE_COLUMNS",
                                     "SCHEMATA",
                                     "TABLE_CONSTRAINTS",
                                     "TABLE_PRIVILEGES",
                                     "TABLES",
                                     "VIEW_COLUMN_USAGE",
                                     "VIEW_TABLE_USAGE",
                                     "VIEWS"};
    return names;
}

// A view of INFORMATION_SCHEMA as the engine holds it: a table of that owner.
SampleObject schemaView(const char *name, QList<SampleColumn> columns)
{
    // Only the owner is changed; the type stays "S" as table sets it.
    SampleObject t = table(name, std::move(columns));
    t.owner = QStringLiteral("INFORMATION_SCHEMA");
    return t;
}

QVariant orNull(bool when, const QVariant &value)
{
    // Turns a value that does not apply into NULL. The value is worked out by the caller before
    // the test, so it must be harmless to compute in either case.
    return when ? value : QVariant();
}

// INFORMATION_SCHEMA.COLUMNS: a row for each column of each table and view, read from what
// syscolumns holds of it.
QList<QVariantList> informationSchemaColumnsRows(const DatabaseFacts &f,
                                                 const QHash<QString, int> &domainNumbers,
                                                 const QList<SampleObject> &systemTables)
{
    // The types that get a numeric precision, radix and scale; for the rest those columns are
    // NULL.
    static const QSet<QString> numbers{"bit",     "tinyint", "smallint",   "int",  "bigint", "decimal",
                                       "numeric", "money",   "smallmoney", "real", "float"};
    const QString charset = f.collation.name.startsWith(QLatin1String("Japanese")) ? QStringLiteral("cp932")
                                                                                   : QStringLiteral("iso_1");
    QList<QVariantList> rows;
    for (const SampleObject &o : f.db.objects) {
        if (!f.shows(o) || (o.xtype != u"U" && o.xtype != u"V"))
            continue;
        const QList<ColumnEntry> entries = columnEntries(f, o, domainNumbers, systemTables);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // A copy, because the type may be changed on the next lines.
            ColumnEntry c = entries.at(i);
            // The view reports the base type. The change must come before columnFacts, which then
            // gives 128 characters and 256 bytes for it through the branch for nvarchar.
            if (c.type == u"sysname")
                c.type = QStringLiteral("nvarchar");
            const ColumnFacts t = columnFacts(c.type, c.length, c.precision, c.scale, c.nullable);
            // Both stay NULL for types that have no length, such as int or datetime.
            QVariant characters, octets;
            if (c.type == u"text" || c.type == u"image") {
                characters = octets = 2147483647;
            } else if (c.type == u"ntext") {
                characters = 1073741823;
                // Twice the number of characters, as each takes two bytes.
                octets = 2147483646;
            } else if (t.character || c.type.endsWith(QLatin1String("binary"))) {
                // prec counts characters and length counts bytes, so nvarchar(50) shows 50 and 100
                // while varchar(50) shows 50 twice.
                characters = t.prec;
                octets = t.length;
            }
            // Covers a default constraint as well as a default bound to a domain, since
            // columnEntries puts either into cdefault. Its source shows up to its first
            // syscomments row.
            const SampleObject *defaultObject = c.cdefault ? f.db.object(c.cdefault) : nullptr;
            const bool number = numbers.contains(c.type);
            const bool approximate = c.type == u"real" || c.type == u"float";
            const SampleDomain *d = c.userType;
            // An int shows precision 10, radix 10 and scale 0. real and float count their
            // precision in binary digits, hence radix 2. For dates the precision is the scale of
            // the type, 3 for datetime and 0 for smalldatetime. The three domain columns are
            // filled just for a column declared with a domain.
            rows << QVariantList{f.db.name,
                                 o.owner,
                                 o.name,
                                 c.name,
                                 int(i + 1),
                                 defaultObject ? QVariant(defaultObject->commentRows().value(0)) : QVariant(),
                                 c.nullable ? QStringLiteral("YES") : QStringLiteral("NO"),
                                 c.type,
                                 characters,
                                 octets,
                                 orNull(number, t.xprec),
                                 orNull(number, approximate ? 2 : 10),
                                 orNull(number, t.scale),
                                 orNull(c.type == u"datetime" || c.type == u"smalldatetime", t.xscale),
                                 orNull(t.character, QStringLiteral("master")),
                                 orNull(t.character, QStringLiteral("dbo")),
                                 orNull(t.character, charset),
                                 orNull(t.character, QStringLiteral("master")),
                                 orNull(t.character, QStringLiteral("dbo")),
                                 orNull(t.character, f.collation.name),
                                 d ? QVariant(f.db.name) : QVariant(),
                                 d ? QVariant(d->owner) : QVariant(),
                                 d ? QVariant(d->name) : QVariant()};
        }
    }
    return rows;
}

// The views of INFORMATION_SCHEMA that the sample holds, in SQL Server 2000's shape: TABLES,
// VIEWS, TABLE_CONSTRAINTS and COLUMNS of the database, as its sysobjects, syscomments and
// syscolumns describe them (every login sees every object, as every login may use it here).
QList<SampleObject> informationSchemaViews(const DatabaseFacts &f, const QHash<QString, int> &domainNumbers,
                                           const QList<SampleObject> &systemTables)
{
    SampleObject tables =
        schemaView("TABLES", {column("TABLE_CATALOG", "nvarchar", 128, true),
                              column("TABLE_SCHEMA", "nvarchar", 128, true), column("TABLE_NAME", "sysname"),
                              column("TABLE_TYPE", "varchar", 10, true)});
    SampleObject views = schemaView(
        "VIEWS",
        {column("TABLE_CATALOG", "nvarchar", 128, true), column("TABLE_SCHEMA", "nvarchar", 128, true),
         column("TABLE_NAME", "nvarchar", 128), column("VIEW_DEFINITION", "nvarchar", 4000, true),
         column("CHECK_OPTION", "varchar", 7, true), column("IS_UPDATABLE", "varchar", 2)});
    SampleObject constraints = schemaView(
        "TABLE_CONSTRAINTS",
        {column("CONSTRAINT_CATALOG", "nvarchar", 128, true),
         column("CONSTRAINT_SCHEMA", "nvarchar", 128, true), column("CONSTRAINT_NAME", "sysname"),
         column("TABLE_CATALOG", "nvarchar", 128, true), column("TABLE_SCHEMA", "nvarchar", 128, true),
         column("TABLE_NAME", "sysname"), column("CONSTRAINT_TYPE", "varchar", 11, true),
         column("IS_DEFERRABLE", "varchar", 2), column("INITIALLY_DEFERRED", "varchar", 2)});
    SampleObject columns = schemaView("COLUMNS", {column("TABLE_CATALOG", "nvarchar", 128, true),
                                                  column("TABLE_SCHEMA", "nvarchar", 128, true),
                                                  column("TABLE_NAME", "nvarchar", 128),
                                                  column("COLUMN_NAME", "nvarchar", 128, true),
                                                  column("ORDINAL_POSITION", "smallint"),
                                                  column("COLUMN_DEFAULT", "nvarchar", 4000, true),
                                                  column("IS_NULLABLE", "varchar", 3, true),
                                                  column("DATA_TYPE", "nvarchar", 128, true),
                                                  column("CHARACTER_MAXIMUM_LENGTH", "int", 0, true),
                                                  column("CHARACTER_OCTET_LENGTH", "int", 0, true),
                                                  column("NUMERIC_PRECISION", "tinyint", 0, true),
                                                  column("NUMERIC_PRECISION_RADIX", "smallint", 0, true),
                                                  column("NUMERIC_SCALE", "tinyint", 0, true),
                                                  column("DATETIME_PRECISION", "smallint", 0, true),
                                                  column("CHARACTER_SET_CATALOG", "varchar", 6, true),
                                                  column("CHARACTER_SET_SCHEMA", "varchar", 3, true),
                                                  column("CHARACTER_SET_NAME", "nvarchar", 128, true),
                                                  column("COLLATION_CATALOG", "varchar", 6, true),
                                                  column("COLLATION_SCHEMA", "varchar", 3, true),
                                                  column("COLLATION_NAME", "nvarchar", 128, true),
                                                  column("DOMAIN_CATALOG", "nvarchar", 128, true),
                                                  column("DOMAIN_SCHEMA", "nvarchar", 128, true),
                                                  column("DOMAIN_NAME", "nvarchar", 128, true)});
    // Defaults are missing on purpose: INFORMATION_SCHEMA treats them as part of a column and not
    // as table constraints. The lookup further down therefore drops them.
    static const QHash<QString, QString> constraintTypes{
        {"C", "CHECK"}, {"UQ", "UNIQUE"}, {"PK", "PRIMARY KEY"}, {"F", "FOREIGN KEY"}};
    // Allows line breaks and several blanks between the words, as the clause may be laid out
    // freely in a view's source.
    static const QRegularExpression checkOption(QStringLiteral("\\bWITH\\s+CHECK\\s+OPTION\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const SampleObject &o : f.db.objects) {
        if (!f.shows(o))
            continue;
        // System tables have type "S" and do not appear here; user tables and views do.
        if (o.xtype == u"U" || o.xtype == u"V")
            tables.rows << QVariantList{f.db.name, o.owner, o.name,
                                        o.xtype == u"U" ? QStringLiteral("BASE TABLE")
                                                        : QStringLiteral("VIEW")};
        if (o.xtype == u"V") {
            // The definition when it fits one row of syscomments.
            const QStringList text = o.commentRows();
            // A source that needs two or more syscomments rows gives NULL instead of a cut-off
            // text, and so does a view without source.
            views.rows << QVariantList{f.db.name,
                                       o.owner,
                                       o.name,
                                       text.size() == 1 ? QVariant(text.first()) : QVariant(),
                                       o.text.contains(checkOption) ? QStringLiteral("CASCADE")
                                                                    : QStringLiteral("NONE"),
                                       QStringLiteral("NO")};
        }
        const SampleObject *parent = o.parentId ? f.db.object(o.parentId) : nullptr;
        // The table that carries the constraint must be visible too, as its owner and name are
        // part of the row.
        if (constraintTypes.contains(o.xtype) && parent && f.shows(*parent))
            constraints.rows << QVariantList{f.db.name,
                                             o.owner,
                                             o.name,
                                             f.db.name,
                                             parent->owner,
                                             parent->name,
                                             constraintTypes.value(o.xtype),
                                             QStringLiteral("NO"),
                                             QStringLiteral("NO")};
    }
    // Filled after the loop because it walks the objects itself, with the columns that syscolumns
    // would show.
    columns.rows = informationSchemaColumnsRows(f, domainNumbers, systemTables);
    return {tables, views, constraints, columns};
}

// ---- What the running server holds ------------------------------------------------------------

int pagesOf(const QString &size)
{
    // Turns a size such as "10 MB" into pages of 8 KB: 10 times 128 is 1280. "1 GB" gives 131072
    // and "1024 KB" gives 128. The number must be followed by a blank, and a text without a
    // readable number gives 0. A text without MB or GB is read as KB.
    const qint64 n = size.section(u' ', 0, 0).toLongLong();
    if (size.endsWith(QLatin1String("MB"), Qt::CaseInsensitive))
        return int(n * 128);
    if (size.endsWith(QLatin1String("GB"), Qt::CaseInsensitive))
        return int(n * 131072);
    return int(n / 8);
}

QList<QVariantList> sysfilesRows(const StoreDatabase &d, bool groups)
{
    // Reads the store's database without locking, so the caller must hold the store's mutex, as
    // currentRows does. With groups set it returns file groups, otherwise files.
    QList<QVariantList> rows;
    QSet<int> seen;
    for (const StoreFile &file : d.numberedFiles()) {
        if (groups) {
            // Log files belong to no file group. A group with several files is listed once, at its
            // first file.
            if (file.log || seen.contains(file.groupid))
                continue;
            seen.insert(file.groupid);
            rows << QVariantList{file.groupid, 0, file.groupid == 1 ? 16 : 0, file.filegroup};
            continue;
        }
        // Growth is either a share or a size, and the status bit 0x100000 tells a reader which:
        // "10%" gives 10 with the bit set, "1 MB" gives 128 pages without it.
        const bool percent = file.growth.endsWith(u'%');
        const int status = 0x2 | (file.log ? 0x40 : 0) | (percent ? 0x100000 : 0);
        // A log file has group 0 whatever its entry says, and a file without a limit shows -1 as
        // its largest size.
        rows << QVariantList{file.fileid,
                             file.log ? 0 : file.groupid,
                             file.pages,
                             file.maxsize.compare(QLatin1String("Unlimited"), Qt::CaseInsensitive) == 0
                                 ? -1
                                 : pagesOf(file.maxsize),
                             percent ? file.growth.chopped(1).toInt() : pagesOf(file.growth),
                             status,
                             0,
                             file.name,
                             file.path};
    }
    return rows;
}

QList<QVariantList> sysdatabasesRows(const ServerState &state, ServerVersion version)
{
    QList<QVariantList> rows;
    // Takes the lock itself, unlike sysfilesRows, so it must not be called by code that already
    // holds the mutex.
    std::lock_guard lock(state.store->mutex);
    for (const StoreDatabase &d : state.store->databases) {
        // The compatibility level and the internal version follow the version asked for: 70 and
        // 515 for 7.0, 80 and 539 otherwise. They do not come from the stored database.
        rows << QVariantList{d.name,
                             d.dbid,
                             binaryText(loginSid(d.owner)),
                             0,
                             d.status,
                             1090519040,
                             dateText(d.created),
                             QStringLiteral("1900-01-01 00:00:00.000"),
                             0,
                             version == ServerVersion::Sql70 ? 70 : 80,
                             d.primaryFile(),
                             version == ServerVersion::Sql70 ? 515 : 539};
    }
    return rows;
}

const QSet<QString> &changingTables()
{
    // Tables whose rows are read at the moment of a request. A name added here needs a source in
    // ownTable or currentRows, or its rows would come back empty. The names are in lower case,
    // which changesWhileRunning relies on.
    static const QSet<QString> names{"sysusers",     "sysmembers", "sysprotects",   "syslogins",
                                     "sysdatabases", "sysfiles",   "sysfilegroups", "sysprocesses"};
    return names;
}

// A table of the running server's (users, logins, processes) for a request: its columns and rows.
std::optional<SystemTable> ownTable(const ServerState &state, const QString &database, const QString &name,
                                    const Request &request)
{
    // Compares case-sensitively, so the name must arrive in lower case. nullopt means that the
    // table comes from elsewhere, and currentRows then tries the store. withSystemTables uses just
    // the columns of the result.
    if (name == u"sysusers")
        return sysusersTable(state.security, database, request.version);
    if (name == u"sysmembers")
        return sysmembersTable(state.security, database);
    if (name == u"sysprotects")
        return sysprotectsTable(state.security, database);
    if (name == u"syslogins")
        return sysloginsTable(state.security, request.version);
    if (name == u"sysprocesses")
        return sysprocessesTable(state.monitor, request);
    return std::nullopt;
}

// Puts the tables into a database of the engine's catalogue: a table the catalogue lists keeps its
// object; another gets an id below zero.
void install(SampleDatabase &db, const QList<SampleObject> &tables)
{
    // Counts down from -1 so that added tables differ from one another and from catalogue objects
    // with positive ids.
    int next = -1;
    for (const SampleObject &t : tables) {
        // Searched anew for each table, because appending to the list below may move its elements
        // and would leave an older iterator dangling.
        const auto listed = std::find_if(db.objects.begin(), db.objects.end(), [&t](const SampleObject &o) {
            return o.owner == u"dbo" && o.name.compare(t.name, Qt::CaseInsensitive) == 0;
        });
        if (listed != db.objects.end()) {
            // The object keeps its id and the rest of its description, while its type, columns and
            // rows are replaced together so that they fit one another. Its indexes are dropped, as
            // they were described for the earlier columns.
            listed->xtype = t.xtype;
            listed->columns = t.columns;
            listed->rows = t.rows;
            listed->indexes.clear();
        } else {
            SampleObject added = t;
            added.id = next--;
            db.objects << added;
        }
    }
    // Comes last, once the list of objects is complete.
    db.buildIndex();
}

} // namespace

SampleCatalog withSystemTables(const SampleCatalog &catalog, const ServerState &state, ServerVersion version)
{
    // The changes are made to a copy. The original serves as the source throughout, so system
    // tables installed in one database cannot show up in the rows computed for it.
    SampleCatalog out = catalog;
    QHash<QString, QString> created;
    {
        // The dates are copied out in a scope of their own so that the mutex is released before
        // the tables are built. The names are stored in lower case for the lookup below.
        std::lock_guard lock(state.store->mutex);
        for (const StoreDatabase &d : state.store->databases)
            created.insert(d.name.toLower(), dateText(d.created));
    }
    Request asked;
    asked.version = version;
    asked.login = QStringLiteral("sa");
    for (SampleDatabase &db : out.databases) {
        // The lookup finds a database for sure, since the list being walked is a copy of this
        // catalogue's own.
        const SampleDatabase &source = *catalog.database(db.name);
        // A database that the store does not know gets a fixed creation date, so crdate is never
        // empty.
        const DatabaseFacts facts{source, version,
                                  created.value(db.name.toLower(), QStringLiteral("2000-08-06 01:40:52.233")),
                                  collationOf(db.name)};
        QList<SampleObject> tables = emptyDatabaseTables();
        // sysdatabases is not kept in an ordinary database. It is built further down for a master
        // that the catalogue does not describe.
        tables.removeIf([](const SampleObject &t) { return t.name == u"sysdatabases"; });
        // These must join the list before the rows are filled, because syscolumnsRows looks up the
        // columns of system tables in it.
        for (const char *own : {"sysusers", "sysprotects", "sysmembers"}) {
            if (const std::optional<SystemTable> t = ownTable(state, db.name, QLatin1String(own), asked))
                tables << table(own, t->columns);
        }
        const QHash<QString, int> numbers = domainNumbers(source);
        // Fills the tables by name. Those without a branch here, such as sysfiles and sysusers,
        // stay empty because their rows are read later by currentRows. sysreferences and
        // sysforeignkeys share a builder and differ in the flag.
        for (SampleObject &t : tables) {
            if (t.name == u"sysobjects")
                t.rows = sysobjectsRows(facts);
            else if (t.name == u"syscolumns")
                t.rows = syscolumnsRows(facts, numbers, tables);
            else if (t.name == u"systypes")
                t.rows = systypesRows(facts, numbers);
            else if (t.name == u"sysindexes")
                t.rows = sysindexesRows(facts);
            else if (t.name == u"syscomments")
                t.rows = syscommentsRows(facts);
            else if (t.name == u"sysreferences" || t.name == u"sysforeignkeys")
                t.rows = referencesRows(facts, t.name == u"sysforeignkeys");
            else if (t.name == u"sysconstraints")
                t.rows = sysconstraintsRows(facts);
            else if (t.name == u"syssegments")
                t.rows = {{0, QStringLiteral("system"), 0},
                          {1, QStringLiteral("default"), 1},
                          {2, QStringLiteral("logsegment"), 0}};
            // Done for all tables in one place, so the builders need not care about padding or the
            // text form of dates and binary values.
            for (QVariantList &row : t.rows)
                row = engineRow(t.columns, row);
        }
        // The views are computed completely before the loop starts, so appending to the list they
        // were derived from does no harm. They come after the syscolumns rows and are therefore
        // not among the system tables those rows describe.
        for (SampleObject &view : informationSchemaViews(facts, numbers, tables)) {
            for (QVariantList &row : view.rows)
                row = engineRow(view.columns, row);
            tables << view;
        }
        install(db, tables);
    }
    // A catalogue without a master still gets one, so that the tables of the whole server have a
    // place to be found. It holds the server's own tables and the system types, but no sysobjects
    // or syscolumns.
    if (!out.database(QStringLiteral("master"))) {
        SampleDatabase master;
        master.name = QStringLiteral("master");
        QList<SampleObject> tables;
        for (const SampleObject &t : emptyDatabaseTables()) {
            if (t.name == u"sysdatabases" || t.name == u"sysfiles" || t.name == u"sysfilegroups")
                tables << t;
            if (t.name == u"systypes") {
                SampleObject types = t;
                // The new master has no domains, so the type rows need neither its users nor
                // domain numbers, and the creation date can stay empty because systypes does not
                // show it.
                const DatabaseFacts facts{master, version, QString(), collationOf(master.name)};
                for (const QVariantList &row : systypesRows(facts, {}))
                    types.rows << engineRow(types.columns, row);
                tables << types;
            }
        }
        // Columns alone; the logins and processes are fetched by currentRows when they are asked
        // for.
        tables << table("syslogins", sysloginsTable(state.security, version).columns)
               << table("sysprocesses", sysprocessesTable(state.monitor, asked).columns);
        install(master, tables);
        // Added after install, since the list takes a copy and later changes to the local object
        // would be lost.
        out.databases << master;
    }
    return out;
}

bool changesWhileRunning(const QString &table)
{
    // Accepts the name in any case. True means that the rows have to come from currentRows, as the
    // catalogue's copy of the table is empty or out of date.
    return changingTables().contains(table.toLower());
}

QList<QVariantList> currentRows(const ServerState &state, const SampleDatabase &database, const QString &name,
                                const Request &request)
{
    // The table must exist in the given database as a system table of dbo. This keeps a user table
    // that happens to have such a name from being answered with server data.
    const SampleObject *t = database.object(QStringLiteral("dbo"), name);
    if (!t || t->xtype != u"S")
        return {};
    const QString which = name.toLower();
    QList<QVariantList> rows;
    // Tries the security and monitor tables first and then those of the store. A system table that
    // is in neither group gives an empty list.
    if (const std::optional<SystemTable> own = ownTable(state, database.name, which, request)) {
        for (const Row &row : own->rows)
            rows << row;
    } else if (which == u"sysdatabases") {
        rows = sysdatabasesRows(state, request.version);
    } else if (which == u"sysfiles" || which == u"sysfilegroups") {
        // Held until the rows are finished, because sysfilesRows reads the stored database through
        // a pointer into the store. A database that the store does not know gives no rows.
        std::lock_guard lock(state.store->mutex);
        if (const StoreDatabase *d = state.store->database(database.name))
            rows = sysfilesRows(*d, which == u"sysfilegroups");
    }
    // Uses the columns that were installed in the catalogue, so these must have been built for the
    // same version as the request, or values and columns would not line up.
    for (QVariantList &row : rows)
        row = engineRow(t->columns, row);
    return rows;
}

bool isInformationSchemaView(const QString &name, ServerVersion version)
{
    const QString n = name.toUpper();
    // The test for version 7.0 comes first, since the set holds the names of 2000, including these
    // three.
    if (version == ServerVersion::Sql70 &&
        (n == u"ROUTINES" || n == u"ROUTINE_COLUMNS" || n == u"PARAMETERS"))
        return false;
    return informationSchemaNames().contains(n);
}

bool isSystemTableName(const QString &name, const QString &database)
{
    // Names that count as system tables in whatever database is asked about. The set is wider than
    // what is built here: sysdepends and sysindexkeys, for example, are recognised although
    // emptyDatabaseTables does not make them, which lets a caller tell them from a misspelt name.
    static const QSet<QString> everyDatabase{
        "syscolumns",    "syscomments",  "sysconstraints", "sysdepends",          "sysfilegroups",
        "sysfiles",      "sysfiles1",    "sysforeignkeys", "sysfulltextcatalogs", "sysfulltextnotify",
        "sysindexes",    "sysindexkeys", "sysmembers",     "sysobjects",          "syspermissions",
        "sysproperties", "sysprotects",  "sysreferences",  "syssegments",         "systypes",
        "sysusers"};
    // Tables of the server as a whole, recognised in master alone: syslogins counts there but is
    // an unknown name in another database.
    static const QSet<QString> master{"sysaltfiles",   "syscacheobjects", "syscharsets",  "sysconfigures",
                                      "syscurconfigs", "sysdatabases",    "sysdevices",   "syslanguages",
                                      "syslockinfo",   "syslogins",       "sysmessages",  "sysoledbusers",
                                      "sysopentapes",  "sysperfinfo",     "sysprocesses", "sysremotelogins",
                                      "sysservers",    "sysxlogins"};
    const QString n = name.toLower();
    return everyDatabase.contains(n) ||
           (master.contains(n) && database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0);
}

Reply notHeld(const QString &name, int line)
{
    // The sample's refusal of valid Transact-SQL that it does not run (severity 16).
    return Reply().error(
        50000, QStringLiteral("The system table %1 is not supported by the sample server.").arg(name), 16, 1,
        line);
}

Reply adHocUpdate(int line)
{
    // Error 259 with SQL Server's own wording, so a client sees what a server with its default
    // settings would answer to a direct change of a system table.
    return Reply().error(259,
                         QStringLiteral("Ad hoc updates to system catalogs are not enabled. The system "
                                        "administrator must reconfigure SQL Server to allow this."),
                         16, 1, line);
}

} // namespace Standin::SampleSystemTables

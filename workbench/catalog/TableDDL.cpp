#include "workbench/catalog/TableDDL.h"

#include "db/Connection.h"
#include "workbench/catalog/MSObject.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/shell/VarNull.h"

namespace
{

QString textOf(const QVariant &value)
{
    return TrimText(VarToStrNull(value));
}

// A name the server gave, in brackets as it stands: blanks and brackets are part of it.
QString nameOf(const QVariant &value)
{
    return db::quoteIdentifier(VarToStrNull(value));
}

// ASCII letters upper-cased, every other character as it stands.
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return out;
}

bool isLengthType(const QString &upperName)
{
    static const QStringList words =
        QStringLiteral("CHAR,NCHAR,VARCHAR,NCHAR,NVARCHAR,BINARY,VARBINARY").split(u',');
    return words.contains(upperName);
}

bool isPrecisionType(const QString &upperName)
{
    return upperName == QLatin1String("NUMERIC") || upperName == QLatin1String("DECIMAL");
}

// A cascade column of sp_MStablekeys: a bit or a number; on when it is not 0.
bool flagOn(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return textOf(value) != QLatin1String("0");
}

db::ObjectName withOwner(const db::ObjectName &table)
{
    return table.owner.isEmpty() ? db::ObjectName(QStringLiteral("dbo"), table.name) : table;
}

QString tableText(const db::ObjectName &table)
{
    return table.quoted();
}

// Adds "," to the current last line, as each item after the columns does before its own line.
void separate(QStringList &lines)
{
    if (!lines.isEmpty())
        lines.last() += u',';
}

// The bracketed columns of one numbered group of an sp_MStablekeys row ("cKeyCol1"...), each
// followed by ",", the last character made a blank.
QString keyColumnGroup(const db::Recordset &rs, const QString &prefix, const QString &start)
{
    QString text = start;
    for (int k = 1; k <= MaxIndexKeys; ++k) {
        const int col = rs.fieldIndex(prefix + QString::number(k));
        if (col < 0)
            continue;
        const QString name = VarToStrNull(rs.value(col));
        if (!name.isEmpty())
            text += db::quoteIdentifier(name) + u',';
    }
    text[text.size() - 1] = u' ';
    return text + u')';
}

QString keyStatement(const db::ObjectName &table, const QString &tail)
{
    return QStringLiteral(
               "select si.name as name,  (case  when (si.status & 16) > 0 then 1 else 0 end) as isclust, "
               "si.keycnt as keycnt, si.indid as indid from sysindexes si left join sysobjects so on "
               "so.id = si.id where  si.indid > 0 and  si.indid < 255 and so.xtype <> 'S' and so.id = "
               "OBJECT_ID(%1) and ")
               .arg(table.literal()) +
           tail;
}

QString clusteringWord(const db::Recordset &rs)
{
    return VarToIntNull(rs.value(QStringLiteral("isclust")), 0) == 1 ? QStringLiteral("CLUSTERED")
                                                                     : QStringLiteral("NONCLUSTERED");
}

QString keyColumnList(db::Connection &connection, const db::ObjectName &table, const db::Recordset &rs)
{
    return GetIndexColumnList(connection, table, VarToIntNull(rs.value(QStringLiteral("indid")), 0),
                              VarToIntNull(rs.value(QStringLiteral("keycnt")), 0));
}

// "EXEC sp_bindrule N'[owner].[name]', N'[domain]'" for the object the statement finds.
void addBinding(db::Connection &connection, const QString &sql, const QString &procedure,
                const QString &domain, QStringList &lines)
{
    const db::RecordsetPtr rs = connection.openQuery(sql);
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    lines << QStringLiteral("EXEC %1 N'%2', N'%3'")
                 .arg(procedure,
                      QuoteSqlText(
                          db::ObjectName(VarToStrNull(rs->value(1)), VarToStrNull(rs->value(0))).quoted()),
                      QuoteSqlText(db::quoteIdentifier(domain)));
}

// The system's own data types; any other type of a column is a user-defined type.
bool isSystemType(const QString &name)
{
    static const QStringList types = {
        "bigint",      "binary",   "bit",  "char",          "datetime", "decimal",
        "float",       "image",    "int",  "money",         "nchar",    "ntext",
        "numeric",     "nvarchar", "real", "smalldatetime", "smallint", "smallmoney",
        "sql_variant", "sysname",  "text", "timestamp",     "tinyint",  "uniqueidentifier",
        "varbinary",   "varchar"};
    return types.contains(name, Qt::CaseInsensitive);
}

// The items of a table's parentheses: each line without its separating comma, which is added
// to every item but the last when they are appended.
void appendItems(QStringList &Lines, const QStringList &items)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        Lines << (i + 1 < items.size() ? items.at(i) + u',' : items.at(i));
}

void columnsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                const TablePartFilter &holdBack, QList<TablePart> &heldBack)
{
    QString identity;
    if (const db::RecordsetPtr rs = Connection.openQuery(IdentityStatement(TableName));
        rs && rs->isOpen() && !rs->eof() && rs->fieldCount() > 1 && !rs->isNull(1)) {
        identity = QStringLiteral(" IDENTITY(%1,%2)").arg(textOf(rs->value(1)), textOf(rs->value(0)));
    }
    const db::RecordsetPtr rs = Connection.openQuery(ColumnsStatement(TableName));
    if (!rs || !rs->isOpen())
        return;
    QStringList items;
    for (rs->first(); !rs->eof(); rs->next()) {
        const QString column = VarToStrNull(rs->value(QStringLiteral("name")));
        const QString computed = VarToStrNull(rs->value(QStringLiteral("cmpt")));
        if (!computed.isEmpty() && holdBack) {
            const TablePart part{TablePart::ComputedColumn, column, computed};
            if (holdBack(part)) {
                heldBack << part;
                continue;
            }
        }
        QString line = QStringLiteral("%1").arg(db::quoteIdentifier(column), -35);
        if (!computed.isEmpty()) {
            line += QStringLiteral(" AS ") + computed;
        } else {
            // A user-defined type is written as it is stored, in brackets: upper-cased or bare it
            // names another type on a case-sensitive server, or none at all.
            const QString type = textOf(rs->value(QStringLiteral("type")));
            line +=
                u' ' +
                (isSystemType(type)
                     ? FieldTypeText(rs->value(QStringLiteral("type")), rs->value(QStringLiteral("len")),
                                     rs->value(QStringLiteral("scale")), rs->value(QStringLiteral("pres")))
                     : db::quoteIdentifier(VarToStrNull(rs->value(QStringLiteral("type")))));
        }
        if (IsIdentityColumn(Connection, TableName, column))
            line += identity;
        const QString dflt = textOf(rs->value(QStringLiteral("dflt")));
        if (!dflt.isEmpty()) {
            // A default constraint keeps its name.
            const QString name = rs->fieldIndex(QStringLiteral("dfltname")) < 0
                                     ? QString()
                                     : VarToStrNull(rs->value(QStringLiteral("dfltname")));
            if (!name.isEmpty())
                line += QStringLiteral(" CONSTRAINT ") + db::quoteIdentifier(name);
            line += QStringLiteral(" DEFAULT ") + dflt;
        }
        if (VarToStrNull(rs->value(QStringLiteral("isnull"))) != QLatin1String("YES"))
            line += QStringLiteral(" NOT NULL");
        items << line;
    }
    appendItems(Lines, items);
}

void checksDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
               const TablePartFilter &holdBack, QList<TablePart> &heldBack)
{
    const db::RecordsetPtr rs = Connection.openQuery(CheckConstraintsStatement(TableName));
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    QStringList items;
    for (rs->first(); !rs->eof(); rs->next()) {
        const TablePart part{TablePart::Check, VarToStrNull(rs->value(QStringLiteral("name"))),
                             VarToStrNull(rs->value(QStringLiteral("src")))};
        if (holdBack && holdBack(part)) {
            heldBack << part;
            continue;
        }
        items << QStringLiteral("CONSTRAINT ") + db::quoteIdentifier(part.name) + QStringLiteral(" CHECK ") +
                     TrimText(part.text);
    }
    if (items.isEmpty())
        return;
    separate(Lines);
    appendItems(Lines, items);
}

} // namespace

QString IdentityStatement(const db::ObjectName &Table)
{
    return QStringLiteral("select IDENT_INCR(%1), IDENT_SEED(%1)").arg(Table.literal());
}

QString ColumnsStatement(const db::ObjectName &Table)
{
    // The default's own name comes with its text, so that a named default keeps its name.
    return QStringLiteral(
               "select c.id, name, colorder as pos, case isnullable when 0 then 'NO' else 'YES' end as "
               "isnull, (select text from syscomments where id = cdefault and text not like '%create "
               "default%' ) as dflt, object_name(cdefault) as dfltname, (case  when xusertype in (231, "
               "239) then length/2 else length end) as len, xscale as scale, xprec as pres, "
               "type_name(xusertype) as type, (select text from syscomments where id = c.id and "
               "number=c.colorder) as cmpt from syscolumns c (nolock)where id = object_id(") +
           Table.literal() + u')';
}

QString IsIdentityStatement(const db::ObjectName &Table, const QString &Column)
{
    return QStringLiteral("select COLUMNPROPERTY( OBJECT_ID(%1),%2,'IsIdentity')")
        .arg(Table.literal(), db::quoteLiteral(Column));
}

QString CheckConstraintsStatement(const db::ObjectName &Table)
{
    return QStringLiteral(
               "select cc.CONSTRAINT_NAME as name, cc.CHECK_CLAUSE as src from "
               "INFORMATION_SCHEMA.CHECK_CONSTRAINTS cc left join "
               "INFORMATION_SCHEMA.CONSTRAINT_TABLE_USAGE cu on cu.CONSTRAINT_NAME = cc.CONSTRAINT_NAME "
               "where cu.TABLE_NAME = %1 and cu.TABLE_SCHEMA = %2")
        .arg(db::quoteLiteral(Table.name), db::quoteLiteral(Table.owner));
}

QString PrimaryKeyStatement(const db::ObjectName &Table)
{
    return keyStatement(Table, QStringLiteral("(si.status & 2048) > 0 "));
}

QString UniqueKeysStatement(const db::ObjectName &Table)
{
    // The indexes of UNIQUE constraints only: a plain unique index stays an index.
    return keyStatement(Table, QStringLiteral("(si.status & 4096) > 0 order by si.name"));
}

QString ForeignKeysStatement(const db::ObjectName &Table)
{
    return QStringLiteral("sp_MStablekeys N'%1', null, 8").arg(QuoteSqlText(Table.quoted()));
}

QString DomainStatement(const QString &DomainName)
{
    return QStringLiteral(
               "select DOMAIN_NAME as name, DATA_TYPE as type, CHARACTER_MAXIMUM_LENGTH as len, "
               "NUMERIC_PRECISION as prec, NUMERIC_SCALE as scale, allownulls as isnull from "
               "INFORMATION_SCHEMA.DOMAINS  i left join systypes s on i.DOMAIN_NAME = s.name where "
               "DOMAIN_NAME = %1 ")
        .arg(db::quoteLiteral(DomainName));
}

QString DomainRuleStatement(const QString &DomainName)
{
    return QStringLiteral("select o.name, (select name from sysusers where uid = o.uid)\r\n"
                          "from sysobjects o where o.id = (select domain from systypes where name = %1)")
        .arg(db::quoteLiteral(DomainName));
}

QString DomainDefaultStatement(const QString &DomainName)
{
    return QStringLiteral("select o.name, (select name from sysusers where uid = o.uid)\r\n"
                          "from sysobjects o where o.id = (select tdefault from systypes where name = %1)")
        .arg(db::quoteLiteral(DomainName));
}

void GetTableDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                 bool WithForeignKeys, bool WithUnique)
{
    QList<TablePart> none;
    GetTableDDL(Connection, TableName, Lines, WithForeignKeys, WithUnique, {}, none);
}

void GetTableDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                 bool WithForeignKeys, bool WithUnique, const TablePartFilter &HoldBack,
                 QList<TablePart> &HeldBack)
{
    const db::ObjectName table = withOwner(TableName);
    Lines.clear();
    Lines << QStringLiteral("CREATE TABLE ") + tableText(table);
    Lines << QStringLiteral("(");
    columnsDDL(Connection, table, Lines, HoldBack, HeldBack);
    checksDDL(Connection, table, Lines, HoldBack, HeldBack);
    GetPrimaryKeyDDL(Connection, table, Lines);
    if (WithUnique)
        GetUniqueConstraintsDDL(Connection, table, Lines);
    Lines << QStringLiteral(");");
    if (WithForeignKeys)
        GetForeignKeysDDL(Connection, table, Lines);
}

QString AddTablePartStatement(const db::ObjectName &Table, const TablePart &Part)
{
    const QString head =
        QStringLiteral("ALTER TABLE ") + tableText(withOwner(Table)) + QStringLiteral(" ADD ");
    if (Part.kind == TablePart::ComputedColumn)
        return head + db::quoteIdentifier(Part.name) + QStringLiteral(" AS ") + Part.text;
    return head + QStringLiteral("CONSTRAINT ") + db::quoteIdentifier(Part.name) + QStringLiteral(" CHECK ") +
           TrimText(Part.text);
}

void GetColumnsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines)
{
    QList<TablePart> none;
    columnsDDL(Connection, TableName, Lines, {}, none);
}

bool IsIdentityColumn(db::Connection &Connection, const db::ObjectName &TableName, const QString &ColumnName)
{
    const db::RecordsetPtr rs = Connection.openQuery(IsIdentityStatement(TableName, ColumnName));
    return rs && rs->isOpen() && !rs->eof() && !rs->isNull(0) && VarToIntNull(rs->value(0), 0) == 1;
}

void GetCheckConstraintsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines)
{
    QList<TablePart> none;
    checksDDL(Connection, TableName, Lines, {}, none);
}

void GetPrimaryKeyDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines)
{
    const db::RecordsetPtr rs = Connection.openQuery(PrimaryKeyStatement(TableName));
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    rs->first();
    separate(Lines);
    Lines << QStringLiteral("CONSTRAINT ") + nameOf(rs->value(QStringLiteral("name"))) +
                 QStringLiteral(" PRIMARY KEY ") + clusteringWord(*rs) + QStringLiteral(" ( ") +
                 keyColumnList(Connection, TableName, *rs) + u')';
}

void GetUniqueConstraintsDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines)
{
    const db::RecordsetPtr rs = Connection.openQuery(UniqueKeysStatement(TableName));
    if (!rs || !rs->isOpen())
        return;
    for (rs->first(); !rs->eof(); rs->next()) {
        separate(Lines);
        Lines << QStringLiteral("CONSTRAINT ") + nameOf(rs->value(QStringLiteral("name"))) +
                     QStringLiteral(" UNIQUE ") + clusteringWord(*rs) + u'(' +
                     keyColumnList(Connection, TableName, *rs) + u')';
    }
}

void GetForeignKeysDDL(db::Connection &Connection, const db::ObjectName &TableName, QStringList &Lines,
                       QList<ForeignKeyTarget> *Targets)
{
    const db::ObjectName table = withOwner(TableName);
    const db::RecordsetPtr rs = Connection.openQuery(ForeignKeysStatement(table));
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    Lines << QStringLiteral("/*-------- Foreign Keys-----------------*/");
    const int updateCascade = rs->fieldIndex(QStringLiteral("cUpdateCascade"));
    const int deleteCascade = rs->fieldIndex(QStringLiteral("cDeleteCascade"));
    const int refKey = rs->fieldIndex(QStringLiteral("cRefKey"));
    for (rs->first(); !rs->eof(); rs->next()) {
        if (Targets) {
            Targets->append({db::ObjectName::parse(textOf(rs->value(QStringLiteral("cRefTable")))),
                             refKey < 0 ? QString() : VarToStrNull(rs->value(refKey))});
        }
        Lines << QStringLiteral("ALTER TABLE ") + tableText(table);
        Lines << keyColumnGroup(*rs, QStringLiteral("cKeyCol"),
                                QStringLiteral("    ADD CONSTRAINT ") +
                                    nameOf(rs->value(QStringLiteral("cName"))) +
                                    QStringLiteral(" FOREIGN KEY( "));
        Lines << keyColumnGroup(*rs, QStringLiteral("cRefCol"),
                                QStringLiteral("    REFERENCES ") +
                                    textOf(rs->value(QStringLiteral("cRefTable"))) + QStringLiteral(" ( "));
        if (updateCascade >= 0) {
            Lines << (flagOn(rs->value(updateCascade)) ? QStringLiteral("    ON UPDATE CASCADE")
                                                       : QStringLiteral("    ON UPDATE NO ACTION"));
        }
        if (deleteCascade >= 0) {
            Lines << (flagOn(rs->value(deleteCascade)) ? QStringLiteral("    ON DELETE CASCADE")
                                                       : QStringLiteral("    ON DELETE NO ACTION"));
        }
        Lines.last() += u';';
    }
}

void GetDomainDDL(db::Connection &Connection, const db::ObjectName &DomainName, QStringList &Lines)
{
    const QString name = DomainName.name;
    const db::RecordsetPtr rs = Connection.openQuery(DomainStatement(name));
    if (!rs || !rs->isOpen() || rs->eof())
        return;
    rs->first();
    const QString type = textOf(rs->value(QStringLiteral("type")));
    const QString upper = asciiUpper(type);
    QString line = QStringLiteral("EXEC sp_addtype N'") + QuoteSqlText(name) + QStringLiteral("', N'") +
                   QuoteSqlText(type);
    // A length belongs to the character and binary types, a precision and scale to numeric and
    // decimal: int, money or text get neither, whatever the view reports for them.
    if (isLengthType(upper) && !rs->isNull(rs->fieldIndex(QStringLiteral("len")))) {
        line += u'(' + textOf(rs->value(QStringLiteral("len"))) + QStringLiteral(")', N'");
    } else if (isPrecisionType(upper) && !rs->isNull(rs->fieldIndex(QStringLiteral("prec")))) {
        line += u'(' + textOf(rs->value(QStringLiteral("prec"))) + QStringLiteral(", ") +
                textOf(rs->value(QStringLiteral("scale"))) + QStringLiteral(")', N'");
    } else {
        line += QStringLiteral("', N'");
    }
    const QVariant allowNulls = rs->value(QStringLiteral("isnull"));
    line +=
        !allowNulls.isNull() && flagOn(allowNulls) ? QStringLiteral("null'") : QStringLiteral("not null'");
    if (!DomainName.owner.isEmpty() && DomainName.owner != QLatin1String("dbo"))
        line += QStringLiteral(", '") + QuoteSqlText(DomainName.owner) + u'\'';
    Lines << line;
    addBinding(Connection, DomainRuleStatement(name), QStringLiteral("sp_bindrule"), name, Lines);
    addBinding(Connection, DomainDefaultStatement(name), QStringLiteral("sp_bindefault"), name, Lines);
}

QString FormatSqlType(const QString &TypeName, int Len, int Scale, int Prec)
{
    const QString name = asciiUpper(TrimText(TypeName));
    if (isLengthType(name))
        return QStringLiteral("%1(%2)").arg(name).arg(Len);
    if (isPrecisionType(name))
        return QStringLiteral("%1(%2, %3)").arg(name).arg(Prec).arg(Scale);
    return name;
}

QString FieldTypeText(const QVariant &TypeField, const QVariant &LenField, const QVariant &ScaleField,
                      const QVariant &PrecField)
{
    return FormatSqlType(VarToStrNull(TypeField), VarToIntNull(LenField, 0), VarToIntNull(ScaleField, 0),
                         VarToIntNull(PrecField, 0));
}

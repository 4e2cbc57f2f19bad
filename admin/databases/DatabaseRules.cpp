#include "admin/databases/DatabaseRules.h"

#include "db/ConnectionString.h"
#include "db/ObjectName.h"
#include "workbench/catalog/MSObject.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace
{

const QString CrLf = QStringLiteral("\r\n");

double readNumber(const QString &text, bool *ok)
{
    // The sizes come from the server with "." decimals; the ids are whole numbers.
    return text.trimmed().toDouble(ok);
}

} // namespace

QString DatabaseListQuery()
{
    return QStringLiteral(
        "select d.name, d.dbid, d.crdate, d.filename, isnull(l.name, '<N/A>') as owner, d.status "
        "from master..sysdatabases d left join master..syslogins l on  d.sid=l.sid order by d.name");
}

QString DBStatusText(const QVariant &Status)
{
    if (Status.isNull() || !Status.isValid())
        return {};
    static const QList<QPair<qint64, const char *>> bits{
        {32, "loading,"},           {64, "pre recovery,"},
        {128, "recovering,"},       {256, "not_recovered,"},
        {512, "offline,"},          {1024, "read_only,"},
        {2048, "dbo_use_only,"},    {4096, "single_user,"},
        {32768, "emergency mode,"}, {1073741824, "cleanly shutdown"}};
    const qint64 status = Status.toLongLong();
    QString text;
    for (const auto &[bit, name] : bits) {
        if (status & bit)
            text += QLatin1String(name);
    }
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

bool DatabaseSkipped(const QVariant &status)
{
    return !status.isNull() && status.isValid() && (status.toLongLong() & (512 | 1073741824)) != 0;
}

QString DatabaseSizeQuery(const QString &name)
{
    return QStringLiteral("SELECT %1, str(SUM(convert(dec(15), size))*(select low from master.dbo.spt_values"
                          "\twhere type = 'E' and number = 1) / 1048576,10,2)+ ' MB' FROM %2.dbo.sysfiles")
        .arg(db::quoteLiteral(name), db::quoteIdentifier(name));
}

QString LogSpaceQuery()
{
    return QStringLiteral("DBCC SQLPERF ( LOGSPACE )");
}

QString SizeCellText(const QString &serverText)
{
    QString text = serverText;
    return text.remove(QStringLiteral("MB"), Qt::CaseInsensitive);
}

QString DropDatabaseStatement(const QString &name)
{
    return QStringLiteral("DROP DATABASE ") + db::quoteIdentifier(name);
}

QString DetachDatabaseStatement(const QString &name, bool runUpdateStatistics)
{
    return QStringLiteral("sp_detach_db %1, '%2'")
        .arg(db::quoteLiteral(name), runUpdateStatistics ? QStringLiteral("False") : QStringLiteral("True"));
}

QString TrimLogStatement(const QString &name)
{
    return QStringLiteral("BACKUP LOG ") + db::quoteIdentifier(name) + QStringLiteral(" WITH TRUNCATE_ONLY");
}

QString DatabaseDateText(const QDateTime &created)
{
    return QLocale().toString(created, QLocale::ShortFormat);
}

bool DatabaseCellSortsAfter(int column, const QString &first, const QString &second)
{
    switch (column) {
    case DbColDbid:
    case DbColSize:
    case DbColLogSize:
    case DbColLogUsed: {
        bool ok1 = false;
        bool ok2 = false;
        const double a = readNumber(first, &ok1);
        const double b = readNumber(second, &ok2);
        return ok1 && ok2 && a > b;
    }
    case DbColCreated: {
        const QDateTime a = QLocale().toDateTime(first, QLocale::ShortFormat);
        const QDateTime b = QLocale().toDateTime(second, QLocale::ShortFormat);
        return a.isValid() && b.isValid() && a > b;
    }
    default:
        return first.toUpper() > second.toUpper();
    }
}

// ---- new database

QString MasterFileQuery()
{
    return QStringLiteral("select filename from master..sysdatabases where name = 'master'");
}

QString WithTrailingBackslash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char(':')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('\\');
}

QString DataFolderOf(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('\\'));
    const qsizetype colon = fileName.lastIndexOf(QLatin1Char(':'));
    const qsizetype end = std::max(slash, colon);
    if (end < 0)
        return {};
    // "C:x.mdf" has the folder "C:"; a lone drive gets its backslash.
    QString folder = fileName.left(end + (end == colon ? 1 : 0));
    if (folder.endsWith(QLatin1Char(':')))
        return folder + QLatin1Char('\\');
    return WithTrailingBackslash(folder);
}

QString FileSpecText(const DbFileSpec &file)
{
    QString text = QStringLiteral("(NAME=") + BracketName(file.FNAME) + QStringLiteral(",FILENAME=") +
                   db::quoteLiteral(file.LOC) + QStringLiteral(",SIZE=") + QString::number(file.SIZE);
    if (file.AUTOGR) {
        text += file.ISMAX ? QStringLiteral(", MAXSIZE=UNLIMITED,")
                           : QStringLiteral(", MAXSIZE=") + QString::number(file.MSIZE) + QLatin1Char(',');
        text += QStringLiteral("FILEGROWTH=") + QString::number(file.GSIZE) +
                (file.ISMEG ? QStringLiteral("MB") : QStringLiteral("%"));
    } else {
        // Without the clause the server would grow the file by its default 10 %.
        text += QStringLiteral(", FILEGROWTH=0");
    }
    return text + QLatin1Char(')') + CrLf;
}

QString CreateDatabaseStatement(const QString &name, const QList<DbFileSpec> &data,
                                const QList<DbFileSpec> &log)
{
    const auto isPrimary = [](const QString &group) { return group.toUpper() == QLatin1String("PRIMARY"); };
    QString text = QStringLiteral("CREATE DATABASE ") + BracketName(name) + QStringLiteral(" ON ") + CrLf;
    QStringList primary;
    QStringList groups;
    for (const DbFileSpec &file : data) {
        if (isPrimary(file.FGROUP))
            primary << FileSpecText(file);
        else if (!groups.contains(file.FGROUP, Qt::CaseInsensitive))
            groups << file.FGROUP;
    }
    text += QStringLiteral("PRIMARY") + CrLf + primary.join(QLatin1Char(','));
    for (const QString &group : groups) {
        QStringList clauses;
        for (const DbFileSpec &file : data) {
            if (file.FGROUP.compare(group, Qt::CaseInsensitive) == 0)
                clauses << FileSpecText(file);
        }
        text += QLatin1Char(',') + CrLf + QStringLiteral("FILEGROUP ") + BracketName(group) + CrLf +
                clauses.join(QLatin1Char(','));
    }
    if (!log.isEmpty()) {
        QStringList clauses;
        for (const DbFileSpec &file : log)
            clauses << FileSpecText(file);
        text += QStringLiteral("LOG ON") + CrLf + clauses.join(QLatin1Char(','));
    }
    return text;
}

// ---- rename, on/offline, attach

QString RenameListQuery(const QString &sessionDatabase)
{
    return QStringLiteral("select name from sysdatabases where name <> %1 order by name")
        .arg(db::quoteLiteral(sessionDatabase));
}

QString MasterConnectionString(const QString &sessionString)
{
    db::ConnectionString copy(sessionString);
    if (!copy.isOdbc()) {
        copy.setValue(QStringLiteral("Initial Catalog"), QStringLiteral("master"));
        return copy.toString();
    }
    // The driver's own string keeps the driver's quoting.
    copy.setValue(QStringLiteral("DATABASE"), QStringLiteral("master"));
    QStringList parts;
    for (const QString &key : copy.keys())
        parts << key + QLatin1Char('=') + db::ConnectionString::quoteOdbcValue(copy.value(key));
    return parts.join(QLatin1Char(';'));
}

QList<RenameStep> RenameSteps(const QString &oldName, const QString &newName)
{
    return {{QStringLiteral("Switching DB into single user mode."),
             QStringLiteral("sp_dboption %1 , 'single user', 'true'").arg(db::quoteLiteral(oldName))},
            {QStringLiteral("Renaming DataBase."),
             QStringLiteral("sp_renamedb %1,%2").arg(db::quoteLiteral(oldName), db::quoteLiteral(newName))},
            {QStringLiteral("Switching DB into multi user mode."),
             QStringLiteral("sp_dboption %1 , 'single user', 'false'").arg(db::quoteLiteral(newName))}};
}

QString OnOffStatement(const QString &name, bool offline)
{
    return QStringLiteral("sp_dboption %1, 'offline','%2' ")
        .arg(db::quoteLiteral(name), offline ? QStringLiteral("true") : QStringLiteral("false"));
}

QString AttachStatement(const QString &name, const QStringList &files)
{
    QString text = QStringLiteral("sp_attach_db @dbname= ") + db::quoteLiteral(name);
    for (qsizetype i = 0; i < files.size(); ++i)
        text += QStringLiteral(", @filename%1 = %2").arg(i + 1).arg(db::quoteLiteral(files.at(i)));
    return text;
}

// ---- backup

QString BackupDatabaseListQuery()
{
    return QStringLiteral("select name from master..sysdatabases order by name");
}

QString LastBackupDirStatement()
{
    return QStringLiteral(
        "master..xp_regread N'HKEY_CURRENT_USER', N'Software\\Microsoft\\MSSQLServer', N'LastBackupFileDir'");
}

QString DataRootStatement()
{
    return QStringLiteral("master..xp_regread N'HKEY_LOCAL_MACHINE', "
                          "N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLDataRoot'");
}

QString BackupStatement(const BackupRequest &request)
{
    QString text = QStringLiteral("BACKUP DATABASE ") + db::quoteIdentifier(request.database) +
                   QStringLiteral(" TO DISK = N'") + db::doubleQuotes(request.path) +
                   QStringLiteral("' WITH ");
    text += request.overwrite ? QStringLiteral(" INIT, ") : QStringLiteral(" NOINIT, ");
    text += QStringLiteral(" NOUNLOAD,");
    if (request.differential)
        text += QStringLiteral(" DIFFERENTIAL,");
    if (!request.name.isEmpty())
        text += QStringLiteral(" NAME = N'") + db::doubleQuotes(request.name) + QStringLiteral("', ");
    if (!request.description.isEmpty())
        text += QStringLiteral(" DESCRIPTION = N'") + db::doubleQuotes(request.description) +
                QStringLiteral("', ");
    return text + QStringLiteral(" NOSKIP, STATS = 10, NOFORMAT");
}

QString MediaContentsBatch(const QString &path)
{
    const QString literal = db::quoteLiteral(path);
    return QStringLiteral(
               "RESTORE LABELONLY FROM DISK=%1  WITH   NOUNLOAD RESTORE HEADERONLY FROM DISK=%1 WITH   "
               "NOUNLOAD")
        .arg(literal);
}

QString BackupTypeName(const QString &Code)
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("1"), QStringLiteral("Database")},
        {QStringLiteral("2"), QStringLiteral("Transaction Log")},
        {QStringLiteral("4"), QStringLiteral("File")},
        {QStringLiteral("5"), QStringLiteral("Differential Database")},
        {QStringLiteral("6"), QStringLiteral("Differential File")}};
    for (const auto &[code, name] : names) {
        if (code == Code)
            return name;
    }
    return QStringLiteral("n/a");
}

QString BackupSizeText(qint64 bytes)
{
    return QString::number(bytes / 1024) + QStringLiteral("KB");
}

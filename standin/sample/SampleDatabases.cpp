// The sample server's answers to the administration windows of databases and backups: the list
// of master..sysdatabases with owners, one database's size, CREATE DATABASE (which takes its
// time for large files), DROP DATABASE, sp_renamedb, sp_dboption with a setting, sp_attach_db and
// sp_detach_db, BACKUP DATABASE and BACKUP LOG, RESTORE LABELONLY and HEADERONLY of a backup
// file, and the registry values of the backup folder, as SQL Server 2000 and 7.0 give them.
// The databases and backup files are the server's store (SampleStore.h, from databases.json),
// which the storage rules share; what the statements change is kept for the server's lifetime,
// and the server's own list of databases follows, so that a created or renamed database can be
// used.

#include "standin/sample/SampleRules.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>

namespace Standin::SampleRules
{

namespace
{

using DbFile = StoreFile;
using Db = StoreDatabase;
using BackupSet = StoreBackupSet;
using BackupFile = StoreBackupFile;
using State = DatabaseStore;

constexpr qint32 Loading = 32;
constexpr qint32 Suspect = 256;
constexpr qint32 Offline = DatabaseOffline;
constexpr qint32 SingleUser = 4096;
constexpr qint32 CleanlyShutdown = 1073741824;

// A name as the statement wrote it: [a]]b] or a bare word.
const QString NamePattern = QStringLiteral("(\\[(?:[^\\]]|\\]\\])*\\]|[^\\s\\[\\],;()]+)");

QString bareName(const QString &written)
{
    if (written.startsWith(QLatin1Char('[')) && written.endsWith(QLatin1Char(']')))
        return written.mid(1, written.size() - 2).replace(QStringLiteral("]]"), QStringLiteral("]"));
    return written;
}

// The text with the inside of every string literal blanked, so that keywords are found only
// outside them; positions stay as they were. A quote inside a bracketed name ([Q'x]) starts no
// literal.
QString maskLiterals(const QString &text)
{
    QString masked = text;
    bool quoted = false, bracketed = false;
    for (qsizetype i = 0; i < masked.size(); ++i) {
        const QChar c = masked.at(i);
        if (bracketed) {
            if (c == QLatin1Char(']') && i + 1 < masked.size() && masked.at(i + 1) == QLatin1Char(']'))
                ++i;
            else if (c == QLatin1Char(']'))
                bracketed = false;
        } else if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (quoted) {
            masked[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('[')) {
            bracketed = true;
        }
    }
    return masked;
}

Reply notFound(const QString &name)
{
    return Reply().error(
        911, QStringLiteral("Could not locate entry in sysdatabases for database '%1'. No entry found "
                            "with that name. Make sure that the name is entered correctly.")
                 .arg(name));
}

Reply offline(const QString &name)
{
    return Reply().error(
        942, QStringLiteral("Database '%1' cannot be opened because it is offline.").arg(name), 14);
}

Reply alreadyExists(const QString &name)
{
    return Reply().error(1801, QStringLiteral("Database '%1' already exists.").arg(name));
}

Columns nameColumn()
{
    return {Column(QStringLiteral("name"), SqlType::NVarChar, 128)};
}

// select name from [master..]sysdatabases [where name <> '...'] order by name: the connect
// popup, the rename dialog and the backup dialog.
Rule nameListRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(QStringLiteral("(?is)\\s*select\\s+name\\s+from\\s+(?:master\\.\\.)?sysdatabases"
                                      "(?:\\s+where\\s+name\\s*<>\\s*%1)?\\s+order\\s+by\\s+name\\s*")
                           .arg(QuotedLiteralPattern))
        .respond([state](const Request &request) {
            const QString except = literalAt(request, 1);
            const bool filtered = request.captures.value(0).contains(QLatin1String("<>"));
            QStringList names;
            {
                std::lock_guard lock(state->mutex);
                for (const Db &d : state->databases) {
                    if (!filtered || d.name.compare(except, Qt::CaseInsensitive) != 0)
                        names << d.name;
                }
            }
            std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
            Rows rows;
            for (const QString &n : names)
                rows.append({n});
            return Reply().resultSet(nameColumn(), rows);
        });
}

// The databases window's list.
Rule databaseListRule(const std::shared_ptr<State> &state)
{
    return Rule::exact(
               QStringLiteral(
                   "select d.name, d.dbid, d.crdate, d.filename, isnull(l.name, '<N/A>') as owner, d.status "
                   "from master..sysdatabases d left join master..syslogins l on  d.sid=l.sid order by "
                   "d.name"))
        .respond([state](const Request &) {
            QList<Db> dbs;
            {
                std::lock_guard lock(state->mutex);
                dbs = state->databases;
            }
            std::sort(dbs.begin(), dbs.end(), [](const Db &a, const Db &b) {
                return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
            });
            Rows rows;
            for (const Db &d : dbs) {
                rows.append({d.name, d.dbid, d.created, d.primaryFile(),
                             d.owner.isEmpty() ? QStringLiteral("<N/A>") : d.owner, d.status});
            }
            return Reply().resultSet({Column(QStringLiteral("name"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("dbid"), SqlType::SmallInt),
                                      Column(QStringLiteral("crdate"), SqlType::DateTime),
                                      Column(QStringLiteral("filename"), SqlType::NVarChar, 260),
                                      Column(QStringLiteral("owner"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("status"), SqlType::Int)},
                                     rows);
        });
}

// Why a database cannot be opened for the request; an empty reply when it can.
Reply cannotOpen(const Db &d, const Request &request)
{
    if (d.status & Offline)
        return offline(d.name);
    if (d.status & Loading)
        return Reply().error(
            927,
            QStringLiteral("Database '%1' cannot be opened. It is in the middle of a restore.").arg(d.name),
            14);
    if (d.status & Suspect)
        return Reply().error(926,
                             QStringLiteral("Database '%1' cannot be opened. It has been marked SUSPECT by "
                                            "recovery. See the SQL Server errorlog for more information.")
                                 .arg(d.name),
                             14);
    if ((d.status & SingleUser) && d.holder != 0 && d.holder != request.connectionId)
        return Reply().error(
            924,
            QStringLiteral("Database '%1' is already open and can only have one user at a time.").arg(d.name),
            14);
    return Reply();
}

// One database's summed file sizes, as the databases window reads them. The catalogue's names
// must stand as the server stores them (lower case), as a case-sensitive server wants them.
Rule sizeRule(const std::shared_ptr<State> &state, const SecurityPtr &security)
{
    return Rule::regex(QStringLiteral("\\s*(?i:SELECT)\\s+%1\\s*,\\s*(?i:str)\\(\\s*(?i:SUM)\\(\\s*(?i:"
                                      "convert)\\(\\s*(?i:dec)\\(15\\),\\s*"
                                      "size\\s*\\)\\s*\\)\\s*\\*\\s*\\(\\s*(?i:select)\\s+low\\s+(?i:from)"
                                      "\\s+master\\.dbo\\.spt_values\\s+"
                                      "(?i:where)\\s+type\\s*=\\s*'E'\\s+(?i:and)\\s+number\\s*=\\s*1\\s*\\)"
                                      "\\s*/\\s*1048576\\s*,\\s*10\\s*,"
                                      "\\s*2\\s*\\)\\s*\\+\\s*' MB'\\s+(?i:FROM)\\s+%2\\.dbo\\.sysfiles\\s*")
                           .arg(QuotedLiteralPattern, NamePattern))
        .respond([state, security](const Request &request) {
            const QString name = bareName(request.captures.value(3));
            std::lock_guard lock(state->mutex);
            const Db *d = state->database(name);
            if (!d)
                return notFound(name);
            if (Reply refused = cannotOpen(*d, request); !refused.isEmpty())
                return refused;
            if (d->owner.compare(request.login, Qt::CaseInsensitive) != 0 &&
                !mayUseDatabase(security, request.login, d->name))
                return Reply().error(916,
                                     QStringLiteral("Server user '%1' is not a valid user in database '%2'.")
                                         .arg(request.login, d->name),
                                     14);
            const double mb = double(d->pages(false) + d->pages(true)) * 8192 / 1048576;
            const bool national = !request.captures.value(1).isEmpty();
            return Reply().resultSet(
                {Column(QString(), national ? SqlType::NVarChar : SqlType::VarChar, 128),
                 Column(QString(), SqlType::VarChar, 13)},
                {{unquote(codePageText(request.captures.value(1), request.captures.value(2))),
                  QStringLiteral("%1 MB").arg(mb, 10, 'f', 2)}});
        });
}

Rule dropRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(QStringLiteral("(?is)\\s*DROP\\s+DATABASE\\s+%1\\s*").arg(NamePattern))
        .respond([state](const Request &request) {
            const QString name = bareName(request.captures.value(1));
            std::lock_guard lock(state->mutex);
            Db *d = state->database(name);
            if (!d) {
                return Reply().error(
                    3701,
                    QStringLiteral("Cannot drop the database '%1', because it does not exist in the system "
                                   "catalog.")
                        .arg(name),
                    11);
            }
            if (d->dbid <= 4)
                return Reply().error(
                    3708, QStringLiteral("Cannot drop the database '%1' because it is a system database.")
                              .arg(d->name));
            if (d->name.compare(request.database, Qt::CaseInsensitive) == 0)
                return Reply().error(
                    3702, QStringLiteral("Cannot drop the database '%1' because it is currently in use.")
                              .arg(d->name));
            Reply reply;
            if (!(d->status & Offline)) {
                for (const DbFile &f : d->files)
                    reply.info(0, QStringLiteral("Deleting database file '%1'.").arg(f.path));
            }
            reply.dropDatabase(d->name);
            state->databases.removeIf([d](const Db &x) { return &x == d; });
            return reply;
        });
}

Rule detachRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(templatePattern(QStringLiteral("sp_detach_db %l , %l")))
        .respond([state](const Request &request) {
            const QString name = literalAt(request, 1);
            const QString skip = literalAt(request, 3);
            std::lock_guard lock(state->mutex);
            Db *d = state->database(name);
            if (!d)
                return noSuchDatabase(name, QStringLiteral("sp_detach_db"));
            if (d->dbid <= 4)
                return Reply().error(7940,
                                     QStringLiteral("System databases master, model, msdb, and tempdb cannot "
                                                    "be detached."));
            if (d->name.compare(request.database, Qt::CaseInsensitive) == 0)
                return Reply().error(
                    3703, QStringLiteral("Cannot detach the database '%1' because it is currently in use.")
                              .arg(d->name));
            if (skip.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 &&
                skip.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
                return cannotAnswer(QStringLiteral("sp_detach_db with @skipchecks = ") + skip);
            Reply reply;
            if (skip.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                if (d->statisticsMs > 0)
                    reply.delay(d->statisticsMs);
                reply.info(0, QStringLiteral("Running UPDATE STATISTICS on all tables"));
            }
            reply.dropDatabase(d->name);
            state->detached.prepend(*d);
            state->databases.removeIf([d](const Db &x) { return &x == d; });
            return reply;
        });
}

Rule attachRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(
               QStringLiteral("(?is)\\s*sp_attach_db\\s+@dbname\\s*=\\s*%1((?:\\s*,\\s*@filename\\d+\\s*=\\s*"
                              "N?'(?:[^']|'')*')*)\\s*")
                   .arg(QuotedLiteralPattern))
        .respond([state](const Request &request) {
            const QString name = literalAt(request, 1);
            static const QRegularExpression fileArg(
                QStringLiteral("@filename(\\d+)\\s*=\\s*%1").arg(QuotedLiteralPattern));
            QStringList paths;
            for (auto it = fileArg.globalMatch(request.captures.value(3)); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                paths << unquote(codePageText(m.captured(2), m.captured(3)));
            }
            std::lock_guard lock(state->mutex);
            if (state->database(name))
                return alreadyExists(name);
            if (paths.isEmpty())
                return Reply().error(
                    8145, QStringLiteral("@filename1 is not a parameter for procedure sp_attach_db."));
            for (qsizetype i = 0; i < state->detached.size(); ++i) {
                Db found = state->detached.at(i);
                if (found.primaryFile().compare(paths.first(), Qt::CaseInsensitive) != 0)
                    continue;
                found.name = name;
                found.dbid = state->nextDbid();
                found.status &= ~(Offline | CleanlyShutdown | SingleUser);
                if (found.owner.isEmpty())
                    found.owner = request.login;
                state->detached.removeAt(i);
                state->databases.append(found);
                return Reply().addDatabase(name);
            }
            return Reply().error(
                5105, QStringLiteral("Device activation error. The physical file name '%1' may be incorrect.")
                          .arg(paths.first()));
        });
}

Rule truncateLogRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(
               QStringLiteral("(?is)\\s*BACKUP\\s+LOG\\s+%1\\s+WITH\\s+TRUNCATE_ONLY\\s*").arg(NamePattern))
        .respond([state](const Request &request) {
            const QString name = bareName(request.captures.value(1));
            std::lock_guard lock(state->mutex);
            const Db *d = state->database(name);
            if (!d)
                return notFound(name);
            if (d->status & Offline)
                return offline(d->name);
            return Reply();
        });
}

Rule masterFileRule(const std::shared_ptr<State> &state)
{
    return Rule::exact(QStringLiteral("select filename from master..sysdatabases where name = 'master'"))
        .respond([state](const Request &) {
            std::lock_guard lock(state->mutex);
            const Db *master = state->database(QStringLiteral("master"));
            return Reply().resultSet({Column(QStringLiteral("filename"), SqlType::NVarChar, 260)},
                                     master ? Rows{{master->primaryFile()}} : Rows());
        });
}

Rule createRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(QStringLiteral("(?is)\\s*CREATE\\s+DATABASE\\s+%1\\s+ON\\s+(.*)").arg(NamePattern))
        .respond([state](const Request &request) {
            const QString name = bareName(request.captures.value(1));
            const QString clauses = request.captures.value(2);
            static const QRegularExpression fileSpec(
                QStringLiteral(
                    "(?is)\\(\\s*NAME\\s*=\\s*%1\\s*,\\s*FILENAME\\s*=\\s*%2\\s*,\\s*SIZE\\s*=\\s*(\\d+)")
                    .arg(NamePattern, QuotedLiteralPattern));
            static const QRegularExpression logOn(QStringLiteral("(?i)\\bLOG\\s+ON\\b"));
            const qsizetype logAt = [&] {
                const QRegularExpressionMatch m = logOn.match(maskLiterals(clauses));
                return m.hasMatch() ? m.capturedStart() : clauses.size();
            }();
            Db created;
            created.name = name;
            for (auto it = fileSpec.globalMatch(clauses); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                created.files.append({bareName(m.captured(1)),
                                      unquote(codePageText(m.captured(2), m.captured(3))),
                                      m.captured(4).toLongLong() * 128, m.capturedStart() >= logAt});
            }
            std::lock_guard lock(state->mutex);
            if (state->database(name))
                return alreadyExists(name);
            if (created.primaryFile().isEmpty())
                return cannotAnswer(QStringLiteral("CREATE DATABASE without a data file"));
            for (const Db &other : state->databases) {
                for (const DbFile &f : other.files) {
                    for (const DbFile &mine : created.files) {
                        if (f.path.compare(mine.path, Qt::CaseInsensitive) == 0) {
                            return Reply()
                                .error(5170,
                                       QStringLiteral("Cannot create file '%1' because it already exists.")
                                           .arg(mine.path))
                                .error(1802,
                                       QStringLiteral("CREATE DATABASE failed. Some file names listed could "
                                                      "not be created. Check previous errors."));
                        }
                    }
                }
            }
            if (created.pages(true) == 0) {
                // The server makes the log beside the primary file, a quarter of the data's size.
                QString path = created.primaryFile();
                path = path.left(path.lastIndexOf(QLatin1Char('\\')) + 1) + name + QStringLiteral("_log.LDF");
                created.files.append({name + QStringLiteral("_log"), path,
                                      std::max<qint64>(64, created.pages(false) / 4), true});
            }
            created.dbid = state->nextDbid();
            created.owner = request.login;
            created.created = QDateTime::currentDateTime();
            created.status = request.version == ServerVersion::Sql70 ? 0 : 16;
            Reply reply;
            // The server clears the new files first: 10 ms a megabyte.
            const qint64 megabytes = (created.pages(false) + created.pages(true)) / 128;
            if (megabytes >= 100)
                reply.delay(int(std::min<qint64>(megabytes * 10, 3600000)));
            for (const DbFile &f : created.files) {
                reply.info(0, QStringLiteral("The CREATE DATABASE process is allocating %1 MB on disk '%2'.")
                                  .arg(double(f.pages) / 128, 0, 'f', 2)
                                  .arg(f.name));
            }
            state->databases.append(created);
            return reply.addDatabase(name);
        });
}

// sp_dboption with a setting: single user, offline, read only and dbo use only.
Rule setOptionRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(templatePattern(QStringLiteral("sp_dboption %l , %l , %l")))
        .respond([state](const Request &request) {
            const QString name = literalAt(request, 1);
            const QString option = literalAt(request, 3).trimmed().toLower();
            const QString value = literalAt(request, 5).trimmed().toLower();
            qint32 bit = 0;
            if (option == QLatin1String("single user"))
                bit = SingleUser;
            else if (option == QLatin1String("offline"))
                bit = Offline;
            else if (option == QLatin1String("read only"))
                bit = 1024;
            else if (option == QLatin1String("dbo use only"))
                bit = 2048;
            else
                return Reply().error(
                    15011,
                    QStringLiteral("Database option '%1' does not exist. Specify a valid option name.")
                        .arg(option),
                    16, 1, 1, QStringLiteral("sp_dboption"));
            const bool on = value == QLatin1String("true") || value == QLatin1String("on");
            if (!on && value != QLatin1String("false") && value != QLatin1String("off"))
                return cannotAnswer(QStringLiteral("sp_dboption with the value ") + value);
            std::lock_guard lock(state->mutex);
            Db *d = state->database(name);
            if (!d)
                return noSuchDatabase(name, QStringLiteral("sp_dboption"));
            if (d->dbid <= 4)
                return Reply().error(15001,
                                     QStringLiteral("Cannot change the '%1' option of the '%2' database.")
                                         .arg(option, d->name));
            if (bit == Offline && d->name.compare(request.database, Qt::CaseInsensitive) == 0) {
                return Reply()
                    .error(5070,
                           QStringLiteral("Database state cannot be changed while other users are using the "
                                          "database '%1'")
                               .arg(d->name))
                    .error(5069, QStringLiteral("ALTER DATABASE statement failed."))
                    .error(15259, QStringLiteral("sp_dboption command failed."), 11);
            }
            if (bit == Offline)
                d->status =
                    on ? d->status | Offline | CleanlyShutdown : d->status & ~(Offline | CleanlyShutdown);
            else
                d->status = on ? d->status | bit : d->status & ~bit;
            // Single-user mode: the connection that set it holds the database.
            if (bit == SingleUser)
                d->holder = on ? request.connectionId : 0;
            return Reply();
        });
}

Rule renameRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(templatePattern(QStringLiteral("sp_renamedb %l , %l")))
        .respond([state](const Request &request) {
            const QString from = literalAt(request, 1);
            const QString to = literalAt(request, 3);
            std::lock_guard lock(state->mutex);
            Db *d = state->database(from);
            if (!d)
                return noSuchDatabase(from, QStringLiteral("sp_renamedb"));
            if (to.trimmed().isEmpty())
                return Reply().error(15070, QStringLiteral("The new name is not a valid identifier."));
            if (Db *other = state->database(to); other && other != d)
                return Reply().error(
                    15032, QStringLiteral("The database '%1' already exists. Specify a unique name.")
                               .arg(other->name));
            if (!(d->status & SingleUser))
                return Reply().error(5030,
                                     QStringLiteral("The database could not be exclusively locked to perform "
                                                    "the operation."));
            const QString old = d->name;
            d->name = to;
            return Reply().dropDatabase(old).addDatabase(to).info(
                0, QStringLiteral("The database name '%1' has been set.").arg(to));
        });
}

// The registry values of the backup folder: the last folder used (a 2000 server's client tools
// wrote one, a 7.0 server has none) and the data root.
Rule registryRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(templatePattern(QStringLiteral("master..xp_regread %l , %l , %l")))
        .respond([state](const Request &request) {
            const QString root = literalAt(request, 1).toUpper();
            const QString key = literalAt(request, 3);
            const QString value = literalAt(request, 5);
            QString data;
            if (root == QLatin1String("HKEY_CURRENT_USER") &&
                key.compare(QLatin1String("Software\\Microsoft\\MSSQLServer"), Qt::CaseInsensitive) == 0 &&
                value.compare(QLatin1String("LastBackupFileDir"), Qt::CaseInsensitive) == 0) {
                if (request.version == ServerVersion::Sql2000)
                    data = state->lastBackupFileDir;
            } else if (root == QLatin1String("HKEY_LOCAL_MACHINE") &&
                       key.compare(QLatin1String("SOFTWARE\\Microsoft\\MSSQLServer\\Setup"),
                                   Qt::CaseInsensitive) == 0 &&
                       value.compare(QLatin1String("SQLDataRoot"), Qt::CaseInsensitive) == 0) {
                data = state->dataRoot;
            } else {
                return cannotAnswer(QStringLiteral("xp_regread of ") + key + QLatin1Char('\\') + value);
            }
            if (data.isEmpty())
                return Reply().error(22001,
                                     QStringLiteral("RegQueryValueEx() returned error 2, 'The system cannot "
                                                    "find the file specified.'"),
                                     16, 1, 0, QStringLiteral("xp_regread"));
            return Reply().resultSet({Column(QStringLiteral("Value"), SqlType::NVarChar, 128),
                                      Column(QStringLiteral("Data"), SqlType::NVarChar, 260)},
                                     {{value, data}});
        });
}

Reply deviceError(const QString &path, const QString &statement)
{
    return Reply()
        .error(3201,
               QStringLiteral("Cannot open backup device '%1'. Device error or device off line. See the SQL "
                              "Server error log for more details.")
                   .arg(path))
        .error(3013, QStringLiteral("%1 is terminating abnormally.").arg(statement));
}

Rule backupRule(const CatalogPtr &catalog, const std::shared_ptr<State> &state)
{
    return Rule::regex(
               QStringLiteral("(?is)\\s*BACKUP\\s+DATABASE\\s+%1\\s+TO\\s+DISK\\s*=\\s*%2\\s+WITH\\s+(.*)")
                   .arg(NamePattern, QuotedLiteralPattern))
        .respond([catalog, state](const Request &request) {
            const QString name = bareName(request.captures.value(1));
            const QString path = literalAt(request, 2);
            const QString options = request.captures.value(4);
            const QString masked = maskLiterals(options);
            static const QRegularExpression init(QStringLiteral("(?i)(?<![\\w])INIT\\b"));
            static const QRegularExpression differential(QStringLiteral("(?i)\\bDIFFERENTIAL\\b"));
            static const QRegularExpression setName(
                QStringLiteral("(?i)\\bNAME\\s*=\\s*%1").arg(QuotedLiteralPattern));
            static const QRegularExpression setDescription(
                QStringLiteral("(?i)\\bDESCRIPTION\\s*=\\s*%1").arg(QuotedLiteralPattern));
            static const QRegularExpression stats(QStringLiteral("(?i)\\bSTATS\\s*=\\s*(\\d+)"));
            const bool overwrite = init.match(masked).hasMatch();
            const bool diff = differential.match(masked).hasMatch();
            const auto literalOption = [&](const QRegularExpression &rx) {
                const QRegularExpressionMatch m = rx.match(masked);
                return m.hasMatch()
                           ? unquote(codePageText(options.mid(m.capturedStart(1), m.capturedLength(1)),
                                                  options.mid(m.capturedStart(2), m.capturedLength(2))))
                           : QString();
            };
            const int step = stats.match(masked).captured(1).toInt();

            std::lock_guard lock(state->mutex);
            const Db *d = state->database(name);
            if (!d)
                return notFound(name);
            if (d->status & Offline)
                return offline(d->name);
            const QString folder = path.left(path.lastIndexOf(QLatin1Char('\\')));
            if (folder.isEmpty() || !catalog->disk.hasFolder(folder) || path.endsWith(QLatin1Char('\\')))
                return deviceError(path, QStringLiteral("BACKUP DATABASE"));
            BackupFile *file = state->backupFile(path);
            if (diff) {
                bool based = false;
                for (const BackupFile &b : state->backups) {
                    for (const BackupSet &s : b.sets)
                        based =
                            based || (s.type == 1 && s.database.compare(d->name, Qt::CaseInsensitive) == 0);
                }
                if (!based) {
                    return Reply()
                        .error(3035,
                               QStringLiteral("Cannot perform a differential backup for database '%1', "
                                              "because a current database backup does not exist. Perform a "
                                              "full database backup by reissuing BACKUP DATABASE, omitting "
                                              "the WITH DIFFERENTIAL option.")
                                   .arg(d->name))
                        .error(3013, QStringLiteral("BACKUP DATABASE is terminating abnormally."));
                }
            }
            if (!file) {
                state->backups.append({path, QString(), QString(), {}});
                file = &state->backups.last();
            }
            if (overwrite)
                file->sets.clear();
            const qint64 pages = diff ? std::max<qint64>(40, d->pages(false) / 20) : d->pages(false);
            file->sets.append({literalOption(setName), literalOption(setDescription), diff ? 5 : 1, d->name,
                               QDateTime::currentDateTime(), QDateTime(), pages * 8192 + 1024 * 1024});

            Reply reply;
            if (d->backupMs > 0)
                reply.delay(d->backupMs);
            for (int percent = step; step > 0 && percent <= 100; percent += step)
                reply.info(3211, QStringLiteral("%1 percent backed up.").arg(percent), 10);
            for (const DbFile &f : d->files) {
                if (!f.log) {
                    reply.info(4035,
                               QStringLiteral("Processed %1 pages for database '%2', file '%3' on file %4.")
                                   .arg(diff ? pages : f.pages)
                                   .arg(d->name, f.name)
                                   .arg(file->sets.size()),
                               10);
                }
            }
            reply.info(3014,
                       QStringLiteral("BACKUP DATABASE%1 successfully processed %2 pages in 0.412 seconds "
                                      "(4.321 MB/sec).")
                           .arg(diff ? QStringLiteral(" WITH DIFFERENTIAL") : QString())
                           .arg(pages),
                       10);
            return reply;
        });
}

Rule mediaContentsRule(const std::shared_ptr<State> &state)
{
    return Rule::regex(templatePattern(
                           QStringLiteral("RESTORE LABELONLY FROM DISK=%l WITH NOUNLOAD RESTORE HEADERONLY "
                                          "FROM DISK=%l WITH NOUNLOAD")))
        .respond([state](const Request &request) {
            const QString path = literalAt(request, 1);
            const bool is2000 = request.version == ServerVersion::Sql2000;
            std::lock_guard lock(state->mutex);
            const BackupFile *file = state->backupFile(path);
            if (!file || file->sets.isEmpty())
                return deviceError(path, QStringLiteral("RESTORE LABELONLY"));
            const QDateTime mediaDate = file->sets.first().start;
            Columns label{Column(QStringLiteral("MediaName"), SqlType::NVarChar, 128),
                          Column(QStringLiteral("MediaSetId"), SqlType::UniqueIdentifier),
                          Column(QStringLiteral("FamilyCount"), SqlType::Int),
                          Column(QStringLiteral("FamilySequenceNumber"), SqlType::Int),
                          Column(QStringLiteral("MediaFamilyId"), SqlType::UniqueIdentifier),
                          Column(QStringLiteral("MediaSequenceNumber"), SqlType::Int),
                          Column(QStringLiteral("MediaLabelPresent"), SqlType::TinyInt),
                          Column(QStringLiteral("MediaDescription"), SqlType::NVarChar, 255),
                          Column(QStringLiteral("SoftwareName"), SqlType::NVarChar, 128),
                          Column(QStringLiteral("SoftwareVendorId"), SqlType::Int),
                          Column(QStringLiteral("MediaDate"), SqlType::DateTime)};
            Row labelRow{file->mediaName.isEmpty() ? QVariant() : QVariant(file->mediaName),
                         QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"),
                         1,
                         1,
                         QStringLiteral("0c5ab2e1-7d43-4f1a-9b1e-2f1d6c0e8a51"),
                         1,
                         1,
                         file->mediaDescription.isEmpty() ? QVariant() : QVariant(file->mediaDescription),
                         QStringLiteral("Microsoft SQL Server"),
                         4608,
                         mediaDate};
            if (is2000) {
                label.append(Column(QStringLiteral("MirrorCount"), SqlType::Int));
                labelRow.append(1);
            }
            Columns header{Column(QStringLiteral("BackupName"), SqlType::NVarChar, 128),
                           Column(QStringLiteral("BackupDescription"), SqlType::NVarChar, 255),
                           Column(QStringLiteral("BackupType"), SqlType::SmallInt),
                           Column(QStringLiteral("ExpirationDate"), SqlType::DateTime),
                           Column(QStringLiteral("Compressed"), SqlType::TinyInt),
                           Column(QStringLiteral("Position"), SqlType::SmallInt),
                           Column(QStringLiteral("DeviceType"), SqlType::TinyInt),
                           Column(QStringLiteral("UserName"), SqlType::NVarChar, 128),
                           Column(QStringLiteral("ServerName"), SqlType::NVarChar, 128),
                           Column(QStringLiteral("DatabaseName"), SqlType::NVarChar, 128),
                           Column(QStringLiteral("DatabaseVersion"), SqlType::Int),
                           Column(QStringLiteral("DatabaseCreationDate"), SqlType::DateTime),
                           Column::decimal(QStringLiteral("BackupSize"), 20, 0, SqlType::Numeric),
                           Column::decimal(QStringLiteral("FirstLsn"), 25, 0, SqlType::Numeric),
                           Column::decimal(QStringLiteral("LastLsn"), 25, 0, SqlType::Numeric),
                           Column::decimal(QStringLiteral("CheckpointLsn"), 25, 0, SqlType::Numeric),
                           Column::decimal(QStringLiteral("DatabaseBackupLsn"), 25, 0, SqlType::Numeric),
                           Column(QStringLiteral("BackupStartDate"), SqlType::DateTime),
                           Column(QStringLiteral("BackupFinishDate"), SqlType::DateTime),
                           Column(QStringLiteral("SortOrder"), SqlType::SmallInt),
                           Column(QStringLiteral("CodePage"), SqlType::SmallInt),
                           Column(QStringLiteral("UnicodeLocaleId"), SqlType::Int),
                           Column(QStringLiteral("UnicodeComparisonStyle"), SqlType::Int),
                           Column(QStringLiteral("CompatibilityLevel"), SqlType::TinyInt),
                           Column(QStringLiteral("SoftwareVendorId"), SqlType::Int),
                           Column(QStringLiteral("SoftwareVersionMajor"), SqlType::Int),
                           Column(QStringLiteral("SoftwareVersionMinor"), SqlType::Int),
                           Column(QStringLiteral("SoftwareVersionBuild"), SqlType::Int),
                           Column(QStringLiteral("MachineName"), SqlType::NVarChar, 128)};
            if (is2000) {
                header << Column(QStringLiteral("Flags"), SqlType::Int)
                       << Column(QStringLiteral("BindingID"), SqlType::UniqueIdentifier)
                       << Column(QStringLiteral("RecoveryForkID"), SqlType::UniqueIdentifier)
                       << Column(QStringLiteral("Collation"), SqlType::NVarChar, 128);
            }
            Rows sets;
            int position = 0;
            for (const BackupSet &s : file->sets) {
                ++position;
                const Db *d = state->database(s.database);
                const qint64 lsn = 7000000000000000LL + position * 1000;
                Row row{s.name.isEmpty() ? QVariant() : QVariant(s.name),
                        s.description.isEmpty() ? QVariant() : QVariant(s.description),
                        s.type,
                        s.expiration.isValid() ? QVariant(s.expiration) : QVariant(),
                        0,
                        position,
                        2,
                        QStringLiteral("sa"),
                        QStringLiteral("STANDIN"),
                        s.database,
                        is2000 ? 539 : 515,
                        d ? QVariant(d->created) : QVariant(),
                        QString::number(s.size),
                        QString::number(lsn),
                        QString::number(lsn + 500),
                        QString::number(lsn + 100),
                        QString::number(lsn - 1000),
                        s.start,
                        s.start.addSecs(3),
                        52,
                        1252,
                        1033,
                        196609,
                        is2000 ? 80 : 70,
                        4608,
                        is2000 ? 8 : 7,
                        0,
                        is2000 ? 2039 : 1063,
                        QStringLiteral("STANDIN")};
                if (is2000) {
                    row << 0 << QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001")
                        << QStringLiteral("a1b2c3d4-0000-4000-8000-000000000002")
                        << QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
                }
                sets.append(row);
            }
            return Reply().resultSet(label, {labelRow}).resultSet(header, sets);
        });
}

} // namespace

RuleSet databaseRules(const CatalogPtr &catalog, const StorePtr &state, const SecurityPtr &security)
{
    return RuleSet()
        .add(databaseListRule(state))
        .add(nameListRule(state))
        .add(masterFileRule(state))
        .add(sizeRule(state, security))
        .add(dropRule(state))
        .add(detachRule(state))
        .add(attachRule(state))
        .add(truncateLogRule(state))
        .add(createRule(state))
        .add(setOptionRule(state))
        .add(renameRule(state))
        .add(registryRule(state))
        .add(backupRule(catalog, state))
        .add(mediaContentsRule(state));
}

} // namespace Standin::SampleRules

#include "standin/sample/SampleStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Standin::SampleRules
{

namespace
{

QDateTime readDate(const QJsonValue &value)
{
    return value.isString()
               ? QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
               : QDateTime();
}

StoreFile readFile(const QJsonObject &file)
{
    StoreFile f;
    f.name = file.value(QLatin1String("name")).toString();
    f.path = file.value(QLatin1String("file")).toString();
    f.pages = qint64(file.value(QLatin1String("pages")).toDouble());
    f.log = file.value(QLatin1String("log")).toBool();
    f.fileid = file.value(QLatin1String("fileid")).toInt();
    f.filegroup = file.value(QLatin1String("filegroup")).toString(f.filegroup);
    f.groupid = file.value(QLatin1String("groupid")).toInt(f.groupid);
    f.maxsize = file.value(QLatin1String("maxsize")).toString(f.maxsize);
    f.growth = file.value(QLatin1String("growth")).toString(f.growth);
    f.usedExtents = qint64(file.value(QLatin1String("usedExtents")).toDouble(-1));
    return f;
}

StoreDatabase readDatabase(const QJsonObject &o)
{
    StoreDatabase d;
    d.name = o.value(QLatin1String("name")).toString(o.value(QLatin1String("database")).toString());
    d.dbid = o.value(QLatin1String("dbid")).toInt();
    d.owner = o.value(QLatin1String("owner")).toString();
    d.created = readDate(o.value(QLatin1String("crdate")));
    d.status = qint32(o.value(QLatin1String("status")).toDouble());
    d.logUsed = o.value(QLatin1String("logUsedPercent")).toDouble();
    d.backupMs = o.value(QLatin1String("backupMs")).toInt();
    d.statisticsMs = o.value(QLatin1String("statisticsMs")).toInt();
    for (const QJsonValue &f : o.value(QLatin1String("files")).toArray())
        d.files.append(readFile(f.toObject()));
    return d;
}

// The databases as databases.json describes them, read once.
std::shared_ptr<const DatabaseStore> initialStore()
{
    static const std::shared_ptr<const DatabaseStore> initial = [] {
        QFile file(QStringLiteral(":/standin/databases.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the sample server's databases are not compiled in");
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        auto store = std::make_shared<DatabaseStore>();
        store->dataRoot = root.value(QLatin1String("dataRoot")).toString();
        store->lastBackupFileDir = root.value(QLatin1String("lastBackupFileDir")).toString();
        for (const QJsonValue &d : root.value(QLatin1String("databases")).toArray())
            store->databases.append(readDatabase(d.toObject()));
        for (const QJsonValue &d : root.value(QLatin1String("detachedFiles")).toArray())
            store->detached.append(readDatabase(d.toObject()));
        for (const QJsonValue &b : root.value(QLatin1String("backupFiles")).toArray()) {
            const QJsonObject o = b.toObject();
            StoreBackupFile backup{o.value(QLatin1String("path")).toString(),
                                   o.value(QLatin1String("mediaName")).toString(),
                                   o.value(QLatin1String("mediaDescription")).toString(),
                                   {}};
            for (const QJsonValue &s : o.value(QLatin1String("sets")).toArray()) {
                const QJsonObject set = s.toObject();
                backup.sets.append({set.value(QLatin1String("name")).toString(),
                                    set.value(QLatin1String("description")).toString(),
                                    set.value(QLatin1String("type")).toInt(),
                                    set.value(QLatin1String("database")).toString(),
                                    readDate(set.value(QLatin1String("start"))),
                                    readDate(set.value(QLatin1String("expiration"))),
                                    qint64(set.value(QLatin1String("size")).toDouble())});
            }
            store->backups.append(backup);
        }
        return store;
    }();
    return initial;
}

} // namespace

QString StoreDatabase::primaryFile() const
{
    for (const StoreFile &f : files) {
        if (!f.log)
            return f.path;
    }
    return {};
}

qint64 StoreDatabase::pages(bool logFiles) const
{
    qint64 total = 0;
    for (const StoreFile &f : files) {
        if (f.log == logFiles)
            total += f.pages;
    }
    return total;
}

qint64 StoreDatabase::usedExtents() const
{
    qint64 total = 0;
    for (const StoreFile &f : files) {
        if (!f.log)
            total += f.used();
    }
    return total;
}

QList<StoreFile> StoreDatabase::numberedFiles() const
{
    QList<StoreFile> numbered = files;
    bool primary = false, firstLog = false;
    int next = 3;
    for (StoreFile &f : numbered) {
        if (f.fileid > 0)
            continue;
        if (!f.log && !primary) {
            f.fileid = 1;
            primary = true;
        } else if (f.log && !firstLog) {
            f.fileid = 2;
            firstLog = true;
        } else {
            f.fileid = next++;
        }
    }
    return numbered;
}

StoreDatabase *DatabaseStore::database(const QString &name)
{
    for (StoreDatabase &d : databases) {
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

int DatabaseStore::nextDbid() const
{
    int most = 4;
    for (const StoreDatabase &d : databases)
        most = std::max(most, d.dbid);
    return most + 1;
}

StoreBackupFile *DatabaseStore::backupFile(const QString &path)
{
    for (StoreBackupFile &b : backups) {
        if (b.path.compare(path, Qt::CaseInsensitive) == 0)
            return &b;
    }
    return nullptr;
}

Rows DatabaseStore::logSpaceRows() const
{
    Rows rows;
    for (const StoreDatabase &d : databases) {
        if (!(d.status & DatabaseOffline))
            rows.append({d.name, double(d.pages(true)) * 8192 / 1048576, d.logUsed, 0});
    }
    return rows;
}

StorePtr newDatabaseStore()
{
    const std::shared_ptr<const DatabaseStore> initial = initialStore();
    auto store = std::make_shared<DatabaseStore>();
    store->dataRoot = initial->dataRoot;
    store->lastBackupFileDir = initial->lastBackupFileDir;
    store->databases = initial->databases;
    store->detached = initial->detached;
    store->backups = initial->backups;
    return store;
}

} // namespace Standin::SampleRules

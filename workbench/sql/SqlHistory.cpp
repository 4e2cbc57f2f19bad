#include "workbench/sql/SqlHistory.h"

#include "db/SaveFile.h"
#include "workbench/shell/TextLines.h"
#include "workbench/sql/ScriptFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

int FindHistoryEntry(const QStringList &entries, const QString &text)
{
    for (int row = 0; row < entries.size(); ++row)
        if (entries[row].compare(text, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

void AppendHistoryEntry(QStringList &entries, const QString &text)
{
    if (entries.size() == 1 && entries.first().isEmpty())
        entries.first() = text;
    else
        entries.append(text);
}

int AddHistoryEntry(QStringList &entries, const QString &text)
{
    const int found = FindHistoryEntry(entries, text);
    if (found >= 0)
        return found;
    AppendHistoryEntry(entries, text);
    return int(entries.size()) - 1;
}

int DeleteHistoryEntry(QStringList &entries, int row)
{
    if (row < 0 || row >= entries.size())
        return row;
    if (entries.size() <= 1) {
        entries = QStringList{QString()};
        return 0;
    }
    entries.removeAt(row);
    return qMin(row, int(entries.size()) - 1);
}

namespace
{

const QString EntryEnd = QStringLiteral("##");

// A line made only of two or more "#", blanks around it allowed: the file marks it.
bool isMarkLike(const QString &line)
{
    const QString t = line.trimmed();
    if (t.size() < 2)
        return false;
    for (const QChar c : t)
        if (c != u'#')
            return false;
    return true;
}

} // namespace

QByteArray SqlHistoryFileText(const QStringList &entries)
{
    QByteArray out;
    for (const QString &entry : entries) {
        QStringList lines = splitLines(entry);
        for (QString &line : lines)
            if (isMarkLike(line))
                line.insert(line.indexOf(u'#'), u'#');
        out += lines.join(QStringLiteral("\r\n")).toUtf8();
        out += "\r\n##\r\n";
    }
    return out;
}

QStringList ParseSqlHistoryFile(const QByteArray &data)
{
    QStringList entries;
    QString collected;
    QString text = decodeScriptText(data);
    if (text.endsWith(u"\r\n"))
        text.chop(2);
    else if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    for (QString line : splitLines(text)) {
        if (line.trimmed() == EntryEnd) {
            entries.append(collected);
            collected.clear();
            continue;
        }
        if (isMarkLike(line))
            line.remove(line.indexOf(u'#'), 1);
        if (collected.isEmpty())
            collected = line;
        else
            collected += QStringLiteral("\r\n") + line;
    }
    return entries;
}

QStringList MergeSqlHistory(const QStringList &base, const QStringList &mine, const QStringList &onDisk)
{
    if (onDisk == base || onDisk.isEmpty())
        return mine;
    QStringList merged{QString()};
    // What the file holds, but for what this run read and deleted since.
    for (const QString &entry : onDisk) {
        if (entry.isEmpty() || (base.contains(entry) && !mine.contains(entry)))
            continue;
        AppendHistoryEntry(merged, entry);
    }
    // This run's new entries; what it read and the file lacks now was deleted there.
    for (const QString &entry : mine) {
        if (!entry.isEmpty() && !base.contains(entry) && FindHistoryEntry(merged, entry) < 0)
            AppendHistoryEntry(merged, entry);
    }
    return merged;
}

bool WriteSqlHistoryFile(const QString &path, const QStringList &entries, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1")
                         .arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    QSaveFile file(path);
    const QByteArray data = SqlHistoryFileText(entries);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data) != data.size() || !db::commitWhole(file)) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool ReadSqlHistoryFile(const QString &path, QStringList *entries, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *entries = ParseSqlHistoryFile(file.readAll());
    return true;
}

#include "workbench/server/ServerPath.h"

#include "db/Connection.h"
#include "db/ObjectName.h"
#include "workbench/shell/VarNull.h"

namespace
{
const QChar Backslash(QLatin1Char('\\'));

// Whether name[n...] matches mask[m...]; "*" backtracks.
bool matchFrom(const QString &name, qsizetype n, const QString &mask, qsizetype m)
{
    while (m < mask.size()) {
        const QChar c = mask.at(m);
        if (c == QLatin1Char('*')) {
            while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
                ++m;
            if (m == mask.size())
                return true;
            for (qsizetype k = n; k <= name.size(); ++k) {
                if (matchFrom(name, k, mask, m))
                    return true;
            }
            return false;
        }
        if (n == name.size())
            return false;
        if (c != QLatin1Char('?') && name.at(n).toCaseFolded() != c.toCaseFolded())
            return false;
        ++n;
        ++m;
    }
    return n == name.size();
}
} // namespace

QString JoinServerPath(const QString &driveLetter, const QStringList &parts)
{
    QStringList all{driveLetter.left(1) + QLatin1Char(':')};
    all += parts;
    return all.join(Backslash);
}

QString ServerPathDrive(const QString &path)
{
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return path.left(1);
    return {};
}

QStringList ServerPathFolders(const QString &path)
{
    const qsizetype last = path.lastIndexOf(Backslash);
    if (last < 0 || ServerPathDrive(path).isEmpty())
        return {};
    // The folder part with its last "\", less the drive letter, ":" and "\".
    return path.left(last + 1).mid(3).split(Backslash, Qt::SkipEmptyParts);
}

bool MatchesFileMask(const QString &name, const QString &mask)
{
    if (mask.isEmpty() || mask == QLatin1String("*.*"))
        return true;
    return matchFrom(name, 0, mask, 0);
}

static QChar firstOf(const QString &text, const QString &unsafe)
{
    for (const QChar c : text) {
        if (unsafe.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return c;
    }
    return {};
}

QChar ShellUnsafeCharacter(const QString &text)
{
    return firstOf(text, QStringLiteral("\"%&|<>^"));
}

QChar QuotedShellUnsafeCharacter(const QString &text)
{
    return firstOf(text, QStringLiteral("\"%"));
}

QString FileListRefusal(const QString &folder)
{
    const QChar c = QuotedShellUnsafeCharacter(folder);
    if (c.isNull())
        return {};
    return QStringLiteral("The files are not listed: the folder's name holds '%1', which the server's "
                          "command shell would read as more than text.")
        .arg(c);
}

QString FixedDrivesStatement()
{
    return QStringLiteral("master..xp_fixeddrives");
}

QString DirTreeStatement(const QString &path)
{
    return QStringLiteral("master..xp_dirtree %1, 1").arg(db::quoteLiteral(path));
}

QString CmdShellStatement(const QString &command)
{
    return QStringLiteral("declare @res int exec @res=master..xp_cmdshell %1 select @res")
        .arg(db::quoteLiteral(command));
}

QString FileListCommand(const QString &folder)
{
    return QStringLiteral("dir \"%1\\*.*\" /A-D /B").arg(folder);
}

QString FileExistsCommand(const QString &path)
{
    return QStringLiteral("dir \"%1\" /A-D /B").arg(path);
}

QString ServerDrive::caption() const
{
    return letter + QStringLiteral(" (") + mbFree + QStringLiteral("MB)");
}

QStringList FilesOfListing(const ShellOutput &listing, const QString &mask)
{
    QStringList files;
    if (listing.returnCode != 0)
        return files;
    for (qsizetype i = 0; i < listing.lines.size(); ++i) {
        const QString &line = listing.lines.at(i);
        if (listing.nullLines.value(i) || line.toUpper() == QLatin1String("FILE NOT FOUND"))
            continue;
        if (MatchesFileMask(line, mask))
            files += line;
    }
    return files;
}

QList<ServerDrive> ServerDisk::drives()
{
    QList<ServerDrive> list;
    const db::RecordsetPtr rs = m_conn.openQuery(FixedDrivesStatement());
    if (!rs || !rs->isOpen())
        return list;
    const int free = rs->field(QStringLiteral("MB Free")).index();
    for (rs->first(); !rs->eof(); rs->next())
        list += ServerDrive{VarToStrNull(rs->value(QStringLiteral("drive"))).trimmed(),
                            VarToStrNull(rs->value(free))};
    return list;
}

QStringList ServerDisk::folders(const QString &path)
{
    QStringList list;
    const db::RecordsetPtr rs = m_conn.openQuery(DirTreeStatement(path));
    if (!rs || !rs->isOpen())
        return list;
    for (rs->first(); !rs->eof(); rs->next())
        list += VarToStrNull(rs->value(QStringLiteral("subdirectory")));
    return list;
}

ShellOutput ReadShellOutput(const db::Results &results)
{
    ShellOutput out;
    QList<db::RecordsetPtr> sets;
    for (const db::RecordsetPtr &rs : results.all()) {
        if (rs && rs->isOpen())
            sets += rs;
    }
    if (!sets.isEmpty()) {
        const db::RecordsetPtr &lines = sets.first();
        for (lines->first(); !lines->eof(); lines->next()) {
            out.nullLines += lines->isNull(0);
            out.lines += VarToStrNull(lines->value(0));
        }
    }
    if (sets.size() > 1) {
        const db::RecordsetPtr &code = sets.at(1);
        code->first();
        if (!code->eof() && !code->isNull(0))
            out.returnCode = code->value(0).toInt();
    }
    return out;
}

ShellOutput ServerDisk::shell(const QString &command)
{
    return ReadShellOutput(m_conn.execute(CmdShellStatement(command)));
}

QStringList ServerDisk::files(const QString &folder, const QString &mask)
{
    if (!FileListRefusal(folder).isEmpty())
        return {};
    const ShellOutput listing = shell(FileListCommand(folder));
    return FilesOfListing(listing, mask.isEmpty() ? QStringLiteral("*.*") : mask);
}

bool ServerDisk::fileExists(const QString &path)
{
    if (!ShellUnsafeCharacter(path).isNull())
        return false;
    const ShellOutput listing = shell(FileExistsCommand(path));
    return !FilesOfListing(listing, QStringLiteral("*.*")).isEmpty();
}

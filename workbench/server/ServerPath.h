#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Paths on the server's own disks, read through extended stored procedures. They are Windows
// paths whatever the workstation runs: drive letters, "\" between the parts, letter case
// ignored. Nothing here goes through QDir or the workstation's file system.

namespace db
{
class Connection;
class Results;
} // namespace db

// ---- Windows paths as text

// The node path of a tree: the parts from the drive down joined with "\"; the drive
// contributes its letter and ":" ("C:", "C:\Data", "C:\Data\a.txt").
QString JoinServerPath(const QString &driveLetter, const QStringList &parts);
// The drive letter of a path ("d:\x" gives "d"); empty when the path has none.
QString ServerPathDrive(const QString &path);
// The folders of a path below its drive, without its last part (a file, or a folder without
// a trailing "\"): "D:\Data\Import\a.txt" gives {"Data", "Import"}; empty parts are dropped.
QStringList ServerPathFolders(const QString &path);

// Whether a file name matches a file mask: "*" any run of characters, "?" one character,
// everything else itself, letter case ignored. "*.*" and an empty mask match every name,
// as they do on the server's own shell.
bool MatchesFileMask(const QString &name, const QString &mask);

// The first character of a text that the server's command shell would read as more than
// text (", %, &, |, <, >, ^, or a line break or other control character); a null QChar when
// there is none. Text with one of these never goes into a command line.
QChar ShellUnsafeCharacter(const QString &text);
// The same for a value that always stands inside double quotes on the command line, where
// only ", % and control characters are read as more than text.
QChar QuotedShellUnsafeCharacter(const QString &text);

// Why the shell cannot list the files of a folder: the folder stands inside double quotes on
// the command line, where only ", % and control characters are read as more than text. Empty
// when it can.
QString FileListRefusal(const QString &folder);

// ---- statements

QString FixedDrivesStatement();
// The folders directly inside a folder.
QString DirTreeStatement(const QString &path);
// Runs a shell command and returns its output lines, then its return code in a second result.
QString CmdShellStatement(const QString &command);
// The shell command listing the files of a folder ("C:\Data"), bare names only.
QString FileListCommand(const QString &folder);
// The shell command that names one file when it exists.
QString FileExistsCommand(const QString &path);

// ---- what the server answers

struct ServerDrive {
    QString letter; // "C"
    QString mbFree; // as the server gave it
    // The tree's caption: "C (1024MB)".
    QString caption() const;
};

// The output of a command run through xp_cmdshell: its lines (a null line read as empty)
// and the command's return code.
struct ShellOutput {
    QStringList lines;
    QList<bool> nullLines; // true where the server sent NULL
    int returnCode = -1;   // -1 when no code came back
};

// Reads the results of CmdShellStatement: the first result with rows holds the output lines,
// the second the return code.
ShellOutput ReadShellOutput(const db::Results &results);

// The files of a listing that match the mask, in order: NULL lines and "File Not Found" are
// skipped; nothing when the listing failed (its return code is not 0).
QStringList FilesOfListing(const ShellOutput &listing, const QString &mask);

// Reads the server's disks over a connection. Errors of the procedures reach the caller.
class ServerDisk
{
public:
    explicit ServerDisk(db::Connection &connection) : m_conn(connection) {}

    QList<ServerDrive> drives();
    // The folders directly inside a folder.
    QStringList folders(const QString &path);
    // Runs a command through xp_cmdshell and reads its output and return code.
    ShellOutput shell(const QString &command);
    // The files in a folder that match the mask; none when FileListRefusal refuses the folder,
    // or when the listing fails.
    QStringList files(const QString &folder, const QString &mask);
    // Whether a file exists on the server (the shell names it).
    bool fileExists(const QString &path);

private:
    db::Connection &m_conn;
};

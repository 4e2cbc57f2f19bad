#pragma once

#include "db/ObjectName.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

struct ShellOutput;

// The bulk copy program's command line, run on the server through xp_cmdshell. The command
// runs in the server's command shell, so every value that goes into it is either a number,
// an entry of a fixed list, or a text checked for the characters the shell would read; a
// value in double quotes reaches bcp exactly as given (a backslash before the closing quote
// is doubled, so that it stays a backslash).

// The fixed lists of the window, in its order.
QStringList BcpCodePages();        // "ACP", "OEM", "RAW"
QStringList BcpFileTypes();        // "char", "native", "widechar", "Nativewide"
QStringList BcpFieldTerminators(); // "{TAB}", ",", ";", "|"; the user may type another
QStringList BcpRowTerminators();   // "{CR}", "{CR}{LF}", "{LF}", "{TAB}", ";", ",", "|"; or typed

// A terminator as bcp reads it: "{CR}" becomes \r, "{LF}" \n and "{TAB}" \t (the two
// characters each), letter case ignored; anything else stays.
QString MapBcpTerminator(const QString &terminator);

// What one load is made of: the window's settings and the session's facts.
struct BcpSettings {
    QString database; // the session's database
    db::ObjectName table;
    QString fileName; // a path on the server
    bool integratedSecurity = false;
    QString userName;
    QString password;
    std::optional<qint64> batchSize;
    QString codePage = QStringLiteral("RAW");
    QString fileType = QStringLiteral("char");
    QString fieldTerminator = QStringLiteral("{TAB}");
    // CR LF: the row end of an ordinary text file.
    QString rowTerminator = QStringLiteral("{CR}{LF}");
    std::optional<qint64> firstRow = 1;
    std::optional<qint64> lastRow;
    std::optional<qint64> maxErrors = 10;
    bool lockTable = false;
    bool checkConstraints = false;
    bool fireTriggers = false;
    bool keepIdentity = false;
    bool keepNulls = false;
    int serverVersion = 0; // major version; the server switch is added at 8
    QString serverName;
};

// A load that cannot be built safely; the message says which value and why.
class BcpRefused : public std::runtime_error
{
public:
    explicit BcpRefused(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Throws BcpRefused when a value cannot go into the command line.
void CheckBcpSettings(const BcpSettings &settings);

// The bcp command line. With maskPassword the password's characters are asterisks: that is
// the form shown anywhere; the other goes to the server only. Checks the settings first.
QString BcpCommandLine(const BcpSettings &settings, bool maskPassword);
// The batch that runs the command and returns its output and then its return code.
QString BcpStatement(const BcpSettings &settings, bool maskPassword);

// The count of bcp's "N rows copied." line; -1 when the output has none.
qint64 BcpRowsCopied(const ShellOutput &output);
// A load succeeded when bcp ended with return code 0 and reported the rows it copied.
bool BcpSucceeded(const ShellOutput &output);
// The output for reading: from the last line to the first, every line that is not NULL and
// not a progress line ("Total sent", "Starting copy"), each after a CR LF.
QString BcpResultText(const ShellOutput &output);

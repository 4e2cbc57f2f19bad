#include "workbench/bulk/BcpCommand.h"

#include "workbench/server/ServerPath.h"

#include <QRegularExpression>

namespace
{
const QString CRLF = QStringLiteral("\r\n");

// A name as the shell would pass it on: refused with a message when it holds a character the
// shell reads.
void checkShellText(const QString &what, const QString &text)
{
    const QChar c = ShellUnsafeCharacter(text);
    if (!c.isNull()) {
        throw BcpRefused(
            QStringLiteral("%1 \"%2\" holds the character '%3', which the server's command shell "
                           "would read as more than text. bcp cannot be run with it.")
                .arg(what, text, c.unicode() < 0x20 ? QStringLiteral("line break") : QString(c)));
    }
}

// A value that stands inside double quotes: refused when it holds ", % or a control
// character, which the shell or bcp would read as more than text.
void checkQuotedText(const QString &what, const QString &text)
{
    if (!QuotedShellUnsafeCharacter(text).isNull())
        throw BcpRefused(QStringLiteral("%1 holds a character (\" or %, or a control character) that bcp "
                                        "cannot be given.")
                             .arg(what));
}

void checkListed(const QString &what, const QString &value, const QStringList &list)
{
    if (!list.contains(value))
        throw BcpRefused(QStringLiteral("%1 \"%2\" is not one of the list.").arg(what, value));
}

void checkNumber(const QString &what, const std::optional<qint64> &value)
{
    if (value && *value < 0)
        throw BcpRefused(QStringLiteral("%1 must not be negative.").arg(what));
}

// A database name as bcp reads it: as it stands when it is a plain identifier, in brackets
// otherwise.
QString databasePart(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_@#$]*$"));
    return plain.match(name).hasMatch() ? name : db::quoteIdentifier(name);
}

// The table argument: database, owner and name; in double quotes when a blank would split it.
QString tableArgument(const BcpSettings &s)
{
    const QString text = databasePart(s.database) + QLatin1Char('.') + s.table.quoted();
    return text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

// The text in double quotes as bcp reads its arguments back: backslashes right before the
// closing quote are doubled, since a backslash there would make the quote part of the text
// ("DOMAIN\" would run on into the next switch).
QString quoted(const QString &text)
{
    qsizetype trailing = 0;
    while (trailing < text.size() && text.at(text.size() - 1 - trailing) == QLatin1Char('\\'))
        ++trailing;
    return QLatin1Char('"') + text + QString(trailing, QLatin1Char('\\')) + QLatin1Char('"');
}
} // namespace

QStringList BcpCodePages()
{
    return {QStringLiteral("ACP"), QStringLiteral("OEM"), QStringLiteral("RAW")};
}

QStringList BcpFileTypes()
{
    return {QStringLiteral("char"), QStringLiteral("native"), QStringLiteral("widechar"),
            QStringLiteral("Nativewide")};
}

QStringList BcpFieldTerminators()
{
    return {QStringLiteral("{TAB}"), QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|")};
}

QStringList BcpRowTerminators()
{
    return {QStringLiteral("{CR}"),  QStringLiteral("{CR}{LF}"), QStringLiteral("{LF}"),
            QStringLiteral("{TAB}"), QStringLiteral(";"),        QStringLiteral(","),
            QStringLiteral("|")};
}

QString MapBcpTerminator(const QString &terminator)
{
    QString text = terminator;
    text.replace(QStringLiteral("{CR}"), QStringLiteral("\\r"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("{LF}"), QStringLiteral("\\n"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("{TAB}"), QStringLiteral("\\t"), Qt::CaseInsensitive);
    return text;
}

void CheckBcpSettings(const BcpSettings &s)
{
    if (s.table.isEmpty())
        throw BcpRefused(QStringLiteral("Choose the table to copy into."));
    if (s.fileName.trimmed().isEmpty())
        throw BcpRefused(QStringLiteral("Choose the data file."));
    checkShellText(QStringLiteral("The database name"), s.database);
    checkShellText(QStringLiteral("The owner name"), s.table.owner);
    checkShellText(QStringLiteral("The table name"), s.table.name);
    checkShellText(QStringLiteral("The data file name"), s.fileName);
    if (!s.integratedSecurity) {
        checkQuotedText(QStringLiteral("The user name"), s.userName);
        if (!QuotedShellUnsafeCharacter(s.password).isNull())
            throw BcpRefused(
                QStringLiteral("The password holds a character (\" or %) that bcp cannot be given. "
                               "Connect with integrated security to load with bcp."));
    }
    if (s.serverVersion == 8)
        checkShellText(QStringLiteral("The server name"), s.serverName);
    checkListed(QStringLiteral("The code page"), s.codePage, BcpCodePages());
    checkListed(QStringLiteral("The data file type"), s.fileType, BcpFileTypes());
    // Terminators are the list's or typed: any text bcp can be given in quotes.
    checkQuotedText(QStringLiteral("The field terminator"), s.fieldTerminator);
    checkQuotedText(QStringLiteral("The row terminator"), s.rowTerminator);
    checkNumber(QStringLiteral("The batch size"), s.batchSize);
    checkNumber(QStringLiteral("The first row"), s.firstRow);
    checkNumber(QStringLiteral("The last row"), s.lastRow);
    checkNumber(QStringLiteral("The maximum of errors"), s.maxErrors);
}

QString BcpCommandLine(const BcpSettings &s, bool maskPassword)
{
    CheckBcpSettings(s);
    QString c = QStringLiteral("bcp ") + tableArgument(s) + QStringLiteral(" in ") + quoted(s.fileName) +
                QLatin1Char(' ');
    if (s.integratedSecurity) {
        c += QStringLiteral("-T ");
    } else {
        const QString password = maskPassword ? QString(s.password.size(), QLatin1Char('*')) : s.password;
        c += QStringLiteral("-U") + quoted(s.userName) + QStringLiteral(" -P") + quoted(password) +
             QLatin1Char(' ');
    }
    if (s.batchSize)
        c += QStringLiteral("-b") + QString::number(*s.batchSize);
    if (!s.codePage.isEmpty())
        c += QStringLiteral(" -C") + s.codePage;
    if (!s.fileType.isEmpty())
        c += QStringLiteral(" -") + s.fileType.left(1);
    if (!s.fieldTerminator.isEmpty())
        c += QStringLiteral(" -t") + quoted(MapBcpTerminator(s.fieldTerminator));
    if (!s.rowTerminator.isEmpty())
        c += QStringLiteral(" -r") + quoted(MapBcpTerminator(s.rowTerminator));
    if (s.firstRow)
        c += QStringLiteral(" -F") + QString::number(*s.firstRow);
    if (s.lastRow)
        c += QStringLiteral(" -L") + QString::number(*s.lastRow);
    if (s.maxErrors)
        c += QStringLiteral(" -m") + QString::number(*s.maxErrors);
    QStringList hints;
    if (s.lockTable)
        hints += QStringLiteral("TABLOCK");
    if (s.checkConstraints)
        hints += QStringLiteral("CHECK_CONSTRAINTS");
    if (s.fireTriggers)
        hints += QStringLiteral("FIRE_TRIGGERS");
    if (!hints.isEmpty())
        c += QStringLiteral(" -h") + hints.join(QLatin1Char(','));
    if (s.keepIdentity)
        c += QStringLiteral(" -E");
    if (s.keepNulls)
        c += QStringLiteral(" -k");
    if (s.serverVersion == 8)
        c += QStringLiteral(" -S") + s.serverName;
    return c;
}

QString BcpStatement(const BcpSettings &settings, bool maskPassword)
{
    return CmdShellStatement(BcpCommandLine(settings, maskPassword));
}

qint64 BcpRowsCopied(const ShellOutput &output)
{
    static const QRegularExpression copied(QStringLiteral("^\\s*(\\d+) rows copied\\.\\s*$"));
    for (const QString &line : output.lines) {
        const auto m = copied.match(line);
        if (m.hasMatch())
            return m.captured(1).toLongLong();
    }
    return -1;
}

bool BcpSucceeded(const ShellOutput &output)
{
    return output.returnCode == 0 && BcpRowsCopied(output) >= 0;
}

QString BcpResultText(const ShellOutput &output)
{
    QString text;
    for (qsizetype i = output.lines.size() - 1; i >= 0; --i) {
        const QString &line = output.lines.at(i);
        if (output.nullLines.value(i) || line.contains(QLatin1String("otal sent")) ||
            line.contains(QLatin1String("tarting copy")))
            continue;
        text += CRLF + line;
    }
    return text;
}

#include "platform/XlsxConversation.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <xlsxwriter.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

ExcelConversationFactory &factoryHolder()
{
    static ExcelConversationFactory factory;
    return factory;
}

// A quoted argument starting at `pos` (on its opening quote): its text with doubled quotes
// made single; `pos` ends after the closing quote.
std::optional<QString> readQuoted(const QString &text, qsizetype &pos)
{
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != QLatin1Char('"')) {
            out += text[pos];
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == QLatin1Char('"')) {
            out += QLatin1Char('"');
            ++pos;
            continue;
        }
        ++pos;
        return out;
    }
    return std::nullopt;
}

// A decimal number as sign, significant digits (no leading or trailing zeros) and the power of
// ten of the place before the first: "-0012.340E+2" is minus, "1234", 4. None when the text is
// not a plain number.
struct DecimalParts {
    bool negative = false;
    QByteArray digits;
    int exponent = 0;
    bool operator==(const DecimalParts &) const = default;
};

std::optional<DecimalParts> decimalParts(QStringView text)
{
    DecimalParts parts;
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        parts.negative = text[at++] == u'-';
    int before = 0; // digits before the point, leading zeros left out
    bool point = false;
    bool any = false;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c >= u'0' && c <= u'9') {
            any = true;
            if (parts.digits.isEmpty() && c == u'0') {
                if (point)
                    --before;
                continue;
            }
            parts.digits += char(c);
            if (!point)
                ++before;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    long exponent = 0;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        bool ok = false;
        exponent = text.mid(at + 1).toInt(&ok);
        if (!ok)
            return std::nullopt;
        at = text.size();
    }
    if (at != text.size())
        return std::nullopt;
    while (parts.digits.endsWith('0'))
        parts.digits.chop(1);
    if (parts.digits.isEmpty())
        return DecimalParts{};
    parts.exponent = int(before + exponent);
    return parts;
}

} // namespace

std::optional<double> exactCellNumber(const QString &text)
{
    // The largest and smallest magnitudes a spreadsheet cell takes.
    static constexpr double Largest = 9.99999999999999e307;
    static constexpr double Smallest = 2.2250738585072014e-308;
    const std::optional<DecimalParts> given = decimalParts(text);
    if (!given)
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > Largest ||
        (number != 0 && std::fabs(number) < Smallest))
        return std::nullopt;
    // The workbook keeps sixteen significant digits of a number.
    char stored[40];
    std::snprintf(stored, sizeof stored, "%.16G", number);
    if (decimalParts(QString::fromLatin1(stored)) != given)
        return std::nullopt;
    return number;
}

bool openWithDesktop(const QString &path)
{
    // Where the desktop's opener is asked through xdg-open, it is started whatever the type and
    // cannot say that nothing took the file: ask first for the type's program.
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!query.isEmpty()) {
        QProcess mime;
        mime.start(query, {QStringLiteral("query"), QStringLiteral("filetype"), path});
        QString type;
        if (mime.waitForFinished(5000))
            type = QString::fromLocal8Bit(mime.readAllStandardOutput()).trimmed();
        if (!type.isEmpty()) {
            QProcess program;
            program.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
            if (program.waitForFinished(5000) && program.exitCode() == 0 &&
                program.readAllStandardOutput().trimmed().isEmpty())
                return false;
        }
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

ExcelConversationFactory setExcelConversationFactory(ExcelConversationFactory factory)
{
    return std::exchange(factoryHolder(), std::move(factory));
}

std::unique_ptr<ExcelConversation> createExcelConversation()
{
    if (factoryHolder())
        return factoryHolder()();
    return std::make_unique<XlsxConversation>();
}

std::optional<ExcelFormula> parseFormulaMacro(const QString &macro)
{
    static const QString head = QStringLiteral("[FORMULA(");
    static const QString tail = QStringLiteral(")]");
    if (!macro.startsWith(head, Qt::CaseInsensitive) || !macro.endsWith(tail))
        return std::nullopt;
    const QString args = macro.mid(head.size(), macro.size() - head.size() - tail.size());
    ExcelFormula formula;
    qsizetype pos = 0;
    QString rest;
    if (args.startsWith(QLatin1Char('"'))) {
        const std::optional<QString> text = readQuoted(args, pos);
        if (!text)
            return std::nullopt;
        formula.value = {true, *text};
        rest = args.mid(pos);
    } else {
        const qsizetype comma = args.indexOf(QLatin1Char(','));
        formula.value = {false, args.left(comma).trimmed()};
        rest = comma < 0 ? QString() : args.mid(comma);
    }
    rest = rest.trimmed();
    if (rest.isEmpty())
        return formula;
    // The address: a comma, blanks, then "R<digits>C<digits>" in double quotes, and no more.
    qsizetype at = 0;
    const auto digits = [&rest, &at](int &number) {
        const qsizetype start = at;
        qint64 value = 0;
        while (at < rest.size() && rest[at].isDigit() && rest[at].unicode() < 128 && value <= INT_MAX) {
            value = value * 10 + (rest[at].unicode() - u'0');
            ++at;
        }
        number = int(value);
        return at > start && value <= INT_MAX;
    };
    if (rest[at++] != QLatin1Char(','))
        return std::nullopt;
    while (at < rest.size() && rest[at].isSpace())
        ++at;
    if (!QStringView(rest).mid(at).startsWith(QLatin1String("\"R")))
        return std::nullopt;
    at += 2;
    if (!digits(formula.row) || at >= rest.size() || rest[at++] != QLatin1Char('C') ||
        !digits(formula.column) || at + 1 != rest.size() || rest[at] != QLatin1Char('"'))
        return std::nullopt;
    return formula;
}

XlsxConversation::XlsxConversation(QString folder, Opener opener)
    : m_folder(std::move(folder)), m_opener(std::move(opener))
{
    if (m_folder.isEmpty())
        m_folder = QDir::tempPath();
    if (!m_opener)
        m_opener = openWithDesktop;
}

XlsxConversation::~XlsxConversation()
{
    close();
}

bool XlsxConversation::open(const QString &service, const QString &topic)
{
    if (service.compare(QLatin1String("Excel"), Qt::CaseInsensitive) != 0)
        return false;
    m_topic = topic;
    if (m_workbook)
        return true;
    m_outcome = {};
    // A name of our own that nothing else takes.
    QTemporaryFile file(QDir(m_folder).filePath(QStringLiteral("BrontalExport-XXXXXX.xlsx")));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_outcome.failure = QStringLiteral("The workbook could not be created in \"%1\": %2")
                                .arg(QDir::toNativeSeparators(m_folder), file.errorString());
        return false;
    }
    m_fileName = file.fileName();
    file.close();
    const QByteArray tmpdir = QFile::encodeName(m_folder);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    m_workbook = workbook_new_opt(QFile::encodeName(m_fileName).constData(), &options);
    if (m_workbook)
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    if (!m_sheet) {
        if (m_workbook)
            workbook_close(m_workbook);
        m_workbook = nullptr;
        QFile::remove(m_fileName);
        m_outcome.failure = QStringLiteral("The workbook could not be created in \"%1\".")
                                .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    m_lastRow = 0;
    m_activeRow = 1;
    m_activeColumn = 1;
    m_show = false;
    return true;
}

void XlsxConversation::close()
{
    if (!m_workbook)
        return;
    // The rows before the last one went to the sheet's own temporary file as they came, and
    // the library does not check those writes: a disk that filled up shows only here.
    QString lost;
    errno = 0;
    if (m_sheet->optimize_tmpfile &&
        (std::fflush(m_sheet->optimize_tmpfile) != 0 || std::ferror(m_sheet->optimize_tmpfile)))
        lost = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    const lxw_error error = workbook_close(m_workbook);
    m_workbook = nullptr;
    m_sheet = nullptr;
    if (error != LXW_NO_ERROR || !lost.isEmpty()) {
        QFile::remove(m_fileName);
        m_outcome.failure = QStringLiteral("The workbook \"%1\" could not be written: %2")
                                .arg(QDir::toNativeSeparators(m_fileName),
                                     error != LXW_NO_ERROR ? QString::fromLatin1(lxw_strerror(error)) : lost);
        return;
    }
    // Closed before the program was shown its data: the export did not end well.
    if (!m_show) {
        QFile::remove(m_fileName);
        return;
    }
    if (!m_opener(m_fileName))
        m_outcome.unshownFile = m_fileName;
}

bool XlsxConversation::execute(const QString &macro, bool)
{
    if (!m_workbook)
        return false;
    if (const std::optional<ExcelFormula> formula = parseFormulaMacro(macro)) {
        if (formula->row == 0) {
            if (!writeCell(m_activeRow, m_activeColumn, formula->value))
                return false;
            return true;
        }
        return writeCell(formula->row, formula->column, formula->value);
    }
    if (macro.startsWith(QLatin1String("[SELECT(")))
        return moveActiveCell(macro);
    if (macro == QLatin1String("[APP.RESTORE]")) {
        m_show = true;
        return true;
    }
    // Input and error-message modes mean nothing to a file.
    static const QRegularExpression accepted(
        QStringLiteral("^\\[(DISABLE\\.INPUT\\((TRUE|FALSE)\\)|ERROR\\(\\d+\\))\\]$"));
    return accepted.match(macro).hasMatch();
}

std::optional<QString> XlsxConversation::request(const QString &item)
{
    if (!m_workbook)
        return std::nullopt;
    if (item == QLatin1String("Status"))
        return QStringLiteral("Ready");
    if (item == QLatin1String("Selection"))
        return QStringLiteral("R%1C%2").arg(m_activeRow).arg(m_activeColumn);
    return std::nullopt;
}

bool XlsxConversation::writeCell(int row, int column, const ExcelCellValue &value)
{
    // Rows are written in order: a row before the last one written is gone from memory.
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns || row < m_lastRow)
        return false;
    m_lastRow = row;
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    if (value.text.isEmpty())
        return true;
    if (!value.isText) {
        if (const std::optional<double> number = exactCellNumber(value.text))
            return worksheet_write_number(m_sheet, r, c, *number, nullptr) == LXW_NO_ERROR;
    }
    // The workbook writes a character it cannot hold as "_xHHHH_", and a reader takes any such
    // text for the character; the writer leaves one the value holds as it is, so its first
    // "_" goes as "_x005F_" (an underscore) and the value reads back as it stands.
    static const QRegularExpression escapeLike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    QString text = value.text;
    text.replace(escapeLike, QStringLiteral("_x005F_"));
    const QByteArray utf8 = text.toUtf8();
    return worksheet_write_string(m_sheet, r, c, utf8.constData(), nullptr) == LXW_NO_ERROR;
}

bool XlsxConversation::moveActiveCell(const QString &macro)
{
    static const QRegularExpression relative(
        QStringLiteral("^\\[SELECT\\(\"R(?:\\[(-?\\d+)\\])?C(?:\\[(-?\\d+)\\])?\"\\)\\]$"));
    const QRegularExpressionMatch match = relative.match(macro);
    if (!match.hasMatch())
        return false;
    const int row = m_activeRow + match.captured(1).toInt();
    const int column = m_activeColumn + match.captured(2).toInt();
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        return false;
    m_activeRow = row;
    m_activeColumn = column;
    return true;
}

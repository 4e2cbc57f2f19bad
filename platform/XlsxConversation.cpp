#include "platform/XlsxConversation.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <xlsxwriter.h>

#include <climits>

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

} // namespace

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
        m_opener = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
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
    // A name of our own that nothing else takes; the file stays for the desktop's program.
    QTemporaryFile file(QDir(m_folder).filePath(QStringLiteral("BrontalExport-XXXXXX.xlsx")));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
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
    const lxw_error error = workbook_close(m_workbook);
    m_workbook = nullptr;
    m_sheet = nullptr;
    if (error == LXW_NO_ERROR && m_show)
        m_opener(m_fileName);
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
        bool ok = false;
        const double number = value.text.toDouble(&ok);
        if (ok)
            return worksheet_write_number(m_sheet, r, c, number, nullptr) == LXW_NO_ERROR;
    }
    const QByteArray utf8 = value.text.toUtf8();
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

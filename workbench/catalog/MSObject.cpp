#include "workbench/catalog/MSObject.h"

#include <QStringList>

#include <stdexcept>

namespace
{

QString asciiUpper(const QString &s)
{
    QString result = s;
    for (QChar &c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return result;
}

bool sameText(const QString &a, const QString &b)
{
    return asciiUpper(a) == asciiUpper(b);
}

// Removes leading and trailing blanks and control characters.
QString trimBlanks(const QString &s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first].unicode() <= ' ')
        ++first;
    while (last > first && s[last - 1].unicode() <= ' ')
        --last;
    return s.mid(first, last - first);
}

bool isBracketedIdentifier(const QString &s)
{
    if (s.size() < 2 || !s.startsWith(QLatin1Char('[')) || !s.endsWith(QLatin1Char(']')))
        return false;
    const qsizetype end = s.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        if (s[i] == QLatin1Char(']')) {
            if (i + 1 >= end || s[i + 1] != QLatin1Char(']'))
                return false;
            ++i;
        }
    }
    return true;
}

// Walks SQL text and reports which characters are statement text, which belong to comments
// and where a line comment ends. Block comments do not nest; quotes are ' and ", and a
// bracketed name ("[--x]", "[/*c*/x]") is a name, not a comment.
class CommentScanner
{
public:
    explicit CommentScanner(const QString &text) : m_text(text) {}

    // Calls onText(index) for every character outside comments, and onLineEnd(from, length)
    // for the line end that closes a line comment. A callback returning false stops the scan.
    template <typename OnText, typename OnLineEnd> void scan(OnText onText, OnLineEnd onLineEnd) const
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text[i];
            if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                const qsizetype close = m_text.indexOf(QLatin1String("*/"), i + 2);
                i = close < 0 ? n : close + 2;
            } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
                qsizetype j = i + 2;
                while (j < n && m_text[j] != QLatin1Char('\r') && m_text[j] != QLatin1Char('\n'))
                    ++j;
                if (j >= n)
                    return;
                const qsizetype length =
                    m_text[j] == QLatin1Char('\r') && at(j + 1) == QLatin1Char('\n') ? 2 : 1;
                if (!onLineEnd(j, length))
                    return;
                i = j + length;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
                // A doubled quote closes the literal and opens it again at once; a doubled "]"
                // stays inside the bracketed name.
                const bool bracket = c == QLatin1Char('[');
                const QChar closer = bracket ? QLatin1Char(']') : c;
                if (!onText(i))
                    return;
                qsizetype j = i + 1;
                while (j < n && (m_text[j] != closer || (bracket && at(j + 1) == closer))) {
                    const qsizetype step = m_text[j] == closer ? 2 : 1;
                    for (qsizetype k = j; k < j + step; ++k) {
                        if (!onText(k))
                            return;
                    }
                    j += step;
                }
                if (j < n && !onText(j))
                    return;
                i = j + 1;
            } else {
                if (!onText(i))
                    return;
                ++i;
            }
        }
    }

private:
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text[i] : QChar(); }

    const QString &m_text;
};

} // namespace

QString TMSObject::GetFullName() const
{
    return Owner() + QLatin1Char('.') + Name();
}

TMSObject *TMSObjects::AddObject(const QString &Name, const QString &Owner, TMSObjKind Kind)
{
    return AddObject(db::ObjectName(Owner, Name), Kind);
}

TMSObject *TMSObjects::AddObject(const db::ObjectName &Name, TMSObjKind Kind)
{
    auto entry = std::make_unique<TMSObject>();
    entry->ObjName = Name;
    entry->Kind = Kind;
    m_items.push_back(std::move(entry));
    return m_items.back().get();
}

TMSObject *TMSObjects::AddQualified(const QString &QualifiedName, TMSObjKind Kind)
{
    return AddObject(ExtractObjName(QualifiedName), ExtractObjOwner(QualifiedName), Kind);
}

TMSObject *TMSObjects::FindByNode(const QTreeWidgetItem *Node) const
{
    for (const auto &entry : m_items) {
        if (entry->Node == Node)
            return entry.get();
    }
    throw std::runtime_error("Item not found in collection.");
}

TMSObject *TMSObjects::FindTableOrView(const QString &Name) const
{
    const QString owner = asciiUpper(ExtractObjOwner(Name));
    const QString name = asciiUpper(ExtractObjName(Name));
    for (const auto &entry : m_items) {
        if (entry->Kind != TMSObjKind::Table && entry->Kind != TMSObjKind::View)
            continue;
        if (asciiUpper(entry->Name()) == name && (owner.isEmpty() || asciiUpper(entry->Owner()) == owner))
            return entry.get();
    }
    return nullptr;
}

TMSObject *TMSObjects::FindByName(const QString &Name) const
{
    const QString owner = ExtractObjOwner(Name);
    const QString name = ExtractObjName(Name);
    for (const auto &entry : m_items) {
        if (sameText(entry->Name(), name) && sameText(entry->Owner(), owner))
            return entry.get();
    }
    return nullptr;
}

int TMSObjects::RemoveKind(TMSObjKind Kind)
{
    const auto before = m_items.size();
    std::erase_if(m_items, [Kind](const std::unique_ptr<TMSObject> &entry) { return entry->Kind == Kind; });
    return int(before - m_items.size());
}

TMSObject *TMSObjects::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
    return m_items[size_t(Index)].get();
}

QString ExtractObjOwner(const QString &S)
{
    const qsizetype dot = S.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : S.left(dot);
}

QString ExtractObjName(const QString &S)
{
    if (!S.contains(QLatin1Char('.')))
        return S;
    const QStringList words = S.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return words.size() > 1 ? words[1] : QString();
}

QString BracketName(const QString &Name)
{
    const QString name = trimBlanks(Name);
    if (name.isEmpty() || isBracketedIdentifier(name))
        return name;
    return db::quoteIdentifier(name);
}

QString MakeQuotedName(const QString &Owner, const QString &Name)
{
    const QString owner = BracketName(Owner);
    const QString name = BracketName(Name);
    return owner.isEmpty() ? name : owner + QLatin1Char('.') + name;
}

QString QuoteQualifiedName(const QString &S)
{
    return MakeQuotedName(ExtractObjOwner(S), ExtractObjName(S));
}

QString QuoteSqlText(const QString &S)
{
    return db::doubleQuotes(S);
}

QString StripSqlComments(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    CommentScanner(Text).scan(
        [&](qsizetype i) {
            result += Text[i];
            return true;
        },
        [&](qsizetype from, qsizetype length) {
            result += QStringView(Text).mid(from, length);
            return true;
        });
    return result;
}

QString StripLeadingComments(const QString &Text)
{
    qsizetype start = -1;
    CommentScanner(Text).scan(
        [&](qsizetype i) {
            if (Text[i] == QLatin1Char('\r') || Text[i] == QLatin1Char('\n'))
                return true;
            start = i;
            return false;
        },
        [](qsizetype, qsizetype) { return true; });
    return start < 0 ? QString() : Text.mid(start);
}

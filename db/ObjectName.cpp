#include "db/ObjectName.h"

#include <algorithm>

namespace db
{

QString quoteIdentifier(const QString &name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += u'[';
    for (const QChar c : name) {
        out += c;
        if (c == u']')
            out += c;
    }
    out += u']';
    return out;
}

QString doubleQuotes(const QString &text)
{
    QString body = text;
    body.replace(u'\'', QStringLiteral("''"));
    return body;
}

QString quoteLiteral(const QString &text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x7F; });
    return (ascii ? QStringLiteral("'") : QStringLiteral("N'")) + doubleQuotes(text) + u'\'';
}

QString ObjectName::quoted() const
{
    return owner.isEmpty() ? quoteIdentifier(name) : quoteIdentifier(owner) + u'.' + quoteIdentifier(name);
}

QString ObjectName::caption(bool showOwner) const
{
    return showOwner && !owner.isEmpty() ? owner + u'.' + name : name;
}

ObjectName ObjectName::parse(const QString &text)
{
    // Splits at the last "." outside brackets; a bracketed part loses its brackets and its
    // doubled "]" become one. Blanks outside brackets are dropped, those inside are part of
    // the name ("[ Orders ]" is not Orders).
    QStringList parts;
    QString part;
    qsizetype keptEnd = 0; // the end of the part's last bracketed character
    const auto endPart = [&] {
        qsizetype end = part.size();
        while (end > keptEnd && part[end - 1].isSpace())
            --end;
        parts << part.left(end);
        part.clear();
        keptEnd = 0;
    };
    bool inBrackets = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inBrackets) {
            if (c == u']') {
                if (i + 1 < text.size() && text[i + 1] == u']') {
                    part += c;
                    ++i;
                } else {
                    inBrackets = false;
                }
            } else {
                part += c;
            }
            keptEnd = part.size();
        } else if (c == u'[') {
            inBrackets = true;
        } else if (c == u'.') {
            endPart();
        } else if (!(c.isSpace() && part.isEmpty())) {
            part += c;
        }
    }
    endPart();
    const QString name = parts.takeLast();
    return ObjectName(parts.isEmpty() ? QString() : parts.takeLast(), name);
}

} // namespace db

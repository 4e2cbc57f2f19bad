#include "objtools/findsrc/FindRules.h"

#include "db/Connection.h"
#include "workbench/catalog/CatalogQueries.h"
#include "workbench/catalog/SourceTexts.h"
#include "workbench/catalog/TableDDL.h"

const QList<FindKindInfo> &FindKinds()
{
    static const QList<FindKindInfo> kinds{
        {FindRules, QStringLiteral("Rules"), true},
        {FindDefaults, QStringLiteral("Defaults"), true},
        {FindDomains, QStringLiteral("Domains"), false},
        {FindTables, QStringLiteral("Tables"), true},
        {FindProcedures, QStringLiteral("Stored procedures"), true},
        {FindTriggers, QStringLiteral("Triggers"), true},
        {FindIndexes, QStringLiteral("Indexes"), false},
        {FindViews, QStringLiteral("Views"), true},
        {FindFunctions, QStringLiteral("Functions"), true},
    };
    return kinds;
}

bool IsFindDelimiter(QChar c)
{
    static const QString delimiters = QStringLiteral("\t\n\r '(),.;=[]");
    return delimiters.contains(c);
}

bool TextMatches(const QString &Text, const QString &FindText, const FindOptions &options)
{
    if (FindText.isEmpty())
        return false;
    const QString text = options.caseInsensitive ? Text.toUpper() : Text;
    const QString find = options.caseInsensitive ? FindText.toUpper() : FindText;
    if (!options.wholeWord)
        return text.contains(find);
    // Each end of the find text lies on a word boundary: a delimiter (or the text's edge) on
    // its outer side, or a delimiter as the find text's own first or last character.
    const bool openStart = IsFindDelimiter(find.front());
    const bool openEnd = IsFindDelimiter(find.back());
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + 1)) {
        const qsizetype end = at + find.size();
        const bool startOk = openStart || at == 0 || IsFindDelimiter(text.at(at - 1));
        const bool endOk = openEnd || end == text.size() || IsFindDelimiter(text.at(end));
        if (startOk && endOk)
            return true;
    }
    return false;
}

QList<int> MarkMatchLines(const QStringList &Lines, const QString &FindText, const FindOptions &options)
{
    QList<int> numbers;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        if (TextMatches(Lines.at(i), FindText, options))
            numbers.append(int(i + 1));
    }
    return numbers;
}

QList<db::ObjectName> FillSearchNames(db::Connection &Connection, int Tag, bool AvoidDtProc)
{
    QList<db::ObjectName> names;
    switch (Tag) {
    case FindRules:
        readCatalogRows(Connection, ruleListStatement(), names);
        break;
    case FindDefaults:
        readCatalogRows(Connection, defaultListStatement(), names);
        break;
    case FindTables:
        names = getTableViewNames(Connection, TableViewKind::UserTables);
        break;
    case FindProcedures:
        readCatalogRows(Connection, procedureListStatement(AvoidDtProc), names);
        sortCatalogRows(names);
        break;
    case FindTriggers:
        for (const db::ObjectName &table : getTableViewNames(Connection, TableViewKind::UserTables))
            readCatalogRows(Connection, triggerListStatement(table), names);
        break;
    case FindViews:
        names = getTableViewNames(Connection, TableViewKind::UserViews);
        break;
    case FindFunctions:
        readCatalogRows(Connection, functionListStatement(), names);
        sortCatalogRows(names);
        break;
    default:
        break;
    }
    return names;
}

QStringList GetSearchText(db::Connection &Connection, int Tag, const db::ObjectName &Name)
{
    return ReadTextOrNothing(Connection, [&](QStringList &lines) {
        switch (Tag) {
        case FindRules:
            GetRuleText(lines, Name, Connection);
            break;
        case FindDefaults:
            GetDefaultText(Connection, Name, lines);
            break;
        case FindTables:
            GetTableDDL(Connection, Name, lines, true, true);
            break;
        case FindProcedures:
            GetProcSource(Connection, lines, Name, false);
            break;
        case FindTriggers:
            GetTriggerText(Connection, Name, db::ObjectName(), lines, false);
            break;
        case FindViews:
        case FindFunctions:
            GetViewText(Connection, Name, lines);
            break;
        default:
            break;
        }
    });
}

// Scenarios written as JSON, for the stand-in executable (format in standin/README.md).

#include "standin/StandinScenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Standin
{

namespace
{

// Reading stops at the first fault; `where` says which part of the file it is in.
struct JsonReader {
    QString error;
    QString baseDir;
    QStringList including; // files being read, to refuse include cycles

    bool fail(const QString &where, const QString &what)
    {
        if (error.isEmpty())
            error = where.isEmpty() ? what : QStringLiteral("%1: %2").arg(where, what);
        return false;
    }

    bool column(const QJsonValue &value, const QString &where, Column *out);
    bool columns(const QJsonValue &value, const QString &where, Columns *out);
    bool doneKind(const QJsonValue &value, const QString &where, DoneKind *out);
    bool message(const QJsonValue &value, const QString &where, bool error, Reply *reply);
    bool item(const QJsonValue &value, const QString &where, Reply *reply);
    bool reply(const QJsonValue &value, const QString &where, Reply *out);
    bool rule(const QJsonValue &value, const QString &where, Rule *out);
    bool version(const QJsonValue &value, const QString &where, ServerVersion *out, int *build);
    bool scenario(const QJsonObject &object, const QString &where, Scenario *out);
    bool file(const QString &path, Scenario *out);
};

bool JsonReader::column(const QJsonValue &value, const QString &where, Column *out)
{
    // "name type", "name varchar(30)", "name decimal(12,2)" or an object.
    if (value.isString()) {
        static const QRegularExpression form(QStringLiteral(
            "\\A\\s*(.*?)\\s*\\b(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*\\z"));
        const QRegularExpressionMatch m = form.match(value.toString());
        SqlType type;
        if (!m.hasMatch() || !sqlTypeFromName(m.captured(2), &type))
            return fail(where, QStringLiteral("column \"%1\" is not \"name type\"").arg(value.toString()));
        *out = Column(m.captured(1), type);
        if (!m.captured(3).isEmpty()) {
            if (type == SqlType::Decimal || type == SqlType::Numeric) {
                out->precision = m.captured(3).toInt();
                out->scale = m.captured(4).toInt();
            } else {
                out->size = m.captured(3).toInt();
            }
        }
        return true;
    }
    if (!value.isObject())
        return fail(where, QStringLiteral("a column is a text or an object"));
    const QJsonObject o = value.toObject();
    SqlType type;
    if (!sqlTypeFromName(o.value(QLatin1String("type")).toString(), &type))
        return fail(
            where,
            QStringLiteral("unknown column type \"%1\"").arg(o.value(QLatin1String("type")).toString()));
    *out = Column(o.value(QLatin1String("name")).toString(), type, o.value(QLatin1String("size")).toInt());
    out->precision = o.value(QLatin1String("precision")).toInt();
    out->scale = o.value(QLatin1String("scale")).toInt();
    out->nullable = o.value(QLatin1String("nullable")).toBool(true);
    return true;
}

bool JsonReader::columns(const QJsonValue &value, const QString &where, Columns *out)
{
    if (!value.isArray())
        return fail(where, QStringLiteral("\"columns\" must be an array"));
    const QJsonArray a = value.toArray();
    for (int i = 0; i < a.size(); ++i) {
        Column c;
        if (!column(a.at(i), QStringLiteral("%1, column %2").arg(where).arg(i + 1), &c))
            return false;
        out->append(c);
    }
    return true;
}

bool JsonReader::doneKind(const QJsonValue &value, const QString &where, DoneKind *out)
{
    if (value.isUndefined()) {
        *out = DoneKind::Auto;
        return true;
    }
    const QString s = value.toString().toLower();
    if (s == QLatin1String("auto"))
        *out = DoneKind::Auto;
    else if (s == QLatin1String("done"))
        *out = DoneKind::Done;
    else if (s == QLatin1String("doneinproc"))
        *out = DoneKind::DoneInProc;
    else if (s == QLatin1String("doneproc"))
        *out = DoneKind::DoneProc;
    else if (s == QLatin1String("none"))
        *out = DoneKind::None;
    else
        return fail(where, QStringLiteral("\"done\" is one of auto, done, doneInProc, doneProc, none"));
    return true;
}

bool JsonReader::message(const QJsonValue &value, const QString &where, bool isError, Reply *reply)
{
    QJsonObject o;
    if (value.isString())
        o.insert(QStringLiteral("message"), value);
    else if (value.isObject())
        o = value.toObject();
    else
        return fail(where, QStringLiteral("a message is a text or an object"));
    const int number = o.value(QLatin1String("number")).toInt(isError ? 50000 : 0);
    const QString text = o.value(QLatin1String("message")).toString();
    const int severity = o.value(QLatin1String("severity")).toInt(isError ? 16 : 0);
    const int state = o.value(QLatin1String("state")).toInt(1);
    const int line = o.value(QLatin1String("line")).toInt(1);
    const QString procedure = o.value(QLatin1String("procedure")).toString();
    if (isError)
        reply->error(number, text, severity, state, line, procedure);
    else
        reply->info(number, text, severity, state, line, procedure);
    return true;
}

// A generator's value template: "{n}" is the row number.
RowGenerator templateGenerator(const QList<QJsonValue> &templates, const Columns &columns)
{
    struct Cell {
        enum { Null, Constant, RowNumber, Text } kind;
        QVariant constant;
        QString text;
    };
    QList<Cell> cells;
    for (int i = 0; i < columns.size(); ++i) {
        const QJsonValue t = templates.value(i, QJsonValue(QJsonValue::Undefined));
        if (t.isUndefined())
            cells.append({Cell::Text, {}, columns.at(i).name + QStringLiteral(" {n}")});
        else if (t.isNull())
            cells.append({Cell::Null, {}, {}});
        else if (!t.isString())
            cells.append({Cell::Constant, t.toVariant(), {}});
        else if (t.toString() == QLatin1String("{n}"))
            cells.append({Cell::RowNumber, {}, {}});
        else if (t.toString().contains(QLatin1String("{n}")))
            cells.append({Cell::Text, {}, t.toString()});
        else
            cells.append({Cell::Constant, t.toString(), {}});
    }
    return [cells](qint64 row, int column) -> QVariant {
        const Cell &c = cells.at(column);
        switch (c.kind) {
        case Cell::Null:
            return {};
        case Cell::Constant:
            return c.constant;
        case Cell::RowNumber:
            return row;
        case Cell::Text:
            return QString(c.text).replace(QLatin1String("{n}"), QString::number(row));
        }
        return {};
    };
}

bool JsonReader::item(const QJsonValue &value, const QString &where, Reply *reply)
{
    if (!value.isObject())
        return fail(where, QStringLiteral("a reply item is an object"));
    const QJsonObject o = value.toObject();
    DoneKind done = DoneKind::Auto;
    if (o.contains(QLatin1String("resultSet"))) {
        const QJsonObject r = o.value(QLatin1String("resultSet")).toObject();
        Columns cols;
        if (!columns(r.value(QLatin1String("columns")), where, &cols) ||
            !doneKind(r.value(QLatin1String("done")), where, &done))
            return false;
        Rows rows;
        for (const QJsonValue &row : r.value(QLatin1String("rows")).toArray()) {
            if (!row.isArray())
                return fail(where, QStringLiteral("each row is an array of values"));
            rows.append(row.toArray().toVariantList());
        }
        reply->resultSet(cols, rows, done);
    } else if (o.contains(QLatin1String("generate"))) {
        const QJsonObject g = o.value(QLatin1String("generate")).toObject();
        Columns cols;
        if (!columns(g.value(QLatin1String("columns")), where, &cols) ||
            !doneKind(g.value(QLatin1String("done")), where, &done))
            return false;
        RowGenerator generator;
        const QJsonValue values = g.value(QLatin1String("values"));
        if (values.isArray()) {
            const QJsonArray a = values.toArray();
            generator = templateGenerator(QList<QJsonValue>(a.begin(), a.end()), cols);
        }
        reply->generate(cols, g.value(QLatin1String("count")).toInteger(), generator, done);
    } else if (o.contains(QLatin1String("rowCount"))) {
        if (!doneKind(o.value(QLatin1String("done")), where, &done))
            return false;
        reply->rowCount(o.value(QLatin1String("rowCount")).toInteger(), done);
    } else if (o.contains(QLatin1String("done"))) {
        if (!doneKind(o.value(QLatin1String("done")), where, &done))
            return false;
        reply->rowCount(o.value(QLatin1String("count")).toInteger(-1),
                        done == DoneKind::Auto ? DoneKind::Done : done);
    } else if (o.contains(QLatin1String("info"))) {
        return message(o.value(QLatin1String("info")), where, false, reply);
    } else if (o.contains(QLatin1String("error"))) {
        return message(o.value(QLatin1String("error")), where, true, reply);
    } else if (o.contains(QLatin1String("returnStatus"))) {
        reply->returnStatus(o.value(QLatin1String("returnStatus")).toInt());
    } else if (o.contains(QLatin1String("returnValue"))) {
        const QJsonObject r = o.value(QLatin1String("returnValue")).toObject();
        Column type;
        if (!column(r, where, &type))
            return false;
        reply->returnValue(r.value(QLatin1String("name")).toString(), type,
                           r.value(QLatin1String("value")).toVariant());
    } else if (o.contains(QLatin1String("use"))) {
        reply->useDatabase(o.value(QLatin1String("use")).toString());
    } else if (o.contains(QLatin1String("delayMs"))) {
        reply->delay(o.value(QLatin1String("delayMs")).toInt());
    } else {
        return fail(where, QStringLiteral("unknown reply item %1")
                               .arg(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
    }
    return true;
}

bool JsonReader::reply(const QJsonValue &value, const QString &where, Reply *out)
{
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return fail(where, QStringLiteral("\"reply\" must be an array of items"));
    const QJsonArray a = value.toArray();
    for (int i = 0; i < a.size(); ++i) {
        if (!item(a.at(i), QStringLiteral("%1, reply item %2").arg(where).arg(i + 1), out))
            return false;
    }
    return true;
}

bool JsonReader::version(const QJsonValue &value, const QString &where, ServerVersion *out, int *build)
{
    const QString s = value.toVariant().toString().trimmed();
    if (s == QLatin1String("2000") || s.startsWith(QLatin1String("8")))
        *out = ServerVersion::Sql2000;
    else if (s == QLatin1String("7.0") || s == QLatin1String("7") || s.startsWith(QLatin1String("7.")))
        *out = ServerVersion::Sql70;
    else
        return fail(where, QStringLiteral("version \"%1\" is neither 7.0 nor 2000").arg(s));
    // "8.00.2039" names the build as well.
    if (build && s.count(QLatin1Char('.')) == 2)
        *build = s.section(QLatin1Char('.'), 2).toInt();
    return true;
}

bool JsonReader::rule(const QJsonValue &value, const QString &where, Rule *out)
{
    if (!value.isObject())
        return fail(where, QStringLiteral("a rule is an object"));
    const QJsonObject o = value.toObject();
    if (o.contains(QLatin1String("exact"))) {
        *out = Rule::exact(o.value(QLatin1String("exact")).toString());
    } else if (o.contains(QLatin1String("normalized"))) {
        *out = Rule::normalized(o.value(QLatin1String("normalized")).toString());
    } else if (o.contains(QLatin1String("regex"))) {
        const QString pattern = o.value(QLatin1String("regex")).toString();
        const QRegularExpression check(pattern);
        if (!check.isValid())
            return fail(where, QStringLiteral("bad regular expression: %1").arg(check.errorString()));
        *out = Rule::regex(pattern);
    } else if (o.contains(QLatin1String("procedure"))) {
        *out = Rule::procedure(o.value(QLatin1String("procedure")).toString());
    } else if (o.value(QLatin1String("any")).toBool()) {
        *out = Rule::any();
    } else {
        return fail(
            where,
            QStringLiteral("a rule needs \"exact\", \"normalized\", \"regex\", \"procedure\" or \"any\""));
    }
    if (o.contains(QLatin1String("database")))
        out->inDatabase(o.value(QLatin1String("database")).toString());
    if (o.contains(QLatin1String("serverVersion"))) {
        ServerVersion v;
        if (!version(o.value(QLatin1String("serverVersion")), where, &v, nullptr))
            return false;
        out->forVersion(v);
    }
    if (o.contains(QLatin1String("times")))
        out->times(o.value(QLatin1String("times")).toInt());
    if (o.contains(QLatin1String("delayMs")))
        out->delay(o.value(QLatin1String("delayMs")).toInt());
    Reply r;
    if (!reply(o.value(QLatin1String("reply")), where, &r))
        return false;
    out->reply(r);
    return true;
}

bool JsonReader::scenario(const QJsonObject &o, const QString &where, Scenario *out)
{
    if (o.contains(QLatin1String("version")) &&
        !version(o.value(QLatin1String("version")), where, &out->version, &out->build))
        return false;
    if (o.contains(QLatin1String("build")))
        out->build = o.value(QLatin1String("build")).toInt();
    if (o.contains(QLatin1String("serverName")))
        out->serverName = o.value(QLatin1String("serverName")).toString();
    for (const QJsonValue &l : o.value(QLatin1String("logins")).toArray()) {
        const QJsonObject login = l.toObject();
        out->login(login.value(QLatin1String("name")).toString(),
                   login.value(QLatin1String("password")).toString(),
                   login.value(QLatin1String("defaultDatabase")).toString());
    }
    for (const QJsonValue &d : o.value(QLatin1String("databases")).toArray())
        out->database(d.toString());
    if (o.contains(QLatin1String("defaultDatabase")))
        out->defaultDatabase = o.value(QLatin1String("defaultDatabase")).toString();
    if (o.contains(QLatin1String("language")))
        out->language = o.value(QLatin1String("language")).toString();
    const QJsonArray rules = o.value(QLatin1String("rules")).toArray();
    for (int i = 0; i < rules.size(); ++i) {
        Rule r;
        if (!rule(rules.at(i), QStringLiteral("%1rule %2").arg(where).arg(i + 1), &r))
            return false;
        out->rule(r);
    }
    // Included files add their rules after this file's own.
    for (const QJsonValue &include : o.value(QLatin1String("include")).toArray()) {
        const QString path = QDir(baseDir).absoluteFilePath(include.toString());
        Scenario included;
        const QString savedBase = baseDir;
        if (!file(path, &included))
            return false;
        baseDir = savedBase;
        out->append(included.rules);
    }
    return true;
}

bool JsonReader::file(const QString &path, Scenario *out)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (including.contains(canonical))
        return fail(path, QStringLiteral("included again from itself"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(path, f.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (doc.isNull())
        return fail(path,
                    QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    if (!doc.isObject())
        return fail(path, QStringLiteral("a scenario is a JSON object"));
    including.append(canonical);
    baseDir = QFileInfo(path).absolutePath();
    const bool ok = scenario(doc.object(), QFileInfo(path).fileName() + QStringLiteral(", "), out);
    including.removeLast();
    return ok;
}

} // namespace

bool Scenario::fromJson(const QByteArray &json, Scenario *scenario, QString *error, const QString &baseDir)
{
    JsonReader reader;
    reader.baseDir = baseDir.isEmpty() ? QDir::currentPath() : baseDir;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    Scenario read;
    bool ok = false;
    if (doc.isNull())
        reader.fail({},
                    QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    else if (!doc.isObject())
        reader.fail({}, QStringLiteral("a scenario is a JSON object"));
    else
        ok = reader.scenario(doc.object(), QString(), &read);
    if (ok)
        *scenario = read;
    else if (error)
        *error = reader.error;
    return ok;
}

bool Scenario::fromJsonFile(const QString &path, Scenario *scenario, QString *error)
{
    JsonReader reader;
    Scenario read;
    const bool ok = reader.file(path, &read);
    if (ok)
        *scenario = read;
    else if (error)
        *error = reader.error;
    return ok;
}

} // namespace Standin

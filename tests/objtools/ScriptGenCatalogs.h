#pragma once

// The databases the script generator's tests run on: the sample server's own (Sales, HR and
// 日本語) and two catalogues of their own served by the sample server's rules: "Odd's", whose
// names a script must quote, and "Depends", whose objects use one another across the sections
// of a script.

#include "standin/sample/SampleServer.h"

#include <QFile>

#include <memory>

namespace ScriptGenCatalogs
{

inline QString fileOf(const QString &database)
{
    if (database == QLatin1String("Odd's"))
        return QStringLiteral(TEST_DATA_DIR "/scriptgen_odd.json");
    if (database == QLatin1String("Depends"))
        return QStringLiteral(TEST_DATA_DIR "/scriptgen_deps.json");
    return QString();
}

// The catalogue a database is served from.
inline std::shared_ptr<const Standin::SampleCatalog> catalogOf(const QString &database)
{
    const QString file = fileOf(database);
    if (file.isEmpty())
        return std::shared_ptr<const Standin::SampleCatalog>(&Standin::SampleCatalog::builtIn(),
                                                             [](const Standin::SampleCatalog *) {});
    QFile json(file);
    if (!json.open(QIODevice::ReadOnly))
        qFatal("%s is missing", qPrintable(file));
    auto catalog = std::make_shared<Standin::SampleCatalog>();
    QString error;
    if (!Standin::SampleCatalog::fromJson(json.readAll(), catalog.get(), &error))
        qFatal("%s: %s", qPrintable(file), qPrintable(error));
    return catalog;
}

inline Standin::Scenario scenarioOf(const QString &database, Standin::ServerVersion version)
{
    return Standin::SampleServer::scenario(version, catalogOf(database));
}

} // namespace ScriptGenCatalogs

#pragma once

// The sample server's tables in an embedded SQL engine (SQLite): one schema per sample
// database, a table per owner and name, filled from the catalogue's rows when the first
// statement needs them. A statement that no catalogue rule answers is compiled from
// Transact-SQL into the engine's SQL (SampleCompiler.h) with the server's name resolution,
// types, conversions and errors, and run there, so that SELECT, INSERT, UPDATE and DELETE
// work on the rows, variables and the sample's procedures too, and what they change lasts as
// long as the engine. BEGIN, COMMIT, ROLLBACK and SAVE TRANSACTION work as on the server: a
// transaction's changes are undone by its ROLLBACK. Each database also holds its system tables
// (SampleSystemTables.h), and master those of the server, read from another database as
// master..sysdatabases.

#include "standin/StandinScenario.h"
#include "standin/sample/SampleCatalog.h"

#include <memory>
#include <optional>

namespace Standin
{

namespace SampleRules
{
struct ServerState;
}

class SampleEngine
{
public:
    // An engine whose system tables read a state of their own, or the server's that its rules
    // change.
    explicit SampleEngine(std::shared_ptr<const SampleCatalog> catalog);
    SampleEngine(std::shared_ptr<const SampleCatalog> catalog, const SampleRules::ServerState &state);
    ~SampleEngine();
    SampleEngine(const SampleEngine &) = delete;
    SampleEngine &operator=(const SampleEngine &) = delete;

    // The reply to one statement; std::nullopt for a call of a procedure that the catalogue
    // does not hold (the server's 2812 follows). Thread-safe: each client connection has a
    // session of its own (its own connection to the tables, its transaction), and the
    // statements of different sessions run at the same time. A statement waits for what
    // another session's transaction holds, and stops when its client cancels or goes; the
    // session ends with its client's connection, its open transaction rolled back.
    std::optional<Reply> run(const Request &request);
    // The errors that keep a batch that the server cuts into statements from compiling, before
    // any of them runs; std::nullopt when it compiles (see Scenario::compile).
    std::optional<Reply> compile(const Request &batch, const QList<BatchStatement> &statements);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace Standin

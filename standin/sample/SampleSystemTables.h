#pragma once

// The system tables of the sample server, for the statements an administrator types himself
// (SELECT name, id FROM sysobjects WHERE xtype = 'U' ORDER BY name): tables shaped as SQL Server
// 2000's, with its column names and types, holding what the catalogue rules answer for the same
// objects. Each database of the catalogue has sysobjects, syscolumns, sysindexes, sysusers,
// systypes, syscomments, sysfiles, sysfilegroups, sysprotects, sysmembers, sysreferences,
// sysforeignkeys and the views sysconstraints and syssegments; master has sysdatabases, syslogins
// (the passwords NULL), sysprocesses, systypes, sysfiles and sysfilegroups. The users, logins,
// databases, files and processes are read from the running server's state as it stands when a
// statement reads them; the rest is the catalogue's. The engine holds them as tables of dbo; a
// system table that the sample does not hold (master's sysobjects, sysdepends, syscacheobjects
// ...) is refused clearly, and changes to any of them get the server's error 259. Each database
// with sample tables also has the views INFORMATION_SCHEMA.TABLES, VIEWS, TABLE_CONSTRAINTS and
// COLUMNS with 2000's columns, held as tables of the owner INFORMATION_SCHEMA.

#include "standin/StandinScenario.h"
#include "standin/sample/SampleCatalog.h"
#include "standin/sample/SampleRules.h"

namespace Standin::SampleSystemTables
{

// The catalogue with the system tables of each database filled in and master added: each system
// table an object of xtype "S" owned by dbo with its columns and rows (those the catalogue lists
// keep their ids; the others have ids below zero, which no statement sees).
SampleCatalog withSystemTables(const SampleCatalog &catalog, const SampleRules::ServerState &state,
                               ServerVersion version);

// Whether a system table's rows follow the running server (users, logins, databases, files,
// processes), and what it holds now in a database, as the request sees it.
bool changesWhileRunning(const QString &table);
QList<QVariantList> currentRows(const SampleRules::ServerState &state, const SampleDatabase &database,
                                const QString &table, const Request &request);

// Whether a name is one of SQL Server 2000's system tables or views in that database (master has
// the server's besides those of every database).
bool isSystemTableName(const QString &name, const QString &database);

// Whether a name is one of the server's views of INFORMATION_SCHEMA (TABLES, COLUMNS, ROUTINES
// ...); those the sample holds are tables of that owner in each database with sample tables.
bool isInformationSchemaView(const QString &name, ServerVersion version);

// The answers to what the sample does not hold and to changes: the sample's refusal of a system
// table it does not have, and the server's 259 for INSERT, UPDATE and DELETE on one.
Reply notHeld(const QString &name, int line);
Reply adHocUpdate(int line);

} // namespace Standin::SampleSystemTables

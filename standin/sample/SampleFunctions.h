#pragma once

// Transact-SQL's operators and built-in functions as functions of the embedded engine
// (SQLite), over the stored forms of SampleTypes.h, so that the statements the sample's
// compiler writes compute as SQL Server 2000 computes.
//
// The compiler passes every value with its type: each value argument is followed by a
// constant text argument, the type's code (Tsql::Type::code(), "int", "decimal(5,2)",
// "varchar(60)"). A function that gives a value also takes its result type's code. Codes
// are read once by each connection's thread, whatever the statement. The functions:
//
//   t_cast(v, vT, rT)                  CAST(v AS r), and every implicit conversion
//   t_convert(v, vT, rT, style)        CONVERT(r, v, style); style an integer
//   t_assign(v, vT, rT)                v stored into a column of type r: as t_cast, but a string
//                                      or binary value longer than r is 8152, not cut
//   t_error(number, severity, state, text)
//                                      raises the server's error
//   t_bintrim(v)                       a binary value without its trailing zero bytes
//   t_add(a, aT, b, bT, rT)            a + b: addition, or concatenation of strings
//   t_sub t_mul t_div t_mod            - * / %     (same arguments)
//   t_bitand t_bitor t_bitxor          & | ^       (same arguments)
//   t_neg(a, aT, rT) t_bitnot(a, aT, rT)
//   t_ops(a, aT, op, b, bT, rT, op, c, cT, rT ...)
//                                      a run of binary operators left to right: ((a op b) op c)
//                                      ..., each step computed as its operator's function computes
//                                      it; op is the operator's character ('+', '*' ...)
//   t_like(v, vT, p, pT)               v LIKE p: 1, 0, or NULL when either is NULL
//   t_like(v, vT, p, pT, e, eT)        ... ESCAPE e (an escaped %, _ or [ matches itself)
//   t_call(NAME, rT, v1, t1, v2, t2, ...)
//                                      a scalar built-in function by its upper-case name,
//                                      as Tsql::functionType typed it; a date part is passed
//                                      as its canonical name with the type code "datepart"
//
// Before an operator computes, each operand is converted to the type the operation is done in
// (binaryType's rules), with the errors of that conversion (245 for 'a' + 1); results are
// checked against the result type (8115 for 2147483647 + 1, 8134 for 1 / 0). No string result
// is longer than its type allows (8,000 bytes, 4,000 Unicode characters; text, ntext and image
// values of the sample at most 16 MiB): longer results are cut where the server cuts them.
//
// Aggregates take one argument (so that DISTINCT works), already converted by the compiler to
// the type named in the aggregate's name:
//   t_sum_int t_sum_bigint t_sum_float t_sum_money t_sum_dec      SUM: int (tinyint, smallint,
//                                      int), bigint, float (real, float), money (smallmoney,
//                                      money), decimal(38, s) of decimal(p, s) text
//   t_avg_int t_avg_bigint t_avg_float t_avg_money t_avg_dec      AVG: the same classes;
//                                      AVG of int is int, of decimal(p, s) decimal(38, max(s, 6))
// COUNT, MIN and MAX are the engine's own (with the collations below).
//
// Collations:
//   tsql_ci    text as the sample's collation compares it: letter case ignored (any
//              alphabet), accents not, trailing blanks ignored
//   tsql_num   the stored form of exact numerics compared as numbers
//
// A function that fails raises an error whose text functionError() reads back; no exception
// leaves a function, and one that runs out of memory reports SQLITE_NOMEM.

#include "standin/sample/SampleTypes.h"

#include <QString>

#include <optional>

struct sqlite3;

namespace Standin::Tsql
{

// The engine function of an operator: t_add for a + b, t_neg for -a ...; empty for none.
QString operatorFunction(QChar op, bool unary);

// Registers every function, aggregate and collation above on a connection of the engine.
void registerFunctions(sqlite3 *db);

// The engine error message that carries a server's error (raised by the functions, and by the
// triggers of the engine's tables), and the server's error read back from one; std::nullopt for
// any other message.
QString engineMessage(const Error &e);
std::optional<Error> functionError(const QString &engineMessage);

} // namespace Standin::Tsql

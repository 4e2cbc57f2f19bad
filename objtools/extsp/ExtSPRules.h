#pragma once

#include <QString>
#include <QStringList>

// The statements and list rules of the extended-procedure dialogs, without widgets.

// The list dialog's filter text that shows every procedure.
inline constexpr const char *AllDlls = "<All>";

// Whether a row of DLL `dll` shows under the filter text (empty or "<All>" shows all).
bool extSPRowShown(const QString &filter, const QString &dll);
// "<All>" followed by each DLL once, in the order of the rows; DLLs that differ only in
// letter case count as one.
QStringList extSPDllItems(const QStringList &dlls);

// Drops one extended procedure of master.
QString extSPDropStatement(const QString &procedure);

// "UnLoad..." is offered for a chosen DLL file name (a text with a "." other than "<All>").
bool extSPCanUnload(const QString &dllText);
// The DLL's name as DBCC knows it: the file name before its last "."; empty when the text
// has no name of letters, digits and _ # @ $ - (it comes from the server and may hold SQL).
QString extSPUnloadName(const QString &dllText);
// "DBCC name (FREE)" for a name from extSPUnloadName.
QString extSPUnloadStatement(const QString &dllName);

// The file name of a path (Windows or POSIX separators), without its folders.
QString extSPFileName(const QString &path);
// The registration batch: "USE MASTER", one sp_addextendedproc per name, then back to the
// current database.
QString extSPRegisterBatch(const QStringList &procedures, const QString &dllPath, const QString &dbName);
// The statement that returns to the current database after a failed registration.
QString extSPReturnStatement(const QString &dbName);

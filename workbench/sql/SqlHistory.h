#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The SQL history's rules and file, without widgets. The entries are kept in the order they
// were added, oldest first; an empty history is one empty entry.

// The first entry equal to the text when letter case is ignored; -1 when none.
int FindHistoryEntry(const QStringList &entries, const QString &text);
// Adds a text that ran: an entry equal to it ignoring case is chosen instead; a history of
// one empty entry reuses that entry. Returns the entry that becomes current.
int AddHistoryEntry(QStringList &entries, const QString &text);
// Appends an entry read from the file (no duplicate test), reusing a single empty entry.
void AppendHistoryEntry(QStringList &entries, const QString &text);
// Removes an entry; the only entry is emptied instead. Returns the row that stays current.
int DeleteHistoryEntry(QStringList &entries, int row);

// The file: each entry's lines, then the line "##"; CR LF line ends, UTF-8 without a
// byte-order mark (read as script files are: a file that is not UTF-8 is Windows-1252). A line of an entry
// that itself reads "##" (or "###" and so on, blanks around it allowed) is written with one more "#" and read
// back with one less, so it survives; every other line is written as it stands.
QByteArray SqlHistoryFileText(const QStringList &entries);
// Reads the file's entries: a line that reads "##" after trimming closes the entry being
// collected; empty lines at the start of an entry are dropped; lines after the last "##"
// are ignored.
QStringList ParseSqlHistoryFile(const QByteArray &data);

// The history the close writes into a file that now holds onDisk (empty when there is none),
// given the entries this run read from that same file at the start (base; empty when it did
// not read it) and the history now (mine). A file as it was read, gone or empty takes mine
// as it stands, deletions included. Otherwise another program or run has written the file
// meanwhile, or it is not the file that was read: its entries stay, in their order, but for
// those this run read and then deleted, and this run's new entries that it lacks are appended
// (letter case ignored), so that neither side loses what it added.
QStringList MergeSqlHistory(const QStringList &base, const QStringList &mine, const QStringList &onDisk);

// Writes the file whole or not at all (the old file stays when writing fails), readable by
// its owner only, its folder created when missing. On failure returns false with the reason.
bool WriteSqlHistoryFile(const QString &path, const QStringList &entries, QString *error = nullptr);
// Reads the file; false with the reason when it cannot be read.
bool ReadSqlHistoryFile(const QString &path, QStringList *entries, QString *error = nullptr);

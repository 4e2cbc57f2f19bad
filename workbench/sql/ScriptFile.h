#pragma once

// Script files: the SQL text files the editor opens and the history file, read the one way.

#include <QByteArray>
#include <QString>

// Whether the bytes are valid UTF-8.
bool isValidUtf8(const QByteArray &bytes);
// The text of a script file by its byte-order mark: UTF-16 (either byte order) or UTF-8, the
// mark dropped; without a mark UTF-8 when the bytes are valid UTF-8, otherwise the old ANSI
// code page, Windows-1252.
QString decodeScriptText(const QByteArray &bytes);
// The bytes of a script file: UTF-8 without byte-order mark, CR LF line ends.
QByteArray encodeScriptText(const QString &text);
// Reads a script file whole. Throws std::runtime_error when it cannot be read, and when its
// text holds a NUL character, which the editor would take as the end of the text.
QString readScriptFile(const QString &path);
// Writes the file whole or not at all; throws when it cannot be written.
void writeScriptFile(const QString &path, const QString &text);

#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

// The byte-chain scrambler for user names and passwords kept in the settings. Each byte is
// chained with the one before it under a one-byte key and written as three decimal digits.
// It keeps a text out of plain sight; it is not encryption. Whatever it once wrote must stay
// readable, so the format never changes and the keys, once used, stay in the settings.

// Chains the text: every output byte is the input byte XOR the key, and becomes the next key.
QByteArray ScrambleChain(quint8 key, const QByteArray &text);
// Undoes ScrambleChain under the same key.
QByteArray UnscrambleChain(quint8 key, const QByteArray &text);
// ScrambleChain, then each byte as three decimal digits ("000" to "255").
QString EncodeString(quint8 key, const QByteArray &text);
// Reads the 3-digit groups back into bytes, then UnscrambleChain. A group that is not a number
// is skipped; a last group of one character is ignored.
QByteArray DecodeString(quint8 key, const QString &stored);

// The same for texts typed by the user, kept as UTF-8 bytes.
QString encodeText(quint8 key, const QString &text);
QString decodeText(quint8 key, const QString &stored);

// The two keys: one for user names, one for passwords, shared by the stored login and the
// saved aliases.
struct ScramblerKeys {
    quint8 userName = 0xA5;
    quint8 password = 0x3C;
};

// The keys from the settings (group "Scrambler"), the defaults where a value is missing or
// is not a byte.
ScramblerKeys readScramblerKeys(QSettings &settings);
// Writes the keys in use, so that a later default cannot change how stored values read.
void writeScramblerKeys(QSettings &settings, const ScramblerKeys &keys);

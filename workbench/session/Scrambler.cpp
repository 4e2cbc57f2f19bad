#include "workbench/session/Scrambler.h"

#include <QSettings>

namespace
{

const QString UserNameKeyValue = QStringLiteral("Scrambler/UserNameKey");
const QString PasswordKeyValue = QStringLiteral("Scrambler/PasswordKey");

quint8 readKey(QSettings &settings, const QString &name, quint8 fallback)
{
    bool ok = false;
    const int value = settings.value(name).toString().toInt(&ok);
    return ok && value >= 0 && value <= 255 ? quint8(value) : fallback;
}

} // namespace

QByteArray ScrambleChain(quint8 key, const QByteArray &text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        key = quint8(text[i]) ^ key;
        result[i] = char(key);
    }
    return result;
}

QByteArray UnscrambleChain(quint8 key, const QByteArray &text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const quint8 b = quint8(text[i]);
        result[i] = char(b ^ key);
        key = b;
    }
    return result;
}

QString EncodeString(quint8 key, const QByteArray &text)
{
    const QByteArray scrambled = ScrambleChain(key, text);
    QString result;
    result.reserve(scrambled.size() * 3);
    for (const char c : scrambled)
        result += QStringLiteral("%1").arg(uint(quint8(c)), 3, 10, QLatin1Char('0'));
    return result;
}

QByteArray DecodeString(quint8 key, const QString &stored)
{
    QByteArray bytes;
    bytes.reserve(stored.size() / 3);
    // Groups start at every third character; a start on the last character reads nothing.
    for (qsizetype pos = 0; pos + 1 < stored.size(); pos += 3) {
        bool ok = false;
        const int value = stored.mid(pos, 3).toInt(&ok);
        if (ok)
            bytes += char(value & 0xFF);
    }
    return UnscrambleChain(key, bytes);
}

QString encodeText(quint8 key, const QString &text)
{
    return EncodeString(key, text.toUtf8());
}

QString decodeText(quint8 key, const QString &stored)
{
    return QString::fromUtf8(DecodeString(key, stored));
}

ScramblerKeys readScramblerKeys(QSettings &settings)
{
    const ScramblerKeys defaults;
    return {readKey(settings, UserNameKeyValue, defaults.userName),
            readKey(settings, PasswordKeyValue, defaults.password)};
}

void writeScramblerKeys(QSettings &settings, const ScramblerKeys &keys)
{
    settings.setValue(UserNameKeyValue, keys.userName);
    settings.setValue(PasswordKeyValue, keys.password);
}

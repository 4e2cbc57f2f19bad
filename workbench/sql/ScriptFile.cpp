#include "workbench/sql/ScriptFile.h"

#include "workbench/data/export/DataExport.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

namespace
{
const QString CrLf = QStringLiteral("\r\n");

// Windows-1252 at 0x80 to 0x9F; the rest is Latin-1. Undefined bytes stay their C1 control.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString FromCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? Cp1252High[u - 0x80] : char16_t(u));
    }
    return text;
}

QString FromUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}
} // namespace

QString decodeScriptText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE"))
        return FromUtf16(view.sliced(2), QStringConverter::Utf16LE);
    if (view.startsWith("\xFE\xFF"))
        return FromUtf16(view.sliced(2), QStringConverter::Utf16BE);
    if (!isValidUtf8(bytes))
        return FromCp1252(view);
    return QString::fromUtf8(view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view);
}

QByteArray encodeScriptText(const QString &text)
{
    QString crlf;
    crlf.reserve(text.size() + text.size() / 32);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            crlf += CrLf;
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            crlf += CrLf;
        } else {
            crlf += c;
        }
    }
    return crlf.toUtf8();
}

QString readScriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()).toStdString());
    const QString text = decodeScriptText(bytes);
    // The editor and the server take a NUL for the end of the text: a part would pass for
    // the whole.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        qsizetype line = 1;
        for (qsizetype i = 0; i < nul; ++i) {
            if (text.at(i) == u'\n' || (text.at(i) == u'\r' && text.at(i + 1) != u'\n'))
                ++line;
        }
        throw std::runtime_error(QStringLiteral("The file \"%1\" holds a NUL character (line %2) and is not "
                                                "SQL text. It was not opened.")
                                     .arg(path)
                                     .arg(line)
                                     .toStdString());
    }
    return text;
}

void writeScriptFile(const QString &path, const QString &text)
{
    const QByteArray bytes = encodeScriptText(text);
    writeBytesWhole(path, bytes);
}

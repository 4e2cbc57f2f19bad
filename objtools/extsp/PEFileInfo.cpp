#include "objtools/extsp/PEFileInfo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{

// Little-endian reads that say whether the bytes were there.
bool readU16(const QByteArray &b, qint64 at, quint16 *out)
{
    if (at < 0 || at + 2 > b.size())
        return false;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    *out = quint16(p[0] | (p[1] << 8));
    return true;
}

bool readU32(const QByteArray &b, qint64 at, quint32 *out)
{
    if (at < 0 || at + 4 > b.size())
        return false;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    *out = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    return true;
}

// The zero-terminated text at an offset, at most maxBytes long; what lies inside the file.
QString readText(const QByteArray &b, qint64 at, qint64 maxBytes)
{
    if (at < 0 || at >= b.size())
        return {};
    const qint64 end = std::min<qint64>(b.size(), at + maxBytes);
    qint64 i = at;
    while (i < end && b[i] != '\0')
        ++i;
    return QString::fromLatin1(b.constData() + at, i - at);
}

constexpr qint64 DosHeaderSize = 64;
constexpr qint64 LfanewOffset = 60;
constexpr qint64 FileHeaderSize = 20;
constexpr qint64 OptionalHeaderSize = 224;
constexpr qint64 DataDirectoryOffset = 96;
constexpr qint64 SectionHeaderSize = 40;
constexpr qint64 ExportDirectorySize = 40;
constexpr qint64 ImportDescriptorSize = 20;

bool lessNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

TPEFileInfo::TPEFileInfo(const QString &FileName, quint8 NumberFormat)
    : FFileName(FileName), FNumberFormat(NumberFormat)
{
    // A device or a pipe would be read until memory runs out, or wait for a writer: only a
    // regular file is read, checked before opening and again on what was opened.
    const auto notAFile = [&FileName] {
        return PEFileError(QStringLiteral("\"%1\" is not a file.").arg(FileName).toStdString());
    };
    const QFileInfo info(FileName);
    if (info.exists() && !info.isFile())
        throw notAFile();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PEFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()).toStdString());
    if (file.isSequential())
        throw notAFile();
    // Mapped, not copied; the bytes are read only while the constructor runs.
    uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    FBytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(file.size()))
                    : file.readAll();
    try {
        read();
    } catch (...) {
        FBytes.clear();
        throw;
    }
    FBytes.clear();
}

TPEFileInfo TPEFileInfo::fromBytes(const QByteArray &bytes, quint8 numberFormat, const QString &fileName)
{
    TPEFileInfo info;
    info.FFileName = fileName;
    info.FNumberFormat = numberFormat;
    info.FBytes = bytes;
    info.read();
    info.FBytes.clear();
    return info;
}

void TPEFileInfo::read()
{
    quint16 magic = 0;
    FIsMZ = readU16(FBytes, 0, &magic) && magic == 0x5A4D;
    quint32 lfanew = 0;
    if (FBytes.size() < DosHeaderSize || !readU32(FBytes, LfanewOffset, &lfanew))
        return;
    const qint64 pe = qint64(lfanew);
    FIsPE = pe + 4 <= FBytes.size() && FBytes.mid(pe, 4) == QByteArray("PE\0\0", 4);
    if (!FIsPE)
        return;
    const qint64 fileHeader = pe + 4;
    const qint64 optionalHeader = fileHeader + FileHeaderSize;
    FSectionStart = optionalHeader + OptionalHeaderSize;
    // A header cut short reads as zeros, as a short read of the header records would.
    if (!readU16(FBytes, fileHeader + 2, &FNumberOfSections))
        FNumberOfSections = 0;
    if (!readU32(FBytes, optionalHeader + DataDirectoryOffset, &FExportRva))
        FExportRva = 0;
    if (!readU32(FBytes, optionalHeader + DataDirectoryOffset + 8, &FImportRva))
        FImportRva = 0;
    readImports();
    readExports();
}

qint64 TPEFileInfo::rvaToOffset(quint32 rva) const
{
    for (qint64 i = 0; i < FNumberOfSections; ++i) {
        const qint64 header = FSectionStart + SectionHeaderSize * i;
        quint32 virtualSize = 0, virtualAddress = 0, pointerToRawData = 0;
        if (!readU32(FBytes, header + 8, &virtualSize) || !readU32(FBytes, header + 12, &virtualAddress) ||
            !readU32(FBytes, header + 20, &pointerToRawData))
            return -1; // the section table runs past the end of the file
        if (virtualAddress <= rva && qint64(virtualAddress) + qint64(virtualSize) > qint64(rva))
            return qint64(rva) - qint64(virtualAddress) + qint64(pointerToRawData);
    }
    return -1;
}

QString TPEFileInfo::formatNumber(quint32 value) const
{
    switch (FNumberFormat) {
    case 0:
        return QString::number(value);
    case 1:
        return QStringLiteral("%1").arg(qulonglong(value), 16, 16, QLatin1Char('0')).toUpper();
    default:
        return {};
    }
}

void TPEFileInfo::readExports()
{
    FExports.clear();
    const qint64 dir = rvaToOffset(FExportRva);
    if (dir < 0)
        return;
    const auto damaged = [this] {
        return PEFileError(
            QStringLiteral("The export table of \"%1\" runs past the end of the file: it is not a "
                           "valid DLL.")
                .arg(FFileName)
                .toStdString());
    };
    quint32 characteristics = 0, base = 0, numberOfFunctions = 0, numberOfNames = 0;
    quint32 addressOfFunctions = 0, addressOfNames = 0, addressOfNameOrdinals = 0;
    if (dir + ExportDirectorySize > FBytes.size() || !readU32(FBytes, dir, &characteristics))
        throw damaged();
    if (characteristics != 0)
        return;
    readU32(FBytes, dir + 16, &base);
    readU32(FBytes, dir + 20, &numberOfFunctions);
    readU32(FBytes, dir + 24, &numberOfNames);
    readU32(FBytes, dir + 28, &addressOfFunctions);
    readU32(FBytes, dir + 32, &addressOfNames);
    readU32(FBytes, dir + 36, &addressOfNameOrdinals);

    const quint32 count = std::min(numberOfFunctions, numberOfNames);
    if (count == 0)
        return;
    // Each table is looked up in the section that holds it, and must lie whole inside the file
    // before anything is allocated for it.
    const qint64 ordinals = rvaToOffset(addressOfNameOrdinals);
    const qint64 names = rvaToOffset(addressOfNames);
    const qint64 functions = rvaToOffset(addressOfFunctions);
    const qint64 size = FBytes.size();
    if (ordinals < 0 || names < 0 || functions < 0 || ordinals + 2 * qint64(count) > size ||
        names + 4 * qint64(count) > size)
        throw damaged();
    const qint64 functionCount = std::min<qint64>(numberOfFunctions, (size - functions) / 4);

    FExports.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        quint16 nameOrdinal = 0;
        quint32 nameRva = 0;
        readU16(FBytes, ordinals + 2 * qint64(i), &nameOrdinal);
        readU32(FBytes, names + 4 * qint64(i), &nameRva);
        // An entry that selects no function of the address table names nothing.
        if (qint64(nameOrdinal) >= functionCount)
            continue;
        const qint64 nameAt = rvaToOffset(nameRva);
        if (nameAt < 0 || nameAt >= size)
            throw damaged();
        quint32 address = 0;
        readU32(FBytes, functions + 4 * qint64(nameOrdinal), &address);
        FExports << readText(FBytes, nameAt, 256) + u'\t' + formatNumber(quint32(nameOrdinal) + base) +
                        u'\t' + formatNumber(address);
    }
    std::stable_sort(FExports.begin(), FExports.end(), lessNoCase);
}

void TPEFileInfo::readImports()
{
    FImports.clear();
    qint64 at = rvaToOffset(FImportRva);
    if (at < 0)
        return;
    const qint64 size = FBytes.size();
    // Every descriptor takes 20 bytes of the file, so the file's size bounds their number.
    while (at + ImportDescriptorSize <= size) {
        quint32 originalFirstThunk = 0, nameRva = 0, firstThunk = 0;
        readU32(FBytes, at, &originalFirstThunk);
        readU32(FBytes, at + 12, &nameRva);
        readU32(FBytes, at + 16, &firstThunk);
        if (nameRva == 0)
            break;
        at += ImportDescriptorSize;
        const QString dllName = readText(FBytes, rvaToOffset(nameRva), 1024);
        auto dll = std::find_if(FImports.begin(), FImports.end(), [&](const TImportExport &d) {
            return d.FDllName.compare(dllName, Qt::CaseInsensitive) == 0;
        });
        if (dll == FImports.end()) {
            FImports.push_back(TImportExport{dllName, {}});
            dll = FImports.end() - 1;
        }
        qint64 thunk = rvaToOffset(originalFirstThunk != 0 ? originalFirstThunk : firstThunk);
        if (thunk < 0)
            continue;
        quint32 entry = 0;
        while (readU32(FBytes, thunk, &entry) && entry != 0) {
            thunk += 4;
            if (entry & 0x80000000u) {
                dll->Items.push_back(TImportExportItem{QString(), quint16(entry & 0xFFFF)});
            } else {
                const qint64 hintAt = rvaToOffset(entry);
                quint16 hint = 0;
                readU16(FBytes, hintAt, &hint);
                dll->Items.push_back(TImportExportItem{readText(FBytes, hintAt + 2, 256), hint});
            }
        }
    }
    std::stable_sort(FImports.begin(), FImports.end(), [](const TImportExport &a, const TImportExport &b) {
        return lessNoCase(a.FDllName, b.FDllName);
    });
}

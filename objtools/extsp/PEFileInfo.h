#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// One function a DLL imports: by name (with its hint) or by ordinal (empty name).
struct TImportExportItem {
    QString FName;
    quint16 FHintOrOrdinal = 0;
};

// The functions imported from one DLL.
struct TImportExport {
    QString FDllName;
    std::vector<TImportExportItem> Items;
};

// A file that cannot be read as a DLL: it cannot be opened, is not a regular file (a device, a
// pipe, a folder), or its export table is damaged.
class PEFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the export names (and the imports) of a 32-bit Windows executable or DLL from the
// file's bytes; the DLL is never loaded. The file is untrusted: every offset and count is
// checked against the file in 64-bit arithmetic before it is used, and nothing is allocated by
// a number the file claims. A file that is not a PE image gives no exports and no error; a PE
// image whose export table is damaged raises PEFileError ("... is not a valid DLL").
class TPEFileInfo
{
public:
    // NumberFormat 0: numbers as decimal text; 1: 16 upper-case hexadecimal digits; else empty.
    TPEFileInfo(const QString &FileName, quint8 NumberFormat);

    // One line per exported name: name, tab, ordinal, tab, address; in case-insensitive order.
    const QStringList &GetExports() const { return FExports; }
    // The imported DLLs in case-insensitive order of their names.
    const std::vector<TImportExport> &GetImports() const { return FImports; }
    bool IsPE() const { return FIsPE; }
    bool IsMZ() const { return FIsMZ; }

    // Reads from bytes in memory (the constructor reads the file into them).
    static TPEFileInfo fromBytes(const QByteArray &bytes, quint8 numberFormat, const QString &fileName = {});

private:
    TPEFileInfo() = default;
    void read();
    void readExports();
    void readImports();
    // The file offset of an RVA within the section that holds it; -1 when no section does.
    qint64 rvaToOffset(quint32 rva) const;
    QString formatNumber(quint32 value) const;

    QString FFileName;
    QByteArray FBytes; // the whole file while reading
    quint8 FNumberFormat = 0;
    bool FIsPE = false;
    bool FIsMZ = false;
    qint64 FSectionStart = 0;
    quint16 FNumberOfSections = 0;
    quint32 FExportRva = 0;
    quint32 FImportRva = 0;
    QStringList FExports;
    std::vector<TImportExport> FImports;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Builds small PE32 images in memory: one section at RVA 0x1000 (file offset 0x200) holding an
// export directory, its three tables and the names, and optionally an import table.
struct PEImageBuilder {
    quint32 base = 1;
    quint32 numberOfFunctions = 0; // 0: as many as names
    QStringList names;
    std::vector<quint16> nameOrdinals; // empty: 0, 1, 2, ...
    std::vector<quint32> functions;    // empty: 0x1000 + 0x10 * i
    quint32 characteristics = 0;
    struct Import {
        QString dll;
        QStringList names;
        std::vector<quint16> ordinals;
    };
    std::vector<Import> imports;

    static constexpr quint32 SectionRva = 0x1000;
    static constexpr quint32 SectionFile = 0x200;
    static constexpr quint32 ExportDirRva = SectionRva;

    static void put16(QByteArray &b, qsizetype at, quint32 v)
    {
        if (b.size() < at + 2)
            b.resize(at + 2, '\0');
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }
    static void put32(QByteArray &b, qsizetype at, quint32 v)
    {
        put16(b, at, v & 0xFFFF);
        put16(b, at + 2, v >> 16);
    }
    static void putText(QByteArray &b, qsizetype at, const QString &t)
    {
        const QByteArray bytes = t.toLatin1() + '\0';
        if (b.size() < at + bytes.size())
            b.resize(at + bytes.size(), '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            b[at + i] = bytes[i];
    }
    // File offset of an RVA in the one section.
    static qsizetype off(quint32 rva) { return qsizetype(rva - SectionRva + SectionFile); }

    QByteArray build() const
    {
        QByteArray b(SectionFile, '\0');
        put16(b, 0, 0x5A4D);
        put32(b, 60, 0x40);
        putText(b, 0x40, "PE");
        const qsizetype fileHeader = 0x44;
        put16(b, fileHeader + 2, 1); // one section
        const qsizetype optional = fileHeader + 20;
        const qsizetype sectionTable = optional + 224;
        // The section: virtual size 0x10000, raw data at SectionFile.
        put32(b, sectionTable + 8, 0x10000);
        put32(b, sectionTable + 12, SectionRva);
        put32(b, sectionTable + 20, SectionFile);

        const quint32 count = quint32(names.size());
        const quint32 nFunctions = numberOfFunctions ? numberOfFunctions : count;
        const quint32 functionsRva = ExportDirRva + 40;
        const quint32 namesRva = functionsRva + 4 * nFunctions;
        const quint32 ordinalsRva = namesRva + 4 * count;
        quint32 textRva = ordinalsRva + 2 * count;
        if (!names.isEmpty() || numberOfFunctions) {
            put32(b, optional + 96, ExportDirRva);
            put32(b, optional + 100, 40);
            const qsizetype dir = off(ExportDirRva);
            put32(b, dir, characteristics);
            put32(b, dir + 16, base);
            put32(b, dir + 20, nFunctions);
            put32(b, dir + 24, count);
            put32(b, dir + 28, functionsRva);
            put32(b, dir + 32, namesRva);
            put32(b, dir + 36, ordinalsRva);
            for (quint32 i = 0; i < nFunctions; ++i)
                put32(b, off(functionsRva + 4 * i), i < functions.size() ? functions[i] : 0x1000 + 0x10 * i);
            for (quint32 i = 0; i < count; ++i) {
                put16(b, off(ordinalsRva + 2 * i), i < nameOrdinals.size() ? nameOrdinals[i] : i);
                put32(b, off(namesRva + 4 * i), textRva);
                putText(b, off(textRva), names[int(i)]);
                textRva += quint32(names[int(i)].size() + 1);
            }
        }
        if (!imports.empty()) {
            quint32 at = (textRva + 0xF) & ~0xFu;
            const quint32 descriptors = at;
            put32(b, optional + 104, descriptors);
            at += 20 * quint32(imports.size() + 1);
            for (size_t d = 0; d < imports.size(); ++d) {
                const Import &imp = imports[d];
                const quint32 nameRva = at;
                putText(b, off(nameRva), imp.dll);
                at += quint32(imp.dll.size() + 1);
                at = (at + 3) & ~3u;
                const quint32 thunks = at;
                const qsizetype entries = imp.names.size() + qsizetype(imp.ordinals.size());
                at += 4 * quint32(entries + 1);
                qsizetype k = 0;
                for (const QString &n : imp.names) {
                    put32(b, off(thunks + 4 * quint32(k++)), at);
                    put16(b, off(at), 7);
                    putText(b, off(at + 2), n);
                    at += quint32(2 + n.size() + 1);
                }
                for (quint16 o : imp.ordinals)
                    put32(b, off(thunks + 4 * quint32(k++)), 0x80000000u | o);
                put32(b, off(thunks + 4 * quint32(k)), 0);
                put32(b, off(descriptors + 20 * quint32(d)), thunks);
                put32(b, off(descriptors + 20 * quint32(d) + 12), nameRva);
            }
        }
        return b;
    }
};

#include "objtools/extsp/PEFileInfo.h"
#include "tests/TestGuard.h"
#include "tests/objtools/PEImageBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

class TestPEFileInfo : public QObject
{
    Q_OBJECT
private slots:
    void exportsSortedWithoutCase();
    void onlyNamedFunctionsListed();
    void ordinalBaseAndAddress();
    void hexadecimalNumbers_data();
    void hexadecimalNumbers();
    void notAPeFile_data();
    void notAPeFile();
    void readsTheFile();
    void missingFileRaises();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void damage_data();
    void damage();
    void imports();
};

static QStringList namesOf(const QStringList &lines)
{
    QStringList names;
    for (const QString &line : lines)
        names << line.section(u'\t', 0, 0);
    return names;
}

void TestPEFileInfo::exportsSortedWithoutCase()
{
    PEImageBuilder pe;
    pe.names = {"Beta", "alpha", "Gamma"};
    const TPEFileInfo info = TPEFileInfo::fromBytes(pe.build(), 0);
    QVERIFY(info.IsMZ());
    QVERIFY(info.IsPE());
    QCOMPARE(namesOf(info.GetExports()), QStringList({"alpha", "Beta", "Gamma"}));
}

void TestPEFileInfo::onlyNamedFunctionsListed()
{
    PEImageBuilder pe;
    pe.numberOfFunctions = 10;
    pe.names = {"xp_a", "xp_b", "xp_c", "xp_d"};
    QCOMPARE(TPEFileInfo::fromBytes(pe.build(), 0).GetExports().size(), 4);

    PEImageBuilder byOrdinal;
    byOrdinal.numberOfFunctions = 5;
    QVERIFY(TPEFileInfo::fromBytes(byOrdinal.build(), 0).GetExports().isEmpty());
}

void TestPEFileInfo::ordinalBaseAndAddress()
{
    PEImageBuilder pe;
    pe.base = 1;
    pe.numberOfFunctions = 3;
    pe.names = {"xp_third"};
    pe.nameOrdinals = {2};
    pe.functions = {0x1111, 0x2222, 0x3333};
    QCOMPARE(TPEFileInfo::fromBytes(pe.build(), 0).GetExports(),
             QStringList({"xp_third\t3\t" + QString::number(0x3333)}));
}

void TestPEFileInfo::hexadecimalNumbers_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("line");
    const auto row = [](const char *tag, int format, const QString &line) {
        QTest::newRow(tag) << format << line;
    };
    row("decimal", 0, "xp_x\t3\t4660");
    row("hexadecimal", 1, "xp_x\t0000000000000003\t0000000000001234");
    row("other formats give empty numbers", 7, "xp_x\t\t");
}

void TestPEFileInfo::hexadecimalNumbers()
{
    QFETCH(int, format);
    QFETCH(QString, line);
    PEImageBuilder pe;
    pe.base = 3;
    pe.names = {"xp_x"};
    pe.functions = {0x1234};
    QCOMPARE(TPEFileInfo::fromBytes(pe.build(), quint8(format)).GetExports(), QStringList({line}));
}

void TestPEFileInfo::notAPeFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *tag, const QByteArray &b) { QTest::newRow(tag) << b; };
    row("empty", QByteArray());
    row("text", QByteArray("CREATE PROCEDURE xp_nothing AS SELECT 1\r\n").repeated(4));
    row("short dos header", QByteArray("MZ"));
    QByteArray farAway(64, '\0');
    farAway[0] = 'M';
    farAway[1] = 'Z';
    PEImageBuilder::put32(farAway, 60, 0xFFFFFFF0u);
    row("signature offset past the end", farAway);
    PEImageBuilder flagged;
    flagged.names = {"xp_a"};
    flagged.characteristics = 1;
    row("export directory with characteristics", flagged.build());
}

void TestPEFileInfo::notAPeFile()
{
    QFETCH(QByteArray, bytes);
    const TPEFileInfo info = TPEFileInfo::fromBytes(bytes, 0);
    QVERIFY(info.GetExports().isEmpty());
}

void TestPEFileInfo::readsTheFile()
{
    QTemporaryDir dir;
    PEImageBuilder pe;
    pe.names = {"xp_hello"};
    QFile file(dir.filePath("xp_demo.dll"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pe.build());
    file.close();
    QCOMPARE(namesOf(TPEFileInfo(file.fileName(), 0).GetExports()), QStringList({"xp_hello"}));

    QFile text(dir.filePath("notes.dll"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("just text");
    text.close();
    QVERIFY(TPEFileInfo(text.fileName(), 0).GetExports().isEmpty());
}

void TestPEFileInfo::missingFileRaises()
{
    QVERIFY_THROWS_EXCEPTION(PEFileError, TPEFileInfo("/nonexistent/xp.dll", 0));
}

// A device would be read until memory runs out and a pipe would wait for a writer: whatever
// is not a regular file is refused before it is read.
void TestPEFileInfo::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"device", "link to a device", "pipe", "folder"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestPEFileInfo::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = QStringLiteral("/dev/zero");
    if (kind == "link to a device") {
        path = dir.filePath("xp_zero.dll");
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == "pipe") {
        path = dir.filePath("xp_pipe.dll");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        path = dir.filePath("xp_folder.dll");
        QVERIFY(QDir().mkdir(path));
    }
    try {
        TPEFileInfo info(path, 0);
        QFAIL("the file was read");
    } catch (const PEFileError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("\"%1\" is not a file.").arg(path));
    }
}

// Damaged images: each either reads without leaving the file or raises PEFileError; none
// crashes or allocates by a count the file claims (the sanitizer build checks the reads).
void TestPEFileInfo::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<int>("exports");
    const auto row = [](const char *tag, const QByteArray &b, bool raises, int exports) {
        QTest::newRow(tag) << b << raises << exports;
    };
    PEImageBuilder good;
    good.names = {"xp_a", "xp_b", "xp_c"};
    const QByteArray image = good.build();
    const qsizetype dir = PEImageBuilder::off(PEImageBuilder::ExportDirRva);

    QByteArray huge = image;
    PEImageBuilder::put32(huge, dir + 20, 0xFFFFFFFFu);
    PEImageBuilder::put32(huge, dir + 24, 0xFFFFFFFFu);
    row("claims 0xFFFFFFFF names", huge, true, 0);

    QByteArray cut = image.left(dir + 20);
    row("cut inside the export directory", cut, true, 0);

    QByteArray cutTables = image.left(dir + 44);
    row("cut inside the tables", cutTables, true, 0);

    QByteArray badOrdinal = image;
    PEImageBuilder::put16(badOrdinal, PEImageBuilder::off(PEImageBuilder::ExportDirRva + 40 + 12 + 12), 900);
    row("name ordinal outside the address table is skipped", badOrdinal, false, 2);

    QByteArray nameOutside = image;
    PEImageBuilder::put32(nameOutside, PEImageBuilder::off(PEImageBuilder::ExportDirRva + 40 + 12),
                          0x7FFFFFF0u);
    row("name outside every section", nameOutside, true, 0);

    QByteArray tablesOutside = image;
    PEImageBuilder::put32(tablesOutside, dir + 32, 0xFFFFFF00u);
    row("names table outside every section", tablesOutside, true, 0);

    QByteArray sections = image;
    PEImageBuilder::put16(sections, 0x44 + 2, 0xFFFF);
    row("65535 sections claimed", sections, false, 3);

    QByteArray rawPastEnd = image;
    PEImageBuilder::put32(rawPastEnd, 0x44 + 20 + 224 + 20, 0x7FFFFFFFu);
    row("section data past the end", rawPastEnd, true, 0);

    QByteArray noSections = image;
    PEImageBuilder::put16(noSections, 0x44 + 2, 0);
    row("no sections", noSections, false, 0);

    QByteArray headerOnly = image.left(0x44 + 30);
    row("cut inside the optional header", headerOnly, false, 0);
}

void TestPEFileInfo::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, raises);
    QFETCH(int, exports);
    if (raises) {
        QVERIFY_THROWS_EXCEPTION(PEFileError, TPEFileInfo::fromBytes(bytes, 0));
        return;
    }
    QCOMPARE(TPEFileInfo::fromBytes(bytes, 0).GetExports().size(), exports);
}

void TestPEFileInfo::imports()
{
    PEImageBuilder pe;
    pe.names = {"xp_a"};
    pe.imports = {{"msvcrt.dll", {"malloc", "free"}, {}}, {"KERNEL32.dll", {"Sleep"}, {42}}};
    const TPEFileInfo info = TPEFileInfo::fromBytes(pe.build(), 0);
    QCOMPARE(int(info.GetImports().size()), 2);
    QCOMPARE(info.GetImports()[0].FDllName, QString("KERNEL32.dll"));
    QCOMPARE(int(info.GetImports()[0].Items.size()), 2);
    QCOMPARE(info.GetImports()[0].Items[0].FName, QString("Sleep"));
    QCOMPARE(info.GetImports()[0].Items[1].FName, QString());
    QCOMPARE(int(info.GetImports()[0].Items[1].FHintOrOrdinal), 42);
    QCOMPARE(info.GetImports()[1].Items[1].FName, QString("free"));
    QCOMPARE(namesOf(info.GetExports()), QStringList({"xp_a"}));
}

BRONTAL_TEST_APPLESS_MAIN(TestPEFileInfo)
#include "tst_pefileinfo.moc"

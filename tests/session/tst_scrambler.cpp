#include "tests/TestGuard.h"
#include "workbench/session/Scrambler.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestScrambler : public QObject
{
    Q_OBJECT

private slots:
    void roundTripEveryByteAndKey();
    void storedFormIsChained();
    void encodeKnownValues_data();
    void encodeKnownValues();
    void decodeOddInput_data();
    void decodeOddInput();
    void unicodeTextRoundTrip();
    void keysFromSettings();
};

static QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

void TestScrambler::roundTripEveryByteAndKey()
{
    const QByteArray text = allBytes();
    QByteArray reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    for (int key = 0; key < 256; ++key) {
        for (const QByteArray &t : {text, reversed}) {
            const QString stored = EncodeString(quint8(key), t);
            QCOMPARE(stored.size(), t.size() * 3);
            QCOMPARE(DecodeString(quint8(key), stored), t);
            QCOMPARE(UnscrambleChain(quint8(key), ScrambleChain(quint8(key), t)), t);
        }
    }
}

void TestScrambler::storedFormIsChained()
{
    const QByteArray text("sa password");
    const quint8 key = 0x5A;
    const QString stored = EncodeString(key, text);
    QCOMPARE(stored.mid(0, 3).toInt(), int(quint8(text[0]) ^ key));
    for (int i = 1; i < text.size(); ++i) {
        const int before = stored.mid((i - 1) * 3, 3).toInt();
        QCOMPARE(stored.mid(i * 3, 3).toInt(), int(quint8(text[i])) ^ before);
    }
}

void TestScrambler::encodeKnownValues_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("empty") << 77 << QByteArray() << QString();
    // 'a' = 97; 97^0 = 97; 'b' = 98; 98^97 = 3
    QTest::newRow("key 0") << 0 << QByteArray("ab") << QStringLiteral("097003");
    // 'A' = 65; 65^255 = 190; 'A'^190 = 255
    QTest::newRow("key 255") << 255 << QByteArray("AA") << QStringLiteral("190255");
    QTest::newRow("zero byte") << 0 << QByteArray(1, '\0') << QStringLiteral("000");
}

void TestScrambler::encodeKnownValues()
{
    QFETCH(int, key);
    QFETCH(QByteArray, text);
    QFETCH(QString, stored);
    QCOMPARE(EncodeString(quint8(key), text), stored);
    QCOMPARE(DecodeString(quint8(key), stored), text);
}

void TestScrambler::decodeOddInput_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("bytes"); // the bytes before unscrambling

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("one character") << QStringLiteral("9") << QByteArray();
    QTest::newRow("999 keeps the low byte") << QStringLiteral("999") << QByteArray(1, char(999 & 0xFF));
    QTest::newRow("256 wraps to 0") << QStringLiteral("256") << QByteArray(1, '\0');
    QTest::newRow("tail of one ignored") << QStringLiteral("0970031") << QByteArray("\x61\x03");
    QTest::newRow("tail of two read") << QStringLiteral("09712") << QByteArray("\x61\x0C");
    QTest::newRow("non-numeric group skipped") << QStringLiteral("097x1z003") << QByteArray("\x61\x03");
    QTest::newRow("only letters") << QStringLiteral("abcdef") << QByteArray();
}

void TestScrambler::decodeOddInput()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, bytes);
    for (int key : {0, 0x3C, 255})
        QCOMPARE(DecodeString(quint8(key), stored), UnscrambleChain(quint8(key), bytes));
}

void TestScrambler::unicodeTextRoundTrip()
{
    const QString text = QStringLiteral("Jürgen Ωmega \u4e2d");
    QCOMPARE(decodeText(0xA5, encodeText(0xA5, text)), text);
    QCOMPARE(encodeText(0x10, QStringLiteral("sa")), EncodeString(0x10, QByteArray("sa")));
    QVERIFY(!encodeText(0x10, QStringLiteral("secret")).contains(QStringLiteral("secret")));
}

void TestScrambler::keysFromSettings()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const ScramblerKeys defaults;
    ScramblerKeys keys = readScramblerKeys(settings);
    QCOMPARE(keys.userName, defaults.userName);
    QCOMPARE(keys.password, defaults.password);

    writeScramblerKeys(settings, {12, 200});
    keys = readScramblerKeys(settings);
    QCOMPARE(keys.userName, quint8(12));
    QCOMPARE(keys.password, quint8(200));

    settings.setValue(QStringLiteral("Scrambler/UserNameKey"), QStringLiteral("lots"));
    settings.setValue(QStringLiteral("Scrambler/PasswordKey"), 300);
    keys = readScramblerKeys(settings);
    QCOMPARE(keys.userName, defaults.userName);
    QCOMPARE(keys.password, defaults.password);
}

BRONTAL_TEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"

// Values the sample server computes, typed as a user types them and read back through the real
// driver: each case with the answer SQL Server 2000 gives (the rows, or the error's number and
// text).

#include "standin/sample/SampleServer.h"
#include "tests/TestGuard.h"
#include "tests/standin/StandinTestSupport.h"

#include <QTest>

using namespace StandinTest;

// Runs each SQL text of a table through an ODBC client against one sample server in its SQL Server
// 2000 form and compares the answer as text. The server starts before the first row and is shared
// by them all, while each row connects anew. Results and errors are both flattened to a list of
// strings, so one expected column serves either outcome.
class TestSampleValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void values_data();
    void values();

private:
    std::unique_ptr<Server> m_server;
};

void TestSampleValues::initTestCase()
{
    m_server = std::make_unique<Server>(SampleServer::scenario(ServerVersion::Sql2000));
    // A failure here stops the run before any row tries to connect.
    QVERIFY(m_server->start());
}

void TestSampleValues::cleanupTestCase()
{
    m_server.reset();
}

void TestSampleValues::values_data()
{
    // The column names and types must match the QFETCH calls in values().
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected"); // the rows, cells joined by "|"; or "error N: text"

    // clang-format off
    QTest::newRow("PATINDEX of % alone is the first character")
        << "SELECT PATINDEX('%', Name), PATINDEX('%%', Name), PATINDEX('%[0-9]%', Phone) FROM Customers WHERE CustomerID = 1"
        << QStringList{"1|1|1"};
    QTest::newRow("ISDATE of an empty string is 0, though it converts")
        << "SELECT ISDATE(''), ISDATE('   '), ISDATE('2001-02-03'), CAST('' AS datetime)"
        << QStringList{"0|0|1|1900-01-01 00:00:00.000"};
    QTest::newRow("a D exponent reads as a float")
        << "SELECT CAST('7d8' AS float), ISNUMERIC('1d5'), ISNUMERIC('1x5')"
        << QStringList{"700000000|1|0"};
    QTest::newRow("SUBSTRING takes no number")
        << "SELECT SUBSTRING(CustomerID, 1, 1) FROM Customers"
        << QStringList{"error 8116: Argument data type int is invalid for argument 1 of substring function."};
    // CHARINDEX gives 0 where the name has no '#', so LEFT is asked for -1 characters; the
    // expected text names substring, not LEFT.
    QTest::newRow("LEFT with a negative length")
        << "SELECT LEFT(Name, CHARINDEX('#', Name) - 1) FROM Customers"
        << QStringList{"error 536: Invalid length parameter passed to the substring function."};
    // The length counts from the given start, even before position 1: (-4, 5) covers -4 to 0 and
    // yields an empty string, (-4, 6) reaches 1 and yields 'a'.
    QTest::newRow("SUBSTRING from before the first character")
        << "SELECT SUBSTRING('abcd', 0, 1), SUBSTRING('abcd', 0, 2), SUBSTRING('abcd', -4, 5), SUBSTRING('abcd', -4, 6)"
        << QStringList{"|a||a"};
    // By code point ü would come after both u and z; read as u, Jürgen precedes Juris because g
    // precedes i.
    QTest::newRow("an accented letter sorts with its letter")
        << QString::fromUtf8("SELECT v FROM (SELECT 'Juris' AS v UNION ALL SELECT 'Jürgen' UNION ALL SELECT 'Jz') t ORDER BY v")
        << QStringList{"Jürgen", "Juris", "Jz"};
    QTest::newRow("operators of one precedence go left to right")
        << "SELECT 1 + 2 * 3 - 4 / 2 + 10 % 3, 5 - 3 - 1, 64 / 4 / 2, 2 * 3 % 4, 7 / 2 * 2.0, 6 & 3 | 8 ^ 1"
        << QStringList{"6|1|8|2|6.0|11"};
    QTest::newRow("a NULL in a run of operators, and types that change along it")
        << "SELECT 1 + NULL + 2, NULL + 'a' + 'b', 1 + 1.5 + $2, 'x' + CAST(1 AS varchar) + 'y'"
        << QStringList{"NULL|NULL|4.5000|x1y"};
    // 1.0 / 3 is cut to 0.333333 first, and seven multiplications by 3 (2187) make 728.999271, not
    // 729.
    QTest::newRow("integers beside a decimal along a run, as between parentheses")
        << "SELECT 1.0 / 3 * 3 * 3 * 3 * 3 * 3 * 3 * 3, ((((((((1.0 / 3) * 3) * 3) * 3) * 3) * 3) * 3) * 3), 1.5 + 1 + 2 - 3"
        << QStringList{"728.999271|728.999271|1.5"};
    // The sums have 35 terms of 0.1 and 64 pieces of two characters, hence 3.5 and 128.
    QTest::newRow("runs of operators longer than one call of the engine")
        << "SELECT " + QStringLiteral("0.1 + ").repeated(34) + "0.1, LEN(" + QStringLiteral("'ab' + ").repeated(63) + "'ab')"
        << QStringList{"3.5|128"};
    // As money, 100 / 339 is cut to 0.2949 before the multiplication; the decimal quotient keeps
    // eight places, 0.29498525.
    QTest::newRow("money divides to four places, cut")
        << "SELECT $100 / $339 * $10000, CAST(100 AS decimal(10,4)) / 339 * 10000"
        << QStringList{"2949.0000|2949.85250000"};
    // The quotient's scale is the dividend's scale plus the divisor's digits plus 1, at least 6:
    // 1.0 / 12345 gets 1 + 5 + 1 = 7 places.
    QTest::newRow("an integer constant beside a decimal has only the digits it needs")
        << "SELECT 1.0 / 3, 2.0 / 3, 100.0 / 7, 1.0 / 12345, 1.00 / 1234567"
        << QStringList{"0.333333|0.666666|14.285714|0.0000810|0.0000008100"};
    // By the same rule ten digits give 1 + 10 + 1 = 12 places.
    QTest::newRow("an integer that is not a constant has int's ten digits")
        << "SELECT 1.0 / CAST(3 AS int), 1.0 / (SELECT COUNT(*) FROM Customers WHERE CustomerID < 4)"
        << QStringList{"0.333333333333|0.333333333333"};
    // Precision 38 + 1 + 1 = 40 is 2 too many, so the scale drops from 10 to 8; with int's ten
    // digits the excess is 11 and no places remain.
    QTest::newRow("a product past 38 digits keeps more scale beside a small constant")
        << "SELECT CAST(1 AS decimal(38,10)) * 2, CAST(1 AS decimal(38,10)) * CAST(2 AS int)"
        << QStringList{"2.00000000|2"};
    // clang-format on
}

void TestSampleValues::values()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    OdbcTestClient client;
    QVERIFY(client.connect(m_server->odbcConnectionString(QStringLiteral("sa"), QStringLiteral("brontal"),
                                                          QStringLiteral("Sales"))));
    const OdbcOutcome out = client.exec(sql);
    QStringList got;
    if (out.failed) {
        for (const QString &message : messagesOf(out)) {
            // The number ends at the first space: "536 Invalid length" becomes "error 536: Invalid
            // length".
            const qsizetype space = message.indexOf(u' ');
            got << QStringLiteral("error %1: %2").arg(message.left(space), message.mid(space + 1));
        }
    } else {
        // Must hold before first() is called, as QCOMPARE leaves the function on a mismatch.
        QCOMPARE(out.results.size(), 1);
        got = rowsOf(out.results.first());
    }
    // Compares whole lists, so row order and an extra row or message count too.
    QCOMPARE(got, expected);
}

BRONTAL_TEST_MAIN(TestSampleValues)

#include "tst_sample_values.moc"

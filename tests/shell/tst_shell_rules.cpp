#include "tests/TestGuard.h"
#include "workbench/shell/ReviewRules.h"
#include "workbench/shell/StatImages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestShellRules : public QObject
{
    Q_OBJECT

private slots:
    void percentToImageIndex_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("image");
        QTest::newRow("negative") << -5.0 << 0;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("just below one") << 0.99 << 0;
        QTest::newRow("one") << 1.0 << 1;
        QTest::newRow("nine and a half") << 9.5 << 1;
        QTest::newRow("ten") << 10.0 << 1;
        QTest::newRow("just below twenty") << 19.99 << 1;
        QTest::newRow("twenty") << 20.0 << 2;
        QTest::newRow("fifty five") << 55.0 << 5;
        QTest::newRow("99.9") << 99.9 << 9;
        QTest::newRow("99.99") << 99.99 << 9;
        QTest::newRow("hundred") << 100.0 << 10;
        QTest::newRow("two hundred fifty") << 250.0 << 10;
    }
    void percentToImageIndex()
    {
        QFETCH(double, percent);
        QFETCH(int, image);
        QCOMPARE(PercentToImageIndex(percent), image);
    }

    void recordsetMenus_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("tableRows");
        QTest::addColumn<bool>("queryRows");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("tableData");
        const int table = int(ReviewPage::Table), sql = int(ReviewPage::Sql);
        QTest::newRow("table page, table with rows") << table << true << false << true << true;
        QTest::newRow("table page, empty table, query rows") << table << false << true << false << false;
        QTest::newRow("sql page, query with rows") << sql << false << true << true << false;
        QTest::newRow("sql page, empty result, table rows") << sql << true << false << false << false;
        QTest::newRow("sql page, both with rows") << sql << true << true << true << false;
        QTest::newRow("history page") << int(ReviewPage::SqlHistory) << true << true << false << false;
        QTest::newRow("objects page") << int(ReviewPage::Objects) << true << true << false << false;
        QTest::newRow("dock site") << int(ReviewPage::DockSite) << true << true << false << false;
    }
    void recordsetMenus()
    {
        QFETCH(int, page);
        QFETCH(bool, tableRows);
        QFETCH(bool, queryRows);
        QFETCH(bool, hasData);
        QFETCH(bool, tableData);
        const RecordsetMenuState state = ::recordsetMenus(ReviewPage(page), tableRows, queryRows);
        QCOMPARE(state.hasData, hasData);
        QCOMPARE(state.tableData, tableData);
    }

    void statImages()
    {
        const QList<QPixmap> images = makeStatImages();
        QCOMPARE(images.size(), 12);
        // Each bar has more of its fill colour than the one before.
        int previous = -1;
        for (int i = 0; i <= 10; ++i) {
            QCOMPARE(images.at(i).width(), 32);
            const QImage image = images.at(i).toImage();
            int filled = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, image.height() / 2);
                filled += c.alpha() == 255 && c != Qt::white && c != QColor(0x80, 0x80, 0x80);
            }
            QVERIFY2(filled > previous, qPrintable(QString::number(i)));
            previous = filled;
        }
        QCOMPARE(previous, 30);
        QCOMPARE(images.at(StatSortMark).width(), 32);
    }
};

BRONTAL_TEST_MAIN(TestShellRules)
#include "tst_shell_rules.moc"

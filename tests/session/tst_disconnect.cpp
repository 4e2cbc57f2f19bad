// The main window's disconnect goes through the connect popup and shows the table page.
#include "tests/TestGuard.h"
#include "ui_FrmPop.h"
#include "workbench/session/FrmPop.h"
#include "workbench/shell/FrmReview.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// A main window's side of connecting that only records what it was asked for.
class RecordingHost : public ConnectHost
{
public:
    QStringList log;
    SessionFacts facts;
    QString caption = QStringLiteral("srv.pubs.sa - Brontal[MS SQL]");

    QString BuildConnectionString(const QString &, const QString &, bool, const QString &,
                                  const QString &) override
    {
        return {};
    }
    void OpenSession(const QString &) override { log << "open"; }
    QString CurrentDatabase() override { return QStringLiteral("master"); }
    void CloseSession() noexcept override { log << "close"; }
    void FillTableList() override {}
    int GetServerMajorVersion() override { return 8; }
    void EnableTableList() override {}
    void RefreshObjectTree() override {}
    QString GetPostfix() override { return {}; }
    void CloseAllWindows() override {}
    void DisableTableControls() noexcept override { log << "disable"; }
    SessionFacts Facts() const override { return facts; }
    void SetFacts(const SessionFacts &f) noexcept override { facts = f; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString &c) noexcept override { caption = c; }
};

} // namespace

class TestDisconnect : public QObject
{
    Q_OBJECT

private slots:
    void disconnectThroughPopup();
    void withoutPopupOnlyShowsTablePage();
};

void TestDisconnect::disconnectThroughPopup()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("brontal.ini")), QSettings::IniFormat);
    TFrmReview review;
    RecordingHost host;
    TFrmPop pop(host, settings, &review);
    FrmPop = &pop;
    pop.ui()->btnConnect->setChecked(true);
    review.SetActivePage(review.tsSQL);
    QCOMPARE(review.ActivePage(), ReviewPage::Sql);

    review.Disconnect1Click();
    FrmPop = nullptr;

    QVERIFY(!pop.ui()->btnConnect->isChecked());
    QVERIFY(host.log.contains(QStringLiteral("close")));
    QVERIFY(!host.log.contains(QStringLiteral("open")));
    QCOMPARE(host.caption, QStringLiteral("BrontalMS"));
    QCOMPARE(review.ActivePage(), ReviewPage::Table);
}

void TestDisconnect::withoutPopupOnlyShowsTablePage()
{
    TFrmReview review;
    FrmPop = nullptr;
    review.SetActivePage(review.tsSQL);
    review.Disconnect1Click();
    QCOMPARE(review.ActivePage(), ReviewPage::Table);
}

BRONTAL_TEST_MAIN(TestDisconnect)
#include "tst_disconnect.moc"

#include "platform/HelpSystem.h"
#include "platform/ModalBox.h"
#include "tests/TestGuard.h"
#include "workbench/session/FrmOpt.h"
#include "workbench/shell/FrmError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

class TestFrmOpt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void applyGoodForm();
    void badTimeOutAppliesNothing_data();
    void badTimeOutAppliesNothing();
    void formFromOpts();
    void providerItems_data();
    void providerItems();

    void dialogShowsOptions();
    void connectedDisablesConnectionControls_data();
    void connectedDisablesConnectionControls();
    void refreshTwiceLeavesOneRefreshItem();
    void okAppliesCancelDoesNot();
    void okWithBadTimeOutStaysOpen();
    void showOptionsRunsModally();
};

static TAppOpts sampleOpts()
{
    TAppOpts opts;
    opts.UserName = QStringLiteral("sa");
    opts.Password = QStringLiteral("pw");
    opts.CmdTimeOut = 10;
    opts.ConTimeOut = 20;
    opts.ConType = 0;
    opts.OleProv = QStringLiteral("SQLOLEDB");
    opts.AvoidDtProc = true;
    opts.ShowOwner = true;
    return opts;
}

void TestFrmOpt::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestFrmOpt::applyGoodForm()
{
    TAppOpts opts = sampleOpts();
    QString histFile = QStringLiteral("/old/place/Other.sh");
    OptionsForm form = optionsFormFromOpts(opts, histFile);
    form.histFolder = QStringLiteral("/home/u/h");
    form.userName = QStringLiteral("bob");
    form.password = QString();
    form.conTimeOut = QStringLiteral(" 30 ");
    form.cmdTimeOut = QStringLiteral("0");
    form.conType = 1;
    form.provider = QStringLiteral("<Refresh>");
    form.avoidDtProc = false;
    form.autoDock = true;
    form.ansiQI = true;

    QCOMPARE(applyOptionsForm(form, opts, histFile), QString());
    QCOMPARE(histFile, QStringLiteral("/home/u/h/MSSQLHist.sh"));
    QCOMPARE(opts.UserName, QStringLiteral("bob"));
    QCOMPARE(opts.Password, QString());
    QCOMPARE(opts.ConTimeOut, 30);
    QCOMPARE(opts.CmdTimeOut, 0);
    QCOMPARE(opts.ConType, quint8(1));
    QCOMPARE(opts.OleProv, QStringLiteral("<Refresh>")); // taken as typed
    QCOMPARE(opts.AvoidDtProc, false);
    QCOMPARE(opts.AutoDock, true);
    QCOMPARE(opts.ANSIandQI, true);
    QCOMPARE(opts.ShowOwner, true);
}

void TestFrmOpt::badTimeOutAppliesNothing_data()
{
    QTest::addColumn<QString>("conTimeOut");
    QTest::addColumn<QString>("cmdTimeOut");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *tag, const QString &conTimeOut, const QString &cmdTimeOut,
                        const QString &message) {
        QTest::newRow(tag) << conTimeOut << cmdTimeOut << message;
    };

    // clang-format off
    row("connection timeout text", "abc", "5", "'abc' is not a valid integer value");
    row("command timeout text", "5", "1x", "'1x' is not a valid integer value");
    row("command timeout empty", "5", "", "'' is not a valid integer value");
    row("negative", "-1", "5", "'-1' is not a valid integer value");
    row("decimal", "2.5", "5", "'2.5' is not a valid integer value");
    // clang-format on
}

void TestFrmOpt::badTimeOutAppliesNothing()
{
    QFETCH(QString, conTimeOut);
    QFETCH(QString, cmdTimeOut);
    QFETCH(QString, message);

    TAppOpts opts = sampleOpts();
    QString histFile = QStringLiteral("/old/MSSQLHist.sh");
    OptionsForm form = optionsFormFromOpts(opts, histFile);
    form.histFolder = QStringLiteral("/new");
    form.userName = QStringLiteral("bob");
    form.password = QStringLiteral("x");
    form.conTimeOut = conTimeOut;
    form.cmdTimeOut = cmdTimeOut;
    form.autoDock = true;

    QCOMPARE(applyOptionsForm(form, opts, histFile), message);
    QCOMPARE(histFile, QStringLiteral("/old/MSSQLHist.sh"));
    QCOMPARE(opts.UserName, QStringLiteral("sa"));
    QCOMPARE(opts.Password, QStringLiteral("pw"));
    QCOMPARE(opts.ConTimeOut, 20);
    QCOMPARE(opts.CmdTimeOut, 10);
    QCOMPARE(opts.AutoDock, false);
}

void TestFrmOpt::formFromOpts()
{
    const OptionsForm form = optionsFormFromOpts(sampleOpts(), QStringLiteral("/a/b/Other.sh"));
    QCOMPARE(form.histFolder, QStringLiteral("/a/b/"));
    QCOMPARE(form.conTimeOut, QStringLiteral("20"));
    QCOMPARE(form.cmdTimeOut, QStringLiteral("10"));
    QCOMPARE(form.provider, QStringLiteral("SQLOLEDB"));
    QCOMPARE(form.avoidDtProc, true);
    QCOMPARE(form.showOwner, true);
}

void TestFrmOpt::providerItems_data()
{
    QTest::addColumn<QStringList>("drivers");
    QTest::addColumn<QStringList>("items");
    const auto row = [](const char *tag, const QStringList &drivers, const QStringList &items) {
        QTest::newRow(tag) << drivers << items;
    };

    // clang-format off
    row("none", QStringList(), QStringList{"<Refresh>"});
    row("trimmed, blanks skipped", QStringList{" FreeTDS ", "", "ODBC Driver 17 for SQL Server"}, QStringList{"FreeTDS", "ODBC Driver 17 for SQL Server", "<Refresh>"});
    // clang-format on
}

void TestFrmOpt::providerItems()
{
    QFETCH(QStringList, drivers);
    QFETCH(QStringList, items);
    QCOMPARE(::providerItems(drivers), items);
}

void TestFrmOpt::dialogShowsOptions()
{
    TAppOpts opts = sampleOpts();
    QString histFile = QStringLiteral("/x/y/MSSQLHist.sh");
    TFrmOpt dialog(opts, histFile, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(HelpSystem::contextOf(dialog.findChild<QWidget *>("edUName")), 17);
    QCOMPARE(dialog.findChild<QLineEdit *>("deHist")->text(), QStringLiteral("/x/y/"));
    QCOMPARE(dialog.findChild<QLineEdit *>("edUName")->text(), QStringLiteral("sa"));
    auto *edPass = dialog.findChild<QLineEdit *>("edPass");
    QCOMPARE(edPass->text(), QStringLiteral("pw"));
    QCOMPARE(edPass->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.findChild<QLineEdit *>("edTimeOut")->text(), QStringLiteral("20"));
    QCOMPARE(dialog.findChild<QLineEdit *>("edCmdTimeOut")->text(), QStringLiteral("10"));
    QCOMPARE(dialog.findChild<QComboBox *>("cbProv")->currentText(), QStringLiteral("SQLOLEDB"));
    QCOMPARE(dialog.findChild<QCheckBox *>("cbDTProc")->isChecked(), true);
    QCOMPARE(dialog.findChild<QCheckBox *>("cbAutoDock")->isChecked(), false);
    dialog.show();
    QVERIFY(!dialog.findChild<QCheckBox *>("cbShowOwner")->isVisible());
    QVERIFY(dialog.findChild<QCheckBox *>("cbDTProc")->isVisible());
}

void TestFrmOpt::connectedDisablesConnectionControls_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("closed") << false;
}

void TestFrmOpt::connectedDisablesConnectionControls()
{
    QFETCH(bool, connected);
    TAppOpts opts = sampleOpts();
    QString histFile;
    TFrmOpt dialog(opts, histFile, {});
    dialog.setConnected(connected);
    for (const char *name : {"lblTimeOut", "edTimeOut", "lblConType", "cbConType", "lblProv", "cbProv"})
        QCOMPARE(dialog.findChild<QWidget *>(name)->isEnabled(), !connected);
    QVERIFY(dialog.findChild<QWidget *>("edCmdTimeOut")->isEnabled());
    QVERIFY(dialog.findChild<QWidget *>("lblCmdTimeOut")->isEnabled());
}

void TestFrmOpt::refreshTwiceLeavesOneRefreshItem()
{
    TAppOpts opts = sampleOpts();
    QString histFile;
    int calls = 0;
    TFrmOpt dialog(opts, histFile, [&calls] {
        ++calls;
        return QStringList{"FreeTDS", "PostgreSQL"};
    });
    auto *cbProv = dialog.findChild<QComboBox *>("cbProv");
    for (int round = 1; round <= 2; ++round) {
        const int refresh = cbProv->findText(QStringLiteral("<Refresh>"));
        QVERIFY(refresh >= 0);
        cbProv->setCurrentIndex(refresh);
        emit cbProv->textActivated(cbProv->itemText(refresh));
        QCOMPARE(calls, round);
        QCOMPARE(cbProv->count(), 3);
        QCOMPARE(cbProv->itemText(0), QStringLiteral("FreeTDS"));
        QCOMPARE(cbProv->itemText(2), QStringLiteral("<Refresh>"));
    }
    // Typing another provider does not ask for the list.
    QTest::keyClicks(cbProv->lineEdit(), QStringLiteral("x"));
    QCOMPARE(calls, 2);
}

void TestFrmOpt::okAppliesCancelDoesNot()
{
    TAppOpts opts = sampleOpts();
    QString histFile = QStringLiteral("/old/MSSQLHist.sh");
    {
        TFrmOpt dialog(opts, histFile, {});
        dialog.findChild<QLineEdit *>("edUName")->setText(QStringLiteral("changed"));
        dialog.reject();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(opts.UserName, QStringLiteral("sa"));

    TFrmOpt dialog(opts, histFile, {});
    dialog.findChild<QLineEdit *>("edUName")->setText(QStringLiteral("changed"));
    dialog.findChild<QLineEdit *>("deHist")->setText(QStringLiteral("/new/dir"));
    dialog.findChild<QLineEdit *>("edCmdTimeOut")->setText(QStringLiteral("45"));
    dialog.findChild<QComboBox *>("cbConType")->setCurrentIndex(1);
    dialog.findChild<QCheckBox *>("cbAutoDock")->setChecked(true);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(opts.UserName, QStringLiteral("changed"));
    QCOMPARE(histFile, QStringLiteral("/new/dir/MSSQLHist.sh"));
    QCOMPARE(opts.CmdTimeOut, 45);
    QCOMPARE(opts.ConType, quint8(1));
    QCOMPARE(opts.AutoDock, true);
}

void TestFrmOpt::okWithBadTimeOutStaysOpen()
{
    TAppOpts opts = sampleOpts();
    QString histFile = QStringLiteral("/old/MSSQLHist.sh");
    TFrmOpt dialog(opts, histFile, {});
    dialog.show();
    dialog.findChild<QLineEdit *>("edUName")->setText(QStringLiteral("changed"));
    dialog.findChild<QLineEdit *>("edTimeOut")->setText(QStringLiteral("soon"));

    QList<ErrorRow> shown;
    const ModalBox::ScopedAnswerer answerer([&shown](QDialog *box) {
        if (auto *errors = qobject_cast<TFrmError *>(box))
            shown = errors->Rows();
        return int(QDialog::Accepted);
    });
    dialog.accept();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().second, QStringLiteral("'soon' is not a valid integer value"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(opts.UserName, QStringLiteral("sa"));
    QCOMPARE(histFile, QStringLiteral("/old/MSSQLHist.sh"));
}

void TestFrmOpt::showOptionsRunsModally()
{
    TAppOpts opts = sampleOpts();
    QString histFile = QStringLiteral("/old/MSSQLHist.sh");
    bool connectionControlsEnabled = true;
    const ModalBox::ScopedAnswerer answerer([&](QDialog *box) {
        auto *dialog = qobject_cast<TFrmOpt *>(box);
        if (!dialog)
            return int(QDialog::Rejected);
        connectionControlsEnabled = dialog->findChild<QWidget *>("edTimeOut")->isEnabled();
        dialog->findChild<QLineEdit *>("edUName")->setText(QStringLiteral("bob"));
        dialog->accept();
        return dialog->result();
    });
    QVERIFY(ShowOptions(opts, histFile, true, {}));
    QVERIFY(!connectionControlsEnabled);
    QCOMPARE(opts.UserName, QStringLiteral("bob"));
}

BRONTAL_TEST_MAIN(TestFrmOpt)
#include "tst_frmopt.moc"

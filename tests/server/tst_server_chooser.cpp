#include "db/Connection.h"
#include "platform/ModalBox.h"
#include "standin/sample/SampleServer.h"
#include "tests/session/StandinSession.h"
#include "workbench/server/FrmSVRTree.h"

#include "tests/TestGuard.h"
#include "ui_FrmSVRTree.h"

#include <QTest>
#include <QTreeWidget>

namespace
{
const QString CShell =
    QStringLiteral("declare @res int exec @res=master..xp_cmdshell 'dir \"%1\\*.*\" /A-D /B' select @res");

QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts += node->child(i)->text(0);
    return texts;
}

QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == text)
            return node->child(i);
    }
    return nullptr;
}
} // namespace

class TestServerChooser : public QObject
{
    Q_OBJECT

    // The sample server with the session's connection open to it as "sa".
    StandinSession m_session{Standin::SampleServer::scenario(Standin::ServerVersion::Sql2000)};
    Standin::Server &m_server = m_session.server;
    db::Connection &m_conn = m_session.connection;

    QStringList batches() const { return m_session.batches(); }

private slots:
    void init() { m_server.clearCalls(); }

    void fileModeReadsDrivesFoldersAndFiles()
    {
        TFrmSVRTree box(m_conn, true);
        box.ui()->cbFlt->setCurrentIndex(box.ui()->cbFlt->findText(QStringLiteral("*.*")));
        box.FillTree();
        QCOMPARE(box.windowTitle(), QStringLiteral("Select file"));
        QVERIFY(box.ui()->cbFlt->isEnabled());
        QTreeWidget *tree = box.ui()->tvMain;
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("C (10240MB)"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("D (51200MB)"));
        QCOMPARE(childTexts(tree->topLevelItem(0)), QStringList({"Program Files", "WINNT", "boot.ini"}));
        QCOMPARE(childTexts(tree->topLevelItem(1)), QStringList({"Data", "Empty"}));
        QCOMPARE(batches(), QStringList({"master..xp_fixeddrives", "master..xp_dirtree 'C:', 1",
                                         CShell.arg("C:"), "master..xp_dirtree 'D:', 1", CShell.arg("D:")}));
        QVERIFY(!box.ui()->btnOk->isEnabled());
    }

    void expandingReadsAFolderOnce()
    {
        TFrmSVRTree box(m_conn, true);
        box.ui()->cbFlt->setCurrentIndex(box.ui()->cbFlt->findText(QStringLiteral("*.txt")));
        box.FillTree();
        QTreeWidgetItem *data = child(box.ui()->tvMain->topLevelItem(1), QStringLiteral("Data"));
        QVERIFY(data);
        QCOMPARE(data->childCount(), 0);
        m_server.clearCalls();
        data->setExpanded(true);
        QCOMPARE(batches(), QStringList({"master..xp_dirtree 'D:\\Data', 1", CShell.arg("D:\\Data")}));
        // Folders first, then the files that match the mask in any case; readme.doc is left out.
        QCOMPARE(childTexts(data), QStringList({"Import", "Margins 10%", "O'Brien & Sons", "customers.txt",
                                                "Orders Archive.TXT", "orders.txt"}));
        QCOMPARE(child(data, QStringLiteral("orders.txt"))->data(0, TFrmSVRTree::KindRole).toInt(),
                 int(TFrmSVRTree::FileNode));
        data->setExpanded(false);
        m_server.clearCalls();
        data->setExpanded(true);
        QVERIFY(batches().isEmpty());

        // An empty folder shows no expander once read.
        QTreeWidgetItem *empty = child(box.ui()->tvMain->topLevelItem(1), QStringLiteral("Empty"));
        QCOMPARE(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        empty->setExpanded(true);
        QCOMPARE(empty->childCount(), 0);
        QCOMPARE(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }

    // The user opens a folder whose name the server's command shell could misread, and picks
    // the first entry below it. Inside the listing's double quotes & | < > ^ are text, so such a
    // folder is listed (its quote doubled in the literal); "%" is read even there, so that
    // folder's files are not listed, and the tree says why where they would be.
    void folderNamesTheShellWouldRead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("chosen");
        const QString dirTree = QStringLiteral("master..xp_dirtree '%1', 1");
        QTest::newRow("ampersand and quote")
            << QStringLiteral("D:\\Data\\O'Brien & Sons")
            << QStringList{dirTree.arg("D:\\Data\\O''Brien & Sons"), CShell.arg("D:\\Data\\O''Brien & Sons")}
            << QStringList{"lines.txt"} << QStringLiteral("D:\\Data\\O'Brien & Sons\\lines.txt");
        // The note cannot be chosen: the key passes over it to the next folder of Data.
        QTest::newRow("percent")
            << QStringLiteral("D:\\Data\\Margins 10%") << QStringList{dirTree.arg("D:\\Data\\Margins 10%")}
            << QStringList{"The files are not listed: the folder's name holds '%', which "
                           "the server's command shell would read as more than text."}
            << QStringLiteral("D:\\Data\\O'Brien & Sons");
    }
    void folderNamesTheShellWouldRead()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, children);
        QFETCH(QString, chosen);
        QStringList recorded;
        QStringList shown;
        bool noteSelectable = true;
        ModalBox::ScopedAnswerer answerer([&](QDialog *dialog) {
            auto *box = qobject_cast<TFrmSVRTree *>(dialog);
            box->show();
            if (!QTest::qWaitForWindowExposed(box))
                return int(QDialog::Rejected);
            QTreeWidget *tree = box->ui()->tvMain;
            QTreeWidgetItem *opened = tree->currentItem();
            if (!opened || box->NodePath(opened) != folder)
                return int(QDialog::Rejected);
            tree->setFocus();
            m_server.clearCalls();
            QTest::keyClick(tree, Qt::Key_Right);
            recorded = batches();
            shown = childTexts(opened);
            if (opened->childCount() > 0)
                noteSelectable = opened->child(0)->flags().testFlag(Qt::ItemIsSelectable);
            QTest::keyClick(tree, Qt::Key_Down);
            box->ui()->btnOk->click();
            return box->result();
        });
        QCOMPARE(SelectServerPath(m_conn, folder + QLatin1Char('\\'), QStringLiteral("*.txt"), true), chosen);
        QCOMPARE(recorded, sent);
        QCOMPARE(shown, children);
        QCOMPARE(noteSelectable, sent.size() > 1);
    }

    void folderModeListsNoFiles()
    {
        TFrmSVRTree box(m_conn, false);
        box.FillTree();
        QCOMPARE(box.windowTitle(), QStringLiteral("Select folder"));
        QVERIFY(!box.ui()->cbFlt->isEnabled());
        QCOMPARE(childTexts(box.ui()->tvMain->topLevelItem(0)), QStringList({"Program Files", "WINNT"}));
        for (const QString &batch : batches())
            QVERIFY2(!batch.contains(QLatin1String("xp_cmdshell")), qPrintable(batch));
    }

    void initialPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("selected");
        const auto row = [](const char *tag, const char *path, const char *selected) {
            QTest::newRow(tag) << QString::fromUtf8(path) << QString::fromUtf8(selected);
        };
        row("file under the root of D selects its folder", "D:\\Data\\orders.txt", "D:\\Data");
        row("folder without trailing backslash selects its parent", "d:\\data\\import", "D:\\Data");
        row("folder with trailing backslash", "D:\\DATA\\Import\\", "D:\\Data\\Import");
        row("deep folder", "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data\\Sales.mdf",
            "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data");
        row("missing folder stops where the tree ends", "D:\\Data\\Nowhere\\Import\\a.txt", "D:\\Data");
        row("drive alone", "C:\\", "C:");
        row("no drive", "Data\\orders.txt", "");
        row("unknown drive", "Q:\\Data\\orders.txt", "");
    }
    void initialPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, selected);
        TFrmSVRTree box(m_conn, true);
        box.FillTree();
        box.GoToPath(path);
        QTreeWidgetItem *current = box.ui()->tvMain->currentItem();
        QCOMPARE(current ? box.NodePath(current) : QString(), selected);
        QCOMPARE(box.ui()->btnOk->isEnabled(), current != nullptr);
        QCOMPARE(box.ui()->feSelected->text(), selected);
    }

    void changingTheFilterRebuildsTheTree()
    {
        TFrmSVRTree box(m_conn, true);
        box.ui()->cbFlt->setCurrentIndex(box.ui()->cbFlt->findText(QStringLiteral("*.*")));
        box.FillTree();
        box.GoToPath(QStringLiteral("D:\\Data\\Import\\"));
        QVERIFY(box.ui()->tvMain->currentItem());
        box.ui()->cbFlt->setCurrentIndex(box.ui()->cbFlt->findText(QStringLiteral("*.mdf")));
        m_server.clearCalls();
        box.cbFltClick();
        QCOMPARE(batches().first(), QStringLiteral("master..xp_fixeddrives"));
        QVERIFY(!box.ui()->tvMain->currentItem());
        QVERIFY(!box.ui()->btnOk->isEnabled());
        // boot.ini no longer matches.
        QCOMPARE(childTexts(box.ui()->tvMain->topLevelItem(0)), QStringList({"Program Files", "WINNT"}));
    }

    void selectServerPath_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("result");
        const auto row = [](const char *tag, const char *filter, bool readOnly, const char *typed,
                            bool accept, const char *result) {
            QTest::newRow(tag) << QString::fromUtf8(filter) << readOnly << QString::fromUtf8(typed) << accept
                               << QString::fromUtf8(result);
        };
        row("file chosen", "*.txt", false, "", true, "D:\\Data\\orders.txt");
        row("name edited", "*.txt", false, "D:\\Data\\new.txt", true, "D:\\Data\\new.txt");
        row("read-only name keeps the node's path", "*.txt", true, "D:\\Data\\new.txt", true,
            "D:\\Data\\orders.txt");
        row("cancelled", "*.txt", false, "", false, "");
    }
    void selectServerPath()
    {
        QFETCH(QString, filter);
        QFETCH(bool, readOnly);
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, result);
        QString seenCaption;
        QString seenFilter;
        ModalBox::ScopedAnswerer answerer([&](QDialog *dialog) {
            auto *box = qobject_cast<TFrmSVRTree *>(dialog);
            seenCaption = box->windowTitle();
            seenFilter = box->ui()->cbFlt->currentText();
            // The user opens D:\Data, picks orders.txt and may type another name.
            QTreeWidgetItem *data = child(box->ui()->tvMain->topLevelItem(1), QStringLiteral("Data"));
            data->setExpanded(true);
            box->ui()->tvMain->setCurrentItem(child(data, QStringLiteral("orders.txt")));
            if (!typed.isEmpty()) {
                box->ui()->feSelected->selectAll();
                QTest::keyClicks(box->ui()->feSelected, typed);
            }
            (accept ? box->ui()->btnOk : box->ui()->btnCancel)->click();
            return box->result();
        });
        QCOMPARE(SelectServerPath(m_conn, QStringLiteral("D:\\Data\\"), filter, readOnly), result);
        QCOMPARE(seenCaption, QStringLiteral("Select file"));
        QCOMPARE(seenFilter, filter);
    }

    void folderModeReturnsTheFolder()
    {
        ModalBox::ScopedAnswerer answerer([](QDialog *dialog) {
            auto *box = qobject_cast<TFrmSVRTree *>(dialog);
            // The initial path selected D:\\Data; the user opens it and picks Import.
            QTreeWidgetItem *data = box->ui()->tvMain->currentItem();
            data->setExpanded(true);
            box->ui()->tvMain->setCurrentItem(child(data, QStringLiteral("Import")));
            box->ui()->btnOk->click();
            return box->result();
        });
        QCOMPARE(SelectServerPath(m_conn, QStringLiteral("D:\\Data\\"), {}, true),
                 QStringLiteral("D:\\Data\\Import"));
    }

    void aDriveNodeGivesItsLetter()
    {
        TFrmSVRTree box(m_conn, false);
        box.FillTree();
        box.ui()->tvMain->setCurrentItem(box.ui()->tvMain->topLevelItem(1));
        QCOMPARE(box.ui()->feSelected->text(), QStringLiteral("D:"));
        QVERIFY(box.ui()->btnOk->isEnabled());
    }

    void aFilterOutsideTheListSelectsNoEntry()
    {
        int index = 0;
        bool enabled = false;
        ModalBox::ScopedAnswerer answerer([&](QDialog *dialog) {
            auto *box = qobject_cast<TFrmSVRTree *>(dialog);
            index = box->ui()->cbFlt->currentIndex();
            enabled = box->ui()->cbFlt->isEnabled();
            return int(QDialog::Rejected);
        });
        QCOMPARE(SelectServerPath(m_conn, {}, QStringLiteral("*.csv"), false), QString());
        QCOMPARE(index, -1);
        QVERIFY(enabled);
    }
};

BRONTAL_TEST_MAIN(TestServerChooser)
#include "tst_server_chooser.moc"

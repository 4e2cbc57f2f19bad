#include "platform/ModalBox.h"
#include "workbench/shell/FrmError.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/sql/SqlHistory.h"
#include "workbench/sql/SqlHistoryPage.h"
#include "workbench/sql/SqlPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every error box that comes up, by its text rows.
struct BoxRecorder {
    QStringList seen;
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *error = qobject_cast<TFrmError *>(box))
            for (const ErrorRow &row : error->Rows())
                seen.append(row.second);
        return int(QDialog::Rejected);
    }};
};

} // namespace

class TestSqlHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("entries");
        const auto row = [](const char *tag, const QStringList &entries) { QTest::newRow(tag) << entries; };
        row("plain", {"select 1\r\nfrom t", "exec sp_who"});
        row("ends with a line break", {"select 1\r\n", "select 2\r\n\r\n"});
        row("a line that reads ##", {"select 1\r\n##\r\nselect 2", "##"});
        row("marks with blanks and more #", {"  ##  \r\n###\r\nx", "a\r\n####"});
        row("single # and text with ##", {"#\r\nselect '##'", "-- ## comment"});
        row("empty history", {""});
        row("non-ASCII text", {QString::fromUtf8("select N'日本語'")});
    }
    void roundTrip()
    {
        QFETCH(QStringList, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        QString error;
        QVERIFY2(WriteSqlHistoryFile(path, entries, &error), qPrintable(error));
        QStringList read;
        QVERIFY(ReadSqlHistoryFile(path, &read));
        QStringList loaded{QString()};
        for (const QString &entry : read)
            AppendHistoryEntry(loaded, entry);
        QCOMPARE(loaded, entries);
    }

    void fileFormat()
    {
        QCOMPARE(SqlHistoryFileText({"select 1\nfrom t", "exec sp_who"}),
                 QByteArray("select 1\r\nfrom t\r\n##\r\nexec sp_who\r\n##\r\n"));
        QCOMPARE(SqlHistoryFileText({""}), QByteArray("\r\n##\r\n"));
        QCOMPARE(SqlHistoryFileText({"a\r\n ## "}), QByteArray("a\r\n ### \r\n##\r\n"));
        QVERIFY(!SqlHistoryFileText({QString::fromUtf8("é")}).startsWith("\xEF\xBB\xBF"));
    }

    void parseRules()
    {
        // Empty lines at the start of an entry are dropped; text after the last mark is ignored.
        QCOMPARE(ParseSqlHistoryFile("a\r\n##\r\n\r\nb\r\nc\r\n##\r\nx\r\n"), (QStringList{"a", "b\r\nc"}));
        QCOMPARE(ParseSqlHistoryFile("\r\n\r\n  ##\r\n"), QStringList{""});
    }

    void addRule()
    {
        QStringList entries{""};
        QCOMPARE(AddHistoryEntry(entries, "select 1"), 0);
        QCOMPARE(AddHistoryEntry(entries, "select 2"), 1);
        QCOMPARE(AddHistoryEntry(entries, "SELECT 1"), 0);
        QCOMPARE(entries, (QStringList{"select 1", "select 2"}));
        QCOMPARE(DeleteHistoryEntry(entries, 1), 0);
        QCOMPARE(entries, QStringList{"select 1"});
        QCOMPARE(DeleteHistoryEntry(entries, 0), 0);
        QCOMPARE(entries, QStringList{""});
    }

    void writeCreatesFolderAndKeepsOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new/folder/MSSQLHist.sh"));
        QVERIFY(WriteSqlHistoryFile(path, {"select 1"}));
        QCOMPARE(readAll(path), QByteArray("select 1\r\n##\r\n"));
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void failedWriteKeepsOldFile()
    {
        if (geteuid() == 0)
            QSKIP("the super-user writes into a read-only folder");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "old\r\n##\r\n");
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString error;
        const bool written = WriteSqlHistoryFile(path, {"new"}, &error);
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old\r\n##\r\n"));
    }

    // The window: loaded at the first showing, written at the close.
    void windowLoadsAddsAndWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "select 1\r\n##\r\nselect 2\r\n##\r\n");
        TFrmReview w;
        InstallSqlPages(w);
        auto *history = w.findChild<TSqlHistoryPage *>();
        QVERIFY(history);
        w.FHistFile = path;
        w.OnLoadHistory();
        QCOMPARE(history->Entries(), (QStringList{"select 1", "select 2"}));
        QCOMPARE(history->CurrentRow(), 0);
        QCOMPARE(w.mmHDtls->toPlainText(), QStringLiteral("select 1"));
        QCOMPARE(w.btnPrev->toolTip(), QStringLiteral("Unavailable."));
        QCOMPARE(w.btnNext->toolTip(), QStringLiteral("select 2"));
        history->AddHistory(QStringLiteral("SELECT 2"));
        QCOMPARE(history->CurrentRow(), 1);
        history->AddHistory(QStringLiteral("select 3"));
        QCOMPARE(history->Entries(), (QStringList{"select 1", "select 2", "select 3"}));
        // Next on the last row reloads it; Prev steps back and puts the text in the editor.
        history->HistoryStep(1);
        QCOMPARE(w.Memo->text(), QStringLiteral("select 3"));
        history->HistoryStep(-1);
        QCOMPARE(w.Memo->text(), QStringLiteral("select 2"));
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsSQL);
        // Delete by key.
        w.sgHist->setFocus();
        QTest::keyClick(w.sgHist, Qt::Key_Delete);
        QCOMPARE(history->Entries(), (QStringList{"select 1", "select 3"}));
        BoxRecorder boxes;
        w.close();
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(readAll(path), QByteArray("select 1\r\n##\r\nselect 3\r\n##\r\n"));
    }

    // The file is replaced whole: a write that cannot finish leaves the old file and no
    // half-written one (here the new file cannot take the old one's place).
    void failedReplaceKeepsOldEntry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("MSSQLHist.sh/inner")));
        QString error;
        QVERIFY(!WriteSqlHistoryFile(path, {"new"}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path + QStringLiteral("/inner")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void closeWithoutLoadingLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "kept\r\n##\r\n");
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = path; // set after the start: nothing was read from it
        w.findChild<TSqlHistoryPage *>()->AddHistory(QStringLiteral("select 1"));
        w.close();
        QCOMPARE(readAll(path), QByteArray("kept\r\n##\r\n"));
    }

    void closeCreatesTheFolder()
    {
        QTemporaryDir dir;
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = dir.filePath(QStringLiteral("gone/MSSQLHist.sh"));
        w.findChild<TSqlHistoryPage *>()->AddHistory(QStringLiteral("select 1"));
        BoxRecorder boxes;
        w.close();
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(readAll(w.FHistFile), QByteArray("select 1\r\n##\r\n"));
    }

    void failedCloseWriteIsReported()
    {
        QTemporaryDir dir;
        TFrmReview w;
        InstallSqlPages(w);
        writeFile(dir.filePath(QStringLiteral("plain")), "x");
        w.FHistFile = dir.filePath(QStringLiteral("plain/MSSQLHist.sh")); // a file is no folder
        BoxRecorder boxes;
        w.close();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().startsWith(QStringLiteral("The SQL history could not be written to ")),
                 qPrintable(boxes.seen.first()));
    }

    void clearHistoryThenCloseWritesOneEmptyEntry()
    {
        QTemporaryDir dir;
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        auto *history = w.findChild<TSqlHistoryPage *>();
        history->AddHistory(QStringLiteral("select 1"));
        w.ClearSQLHistory1->trigger();
        QCOMPARE(history->Entries(), QStringList{""});
        w.close();
        QCOMPARE(readAll(w.FHistFile), QByteArray("\r\n##\r\n"));
    }
};

QTEST_MAIN(TestSqlHistory)
#include "tst_sql_history.moc"

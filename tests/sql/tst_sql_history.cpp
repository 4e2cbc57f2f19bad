/*
 * Checks the SQL history from its text format up to the window that keeps it. The first tests call
 * the parse, write, merge and list functions directly; the later ones drive a TFrmReview: install
 * the pages, set FHistFile, load or skip loading, add or delete entries, close, then compare the
 * bytes on disk. What a window read at loading matters again at its close, where it tells entries
 * deleted in this run from entries another run added. Entries are compared without regard to case,
 * and a list without entries is held as one empty entry.
 */
#include "platform/ModalBox.h"
#include "tests/FullDisk.h"
#include "tests/TestGuard.h"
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

// A file that cannot be opened gives a text of its own, so a comparison fails visibly and does not
// take it for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed QVERIFY here leaves only this function: the test is marked as failed, but its caller
// goes on. The data is flushed when the file object goes at the return.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every error box that comes up, by its text rows.
struct BoxRecorder {
    // Declared before the answerer, so it is built first and destroyed last; the answerer's
    // function writes into it.
    QStringList seen;
    // The function holds this, so a recorder must stay where it was made and not be copied.
    ModalBox::ScopedAnswerer answerer{[this](QDialog *box) {
        if (auto *error = qobject_cast<TFrmError *>(box))
            for (const ErrorRow &row : error->Rows())
                seen.append(row.second);
        // Every box is answered with Rejected, so a close does not wait for a user. A box that is
        // no TFrmError is answered as well but leaves no trace in seen.
        return int(QDialog::Rejected);
    }};
};

} // namespace

// Each test that needs a file makes its own temporary folder, so no test depends on what another
// left behind.
class TestSqlHistory : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so that the standard locations already point to test
    // folders when the first window is made, not to the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("entries");
        const auto row = [](const char *tag, const QStringList &entries) { QTest::newRow(tag) << entries; };
        row("plain", {"select 1\r\nfrom t", "exec sp_who"});
        // Line breaks at the end belong to the entry and must survive, apart from the one the file
        // puts before each mark.
        row("ends with a line break", {"select 1\r\n", "select 2\r\n\r\n"});
        // Such a line would be taken for the end of the entry, so the writer adds a # to it and
        // the reader takes it off again.
        row("a line that reads ##", {"select 1\r\n##\r\nselect 2", "##"});
        // A line that already reads ### must come back as ### and not as ##, so lines with more #
        // need the extra one too, and blanks around them must stay.
        row("marks with blanks and more #", {"  ##  \r\n###\r\nx", "a\r\n####"});
        // Neither a single # nor ## within other text makes a mark.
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
        // Starts as an empty history, with one empty entry. AppendHistoryEntry has to replace that
        // entry with the first one read, or the result would be one longer than the entries
        // written.
        QStringList loaded{QString()};
        for (const QString &entry : read)
            AppendHistoryEntry(loaded, entry);
        QCOMPARE(loaded, entries);
    }

    void fileFormat()
    {
        // Line ends inside an entry become \r\n, and the mark follows every entry, the last one
        // included.
        QCOMPARE(SqlHistoryFileText({"select 1\nfrom t", "exec sp_who"}),
                 QByteArray("select 1\r\nfrom t\r\n##\r\nexec sp_who\r\n##\r\n"));
        QCOMPARE(SqlHistoryFileText({""}), QByteArray("\r\n##\r\n"));
        // The added # goes right after the ones there, and the blanks around them stay: " ## " is
        // written as " ### ".
        QCOMPARE(SqlHistoryFileText({"a\r\n ## "}), QByteArray("a\r\n ### \r\n##\r\n"));
        QVERIFY(!SqlHistoryFileText({QString::fromUtf8("é")}).startsWith("\xEF\xBB\xBF"));
    }

    // A file another program wrote in the old ANSI code page reads as Windows-1252.
    void parseReadsWindows1252()
    {
        QCOMPARE(ParseSqlHistoryFile("select 'caf\xE9 \x80'\r\n##\r\n"),
                 QStringList{QStringLiteral("select 'caf\u00E9 \u20AC'")});
        // The byte-order mark is dropped and does not become part of the first entry.
        QCOMPARE(ParseSqlHistoryFile("\xEF\xBB\xBFselect 1\r\n##\r\n"), QStringList{"select 1"});
    }

    // base is what this run read, mine what it holds now, onDisk what the file holds at the close.
    // Entries on disk come first, without those in base that are gone from mine; entries new in
    // mine follow if the disk lacks them. The result is never an empty list: with nothing left it
    // is one empty entry.
    void merge_data()
    {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("mine");
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QStringList>("merged");
        const auto row = [](const char *tag, const QStringList &base, const QStringList &mine,
                            const QStringList &onDisk, const QStringList &merged) {
            QTest::newRow(tag) << base << mine << onDisk << merged;
        };
        row("file as it was read", {"a", "b"}, {"a", "c"}, {"a", "b"}, {"a", "c"});
        row("cleared, file as it was read", {"a"}, {""}, {"a"}, {""});
        row("no file, nothing read", {}, {"a"}, {}, {"a"});
        row("another run added", {"a"}, {"a", "b"}, {"a", "x"}, {"a", "x", "b"});
        // b is in base but not in mine, so it was deleted here and is taken out of the disk's
        // list; x is in neither, so another run added it and it stays.
        row("deleted here, another run added", {"a", "b"}, {"a"}, {"a", "b", "x"}, {"a", "x"});
        // The single empty entry of a cleared history is not carried over once there is a real
        // one.
        row("cleared here, another run added", {"a"}, {""}, {"a", "x"}, {"x"});
        // With nothing read, nothing can count as deleted here. The disk's A stands for this run's
        // a and keeps its spelling, so only b is added.
        row("a file not read is kept whole", {}, {"a", "b"}, {"x", "A"}, {"x", "A", "b"});
        // A missing file does not count as another run having deleted a: everything this run holds
        // is written.
        row("the file went meanwhile", {"a"}, {"a", "b"}, {}, {"a", "b"});
        row("an empty file not read", {}, {"a"}, {""}, {"a"});
    }
    void merge()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, mine);
        QFETCH(QStringList, onDisk);
        QFETCH(QStringList, merged);
        QCOMPARE(MergeSqlHistory(base, mine, onDisk), merged);
    }

    void parseRules()
    {
        // Empty lines at the start of an entry are dropped; text after the last mark is ignored.
        QCOMPARE(ParseSqlHistoryFile("a\r\n##\r\n\r\nb\r\nc\r\n##\r\nx\r\n"), (QStringList{"a", "b\r\nc"}));
        // Blanks before the mark do not hide it, and with the empty lines dropped one empty entry
        // remains.
        QCOMPARE(ParseSqlHistoryFile("\r\n\r\n  ##\r\n"), QStringList{""});
    }

    // Both functions return the row to make current. The first add replaces the empty entry and
    // gives row 0, and a text already there in other case gives its old row and keeps its old
    // spelling. Deleting the last row moves to the one before it, and deleting the only one puts
    // the empty entry back.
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
        // Masks out the owner's rights; no read or write right for group or others may remain.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void failedWriteKeepsOldFile()
    {
        // Folder rights do not stop the super-user, so the write would succeed and the test would
        // prove nothing.
        if (geteuid() == 0)
            QSKIP("the super-user writes into a read-only folder");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "old\r\n##\r\n");
        // Nothing new can be created in the folder, while the old file itself could still be
        // written. The write must fail all the same, which shows that it does not go straight into
        // the old file.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString error;
        const bool written = WriteSqlHistoryFile(path, {"new"}, &error);
        // The rights come back before the first check: a failed QVERIFY returns at once, and the
        // temporary folder could then not be removed.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old\r\n##\r\n"));
    }

    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("room");
        QTest::newRow("one entry") << QStringList{"new"} << 0;
        // A thousand entries of 1,000 characters each, far above the room of 65,536, so that some
        // data is written before the disk is full.
        QTest::newRow("a megabyte") << QStringList(1000, QString(1000, u'x')) << 64 * 1024;
    }
    void fullDiskKeepsOldFile()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, room);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "old\r\n##\r\n");
        QString error;
        bool written = true;
        {
            // Ends with the inner block, before the old file is read back.
            FullDisk full(room);
            QVERIFY(full.isSet());
            written = WriteSqlHistoryFile(path, entries, &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("old\r\n##\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"MSSQLHist.sh"}));
    }

    // The window: loaded at the first showing, written at the close.
    void windowLoadsAddsAndWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "select 1\r\n##\r\nselect 2\r\n##\r\n");
        TFrmReview w;
        // Creates the history page as a child of the window; findChild would return null before
        // this call.
        InstallSqlPages(w);
        auto *history = w.findChild<TSqlHistoryPage *>();
        QVERIFY(history);
        w.FHistFile = path;
        // The window is never shown here, so the loading is called directly, after the path is
        // set.
        w.OnLoadHistory();
        QCOMPARE(history->Entries(), (QStringList{"select 1", "select 2"}));
        QCOMPARE(history->CurrentRow(), 0);
        QCOMPARE(w.mmHDtls->toPlainText(), QStringLiteral("select 1"));
        // Row 0 has no entry before it. The tool tip of the other button shows the text its step
        // would lead to.
        QCOMPARE(w.btnPrev->toolTip(), QStringLiteral("Unavailable."));
        QCOMPARE(w.btnNext->toolTip(), QStringLiteral("select 2"));
        // Already there as "select 2": nothing is added, and row 1 becomes the current one.
        history->AddHistory(QStringLiteral("SELECT 2"));
        QCOMPARE(history->CurrentRow(), 1);
        history->AddHistory(QStringLiteral("select 3"));
        QCOMPARE(history->Entries(), (QStringList{"select 1", "select 2", "select 3"}));
        // Next on the last row reloads it; Prev steps back and puts the text in the editor.
        history->HistoryStep(1);
        QCOMPARE(w.Memo->text(), QStringLiteral("select 3"));
        // From row 2 to row 1, which is also the row that the Delete key removes below.
        history->HistoryStep(-1);
        QCOMPARE(w.Memo->text(), QStringLiteral("select 2"));
        QCOMPARE(w.pgCtrl->currentWidget(), w.tsSQL);
        // Delete by key.
        w.sgHist->setFocus();
        QTest::keyClick(w.sgHist, Qt::Key_Delete);
        QCOMPARE(history->Entries(), (QStringList{"select 1", "select 3"}));
        // Made before the close, so that an unexpected error box is answered and recorded and does
        // not hold up the test.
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
        // A folder with something in it takes the history file's name, and no file can be renamed
        // onto that.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("MSSQLHist.sh/inner")));
        QString error;
        QVERIFY(!WriteSqlHistoryFile(path, {"new"}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path + QStringLiteral("/inner")).isDir());
        // Only files are listed, so the folder does not count; a temporary file left beside it
        // would.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A file this run did not read (its folder chosen in the options since the start) keeps
    // every entry; this run's entries are added after them.
    void closeWithoutLoadingKeepsTheFileAndAdds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "kept\r\n##\r\nSELECT 1\r\n##\r\n");
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = path; // set after the start: nothing was read from it
        auto *history = w.findChild<TSqlHistoryPage *>();
        // The file has this entry as SELECT 1, so at the close it adds nothing and the file's
        // spelling stays.
        history->AddHistory(QStringLiteral("select 1"));
        history->AddHistory(QStringLiteral("select 2"));
        BoxRecorder boxes;
        w.close();
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(readAll(path), QByteArray("kept\r\n##\r\nSELECT 1\r\n##\r\nselect 2\r\n##\r\n"));
    }

    // The folder changed in the options: the history read from the old file goes to the new
    // one with what it holds; the old file stays as it was.
    void historyTakenToAnotherFile()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old/MSSQLHist.sh"));
        const QString chosen = dir.filePath(QStringLiteral("new/MSSQLHist.sh"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("old")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("new")));
        writeFile(old, "a\r\n##\r\n");
        writeFile(chosen, "x\r\n##\r\n");
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = old;
        w.OnLoadHistory();
        // The a was read from the old file and must not count as read from this one. Otherwise its
        // absence here would look like a deletion by another run, and it would be lost.
        w.FHistFile = chosen;
        w.close();
        QCOMPARE(readAll(chosen), QByteArray("x\r\n##\r\na\r\n##\r\n"));
        QCOMPARE(readAll(old), QByteArray("a\r\n##\r\n"));
    }

    // Two runs side by side, started with and without a file: each close keeps what the other
    // wrote, and what each deleted from what it read stays deleted.
    void twoRunsKeepEachOthersEntries_data()
    {
        QTest::addColumn<QByteArray>("start"); // the file at the start; none when empty
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("first runs, no file") << QByteArray() << QByteArray("one\r\n##\r\ntwo\r\n##\r\n");
        // The first window deletes a and adds one, leaving b and one on disk. The second still
        // holds a, b and two; a was read but is now gone from the file, so it is not written back,
        // and only two is added.
        QTest::newRow("both read the file")
            << QByteArray("a\r\n##\r\nb\r\n##\r\n") << QByteArray("b\r\n##\r\none\r\n##\r\ntwo\r\n##\r\n");
    }
    void twoRunsKeepEachOthersEntries()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, end);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        if (!start.isEmpty())
            writeFile(path, start);
        TFrmReview first;
        TFrmReview second;
        // Both windows load before either closes, so what the second one read is out of date by
        // the time it writes.
        for (TFrmReview *w : {&first, &second}) {
            InstallSqlPages(*w);
            w->FHistFile = path;
            if (QFileInfo::exists(path))
                w->OnLoadHistory();
        }
        auto *one = first.findChild<TSqlHistoryPage *>();
        one->AddHistory(QStringLiteral("one"));
        if (!start.isEmpty()) {
            // The new entry is on row 2, after a and b, so two steps back reach row 0.
            one->HistoryStep(-1);
            one->HistoryStep(-1); // row 0: "a"
            first.sgHist->setFocus();
            QTest::keyClick(first.sgHist, Qt::Key_Delete);
        }
        second.findChild<TSqlHistoryPage *>()->AddHistory(QStringLiteral("two"));
        BoxRecorder boxes;
        // The order of closing sets the order in the file: one is written before two.
        first.close();
        second.close();
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(readAll(path), end);
    }

    // Nothing ran: the file is not written again, whatever it holds.
    void unchangedHistoryLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        // A single-byte é and bare \n line ends: writing even the same entry again would give
        // UTF-8 and \r\n, so the comparison of bytes notices any rewrite.
        const QByteArray bytes("select 'caf\xE9'\n##\n");
        writeFile(path, bytes);
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = path;
        w.OnLoadHistory();
        auto *history = w.findChild<TSqlHistoryPage *>();
        QCOMPARE(history->Entries(), QStringList{QStringLiteral("select 'caf\u00E9'")});
        // An entry added and deleted again leaves the list as it was read, and that must count as
        // unchanged.
        history->AddHistory(QStringLiteral("select 2"));
        w.sgHist->setFocus();
        QTest::keyClick(w.sgHist, Qt::Key_Delete); // the run's entry deleted again
        BoxRecorder boxes;
        w.close();
        QCOMPARE(boxes.seen, QStringList());
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    }

    // A file that cannot be read at the close is neither cut nor replaced; the user is told.
    void unreadableFileIsLeftAndReported()
    {
        // Missing read permission does not stop the super-user, so the failure could not be
        // brought about.
        if (geteuid() == 0)
            QSKIP("the super-user reads a file without read permission");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MSSQLHist.sh"));
        writeFile(path, "kept\r\n##\r\n");
        TFrmReview w;
        InstallSqlPages(w);
        w.FHistFile = path;
        w.findChild<TSqlHistoryPage *>()->AddHistory(QStringLiteral("select 1"));
        // Taken away only now, just before the close. The folder stays writable, so a close that
        // took the file for a missing one could replace it and lose "kept".
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        BoxRecorder boxes;
        w.close();
        // Given back so that the check below can read the file.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().contains(QStringLiteral("could not be read")),
                 qPrintable(boxes.seen.first()));
        QCOMPARE(readAll(path), QByteArray("kept\r\n##\r\n"));
    }

    void closeCreatesTheFolder()
    {
        QTemporaryDir dir;
        TFrmReview w;
        InstallSqlPages(w);
        // The folder gone does not exist, and nothing is loaded; the close has to make both the
        // folder and the file.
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
        // A plain file where the folder should be makes the write fail for the super-user too, so
        // this test needs no skip.
        writeFile(dir.filePath(QStringLiteral("plain")), "x");
        w.FHistFile = dir.filePath(QStringLiteral("plain/MSSQLHist.sh")); // a file is no folder
        w.findChild<TSqlHistoryPage *>()->AddHistory(QStringLiteral("select 1"));
        BoxRecorder boxes;
        w.close();
        // One failed write gives one error row, no more.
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
        writeFile(w.FHistFile, "select 1\r\n##\r\n");
        w.OnLoadHistory();
        auto *history = w.findChild<TSqlHistoryPage *>();
        history->AddHistory(QStringLiteral("select 2"));
        w.ClearSQLHistory1->trigger();
        // The cleared list is one empty entry, not a list of none.
        QCOMPARE(history->Entries(), QStringList{""});
        w.close();
        // select 1 was read from this file and cleared here, so it goes from the disk as well. The
        // empty entry is written as an empty line and its mark, not as a file of no bytes.
        QCOMPARE(readAll(w.FHistFile), QByteArray("\r\n##\r\n"));
    }
};

// The windows are widgets, which cannot be created without a QApplication.
BRONTAL_TEST_MAIN(TestSqlHistory)
#include "tst_sql_history.moc"

#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "tests/TestGuard.h"
#include "tests/data/MemoEdits.h"
#include "ui_FrmViewNote.h"
#include "workbench/data/viewnote/FieldValue.h"
#include "workbench/data/viewnote/FrmViewNote.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace db;

namespace
{

std::shared_ptr<Recordset> notes(LockType lock)
{
    FieldInfo memo;
    memo.name = "note";
    memo.type = DataType::Memo;
    FieldInfo pic;
    pic.name = "pic";
    pic.type = DataType::Blob;
    auto rs = std::make_shared<Recordset>(FieldList{memo, pic});
    rs->appendRecord({QStringLiteral("first"), QByteArray("\x89PNG\0\0\x01", 7)});
    rs->appendRecord({QStringLiteral("second line\r\nПривет"), QVariant()});
    rs->setLockType(lock);
    rs->first();
    return rs;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestViewNote : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void largeValueWhole();
    void followsCurrentRecord();
    void typingKeepsLineEnds_data();
    void typingKeepsLineEnds();
    void closesWithItsRecordset();
    void readOnlyResult();
    void binaryAsHexText();
    void scrollBarsAndWrap();
    void saveItemAsksForFile();

private:
    QTemporaryDir m_dir;
};

void TestViewNote::init()
{
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
}

void TestViewNote::fileRoundTrip_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *tag, const char *field, const QByteArray &bytes) {
        QTest::newRow(tag) << QString::fromLatin1(field) << bytes;
    };
    row("image with zero bytes", "pic", QByteArray("\0\x01\xff\0\r\n\x1a\0", 8));
    row("image of every byte", "pic", [] {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        return all;
    }());
    row("text with CR LF and Cyrillic", "note", QByteArray("line 1\r\nline 2\n\xd0\x9f\xd1\x80\xd0\xb8"));
    row("empty text", "note", QByteArray());
}

void TestViewNote::fileRoundTrip()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, bytes);
    const auto rs = notes(LockType::BatchOptimistic);
    TFrmViewNote view(rs, field);
    view.ui->rbText->setChecked(true);
    view.rgShowAsClick();
    const QString in = m_dir.filePath("in.bin");
    const QString out = m_dir.filePath("out.bin");
    writeFile(in, bytes);
    view.LoadFromFile(in);
    QCOMPARE(rs->state(), EditState::Edit);
    QCOMPARE(FieldValueBytes(*rs, field), bytes);
    view.SaveToFile(out);
    QCOMPARE(readFile(out), bytes);
}

void TestViewNote::largeValueWhole()
{
    const auto rs = notes(LockType::BatchOptimistic);
    TFrmViewNote view(rs, "note");
    view.ui->rbText->setChecked(true);
    view.rgShowAsClick();
    QByteArray big(3 * 1024 * 1024, 'x');
    big.append("end");
    const QString in = m_dir.filePath("big.txt");
    writeFile(in, big);
    view.LoadFromFile(in);
    QCOMPARE(view.ui->DBMemo->toPlainText().size(), big.size());
    QVERIFY(view.ui->DBMemo->toPlainText().endsWith("xend"));
    view.SaveToFile(m_dir.filePath("big-out.txt"));
    QCOMPARE(readFile(m_dir.filePath("big-out.txt")), big);
}

void TestViewNote::followsCurrentRecord()
{
    const auto rs = notes(LockType::BatchOptimistic);
    TFrmViewNote view(rs, "note");
    QCOMPARE(view.ui->stView->currentWidget(), view.ui->pgNone); // neither shown at first
    view.ui->rbText->setChecked(true);
    view.rgShowAsClick();
    QCOMPARE(view.ui->DBMemo->toPlainText(), "first");
    rs->next();
    QCOMPARE(view.ui->DBMemo->toPlainText(), QString("second line\nПривет"));
    // Typing into the memo edits the record; the value keeps its CR LF line ends.
    view.ui->DBMemo->appendPlainText("more");
    QCOMPARE(rs->state(), EditState::Edit);
    QCOMPARE(rs->field("note").asString(), QString("second line\r\nПривет\r\nmore"));
}

void TestViewNote::typingKeepsLineEnds_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("keys"); // a character to type, or a key by its name
    QTest::addColumn<QString>("stored");
    const QStringList lineTypedAtTheEnd{"Ctrl+End", "X", "Return", "Y"};
    QTest::newRow("mixed ends") << "a\r\nb\nc\rd" << lineTypedAtTheEnd << "a\r\nb\nc\rdX\r\nY";
    QTest::newRow("LF only") << "a\nb" << lineTypedAtTheEnd << "a\nbX\nY";
    QTest::newRow("CR only") << "a\rb" << lineTypedAtTheEnd << "a\rbX\nY";
    addNeighbourEditRows();
}

// Keys pressed in the memo change only the text they reach: the line ends the value had
// elsewhere stay, and a new line gets CR LF when the value had any.
void TestViewNote::typingKeepsLineEnds()
{
    QFETCH(QString, value);
    QFETCH(QStringList, keys);
    QFETCH(QString, stored);
    FieldInfo memo;
    memo.name = "note";
    memo.type = DataType::Memo;
    auto rs = std::make_shared<Recordset>(FieldList{memo});
    rs->appendRecord({value});
    rs->setLockType(LockType::BatchOptimistic);
    rs->first();
    TFrmViewNote view(rs, "note");
    view.ui->rbText->setChecked(true);
    view.rgShowAsClick();
    pressKeys(view.ui->DBMemo, keys);
    QCOMPARE(rs->state(), EditState::Edit);
    QCOMPARE(rs->field("note").asString(), stored);
}

void TestViewNote::closesWithItsRecordset()
{
    const auto rs = notes(LockType::BatchOptimistic);
    bool ownWork = false;
    connect(rs.get(), &Recordset::beforeClose, this, [&] { ownWork = true; });
    QPointer<TFrmViewNote> view = ShowViewNote(rs, "note", "note");
    QVERIFY(view->isVisible());
    QCOMPARE(view->windowTitle(), "note");
    rs->close();
    QVERIFY(ownWork);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view.isNull());
}

void TestViewNote::readOnlyResult()
{
    const auto rs = notes(LockType::ReadOnly);
    TFrmViewNote view(rs, "note");
    view.ui->rbText->setChecked(true);
    view.rgShowAsClick();
    QGuiApplication::clipboard()->setText("clip");
    view.pmTextPopup();
    QVERIFY(view.ui->DBMemo->isReadOnly());
    QVERIFY(!view.Paste1->isEnabled());
    QVERIFY(!view.LoadFromFile1->isEnabled());
    QVERIFY(view.SavetoFile1->isEnabled());
    QVERIFY(!view.Cut1->isEnabled());
    view.ui->DBMemo->selectAll();
    view.pmTextPopup();
    QVERIFY(view.Copy1->isEnabled());

    const auto editable = notes(LockType::BatchOptimistic);
    TFrmViewNote edit(editable, "note");
    edit.ui->rbText->setChecked(true);
    edit.rgShowAsClick();
    edit.pmTextPopup();
    QVERIFY(edit.Paste1->isEnabled());
    QVERIFY(edit.LoadFromFile1->isEnabled());
}

// A binary value in the text box is its hex text, which keys do not change (typed text would
// not be its bytes); a file still replaces it byte for byte.
void TestViewNote::binaryAsHexText()
{
    const auto rs = notes(LockType::BatchOptimistic);
    TFrmViewNote view(rs, "pic");
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.ui->rbText, Qt::LeftButton);
    QPlainTextEdit *memo = view.ui->DBMemo;
    QCOMPARE(memo->toPlainText(), QString("0x89504e47000001"));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, "ff");
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->toPlainText(), QString("0x89504e47000001"));
    QCOMPARE(rs->state(), EditState::Browse);
    QCOMPARE(FieldValueBytes(*rs, "pic"), QByteArray("\x89PNG\0\0\x01", 7));

    const QString in = m_dir.filePath("high.bin");
    writeFile(in, QByteArray("\x80\xff\0\xef\xbf\xbd", 6));
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        auto *files = qobject_cast<QFileDialog *>(box);
        if (!files)
            return 0;
        files->selectFile(in);
        return QDialog::Accepted;
    });
    view.pmTextPopup();
    QVERIFY(view.LoadFromFile1->isEnabled());
    view.LoadFromFile1->trigger();
    QCOMPARE(FieldValueBytes(*rs, "pic"), QByteArray("\x80\xff\0\xef\xbf\xbd", 6));
    QCOMPARE(memo->toPlainText(), QString("0x80ff00efbfbd"));
}

void TestViewNote::scrollBarsAndWrap()
{
    const auto rs = notes(LockType::ReadOnly);
    TFrmViewNote view(rs, "note");
    QPlainTextEdit *memo = view.ui->DBMemo;
    view.mipHBar->setChecked(true);
    view.mipVBar->setChecked(true);
    view.mipHBarClick();
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    view.mipHBar->trigger(); // unchecks it
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    view.mipWrText->trigger();
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void TestViewNote::saveItemAsksForFile()
{
    const auto rs = notes(LockType::ReadOnly);
    TFrmViewNote view(rs, "pic");
    const QString path = m_dir.filePath("saved.png");
    QStringList asked;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        auto *files = qobject_cast<QFileDialog *>(box);
        if (!files)
            return 0;
        asked << files->nameFilters().join("|");
        files->selectFile(path);
        return QDialog::Accepted;
    });
    view.SavetoFile1->trigger();
    QCOMPARE(asked, QStringList({"Text file(*.txt)|Any file(*.*)"}));
    QCOMPARE(readFile(path), QByteArray("\x89PNG\0\0\x01", 7));
}

BRONTAL_TEST_MAIN(TestViewNote)
#include "tst_viewnote.moc"

#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "tests/TestGuard.h"
#include "ui_FrmFiledList.h"
#include "ui_FrmSaveToFile.h"
#include "workbench/data/export/ExportCommands.h"
#include "workbench/shell/FrmWait.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace db;

namespace
{

RecordsetPtr sample()
{
    FieldInfo a;
    a.name = "a";
    a.type = DataType::Integer;
    a.sqlTypeName = "int";
    FieldInfo b;
    b.name = "b";
    b.type = DataType::String;
    b.sqlTypeName = "varchar";
    b.size = 5;
    auto rs = std::make_shared<Recordset>(FieldList{a, b});
    rs->appendRecord({1, QString("x'y")});
    rs->appendRecord({2, QVariant()});
    return rs;
}

// Many rows: the writers show their progress and look for a stop every 256 rows.
RecordsetPtr manyRows()
{
    RecordsetPtr rs = sample();
    for (int i = 3; i <= 5000; ++i)
        rs->appendRecord({i, QStringLiteral("n%1").arg(i)});
    return rs;
}

// Presses the wait window's Cancel as soon as the loop under it lets events through.
void cancelTheWaitWindow(bool &cancelled)
{
    QTimer::singleShot(0, [&cancelled] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *wait = qobject_cast<TFrmWait *>(w);
            if (wait && wait->isVisible() && wait->CancelButton()) {
                wait->CancelButton()->click();
                cancelled = true;
            }
        }
    });
}

// Answers an export's questions: the file, the first field, and the table name (empty: that
// question is cancelled).
ModalBox::Answerer exportAnswers(const QString &path, const QString &table)
{
    return [path, table](QDialog *box) -> int {
        if (auto *files = qobject_cast<QFileDialog *>(box)) {
            files->selectFile(path);
            return QDialog::Accepted;
        }
        if (auto *fields = qobject_cast<TFrmFiledList *>(box)) {
            fields->ui->clbFields->item(0)->setCheckState(Qt::Checked);
            return QDialog::Accepted;
        }
        if (auto *input = qobject_cast<QInputDialog *>(box); input && !table.isEmpty()) {
            input->setTextValue(table);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    };
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestExportDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void saveToFileDialog();
    void insertScriptAsksForFieldsAndTable();
    void insertScriptCancelledWritesNothing();
    void xmlAndHtmlFiles();
    void stoppedExportKeepsTheOldFile_data();
    void stoppedExportKeepsTheOldFile();
    void saveToFileClosedDuringTheWrite();

private:
    QTemporaryDir m_dir;
};

void TestExportDialogs::init()
{
    ModalBox::setAnswerer([](QDialog *box) -> int {
        qWarning("unexpected modal box: %s", qPrintable(box->windowTitle()));
        return 0;
    });
}

void TestExportDialogs::saveToFileDialog()
{
    TFrmSaveToFile dialog(sample());
    QCOMPARE(dialog.ui->clbFields->count(), 2);
    QVERIFY(!dialog.ui->btnApply->isEnabled());
    const QString path = m_dir.filePath("out.txt");
    dialog.ui->feFile->setText(path);
    QVERIFY(dialog.ui->btnApply->isEnabled());
    dialog.ui->cbFieldDel->setCurrentText(";");
    dialog.ui->cbRowDel->setCurrentText("{lf}");
    dialog.ui->cbHead->setChecked(true);
    dialog.btnApplyClick();
    QCOMPARE(readFile(path), QByteArray("a         ;b    ;\n1         ;x'y  \n2         ;     \n"));
    QCOMPARE(dialog.ui->lblStat->text(), QString(" 2 records processed..."));
    dialog.btnDropClick(false);
    dialog.ui->clbFields->item(1)->setCheckState(Qt::Checked);
    dialog.ui->cbHead->setChecked(false);
    // The file is there now: it is replaced only after Yes.
    QStringList asked;
    int answer = QMessageBox::No;
    ModalBox::ScopedAnswerer answers([&](QDialog *box) -> int {
        asked << static_cast<QMessageBox *>(box)->text();
        return answer;
    });
    dialog.btnApplyClick();
    QCOMPARE(asked, QStringList({"out.txt already exists.\nDo you want to replace it?"}));
    QCOMPARE(readFile(path), QByteArray("a         ;b    ;\n1         ;x'y  \n2         ;     \n"));
    answer = QMessageBox::Yes;
    dialog.btnApplyClick();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(readFile(path), QByteArray("x'y  \n     \n"));
}

void TestExportDialogs::insertScriptAsksForFieldsAndTable()
{
    const QString path = m_dir.filePath("script.sql");
    QStringList asked;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        asked << box->windowTitle();
        if (auto *files = qobject_cast<QFileDialog *>(box)) {
            files->selectFile(path);
            return QDialog::Accepted;
        }
        if (auto *fields = qobject_cast<TFrmFiledList *>(box)) {
            fields->ui->clbFields->item(1)->setCheckState(Qt::Checked);
            fields->ui->clbFields->item(0)->setCheckState(Qt::Checked);
            return QDialog::Accepted;
        }
        if (auto *input = qobject_cast<QInputDialog *>(box)) {
            input->setTextValue("dbo.[Order Lines]");
            return QDialog::Accepted;
        }
        return 0;
    });
    QString last;
    WriteInsertScript(sample(), last);
    QCOMPARE(asked,
             QStringList({"Choose file for script...", "Choose fields...", "Table Name to insert to"}));
    QCOMPARE(last, path);
    QCOMPARE(readFile(path), QByteArray("INSERT INTO [dbo].[Order Lines] ([a],[b]) VALUES('1',N'x''y')\r\n"
                                        "INSERT INTO [dbo].[Order Lines] ([a],[b]) VALUES('2',NULL)\r\n"));
}

void TestExportDialogs::insertScriptCancelledWritesNothing()
{
    const QString path = m_dir.filePath("cancelled.sql");
    ModalBox::ScopedAnswerer answer(exportAnswers(path, {})); // the table name is not given
    QString last;
    WriteInsertScript(sample(), last);
    QVERIFY(!QFile::exists(path));
}

void TestExportDialogs::xmlAndHtmlFiles()
{
    const QString xml = m_dir.filePath("data.xml");
    const QString html = m_dir.filePath("data.html");
    QString target = xml;
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        auto *files = qobject_cast<QFileDialog *>(box);
        if (!files)
            return 0;
        files->selectFile(target);
        return QDialog::Accepted;
    });
    ExportRecordsetToXml(sample());
    QVERIFY(readFile(xml).contains("<rs:data>"));
    target = html;
    ExportRecordsetToHtml(sample());
    QVERIFY(readFile(html).contains("<td>x'y</td>"));
}

enum class Command { FixedWidth, Html, Xml, Insert };
Q_DECLARE_METATYPE(Command)

void TestExportDialogs::stoppedExportKeepsTheOldFile_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("oldFile");
    const auto row = [](const char *tag, Command command, bool oldFile) {
        QTest::newRow(tag) << command << oldFile;
    };
    row("fixed width over a file", Command::FixedWidth, true);
    row("fixed width, new file", Command::FixedWidth, false);
    row("HTML over a file", Command::Html, true);
    row("XML over a file", Command::Xml, true);
    row("XML, new file", Command::Xml, false);
    row("INSERT script over a file", Command::Insert, true);
    row("INSERT script, new file", Command::Insert, false);
}

void TestExportDialogs::stoppedExportKeepsTheOldFile()
{
    QFETCH(Command, command);
    QFETCH(bool, oldFile);
    const QString path = m_dir.filePath(QStringLiteral("stopped.out"));
    QFile::remove(path);
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    ModalBox::ScopedAnswerer answer(exportAnswers(path, QStringLiteral("t")));
    bool cancelled = false;
    cancelTheWaitWindow(cancelled);
    const RecordsetPtr rs = manyRows();
    QString last;
    switch (command) {
    case Command::FixedWidth:
        ExportDataSetToText(rs);
        break;
    case Command::Html:
        ExportRecordsetToHtml(rs);
        break;
    case Command::Xml:
        ExportRecordsetToXml(rs);
        break;
    case Command::Insert:
        WriteInsertScript(rs, last);
        break;
    }
    QVERIFY(cancelled);
    if (oldFile)
        QCOMPARE(readFile(path), QByteArray("old contents"));
    else
        QVERIFY(!QFile::exists(path));
    // No temporary file is left beside it either.
    QCOMPARE(QDir(m_dir.path()).entryList({"stopped*"}, QDir::Files),
             QStringList(oldFile ? QStringList{"stopped.out"} : QStringList{}));
}

void TestExportDialogs::saveToFileClosedDuringTheWrite()
{
    const QString path = m_dir.filePath("closed.txt");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    ModalBox::ScopedAnswerer replace([](QDialog *) { return int(QMessageBox::Yes); });
    TFrmSaveToFile dialog(manyRows());
    dialog.show();
    dialog.ui->feFile->setText(path);
    bool closeAsked = false;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.reject();
        closeAsked = true;
    });
    dialog.btnApplyClick();
    QVERIFY(closeAsked);
    QCOMPARE(readFile(path), QByteArray("old contents"));
    QCOMPARE(dialog.ui->lblStat->text(), QString(" Stopped; the file was left as it was."));
    // The close asked for during the write stopped it; the dialog closes when asked again.
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.ui->btnApply->isEnabled());
    dialog.reject();
    QVERIFY(!dialog.isVisible());
}

BRONTAL_TEST_MAIN(TestExportDialogs)
#include "tst_export_dialogs.moc"

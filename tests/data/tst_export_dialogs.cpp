#include "db/Recordset.h"
#include "platform/ModalBox.h"
#include "ui_FrmFiledList.h"
#include "ui_FrmSaveToFile.h"
#include "workbench/data/export/ExportCommands.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTest>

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
    dialog.btnApplyClick();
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
    ModalBox::ScopedAnswerer answer([&](QDialog *box) -> int {
        if (auto *files = qobject_cast<QFileDialog *>(box)) {
            files->selectFile(path);
            return QDialog::Accepted;
        }
        if (auto *fields = qobject_cast<TFrmFiledList *>(box)) {
            fields->ui->clbFields->item(0)->setCheckState(Qt::Checked);
            return QDialog::Accepted;
        }
        return QDialog::Rejected; // the table name is not given
    });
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

QTEST_MAIN(TestExportDialogs)
#include "tst_export_dialogs.moc"

#include "workbench/data/viewnote/FrmViewNote.h"

#include "platform/ModalBox.h"
#include "ui_FrmViewNote.h"
#include "workbench/data/TableDataRules.h"
#include "workbench/data/export/DataExport.h"
#include "workbench/data/viewnote/FieldValue.h"
#include "workbench/shell/AppException.h"
#include "workbench/shell/WorkbenchHost.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace
{

QString askFile(QWidget *parent, bool save)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save) {
        dialog.setWindowTitle(QStringLiteral("Select file for load"));
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({QStringLiteral("Text file(*.txt)"), QStringLiteral("Any file(*.*)")});
    if (ModalBox::exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

TFrmViewNote::TFrmViewNote(db::RecordsetPtr recordset, const QString &fieldName, QWidget *parent)
    : QWidget(parent, Qt::Tool), ui(std::make_unique<Ui::TFrmViewNote>()), FDataSet(std::move(recordset)),
      FFieldName(fieldName)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->Panel1->setBackgroundRole(QPalette::Mid);
    ui->DBMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    pmText = new QMenu(this);
    const auto item = [this](const QString &text, QKeySequence key) {
        QAction *action = pmText->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    Undo1 = item(QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Cut1 = item(QStringLiteral("&Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = item(QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = item(QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    Delete1 = item(QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    SelectAll1 = item(QStringLiteral("&Select all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    pmText->addSeparator();
    LoadFromFile1 = item(QStringLiteral("&Load from file..."), QKeySequence(Qt::Key_F3));
    SavetoFile1 = item(QStringLiteral("&Save to file..."), QKeySequence(Qt::Key_F2));
    QMenu *mipStyle = pmText->addMenu(QStringLiteral("View"));
    mipHBar = mipStyle->addAction(QStringLiteral("Horizontal  SBar"));
    mipVBar = mipStyle->addAction(QStringLiteral("Vertical SBar"));
    mipWrText = mipStyle->addAction(QStringLiteral("Wrap Text"));
    for (QAction *check : {mipHBar, mipVBar, mipWrText})
        check->setCheckable(true);
    mipWrText->setChecked(true);
    mipHBar->setChecked(true);
    mipVBar->setChecked(true);

    QPlainTextEdit *memo = ui->DBMemo;
    connect(Undo1, &QAction::triggered, memo, &QPlainTextEdit::undo);
    connect(Cut1, &QAction::triggered, memo, &QPlainTextEdit::cut);
    connect(Copy1, &QAction::triggered, memo, &QPlainTextEdit::copy);
    connect(Paste1, &QAction::triggered, memo, &QPlainTextEdit::paste);
    connect(Delete1, &QAction::triggered, memo, [memo] {
        if (!memo->isReadOnly())
            memo->textCursor().removeSelectedText();
    });
    connect(SelectAll1, &QAction::triggered, memo, &QPlainTextEdit::selectAll);
    connectGuarded(LoadFromFile1, &QAction::triggered, this, &TFrmViewNote::LoadFromFile1Click);
    connectGuarded(SavetoFile1, &QAction::triggered, this, &TFrmViewNote::SavetoFile1Click);
    connect(mipHBar, &QAction::triggered, this, &TFrmViewNote::mipHBarClick);
    connect(mipVBar, &QAction::triggered, this, &TFrmViewNote::mipHBarClick);
    connect(mipWrText, &QAction::triggered, this, &TFrmViewNote::mipWrTextClick);
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        pmTextPopup();
        pmText->exec(ui->DBMemo->mapToGlobal(pos));
    });
    connect(memo, &QPlainTextEdit::textChanged, this, guard([this] { memoChanged(); }, this));

    connect(ui->rbText, &QRadioButton::clicked, this, guard([this] { rgShowAsClick(); }, this));
    connect(ui->rbPicture, &QRadioButton::clicked, this, guard([this] { rgShowAsClick(); }, this));
    // The window follows the current record and goes when its recordset closes.
    connect(FDataSet.get(), &db::Recordset::currentChanged, this, [this] { showValue(); });
    connect(FDataSet.get(), &db::Recordset::viewReset, this, [this] { showValue(); });
    connect(FDataSet.get(), &db::Recordset::beforeClose, this, &QWidget::close);
}

TFrmViewNote::~TFrmViewNote() = default;

void TFrmViewNote::rgShowAsClick()
{
    // A binary value is shown as its hex text and changed only by loading a file: text typed
    // into it would not be its bytes.
    const db::DataType type = FDataSet->field(FFieldName).dataType();
    const bool binary = type == db::DataType::Bytes || type == db::DataType::Blob;
    ui->DBMemo->setReadOnly(!FDataSet->canModify() || binary);
    ui->stView->setCurrentWidget(ui->rbPicture->isChecked() ? static_cast<QWidget *>(ui->DBImage)
                                                            : ui->DBMemo);
    showValue();
}

void TFrmViewNote::showValue()
{
    if (!FDataSet->isOpen() || FDataSet->isEmpty() || FDataSet->recNo() < 0)
        return;
    m_showing = true;
    if (ui->stView->currentWidget() == ui->DBMemo) {
        // The whole value (a plain text box has no length limit to cut it); binary as "0x" hex.
        // The text box keeps lines, not their ends: an edit gives the value back its own.
        m_shown = FDataSet->field(FFieldName).asString();
        ui->DBMemo->setPlainText(m_shown);
        ui->DBMemo->document()->setModified(false);
    } else if (ui->stView->currentWidget() == ui->DBImage) {
        QPixmap picture;
        picture.loadFromData(FieldValueBytes(*FDataSet, FFieldName));
        ui->DBImage->setPixmap(picture);
    }
    m_showing = false;
}

void TFrmViewNote::memoChanged()
{
    if (m_showing || ui->DBMemo->isReadOnly() || ui->stView->currentWidget() != ui->DBMemo)
        return;
    if (FDataSet->state() == db::EditState::Browse)
        FDataSet->edit();
    FDataSet->field(FFieldName).setValue(RestoreLineEnds(m_shown, ui->DBMemo->toPlainText()));
}

void TFrmViewNote::pmTextPopup()
{
    QPlainTextEdit *memo = ui->DBMemo;
    const bool selected = memo->textCursor().hasSelection();
    const bool hasLines = !memo->document()->isEmpty();
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    Undo1->setEnabled(memo->document()->isModified());
    Cut1->setEnabled(selected);
    Copy1->setEnabled(selected);
    Delete1->setEnabled(selected);
    SelectAll1->setEnabled(hasLines);
    SavetoFile1->setEnabled(hasLines);
    Paste1->setEnabled(!memo->isReadOnly() && clip && clip->hasText());
    // A file replaces a binary value byte for byte, though its text cannot be typed.
    LoadFromFile1->setEnabled(FDataSet->canModify());
}

void TFrmViewNote::LoadFromFile1Click()
{
    const QString path = askFile(this, false);
    if (!path.isEmpty())
        LoadFromFile(path);
}

void TFrmViewNote::SavetoFile1Click()
{
    const QString path = askFile(this, true);
    if (!path.isEmpty())
        SaveToFile(path);
}

void TFrmViewNote::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (FDataSet->state() == db::EditState::Browse)
        FDataSet->edit();
    SetFieldValueBytes(*FDataSet, FFieldName, bytes);
    showValue();
}

void TFrmViewNote::SaveToFile(const QString &path) const
{
    const QByteArray bytes = FieldValueBytes(*FDataSet, FFieldName);
    writeBytesWhole(path, bytes);
}

void TFrmViewNote::mipHBarClick()
{
    ui->DBMemo->setHorizontalScrollBarPolicy(mipHBar->isChecked() ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
    ui->DBMemo->setVerticalScrollBarPolicy(mipVBar->isChecked() ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
}

void TFrmViewNote::mipWrTextClick()
{
    ui->DBMemo->setLineWrapMode(mipWrText->isChecked() ? QPlainTextEdit::WidgetWidth
                                                       : QPlainTextEdit::NoWrap);
}

TFrmViewNote *ShowViewNote(const db::RecordsetPtr &recordset, const QString &fieldName,
                           const QString &caption)
{
    WorkbenchHost *host = Workbench();
    auto *window = new TFrmViewNote(recordset, fieldName, host ? host->mainWidget() : nullptr);
    window->setWindowTitle(caption);
    centerOnMainWindow(window);
    window->show();
    return window;
}

#include "objtools/compare/Frm2Scripts.h"

#include "objtools/compare/CompareRules.h"
#include "platform/ModalBox.h"
#include "ui_Frm2Scripts.h"
#include "workbench/shell/FrmReview.h"
#include "workbench/shell/WorkbenchHost.h"

namespace
{

void prepare(QsciScintilla *editor, const QStringList &lines, const QStringList &other, int marker,
             const QColor &colour)
{
    editor->setMarginWidth(0, 0);
    editor->setMarginWidth(1, 0);
    editor->setTabWidth(4);
    if (WorkbenchHost *host = Workbench())
        editor->setLexer(host->sqlHighlighter());
    editor->setPaper(editor->palette().button().color());
    editor->markerDefine(QsciScintilla::Background, marker);
    editor->setMarkerBackgroundColor(colour, marker);
    editor->setText(lines.join(QStringLiteral("\r\n")));
    const QList<bool> marks = MarkUniqueLines(lines, other.join(QStringLiteral("\r\n")));
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (marks.at(i))
            editor->markerAdd(int(i), marker);
    }
}

} // namespace

TFrm2Scripts::TFrm2Scripts(const QStringList &Master, const QStringList &Slave, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm2Scripts>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    for (QLabel *bar : {ui->lblMaster, ui->lblSlave}) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        p.setColor(QPalette::WindowText, Qt::white);
        bar->setPalette(p);
    }
    prepare(ui->reMaster, Master, Slave, MasterMarker, QColor(0xC1, 0xDA, 0xDB));
    prepare(ui->reSlave, Slave, Master, SlaveMarker, QColor(0xC9, 0xDC, 0xC0));
}

TFrm2Scripts::~TFrm2Scripts() = default;

void TFrm2Scripts::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int half = width() / 2;
    ui->Splitter1->setSizes({half, width() - half});
}

void ShowTwoScripts(const QStringList &Master, const QStringList &Slave, QWidget *parent)
{
    TFrm2Scripts form(Master, Slave, parent);
    centerOnMainWindow(&form);
    ModalBox::exec(&form);
}

#include "workbench/shell/FrmWait.h"
#include "ui_FrmWait.h"

#include "workbench/shell/WorkbenchHost.h"

#include <QCloseEvent>
#include <QPainter>

TFrmWait::TFrmWait(QWidget *disabledWindow)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog),
      m_ui(std::make_unique<Ui::TFrmWait>()), m_disabledWindow(disabledWindow)
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(542, 40);
}

TFrmWait::~TFrmWait()
{
    releaseWindow();
}

int TFrmWait::Position() const
{
    return m_ui->prBar->value();
}

void TFrmWait::releaseWindow()
{
    if (m_disabledWindow)
        m_disabledWindow->setEnabled(true);
    m_disabledWindow = nullptr;
}

void TFrmWait::closeEvent(QCloseEvent *event)
{
    // The loop that shows the window still steps it: the window system cannot close it.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    releaseWindow();
    event->accept();
}

void TFrmWait::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // The window has no border of its own: a black line marks its edge.
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TFrmWait *ShowWait(int maximum, const QString &caption, QWidget *disabledWindow)
{
    if (!disabledWindow && Workbench())
        disabledWindow = Workbench()->mainWidget();
    auto *wait = new TFrmWait(disabledWindow);
    wait->ui()->prBar->setMaximum(maximum);
    if (!caption.isEmpty())
        wait->ui()->stCaption->setText(caption);
    if (disabledWindow) {
        const QRect owner = disabledWindow->frameGeometry();
        wait->move(owner.center() - QPoint(wait->width() / 2, wait->height() / 2));
    }
    wait->show();
    if (disabledWindow)
        disabledWindow->setEnabled(false);
    return wait;
}

void SetWaitPos(TFrmWait *wait, int position)
{
    QProgressBar *bar = wait->ui()->prBar;
    bar->setValue(qBound(bar->minimum(), position, bar->maximum()));
    QCoreApplication::processEvents();
}

void StepWait(TFrmWait *wait)
{
    SetWaitPos(wait, wait->Position() + 1);
}

WaitGuard::~WaitGuard()
{
    if (m_wait)
        m_wait->close();
}

#include "workbench/shell/FrmWait.h"
#include "ui_FrmWait.h"

#include "workbench/shell/WorkbenchHost.h"

#include "db/AsyncOpen.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>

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

QPushButton *TFrmWait::ShowCancel()
{
    if (!m_cancel) {
        m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
        m_cancel->setObjectName(QStringLiteral("btnCancel"));
        m_ui->layMain->addWidget(m_cancel, 0, Qt::AlignRight);
        setFixedSize(542, 40 + m_cancel->sizeHint().height() + m_ui->layMain->spacing());
    }
    m_cancel->show();
    return m_cancel;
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

void OpenUnderWaitWindow(db::Connection &connection)
{
    db::AsyncOpen attempt(&connection);
    attempt.start();
    // A bar without a maximum: how long a login takes is not known.
    WaitGuard wait(0, QStringLiteral("Connecting to the server..."));
    QObject::connect(wait.get()->ShowCancel(), &QPushButton::clicked, &attempt, &db::AsyncOpen::cancel);
    attempt.wait();
}

WaitGuard::~WaitGuard()
{
    if (m_wait)
        m_wait->close();
}

#include "workbench/shell/FrmNBWind.h"
#include "ui_FrmNBWind.h"

#include "platform/ModalBox.h"

#include "workbench/shell/TextLines.h"
#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

TFrmNBWind::TFrmNBWind(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog),
      m_ui(std::make_unique<Ui::TFrmNBWind>())
{
    m_ui->setupUi(this);
}

TFrmNBWind::~TFrmNBWind() = default;

QSize noteWindowSize(const QStringList &lines, const QFontMetrics &metrics, int screenWidth, int pointX,
                     int designHeight)
{
    QString longest;
    for (const QString &line : lines) {
        if (line.size() >= longest.size())
            longest = line;
    }
    const int width = qMin(screenWidth - pointX, metrics.horizontalAdvance(longest) + 30);
    const int height = lines.size() > 6 ? 245 : designHeight;
    return {width, height};
}

void ShowNoteWindow(const QPoint &at, const QString &text)
{
    TFrmNBWind box(QApplication::activeWindow());
    QStringList lines = splitLines(text);
    // A text ending in a line break has no further line after it.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    box.ui()->mmText->setPlainText(lines.join(QLatin1Char('\n')));
    const QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().right() + 1 : at.x() + box.width();
    box.move(at);
    box.resize(noteWindowSize(lines, QFontMetrics(box.font()), screenWidth, at.x(), box.height()));
    ModalBox::exec(&box);
}

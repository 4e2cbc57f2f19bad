#pragma once

#include <QDialog>

#include <memory>

class QFontMetrics;

namespace Ui
{
class TFrmNBWind;
}

// A borderless text popup with a close button.
class TFrmNBWind : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmNBWind(QWidget *parent = nullptr);
    ~TFrmNBWind() override;

    Ui::TFrmNBWind *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TFrmNBWind> m_ui;
};

// The popup's size for a text shown at a point: as wide as its longest line (the last of
// equally long ones) plus 30, but no wider than the screen right of the point; 245 high for
// more than 6 lines, else the design height.
QSize noteWindowSize(const QStringList &lines, const QFontMetrics &metrics, int screenWidth, int pointX,
                     int designHeight);

// Shows the text in the popup, its top-left corner at the point (screen coordinates).
void ShowNoteWindow(const QPoint &at, const QString &text);

#pragma once

#include <QDialog>
#include <QIcon>

#include <memory>

namespace Ui
{
class TAboutBox;
}

// "Version 1.2 Build(3.4)" from a version text "1.2.3.4" (missing parts read as 0).
QString aboutVersionText(const QString &version);

// The maker's web and support mail addresses, read from the settings (group "About",
// values "Web" and "Mail"); a label without a value is hidden.
struct AboutLinks {
    QString web;
    QString mail;
};
AboutLinks readAboutLinks();

// The address a link label opens: the web text as typed, the mail text behind "mailto:".
QString aboutLinkAddress(const QString &text, bool mail);

class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox *ui() const { return m_ui.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TAboutBox> m_ui;
};

void ShowAboutBox();

// The program's own icon (resources/images/brontal.svg) at the usual sizes; the program
// block makes it every window's icon, and the About box shows it.
QIcon applicationIcon();

#include "workbench/shell/AboutBox.h"
#include "ui_AboutBox.h"

#include "platform/ModalBox.h"
#include "workbench/session/AppOpts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSvgRenderer>
#include <QUrl>

QString aboutVersionText(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    for (QString &part : parts) {
        if (part.isEmpty())
            part = QStringLiteral("0");
    }
    return QStringLiteral("Version %1.%2 Build(%3.%4)").arg(parts[0], parts[1], parts[2], parts[3]);
}

AboutLinks readAboutLinks()
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.beginGroup(QStringLiteral("About"));
    return {settings.value(QStringLiteral("Web")).toString(),
            settings.value(QStringLiteral("Mail")).toString()};
}

QString aboutLinkAddress(const QString &text, bool mail)
{
    return mail ? QStringLiteral("mailto:") + text : text;
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TAboutBox>())
{
    m_ui->setupUi(this);
    auto *shadow = new QGraphicsDropShadowEffect(m_ui->lblProductName);
    shadow->setColor(QColor(0xc0, 0xc0, 0xc0));
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    m_ui->lblProductName->setGraphicsEffect(shadow);
    QFont big = m_ui->lblProductName->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    m_ui->lblProductName->setFont(big);

    const AboutLinks links = readAboutLinks();
    for (auto [label, text] : {std::pair{m_ui->lblWeb, links.web}, std::pair{m_ui->lblMail, links.mail}}) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
        label->setAttribute(Qt::WA_Hover);
        label->installEventFilter(this);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TAboutBox::~TAboutBox() = default;

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        (watched == m_ui->lblWeb || watched == m_ui->lblMail)) {
        const auto *label = static_cast<QLabel *>(watched);
        QDesktopServices::openUrl(QUrl(aboutLinkAddress(label->text(), label == m_ui->lblMail)));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QIcon applicationIcon()
{
    // The images are compiled into a library: name them, so that the linker keeps them.
    Q_INIT_RESOURCE(brontal_images);
    QSvgRenderer svg(QStringLiteral(":/images/brontal.svg"));
    QIcon icon;
    if (!svg.isValid())
        return icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void ShowAboutBox()
{
    TAboutBox box(QApplication::activeWindow());
    box.ui()->imgProgramIcon->setPixmap(QApplication::windowIcon().pixmap(32));
    box.ui()->lblVersion->setText(aboutVersionText(QApplication::applicationVersion()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    ModalBox::exec(&box);
}

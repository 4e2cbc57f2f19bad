#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brontal[MS SQL]"));
    QMainWindow w;
    w.setWindowTitle(QApplication::applicationName());
    w.show();
    return app.exec();
}

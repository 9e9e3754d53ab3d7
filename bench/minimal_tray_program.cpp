// The yardstick of the idle measurement (tools/idle_measure.sh): the least a Qt Quick program that
// lives in the tray holds, a tray item and one Qt Quick window with a line of text, which hides
// when it is closed and leaves the program running.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QQuickView>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("minimal-tray-program"));
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    QQuickView view;
    view.setTitle(QStringLiteral("Minimal tray program"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/minimal_tray_program.qml")));
    view.resize(900, 600);
    view.show();
    return application.exec();
}

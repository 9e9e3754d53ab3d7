#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-relay"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Relay"));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}

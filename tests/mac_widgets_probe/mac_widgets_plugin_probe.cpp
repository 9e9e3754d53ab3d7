// mac_widgets_plugin_probe PLUGIN OUTPUT_FOLDER KIND SIZE [KIND SIZE ...]
// Loads the widget extension, lists the sockets the process holds, builds a timeline, draws the
// first entry of every widget given and saves each as OUTPUT_FOLDER/<kind>-<size>.png, then
// prints "new-sockets N" (sockets opened after the extension was loaded) and "entries N".

#include "VelmoraMacWidgets/velmora_mac_widget_extension.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPluginLoader>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <cstdio>

#include <unistd.h>

namespace {

QSet<QString> sockets()
{
    QSet<QString> found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        char buffer[256] = {};
        const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
        if (length > 0 && QByteArray(buffer, int(length)).startsWith("socket:"))
            found.insert(QString::fromLatin1(buffer, int(length)));
    }
    return found;
}

// The window's picture once something shows on its black background (the views compute their
// content on the next turn of the event loop), or as it is after five seconds.
QImage settled(QQuickWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    QImage image;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        image = window.grabWindow();
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (qGray(image.pixel(x, y)) > 30)
                    return image;
    } while (timer.elapsed() < 5000);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3 || (arguments.size() - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: mac_widgets_plugin_probe PLUGIN OUTPUT_FOLDER KIND SIZE ...\n");
        return 2;
    }
    const QSet<QString> before = sockets();
    QPluginLoader loader(arguments.at(1));
    auto* extension = qobject_cast<velmora::VelmoraMacWidgetExtension*>(loader.instance());
    if (!extension) {
        std::fprintf(stderr, "cannot load: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    QQmlEngine engine;
    const auto timeline = extension->timeline();
    for (int i = 3; i + 1 < arguments.size(); i += 2) {
        const QString kind = arguments.at(i);
        const QString size = arguments.at(i + 1);
        QQuickItem* view = extension->createEntryView(engine, kind, size);
        if (!view) {
            std::fprintf(stderr, "no view for %s %s\n", qPrintable(kind), qPrintable(size));
            return 1;
        }
        QQuickWindow window;
        const QSize pixels = size == QLatin1String("small") ? QSize(170, 170)
                             : size == QLatin1String("medium") ? QSize(364, 170)
                             : size == QLatin1String("large") ? QSize(364, 382)
                                                             : QSize(762, 382);
        window.resize(pixels);
        view->setParentItem(window.contentItem());
        view->setSize(pixels);
        window.show();
        // The sample first, then the first entry of the timeline; each once its view drew.
        QImage sample = settled(window);
        sample.save(QDir(arguments.at(2)).filePath(kind + QLatin1Char('-') + size + QStringLiteral("-sample.png")));
        extension->showEntry(view, *timeline, 0);
        QImage image = settled(window);
        image.save(QDir(arguments.at(2)).filePath(kind + QLatin1Char('-') + size + QStringLiteral(".png")));
        std::printf("url %s\n", qPrintable(extension->widgetURL(view).toString()));
        delete view;
    }
    const QSet<QString> after = sockets();
    std::printf("new-sockets %lld\n", static_cast<long long>((after - before).size()));
    std::printf("entries %lld\n", static_cast<long long>(timeline->entryDates().size()));
    return 0;
}

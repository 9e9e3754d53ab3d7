/*
 * Keeps pictures in memory under numbered ids and serves them to QML through image URLs. publish()
 * stores a picture and returns its URL, withdraw() forgets it, and the provider looks ids up as
 * QML asks for them. One table behind a mutex serves the whole process, whichever engine asks.
 */
#include "VelmoraRelay/atmosphere/velmora_wallpaper_image_provider.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>

namespace velmora::wallpaper_image_provider {

namespace {

// Images are asked for from QML's loader threads too.
struct Published {
    QMutex mutex;
    QHash<QString, QImage> images;
    // Only ever counts up, so a withdrawn URL does not come to show a later picture.
    quint64 next = 1;
};

Published& publishedImages()
{
    static Published instance;
    return instance;
}

// A path of "/7" gives "7"; a URL of another scheme or host gives an empty id, which withdraw()
// ignores.
QString idOf(const QUrl& url)
{
    if (url.scheme() != QLatin1String("image") || url.host() != QLatin1String(kProviderId))
        return {};
    return url.path().mid(1);
}

} // namespace

QUrl publish(const QImage& image)
{
    if (image.isNull())
        return {};
    Published& p = publishedImages();
    QMutexLocker lock(&p.mutex);
    const QString id = QString::number(p.next++);
    p.images.insert(id, image);
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QString::fromLatin1(kProviderId));
    url.setPath(u'/' + id);
    return url;
}

void withdraw(const QUrl& url)
{
    const QString id = idOf(url);
    if (id.isEmpty())
        return;
    Published& p = publishedImages();
    QMutexLocker lock(&p.mutex);
    p.images.remove(id);
}

QImage published(const QString& id)
{
    Published& p = publishedImages();
    QMutexLocker lock(&p.mutex);
    // An unknown id gives a null image. The returned copy shares its pixels, so it outlasts a
    // withdrawal.
    return p.images.value(id);
}

void install(QQmlEngine& engine)
{
    // The engine owns its provider, and adding another under the same name would replace it.
    if (!engine.imageProvider(QString::fromLatin1(kProviderId)))
        engine.addImageProvider(QString::fromLatin1(kProviderId), new VelmoraWallpaperImageProvider);
}

} // namespace velmora::wallpaper_image_provider

namespace velmora {

VelmoraWallpaperImageProvider::VelmoraWallpaperImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage VelmoraWallpaperImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = wallpaper_image_provider::published(id);
    if (size)
        *size = image.size();
    if (image.isNull() || !requestedSize.isValid() || requestedSize.isEmpty())
        return image;
    // The smallest size of the same shape that covers the request: 4000x2000 asked for at
    // 1000x1000 becomes 2000x1000. Comparing widths is enough as the ratio is kept, and a picture
    // is never enlarged.
    const QSize covering = image.size().scaled(requestedSize, Qt::KeepAspectRatioByExpanding);
    if (covering.width() >= image.width())
        return image;
    return image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace velmora

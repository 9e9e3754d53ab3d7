#pragma once

// How QML draws the wallpaper the store holds in memory: the store publishes each image it shows
// under a URL of its own ("image://velmora-wallpaper/<n>", never used twice, so no cached picture
// is ever shown for a newer one) and withdraws it when the image is replaced. The provider answers
// those URLs from any thread, scaled down to the size asked for.

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

class QQmlEngine;

namespace velmora::wallpaper_image_provider {

inline constexpr char kProviderId[] = "velmora-wallpaper";

// Makes `image` reachable and returns its URL; a null image gives an empty URL.
QUrl publish(const QImage& image);
// Makes the image of `url` unreachable; an empty or unknown URL is ignored.
void withdraw(const QUrl& url);
// The image published under the id (the URL's path without its "/"); null when there is none.
QImage published(const QString& id);
// Registers the provider with the engine; again is harmless.
void install(QQmlEngine& engine);

} // namespace velmora::wallpaper_image_provider

namespace velmora {

class VelmoraWallpaperImageProvider : public QQuickImageProvider {
public:
    VelmoraWallpaperImageProvider();
    // The published image, reduced (never enlarged) to cover the requested size when one is given.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace velmora

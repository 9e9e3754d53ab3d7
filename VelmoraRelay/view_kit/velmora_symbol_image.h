#pragma once

// The symbol names the views use (the platform symbol vocabulary: "gearshape.fill",
// "sidebar.left", ...) mapped to the bundled icons of an open icon set (Material Symbols, rounded,
// weight 400; Apache-2.0, licence at ":/velmora/symbols/LICENSE"). Only the icons this table names
// are embedded. QML shows them through the image provider: `Image { source: <url(name)> }`, drawn
// in one colour (white unless the URL asks for another).

#include <QColor>
#include <QQuickImageProvider>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QQmlEngine;

namespace velmora {
class VelmoraSymbolImageCache;
}

namespace velmora::velmora_symbol_image {

// The embedded icon file of a symbol name ("rounded/settings-fill.svg"); nothing for a name the
// table does not map.
std::optional<QString> iconFile(QStringView systemName);
// Every mapped symbol name, in table order.
QStringList mappedNames();
// The resource path of a mapped symbol's icon (":/velmora/symbols/rounded/settings-fill.svg");
// empty for an unmapped name.
QString resourcePath(QStringView systemName);
// The image URL QML shows the symbol with ("image://velmora-symbol/gearshape.fill"); a colour
// other than white is added as "?color=%23rrggbb". Empty for an unmapped name.
QUrl url(QStringView systemName, const QColor& color = QColor(Qt::white));
// Registers the image provider ("velmora-symbol") with the engine; again is harmless.
void install(QQmlEngine& engine);
// Draws a mapped symbol's icon at `size` in `color` from its SVG, uncached; an empty image for an
// unmapped name or an empty size.
QImage render(QStringView systemName, QSize size, const QColor& color);

inline constexpr char kProviderId[] = "velmora-symbol";

} // namespace velmora::velmora_symbol_image

namespace velmora {

// Draws a mapped symbol's icon at the requested size (24 by 24 when none is asked for) in the
// colour of the URL's "color" query (white when absent or unreadable). An unmapped name gives an
// empty image. An Image item shows the icon in a texture of its own: the icons are a few hundred
// pixels each, and taking one into the window's texture atlas would make the atlas, several
// megabytes sized for the window, on a page that has nothing else to put in it.
class VelmoraSymbolImageProvider : public QQuickImageProvider {
public:
    // Draws through `cache` (the shared one when none is given).
    explicit VelmoraSymbolImageProvider(std::shared_ptr<VelmoraSymbolImageCache> cache = {});
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    // The image requestImage draws, for a texture outside the window's atlas; null for an empty one.
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<VelmoraSymbolImageCache> m_cache;
};

} // namespace velmora

/*
 * Turns symbol names into tinted icon images for QML and for C++ painting. A fixed table maps a
 * name to an SVG resource, render() rasterises it in a colour and size, and the cache keeps
 * results within a byte budget. From QML, url() encodes name and colour into an image URL, which
 * the provider decodes and passes to the cache. A name without a row gives an empty result at
 * every stage instead of an error. The cache is shared between threads, with a mutex around its
 * stored images.
 */
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image_cache.h"

#include <QCache>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QUrlQuery>

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmora::velmora_symbol_image {

namespace {

// Both strings are read as Latin-1 when they are compared or converted, so new rows should keep to
// plain ASCII.
struct SymbolRow {
    const char* systemName;
    const char* iconFile; // below the icon set's folder; listed in the view kit's CMakeLists.txt
};

// Several names may share an icon, as the two radiowaves names that end in sensors.svg do. The
// cache goes by name, so such twins are drawn and kept separately.
constexpr SymbolRow kSymbols[] = {
    // main window: tabs and floating toggles
    {"cloud.sun.fill", "rounded/partly_cloudy_day-fill.svg"},
    {"square.grid.2x2.fill", "rounded/grid_view-fill.svg"},
    {"arrow.triangle.branch", "rounded/call_split.svg"},
    {"rectangle.3.group.fill", "rounded/view_week-fill.svg"},
    {"gearshape.fill", "rounded/settings-fill.svg"},
    {"sidebar.left", "rounded/side_navigation.svg"},
    // settings sections
    {"gearshape", "rounded/settings.svg"},
    {"person.crop.circle", "rounded/account_circle.svg"},
    {"laptopcomputer.and.iphone", "rounded/devices.svg"},
    {"terminal.fill", "rounded/terminal-fill.svg"},
    {"macbook", "rounded/laptop_mac.svg"},
    {"paintpalette", "rounded/palette.svg"},
    // agent pages, sidebars and the settings container
    {"arrow.left", "rounded/arrow_back.svg"},
    {"magnifyingglass", "rounded/search.svg"},
    {"xmark.circle.fill", "rounded/cancel-fill.svg"},
    {"ellipsis", "rounded/more_horiz.svg"},
    {"chevron.right", "rounded/chevron_right.svg"},
    {"chevron.up", "rounded/keyboard_arrow_up.svg"},
    {"checkmark", "rounded/check.svg"},
    {"checkmark.circle.fill", "rounded/check_circle-fill.svg"},
    {"circle", "rounded/circle.svg"},
    {"photo", "rounded/image.svg"},
    {"lock.shield", "rounded/shield_lock.svg"},
    {"person.crop.circle.fill", "rounded/account_circle-fill.svg"},
    // usage surfaces: the unavailable view
    {"exclamationmark.triangle.fill", "rounded/warning-fill.svg"},
    {"clock.badge.exclamationmark", "rounded/history_toggle_off.svg"},
    // reset cards and surfaces
    {"antenna.radiowaves.left.and.right", "rounded/sensors.svg"},
    {"antenna.radiowaves.left.and.right.slash", "rounded/sensors_off.svg"},
    {"arrow.counterclockwise.circle.fill", "rounded/change_circle-fill.svg"},
    {"arrow.up.right", "rounded/arrow_outward.svg"},
    {"clock.arrow.circlepath", "rounded/history.svg"},
    {"flag.checkered", "rounded/sports_score.svg"},
    {"calendar.badge.clock", "rounded/calendar_clock.svg"},
    // the small orbit budget's narrow header
    {"circle.dotted.circle", "rounded/motion_photos_on.svg"},
    // widgets: the task rows' phase glyphs and read-aloud control, the recent tasks placeholder
    {"exclamationmark.triangle", "rounded/warning.svg"},
    {"xmark.circle", "rounded/cancel.svg"},
    {"pause", "rounded/pause.svg"},
    {"questionmark.circle", "rounded/help.svg"},
    {"stop.fill", "rounded/stop-fill.svg"},
    {"speaker.wave.2.fill", "rounded/volume_up-fill.svg"},
    // the playback panel of a reply read aloud
    {"pause.fill", "rounded/pause-fill.svg"},
    {"play.fill", "rounded/play_arrow-fill.svg"},
    {"gobackward.15", "rounded/fast_rewind-fill.svg"},
    {"goforward.15", "rounded/fast_forward-fill.svg"},
    {"checklist", "rounded/checklist.svg"},
    // glance widgets: weekly usage
    {"chart.bar.fill", "rounded/bar_chart-fill.svg"},
    // island: the recent tasks glyph
    {"list.bullet", "rounded/format_list_bulleted.svg"},
    // island: the compact usage glyph without usage
    {"exclamationmark.circle", "rounded/error.svg"},
    // overview customisation: close, add, edit and reset
    {"xmark", "rounded/close.svg"},
    {"plus", "rounded/add.svg"},
    {"pencil", "rounded/edit.svg"},
    {"arrow.counterclockwise", "rounded/restart_alt.svg"},
    // the Kanban page, its cards and its options sidebar
    {"archivebox.fill", "rounded/archive-fill.svg"},
    {"arrow.branch", "rounded/fork_right.svg"},
    {"arrow.triangle.2.circlepath", "rounded/sync.svg"},
    {"arrow.up.circle.fill", "rounded/arrow_circle_up-fill.svg"},
    {"bolt.fill", "rounded/bolt-fill.svg"},
    {"bolt.horizontal.circle.fill", "rounded/electric_bolt-fill.svg"},
    {"checkmark.circle", "rounded/check_circle.svg"},
    {"checkmark.shield", "rounded/verified_user.svg"},
    {"checkmark.shield.fill", "rounded/verified_user-fill.svg"},
    {"circle.dotted", "rounded/motion_photos_on.svg"},
    {"doc.text.magnifyingglass", "rounded/manage_search.svg"},
    {"dot.radiowaves.left.and.right", "rounded/sensors.svg"},
    {"exclamationmark.bubble.fill", "rounded/chat_error-fill.svg"},
    {"exclamationmark.octagon.fill", "rounded/report-fill.svg"},
    {"folder", "rounded/folder.svg"},
    {"folder.fill", "rounded/folder-fill.svg"},
    {"folder.badge.plus", "rounded/create_new_folder.svg"},
    {"folder.badge.questionmark", "rounded/folder_off.svg"},
    {"folder.badge.gearshape", "rounded/folder_managed.svg"},
    {"house.fill", "rounded/home-fill.svg"},
    {"info.circle", "rounded/info.svg"},
    {"lock.circle", "rounded/lock.svg"},
    {"minus.circle", "rounded/do_not_disturb_on.svg"},
    {"minus.circle.fill", "rounded/do_not_disturb_on-fill.svg"},
    {"trash", "rounded/delete.svg"},
    {"person.crop.circle.badge.exclamationmark", "rounded/person_alert.svg"},
    {"questionmark.folder", "rounded/unknown_document.svg"},
    {"questionmark.folder.fill", "rounded/unknown_document-fill.svg"},
    {"chevron.left", "rounded/chevron_left.svg"},
    {"chevron.down", "rounded/keyboard_arrow_down.svg"},
    {"slider.horizontal.3", "rounded/tune.svg"},
    {"rectangle", "rounded/rectangle.svg"},
    {"list.bullet.rectangle", "rounded/list_alt.svg"},
    {"calendar", "rounded/calendar_today.svg"},
    {"clock", "rounded/schedule.svg"},
    {"link", "rounded/link.svg"},
    {"terminal", "rounded/terminal.svg"},
    {"internaldrive", "rounded/hard_drive.svg"},
    // the reset planner's unavailable placeholder
    {"chart.xyaxis.line", "rounded/show_chart.svg"},
    // the clean-up page's stage cards: copy controls and the category marker of no category
    {"doc.on.doc", "rounded/content_copy.svg"},
    {"circle.dashed", "rounded/radio_button_unchecked.svg"},
    {"text.bubble", "rounded/chat.svg"},
    {"arrow.up.right.square", "rounded/open_in_new.svg"},
    // the Surfaces page: chip icons and footnotes
    {"circle.hexagongrid.fill", "rounded/hexagon-fill.svg"},
    {"clock.badge", "rounded/more_time.svg"},
    {"gauge.with.dots.needle.67percent", "rounded/speed.svg"},
    {"chart.line.downtrend.xyaxis", "rounded/trending_down.svg"},
    {"percent", "rounded/percent.svg"},
    {"circle.dotted.circle.fill", "rounded/radio_button_checked-fill.svg"},
    {"square.grid.3x3.fill", "rounded/grid_on.svg"},
    {"arrow.triangle.2.circlepath.circle.fill", "rounded/change_circle-fill.svg"},
    {"dollarsign.circle", "rounded/paid.svg"},
    {"applewatch", "rounded/watch.svg"},
    // the account and device panels and the account menu
    {"envelope", "rounded/mail.svg"},
    {"desktopcomputer", "rounded/desktop_mac.svg"},
    {"macwindow", "rounded/web_asset.svg"},
    {"pc", "rounded/computer.svg"},
    {"ipad", "rounded/tablet_mac.svg"},
    {"iphone", "rounded/mobile.svg"},
    {"rectangle.split.3x1", "rounded/view_column.svg"},
    {"rectangle.portrait.and.arrow.right", "rounded/logout.svg"},
    {"person.crop.circle.badge.plus", "rounded/person_add.svg"},
    // the storage overview page and sidebar: the storage categories and the refresh button
    {"hammer", "rounded/build.svg"},
    {"shippingbox", "rounded/package_2.svg"},
    {"externaldrive", "rounded/hard_drive_2.svg"},
    {"server.rack", "rounded/dns.svg"},
    {"curlybraces", "rounded/data_object.svg"},
    {"iphone.gen3", "rounded/mobile.svg"},
    {"square.stack.3d.up", "rounded/stacks.svg"},
    {"bubble.left.and.bubble.right", "rounded/forum.svg"},
    {"archivebox", "rounded/inventory_2.svg"},
    {"gearshape.2", "rounded/settings_applications.svg"},
    {"arrow.clockwise", "rounded/refresh.svg"},
    // the custom aurora editor
    {"paintpalette.fill", "rounded/palette-fill.svg"},
    {"sparkles", "rounded/star_shine.svg"},
    {"gauge.with.dots.needle.33percent", "rounded/speed.svg"},
};

// Scans the table from the top for an exact, case-sensitive match; if a name were listed twice,
// the first row would win. The returned pointer refers to static data and stays valid.
const SymbolRow* rowFor(QStringView systemName)
{
    for (const auto& row : kSymbols) {
        if (systemName == QLatin1String(row.systemName))
            return &row;
    }
    return nullptr;
}

} // namespace

// A value says that the table has a row, not that the icon can be loaded: a file left out of the
// resources shows up only when render() fails to open it.
std::optional<QString> iconFile(QStringView systemName)
{
    const SymbolRow* row = rowFor(systemName);
    if (!row)
        return std::nullopt;
    return QString::fromLatin1(row->iconFile);
}

QStringList mappedNames()
{
    QStringList names;
    for (const auto& row : kSymbols)
        names << QString::fromLatin1(row.systemName);
    return names;
}

// An empty string for an unknown name; render() relies on this to stop before opening a file.
QString resourcePath(QStringView systemName)
{
    const auto file = iconFile(systemName);
    return file ? QStringLiteral(":/velmora/symbols/") + *file : QString();
}

// Builds what requestImage() takes apart again, so the two must agree on the query item's name and
// on the colour format. An unknown name gives an empty URL, which keeps an Image item from
// requesting it at all.
QUrl url(QStringView systemName, const QColor& color)
{
    if (!rowFor(systemName))
        return {};
    QUrl result;
    result.setScheme(QStringLiteral("image"));
    result.setHost(QString::fromLatin1(kProviderId));
    result.setPath(u'/' + systemName.toString());
    // White is left out because the provider falls back to it. A translucent white differs from
    // Qt::white and is written out.
    if (color != QColor(Qt::white)) {
        QUrlQuery query;
        // The colour name starts with #, which would begin a URL fragment if left raw. Opaque blue
        // 0060df is written as %23ff0060df, alpha first.
        query.addQueryItem(QStringLiteral("color"), QString::fromLatin1(QUrl::toPercentEncoding(color.name(QColor::HexArgb))));
        result.setQuery(query);
    }
    return result;
}

// Can be called again for the same engine: the second call finds the provider registered and does
// nothing. The engine takes ownership of the provider, so it must not be deleted elsewhere.
void install(QQmlEngine& engine)
{
    if (!engine.imageProvider(QString::fromLatin1(kProviderId)))
        engine.addImageProvider(QString::fromLatin1(kProviderId), new VelmoraSymbolImageProvider);
}

// Draws anew on each call and returns a null image when the size is empty, the name is unknown,
// the file does not open or the SVG is not valid. Callers that draw repeatedly should go through
// VelmoraSymbolImageCache.
QImage render(QStringView systemName, QSize size, const QColor& color)
{
    if (size.isEmpty())
        return {};
    QFile file(resourcePath(systemName));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The icons carry no fill of their own: give the outline one, in the asked colour.
    const qsizetype open = svg.indexOf("<svg");
    if (open < 0)
        return {};
    // The attributes go right after the tag name, at offset 4, and shapes without a fill inherit
    // them. Alpha travels separately as fill-opacity, since the colour is written as #rrggbb. An
    // icon whose root element already had a fill would end up with the attribute twice, which is
    // not well-formed XML.
    svg.insert(open + 4, " fill=\"" + color.name(QColor::HexRgb).toLatin1() + "\" fill-opacity=\""
                             + QByteArray::number(color.alphaF()) + "\"");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the icon covers just part of them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no bounds given, the drawing is stretched over the whole image, so a size with other
    // proportions than the icon distorts it.
    renderer.render(&painter);
    return image;
}

} // namespace velmora::velmora_symbol_image

namespace velmora {

namespace {

// Everything that changes the pixels has to be part of this key, or the cache would hand out an
// image drawn for another request. The colour includes its alpha.
struct SymbolImageKey {
    QString name;
    QSize size;
    QRgb color = 0;
    bool operator==(const SymbolImageKey&) const = default;
};

// Lives in the key's own namespace so that QCache finds it by argument-dependent lookup. It must
// hash no field that operator== ignores, or equal keys could land in different buckets.
size_t qHash(const SymbolImageKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.size.width(), key.size.height(), key.color);
}

} // namespace

struct VelmoraSymbolImageCache::State {
    // The capacity is raised to at least 1. A cache made with 0 therefore still works, but an
    // image that takes more than one byte is drawn each time and not kept.
    State(Renderer r, qsizetype capacity) : renderer(std::move(r)), images(std::max<qsizetype>(capacity, 1)) {}
    // Called without the mutex held, so a renderer has to cope with calls from several threads at
    // once.
    const Renderer renderer;
    QMutex mutex;
    // The cost of an image is the bytes it takes.
    QCache<SymbolImageKey, QImage> images;
};

VelmoraSymbolImageCache::VelmoraSymbolImageCache(Renderer renderer, qsizetype capacityBytes)
    : m_state(std::make_unique<State>(std::move(renderer), capacityBytes))
{
}

// Defaulted here, where State is a complete type and can be destroyed.
VelmoraSymbolImageCache::~VelmoraSymbolImageCache() = default;

// Looks the image up under the lock, draws it without the lock on a miss, then takes the lock
// again to store it. Names missing from the table are turned away first, so even a custom renderer
// is not asked for them.
QImage VelmoraSymbolImageCache::image(QStringView systemName, QSize size, const QColor& color)
{
    if (!velmora_symbol_image::iconFile(systemName) || size.isEmpty())
        return {};
    // Colours count to 8 bits a channel, as the image URLs carry them: an Image item and a painted
    // face showing one symbol in one colour share the image.
    const QColor drawnColor = QColor::fromRgba(color.rgba());
    // The name is copied because the view's characters belong to the caller, while the key may
    // stay in the cache long after the call.
    SymbolImageKey key{systemName.toString(), size, drawnColor.rgba()};
    {
        // Even a lookup needs the lock, because QCache reorders its entries by last use. The image
        // is also copied before the lock is released: another thread's insert may evict and delete
        // the stored one, while the copy shares its pixels and stays valid.
        const QMutexLocker lock(&m_state->mutex);
        if (const QImage* kept = m_state->images.object(key))
            return *kept;
    }
    // Drawn outside the lock, so that one slow drawing holds no other request up; two threads
    // asking for the same new image at once may both draw it, and the later one is kept.
    const QImage drawn = m_state->renderer(systemName, size, drawnColor);
    // A failed drawing is not remembered, so the next request for it tries again.
    if (drawn.isNull())
        return drawn;
    const QMutexLocker lock(&m_state->mutex);
    const qsizetype cost = std::max<qsizetype>(drawn.sizeInBytes(), 1);
    // QCache deletes at once an object that costs more than its whole capacity, so such an image
    // is returned without being stored. A 24 by 24 image at four bytes a pixel costs 2304. The
    // cache owns the inserted copy and drops the least recently used ones to make room.
    if (cost <= m_state->images.maxCost())
        m_state->images.insert(std::move(key), new QImage(drawn), cost);
    return drawn;
}

const std::shared_ptr<VelmoraSymbolImageCache>& VelmoraSymbolImageCache::shared()
{
    // A function-local static is initialised once, even when several threads arrive here together.
    static const std::shared_ptr<VelmoraSymbolImageCache> cache = std::make_shared<VelmoraSymbolImageCache>();
    return cache;
}

namespace {

// A symbol's icon as a window takes it: a texture of its own, with its alpha channel.
class SymbolTextureFactory final : public QQuickTextureFactory {
public:
    // QImage shares its pixels implicitly, so holding one here does not duplicate the data the
    // cache keeps.
    explicit SymbolTextureFactory(QImage image) : m_image(std::move(image)) {}
    QSGTexture* createTexture(QQuickWindow* window) const override { return window->createTextureFromImage(m_image); }
    QSize textureSize() const override { return m_image.size(); }
    int textureByteCount() const override { return int(m_image.sizeInBytes()); }
    QImage image() const override { return m_image; }

private:
    const QImage m_image;
};

} // namespace

// Registered as a texture provider, so Qt Quick calls requestTexture(), which gets its picture
// through requestImage(). Without a cache of its own it joins the shared one, and then images
// drawn for QML also serve C++ painting.
VelmoraSymbolImageProvider::VelmoraSymbolImageProvider(std::shared_ptr<VelmoraSymbolImageCache> cache)
    : QQuickImageProvider(QQuickImageProvider::Texture)
    , m_cache(cache ? std::move(cache) : VelmoraSymbolImageCache::shared())
{
}

// The id is what follows the provider's name in the URL, for example xmark?color=%23ff0060df. That
// splits into the name xmark and an opaque blue.
QImage VelmoraSymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype queryStart = id.indexOf(u'?');
    // With no question mark the index is -1, and left() then returns the whole id.
    const QString name = id.left(queryStart);
    QColor color(Qt::white);
    if (queryStart >= 0) {
        const QUrlQuery query(id.mid(queryStart + 1));
        // QUrlQuery may leave the # encoded, so the value is decoded once more before parsing. A
        // missing or unreadable colour is invalid and leaves white in place.
        const QColor asked(QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("color")).toLatin1()));
        if (asked.isValid())
            color = asked;
    }
    // Each side falls back to 24 by itself: a request for 32 by 0 is drawn at 32 by 24, not scaled
    // in proportion.
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : 24,
                       requestedSize.height() > 0 ? requestedSize.height() : 24);
    // Reported before drawing, so the size is filled in even when the image turns out null.
    if (size)
        *size = target;
    return m_cache->image(name, target, color);
}

QQuickTextureFactory* VelmoraSymbolImageProvider::requestTexture(const QString& id, QSize* size,
                                                                 const QSize& requestedSize)
{
    QImage image = requestImage(id, size, requestedSize);
    // A null factory tells Qt Quick that the load failed; otherwise the caller takes ownership of
    // the new one.
    return image.isNull() ? nullptr : new SymbolTextureFactory(std::move(image));
}

} // namespace velmora

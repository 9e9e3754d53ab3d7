#include "VelmoraRelay/atmosphere/velmora_theme_thumbnail.h"

#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QUrlQuery>

namespace velmora {

VelmoraThemeThumbnailCache::VelmoraThemeThumbnailCache(QString folder, Renderer renderer, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_renderer(std::move(renderer))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral(".theme-previews")))
{
}

VelmoraThemeThumbnailCache::~VelmoraThemeThumbnailCache() { stop(); }

void VelmoraThemeThumbnailCache::stop()
{
    *m_alive = false;
    // Waits for a drawing under way; its result is dropped, and the drawings still waiting see
    // the flag and return at once.
    m_queue.reset();
}

QString VelmoraThemeThumbnailCache::defaultFolder()
{
    return AppPaths::applicationSupportDirectory() + QStringLiteral("/ShaderLibrary");
}

VelmoraThemeThumbnailCache& VelmoraThemeThumbnailCache::shared()
{
    // Kept for the whole process; it stops drawing as the application object goes (a worker
    // still drawing while the process ends would run into torn-down libraries).
    static auto* cache = [] {
        auto* made = new VelmoraThemeThumbnailCache(defaultFolder(), [](const QString& id, QSize pixels) {
            const auto library = AtmosphereThemeLibrary::installed();
            return library ? library->renderPreview(id, pixels) : QImage();
        });
        qAddPostRoutine([] { VelmoraThemeThumbnailCache::shared().stop(); });
        return made;
    }();
    return *cache;
}

QString VelmoraThemeThumbnailCache::previewPath(const QString& effectID) const
{
    return m_folder + u'/' + effectID + QStringLiteral("/preview.png");
}

VelmoraThemeThumbnailCache::State VelmoraThemeThumbnailCache::state(const QString& effectID)
{
    // An id that could leave the folder is never a file name here.
    if (!AppPaths::isSafeFileName(effectID))
        return State::placeholder;
    const QString path = previewPath(effectID);
    if (!QFileInfo(path).isFile()) {
        render(effectID);
        return State::placeholder;
    }
    QImageReader reader(path, "png");
    if (reader.canRead() && reader.size().isValid())
        return State::image;
    render(effectID);
    return State::empty;
}

void VelmoraThemeThumbnailCache::render(const QString& effectID)
{
    if (!m_renderer || !m_queue || m_requested.contains(effectID))
        return;
    m_requested.insert(effectID);
    ++m_renderCount;
    const QString path = previewPath(effectID);
    m_queue->async([renderer = m_renderer, effectID, path, alive = m_alive, self = QPointer(this)] {
        if (!*alive)
            return;
        const QImage image = renderer(effectID, kPixels);
        if (image.isNull())
            return;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        AtomicWriteOptions options;
        options.createParentDirectories = true;
        if (!writeFileAtomically(path, bytes, options))
            return;
        runOnMainThread([effectID, alive, self] {
            if (*alive && self)
                emit self->previewChanged(effectID);
        });
    });
}

VelmoraThemeThumbnailModel::VelmoraThemeThumbnailModel(QObject* parent)
    : QObject(parent)
{
    setCache(&VelmoraThemeThumbnailCache::shared());
}

void VelmoraThemeThumbnailModel::setCache(VelmoraThemeThumbnailCache* cache)
{
    disconnect(m_connection);
    m_cache = cache;
    if (cache) {
        m_connection = connect(cache, &VelmoraThemeThumbnailCache::previewChanged, this, [this](const QString& id) {
            if (id == m_effectID) {
                ++m_revision;
                refresh();
            }
        });
    }
    refresh();
}

void VelmoraThemeThumbnailModel::setEffectID(const QString& id)
{
    if (m_effectID == id)
        return;
    m_effectID = id;
    refresh();
}

void VelmoraThemeThumbnailModel::refresh()
{
    m_state = m_cache && !m_effectID.isEmpty() ? m_cache->state(m_effectID)
                                               : VelmoraThemeThumbnailCache::State::placeholder;
    emit changed();
}

QUrl VelmoraThemeThumbnailModel::imageSource() const
{
    if (!showsImage() || !m_cache)
        return {};
    QUrl url = QUrl::fromLocalFile(m_cache->previewPath(m_effectID));
    if (m_revision > 0)
        url.setQuery(QStringLiteral("revision=%1").arg(m_revision));
    return url;
}

QColor VelmoraThemeThumbnailModel::placeholderColor() { return QColor::fromRgbF(0.02f, 0.024f, 0.032f); }

QUrl VelmoraThemeThumbnailModel::placeholderSymbol()
{
    return velmora_symbol_image::url(u"photo", QColor::fromRgbF(1, 1, 1, 0.55f));
}

} // namespace velmora

#include "moc_velmora_theme_thumbnail.cpp"

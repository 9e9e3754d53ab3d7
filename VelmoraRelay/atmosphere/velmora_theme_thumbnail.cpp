/*
 * Draws each effect's still picture once, keeps it as a PNG and lets the models that QML reads
 * follow the file. A lookup through state() answers from the disk at once and, when the file is
 * missing or unreadable, starts a drawing. The picture is written on the serial queue, and a
 * signal on the main thread then makes the models look again. Drawings come from a renderer run on
 * that queue, or from an asynchronous one started on the main thread. The shared alive flag and
 * guarded pointers let late results be dropped after stop().
 */
#include "VelmoraRelay/atmosphere/velmora_theme_thumbnail.h"

#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_process.h"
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

namespace {

// On the worker: keeps a drawn picture as its file, replaced whole, and tells of it on the main
// thread. A picture of another size than the one asked for is none.
void writePicture(const QImage& image, const QString& effectID, const QString& path,
                  const std::shared_ptr<std::atomic<bool>>& alive, QPointer<VelmoraThemeThumbnailCache> cache)
{
    // The flag is read again here because the cache may have stopped while the picture was being
    // drawn.
    if (!*alive || image.isNull() || image.size() != VelmoraThemeThumbnailCache::kPixels)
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
    // Sent only once the file is in place, since receivers answer the signal by reading it from
    // disk. The flag and pointer are tested inside the call because the cache may stop or go while
    // it waits its turn.
    runOnMainThread([effectID, alive, cache] {
        if (*alive && cache)
            emit cache->previewChanged(effectID);
    });
}

} // namespace

VelmoraThemeThumbnailCache::VelmoraThemeThumbnailCache(QString folder, Renderer renderer, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_renderer(std::move(renderer))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral(".theme-previews")))
{
}

VelmoraThemeThumbnailCache::VelmoraThemeThumbnailCache(QString folder, AsyncRenderer renderer, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_asyncRenderer(std::move(renderer))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral(".theme-previews")))
{
}

VelmoraThemeThumbnailCache::~VelmoraThemeThumbnailCache() { stop(); }

// The flag must fall before the queue is reset, or the waiting drawings would all be carried out
// first. The null queue left behind keeps render() and keep() from starting anything, and a second
// call, as from the destructor, changes nothing.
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
        // Without an installed library there is nothing the helper could draw either.
        AsyncRenderer renderer = [](const QString& id, QSize pixels, Done done) {
            // Tested for each picture rather than when the cache is made, so a library installed
            // in between still counts.
            if (!AtmosphereThemeLibrary::installed() || !QCoreApplication::instance()) {
                done({});
                return;
            }
            helperRenderer(VelmoraHolographicWeavePreviewProcess::shared())(id, pixels, std::move(done));
        };
        auto* made = new VelmoraThemeThumbnailCache(defaultFolder(), std::move(renderer));
        // The routine runs as the application object goes, when the static is already set, so
        // calling shared() from it does not re-enter this initialisation.
        qAddPostRoutine([] { VelmoraThemeThumbnailCache::shared().stop(); });
        return made;
    }();
    return *cache;
}

VelmoraThemeThumbnailCache::AsyncRenderer VelmoraThemeThumbnailCache::helperRenderer(VelmoraHolographicWeavePreviewProcess* process)
{
    return [process = QPointer(process)](const QString& effectID, QSize pixels, Done done) {
        if (!process) {
            done({});
            return;
        }
        // Each picture is a preview of its own, so that the helper draws them all and ends once
        // the last one has come back.
        const quint32 preview = process->attach();
        // The handlers need the connections that are only made from them, so they share a list
        // that is filled afterwards.
        auto connections = std::make_shared<QList<QMetaObject::Connection>>();
        auto finish = [process, preview, connections, done = std::move(done)](const QImage& image) {
            // Both handlers are cut off first, so that a frame followed by a failure, or a second
            // frame, does not call done again.
            for (const auto& connection : std::as_const(*connections))
                QObject::disconnect(connection);
            if (process)
                process->detach(preview);
            done(image);
        };
        // The process reports every preview through the same signals, so each handler picks out
        // its own by number.
        connections->append(QObject::connect(process, &VelmoraHolographicWeavePreviewProcess::frameArrived, process,
                                             [preview, finish](quint32 id, quint32, const QImage& image) {
                                                 if (id == preview)
                                                     finish(image);
                                             }));
        connections->append(QObject::connect(process, &VelmoraHolographicWeavePreviewProcess::failed, process,
                                             [preview, finish](quint32 id, quint32) {
                                                 if (id == preview)
                                                     finish({});
                                             }));
        // Asked for last, so that the handlers are in place however soon the answer comes.
        process->requestEffectStill(preview, 1, pixels, effectID);
    };
}

QString VelmoraThemeThumbnailCache::previewPath(const QString& effectID) const
{
    return m_folder + u'/' + effectID + QStringLiteral("/preview.png");
}

// Goes by the file on disk at each call, so a picture left by an earlier launch shows without any
// drawing. The answer describes the present moment: a drawing started here shows up later, through
// previewChanged.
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
    // Reads the header rather than decoding the pixels, which keeps a lookup on the main thread
    // cheap.
    QImageReader reader(path, "png");
    if (reader.canRead() && reader.size().isValid())
        return State::image;
    render(effectID);
    return State::empty;
}

void VelmoraThemeThumbnailCache::render(const QString& effectID)
{
    if ((!m_renderer && !m_asyncRenderer) || !m_queue || m_requested.contains(effectID))
        return;
    // Ids stay in the set for the cache's lifetime, so several cards asking for one effect start
    // one drawing, and a failed drawing is not tried again at every lookup.
    m_requested.insert(effectID);
    ++m_renderCount;
    if (m_asyncRenderer) {
        // The answer may come long after this call, hence the guarded pointer instead of a plain
        // one. A null picture writes nothing and sends no signal.
        m_asyncRenderer(effectID, kPixels, [effectID, alive = m_alive, self = QPointer(this)](const QImage& image) {
            if (*alive && self && !image.isNull())
                self->keep(effectID, image);
        });
        return;
    }
    // The worker gets copies of the renderer and path, so it reads no member that the main thread
    // may be changing.
    m_queue->async([renderer = m_renderer, effectID, path = previewPath(effectID), alive = m_alive, self = QPointer(this)] {
        if (*alive)
            writePicture(renderer(effectID, kPixels), effectID, path, alive, self);
    });
}

// Moves the encoding and writing of an asynchronously drawn picture off the main thread, where it
// arrives.
void VelmoraThemeThumbnailCache::keep(const QString& effectID, const QImage& image)
{
    if (!m_queue)
        return;
    m_queue->async([image, effectID, path = previewPath(effectID), alive = m_alive, self = QPointer(this)] {
        writePicture(image, effectID, path, alive, self);
    });
}

VelmoraThemeThumbnailModel::VelmoraThemeThumbnailModel(QObject* parent)
    : QObject(parent)
{
    setCache(&VelmoraThemeThumbnailCache::shared());
}

void VelmoraThemeThumbnailModel::setCache(VelmoraThemeThumbnailCache* cache)
{
    // Without this, pictures from the former cache would still raise the revision. On the first
    // call the connection is empty and there is nothing to cut.
    disconnect(m_connection);
    m_cache = cache;
    if (cache) {
        m_connection = connect(cache, &VelmoraThemeThumbnailCache::previewChanged, this, [this](const QString& id) {
            if (id == m_effectID) {
                // Raised before refresh(), whose changed signal makes QML read imageSource() with
                // the new number.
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

// Looking up the state may also start a drawing, so setting an id is enough to get its picture
// made. The signal goes out even when the state is unchanged, because the URL may carry a new
// revision.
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
    // A redrawn picture keeps its path, and QML caches images by URL, so the query makes the URL a
    // new one: none at first, then revision=1, then revision=2.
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

#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

namespace velmora {

class SerialQueue;
class VelmoraHolographicWeavePreviewProcess;

// The still pictures of the built-in shader effects that the theme picker shows: each is drawn
// once, off the main thread (the program's own cache has them drawn by the preview helper process,
// so that the GPU libraries the effects draw with never load into the program), and kept as
// "<folder>/<effect id>/preview.png", so later launches and every other card or chip showing the
// effect read the file. While a picture is missing (or
// cannot be drawn) the effect shows the placeholder; a file that is there but cannot be decoded
// shows nothing until its redrawn picture replaces it. Each effect is drawn at most once per
// cache. Main thread only, apart from the drawing.
class VelmoraThemeThumbnailCache : public QObject {
    Q_OBJECT

public:
    enum class State { placeholder, image, empty };
    // Draws a still picture of an effect at a pixel size; a null image when it cannot.
    using Renderer = std::function<QImage(const QString& effectID, QSize pixels)>;
    // Starts drawing a still picture of an effect at a pixel size, on the main thread, and calls
    // `done` there with it once drawn (a null image when it cannot be); `done` may come at once.
    using Done = std::function<void(const QImage&)>;
    using AsyncRenderer = std::function<void(const QString& effectID, QSize pixels, Done done)>;

    // `renderer` runs on the cache's worker.
    VelmoraThemeThumbnailCache(QString folder, Renderer renderer, QObject* parent = nullptr);
    VelmoraThemeThumbnailCache(QString folder, AsyncRenderer renderer, QObject* parent = nullptr);
    ~VelmoraThemeThumbnailCache() override;

    // "<application support>/ShaderLibrary", drawn by the installed theme library.
    static VelmoraThemeThumbnailCache& shared();
    static QString defaultFolder();
    // Draws with the theme library's effects in the preview helper `process` (which must outlive
    // the drawings it is asked for).
    static AsyncRenderer helperRenderer(VelmoraHolographicWeavePreviewProcess* process);
    static constexpr QSize kPixels{352, 224};

    QString folder() const { return m_folder; }
    QString previewPath(const QString& effectID) const;
    // Looks the picture up (and starts drawing it when needed) and tells what to show now.
    State state(const QString& effectID);
    // How many pictures have been drawn (or tried) since this cache was made.
    int renderCount() const { return m_renderCount; }
    // Draws nothing more: the picture being drawn is finished (its result dropped), the ones
    // waiting are skipped and no new one starts. The shared cache stops so as the application
    // object goes, before the libraries a drawing uses are torn down behind a running worker.
    void stop();

signals:
    // A picture of `effectID` was written.
    void previewChanged(const QString& effectID);

private:
    void render(const QString& effectID);
    // Writes a drawn picture on the worker, and tells of it on the main thread.
    void keep(const QString& effectID, const QImage& image);

    QString m_folder;
    Renderer m_renderer;
    AsyncRenderer m_asyncRenderer;
    QSet<QString> m_requested;
    int m_renderCount = 0;
    // Read by the drawings on the worker.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<SerialQueue> m_queue;
};

// One effect's picture for QML: the file's URL while there is one to show, else the placeholder
// (canvas colour with the "photo" symbol), else nothing.
class VelmoraThemeThumbnailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString effectID READ effectID WRITE setEffectID NOTIFY changed)
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY changed)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY changed)
    Q_PROPERTY(QColor placeholderColor READ placeholderColor CONSTANT)
    Q_PROPERTY(QUrl placeholderSymbol READ placeholderSymbol CONSTANT)
    Q_PROPERTY(double placeholderSymbolSize READ placeholderSymbolSize CONSTANT)

public:
    explicit VelmoraThemeThumbnailModel(QObject* parent = nullptr);

    // Tests point the model at their own cache (it must outlive the model).
    void setCache(VelmoraThemeThumbnailCache* cache);

    QString effectID() const { return m_effectID; }
    void setEffectID(const QString& id);
    bool showsImage() const { return m_state == VelmoraThemeThumbnailCache::State::image; }
    QUrl imageSource() const;
    bool showsPlaceholder() const { return m_state == VelmoraThemeThumbnailCache::State::placeholder; }
    static QColor placeholderColor();
    static QUrl placeholderSymbol();
    static double placeholderSymbolSize() { return 18; }

signals:
    void changed();

private:
    void refresh();

    QPointer<VelmoraThemeThumbnailCache> m_cache;
    QMetaObject::Connection m_connection;
    QString m_effectID;
    VelmoraThemeThumbnailCache::State m_state = VelmoraThemeThumbnailCache::State::placeholder;
    // Changes with every new picture so that the image is read again.
    int m_revision = 0;
};

} // namespace velmora

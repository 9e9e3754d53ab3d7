#pragma once

// The user's own photo behind the overview page. One reduced copy lives in the wallpaper folder
// ("overview-wallpaper-v1.jpg", owner-only, excluded from backups) with its record in the
// defaults; the store restores it as it is created (checking the record, migrating older ones,
// falling back to the atmosphere when anything is wrong), imports a new photo with the reduction
// off the main thread, removes it, and keeps whether and how strongly the atmosphere is still
// drawn over it. Every operation the user starts leaves one status line with an error flag.
//
// Main thread only; only the reduction of an imported photo runs on a worker. Each import carries a
// generation: when a newer import has started, an older one's result is dropped, so the photo the
// user chose last is the one kept.

#include "VelmoraRelay/atmosphere/velmora_wallpaper_image.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_metadata.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

class VelmoraWallpaperStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window owns the wallpaper store.")
    // Image and record both present.
    Q_PROPERTY(bool hasWallpaper READ hasWallpaper NOTIFY wallpaperChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY wallpaperChanged)
    // Where QML draws the image from (see wallpaper_image_provider); empty without an image.
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY wallpaperChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY importingChanged)
    Q_PROPERTY(QString userMessage READ userMessage NOTIFY messageChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY messageChanged)
    Q_PROPERTY(bool overlayEnabled READ overlayEnabled NOTIFY overlayPreferencesChanged)
    Q_PROPERTY(double overlayIntensity READ overlayIntensity NOTIFY overlayPreferencesChanged)

public:
    // The outcome of restoring as the store is created.
    struct RestoreResult {
        QImage image;
        std::optional<VelmoraWallpaperMetadata> metadata;
        QString message;
        bool messageIsError = false;
    };
    // Reduces the chosen photo; runs on a worker thread.
    using Preparer = std::function<Expected<VelmoraPreparedWallpaper, VelmoraWallpaperFailure>(const QString& path)>;

    static constexpr char metadataKey[] = "overviewWallpaperMetadataV1";
    static constexpr char overlayKey[] = "overviewWallpaperAtmosphereOverlayV1";

    // `directory` replaces the default wallpaper folder (the application passes none).
    explicit VelmoraWallpaperStore(std::shared_ptr<DefaultsStore> defaults,
                                   std::optional<QString> directory = std::nullopt, QObject* parent = nullptr);
    ~VelmoraWallpaperStore() override;

    QString directory() const { return m_directory; }
    QString canonicalFilePath() const;

    QImage image() const { return m_image; }
    std::optional<VelmoraWallpaperMetadata> metadata() const { return m_metadata; }
    bool hasWallpaper() const { return !m_image.isNull() && m_metadata.has_value(); }
    bool hasImage() const { return !m_image.isNull(); }
    QUrl imageSource() const { return m_imageSource; }
    bool isImporting() const { return m_importsRunning > 0; }
    QString userMessage() const { return m_userMessage; }
    bool messageIsError() const { return m_messageIsError; }
    VelmoraWallpaperOverlayPreferences overlayPreferences() const { return m_overlay; }
    bool overlayEnabled() const { return m_overlay.isEnabled; }
    double overlayIntensity() const { return m_overlay.intensity; }

    // Starts importing the photo at `path`; the outcome shows in the properties, and
    // importFinished() is emitted when its preparation has come back.
    Q_INVOKABLE void importWallpaper(const QString& path);
    // Shows a failure as the import's message; anything but a refusal shows the
    // unreadable-photo message.
    void presentImportError(const VelmoraWallpaperFailure& failure);
    // Deletes the wallpaper file and its record; the overlay preferences stay.
    Q_INVOKABLE void remove();
    // Publishes and stores the preferences as given (the caller normalises them).
    void setOverlayIntensity(const VelmoraWallpaperOverlayPreferences& preferences);

    // Replaces the reduction of imported photos (tests hold one back); none restores the real one.
    void setPreparer(Preparer preparer);

    // The application support folder's "Appearance" subfolder.
    static QString defaultDirectory();
    // The stored preferences, normalised; a value that needed normalising is written back, one
    // that cannot be read is removed and gives the default.
    static VelmoraWallpaperOverlayPreferences loadOverlayPreferences(DefaultsStore& defaults);
    static RestoreResult restore(const QString& directory, DefaultsStore& defaults);
    // Not empty, not "." or "..", no folder separator and no NUL: one name inside the folder.
    static bool isSafeFileName(const QString& name);
    // Owner-only permissions and excluded from backups; failures are ignored.
    static void protectStoredFile(const QString& path);

signals:
    void wallpaperChanged();
    void importingChanged();
    void messageChanged();
    void overlayPreferencesChanged();
    // One import's preparation came back; `applied` is false when a newer import superseded it.
    void importFinished(bool applied);

private:
    void prepared(quint64 generation, const Expected<VelmoraPreparedWallpaper, VelmoraWallpaperFailure>& result);
    Expected<void, VelmoraWallpaperError> persist(const VelmoraPreparedWallpaper& wallpaper);
    void setWallpaper(const QImage& image, const std::optional<VelmoraWallpaperMetadata>& metadata);
    void setMessage(const QString& message, bool isError);

    std::shared_ptr<DefaultsStore> m_defaults;
    QString m_directory;
    QImage m_image;
    std::optional<VelmoraWallpaperMetadata> m_metadata;
    QUrl m_imageSource;
    int m_importsRunning = 0;
    quint64 m_importGeneration = 0;
    QString m_userMessage;
    bool m_messageIsError = false;
    VelmoraWallpaperOverlayPreferences m_overlay;
    Preparer m_preparer;
};

} // namespace velmora

#pragma once

#include "VelmoraRelay/atmosphere/appearance_settings_host.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class VelmoraWallpaperStore;

// The wallpaper card of the appearance settings: choosing or replacing the photo, its preview,
// whether the theme is still drawn over it and how strongly, removing it, and the store's status
// line. It owns nothing: the store (`store`, the main window's) holds the wallpaper, its progress
// and messages; the host's settings (`settings`, the main window's view) give whether the
// background is shown and mark while the file chooser is up. Main thread only.
class VelmoraWallpaperSettingsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "Replace image…" while the store has a wallpaper (image and record), else "Choose image…".
    Q_PROPERTY(QString chooseTitle READ chooseTitle NOTIFY changed)
    // The choose and remove buttons are disabled while an import runs.
    Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled NOTIFY changed)
    // The preview, the overlay switch and the remove button show while the store holds an image.
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY changed)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(QString imageLabel READ imageLabel NOTIFY changed)
    Q_PROPERTY(QString overlayLabel READ overlayLabel NOTIFY changed)
    Q_PROPERTY(bool overlayEnabled READ overlayEnabled NOTIFY changed)
    // The intensity row shows while the overlay is on, and is disabled while the background is off.
    Q_PROPERTY(bool showsIntensity READ showsIntensity NOTIFY changed)
    Q_PROPERTY(bool intensityEnabled READ intensityEnabled NOTIFY changed)
    Q_PROPERTY(QString intensityLabel READ intensityLabel NOTIFY changed)
    // The stored intensity normalised, and as a whole percentage in the user's locale.
    Q_PROPERTY(double intensityValue READ intensityValue NOTIFY changed)
    Q_PROPERTY(QString intensityText READ intensityText NOTIFY changed)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY changed)
    // While an import runs: the progress line, in place of any message.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // "error" for a failure; "progress" (the secondary text colour) for every other line.
    Q_PROPERTY(QString messageKind READ messageKind NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)

public:
    static constexpr char showsWallpaperPicker[] = "showsWallpaperPicker";

    explicit VelmoraWallpaperSettingsCardModel(QObject* parent = nullptr);

    QObject* storeObject() const;
    VelmoraWallpaperStore* store() const { return m_store; }
    void setStore(QObject* store);
    QObject* settings() const { return m_host.object(); }
    void setSettings(QObject* settings);

    QString title() const;
    QString chooseTitle() const;
    bool buttonsEnabled() const;
    bool showsImage() const;
    QUrl imageSource() const;
    QString imageLabel() const;
    QString overlayLabel() const;
    bool overlayEnabled() const;
    bool showsIntensity() const;
    bool intensityEnabled() const;
    QString intensityLabel() const;
    double intensityValue() const;
    QString intensityText() const;
    QString removeTitle() const;
    bool showsProgress() const;
    QString progressText() const;
    bool showsMessage() const;
    QString message() const;
    QString messageKind() const;
    QString footnote() const;

    // Shows the file chooser for one image (nothing while an import runs or a chooser is up);
    // the chosen file is imported into the store, a cancelled chooser changes nothing. The answer
    // reaches the store and the host even when the card has gone meanwhile.
    Q_INVOKABLE void chooseImage();
    // What the chooser ends with: the chosen file, or none when it was cancelled.
    void handleChosenImage(const std::optional<QString>& path);
    // The overlay switch and slider: the other field is kept, the intensity normalised.
    Q_INVOKABLE void setOverlayEnabled(bool enabled);
    Q_INVOKABLE void setOverlayIntensity(double intensity);
    Q_INVOKABLE void removeWallpaper();

signals:
    void storeChanged();
    void settingsChanged();
    void changed();

private:
    static void setPickerShown(QObject* host, bool shown);
    static void finishChoice(QObject* host, VelmoraWallpaperStore* store, const std::optional<QString>& path);
    Q_SLOT void onChanged();
    bool atmosphereEnabled() const;

    QPointer<VelmoraWallpaperStore> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    AppearanceSettingsHost m_host;
};

} // namespace velmora

#pragma once

// The notch shelf's controller: keeps the user's shelf settings (on or off, the complication of
// each wing, the chosen screen) in the defaults store, keeps the list of screens to choose from,
// and after every relevant change decides whether the shelf window is shown and where. The
// window is frameless, never takes focus, stays on top, is typed as a dock on X11 and kept out of
// task bars and pagers, and has an input mask in the shape of the outline, so clicks beside the
// shelf reach the window below.
// On a Wayland session without XWayland a window cannot place itself: the shelf then stays off
// and `placementUnavailableReason` says why. Main thread only.

#include "VelmoraRelay/notch_shelf/notch_shelf_layout.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickView;

namespace velmora {

class Clock;
class DefaultsStore;
class NotchShelfViewModel;
class VelmoraPublishedState;

class NotchShelfController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString leftComplication READ leftComplicationRawValue WRITE setLeftComplicationRawValue NOTIFY settingsChanged)
    Q_PROPERTY(QString rightComplication READ rightComplicationRawValue WRITE setRightComplicationRawValue NOTIFY settingsChanged)
    Q_PROPERTY(QString selectedDisplayID READ selectedDisplayID WRITE setSavedDisplayID NOTIFY settingsChanged)
    // {id, name} of each connected screen, primary first.
    Q_PROPERTY(QVariantList availableDisplays READ availableDisplayList NOTIFY displaysChanged)
    Q_PROPERTY(bool canPlaceShelf READ canPlaceShelf CONSTANT)
    Q_PROPERTY(QString placementUnavailableReason READ placementUnavailableReason CONSTANT)
    Q_PROPERTY(bool shelfShown READ shelfShown NOTIFY placementChanged)
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState CONSTANT)

public:
    struct Display {
        QString id;
        QString name;
        bool operator==(const Display&) const = default;
    };
    // The screens as the shelf sees them, primary first (tests give their own).
    using ScreenSource = std::function<QList<NotchShelfScreen>()>;

    inline static const QString kEnabledKey = QStringLiteral("notchShelfEnabled");
    inline static const QString kLeftKey = QStringLiteral("notchShelfLeftComplication");
    inline static const QString kRightKey = QStringLiteral("notchShelfRightComplication");
    inline static const QString kDisplayKey = QStringLiteral("notchShelfDisplayID");
    inline static const QString kProviderKey = QStringLiteral("selectedAgentProvider");

    // `state` is what the shelf shows (may be null); `engine` makes the shelf's QML;
    // `openAuroraCanvas` runs on a tap of the shelf.
    NotchShelfController(VelmoraPublishedState* state, std::shared_ptr<DefaultsStore> defaults, QQmlEngine* engine,
                         std::function<void()> openAuroraCanvas, QObject* parent = nullptr);
    ~NotchShelfController() override;

    // The platform's screens, primary first; the stable identifier of a screen.
    static QList<NotchShelfScreen> currentScreens();
    // Whether this session lets a window place itself (false on Wayland without XWayland).
    static bool platformCanPlaceWindows();

    void setScreenSource(ScreenSource source);
    void setClock(std::shared_ptr<Clock> clock);
    // Tests: pretend the session cannot place windows.
    void setCanPlaceShelf(bool canPlace);

    bool isEnabled() const { return m_isEnabled && m_canPlace; }
    void setEnabled(bool enabled);
    NotchShelfComplication leftComplication() const { return m_left; }
    NotchShelfComplication rightComplication() const { return m_right; }
    void setLeftComplication(NotchShelfComplication complication);
    void setRightComplication(NotchShelfComplication complication);
    QString leftComplicationRawValue() const { return rawValue(m_left); }
    QString rightComplicationRawValue() const { return rawValue(m_right); }
    void setLeftComplicationRawValue(const QString& raw);
    void setRightComplicationRawValue(const QString& raw);
    QString selectedDisplayID() const { return m_selectedDisplayID; }
    // Takes the identifier even when unchanged, stores it and places the shelf again.
    Q_INVOKABLE void setSavedDisplayID(const QString& id);
    const QList<Display>& availableDisplays() const { return m_displays; }
    QVariantList availableDisplayList() const;
    bool canPlaceShelf() const { return m_canPlace; }
    QString placementUnavailableReason() const;
    bool shelfShown() const;
    VelmoraPublishedState* publishedState() const;
    std::shared_ptr<DefaultsStore> defaults() const { return m_defaults; }

    Q_INVOKABLE void refreshAvailableDisplays();
    Q_INVOKABLE void updatePlacement();
    void persistSettings();

    // The layout of the shelf as it would be placed now, without the on and connected conditions
    // (the settings preview draws it too).
    std::optional<NotchShelfLayout> currentLayout() const;
    // The last placement that showed the shelf.
    std::optional<NotchShelfLayout> shownLayout() const { return m_shownLayout; }
    QQuickView* shelfWindow() const;
    NotchShelfViewModel* shelfModel() const { return m_shelfModel; }
    AgentProvider selectedProvider() const;

signals:
    void settingsChanged();
    void displaysChanged();
    void placementChanged();

private slots:
    void openCanvasFromShelf();

private:
    void loadStoredSettings();
    QQuickView* shelfPanel();
    void hide();
    void schedulePlacement();

    QPointer<VelmoraPublishedState> m_state;
    std::shared_ptr<DefaultsStore> m_defaults;
    QPointer<QQmlEngine> m_engine;
    std::function<void()> m_openAuroraCanvas;
    ScreenSource m_screens;
    std::shared_ptr<Clock> m_clock;
    bool m_canPlace = true;

    QString m_selectedDisplayID;
    QList<Display> m_displays;
    bool m_isEnabled = false;
    NotchShelfComplication m_left = NotchShelfComplication::usageBudget;
    NotchShelfComplication m_right = NotchShelfComplication::taskBeacons;
    std::optional<NotchShelfLayout> m_shownLayout;
    NotchShelfViewModel* m_shelfModel = nullptr;
    std::unique_ptr<QQuickView> m_panel;
    bool m_placementQueued = false;
};

} // namespace velmora

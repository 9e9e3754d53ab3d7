#pragma once

// The view model of the island settings page: a card for the phone's Dynamic Island (its switch,
// the compact preview, the two side pickers, the expanded widget picker and preview), a card for
// its Live Activity (switch, Lock Screen widget picker, lock-screen preview) and the page's status
// line. Every text, enabled state, opacity, colour and width is computed here from the page's state
// (VelmoraIslandSettingsState); the QML lays the cards out and calls the edit methods, each of
// which hands the whole edited record to the state with the section of its control.

#include "VelmoraRelay/island/velmora_island_settings_state.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_variant.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class VelmoraDuoIslandSettingsModel;
class VelmoraIslandPreviewModel;

// The lock-screen preview's inputs; the page redraws the preview only when they change.
struct VelmoraStableLockScreenPreview {
    VelmoraContentState state;
    VelmoraVariant variant = VelmoraVariant::dashboard;
    bool operator==(const VelmoraStableLockScreenPreview& other) const
    {
        return variant == other.variant && state == other.state;
    }
};

class VelmoraIslandSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    // The page is on screen in a shown window: the load task and the previews' timeline run.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY inputChanged)
    // The coordinator whose content state the previews draw; may be null.
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY inputChanged)

    // ---- outputs ----
    Q_PROPERTY(QVariantMap island READ island NOTIFY changed)
    Q_PROPERTY(QVariantMap liveActivity READ liveActivity NOTIFY changed)
    Q_PROPERTY(QVariantMap status READ status NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card CONSTANT)
    Q_PROPERTY(double previewWidth READ previewWidth NOTIFY changed)
    Q_PROPERTY(QObject* islandPreviews READ islandPreviews CONSTANT)
    Q_PROPERTY(QObject* lockScreenPreviews READ lockScreenPreviews CONSTANT)
    Q_PROPERTY(QObject* duo READ duo CONSTANT)

public:
    explicit VelmoraIslandSettingsViewModel(QObject* parent = nullptr);
    ~VelmoraIslandSettingsViewModel() override;

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    double pageWidth() const { return m_pageWidth; }
    void setPageWidth(double width);

    QVariantMap island() const { return m_island; }
    QVariantMap liveActivity() const { return m_liveActivity; }
    QVariantMap status() const { return m_status; }
    QVariantMap card() const { return cardStyle(); }
    // The cards' look, shared with the other settings cards drawn beside these.
    static QVariantMap cardStyle();
    double previewWidth() const;
    QObject* islandPreviews() const;
    QObject* lockScreenPreviews() const;
    QObject* duo() const;

    // ---- C++ inputs (the page's creator, tests) ----
    // Replaces the page's state (relay mode on the shared authority by default); call before showing.
    void configure(VelmoraIslandSettingsState::Options options);
    VelmoraIslandSettingsState& state() const { return *m_state; }
    // The content state and variant the previews draw when no relay model is given.
    void setContentState(const VelmoraContentState& state);
    void setVariant(VelmoraVariant variant);
    // Whether the phone's Live Activity runs (absent when not known), whether its switch is
    // disabled, and how to start or stop it.
    void setActivity(std::optional<bool> isRunning, bool controlDisabled, std::function<void()> toggle);
    VelmoraIslandPreviewModel& islandPreviewModel() const { return *m_islandPreviews; }
    VelmoraIslandPreviewModel& lockScreenPreviewModel() const { return *m_lockScreenPreviews; }
    VelmoraDuoIslandSettingsModel& duoModel() const { return *m_duo; }

    // ---- edits (every control) ----
    Q_INVOKABLE void setDynamicIslandEnabled(bool enabled);
    Q_INVOKABLE void chooseLeft(int index);
    Q_INVOKABLE void chooseRight(int index);
    Q_INVOKABLE void chooseExpanded(int index);
    Q_INVOKABLE void setLiveActivityEnabled(bool enabled);
    Q_INVOKABLE void chooseLiveActivity(int index);

signals:
    void inputChanged();
    void changed();

private:
    void attach();
    void rebuild();
    bool shownLiveActivityState() const;
    void edit(const std::function<void(VelmoraIslandPreferences&)>& change, VelmoraIslandSettingsState::SaveSection section);

    std::unique_ptr<VelmoraIslandSettingsState> m_state;
    QPointer<VelmoraPublishedState> m_publishedState;
    bool m_shown = false;
    double m_pageWidth = 640;
    VelmoraContentState m_contentState;
    VelmoraVariant m_variant = VelmoraVariant::dashboard;
    std::optional<bool> m_isActivityRunning;
    bool m_activityControlDisabled = false;
    std::function<void()> m_toggleActivity;
    int m_authorityObserver = 0;

    VelmoraIslandPreviewModel* m_islandPreviews = nullptr;
    VelmoraIslandPreviewModel* m_lockScreenPreviews = nullptr;
    VelmoraDuoIslandSettingsModel* m_duo = nullptr;
    std::optional<VelmoraStableLockScreenPreview> m_lockScreenInputs;
    QVariantMap m_island;
    QVariantMap m_liveActivity;
    QVariantMap m_status;
};

} // namespace velmora

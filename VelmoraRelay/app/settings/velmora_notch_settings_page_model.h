#pragma once

// The Notch section of the settings: the shelf's card above the island preferences editor. The
// editor is set up for this computer: its previews draw a content state built from the
// coordinator's tasks and Codex usage (rebuilt whenever the coordinator publishes), its drafts
// live in the user's standard defaults, a save asks the coordinator for one forced publication,
// and nothing on the page animates. Main thread only.

#include "VelmoraRelay/island/velmora_island_settings_state.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class Clock;
class VelmoraIslandSettingsViewModel;
class VelmoraMacMainWindowView;

class VelmoraNotchSettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* view READ viewObject WRITE setViewObject NOTIFY viewChanged)
    // The editor's view model (VelmoraIslandSettingsView.viewModel); configured as soon as it is given.
    Q_PROPERTY(QObject* islandSettings READ islandSettingsObject WRITE setIslandSettingsObject NOTIFY viewChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY viewChanged)
    Q_PROPERTY(double spacing READ spacing CONSTANT)

public:
    explicit VelmoraNotchSettingsPageModel(QObject* parent = nullptr);

    // The editor's preview state: the roster, the legacy providers' tasks and the activity
    // candidates of `tasks` (16 while every task is a legacy provider's, else 6), the Codex `usage`,
    // generated at `nowEpochSeconds`, with nothing optional set.
    static VelmoraContentState previewState(const QList<CodexTaskSnapshot>& tasks, const CodexUsageSnapshot& usage,
                                            std::int64_t nowEpochSeconds);

    QObject* viewObject() const;
    void setViewObject(QObject* view);
    QObject* islandSettingsObject() const;
    void setIslandSettingsObject(QObject* settings);
    void setClock(std::shared_ptr<Clock> clock);

    QString cardTitle() const;
    double spacing() const { return 24; }

    // What the editor is configured with: relay mode, drafts over the window's standard defaults,
    // the pending text in the application language and the forced publication after a save.
    VelmoraIslandSettingsState::Options islandOptions() const;
    // The coordinator's state as the editor's previews draw it now.
    VelmoraContentState currentPreviewState() const;

signals:
    void viewChanged();

private:
    void configureIslandSettings();
    void refreshPreview();

    QPointer<VelmoraMacMainWindowView> m_view;
    QPointer<VelmoraIslandSettingsViewModel> m_islandSettings;
    QMetaObject::Connection m_relay;
    QMetaObject::Connection m_language;
    std::shared_ptr<Clock> m_clock;
};

} // namespace velmora

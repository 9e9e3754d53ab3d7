#pragma once

// The one view through which every desktop widget draws its timeline entries. It draws nothing
// itself: it picks the catalog surface and size, prepares the state (the usage widgets show the
// usage of the provider chosen in the application) and hands both to the shared home widget
// surface, on a black background; a click opens "velmora://status".
//
// VelmoraMacWidgetEntryViewModel is the view model of VelmoraMacWidgetEntryView.qml; its
// `contentSource` is what the surface and its views read the state from.

#include "VelmoraMacWidgets/velmora_mac_widget_definitions.h"
#include "VelmoraMacWidgets/velmora_mac_widget_provider.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

namespace velmora_mac_widget_entry_view {

// The application group's key of the provider whose usage the usage widgets show.
inline constexpr char kUsageProviderKey[] = "usageWidgetProvider.v1";
// What a click on any widget opens.
QUrl widgetURL();

// The provider of exactly that raw value; any other text (another case, empty) is Codex.
AgentProvider chosenProvider(QStringView usageProviderRaw);
// Whether the variant's widgets show usage (and so the chosen provider's).
bool isUsageVariant(VelmoraVariant variant);
// small, medium, extraLarge; large for the large family and any other.
VelmoraHomeWidgetSize size(VelmoraMacWidgetFamily family);

// What the entry view hands the surface.
struct SurfaceContent {
    VelmoraSurfaceID surface = VelmoraSurfaceID::activeAgents;
    VelmoraHomeWidgetSize size = VelmoraHomeWidgetSize::small;
    VelmoraContentState state;
    std::optional<AgentProvider> selectedProvider;
    bool isConfigured = false;
    QDateTime date;
};
// The surface of the variant's catalog entry (chatTimes: Recent Tasks; dailyBudgetV2: Weekly
// Budget); for usage variants the chosen provider's usage; presented at the entry's date.
SurfaceContent surfaceContent(const VelmoraMacWidgetEntry& entry, VelmoraVariant variant, VelmoraMacWidgetFamily family,
                              QStringView usageProviderRaw);

// The provider setting as the application stored it in the application group's defaults file;
// "codex" when nothing is stored.
QString storedUsageProvider(const QString& appGroupDefaultsFile);

} // namespace velmora_mac_widget_entry_view

// The content state a widget surface draws, announced with displayedStateChanged(); the widget
// content reader of the extension reads it.
// What an entry's surface draws, as a published state whose displayed state is the entry's.
class VelmoraMacWidgetEntrySource : public QObject {
    Q_OBJECT
    Q_PROPERTY(velmora::VelmoraPublishedState* publishedState READ publishedState CONSTANT)
public:
    using QObject::QObject;
    VelmoraContentState displayedState() const { return m_published.displayedState().value_or(VelmoraContentState()); }
    void setDisplayedState(const VelmoraContentState& state);
    VelmoraPublishedState* publishedState() { return &m_published; }

signals:
    void displayedStateChanged();

private:
    VelmoraPublishedState m_published;
};

class VelmoraMacWidgetEntryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the widget extension")
    Q_PROPERTY(QObject* contentSource READ contentSource CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    // A VelmoraSurfaceID value.
    Q_PROPERTY(int surfaceID READ surfaceID NOTIFY changed)
    // A VelmoraHomeWidgetSize position.
    Q_PROPERTY(int family READ family NOTIFY changed)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QUrl widgetURL READ widgetURL CONSTANT)

public:
    VelmoraMacWidgetEntryViewModel(const VelmoraMacHomeWidget& widget, VelmoraMacWidgetFamily family,
                                   QObject* parent = nullptr);

    QObject* contentSource() const { return m_source; }
    QString kind() const { return m_widget.kind; }
    int surfaceID() const { return int(m_content.surface); }
    int family() const { return int(m_content.size); }
    bool isConfigured() const { return m_content.isConfigured; }
    QColor backgroundColor() const { return Qt::black; }
    QUrl widgetURL() const { return velmora_mac_widget_entry_view::widgetURL(); }
    VelmoraMacWidgetFamily widgetFamily() const { return m_family; }
    const velmora_mac_widget_entry_view::SurfaceContent& content() const { return m_content; }

    // Draws the entry; the provider setting is given, or read from the application group.
    void show(const VelmoraMacWidgetEntry& entry, std::optional<QString> usageProviderRaw = std::nullopt);
    void setFamily(VelmoraMacWidgetFamily family);

signals:
    void changed();

private:
    VelmoraMacHomeWidget m_widget;
    VelmoraMacWidgetFamily m_family;
    VelmoraMacWidgetEntrySource* m_source;
    std::optional<VelmoraMacWidgetEntry> m_entry;
    QString m_usageProviderRaw;
    velmora_mac_widget_entry_view::SurfaceContent m_content;
};

} // namespace velmora

/*
 * Implements the host's interface on top of the widget bundle, the timeline provider and the entry
 * view model. The host gets plain Qt types and an opaque timeline handle; showEntry() unwraps the
 * handle and passes the indexed entry to the model belonging to the view. createEntryView() ties
 * that model to the item as a direct child, and showEntry() and widgetURL() depend on this link to
 * find it again.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_extension_object.h"

#include "VelmoraMacWidgets/velmora_mac_widget_definitions.h"
#include "VelmoraMacWidgets/velmora_mac_widget_entry_view.h"
#include "VelmoraMacWidgets/velmora_mac_widget_provider.h"
#include "VelmoraMacWidgets/velmora_mac_widget_store_reader.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace velmora {

namespace {

// The size names of the host and the families they place a widget in.
std::optional<VelmoraMacWidgetFamily> familyOfSize(const QString& size)
{
    // Reverses the size names that widgets() reports: "large" parses to the home widget size large
    // and gives systemLarge. A name that does not parse gives no family, which makes
    // createEntryView() return null.
    const auto parsed = fromRawValue(std::type_identity<VelmoraHomeWidgetSize>(), size);
    if (!parsed)
        return std::nullopt;
    switch (*parsed) {
    case VelmoraHomeWidgetSize::small:
        return VelmoraMacWidgetFamily::systemSmall;
    case VelmoraHomeWidgetSize::medium:
        return VelmoraMacWidgetFamily::systemMedium;
    case VelmoraHomeWidgetSize::large:
        return VelmoraMacWidgetFamily::systemLarge;
    case VelmoraHomeWidgetSize::extraLarge:
        return VelmoraMacWidgetFamily::systemExtraLarge;
    }
    return std::nullopt;
}

// Keeps the full entries behind the interface, which exposes only their dates. entryDates()
// follows the order of the entries, so an index into the dates is also an index into
// value().entries.
class Timeline final : public VelmoraMacWidgetTimelineHandle {
public:
    explicit Timeline(VelmoraMacWidgetTimeline timeline) : m_timeline(std::move(timeline)) {}
    QList<QDateTime> entryDates() const override
    {
        QList<QDateTime> dates;
        for (const VelmoraMacWidgetEntry& entry : m_timeline.entries)
            dates.append(entry.date);
        return dates;
    }
    QDateTime reloadDate() const override { return m_timeline.reloadAfter; }
    const VelmoraMacWidgetTimeline& value() const { return m_timeline; }

private:
    VelmoraMacWidgetTimeline m_timeline;
};

// Only direct children are searched, so a model deeper in the item tree is not picked up. The
// result is null for a null view and for an item that createEntryView() did not equip with a
// model.
VelmoraMacWidgetEntryViewModel* modelOf(QQuickItem* view)
{
    return view ? view->findChild<VelmoraMacWidgetEntryViewModel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The surfaces the widgets draw that the widgets library's views do not: the usage surfaces.
VelmoraSurfaceViews::Tables widgetViews()
{
    VelmoraSurfaceViews::Tables tables;
    tables.widget = [](VelmoraSurfaceID surface) { return codex_usage_surface::viewURL(surface); };
    return tables;
}

} // namespace

// The clock is held by reference and must outlive this object.
VelmoraMacWidgetExtensionObject::VelmoraMacWidgetExtensionObject(const Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock)
{
}

VelmoraMacWidgetExtensionObject::VelmoraMacWidgetExtensionObject() : VelmoraMacWidgetExtensionObject(SystemClock::shared())
{
}

QList<VelmoraMacWidgetDescription> VelmoraMacWidgetExtensionObject::widgets() const
{
    QList<VelmoraMacWidgetDescription> list;
    for (const VelmoraMacHomeWidget& widget : velmora_mac_widget_bundle::widgets()) {
        VelmoraMacWidgetDescription description;
        description.kind = widget.kind;
        description.surface = rawValue(widget.definition.surfaceID);
        description.displayName = widget.displayName;
        description.description = widget.description;
        // Families are translated into the host's size names, the same vocabulary familyOfSize()
        // reads back in createEntryView().
        for (const VelmoraMacWidgetFamily family : widget.supportedFamilies)
            description.sizes.append(rawValue(velmora_mac_widget_entry_view::size(family)));
        list.append(description);
    }
    return list;
}

std::shared_ptr<const VelmoraMacWidgetTimelineHandle> VelmoraMacWidgetExtensionObject::timeline() const
{
    // A new provider is made for each call and uses its default store reader, so no timeline state
    // is kept in this object. The handle owns the finished timeline and stays valid after the
    // provider is gone.
    return std::make_shared<Timeline>(VelmoraMacWidgetProvider(m_clock).timeline());
}

QQuickItem* VelmoraMacWidgetExtensionObject::createEntryView(QQmlEngine& engine, const QString& kind, const QString& size)
{
    const std::optional<VelmoraMacHomeWidget> widget = velmora_mac_widget_bundle::widget(kind);
    const std::optional<VelmoraMacWidgetFamily> family = familyOfSize(size);
    if (!widget || !family)
        return nullptr;
    // The model has no parent until the item exists, so each failure path below has to delete it.
    auto* model = new VelmoraMacWidgetEntryViewModel(*widget, *family);
    // Until the first timeline arrives the widget draws the sample, never an empty window.
    model->show(VelmoraMacWidgetProvider(m_clock).placeholder());
    // The views' QML modules sit in this plug-in's resources; their symbols come from its provider.
    if (!engine.importPathList().contains(QStringLiteral("qrc:/qt/qml")))
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    velmora_symbol_image::install(engine);
    // The import path and the symbols have to be in place before this line, because the component
    // starts loading the file on construction. The file is a local resource and loads
    // synchronously by default, so readiness can be checked at once.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/MacWidgets/VelmoraMacWidgetEntryView.qml")));
    if (!component.isReady()) {
        qWarning().noquote() << "The widget entry view cannot be loaded:" << component.errorString();
        delete model;
        return nullptr;
    }
    auto* views = new VelmoraSurfaceViews(widgetViews());
    // Initial properties are set before the item's bindings are first evaluated, so the view never
    // runs without its model and surface views.
    QObject* object = component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model)},
                                                             {QStringLiteral("surfaceViews"), QVariant::fromValue(views)}});
    // The cast gives null both when creation failed and when the root object is not a QQuickItem.
    // In the second case the object exists and must be deleted too; it goes first, while the model
    // and views it refers to are still alive.
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning().noquote() << "The widget entry view could not be made:" << component.errorString();
        delete object;
        delete model;
        delete views;
        return nullptr;
    }
    // From here the item owns both objects, and deleting the view frees them. The model must be a
    // direct child of the item, because modelOf() looks nowhere deeper.
    model->setParent(item);
    views->setParent(item);
    return item;
}

void VelmoraMacWidgetExtensionObject::showEntry(QQuickItem* view, const VelmoraMacWidgetTimelineHandle& timeline, qsizetype index)
{
    auto* model = modelOf(view);
    // The cast yields null for a handle of any other class, and the call then does nothing. The
    // same holds for a view without a model and for an index out of range: with 13 entries, 0 to
    // 12 are accepted.
    const auto* built = dynamic_cast<const Timeline*>(&timeline);
    if (!model || !built || index < 0 || index >= built->value().entries.size())
        return;
    // No provider setting is passed, so each entry shown this way picks up the setting currently
    // stored.
    model->show(built->value().entries.at(index));
}

QUrl VelmoraMacWidgetExtensionObject::widgetURL(QQuickItem* view) const
{
    auto* model = modelOf(view);
    // An empty URL tells the host that the view has no entry model.
    return model ? model->widgetURL() : QUrl();
}

QString VelmoraMacWidgetExtensionObject::storeFolder() const { return velmora_mac_widget_store_reader::storeFolder(); }

} // namespace velmora

#include "moc_velmora_mac_widget_extension_object.cpp"

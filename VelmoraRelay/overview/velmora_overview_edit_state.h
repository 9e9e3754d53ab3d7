#pragma once

// The overview page's customisation state and the changes its controls make. Every layout change
// is made on a copy of the saved layout and handed back to save only when it differs; the page
// itself writes nothing.

#include "VelmoraRelay/overview/velmora_overview_grid_plan.h"
#include "VelmoraRelay/overview/velmora_overview_sessions.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace velmora {

// What the host gives the page about customisation.
struct VelmoraOverviewCustomizationHost {
    // The host's edit-mode binding, when it owns customisation.
    std::optional<bool> editMode;
    bool externallyShowsResizeHandles = false;
    bool showsCustomizationButton = true;
    // The host opens customisation itself ("Customize" only asks it to).
    bool opensCustomization = false;
};

enum class VelmoraOverviewHeaderControl { none, done, customize };

struct VelmoraOverviewEditState {
    bool isInlineCustomizationActive = false;
    bool isHeroAllowanceOptionsPresented = false;
    std::optional<VelmoraSurfaceID> widgetSettingsSurface;
    VelmoraOverviewResizeSession resizeSession;
    VelmoraOverviewReorderSession reorderSession;

    // The host's binding when given, else the page's own flag.
    bool editing(const VelmoraOverviewCustomizationHost& host) const;
    // Editing, or the host asks for the handles.
    bool customizing(const VelmoraOverviewCustomizationHost& host) const;
    // "Done" only while editing without the host's binding; "Customize" when not editing and the
    // host wants the button.
    VelmoraOverviewHeaderControl headerControl(const VelmoraOverviewCustomizationHost& host) const;

    // "Customize": true when the host is to be asked (with the content width); otherwise the
    // page starts customising itself and the result is false.
    bool beginCustomization(VelmoraOverviewCustomizationHost& host);
    // Sets the host's binding when it has one, else the page's flag.
    void setCustomizationActive(bool active, VelmoraOverviewCustomizationHost& host);

    // The saved layout came back: drops the previews it has caught up with.
    void layoutDidChange(const VelmoraOverviewSurfaceLayout& layout);
    // Customising changed: closes the widget settings; ending it also closes the allowance options
    // and empties both sessions.
    void customizationDidChange(bool customizing);

    // A card's drag moved. Ignored for another card than the one being dragged, and for a drag that
    // starts on the card's remove button or resize handle.
    void dragChanged(VelmoraSurfaceID surface, const QList<VelmoraOverviewSurfaceLayout::Entry>& shown,
                     const VelmoraOverviewGridPlan& plan, QPointF start, QPointF location,
                     const VelmoraOverviewSurfaceLayout& saved);
    // The drag of that card ended: the layout to save, if the drop changed the order.
    std::optional<VelmoraOverviewSurfaceLayout> dragEnded(VelmoraSurfaceID surface,
                                                         const VelmoraOverviewSurfaceLayout& saved);
    // A resize handle reports the span it is on, or none.
    void resizePreview(VelmoraSurfaceID surface, std::optional<VelmoraOverviewSpan> span);
    // The layout the page draws: the drag preview or the saved layout, the resize preview applied,
    // the spans fitted to the width.
    VelmoraOverviewSurfaceLayout displayedLayout(const VelmoraOverviewSurfaceLayout& saved, double availableWidth,
                                                 double cellSide) const;

    // Card and hero actions; each returns the layout to save, or none when nothing changed.
    std::optional<VelmoraOverviewSurfaceLayout> setHeroVisible(bool visible, const VelmoraOverviewSurfaceLayout& saved);
    std::optional<VelmoraOverviewSurfaceLayout> removeHero(const VelmoraOverviewSurfaceLayout& saved);
    void toggleHeroAllowanceOptions() { isHeroAllowanceOptionsPresented = !isHeroAllowanceOptionsPresented; }
    std::optional<VelmoraOverviewSurfaceLayout> setHeroAllowance(VelmoraOverviewHeroAllowance allowance,
                                                                const VelmoraOverviewSurfaceLayout& saved) const;
    std::optional<VelmoraOverviewSurfaceLayout> setSurfaceVisible(VelmoraSurfaceID surface, bool visible,
                                                                 const VelmoraOverviewSurfaceLayout& saved);
    // Among the cards shown, in display order: earlier goes before the previous card, later goes
    // behind the next one (to the very end from the last but one); nothing at either end.
    std::optional<VelmoraOverviewSurfaceLayout> moveSurfaceOnePlace(VelmoraSurfaceID surface, bool earlier,
                                                                   const QList<VelmoraOverviewSurfaceLayout::Entry>& shown,
                                                                   const VelmoraOverviewSurfaceLayout& saved) const;
    std::optional<VelmoraOverviewSurfaceLayout> resize(VelmoraSurfaceID surface, VelmoraOverviewSpan span,
                                                      const VelmoraOverviewSurfaceLayout& saved) const;
    void openWidgetSettings(VelmoraSurfaceID surface) { widgetSettingsSurface = surface; }
    void closeWidgetSettings() { widgetSettingsSurface.reset(); }

    // The spans a card's resize handle offers, in resize order; no handle with fewer than two.
    static QList<VelmoraOverviewSpan> offeredResizeSpans(VelmoraSurfaceID surface);
    // Whether a tap on the card opens its widget settings: only while not customising, and only
    // for the surfaces that have settings.
    static bool opensWidgetSettings(VelmoraSurfaceID surface, bool customizing);
    static bool hasWidgetSettings(VelmoraSurfaceID surface);

    // Accessibility action names of a card: "Move %@ earlier", "Move %@ later".
    static QString moveActionName(const QString& surfaceName, bool earlier);

    bool operator==(const VelmoraOverviewEditState&) const = default;
};

} // namespace velmora

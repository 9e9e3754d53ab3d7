/*
 * Turns the page's customisation state into plain display values for the cards, the hero allowance
 * button and its option rows, and backs the edit-mode bar. A card's controls start from the
 * struct's defaults; cardControls and removedCardControls fill in what their mode needs, and both
 * use addResizeHandle for the grip. These free functions keep no state, so a changed input shows
 * only in a newly built value. The bar model holds one piece of state, the stored layout string,
 * and works out from it on each read whether Reset applies.
 */
#include "VelmoraRelay/overview/velmora_overview_edit_controls.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/overview/velmora_overview_edit_state.h"
#include "VelmoraRelay/overview/velmora_overview_resize_handle.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <QUrl>

namespace velmora {

namespace velmora_overview_edit_controls {

namespace {

QString displayNameOf(VelmoraSurfaceID surface)
{
    // A surface without a catalogue descriptor goes by its raw value, so the labels built from the
    // name still have something to insert.
    const auto descriptor = velmora_surface_catalog::descriptor(surface);
    return descriptor ? descriptor->displayName : rawValue(surface);
}

// Reads controls.controlSpan as the grip's current span, so the caller has to set that field
// first. When no spans are offered, the resize texts stay empty.
void addResizeHandle(VelmoraOverviewCardControls& controls, VelmoraSurfaceID surface, const QString& name)
{
    VelmoraOverviewResizeHandle handle;
    handle.surfaceName = name;
    handle.currentSpan = controls.controlSpan;
    handle.supportedSpans = VelmoraOverviewEditState::offeredResizeSpans(surface);
    // offeredResizeSpans turns a single span into an empty list, so a non-empty list already means
    // at least two sizes to choose from.
    controls.showsResizeHandle = !handle.supportedSpans.isEmpty();
    if (!controls.showsResizeHandle)
        return;
    controls.resizeObjectName = QStringLiteral("VelmoraOverviewResizeHandle-") + rawValue(surface);
    controls.resizeLabel = handle.accessibilityLabel();
    controls.resizeToolTip = handle.toolTip();
    controls.resizeValue = handle.accessibilityValue();
}

} // namespace

// Works on its own copy, so the caller's palette colour is unchanged. The opacity replaces the
// alpha and is not multiplied with it: a colour at 0.5 given 0.86 ends at 0.86.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

VelmoraOverviewCardControls cardControls(VelmoraSurfaceID surface, bool customizing, VelmoraOverviewSpan controlSpan,
                                         std::optional<VelmoraSurfaceID> draggedSurface, bool settingsAvailable)
{
    VelmoraOverviewCardControls controls;
    controls.controlSpan = controlSpan;
    const QString name = displayNameOf(surface);
    // Outside customising only the settings tap can be set. The early return leaves the remove,
    // move, resize and drag fields at their defaults.
    if (!customizing) {
        // The tap needs both the page's word that there is something to show and a surface listed
        // in hasWidgetSettings. The literal false is the customising flag, already known in this
        // branch.
        controls.opensSettings = settingsAvailable && VelmoraOverviewEditState::opensWidgetSettings(surface, false);
        if (controls.opensSettings)
            controls.settingsObjectName = QStringLiteral("VelmoraOverviewSettings-") + rawValue(surface);
        return controls;
    }
    controls.editable = true;
    controls.removeObjectName = QStringLiteral("VelmoraOverviewRemove-") + rawValue(surface);
    controls.removeLabel = removeLabel(name);
    controls.moveEarlierName = VelmoraOverviewEditState::moveActionName(name, true);
    controls.moveLaterName = VelmoraOverviewEditState::moveActionName(name, false);
    addResizeHandle(controls, surface, name);
    // An empty optional never equals a surface, so no card counts as dragged while no drag is
    // running.
    controls.isDragged = draggedSurface == surface;
    controls.scale = controls.isDragged ? 1.025 : 1;
    controls.shadowOpacity = controls.isDragged ? 0.34 : 0;
    // The higher z draws the dragged card over its neighbours, which stay at 1.
    controls.z = controls.isDragged ? 3 : 1;
    return controls;
}

// A removed card keeps its resize grip, so its span can be chosen before it is added back. It is
// not editable and gets no remove or move names.
VelmoraOverviewCardControls removedCardControls(VelmoraSurfaceID surface, VelmoraOverviewSpan controlSpan)
{
    VelmoraOverviewCardControls controls;
    controls.controlSpan = controlSpan;
    controls.isRemoved = true;
    const QString name = displayNameOf(surface);
    controls.addObjectName = QStringLiteral("VelmoraOverviewAdd-") + rawValue(surface);
    controls.addLabel = addLabel(name);
    addResizeHandle(controls, surface, name);
    return controls;
}

QString removeLabel(const QString& surfaceName) { return localizedFormat(u"Remove %@ from Overview", {surfaceName}); }

QString removeHint() { return localizedText(u"You can add it again from the Add Widgets section below"); }

QString addLabel(const QString& surfaceName) { return localizedFormat(u"Add %@ to Overview", {surfaceName}); }

VelmoraOverviewHeroAllowanceButtonTexts heroAllowanceButton(VelmoraOverviewHeroAllowance selection, bool isExpanded)
{
    VelmoraOverviewHeroAllowanceButtonTexts texts;
    texts.value = velmora_overview_hero_allowance::title(selection);
    if (isExpanded) {
        texts.label = localizedText(u"Hide Hero allowance options");
        texts.hint = localizedText(u"The allowance options are visible");
    } else {
        texts.label = localizedText(u"Edit Hero allowance");
        texts.hint = localizedText(u"Shows weekly, five hour, and both allowance options");
    }
    // Copied after the branch, so the tooltip follows the expanded state just as the label does.
    texts.toolTip = texts.label;
    return texts;
}

// Builds a row for every allowance, offered or not; one that is not offered is dimmed and
// explained instead of left out. The provider is used only to name itself in that explanation.
QList<VelmoraOverviewHeroAllowanceRow> heroAllowanceRows(VelmoraOverviewHeroAllowance selection, AgentProvider provider,
                                                         const VelmoraOverviewHeroAllowanceResolution& resolution)
{
    QList<VelmoraOverviewHeroAllowanceRow> rows;
    for (VelmoraOverviewHeroAllowance allowance : velmora_overview_hero_allowance::allCases()) {
        VelmoraOverviewHeroAllowanceRow row;
        row.allowance = allowance;
        row.objectName = QStringLiteral("VelmoraOverviewHeroAllowance-") + rawValue(allowance);
        row.title = velmora_overview_hero_allowance::title(allowance);
        // There is no default case: an allowance added to the enum would keep the row's initial
        // isOffered of true until it gets a case here.
        switch (allowance) {
        case VelmoraOverviewHeroAllowance::weekly:
            row.isOffered = resolution.offeredMetrics.contains(VelmoraOverviewHeroAllowanceMetric::weekly);
            break;
        case VelmoraOverviewHeroAllowance::fiveHour:
            row.isOffered = resolution.offeredMetrics.contains(VelmoraOverviewHeroAllowanceMetric::fiveHour);
            break;
        case VelmoraOverviewHeroAllowance::both:
            // One offered metric is enough for the combined choice. With only weekly offered, the
            // weekly and both rows are available and the five hour row is not.
            row.isOffered = !resolution.offeredMetrics.isEmpty();
            break;
        }
        row.isSelected = allowance == selection;
        if (!row.isOffered)
            row.detail = localizedFormat(u"Not offered by %@", {agent_provider::displayName(provider)});
        row.opacity = row.isOffered ? 1 : 0.58;
        row.checkOpacity = row.isSelected ? 1 : 0;
        row.textColor = row.isSelected ? VelmoraPalette::accent() : VelmoraSystemColor::white();
        row.highlightColor = withOpacity(VelmoraPalette::accent(), row.isSelected ? 0.16 : 0);
        row.textIsBold = row.isSelected;
        // A row can be selected and not offered at once, for example fiveHour chosen while only
        // weekly is offered. It then shows its check mark and highlight at 0.58 opacity, and the
        // accessible value gives the "Not offered" text in place of "Selected".
        row.accessibleValue = !row.isOffered ? row.detail
                              : row.isSelected ? localizedText(u"Selected")
                                               : QString();
        rows.append(row);
    }
    return rows;
}

} // namespace velmora_overview_edit_controls

void VelmoraOverviewEditModeBarModel::setLayoutRawValue(const QString& value)
{
    // Setting the same string again emits nothing, so bindings are not re-evaluated for no reason.
    // The signal also announces canReset, which is why it has to come after the assignment.
    if (m_layoutRawValue == value)
        return;
    m_layoutRawValue = value;
    emit layoutRawValueChanged();
}

bool VelmoraOverviewEditModeBarModel::canReset() const
{
    // An empty string is passed on as no stored layout, not as text to decode.
    const VelmoraOverviewSurfaceLayout stored = VelmoraOverviewSurfaceLayout::fromEncodedString(
        m_layoutRawValue.isEmpty() ? std::nullopt : std::optional(m_layoutRawValue));
    // Both sides are normalised, so differences that normalising removes do not enable Reset.
    return stored.normalized() != VelmoraOverviewSurfaceLayout::defaultLayout().normalized();
}

QString VelmoraOverviewEditModeBarModel::defaultLayoutRawValue()
{
    return VelmoraOverviewSurfaceLayout::defaultLayout().encodedString();
}

// Declared CONSTANT, like the other texts, icons and colours of the bar: bindings read it without
// watching for changes, so the value has to stay the same for the object's lifetime.
QString VelmoraOverviewEditModeBarModel::resetText() const { return localizedText(u"Reset"); }

QString VelmoraOverviewEditModeBarModel::resetAccessibleName() const { return localizedText(u"Reset Overview to default layout"); }

QString VelmoraOverviewEditModeBarModel::doneText() const { return localizedText(u"Done"); }

QUrl VelmoraOverviewEditModeBarModel::resetIcon() const { return velmora_symbol_image::url(u"arrow.counterclockwise"); }

QUrl VelmoraOverviewEditModeBarModel::doneIcon() const { return velmora_symbol_image::url(u"checkmark"); }

QColor VelmoraOverviewEditModeBarModel::barColor() const
{
    // Slightly see-through: 14 % of what lies behind the bar still shows.
    return velmora_overview_edit_controls::withOpacity(VelmoraPalette::panel(), 0.86);
}

QColor VelmoraOverviewEditModeBarModel::dividerColor() const
{
    return velmora_overview_edit_controls::withOpacity(VelmoraSystemColor::white(), 0.14);
}

QColor VelmoraOverviewEditModeBarModel::buttonColor() const { return VelmoraPalette::panelRaised(); }

QColor VelmoraOverviewEditModeBarModel::doneColor() const { return VelmoraPalette::accent(); }

QColor VelmoraOverviewEditModeBarModel::textColor() const { return VelmoraSystemColor::white(); }

} // namespace velmora

#include "moc_velmora_overview_edit_controls.cpp"

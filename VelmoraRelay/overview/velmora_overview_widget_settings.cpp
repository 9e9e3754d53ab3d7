/*
 * Holds the state behind the settings card that opens over the overview for one widget, and
 * derives the card's size, texts, colours and choices from it. The owner pushes state in through
 * the setters, which emit changed() so that bound views read the derived values again. The choose
 * methods carry the user's picks the other way, along two paths. Block style and bar finish are
 * written to the preferences store here and the widget timelines are reloaded, while the tracked
 * chats tab and the daylight setting only go out as request signals and change once the owner sets
 * the new value.
 */
#include "VelmoraRelay/overview/velmora_overview_widget_settings.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/overview/velmora_overview_edit_controls.h"
#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/usage_views/velmora_weekly_budget_bar_settings.h"
#include "VelmoraRelay/work_value/velmora_work_value_view_model.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// These are the surfaces for which section() gives something other than none, so the two must be
// changed together. A surface listed only here would offer settings and open a card with no
// section, and one known only to section() would report that it has no settings.
constexpr std::array kSurfacesWithSettings = {
    VelmoraSurfaceID::activeAgents, VelmoraSurfaceID::chatTimes, VelmoraSurfaceID::beaconTimes,
    VelmoraSurfaceID::dailyBudget,  VelmoraSurfaceID::rationGrid, VelmoraSurfaceID::workValue,
};

using velmora_overview_edit_controls::withOpacity;

} // namespace

VelmoraOverviewWidgetSettings::VelmoraOverviewWidgetSettings(QObject* parent) : QObject(parent) {}

VelmoraOverviewWidgetSettings::~VelmoraOverviewWidgetSettings() = default;

// Emits without comparing, unlike the other setters, because the block style and bar finish lists
// are read from the store and may differ as soon as it is replaced.
void VelmoraOverviewWidgetSettings::setPreferences(std::shared_ptr<DefaultsStore> preferences)
{
    m_preferences = std::move(preferences);
    emit changed();
}

// With no store handed in, the shared app group store is used. The method is const but returns a
// writable store, since the choose methods save through it. Nothing read from it is cached here.
DefaultsStore& VelmoraOverviewWidgetSettings::preferences() const
{
    return m_preferences ? *m_preferences : *DefaultsStore::appGroup();
}

bool VelmoraOverviewWidgetSettings::hasSettings(VelmoraSurfaceID surface)
{
    return std::find(kSurfacesWithSettings.begin(), kSurfacesWithSettings.end(), surface) != kSurfacesWithSettings.end();
}

// Surfaces that track chats share one section. The section decides what the card shows, and also
// whether a change of the daylight setting reloads the widget timelines.
VelmoraOverviewWidgetSettingsSection VelmoraOverviewWidgetSettings::section(VelmoraSurfaceID surface)
{
    switch (surface) {
    case VelmoraSurfaceID::activeAgents:
    case VelmoraSurfaceID::chatTimes:
    case VelmoraSurfaceID::beaconTimes:
        return VelmoraOverviewWidgetSettingsSection::trackedChats;
    case VelmoraSurfaceID::rationGrid:
        return VelmoraOverviewWidgetSettingsSection::blockStyle;
    case VelmoraSurfaceID::dailyBudget:
        return VelmoraOverviewWidgetSettingsSection::allowance;
    case VelmoraSurfaceID::workValue:
        // Its provider and plan, drawn by the work value's own settings sheet.
        return VelmoraOverviewWidgetSettingsSection::workValue;
    default:
        return VelmoraOverviewWidgetSettingsSection::none;
    }
}

// Leaves 32 in total free beside the card, up to a cap of 420, or 520 for the work value. An
// overlay of 400 gives 368, one of 1000 gives 420 or 520, and one of 20 gives 0 because the outer
// max keeps the width from going negative.
double VelmoraOverviewWidgetSettings::cardWidth(VelmoraSurfaceID surface, double overlayWidth)
{
    const double maximum = surface == VelmoraSurfaceID::workValue ? 520 : 420;
    return std::max(0.0, std::min(overlayWidth - 32, maximum));
}

void VelmoraOverviewWidgetSettings::setSurfaceID(int surface)
{
    // A negative number stands for no surface, which is how a plain int property can clear the
    // selection.
    std::optional<VelmoraSurfaceID> next;
    if (surface >= 0)
        next = static_cast<VelmoraSurfaceID>(surface);
    if (next == m_surface)
        return;
    m_surface = next;
    emit changed();
}

void VelmoraOverviewWidgetSettings::setOverlayWidth(double width)
{
    if (m_overlayWidth == width)
        return;
    m_overlayWidth = width;
    emit changed();
}

void VelmoraOverviewWidgetSettings::setOverlayHeight(double height)
{
    if (m_overlayHeight == height)
        return;
    m_overlayHeight = height;
    emit changed();
}

QString VelmoraOverviewWidgetSettings::trackedChatsTabRawValue() const { return rawValue(m_tab); }

void VelmoraOverviewWidgetSettings::setTrackedChatsTabRawValue(const QString& value)
{
    // An unknown raw value falls back to the recent tab instead of being refused, so the picker
    // has a valid tab to show.
    const VelmoraTrackedChatsTab tab = velmora_tracked_chats_tab::fromRawValue(value).value_or(VelmoraTrackedChatsTab::recent);
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit changed();
}

void VelmoraOverviewWidgetSettings::setTrackedChatsSourceRawValue(const QString& value)
{
    // Anything other than "pinned" counts as not pinned. The flag matters only in shownTab(),
    // where it picks the tab that stands in for the power queue.
    const bool pinned = value == u"pinned";
    if (pinned == m_sourceIsPinned)
        return;
    m_sourceIsPinned = pinned;
    emit changed();
}

void VelmoraOverviewWidgetSettings::setUpdatingTrackedChats(bool updating)
{
    if (updating == m_isUpdating)
        return;
    m_isUpdating = updating;
    emit changed();
}

void VelmoraOverviewWidgetSettings::setTrackedChatsError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit changed();
}

QVariant VelmoraOverviewWidgetSettings::trackedChatsUnavailableMessage() const
{
    return m_unavailableMessage ? QVariant(*m_unavailableMessage) : QVariant();
}

void VelmoraOverviewWidgetSettings::setTrackedChatsUnavailableMessage(const QVariant& message)
{
    // An invalid or null variant clears the message. The difference between no message and some
    // message matters beyond the text, because the presence of one disables the tracked chats
    // picker.
    std::optional<QString> next;
    if (message.isValid() && !message.isNull())
        next = message.toString();
    if (next == m_unavailableMessage)
        return;
    m_unavailableMessage = next;
    emit changed();
}

void VelmoraOverviewWidgetSettings::setCanSelectTrackedChatsTab(bool can)
{
    if (can == m_canSelectTab)
        return;
    m_canSelectTab = can;
    emit changed();
}

QString VelmoraOverviewWidgetSettings::cardObjectName() const
{
    return m_surface ? QStringLiteral("OverviewWidgetSettings.") + rawValue(*m_surface) : QString();
}

QString VelmoraOverviewWidgetSettings::heading() const
{
    if (!m_surface)
        return {};
    // The heading stays empty for a surface without a catalog descriptor, just as it does when no
    // surface is selected.
    const auto descriptor = velmora_surface_catalog::descriptor(*m_surface);
    return descriptor ? descriptor->displayName : QString();
}

double VelmoraOverviewWidgetSettings::cardWidth() const
{
    // With no surface selected, weeklyUsage only serves to pick the ordinary 420 cap. Any surface
    // other than the work value would give the same width.
    return cardWidth(m_surface.value_or(VelmoraSurfaceID::weeklyUsage), m_overlayWidth);
}

double VelmoraOverviewWidgetSettings::maximumCardHeight() const { return std::max(0.0, m_overlayHeight - 32); }

QString VelmoraOverviewWidgetSettings::closeLabel() const { return localizedText(u"Close widget settings"); }

QUrl VelmoraOverviewWidgetSettings::closeIcon() const { return velmora_symbol_image::url(u"xmark"); }

QColor VelmoraOverviewWidgetSettings::backdropColor() const { return withOpacity(Qt::black, 0.38); }

QColor VelmoraOverviewWidgetSettings::cardColor() const { return VelmoraPalette::panel(); }

QColor VelmoraOverviewWidgetSettings::borderColor() const { return withOpacity(VelmoraSystemColor::white(), 0.14); }

QColor VelmoraOverviewWidgetSettings::dividerColor() const { return withOpacity(VelmoraSystemColor::white(), 0.12); }

QColor VelmoraOverviewWidgetSettings::textColor() const { return VelmoraSystemColor::white(); }

QColor VelmoraOverviewWidgetSettings::secondaryColor() const { return VelmoraPalette::muted(); }

QColor VelmoraOverviewWidgetSettings::errorColor() const { return VelmoraSystemColor::red(); }

QColor VelmoraOverviewWidgetSettings::selectionColor() const { return VelmoraPalette::accent(); }

// The names are what the view compares to choose the section to draw, so renaming one means
// changing the view too. No surface and a surface without settings both give an empty string.
QString VelmoraOverviewWidgetSettings::sectionName() const
{
    if (!m_surface)
        return {};
    switch (section(*m_surface)) {
    case VelmoraOverviewWidgetSettingsSection::trackedChats:
        return QStringLiteral("trackedChats");
    case VelmoraOverviewWidgetSettingsSection::blockStyle:
        return QStringLiteral("blockStyle");
    case VelmoraOverviewWidgetSettingsSection::allowance:
        return QStringLiteral("allowance");
    case VelmoraOverviewWidgetSettingsSection::workValue:
        return QStringLiteral("workValue");
    case VelmoraOverviewWidgetSettingsSection::none:
        break;
    }
    return {};
}

QString VelmoraOverviewWidgetSettings::trackedChatsHeading() const { return localizedText(u"Tracked chats"); }

QString VelmoraOverviewWidgetSettings::trackedChatsPickerLabel() const { return localizedText(u"Tracked chat source"); }

// The beacon times surface has no power queue, so when that tab is stored the pinned or recent tab
// is shown in its place. m_tab itself is left as it is, so the power queue is selected again when
// the card moves to another chat surface.
VelmoraTrackedChatsTab VelmoraOverviewWidgetSettings::shownTab() const
{
    if (m_surface == VelmoraSurfaceID::beaconTimes && m_tab == VelmoraTrackedChatsTab::powerQueue)
        return m_sourceIsPinned ? VelmoraTrackedChatsTab::pinned : VelmoraTrackedChatsTab::recent;
    return m_tab;
}

QVariantList VelmoraOverviewWidgetSettings::trackedChatsSegments() const
{
    QVariantList segments;
    // Selection is compared with the shown tab and not with m_tab. Otherwise beacon times, which
    // skips the power queue segment, could end up with no segment selected.
    const VelmoraTrackedChatsTab shown = shownTab();
    for (VelmoraTrackedChatsTab tab : velmora_tracked_chats_tab::allCases()) {
        if (tab == VelmoraTrackedChatsTab::powerQueue && m_surface == VelmoraSurfaceID::beaconTimes)
            continue;
        segments.append(QVariantMap{
            {QStringLiteral("rawValue"), rawValue(tab)},
            {QStringLiteral("title"), velmora_tracked_chats_tab::title(tab)},
            {QStringLiteral("objectName"), QStringLiteral("OverviewWidgetSettings.TaskView.") + rawValue(tab)},
            {QStringLiteral("selected"), tab == shown},
            {QStringLiteral("fillColor"), tab == shown ? selectionColor() : QColor(Qt::transparent)},
            {QStringLiteral("textColor"), textColor()},
        });
    }
    return segments;
}

bool VelmoraOverviewWidgetSettings::trackedChatsPickerEnabled() const
{
    // The picker is locked while a change is under way, when the owner does not allow a choice, or
    // while an unavailable message is set. chooseTrackedChatsTab() checks this again before it
    // sends a request.
    return !m_isUpdating && m_canSelectTab && !m_unavailableMessage;
}

QString VelmoraOverviewWidgetSettings::trackedChatsExplanation() const
{
    if (m_surface == VelmoraSurfaceID::beaconTimes)
        return localizedText(u"Recent and Pinned select the Codex chats tracked across the app.");
    // clang-format off
    return localizedText(u"Recent and Pinned select the Codex chats tracked across the app. Power Queue groups the current tasks by attention.");
    // clang-format on
}

QString VelmoraOverviewWidgetSettings::updatingText() const { return localizedText(u"Updating the Mac selection…"); }

QString VelmoraOverviewWidgetSettings::blockStyleHeading() const { return localizedText(u"Block style"); }

QVariantList VelmoraOverviewWidgetSettings::blockStyles() const
{
    // A missing key reaches resolved() as an empty string, so the style used when nothing is
    // stored is decided there and not here.
    const VelmoraRationGridBlockStyle stored = velmora_ration_grid_block_style::resolved(
        preferences().string(velmora_ration_grid_block_style::storageKey()).value_or(QString()));
    const QColor usage = VelmoraWidgetColorPreferences::usageColor();
    const QColor overPace = VelmoraWidgetColorPreferences::overPaceColor();
    QVariantList blocks;
    // Builds one sample row of six blocks: 0 to 2 in the usage colour, 3 in the over-pace colour,
    // and 4 and 5 as faint outlines with a border of 1. The same row goes to each style, so the
    // samples differ only in how the view draws the blocks for that style.
    for (int index = 0; index < 6; ++index) {
        const QColor color = index < 3 ? usage : index == 3 ? overPace : withOpacity(VelmoraSystemColor::white(), 0.34);
        blocks.append(QVariantMap{{QStringLiteral("color"), color},
                                  {QStringLiteral("outlined"), index >= 4},
                                  {QStringLiteral("borderWidth"), index >= 4 ? 1 : 0}});
    }
    QVariantList styles;
    for (VelmoraRationGridBlockStyle style : velmora_ration_grid_block_style::allCases()) {
        styles.append(QVariantMap{
            {QStringLiteral("rawValue"), rawValue(style)},
            {QStringLiteral("title"), velmora_ration_grid_block_style::title(style)},
            {QStringLiteral("objectName"), QStringLiteral("WidgetAppearance.RationGridBlock.") + rawValue(style)},
            {QStringLiteral("selected"), style == stored},
            {QStringLiteral("borderColor"), style == stored ? selectionColor() : dividerColor()},
            {QStringLiteral("blocks"), blocks},
        });
    }
    return styles;
}

// Has three states: an invalid variant means the setting is not known, which is different from
// false. While it is unknown, chooseDaylightAware() ignores the toggle.
QVariant VelmoraOverviewWidgetSettings::circadianAllowanceEnabled() const
{
    return m_circadianAllowance ? QVariant(*m_circadianAllowance) : QVariant();
}

void VelmoraOverviewWidgetSettings::setCircadianAllowanceEnabled(const QVariant& enabled)
{
    std::optional<bool> next;
    if (enabled.isValid() && !enabled.isNull())
        next = enabled.toBool();
    if (next == m_circadianAllowance)
        return;
    // The new value is stored before the reload and the signal, so code that runs in response
    // reads it. The check below uses the surface selected at that moment: a value set before the
    // daily budget is selected reloads nothing, while one set afterwards does, even if it is the
    // first known value.
    m_circadianAllowance = next;
    // The allowance charts of the widgets follow the setting; an overlay just opened reloads
    // nothing, only a change seen while the section shows does.
    if (m_surface && section(*m_surface) == VelmoraOverviewWidgetSettingsSection::allowance)
        VelmoraWidgetCenter::reloadAllTimelines();
    emit changed();
}

QString VelmoraOverviewWidgetSettings::daylightToggleTitle() const { return localizedText(u"Daylight-aware allowance chart"); }

QString VelmoraOverviewWidgetSettings::daylightToggleNote() const
{
    return localizedText(u"Shared by allowance charts on this device.");
}

QString VelmoraOverviewWidgetSettings::barFinishesHeading() const { return localizedText(u"Weekly Budget bars"); }

QUrl VelmoraOverviewWidgetSettings::workValueSheetURL() const { return velmora_work_value_views::settingsSheetURL(); }

QUrl VelmoraOverviewWidgetSettings::checkmarkIcon() const { return velmora_symbol_image::url(u"checkmark.circle.fill"); }

QVariantList VelmoraOverviewWidgetSettings::barFinishes() const
{
    const VelmoraWeeklyBudgetBarStyle stored = velmora_weekly_budget_bar_style::resolved(
        preferences().string(velmora_weekly_budget_bar_style::storageKey()).value_or(QString()));
    const QColor secondary = secondaryColor();
    // The colours are loaded once from the same store as the finish, and each style's sample bars
    // are built from them.
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::load(preferences());
    QVariantList finishes;
    for (VelmoraWeeklyBudgetBarStyle style : velmora_weekly_budget_bar_style::allCases()) {
        // The finish picker's three sample days, in the current widget colours.
        QVariantList bars;
        for (const CodexDailyBudgetBarInput& bar : velmora_weekly_budget_bar_settings::finishSample(style, colors))
            bars.append(codexDailyBudgetBarInputMap(bar));
        // One flag drives the fill, border, checkmark and spoken value, so they cannot disagree.
        // The selected finish has a border of 2 in the selection colour, the others a border of 1.
        const bool selected = style == stored;
        const QString title = velmora_weekly_budget_bar_style::title(style);
        finishes.append(QVariantMap{
            {QStringLiteral("rawValue"), rawValue(style)},
            {QStringLiteral("title"), title},
            {QStringLiteral("accessibleName"), localizedFormat(u"%@ bar finish", {title})},
            {QStringLiteral("accessibleValue"), selected ? localizedText(u"Selected") : localizedText(u"Not selected")},
            {QStringLiteral("objectName"), QStringLiteral("WidgetAppearance.BarFinish.") + rawValue(style)},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("fillColor"), selected ? withOpacity(selectionColor(), 0.15) : withOpacity(secondary, 0.08)},
            {QStringLiteral("borderColor"), selected ? selectionColor() : withOpacity(secondary, 0.18)},
            {QStringLiteral("borderWidth"), selected ? 2 : 1},
            {QStringLiteral("showsCheckmark"), selected},
            {QStringLiteral("bars"), bars},
        });
    }
    return finishes;
}

// Only asks for the change. m_circadianAllowance keeps its old value until the owner calls
// setCircadianAllowanceEnabled(), so a request that is turned down leaves the property as it was.
// Asking for the value already held sends nothing.
void VelmoraOverviewWidgetSettings::chooseDaylightAware(bool enabled)
{
    if (!m_circadianAllowance || *m_circadianAllowance == enabled)
        return;
    emit circadianAllowanceChangeRequested(enabled);
}

void VelmoraOverviewWidgetSettings::chooseBarFinish(const QString& value)
{
    const auto style = velmora_weekly_budget_bar_style::fromRawValue(value);
    if (!style)
        return;
    // The store must be written first, because barFinishes() reads the selection back from it when
    // changed() arrives. Picking the finish already in use still writes, reloads and signals.
    preferences().set(velmora_weekly_budget_bar_style::storageKey(), rawValue(*style));
    VelmoraWidgetCenter::reloadAllTimelines();
    emit changed();
}

// The content's own height is used until it reaches the overlay height less 32. In an overlay of
// 600, an ideal height of 300 stays 300 and one of 900 becomes 568.
double VelmoraOverviewWidgetSettings::cardHeight(double idealHeight) const
{
    return std::max(0.0, std::min(idealHeight, maximumCardHeight()));
}

void VelmoraOverviewWidgetSettings::chooseTrackedChatsTab(const QString& value)
{
    if (!trackedChatsPickerEnabled())
        return;
    const auto tab = velmora_tracked_chats_tab::fromRawValue(value);
    // Refuses the same tab that trackedChatsSegments() leaves out for beacon times, so a call that
    // does not come from a drawn segment cannot request it either.
    if (!tab || (*tab == VelmoraTrackedChatsTab::powerQueue && m_surface == VelmoraSurfaceID::beaconTimes))
        return;
    // m_tab is not touched here. The selected segment moves only when the owner answers through
    // setTrackedChatsTabRawValue().
    emit selectTrackedChatsTab(rawValue(*tab));
}

void VelmoraOverviewWidgetSettings::chooseBlockStyle(const QString& value)
{
    const auto style = velmora_ration_grid_block_style::fromRawValue(value);
    if (!style)
        return;
    // Follows the same order as the bar finish: save, reload the widgets, then signal, so that
    // blockStyles() finds the new style in the store. An unknown raw value has already returned
    // above and leaves the stored style alone.
    preferences().set(velmora_ration_grid_block_style::storageKey(), rawValue(*style));
    VelmoraWidgetCenter::reloadAllTimelines();
    emit changed();
}

// Passes the wish to close on to the owner. The selected surface stays set until setSurfaceID() is
// called with another value.
void VelmoraOverviewWidgetSettings::close() { emit closeRequested(); }

} // namespace velmora

#include "moc_velmora_overview_widget_settings.cpp"

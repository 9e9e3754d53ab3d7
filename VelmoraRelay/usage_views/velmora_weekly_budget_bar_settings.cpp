/*
 * Supplies a settings picker with the finishes the weekly budget bars can have, and stores the one
 * chosen. Each tile is rebuilt on request from the stored finish and the stored widget colours,
 * with sample bars made for that finish. A choice is written to the store, whose change notice
 * then makes the view read the tiles again. Without a store the picker still lists its tiles in
 * the default colours, but a choice has no effect.
 */
#include "VelmoraRelay/usage_views/velmora_weekly_budget_bar_settings.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_settings_page.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include <QLoggingCategory>

namespace velmora {

namespace velmora_weekly_budget_bar_settings {

QList<CodexDailyBudgetBarInput> finishSample(VelmoraWeeklyBudgetBarStyle style,
                                             const VelmoraWidgetColorPreferences& colors)
{
    // The used share of each bar; the loop below takes one entry per bar, so its bound and this
    // array have to change together.
    constexpr double kFractions[] = {1.0, 0.72, 0.42};
    QList<CodexDailyBudgetBarInput> bars;
    for (int i = 0; i < 3; ++i) {
        CodexDailyBudgetBarInput bar;
        CodexDailyBudgetSegment& segment = bar.segment;
        segment.index = i;
        // The sample days run back to back from epoch 0, so bar 1 covers seconds 86400 to 172800.
        // The segment and its calendar day share the same bounds, which makes each one a whole
        // day.
        segment.calendarDayStartsAtEpochSeconds = segment.startsAtEpochSeconds = std::int64_t(i) * 86400;
        segment.calendarDayEndsAtEpochSeconds = segment.endsAtEpochSeconds = std::int64_t(i) * 86400 + 86400;
        segment.usageFraction = segment.usageEndBottomFraction = kFractions[i];
        // Each sample day counts as fully elapsed and valid over its whole height, and none is
        // outlined as current, so the bars differ only in usage and fill.
        segment.elapsedFraction = 1;
        segment.validStartBottomFraction = 0;
        segment.validEndBottomFraction = 1;
        bar.cornerRadius = 3;
        // Only the last bar is filled with the over-pace colour, so each tile shows both fills in
        // its finish.
        bar.fillColor = i == 2 ? colors.overPaceDisplayColor() : colors.usageDisplayColor();
        bar.paceLineHeight = 1.25;
        bar.boundaryLineHeight = 1;
        bar.currentOutlineWidth = 1;
        bar.showsCurrentOutline = false;
        bar.usesCircadianPresentation = false;
        bar.barStyle = style;
        bar.usesResetAwareCorners = true;
        bar.usageColor = colors.usageDisplayColor();
        bar.paceColor = colors.paceDisplayColor();
        // The reset line's stored value goes through the legibility adjustment here, while the
        // other colours come from the preferences' display accessors.
        bar.resetLineColor = VelmoraWidgetColorPreferences::color(
            VelmoraWidgetColorPreferences::legibleColorValue(colors.resetLine));
        bars << bar;
    }
    return bars;
}

} // namespace velmora_weekly_budget_bar_settings

VelmoraWeeklyBudgetBarSettings::VelmoraWeeklyBudgetBarSettings(QObject* parent)
    : VelmoraWeeklyBudgetBarSettings(VelmoraWidgetColorPreferences::sharedSuite(), parent)
{
}

VelmoraWeeklyBudgetBarSettings::VelmoraWeeklyBudgetBarSettings(std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_styleKey(velmora_weekly_budget_bar_style::storageKey()),
      m_colorKey(VelmoraWidgetColorPreferences::storageKey())
{
    // A null store is allowed: the reads fall back to an empty text or the default colours, and no
    // change signal is connected.
    if (m_store) {
        // The samples follow the widget colours as well as the finish.
        connect(m_store.get(), &DefaultsStore::changed, this, [this](const QString& key) {
            if (key == m_styleKey || key == m_colorKey)
                emit changed();
        });
    }
}

VelmoraWeeklyBudgetBarSettings::~VelmoraWeeklyBudgetBarSettings() = default;

QString VelmoraWeeklyBudgetBarSettings::barStyleRaw() const
{
    return m_store ? m_store->string(m_styleKey).value_or(QString()) : QString();
}

QString VelmoraWeeklyBudgetBarSettings::selectedStyle() const
{
    // Goes through the same resolution as the tiles, so the name given here and the highlighted
    // tile agree even when the stored text names no finish.
    return rawValue(velmora_weekly_budget_bar_style::resolved(barStyleRaw()));
}

QVariantMap VelmoraWeeklyBudgetBarSettings::styles() const { return velmoraWidgetSettingsStyles(); }

QString VelmoraWeeklyBudgetBarSettings::heading() const { return localizedText(u"Weekly Budget bars"); }

QVariantList VelmoraWeeklyBudgetBarSettings::tiles() const
{
    // The selection and the colours are read once before the loop, so all tiles of one list
    // describe the same stored state.
    const VelmoraWeeklyBudgetBarStyle selected = velmora_weekly_budget_bar_style::resolved(barStyleRaw());
    const VelmoraWidgetColorPreferences colors =
        m_store ? VelmoraWidgetColorPreferences::load(*m_store) : VelmoraWidgetColorPreferences::defaults();
    QVariantList tiles;
    for (const VelmoraWeeklyBudgetBarStyle style : velmora_weekly_budget_bar_style::allCases()) {
        const QString title = velmora_weekly_budget_bar_style::title(style);
        const bool isSelected = style == selected;
        QVariantList samples;
        for (const CodexDailyBudgetBarInput& bar : velmora_weekly_budget_bar_settings::finishSample(style, colors)) {
            // The size is read before the map is appended, so the names run sampleBar0,
            // sampleBar1, sampleBar2.
            samples << QVariantMap{{QStringLiteral("objectName"), QStringLiteral("sampleBar%1").arg(samples.size())},
                                   {QStringLiteral("input"), codexDailyBudgetBarInputMap(bar)}};
        }
        tiles << QVariantMap{
            {QStringLiteral("rawValue"), rawValue(style)},
            {QStringLiteral("objectName"), QStringLiteral("WidgetAppearance.BarFinish.") + rawValue(style)},
            {QStringLiteral("title"), title},
            {QStringLiteral("selected"), isSelected},
            {QStringLiteral("chrome"), VelmoraWidgetTileChrome::of(isSelected).toMap()},
            {QStringLiteral("accessibilityTitle"), localizedFormat(u"%@ bar finish", {title})},
            {QStringLiteral("accessibilityValue"),
             isSelected ? localizedText(u"Selected") : localizedText(u"Not selected")},
            {QStringLiteral("samples"), samples},
        };
    }
    return tiles;
}

void VelmoraWeeklyBudgetBarSettings::choose(const QString& raw)
{
    const auto style = velmora_weekly_budget_bar_style::fromRawValue(raw);
    // Only a known finish gets past this point, so arbitrary text from the view does not reach the
    // store.
    if (!style || !m_store)
        return;
    // No signal is emitted here; the tiles follow the store's change notice. After a failed write
    // the widgets are not asked to reload, since there is nothing new to show.
    if (auto stored = m_store->set(m_styleKey, rawValue(*style)); !stored) {
        qCWarning(logCategory("velmora.widgets")) << "The bar finish could not be stored:" << stored.error().message;
        return;
    }
    VelmoraWidgetCenter::reloadAllTimelines();
}

} // namespace velmora

#include "moc_velmora_weekly_budget_bar_settings.cpp"

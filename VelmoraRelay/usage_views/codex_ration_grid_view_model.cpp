/*
 * Prepares what the ration grid's view binds to: the blocks, a map of positions and settings, and
 * the legend entries. The setters only store a changed input and announce it, while recompute
 * derives all results together from the inputs, the snapshot, the clock, the usable size and the
 * shared preferences. Within recompute the order matters, since the grid needs the split and the
 * metrics, and the positions are measured from the finished grid.
 */
#include "VelmoraRelay/usage_views/codex_ration_grid_view_model.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

namespace velmora {

CodexRationGridViewModel::CodexRationGridViewModel(QObject* parent) : CodexUsageDrawingViewModel(parent)
{
    // The block style's key is registered for watching because recompute reads that style from the
    // shared suite. Refreshing here rather than in the base constructor matters, since virtual
    // calls reach this class's recompute only once the base is built.
    watchSharedKeys({velmora_ration_grid_block_style::storageKey()});
    refresh();
}

void CodexRationGridViewModel::setPresentation(const QString& presentation)
{
    // An equal value sends no signal. A new one is stored before the signal, so handlers already
    // read it.
    if (m_presentation == presentation)
        return;
    m_presentation = presentation;
    emit inputChanged();
}

void CodexRationGridViewModel::setActivityBlockStyle(const QVariant& style)
{
    if (m_activityBlockStyle == style)
        return;
    m_activityBlockStyle = style;
    emit inputChanged();
}

void CodexRationGridViewModel::recompute()
{
    // A name that matches no case is treated as homeMedium.
    const CodexUsagePresentation presentation =
        fromRawValue(std::type_identity<CodexUsagePresentation>(), m_presentation)
            .value_or(CodexUsagePresentation::homeMedium);
    const bool compact = codex_usage_presentation::isCompact(presentation);
    const bool showsLegend = presentation != CodexUsagePresentation::homeSmall;
    // Only a variant that holds a QString counts as carried. Null, undefined or a number gives no
    // value, and the stored style applies.
    const std::optional<QString> activity =
        m_activityBlockStyle.typeId() == QMetaType::QString ? std::optional(m_activityBlockStyle.toString()) : std::nullopt;
    const QString stored =
        VelmoraWidgetColorPreferences::sharedSuite()->string(velmora_ration_grid_block_style::storageKey()).value_or(QString());
    const VelmoraRationGridBlockStyle style = codex_ration_grid::blockStyle(activity, stored);
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::load();

    const double w = usableWidth();
    const double h = usableHeight();
    const CodexRationGridMetrics metrics = codex_ration_grid::metrics(compact, showsLegend, {w, h});
    // The split always follows the clock, whatever time the surface draws at.
    m_distribution = codex_ration_grid::distribution(snapshot(), nowEpochSeconds());
    m_grid = codex_ration_grid::blocks(m_distribution, metrics, compact, style, colors);
    const QSizeF gridSize = m_grid.size();
    const double overhang = m_grid.lineWidth / 2;
    // The item is half a line width larger than the blocks on each side and shifted back by as
    // much, so the blocks stay in place. With a line of 1, blocks 300 wide in a width of 300 give
    // gridX -0.5 and gridWidth 301. The gap between blocks and legend goes into legendY; the map's
    // own legendSpacing is a different value, 5 or 10.
    m_view = {
        {QStringLiteral("gridX"), (w - gridSize.width()) / 2 - overhang},
        {QStringLiteral("gridY"), -overhang},
        {QStringLiteral("gridWidth"), gridSize.width() + 2 * overhang},
        {QStringLiteral("gridHeight"), gridSize.height() + 2 * overhang},
        {QStringLiteral("columns"), metrics.columns},
        {QStringLiteral("rows"), metrics.rows},
        {QStringLiteral("cellWidth"), metrics.cellWidth},
        {QStringLiteral("cellHeight"), metrics.cellHeight},
        {QStringLiteral("showsLegend"), showsLegend},
        {QStringLiteral("legendY"), gridSize.height() + metrics.legendSpacing},
        {QStringLiteral("legendHeight"), metrics.legendHeight},
        {QStringLiteral("legendSpacing"), compact ? 5.0 : 10.0},
        {QStringLiteral("legendItemSpacing"), compact ? 2.0 : 3.0},
        {QStringLiteral("legendTextColor"), srgbColor(1, 1, 1, 0.62)},
        {QStringLiteral("legendFontSize"), 11.0},
        {QStringLiteral("used"), m_distribution.used},
        {QStringLiteral("overPace"), m_distribution.overPace},
        {QStringLiteral("remaining"), m_distribution.remaining},
        {QStringLiteral("blockStyle"), rawValue(style)},
    };
    // Entries are appended below, so without clearing they would pile up with each pass and stay
    // behind when the legend is turned off.
    m_legend.clear();
    if (showsLegend) {
        // Names are paired with the legend items by position, so this array must match
        // codex_ration_grid::legend in length and order.
        static const char* const kNames[] = {"rationLegendUsed", "rationLegendOverPace", "rationLegendRemaining"};
        int index = 0;
        for (const codex_ration_grid::LegendItem& item : codex_ration_grid::legend(compact, style, colors)) {
            // Swatches are square, so the width serves for both sides. The line width is added as
            // for the grid: 8 + 1 = 9, or 6 + 1 = 7 when compact.
            const QSizeF swatch = item.swatch.size();
            m_legend.append(QVariantMap{
                {QStringLiteral("text"), item.text},
                {QStringLiteral("swatch"), QVariant::fromValue(item.swatch)},
                {QStringLiteral("swatchSize"), swatch.width() + item.swatch.lineWidth},
                {QStringLiteral("objectName"), QLatin1String(kNames[index++])},
            });
        }
    }
}

} // namespace velmora

#include "moc_codex_ration_grid_view_model.cpp"

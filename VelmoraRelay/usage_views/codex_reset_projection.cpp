/*
 * Turns a usage snapshot into the texts, sizes, colours and rows of the reset projection, then
 * shrinks its headline to a given height. Content is built first: the presentation sets the sizes,
 * one window is picked from the snapshot, and its pace ratio at the input's clock time decides the
 * headline, colour, budget line and caption. The fitting step measures those finished texts, so it
 * has to run after the content is built and again after a rebuild. Nothing is kept between calls;
 * the content struct carries the state from one step to the next.
 */
#include "VelmoraRelay/usage_views/codex_reset_projection.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/model/velmora_text_fit.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace codex_reset_projection {

std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot)
{
    if (auto week = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::week))
        return week;
    if (auto fiveHour = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::fiveHour))
        return fiveHour;
    if (!snapshot.windows.isEmpty())
        return snapshot.windows.first();
    return std::nullopt;
}

} // namespace codex_reset_projection

namespace {

bool isLarge(CodexUsagePresentation p)
{
    return p == CodexUsagePresentation::homeLarge || p == CodexUsagePresentation::homeExtraLarge;
}

// The case without a projection comes first because there is no pace to describe yet. The small
// presentation is tested before `early` is looked at, so it names the window's duration even while
// the estimate is still early.
QString captionText(CodexUsagePresentation presentation, const CodexUsageWindow& window, bool hasProjection,
                    bool early)
{
    if (!hasProjection)
        return localizedText(u"Estimate after start");
    if (presentation == CodexUsagePresentation::homeSmall)
        return localizedFormat(u"%@ · avg. pace", {codex_usage_window::durationLabel(window)});
    if (isLarge(presentation))
        return early ? localizedText(u"Early estimate · avg. pace") : localizedText(u"At average pace");
    return early ? localizedText(u"Early average pace") : localizedText(u"At average pace");
}

} // namespace

CodexResetProjectionContent codexResetProjectionContent(const CodexResetProjectionInput& input,
                                                        const VelmoraWidgetColorPreferences& colors)
{
    // The struct's defaults apply wherever the switch assigns nothing: the horizontal cases leave
    // `vertical` false, and the cases other than the small one leave `showsDetail` true.
    CodexResetProjectionContent c;
    const CodexUsagePresentation p = input.presentation;
    const std::int64_t now = input.clockNow;
    const QLocale locale = velmora_language::locale(velmora_language::current());

    switch (p) {
    case CodexUsagePresentation::homeSmall:
        c.vertical = true, c.stackSpacing = 5, c.headlinePointSize = 40, c.budgetPointSize = 11, c.showsDetail = false;
        break;
    case CodexUsagePresentation::homeMedium:
    case CodexUsagePresentation::lockScreen:
        c.stackSpacing = 20, c.headlinePointSize = 32, c.budgetPointSize = 11;
        break;
    case CodexUsagePresentation::homeLarge:
        c.vertical = true, c.stackSpacing = 10, c.headlinePointSize = 44, c.budgetPointSize = 14;
        break;
    case CodexUsagePresentation::homeExtraLarge:
        c.stackSpacing = 20, c.headlinePointSize = 60, c.budgetPointSize = 14;
        break;
    case CodexUsagePresentation::dynamicIsland:
        c.stackSpacing = 12, c.headlinePointSize = 32, c.budgetPointSize = 11;
        break;
    }
    c.detailSpacing = p == CodexUsagePresentation::homeLarge ? 4 : 6;
    c.detailPointSize = p == CodexUsagePresentation::homeExtraLarge ? 14 : 11;
    c.resetTimePointSize = isLarge(p) ? 12 : 11;
    c.titleText = isLarge(p) ? localizedText(u"PROJECTED AT RESET") : localizedText(u"AT RESET");

    const std::optional<CodexUsageWindow> window = codex_reset_projection::window(input.snapshot);
    c.hasWindow = window.has_value();
    // The sizes and the title are already set here, but budget line, caption and rows stay empty,
    // so a reader of the content must allow for empty texts when `hasWindow` is false.
    if (!window) {
        c.headlineText = QStringLiteral("—");
        c.accentColor = colors.usageDisplayColor();
        return c;
    }
    const std::optional<double> ratio = codex_usage_window::paceRatio(*window, now);
    const double elapsed = window->elapsedFraction(now);
    c.headlineText = codex_usage_window::paceRatioText(*window, now);
    // A ratio of exactly 1 lands on the allowance and keeps the usage colour; 1.2 takes the
    // over-pace colour, and so does anything else above 1. A missing ratio also keeps the usage
    // colour.
    c.accentColor = ratio && *ratio > 1 ? colors.overPaceDisplayColor() : colors.usageDisplayColor();

    // The accessible text is taken before the visible one is shortened or replaced, so it keeps
    // the full wording at any size.
    c.budgetAccessibleText = codex_usage_window::budgetText(*window, now);
    if (!ratio) {
        c.budgetText = localizedText(u"Awaiting start");
    } else {
        c.budgetText = c.budgetAccessibleText;
        // Both phrases are looked up in localized form because the budget text is itself for
        // display. Where the localized phrase does not occur in it, `replace` leaves the text as
        // it is.
        if (!isLarge(p))
            c.budgetText.replace(localizedText(u" over budget"), localizedText(u" over"));
    }
    // Less than 5 % of the window counts as early, since dividing by a tiny elapsed share swings
    // widely: 2 % used after 1 % elapsed already projects 200 %. At exactly 0.05 the estimate is
    // no longer early.
    c.captionText = captionText(p, *window, ratio.has_value(), elapsed < 0.05);
    c.captionAccessibleText = codex_usage_window::projectionText(*window, now);

    // The small presentation ends here, with no hint and no rows.
    if (!c.showsDetail)
        return c;
    c.detailHint = localizedText(u"Projected usage is usage so far divided by time elapsed. The estimate changes with your pace.",
                                 VelmoraLanguage::system);
    // The share is not capped here, so a used share of 1.2 is passed on as 120.
    c.rows.append({QStringLiteral("used"), localizedText(u"Used"),
                   locale_format::decimalText(window->usedFraction * 100, locale, 0, 0) + u'%', false});
    c.rows.append({QStringLiteral("elapsed"), localizedText(u"Time elapsed"),
                   locale_format::decimalText(elapsed * 100, locale, 1, 1) + u'%', false});
    c.rows.append({QStringLiteral("resets"), localizedText(u"Resets", VelmoraLanguage::system),
                   locale_format::dateText(window->resetAtEpochSeconds, u"EEEjmm", locale, input.timeZone),
                   true});
    if (isLarge(p)) {
        // Windows are compared by horizon, not by id, so another window with the headline's
        // horizon is left out too. The remaining ones keep the snapshot's order.
        for (const CodexUsageWindow& other : input.snapshot.windows) {
            if (other.horizon == window->horizon)
                continue;
            c.rows.append({other.id(), localizedText(codex_usage_window::durationLabel(other)),
                           localizedFormat(u"%@ at reset", {codex_usage_window::paceRatioText(other, now)}), false});
        }
    }
    return c;
}

namespace {

// The size is a parameter, not read from the content, so that the fitting can try sizes without
// changing the content.
double headlineLine(const CodexResetProjectionContent& c, double size, const VelmoraLineHeight& lineHeight)
{
    return lineHeight(c.headlineText, size, QFont::Bold);
}

// The title, budget line and caption.
double lowerLines(const CodexResetProjectionContent& c, const VelmoraLineHeight& lineHeight)
{
    // Four lines, counting the headline, have three gaps between them: 9 points at the default
    // spacing of 3.
    return lineHeight(c.titleText, 11, QFont::Bold) + lineHeight(c.budgetText, c.budgetPointSize, QFont::DemiBold)
           + lineHeight(c.captionText, 11, QFont::Normal) + 3 * c.columnSpacing;
}

} // namespace

// `lineHeight` is called without a test, so it must be set; the fitting below accepts an unset one
// and then does nothing.
double resetProjectionColumnHeight(const CodexResetProjectionContent& content, const VelmoraLineHeight& lineHeight)
{
    return headlineLine(content, content.headlinePointSize, lineHeight) + lowerLines(content, lineHeight);
}

void fitResetProjectionColumn(CodexResetProjectionContent& content, double height, const VelmoraLineHeight& lineHeight)
{
    if (!lineHeight || !std::isfinite(height) || height <= 0)
        return;
    // The headline gets what the other lines leave: with a height of 100 and 48 for the lower
    // lines, 52. When they alone exceed the height the difference is negative, and the floor of 1
    // still gives the fitting a positive height to aim at.
    const double room = height - lowerLines(content, lineHeight);
    // The result overwrites the starting size. A second call begins at the reduced size and takes
    // the least share of that: 40 points may go down to 14, but a headline already at 20 may go
    // down to 7. Fit freshly built content when the height changes.
    content.headlinePointSize = velmora_text_fit::fittedSize(
        [&](double size) { return headlineLine(content, size, lineHeight); }, std::max(room, 1.0),
        content.headlinePointSize, kResetProjectionHeadlineMinimumScale);
}

} // namespace velmora

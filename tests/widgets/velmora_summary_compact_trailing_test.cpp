/*
 * Checks the compact weekly usage figure at two levels: the model's visibility, text and spoken
 * name for a table of variants and content states, and the QML item's own visibility and text once
 * it is loaded offscreen. The table runs through a single model that is given a variant and then a
 * state before its getters are read, so no result may depend on what the previous row left behind.
 * The QML test sets no content state, so its weekly item has to show the dash.
 */
#include "VelmoraRelay/widgets/velmora_summary_compact_trailing.h"

#include "VelmoraRelay/platform/clock.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>

using namespace velmora;

namespace {

// The argument is the fraction already used, while the tests expect what is left: 0.93 used reads
// as 7% remaining. With nullopt the state still carries a usage snapshot, only without a week
// window, which is spoken differently from having no state.
VelmoraContentState withWeekRemaining(std::optional<double> allowanceUsed)
{
    VelmoraContentStateDetails details;
    CodexUsageSnapshot usage;
    usage.generatedAtEpochSeconds = ManualClock::kDefaultEpochMilliseconds / 1000 - 60;
    if (allowanceUsed)
        usage.allowanceWindows.append({CodexUsageHorizon::week, *allowanceUsed});
    details.usage = usage;
    return VelmoraContentState({}, {}, details);
}

} // namespace

class SummaryCompactTrailing : public velmora::test_support::LanguageTest {};

TEST_F(SummaryCompactTrailing, TheWeeklyUsageFigureAndNothingForOtherVariants)
{
    ManualClock clock;
    VelmoraSummaryCompactTrailingModel model;
    model.setClock(&clock);
    // Variants match by exact case, so "WeeklyUsageWidget" shows nothing even though its state
    // holds usage.
    const struct {
        QString variant;
        std::optional<VelmoraContentState> state;
        bool shows;
        QString text;
        QString spoken;
    } rows[] = {
        {"weeklyUsageWidget", withWeekRemaining(0.93), true, "7%", "7 percent remaining, reset timing unavailable"},
        {"weeklyUsageWidget", withWeekRemaining(std::nullopt), true, "—", "weekly usage is unavailable"},
        {"weeklyUsageWidget", std::nullopt, true, "—", "waiting for usage from your computer"},
        {"dashboard", withWeekRemaining(0.5), false, "", ""},
        {"chatRecencyWidget", withWeekRemaining(0.5), false, "", ""},
        {"WeeklyUsageWidget", withWeekRemaining(0.5), false, "", ""},
    };
    for (const auto& row : rows) {
        model.setVariant(row.variant);
        model.setContentState(row.state);
        EXPECT_EQ(model.showsFigure(), row.shows) << row.variant.toStdString();
        EXPECT_EQ(model.text(), row.text) << row.variant.toStdString();
        EXPECT_EQ(model.accessibleName(), row.spoken) << row.variant.toStdString();
    }
}

TEST_F(SummaryCompactTrailing, TheViewShowsTheFigureOnlyForWeeklyUsage)
{
    velmora::testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets
Rectangle {
    color: VelmoraPalette.canvas
    Row {
        x: 8; y: 8; spacing: 12
        VelmoraSummaryCompactTrailing { objectName: "weekly"; variant: "weeklyUsageWidget" }
        VelmoraSummaryCompactTrailing { objectName: "other"; variant: "beacon" }
    }
}
)",
                                {}, QSize(120, 32)))
        << view.errors().join(u'\n').toStdString();
    QCoreApplication::processEvents();
    auto* weekly = view.find(QStringLiteral("weekly"));
    auto* other = view.find(QStringLiteral("other"));
    ASSERT_TRUE(weekly && other);
    view.saveScreenshot(QStringLiteral("glance_summary_compact_trailing"));
    EXPECT_TRUE(weekly->isVisible());
    EXPECT_EQ(weekly->property("text").toString(), QStringLiteral("—"));
    EXPECT_FALSE(other->isVisible());
}

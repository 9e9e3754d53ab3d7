/*
 * Pins down how an overview layout is read from its stored JSON, written back and changed. Reading
 * either gives up on the text and returns the default layout, or resolves aliases and older spans,
 * fills in absent surfaces from the catalog, sorts the entries and renumbers them from 0. The
 * tests send short JSON texts through read and look at the result with describe and entry; the
 * later ones call the mutations and the span fitting on a layout in memory. A layout that was read
 * holds 18 entries, one per surface, with order equal to the index.
 */
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velmora {
namespace {

class OverviewSurfaceLayout : public test_support::LanguageTest {};

using Layout = VelmoraOverviewSurfaceLayout;
using ID = VelmoraSurfaceID;
using S = VelmoraOverviewSpan;

// "surface:span" of each entry in order, with a "-" after hidden ones.
QStringList describe(const Layout& layout)
{
    QStringList out;
    for (const auto& e : layout.entries)
        out << rawValue(e.surfaceID) + QLatin1Char(':') + rawValue(e.span) + (e.isVisible ? QString() : QStringLiteral("-"));
    return out;
}

// The pointer leads into layout.entries, so it holds just while that layout lives and its entries
// aren't changed. It is null when the surface has no entry; callers here follow it unchecked
// because reading fills in the surfaces a text leaves out.
const Layout::Entry* entry(const Layout& layout, ID id)
{
    for (const auto& e : layout.entries) {
        if (e.surfaceID == id)
            return &e;
    }
    return nullptr;
}

Layout read(const char* text) { return Layout::fromEncodedString(QString::fromUtf8(text)); }

TEST_F(OverviewSurfaceLayout, TheDefaultLayoutShowsEverySurfaceInItsFixedOrder)
{
    const Layout layout = Layout::defaultLayout();
    EXPECT_EQ(layout.version, 7);
    EXPECT_TRUE(layout.isHeroVisible);
    EXPECT_EQ(layout.heroAllowance, VelmoraOverviewHeroAllowance::weekly);
    EXPECT_EQ(describe(layout),
              QStringList({"daily-budget:wide", "reset-guidance:wide", "weekly-usage:small", "active-agents:small",
                           "beacon:small", "pace-compare:small", "beacon-times:small", "billing-heatmap:small",
                           "runway:small", "chat-recency:small", "reset-projection:small", "orbit-budget:small",
                           "ration-grid:small", "reset-signal:small", "reset-credits:small",
                           "reset-credit-expiry:small", "race-to-reset:small", "work-value:small"}));
    // order is the field that is stored and sorted by, so it has to agree with the position in the
    // list. The same rule is checked again after reading and after moving.
    for (qsizetype i = 0; i < layout.entries.size(); ++i)
        EXPECT_EQ(layout.entries[i].order, i);
    // Reading back what was written must give an equal layout, hero settings included; otherwise a
    // layout would drift with each save.
    EXPECT_EQ(Layout::fromEncodedString(layout.encodedString()), layout);
    // The two defaults stay different after normalizing: this one shows 18 cards, the catalog's
    // shows 6.
    EXPECT_NE(Layout::catalogDefaultLayout().normalized(), layout);
}

TEST_F(OverviewSurfaceLayout, TheCatalogDefaultShowsTheSixDefaultSurfaces)
{
    QStringList visible;
    for (const auto& e : Layout::catalogDefaultLayout().visibleEntries())
        visible << rawValue(e.surfaceID);
    EXPECT_EQ(visible, QStringList({"daily-budget", "active-agents", "pace-compare", "billing-heatmap", "runway",
                                    "chat-recency"}));
}

TEST_F(OverviewSurfaceLayout, UnreadableStringsGiveTheDefaultLayout)
{
    // One bad value spoils the whole text and not just its entry: an unknown span, a missing
    // isVisible, a hero flag or a version given as a string. An unknown surfaceID is treated more
    // mildly, as a test further down shows.
    for (const char* text : {"", "null", "{}", "[]", "not json", R"({"version":7})",
                             R"({"version":7,"entries":[{"surfaceID":"runway","order":0,"span":"huge","isVisible":true}]})",
                             R"({"version":7,"entries":[{"surfaceID":"runway","order":0,"span":"small"}]})",
                             R"({"version":7,"isHeroVisible":"yes","entries":[]})",
                             R"({"version":"7","entries":[]})"})
        EXPECT_EQ(read(text), Layout::defaultLayout()) << text;
    // No stored value at all is handled like an unreadable one.
    EXPECT_EQ(Layout::fromEncodedString(std::nullopt), Layout::defaultLayout());
}

TEST_F(OverviewSurfaceLayout, AnUnknownAllowanceReadsAsWeeklyAndSpoilsNothing)
{
    // The values are pieces of JSON pasted in as they are: an unknown word with its quotes, a
    // number, null and an object. The hidden hero and the large span differ from the default
    // layout, so they prove that the rest of the text was kept.
    for (const char* allowance : {R"("sometimes")", "3", "null", R"({"a":1})"}) {
        const std::string text = std::string(R"({"version":7,"isHeroVisible":false,"heroAllowance":)") + allowance +
                                 R"(,"entries":[{"surfaceID":"runway","order":0,"span":"large","isVisible":true}]})";
        const Layout layout = read(text.c_str());
        EXPECT_FALSE(layout.isHeroVisible) << allowance;
        EXPECT_EQ(layout.heroAllowance, VelmoraOverviewHeroAllowance::weekly);
        EXPECT_EQ(entry(layout, ID::runway)->span, S::large);
    }
    // An empty entries array can be read, unlike a missing one, so the allowance stored beside it
    // survives.
    EXPECT_EQ(read(R"({"version":7,"heroAllowance":"both","entries":[]})").heroAllowance, VelmoraOverviewHeroAllowance::both);
}

TEST_F(OverviewSurfaceLayout, AliasesResolveAndTheLowerOrderWins)
{
    // The alias chat-times is resolved to active-agents while reading, so no entry is kept under
    // the alias and the next save writes the surface's own name.
    const Layout alias = read(R"({"version":7,"entries":[{"surfaceID":"chat-times","order":0,"span":"medium","isVisible":true}]})");
    EXPECT_EQ(entry(alias, ID::activeAgents)->span, S::medium);
    EXPECT_TRUE(alias.encodedString().contains(QStringLiteral(R"("surfaceID":"active-agents")")));
    EXPECT_FALSE(alias.encodedString().contains(QStringLiteral("chat-times")));

    // Both entries mean the same surface. Order 2 beats order 4 although it comes second in the
    // text, so span and visibility are taken from it: large and hidden. The loser is dropped,
    // which keeps the count at 18.
    const Layout both = read(R"({"version":7,"entries":[
        {"surfaceID":"active-agents","order":4,"span":"small","isVisible":true},
        {"surfaceID":"chat-times","order":2,"span":"large","isVisible":false}]})");
    EXPECT_EQ(entry(both, ID::activeAgents)->span, S::large);
    EXPECT_FALSE(entry(both, ID::activeAgents)->isVisible);
    EXPECT_EQ(both.entries.size(), 18);
}

TEST_F(OverviewSurfaceLayout, UnknownSurfacesAreDroppedAndTheRestRenumbered)
{
    const Layout layout = read(R"({"version":7,"entries":[
        {"surfaceID":"runway","order":0,"span":"small","isVisible":true},
        {"surfaceID":"no-such-surface","order":1,"span":"small","isVisible":true},
        {"surfaceID":"beacon","order":2,"span":"small","isVisible":true}]})");
    ASSERT_EQ(layout.entries.size(), 18);
    for (qsizetype i = 0; i < layout.entries.size(); ++i)
        EXPECT_EQ(layout.entries[i].order, i);
    EXPECT_EQ(layout.entries[0].surfaceID, ID::runway);
    // Weekly usage's default order 0 ties with runway's stored 0; the identifier breaks the tie.
    EXPECT_EQ(layout.entries[1].surfaceID, ID::weeklyUsage);
    // beacon's stored 2 comes after runway's 0 and weekly usage's 0, so it takes index 2; the
    // unknown surface's order 1 leaves no gap.
    EXPECT_EQ(layout.entries[2].surfaceID, ID::beacon);
}

TEST_F(OverviewSurfaceLayout, OlderLayoutsShowWeeklyUsageAsTheHeroBand)
{
    // A version 6 text with no isHeroVisible: the visible weekly usage card with span hero is
    // turned into the hero band. The hero is shown, the card itself becomes hidden, and its span
    // changes to wide.
    const char* v6 = R"({"version":6,"entries":[{"surfaceID":"weekly-usage","order":0,"span":"hero","isVisible":true}]})";
    const Layout legacy = read(v6);
    EXPECT_TRUE(legacy.isHeroVisible);
    EXPECT_FALSE(entry(legacy, ID::weeklyUsage)->isVisible);
    EXPECT_EQ(entry(legacy, ID::weeklyUsage)->span, S::wide);

    // A stored isHeroVisible switches that conversion off: false is kept and the card stays
    // visible. The span still goes from hero to wide, as that step doesn't depend on the hero
    // flag.
    const Layout stored = read(R"({"version":6,"isHeroVisible":false,"entries":[{"surfaceID":"weekly-usage","order":0,"span":"hero","isVisible":true}]})");
    EXPECT_FALSE(stored.isHeroVisible);
    EXPECT_TRUE(entry(stored, ID::weeklyUsage)->isVisible);
    EXPECT_EQ(entry(stored, ID::weeklyUsage)->span, S::wide);

    // Without a stored hero visibility the weekly usage card's visibility stands in for it.
    const Layout hidden = read(R"({"version":7,"entries":[{"surfaceID":"weekly-usage","order":0,"span":"small","isVisible":false}]})");
    EXPECT_FALSE(hidden.isHeroVisible);
}

TEST_F(OverviewSurfaceLayout, VersionSixSpansAreMappedAndDisallowedSpansFallBack)
{
    struct Case {
        int version;
        const char* span;
        S expected;
    };
    // "primary" gives what "extraLarge" gives: extraLarge in version 7, wide in version 6. "hero"
    // becomes wide in version 6; in version 7 it isn't allowed for runway, which falls back to
    // small, the span it has in the default layout.
    const Case cases[] = {
        {6, "extraLarge", S::wide}, {7, "extraLarge", S::extraLarge}, {6, "hero", S::wide},
        {7, "hero", S::small},      {7, "primary", S::extraLarge},    {6, "primary", S::wide},
        {6, "medium", S::medium},
    };
    for (const Case& c : cases) {
        // The version is pasted in without quotes, since a version given as a string would make
        // the whole text unreadable and every case would see the default layout.
        const std::string text = "{\"version\":" + std::to_string(c.version) +
                                 R"(,"isHeroVisible":true,"entries":[{"surfaceID":"runway","order":0,"span":")" + c.span +
                                 R"(","isVisible":true}]})";
        // The layout from read is a temporary that lives to the end of this statement, so the
        // pointer from entry has to be used here and can't be kept.
        EXPECT_EQ(entry(read(text.c_str()), ID::runway)->span, c.expected) << c.version << " " << c.span;
    }
}

TEST_F(OverviewSurfaceLayout, StoredOrdersMixWithCatalogDefaultsBeforeRenumbering)
{
    const Layout layout = read(R"({"version":7,"isHeroVisible":true,"entries":[
        {"surfaceID":"runway","order":5,"span":"small","isVisible":true},
        {"surfaceID":"beacon","order":5,"span":"small","isVisible":true},
        {"surfaceID":"ration-grid","order":-3,"span":"small","isVisible":true}]})");
    const QStringList order = describe(layout);
    // Sorted by order: ration-grid −3, weekly-usage with its catalog order 0, then beacon and
    // runway, both 5, with the identifier deciding the tie. weekly-usage isn't in the text, so its
    // span and its hidden state come from the catalog.
    EXPECT_EQ(order.mid(0, 4), QStringList({"ration-grid:small", "weekly-usage:wide-", "beacon:small", "runway:small"}));
    for (qsizetype i = 0; i < layout.entries.size(); ++i)
        EXPECT_EQ(layout.entries[i].order, i);

    // A surface missing from orders 0..16 arrives at its default order, 170: last.
    Layout full = Layout::defaultLayout();
    // Leaves 17 entries to be written, so the reader has to supply the missing surface by itself.
    full.entries.removeIf([](const Layout::Entry& e) { return e.surfaceID == ID::workValue; });
    const Layout back = Layout::fromEncodedString(full.encodedString());
    EXPECT_EQ(back.entries.back().surfaceID, ID::workValue);
}

TEST_F(OverviewSurfaceLayout, TheStoredFormIsCompactInTableOrder)
{
    Layout layout = Layout::defaultLayout();
    const QString text = layout.encodedString();
    // The prefix fixes the order of the keys as well as their values. QJsonObject keeps its keys
    // sorted by name, which would not put version first, so writing through it would break this
    // form.
    EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"version":7,"isHeroVisible":true,"heroAllowance":"weekly","entries":[{"surfaceID":"daily-budget","order":0,"span":"wide","isVisible":true},)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char(' ')));
}

TEST_F(OverviewSurfaceLayout, MutationsChangeOnlyWhatTheyMay)
{
    Layout layout = Layout::defaultLayout();
    const Layout before = layout;
    // runway doesn't allow hero, so the call leaves the layout as it was; it doesn't pick another
    // span in its place, as reading does.
    layout.setSpan(S::hero, ID::runway);
    EXPECT_EQ(layout, before);
    // Hidden first, to show that a hidden entry can be resized and that resizing doesn't bring it
    // back.
    layout.setVisible(false, ID::runway);
    layout.setSpan(S::large, ID::runway);
    EXPECT_EQ(entry(layout, ID::runway)->span, S::large);
    EXPECT_FALSE(entry(layout, ID::runway)->isVisible);

    // An alias finds its surface's descriptor, but the layout holds no entry under the alias.
    const Layout aliasBefore = layout;
    layout.setSpan(S::medium, ID::chatTimes);
    EXPECT_EQ(layout, aliasBefore);

    // Moving with no target, or a target without an entry, goes to the very end.
    layout.moveSurface(ID::dailyBudget, std::nullopt);
    EXPECT_EQ(layout.entries.back().surfaceID, ID::dailyBudget);
    layout.moveSurface(ID::beacon, ID::chatTimes);
    EXPECT_EQ(layout.entries.back().surfaceID, ID::beacon);
    // With a target that has an entry, the surface lands directly before it: the list now starts
    // reset-guidance, beacon, weekly-usage. So weekly below is at index 2 and stepping back one is
    // valid.
    layout.moveSurface(ID::beacon, ID::weeklyUsage);
    const auto weekly = std::find_if(layout.entries.cbegin(), layout.entries.cend(),
                                     [](const auto& e) { return e.surfaceID == ID::weeklyUsage; });
    EXPECT_EQ((weekly - 1)->surfaceID, ID::beacon);
    // A move has to renumber, because the next read sorts by order and stale numbers would undo
    // it.
    for (qsizetype i = 0; i < layout.entries.size(); ++i)
        EXPECT_EQ(layout.entries[i].order, i);

    EXPECT_TRUE(layout.hasSpan(S::large, ID::runway));
    EXPECT_FALSE(layout.hasSpan(S::large, ID::chatTimes));
}

TEST_F(OverviewSurfaceLayout, ResizeOrderIsSmallToExtraLargeWithoutHero)
{
    // The order of the argument doesn't matter; the result follows one fixed sequence in which
    // wide comes after large. hero is left out, even if that leaves nothing, and a span given
    // twice appears once.
    EXPECT_EQ(Layout::resizeOrderedSpans({S::extraLarge, S::wide, S::large, S::medium, S::small}),
              (QList<S>{S::small, S::medium, S::large, S::wide, S::extraLarge}));
    EXPECT_EQ(Layout::resizeOrderedSpans({S::hero}), QList<S>{});
    EXPECT_EQ(Layout::resizeOrderedSpans({S::wide, S::small, S::wide}), (QList<S>{S::small, S::wide}));
}

TEST_F(OverviewSurfaceLayout, FittingSpansKeepsWhatFitsAndOtherwiseTakesTheFirstAllowedSpanThatDoes)
{
    Layout layout = Layout::defaultLayout();
    // With 144-point cells every span fits at every column count.
    for (double width : {144.0, 300.0, 456.0, 612.0, 768.0, 924.0})
        EXPECT_EQ(layout.fittingSpans(width, 144), layout.normalized()) << width;
    // Smaller cells: a small card matches no rule of its own and becomes extraLarge.
    const Layout fitted = layout.fittingSpans(700, 100);
    EXPECT_EQ(entry(fitted, ID::runway)->span, S::extraLarge);
    // Fitting changes spans and keeps the entries, so no surface is lost on a narrow page.
    EXPECT_EQ(fitted.entries.size(), 18);
}

} // namespace
} // namespace velmora

/*
 * Checks the tabs and settings sections of the main window against tables written out by hand:
 * order, raw value, title, symbol name and, for sections, search keywords. Raw values are the
 * stored form, and the tests turn them back into enum values in two ways: exactly through
 * fromRawValue, or through restoredTab and currentSection, which replace unusable text with a
 * default page. Titles follow the application language held in the stores, so the tests that read
 * titles create a MainWindowStores first. The section search tests go through one helper that runs
 * every section past the same search text.
 */
#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "main_window_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The main window keeps its tab as this raw text under macWindowTab. Changing a raw value
// therefore makes an already stored choice unreadable, and the next restore falls back to the
// overview.
TEST(VelmoraMacWindowTabTest, RawValuesTitlesAndSymbolsInDeclarationOrder)
{
    test_support::MainWindowStores stores;
    struct Row {
        VelmoraMacWindowTab tab;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    // Raw value and title are separate: board is stored as "board" but titled "Kanban". A symbol
    // does not identify a tab either, since tidewarden and duzav share one.
    const Row rows[] = {
        {VelmoraMacWindowTab::overview, "overview", "Overview", "cloud.sun.fill"},
        {VelmoraMacWindowTab::surfaces, "surfaces", "Surfaces", "square.grid.2x2.fill"},
        {VelmoraMacWindowTab::tidewarden, "tidewarden", "Tidewarden", "arrow.triangle.branch"},
        {VelmoraMacWindowTab::board, "board", "Kanban", "rectangle.3.group.fill"},
        {VelmoraMacWindowTab::duzav, "duzav", "Duzav", "arrow.triangle.branch"},
        {VelmoraMacWindowTab::settings, "settings", "Settings", "gearshape.fill"},
    };
    // Stops the test on a wrong count, because the loop below indexes allCases() up to 5 and would
    // read past the end of a shorter list.
    ASSERT_EQ(velmora_mac_window_tab::allCases().size(), 6);
    for (int i = 0; i < 6; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(velmora_mac_window_tab::allCases()[i], row.tab);
        EXPECT_EQ(rawValue(row.tab), QLatin1String(row.raw));
        EXPECT_EQ(velmora_mac_window_tab::fromRawValue(QString::fromLatin1(row.raw)), row.tab);
        EXPECT_EQ(velmora_mac_window_tab::title(row.tab), QLatin1String(row.title));
        EXPECT_EQ(velmora_mac_window_tab::systemImage(row.tab), QLatin1String(row.symbol));
    }
}

// Being a valid raw value is not enough to be restored. "board" and "duzav" belong to declared
// tabs, yet both come back as the overview, so four of the six tabs survive a restart.
TEST(VelmoraMacWindowTabTest, RestoredTabIsAlwaysOneOfTheFourPages)
{
    struct Case {
        const char* stored;
        VelmoraMacWindowTab shown;
    };
    // Nothing is trimmed or repaired before the comparison: one leading space or a trailing line
    // break already leads to the overview. "kanban" fails as well, being the title of board and
    // not its raw value.
    const Case cases[] = {
        {"overview", VelmoraMacWindowTab::overview},     {"surfaces", VelmoraMacWindowTab::surfaces},
        {"tidewarden", VelmoraMacWindowTab::tidewarden}, {"settings", VelmoraMacWindowTab::settings},
        {"board", VelmoraMacWindowTab::overview},        {"duzav", VelmoraMacWindowTab::overview},
        // Matching is exact and case-sensitive.
        {"Settings", VelmoraMacWindowTab::overview},     {"OVERVIEW", VelmoraMacWindowTab::overview},
        {"", VelmoraMacWindowTab::overview},             {" settings", VelmoraMacWindowTab::overview},
        {"surfaces\n", VelmoraMacWindowTab::overview},   {"kanban", VelmoraMacWindowTab::overview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(velmora_mac_window_tab::restoredTab(QString::fromUtf8(c.stored)), c.shown);
    }
}

TEST(VelmoraMacSettingsSectionTest, RawValuesTitlesAndSymbols)
{
    test_support::MainWindowStores stores;
    struct Row {
        VelmoraMacSettingsSection section;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    // The section stored as "relay" is shown to the user as "Devices", so code that stores or
    // looks up a section has to use the raw value.
    const Row rows[] = {
        {VelmoraMacSettingsSection::general, "general", "General", "gearshape"},
        {VelmoraMacSettingsSection::account, "account", "Account", "person.crop.circle"},
        {VelmoraMacSettingsSection::relay, "relay", "Devices", "laptopcomputer.and.iphone"},
        {VelmoraMacSettingsSection::agents, "agents", "Agents", "terminal.fill"},
        {VelmoraMacSettingsSection::notch, "notch", "Notch", "macbook"},
        {VelmoraMacSettingsSection::worktrees, "worktrees", "Worktrees", "arrow.triangle.branch"},
        {VelmoraMacSettingsSection::appearance, "appearance", "Appearance", "paintpalette"},
    };
    ASSERT_EQ(velmora_mac_settings_section::allCases().size(), 7);
    for (int i = 0; i < 7; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(velmora_mac_settings_section::allCases()[i], row.section);
        EXPECT_EQ(rawValue(row.section), QLatin1String(row.raw));
        EXPECT_EQ(velmora_mac_settings_section::fromRawValue(QString::fromLatin1(row.raw)), row.section);
        EXPECT_EQ(velmora_mac_settings_section::title(row.section), QLatin1String(row.title));
        EXPECT_EQ(velmora_mac_settings_section::systemImage(row.section), QLatin1String(row.symbol));
    }
    // The account list is compared whole, the next two by length. Adding or removing a keyword for
    // agents or appearance means updating 13 or 15 here.
    EXPECT_EQ(velmora_mac_settings_section::searchKeywords(VelmoraMacSettingsSection::account),
              QStringList{u"sign in"_qs});
    EXPECT_EQ(velmora_mac_settings_section::searchKeywords(VelmoraMacSettingsSection::agents).size(), 13);
    EXPECT_EQ(velmora_mac_settings_section::searchKeywords(VelmoraMacSettingsSection::appearance).size(), 15);
    // This keyword is what lets a search for "tidewarden" find the section, whose title is
    // "Worktrees".
    EXPECT_EQ(velmora_mac_settings_section::searchKeywords(VelmoraMacSettingsSection::worktrees).first(), u"Tidewarden");
}

// The fallback is relay, although general is the first section declared. The "General" row shows
// that a title is not accepted as stored text: it gives relay, not general. "devices" and
// "Devices" also end at relay, which is where unknown text goes anyway.
TEST(VelmoraMacSettingsSectionTest, AStoredTextThatIsNoSectionShowsTheDevicesSection)
{
    const std::pair<const char*, VelmoraMacSettingsSection> cases[] = {
        {"account", VelmoraMacSettingsSection::account}, {"appearance", VelmoraMacSettingsSection::appearance},
        {"relay", VelmoraMacSettingsSection::relay},     {"devices", VelmoraMacSettingsSection::relay},
        {"Devices", VelmoraMacSettingsSection::relay},   {"", VelmoraMacSettingsSection::relay},
        {"General", VelmoraMacSettingsSection::relay},   {"notch ", VelmoraMacSettingsSection::relay},
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(velmora_mac_settings_section::currentSection(QString::fromUtf8(stored)), shown);
    }
}

// Collects raw values in declaration order. The lists are compared element by element, so expected
// results must keep that order too: "sign" has to give account before relay.
QStringList matchingSections(const QString& search)
{
    QStringList found;
    for (VelmoraMacSettingsSection section : velmora_mac_settings_section::allCases()) {
        if (velmora_mac_settings_section::matches(section, search))
            found << rawValue(section);
    }
    return found;
}

TEST(VelmoraMacSettingsSectionTest, SearchMatchesTitleAndKeywordsAsOneText)
{
    test_support::MainWindowStores stores;
    const QStringList all{u"general"_qs, u"account"_qs, u"relay"_qs,     u"agents"_qs,
                          u"notch"_qs,   u"worktrees"_qs, u"appearance"_qs};
    struct Case {
        const char* search;
        QStringList sections;
    };
    // The search text is trimmed and compared without regard to case, so blank text matches every
    // section. Title and keywords are joined by spaces, which is why "devices mac" is found
    // although it starts in the title of relay and ends in its first keyword.
    const Case cases[] = {
        {"", all},
        {"   \n\t ", all},
        {"sign", {u"account"_qs, u"relay"_qs}},
        {"dev", {u"relay"_qs}},
        {"DEVICES", {u"relay"_qs}},
        {"  tidewarden  ", {u"worktrees"_qs}},
        {"mac", {u"relay"_qs, u"notch"_qs}},
        {"show", {u"notch"_qs}},
        // Across the title and the first keyword, and across two keywords.
        {"devices mac", {u"relay"_qs}},
        {"shelf show", {u"notch"_qs}},
        {"general language", {u"general"_qs}},
        // No word boundaries: "ess" ends "access" and "earan" is inside "appearance".
        {"ess", {u"agents"_qs}},
        {"earan", {u"appearance"_qs}},
        {"nothing like this", {}},
        // No diacritic folding.
        {"devicés", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // Read as UTF-8 because of "devicés": decoded as Latin-1, its é would become two other
        // characters, and the row would no longer test an accented letter.
        EXPECT_EQ(matchingSections(QString::fromUtf8(c.search)), c.sections);
    }
}

TEST(VelmoraMacSettingsSectionTest, TitlesAreMatchedInTheApplicationLanguageAndKeywordsStayEnglish)
{
    test_support::MainWindowStores stores;
    (void)stores.standard->set(QStringLiteral("appLanguage"), QStringLiteral("ja"));
    EXPECT_EQ(velmora_mac_settings_section::title(VelmoraMacSettingsSection::relay), QStringLiteral("デバイス"));
    EXPECT_EQ(velmora_mac_window_tab::title(VelmoraMacWindowTab::settings), QStringLiteral("設定"));
    // Used as they stand in every language.
    EXPECT_EQ(velmora_mac_settings_section::title(VelmoraMacSettingsSection::worktrees), QStringLiteral("Worktrees"));
    EXPECT_EQ(velmora_mac_window_tab::title(VelmoraMacWindowTab::tidewarden), QStringLiteral("Tidewarden"));
    // The Japanese title has taken the place of the English one in the searched text, so it finds
    // relay just as "Devices" does in English.
    EXPECT_EQ(matchingSections(QStringLiteral("デバイス")), QStringList{u"relay"_qs});
    // The English title is not searched any more, but the English keywords still are.
    EXPECT_EQ(matchingSections(QStringLiteral("appearance")), QStringList{});
    EXPECT_EQ(matchingSections(QStringLiteral("wallpaper")), QStringList{u"appearance"_qs});
    // The title no longer contains this word, so the match has to come from the keywords of relay.
    EXPECT_EQ(matchingSections(QStringLiteral("devices")), QStringList{u"relay"_qs});
}

TEST(VelmoraMacWindowTabTest, EverySymbolOfTheTabsAndSectionsHasABundledIcon)
{
    // Starts with a symbol that belongs to no tab or section, giving 1 + 6 + 7 = 14 names. Repeats
    // stay in the list: "arrow.triangle.branch" is checked three times.
    QStringList names{u"sidebar.left"_qs};
    for (VelmoraMacWindowTab tab : velmora_mac_window_tab::allCases())
        names << velmora_mac_window_tab::systemImage(tab);
    for (VelmoraMacSettingsSection section : velmora_mac_settings_section::allCases())
        names << velmora_mac_settings_section::systemImage(section);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Two separate steps can fail: the symbol name may have no icon file assigned, or the
        // assigned file may be absent from the embedded resources. Each has its own message.
        EXPECT_TRUE(velmora_symbol_image::iconFile(name).has_value()) << "no icon is mapped";
        EXPECT_TRUE(QFile::exists(velmora_symbol_image::resourcePath(name))) << "the mapped icon is not embedded";
    }
}

} // namespace

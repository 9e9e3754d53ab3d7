/*
 * Checks how a card layout is decoded from stored JSON text, queried per field and per corner, and
 * written back. A layout stores entries for changed fields, and lookups fill in a built-in default
 * for a field without an entry, so most tests compare a decoded text with either an explicit
 * placement or the empty layout. Field order matters throughout: the lists of cases fix the order
 * in which fields appear in a corner. The first two tests pin names and symbols, and the later
 * ones cover defaults, text sizes, the older border flag, refused texts and round trips.
 */
#include "VelmoraRelay/board/velmora_worktree_card_layout.h"
#include "VelmoraRelay/platform/json.h"

#include "board/board_fixtures.h"
#include "model/english_language_scope.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Field = VelmoraWorktreeCardField;
using Corner = VelmoraWorktreeCardCorner;
using Icon = VelmoraWorktreeCardIcon;
using Layout = VelmoraWorktreeCardLayout;

Layout decode(const char* text) { return Layout::fromEncodedString(QString::fromUtf8(text)); }

// Reads encoded text as plain JSON, apart from the layout decoder, so a test can see which keys
// were really written and not just what the decoder makes of them. The text must be a JSON object.
boost::json::object parsed(const QString& text) { return json::parse(text.toUtf8()).value().as_object(); }

} // namespace

TEST(VelmoraWorktreeCardLayoutTest, EnumerationsTitlesAndRawStrings)
{
    // The titles below are compared with English literals, so the language has to be fixed for the
    // length of the test.
    test_support::EnglishLanguageScope english;
    struct FieldRow {
        const char* raw;
        const char* title;
        bool visible;
    };
    // Rows stand in the same order as allCases(), since the loop pairs them by index. The last
    // column is the default visibility: worktree, branch, size and facts are shown, the other
    // eight are hidden.
    const FieldRow fields[] = {
        {"worktree", "Worktree path", true},          {"branch", "Branch / detached HEAD", true},
        {"size", "Disk size", true},                  {"taskTitles", "Matching Codex task titles", false},
        {"commit", "HEAD commit", false},             {"commitDate", "Last commit date", false},
        {"changes", "Change counts", false},          {"upstream", "Upstream branch", false},
        {"retainingRef", "Retaining reference", false}, {"location", "Scan-relative location", false},
        {"facts", "Worktree status", true},           {"reason", "Scanner reason", false},
    };
    const auto& all = velmora_worktree_card_field::allCases();
    // Stops the test on a count mismatch, because the loop indexes both lists with the same i and
    // would otherwise read past the shorter one.
    ASSERT_EQ(all.size(), qsizetype(std::size(fields)));
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(fields[i].raw);
        EXPECT_EQ(rawValue(all[qsizetype(i)]), QLatin1String(fields[i].raw));
        EXPECT_EQ(velmora_worktree_card_field::fromRawValue(QString::fromLatin1(fields[i].raw)), all[qsizetype(i)]);
        EXPECT_EQ(velmora_worktree_card_field::title(all[qsizetype(i)]), QLatin1String(fields[i].title));
        EXPECT_FALSE(velmora_worktree_card_field::explanation(all[qsizetype(i)]).isEmpty());
        EXPECT_EQ(velmora_worktree_card_field::isVisibleByDefault(all[qsizetype(i)]), fields[i].visible);
    }
    EXPECT_EQ(velmora_worktree_card_field::explanation(Field::location),
              u"Configured folder name plus the worktree's relative path. No absolute path is sent to other devices.");
    // Lookup is case-sensitive: "worktree" is a field, "Worktree" gives no value.
    EXPECT_FALSE(velmora_worktree_card_field::fromRawValue(u"Worktree"));

    const char* corners[][2] = {{"topLeft", "Top left"}, {"topRight", "Top right"}, {"center", "Center"},
                                {"bottomLeft", "Bottom left"}, {"bottomRight", "Bottom right"}};
    for (qsizetype i = 0; i < 5; ++i) {
        const Corner c = velmora_worktree_card_corner::allCases()[i];
        EXPECT_EQ(rawValue(c), QLatin1String(corners[i][0]));
        EXPECT_EQ(velmora_worktree_card_corner::title(c), QLatin1String(corners[i][1]));
        // Trailing means the two right-hand corners; the center counts as not trailing.
        EXPECT_EQ(velmora_worktree_card_corner::isTrailing(c), c == Corner::topRight || c == Corner::bottomRight);
    }
    // Columns are raw string, title and short title. For column the two titles agree, while the
    // widget sizes drop the word "widget" in the short one.
    const char* sizes[][3] = {{"column", "Standard", "Standard"}, {"widgetSmall", "Small widget", "Small"},
                              {"widgetWide", "Wide widget", "Wide"}};
    for (qsizetype i = 0; i < 3; ++i) {
        const auto s = velmora_worktree_card_size::allCases()[i];
        EXPECT_EQ(rawValue(s), QLatin1String(sizes[i][0]));
        EXPECT_EQ(velmora_worktree_card_size::title(s), QLatin1String(sizes[i][1]));
        EXPECT_EQ(velmora_worktree_card_size::shortTitle(s), QLatin1String(sizes[i][2]));
    }
}

TEST(VelmoraWorktreeCardLayoutTest, IconSymbols)
{
    test_support::EnglishLanguageScope english;
    struct Row {
        Icon icon;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    // A null symbol marks an icon that draws none. For automatic this holds because the loop asks
    // about the size field; other fields can give it a symbol, as the checks after the loop show.
    const Row rows[] = {
        {Icon::automatic, "automatic", "Default", nullptr}, {Icon::none, "none", "None", nullptr},
        {Icon::branch, "branch", "Branch", "arrow.triangle.branch"}, {Icon::folder, "folder", "Folder", "folder"},
        {Icon::terminal, "terminal", "Terminal", "terminal"},     {Icon::clock, "clock", "Clock", "clock"},
        {Icon::calendar, "calendar", "Calendar", "calendar"},     {Icon::link, "link", "Link", "link"},
        {Icon::storage, "storage", "Storage", "internaldrive"},   {Icon::info, "info", "Info", "info.circle"},
    };
    ASSERT_EQ(velmora_worktree_card_icon::allCases().size(), qsizetype(std::size(rows)));
    for (const Row& r : rows) {
        EXPECT_EQ(rawValue(r.icon), QLatin1String(r.raw));
        EXPECT_EQ(velmora_worktree_card_icon::title(r.icon), QLatin1String(r.title));
        // The chosen icons ignore the field and the HEAD state; automatic on the size field is none.
        const auto symbol = velmora_worktree_card_icon::symbolName(r.icon, Field::size, true);
        // The null pointer is turned into an absent optional first, so "no symbol" is told apart
        // from an empty symbol name.
        EXPECT_EQ(symbol, r.symbol ? std::optional<QString>(QLatin1String(r.symbol)) : std::nullopt) << r.raw;
    }
    using velmora_worktree_card_icon::symbolName;
    // With automatic the field decides, and for branch the flag does too: false gives arrow.branch
    // and true gives arrow.triangle.branch, which is also what worktree gets with false. Commit
    // has no symbol of its own.
    EXPECT_EQ(symbolName(Icon::automatic, Field::branch, false), u"arrow.branch");
    EXPECT_EQ(symbolName(Icon::automatic, Field::branch, true), u"arrow.triangle.branch");
    EXPECT_EQ(symbolName(Icon::automatic, Field::worktree, false), u"arrow.triangle.branch");
    EXPECT_EQ(symbolName(Icon::automatic, Field::commit, false), std::nullopt);
}

TEST(VelmoraWorktreeCardLayoutTest, EmptyTextIsTheDefaultLayout)
{
    const Layout layout = decode("");
    EXPECT_EQ(layout, Layout{});
    // Defaults are not copied into the map. It stays empty, and fieldsIn() and placement() work
    // them out on request, so a stored entry always means an explicit choice.
    EXPECT_TRUE(layout.fields.isEmpty());
    EXPECT_EQ(layout.cardSize, VelmoraWorktreeCardSize::column);
    EXPECT_EQ(layout.fieldsIn(Corner::topLeft), (QList<Field>{Field::worktree}));
    EXPECT_EQ(layout.fieldsIn(Corner::topRight), (QList<Field>{Field::size}));
    // Two visible fields share this corner by default and come out in the order of allCases(),
    // branch before facts. Hidden fields whose default corner is also here, such as reason, are
    // left out.
    EXPECT_EQ(layout.fieldsIn(Corner::bottomLeft), (QList<Field>{Field::branch, Field::facts}));
    EXPECT_TRUE(layout.fieldsIn(Corner::center).isEmpty());
    EXPECT_TRUE(layout.fieldsIn(Corner::bottomRight).isEmpty());
    // Placement values are visibility, corner, border, text size and icon. The default text size
    // depends on the field: 17 for worktree, 12 for taskTitles, 10 for branch and reason. A hidden
    // field still has a corner and size, ready for when it is shown.
    EXPECT_EQ(layout.placement(Field::worktree), (Layout::Placement{true, Corner::topLeft, false, 17, Icon::automatic}));
    EXPECT_EQ(layout.placement(Field::taskTitles), (Layout::Placement{false, Corner::topLeft, false, 12, Icon::automatic}));
    EXPECT_EQ(layout.placement(Field::branch), (Layout::Placement{true, Corner::bottomLeft, false, 10, Icon::automatic}));
    EXPECT_EQ(layout.placement(Field::reason), (Layout::Placement{false, Corner::bottomLeft, false, 10, Icon::automatic}));
}

TEST(VelmoraWorktreeCardLayoutTest, TextSizesAreNormalised)
{
    struct Row {
        const char* textSize;
        int expected;
    };
    // Whole numbers are clamped to 8 through 48, so 100 becomes 48 and -5 becomes 8, and even a
    // value beyond 32 bits ends at 48. Zero is the exception and gives the field default, here 10.
    // 14.0 counts as whole, 14.5 does not. The names large, medium and small mean 17, 12 and 10;
    // other texts and types fall back to the default.
    const Row rows[] = {
        {"100", 48}, {"3", 8}, {"-5", 8}, {"0", 10}, {"8", 8}, {"48", 48}, {"14", 14}, {"14.0", 14},
        {"14.5", 10}, {"1e30", 10}, {"99999999999", 48}, {"\"large\"", 17}, {"\"medium\"", 12},
        {"\"small\"", 10}, {"\"huge\"", 10}, {"\"Large\"", 10}, {"true", 10}, {"null", 10}, {"[12]", 10},
    };
    for (const Row& r : rows) {
        // The size is spliced in as raw JSON, which is why the text rows carry their own quotes
        // and others can be true, null or an array.
        const QByteArray text = R"({"fields":{"upstream":{"isVisible":true,"corner":"center","textSize":)"
                                + QByteArray(r.textSize) + "}}}";
        const Layout layout = Layout::fromEncodedString(QString::fromUtf8(text));
        // Needed because many rows expect 10, which is also what upstream has without an entry.
        // One stored entry proves that the text was accepted and the size came from it.
        ASSERT_EQ(layout.fields.size(), 1) << r.textSize;
        EXPECT_EQ(layout.placement(Field::upstream).textSizePoints, r.expected) << r.textSize;
    }
    // A missing size takes the field's own default.
    EXPECT_EQ(decode(R"({"fields":{"worktree":{"isVisible":true,"corner":"center"}}})").placement(Field::worktree)
                  .textSizePoints,
              17);
    // taskTitles has a default of 12, so this tells a fallback to the field's own default from a
    // fallback to a fixed 10.
    EXPECT_EQ(decode(R"({"fields":{"taskTitles":{"isVisible":true,"corner":"center","textSize":"huge"}}})")
                  .placement(Field::taskTitles)
                  .textSizePoints,
              12);
}

TEST(VelmoraWorktreeCardLayoutTest, StoredEntryReplacesTheDefault)
{
    const Layout layout = decode(R"({"fields":{"size":{"isVisible":false,"corner":"topRight"}},"cardSize":"widgetWide"})");
    // Border, size and icon are missing from the entry and are filled in as no border, 10 and
    // automatic.
    EXPECT_EQ(layout.placement(Field::size), (Layout::Placement{false, Corner::topRight, false, 10, Icon::automatic}));
    EXPECT_TRUE(layout.fieldsIn(Corner::topRight).isEmpty());
    EXPECT_EQ(layout.cardSize, VelmoraWorktreeCardSize::widgetWide);

    const Layout moved = decode(R"({"fields":{"reason":{"isVisible":true,"corner":"bottomRight","icon":"info",)"
                                R"("showsBorder":true,"textSize":11},"branch":{"isVisible":true,"corner":"bottomRight"}}})");
    // The order comes from the list of cases and not from the stored text: reason is written
    // first, yet branch is listed first.
    EXPECT_EQ(moved.fieldsIn(Corner::bottomRight), (QList<Field>{Field::branch, Field::reason}));
    // Moving branch takes it out of its default corner, which leaves facts there alone.
    EXPECT_EQ(moved.fieldsIn(Corner::bottomLeft), (QList<Field>{Field::facts}));
    EXPECT_EQ(moved.placement(Field::reason), (Layout::Placement{true, Corner::bottomRight, true, 11, Icon::info}));
}

TEST(VelmoraWorktreeCardLayoutTest, LegacyElementBorders)
{
    // The older flag applied to the whole card. When true, it is spread over the fields on
    // reading, so entries appear for all twelve even though the text holds one.
    const Layout layout = decode(R"({"showsElementBorders":true,"fields":{"commit":{"isVisible":true,"corner":"center","textSize":30}}})");
    ASSERT_EQ(layout.fields.size(), 12);
    for (const Field field : velmora_worktree_card_field::allCases()) {
        // Commit keeps its stored corner and size of 30, while the other fields start from their
        // defaults. The border is then set on both kinds.
        Layout::Placement expected = field == Field::commit
                                         ? Layout::Placement{true, Corner::center, false, 30, Icon::automatic}
                                         : Layout::defaultPlacement(field);
        expected.showsBorder = true;
        EXPECT_EQ(layout.placement(field), expected) << rawValue(field).toStdString();
    }
    const auto written = parsed(layout.encodedString());
    // Since each entry now carries its own border, the old key is not written again, and the
    // twelve entries alone reproduce the layout.
    EXPECT_FALSE(written.contains("showsElementBorders"));
    EXPECT_EQ(written.at("fields").as_object().size(), 12u);
    // A false flag adds no entries, so the result equals a layout that was never stored.
    EXPECT_EQ(decode(R"({"showsElementBorders":false})"), Layout{});
}

TEST(VelmoraWorktreeCardLayoutTest, UnreadableTextsGiveTheEmptyLayout)
{
    // Besides broken JSON and wrong top-level types, these cover missing or mistyped visibility,
    // missing or unknown corners, unknown icons and a number for the border. The entry under
    // "mystery" shows that the content of an unknown key is checked too. A bad text size is
    // treated differently: it falls back to a default and the entry is kept.
    const char* texts[] = {
        "not json",
        "[]",
        "12",
        R"({"fields":{"size":{"isVisible":true,"corner":"middle"}}})",
        R"({"fields":{"size":{"isVisible":true,"corner":"TopRight"}}})",
        R"({"fields":{"size":{"corner":"topRight"}}})",
        R"({"fields":{"size":{"isVisible":true}}})",
        R"({"fields":{"size":{"isVisible":"yes","corner":"topRight"}}})",
        R"({"fields":{"size":{"isVisible":true,"corner":"topRight","icon":"star"}}})",
        R"({"fields":{"size":{"isVisible":true,"corner":"topRight","showsBorder":1}}})",
        R"({"fields":{"mystery":{"isVisible":true,"corner":"nowhere"}}})",
        R"({"fields":[],"cardSize":"column"})",
        R"({"cardSize":"huge"})",
        R"({"showsElementBorders":"yes"})",
    };
    for (const char* text : texts)
        EXPECT_EQ(decode(text), Layout{}) << text;
}

TEST(VelmoraWorktreeCardLayoutTest, EncodingRoundTripsAndKeepsUnknownEntries)
{
    Layout layout;
    layout.cardSize = VelmoraWorktreeCardSize::widgetSmall;
    // The sizes 8 and 48 are the two ends of the allowed range, so reading them back changes
    // nothing and the round trip can compare equal.
    layout.setPlacement(Field::commit, {true, Corner::center, true, 8, Icon::clock});
    layout.setPlacement(Field::worktree, {false, Corner::bottomRight, false, 48, Icon::none});
    const QString text = layout.encodedString();
    EXPECT_FALSE(text.contains(u' '));
    EXPECT_EQ(Layout::fromEncodedString(text), layout);
    const auto commit = parsed(text).at("fields").as_object().at("commit").as_object();
    // All five values are written, including any that equal a default, and the text size is a
    // number even where a size name would exist.
    EXPECT_EQ(commit.size(), 5u);
    EXPECT_EQ(commit.at("textSize").as_int64(), 8);
    EXPECT_EQ(commit.at("corner").as_string(), "center");
    EXPECT_EQ(commit.at("icon").as_string(), "clock");
    EXPECT_EQ(parsed(text).at("cardSize").as_string(), "widgetSmall");

    // An entry under a key that names no field survives, unnormalised, and changes no card.
    const Layout withUnknown = decode(R"({"fields":{"legacyField":{"isVisible":true,"corner":"center","textSize":0}}})");
    EXPECT_EQ(withUnknown.fields.size(), 1);
    // The size stays 0 here, while for a known field 0 would become that field's default. With no
    // field behind the key there is no default to use.
    EXPECT_EQ(withUnknown.fields.value(QStringLiteral("legacyField")).textSizePoints, 0);
    EXPECT_TRUE(withUnknown.fieldsIn(Corner::center).isEmpty());
    const Layout again = Layout::fromEncodedString(withUnknown.encodedString());
    EXPECT_EQ(again, withUnknown);
    EXPECT_EQ(parsed(again.encodedString()).at("fields").as_object().at("legacyField").as_object().at("textSize"), 0);

    // A read-modify-write of one field keeps the others as stored.
    Layout edited = decode(R"({"fields":{"reason":{"isVisible":true,"corner":"center","textSize":20}}})");
    // No entry exists for size yet, so this is a copy of the default placement. Changing it does
    // nothing to the layout until setPlacement() stores it, and then the whole placement is
    // stored, including the default top right corner.
    Layout::Placement size = edited.placement(Field::size);
    size.showsBorder = true;
    edited.setPlacement(Field::size, size);
    const Layout stored = Layout::fromEncodedString(edited.encodedString());
    EXPECT_EQ(stored.placement(Field::reason).textSizePoints, 20);
    EXPECT_TRUE(stored.placement(Field::size).showsBorder);
    EXPECT_EQ(stored.placement(Field::size).corner, Corner::topRight);
}
